/*
 * Opens an archive and reads its index, turning format errors, which know no path, into errors
 * that name the archive. The index is first read with entries past the end kept, and the caller's
 * choice about a cut-off archive is applied only afterwards.
 */
#include "ops/OpenArchive.h"

#include "format/NumberText.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

namespace kom {

namespace {

// Plural picks the sentence by cut.lost; both forms number their fields alike, because one
// argument list fills either.
std::string RefusalText(const std::filesystem::path& archive, const CutOff& cut)
{
    return Fill(Plural("{0} is cut off at {1} of {2} bytes: {3} entry lost; an edit cannot keep it, so nothing "
                       "was changed (kom unpack writes the entries that are whole)",
                       "{0} is cut off at {1} of {2} bytes: {3} entries lost; an edit cannot keep them, so "
                       "nothing was changed (kom unpack writes the entries that are whole)",
                       cut.lost),
                {Utf8FromPath(archive), GroupedDigits(cut.fileSize), GroupedDigits(cut.needed),
                 GroupedDigits(cut.lost)});
}

} // namespace

// archive is passed on without a move: the order in which the two arguments are evaluated is not
// fixed, and RefusalText still needs the path.
CutOffError::CutOffError(std::filesystem::path archive, const CutOff& cut)
    : Error(archive, RefusalText(archive, cut)), cut_(cut)
{
}

OpenedArchive OpenArchive(const std::filesystem::path& archive, EntriesPastEnd pastEnd)
{
    File file = File::OpenRead(archive);
    ArchiveIndex index;
    try {
        // Read whole, so that a cut-off archive is refused as one, with what
        // it lost, rather than at its first entry past the end.
        index = ReadArchiveIndex(file, EntriesPastEnd::Kept);
    } catch (const NotAnArchive& error) {
        throw NotAnArchiveError(archive, error.what());
    } catch (const FormatError& error) {
        throw Error(archive, error.entry(), error.what());
    }
    // With any other pastEnd, a cut-off archive is returned with its lost entries still in the
    // index.
    if (pastEnd == EntriesPastEnd::Refused)
        if (const std::optional<CutOff> cut = CutOffOf(index))
            throw CutOffError(archive, *cut);
    return {std::move(file), std::move(index)};
}

} // namespace kom
