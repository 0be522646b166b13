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
    // The archive may be cut short by another program while its pages are
    // read: the entry then goes the streaming way, which says so.
    struct Decoding {
        const MappedView& input;
        const MappedView& decoded;
        bool whole = false;
    } decoding{input, decoded};
    const bool ran = RunOnMappedPages(
        [](void* context) {
            Decoding& d = *static_cast<Decoding*>(context);
            d.whole = DecodeWholeStream(d.input.data(), d.input.size(), d.decoded.data(), d.decoded.size());
        },
        &decoding);
    if (ran && decoding.whole)
        return true;
    decoded = MappedView();
    EmptyAgain(output);
#else
    (void)archive, (void)span, (void)output;
#endif
    return false;
}

} // namespace kom
