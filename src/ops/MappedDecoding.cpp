#include "ops/MappedDecoding.h"

#include "ops/FolderMembers.h"
#include "platform/MappedFile.h"

namespace kom {

bool DecodeIntoMappedFile(const File& archive, const EntrySpan& span, File& output)
{
#ifdef KOM_HAVE_LIBDEFLATE
    if (span.sizeHint < kMappedFrom || static_cast<std::uint64_t>(span.sizeHint) > kLargestArchive)
        return false;
    const MappedView input = MapForReading(archive, span.offset, static_cast<std::size_t>(span.compressedSize));
    if (!input)
        return false;
    MappedView decoded = MapForWriting(output, static_cast<std::size_t>(span.sizeHint));
    if (!decoded)
        return false;
    if (DecodeWholeStream(input.data(), input.size(), decoded.data(), decoded.size()))
        return true;
    decoded = MappedView();
    EmptyAgain(output);
#else
    (void)archive, (void)span, (void)output;
#endif
    return false;
}

} // namespace kom
