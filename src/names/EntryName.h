// Entry names become file names inside the output folder, so a name that
// could reach anywhere else is refused before it is joined to a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// Why the name is not a plain name of a file inside a folder (one that can
// only reach that folder's own child), or nullopt when it is: it is empty,
// "." or "..", or holds "\", "/", ":" or NUL. Bytes are not read as text.
// The reason is said of an entry's name ("entry has no name").
std::optional<std::string> PlainNameProblem(std::string_view name);

// Why a name read from a table cannot be joined to the output folder, or
// nullopt when it can: PlainNameProblem finds one, or it is not valid UTF-8.
std::optional<std::string> WhyUnsafe(std::string_view name);

// Throws FormatError naming the entry when WhyUnsafe finds a reason.
void CheckEntryName(std::string_view name);

// Why the packer cannot store a file name in a table, or nullopt when it
// can: what WhyUnsafe refuses, and characters that XML 1.0 cannot hold
// (control characters other than tab, line feed and carriage return;
// U+FFFE and U+FFFF), which would make the table unreadable.
std::optional<std::string> WhyNotStorable(std::string_view name);

// Why Windows cannot hold the name as a file name, or nullopt when it can:
// a control character (U+0001 to U+001F), one of " * / : < > ? \ |, a
// trailing space or dot, or a reserved device name (CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-9, LPT0-9, COM and LPT with a superscript 1, 2 or
// 3), with or without an extension, in any letter case, also before
// spaces.
std::optional<std::string> WindowsNameProblem(std::string_view name);

// Why a name is too long to be a file's name, or nullopt when it is not:
// more than 255 bytes in UTF-8 (what Linux file systems hold) or more than
// 255 UTF-16 code units (what Windows holds). Such a name can be stored,
// but an unpack cannot write its file.
std::optional<std::string> LongNameProblem(std::string_view name);

// The file in a folder that names files the folder's archive leaves out;
// it is never stored itself.
constexpr std::string_view kIgnoreFileName = ".komignore";

// Why an entry may not be named so, or nullopt when it may: the ignore
// file's name (in any letter case: unpacked, the entry would steer what
// the next pack and update of the folder store) and the forms of kom's
// temporary files (IsTempFileName) and lock files
// (WriterLock::IsLockFileName): the next pack would skip the file.
std::optional<std::string> SteeringNameProblem(std::string_view name);

// The warnings a stored name earns, each a whole sentence: a name Windows
// cannot hold (WindowsNameProblem) and a name too long for a file
// (LongNameProblem).
std::vector<std::string> NameWarnings(std::string_view name);

} // namespace kom
