#include "format/EntryComparison.h"

#include "format/ScratchBuffer.h"
#include "platform/Error.h"

#include <algorithm>
#include <cstring>

namespace kom {

namespace {

// Thrown by the sink at the first difference, to stop the decoder there.
struct Differs {};

// Takes the decoded bytes and compares them with content, piece by piece.
class ComparingSink final : public ByteSink {
public:
    explicit ComparingSink(const ByteSource& content) : content_(content), size_(content.Size()) {}

    void Write(const void* data, std::size_t size) override
    {
        if (size > size_ - position_)
            throw Differs{};
        const auto* decoded = static_cast<const unsigned char*>(data);
        thread_local ScratchBuffer space(kPiece);
        unsigned char* buffer = space.data();
        while (size > 0) {
            const std::size_t piece = std::min(size, kPiece);
            if (content_.ReadAt(position_, buffer, piece) != piece || std::memcmp(buffer, decoded, piece) != 0)
                throw Differs{};
            position_ += piece;
            decoded += piece;
            size -= piece;
        }
    }

    bool AllCompared() const { return position_ == size_; }

private:
    static constexpr std::size_t kPiece = 1 << 20;
    const ByteSource& content_;
    const std::uint64_t size_;
    std::uint64_t position_ = 0;
};

} // namespace

std::optional<std::uint32_t> SameContent(const ByteSource& archive, const EntrySpan& span, const ByteSource& content)
{
    ComparingSink sink(content);
    EntrySpan hinted = span;
    hinted.sizeHint = static_cast<std::int64_t>(content.Size()); // lets a small entry decode in one piece
    try {
        const DecodedEntry decoded = DecodeEntry(archive, hinted, sink, true);
        if (!sink.AllCompared())
            return std::nullopt;
        return decoded.streamCrc;
    } catch (const Differs&) {
        return std::nullopt;
    } catch (const FormatError&) {
        return std::nullopt; // damaged data is no match for any file
    }
}

} // namespace kom
