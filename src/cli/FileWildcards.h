// Wildcards in the names of files on disk. cmd hands "*.kom" to a program
// as it was typed, and Windows programs expand it themselves; kom.exe does
// so for the operands that name files and folders on disk (its archives,
// folders and add's files), never for entry names, patterns or option
// values. Elsewhere the shell has expanded them before kom starts.
#pragma once

#include "cli/Arguments.h"

#include <string>
#include <vector>

namespace kom::cli {

// Whether the operand's last part holds a wildcard ("*" or "?"). A
// wildcard in a folder part is a usage error (UsageError).
bool HoldsFileWildcard(const std::string& operand);

// The names of the operand's folder that its last part matches, in the
// order Windows lists a folder (StoredBefore), each with the folder part
// as it was typed: "wf\*.dds" gives "wf\a.dds", "wf\b.dds". "*" matches any
// run of characters, "?" exactly one; letters match in either case; every
// other character, "[" too, is itself; a last ".*" also matches no
// extension ("*.*" is every name), as in cmd; a name beginning with "."
// is a name like any other. Throws Error naming the operand when no name
// matches, and the folder's Error when it cannot be listed.
std::vector<std::string> NamesMatching(const std::string& operand);

// The operands with each one that names a file on disk (CommandSpec's
// onDisk) and holds a wildcard replaced by the names it matches. Every
// operand is expanded before any is used: one that matches nothing throws
// Error, one that matches several where the command takes one throws
// UsageError; either way nothing has been done.
std::vector<std::string> ExpandFileOperands(const CommandSpec& command, const std::vector<std::string>& operands);

} // namespace kom::cli
