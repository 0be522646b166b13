// The commands of the kom program. Each returns its exit status: 0 when all
// went well, 1 when an operation failed (after saying why on stderr).
#pragma once

#include "cli/Arguments.h"
#include "format/ArchiveIndex.h"
#include "ops/DamagedEntries.h"
#include "ops/DiffKom.h"
#include "ops/OperationOptions.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kom::cli {

int RunUnpack(const Arguments& arguments);
int RunExtract(const Arguments& arguments);
int RunCat(const Arguments& arguments);
int RunPack(const Arguments& arguments);
int RunUpdate(const Arguments& arguments);
int RunAdd(const Arguments& arguments);
int RunDelete(const Arguments& arguments);
int RunRename(const Arguments& arguments);
int RunDiff(const Arguments& arguments);
int RunList(const Arguments& arguments);
int RunVerify(const Arguments& arguments);

// "kom: <what>" on stderr, with what a terminal would act on made visible.
void ReportError(const std::string& what);
// "kom: PATH: [ENTRY: ]warning: what" on stderr.
void ReportWarning(const std::filesystem::path& path, const std::string& entry, const std::string& what);

// Reports the first NamedCount(count, all) items (report(i) for each, in
// order), then, for the rest, "kom: PATH: and N more (-v names them all)".
void ReportNamed(const std::filesystem::path& path, std::size_t count, bool all,
                 const std::function<void(std::size_t i)>& report);

// A cut-off archive's lost entries, each with its reason (ReportNamed),
// then the line "kom: ARCHIVE is cut off at 60,000 of 167,348 bytes: 18
// entries lost": what unpack, extract and verify end with.
void ReportCutOff(const std::filesystem::path& archive, const CutOff& cut, const std::vector<DamagedEntry>& lost,
                  bool all);
// The last line of a run that met two or more damaged entries (fewer:
// nothing), when the archive is not cut off (the cut-off line sums up
// then): how many, and how many of the others were written (written) or
// found intact.
void ReportDamagedCount(const std::filesystem::path& archive, std::size_t damaged, std::size_t others, bool written);

// Thrown by a command that has already reported its failures itself: the
// operand failed (exit status 1), and nothing more is printed.
struct AlreadyReported {};

// The archive an operand names. Throws Error "not a file" when the operand
// as typed can only name a folder ("x.kom/", "x.kom/.").
std::filesystem::path ArchiveOperand(const std::string& operand);

// What prints an operation's warnings, "kom: <path>: warning: <reason>" on
// stderr; none with --quiet.
std::function<void(const Warning&)> WarningPrinter(const Arguments& arguments);

// Refuses operands given in the wrong order, before any work: when the
// operand that should be the archive is surely none (a folder, or a file
// that is not a KOM archive) and one of later begins as an archive does,
// throws Error "ARCHIVE: not a KOM archive; LATER is one: give the archive
// first". Otherwise does nothing: the command says what is wrong.
void CheckArchiveComesFirst(const std::string& archive, const std::vector<std::filesystem::path>& later);

// The options of a command that writes an archive: threads, progress, the
// interrupt flag, warnings and the line "kom: ARCHIVE: waiting for another
// kom to finish with it" (both silenced by --quiet), and the exclusions.
OperationOptions WriterOptions(const Arguments& arguments, ProgressObserver* progress);

// The archive and the folder of update and diff: a usage error for an
// empty archive operand, or, without a folder, one whose name does not end
// in .kom (any case).
void CheckArchiveOperand(const std::string& operand, bool folderGiven);
struct ArchiveAndFolder {
    std::filesystem::path archive;
    std::filesystem::path folder;   // the one given, or the one the archive unpacks into
};
// Throws Error when the folder is not a folder.
ArchiveAndFolder ArchiveAndFolderOf(const std::string& archiveOperand, const std::string* folderOperand);

// "M name", "A name", "D name" on stdout, one line each.
void PrintDifferences(const std::vector<Difference>& differences);

// Runs one operation per operand, in order. A failure is reported and the
// next operand goes on; an interrupt stops the loop. Returns 0 when every
// operation succeeded, 1 when one failed, 130 when interrupted before all
// were done.
int ForEachOperand(const Arguments& arguments, const std::function<void(const std::string& operand)>& run);

} // namespace kom::cli
