// The threads that deflate the pieces of large members, shared by all the
// members of one operation: a member of kMemberPieces.piecedFrom bytes or
// more is read a piece at a time by the thread that packs it (one of at
// most `threads` such threads), its pieces go to these threads, and it
// takes their results back strictly in order (PiecedStream.h says what
// they join into). A window bounds the pieces held in memory at once, read
// and not yet written, over all members.
#pragma once

#include "format/PiecedStream.h"
#include "platform/Streams.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kom {

// Pieces in memory at once: enough to keep every thread busy while the
// member's own thread writes one out and reads the next, and never more
// than kMostPieces (each holds its input and its output, up to 2 MiB), so
// that a large member takes the same memory however many threads there
// are: sixteen pieces in flight keep more cores busy than one reader can
// feed.
inline constexpr std::size_t kMostPieces = 16;

constexpr std::size_t PieceWindow(unsigned threads)
{
    const std::size_t wanted = 2 * static_cast<std::size_t>(threads == 0 ? 1 : threads) + 2;
    return wanted < kMostPieces ? wanted : kMostPieces;
}

class PieceWorkers {
public:
    // The threads start when the first piece comes.
    explicit PieceWorkers(unsigned threads, PieceLayout layout = kMemberPieces);
    ~PieceWorkers();
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;

    const PieceLayout& layout() const noexcept { return layout_; }

    // Deflates everything read gives into out as one pieced zlib stream,
    // and returns how many bytes that was. read(data, size) fills up to
    // size bytes and returns how many, 0 at the end; it runs on the calling
    // thread, once or more for each piece, so that it can look for a stop
    // request. Safe to call from several threads at once. An exception
    // from read, out or a piece's deflate ends the member; pieces of it
    // still in flight are dropped.
    std::uint64_t Deflate(const std::function<std::size_t(void*, std::size_t)>& read, ByteSink& out);

    // Pieces held now, and the most held at once so far (read, and not yet
    // written out or, when their member failed, let go by the threads).
    std::size_t InFlight() const;
    std::size_t PeakInFlight() const;

private:
    struct Piece;
    void Work();
    void Submit(const std::shared_ptr<Piece>& piece);
    void Release(const std::shared_ptr<Piece>& piece);

    unsigned threads_;
    PieceLayout layout_;
    std::size_t window_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Piece>> queue_;
    std::vector<std::thread> pool_;
    std::size_t inFlight_ = 0;
    std::size_t peakInFlight_ = 0;
    bool stopping_ = false;
};

} // namespace kom
