#include "format/EntryComparison.h"

#include "format/EntryDecoder.h"
#include "format/ScratchBuffer.h"
#include "format/ZStream.h"
#include "platform/Error.h"
#include "platform/ThreadOwned.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kom {

namespace {

// Thrown by the sink at the first difference, to stop the decoder there.
struct Differs {};

// Takes the decoded bytes and compares them with content, piece by piece;
// after the first difference it only takes them, so that the decoder goes
// on to the stream's end and finds damage there.
class ComparingSink final : public ByteSink {
public:
    explicit ComparingSink(const ByteSource& content) : content_(content), size_(content.Size()) {}

    void Write(const void* data, std::size_t size) override
    {
        if (differs_)
            return;
        if (size > size_ - position_) {
            differs_ = true;
            return;
        }
        const auto* decoded = static_cast<const unsigned char*>(data);
        static ThreadOwned<ScratchBuffer> spaces([] { return std::make_unique<ScratchBuffer>(kPiece); });
        unsigned char* buffer = spaces.Get().data();
        while (size > 0) {
            const std::size_t piece = std::min(size, kPiece);
            if (content_.ReadAt(position_, buffer, piece) != piece || std::memcmp(buffer, decoded, piece) != 0) {
                differs_ = true;
                return;
            }
            position_ += piece;
            decoded += piece;
            size -= piece;
        }
    }

    bool AllSame() const { return !differs_ && position_ == size_; }

private:
    static constexpr std::size_t kPiece = 256 << 10;
    const ByteSource& content_;
    const std::uint64_t size_;
    std::uint64_t position_ = 0;
    bool differs_ = false;
};

// Whether the stored bytes of two spans are equal, read piece by piece.
bool SameStoredBytes(const ByteSource& first, const EntrySpan& a, const ByteSource& second, const EntrySpan& b)
{
    if (a.compressedSize != b.compressedSize)
        return false;
    static constexpr std::size_t kPiece = 256 << 10;
    static ThreadOwned<ScratchBuffer> firstSpaces([] { return std::make_unique<ScratchBuffer>(kPiece); });
    static ThreadOwned<ScratchBuffer> secondSpaces([] { return std::make_unique<ScratchBuffer>(kPiece); });
    ScratchBuffer& firstSpace = firstSpaces.Get();
    ScratchBuffer& secondSpace = secondSpaces.Get();
    for (std::uint64_t done = 0; done < a.compressedSize;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(a.compressedSize - done, kPiece));
        if (first.ReadAt(a.offset + done, firstSpace.data(), piece) != piece ||
            second.ReadAt(b.offset + done, secondSpace.data(), piece) != piece ||
            std::memcmp(firstSpace.data(), secondSpace.data(), piece) != 0)
            return false;
        done += piece;
    }
    return true;
}

// Thrown for damage in the second entry, which is decoded as it is pulled.
struct SecondDamaged {
    std::string reason;
};

// The decoded bytes of an entry, pulled a piece at a time.
class DecodedReader final : private ByteSink {
public:
    DecodedReader(const ByteSource& source, const EntrySpan& span) : source_(source), span_(span) {}

    // Up to size decoded bytes; 0 only at the stream's end.
    std::size_t Read(unsigned char* data, std::size_t size)
    {
        while (position_ == pending_.size() && !inflater_.Finished()) {
            pending_.clear();
            position_ = 0;
            if (used_ == input_.size()) {
                if (done_ == span_.compressedSize)
                    throw FormatError(_(kStreamPastEntry));
                input_.resize(static_cast<std::size_t>(
                    std::min<std::uint64_t>(kCodecBufferSize, span_.compressedSize - done_)));
                if (source_.ReadAt(span_.offset + done_, input_.data(), input_.size()) != input_.size())
                    throw FormatError(_(kFileEndsInEntry));
                done_ += input_.size();
                used_ = 0;
            }
            // A little input at a time: what it decodes to waits in memory.
            constexpr std::size_t kFeed = 4096;
            used_ += inflater_.Write(input_.data() + used_, std::min(kFeed, input_.size() - used_), *this);
        }
        const std::size_t n = std::min(size, pending_.size() - position_);
        std::memcpy(data, pending_.data() + position_, n);
        position_ += n;
        return n;
    }

private:
    void Write(const void* data, std::size_t size) override
    {
        pending_.insert(pending_.end(), static_cast<const unsigned char*>(data),
                        static_cast<const unsigned char*>(data) + size);
    }

    const ByteSource& source_;
    const EntrySpan span_;
    Inflater inflater_;
    std::vector<unsigned char> input_;
    std::size_t used_ = 0;            // of input_
    std::uint64_t done_ = 0;          // of the span, read into input_
    std::vector<unsigned char> pending_;
    std::size_t position_ = 0;        // of pending_
};

// Takes the first entry's decoded bytes and compares them with the second's.
class PullingSink final : public ByteSink {
public:
    explicit PullingSink(DecodedReader& second) : second_(second) {}

    void Write(const void* data, std::size_t size) override
    {
        const auto* decoded = static_cast<const unsigned char*>(data);
        static ThreadOwned<ScratchBuffer> spaces([] { return std::make_unique<ScratchBuffer>(kCodecBufferSize); });
        ScratchBuffer& space = spaces.Get();
        while (size > 0) {
            const std::size_t got = Pull(space.data(), std::min(size, kCodecBufferSize));
            if (got == 0 || std::memcmp(space.data(), decoded, got) != 0)
                throw Differs{};
            decoded += got;
            size -= got;
        }
    }

    bool SecondEnded()
    {
        unsigned char probe;
        return Pull(&probe, 1) == 0;
    }

private:
    std::size_t Pull(unsigned char* data, std::size_t size)
    {
        try {
            return second_.Read(data, size);
        } catch (const FormatError& error) {
            throw SecondDamaged{error.what()};
        }
    }

    DecodedReader& second_;
};

} // namespace

EntriesComparison CompareEntries(const ByteSource& first, const EntrySpan& firstSpan, const ByteSource& second,
                                 const EntrySpan& secondSpan)
{
    EntriesComparison result;
    if (SameStoredBytes(first, firstSpan, second, secondSpan)) {
        result.same = true;
        return result;
    }
    DecodedReader reader(second, secondSpan);
    PullingSink sink(reader);
    try {
        DecodeEntry(first, firstSpan, sink);
        result.same = sink.SecondEnded();
    } catch (const Differs&) {
    } catch (const SecondDamaged& damaged) {
        result.damagedSide = 1;
        result.damage = damaged.reason;
    } catch (const FormatError& error) {
        result.damagedSide = 0;
        result.damage = error.what();
    }
    return result;
}

ContentComparison SameContent(const ByteSource& archive, const EntrySpan& span, const ByteSource& content)
{
    ComparingSink sink(content);
    EntrySpan hinted = span;
    hinted.sizeHint = static_cast<std::int64_t>(content.Size()); // lets a small entry decode in one piece
    ContentComparison result;
    try {
        const DecodedEntry decoded = DecodeEntry(archive, hinted, sink, true);
        if (sink.AllSame())
            result.sameCrc = decoded.streamCrc;
    } catch (const FormatError& error) {
        result.damage = error.what(); // damaged data is no match for any file
    }
    return result;
}

} // namespace kom
