// An archive file opened for reading, with its layout read and checked.
#pragma once

#include "format/ArchiveIndex.h"
#include "platform/Error.h"
#include "platform/File.h"

#include <filesystem>
#include <string>

namespace kom {

struct OpenedArchive {
    File file;
    ArchiveIndex index;
};

// A cut-off archive refused by a command that would write it anew: the lost
// entries have nothing left to keep. what() is the whole sentence, "data.kom
// is cut off at 1,000 of 1,507 bytes: 1 entry lost; an edit cannot keep it,
// ...", naming the archive as the user typed it.
class CutOffError : public Error {
public:
    CutOffError(std::filesystem::path archive, const CutOff& cut);
    const char* what() const noexcept override { return reason().c_str(); }
    const CutOff& cut() const noexcept { return cut_; }

private:
    CutOff cut_;
};

// A file that cannot be read as an archive and does not begin with the
// archive's signature (kNotAnArchive): most likely some other file.
class NotAnArchiveError : public Error {
public:
    explicit NotAnArchiveError(std::filesystem::path path, const std::string& reason)
        : Error(std::move(path), reason) {}
};

// Throws Error naming the archive (and the entry at fault), NotAnArchiveError
// for a file that is no archive at all; with Refused, a
// cut-off archive is refused as one (CutOffError), with what it lost.
OpenedArchive OpenArchive(const std::filesystem::path& archive, EntriesPastEnd pastEnd = EntriesPastEnd::Refused);

} // namespace kom
