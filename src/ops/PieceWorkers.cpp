#include "ops/PieceWorkers.h"

#include "format/ZStream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

namespace kom {

struct PieceWorkers::Piece {
    std::vector<unsigned char> input;   // the dictionary, then the piece's own bytes
    std::size_t dictionarySize = 0;
    std::size_t size = 0;               // of the piece's own bytes
    bool last = false;
    std::vector<unsigned char> output;  // the piece's deflate data
    std::uint32_t adler = 1;            // of the piece's own bytes
    // Like output and adler, set by the pool thread without the lock; the member's thread reads it
    // only after seeing done under mutex_, which orders the two.
    std::exception_ptr error;
    bool handed = false;                // under mutex_: queued for the threads
    bool done = false;                  // under mutex_
    bool dropped = false;               // under mutex_: its member gave up
};

// Zero threads counts as one, here and in PieceWindow: 0 gives one thread and a window of 4, 4
// threads a window of 10.
PieceWorkers::PieceWorkers(unsigned threads, PieceLayout layout)
    : threads_(threads == 0 ? 1 : threads), layout_(layout), window_(PieceWindow(threads))
{
}

PieceWorkers::~PieceWorkers()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : pool_)
        thread.join();
}

std::size_t PieceWorkers::InFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

std::size_t PieceWorkers::PeakInFlight() const
{
    std::lock_guard lock(mutex_);
    return peakInFlight_;
}

void PieceWorkers::Work()
{
    std::optional<PieceDeflater> deflater;  // made on the first piece: its failure is that piece's
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            piece = std::move(queue_.front());
            queue_.pop_front();
        }
        bool wanted = true;
        {
            std::lock_guard lock(mutex_);
            wanted = !piece->dropped;
        }
        if (wanted) {
            try {
                if (!deflater)
                    deflater.emplace();
                const unsigned char* data = piece->input.data() + piece->dictionarySize;
                deflater->Deflate(piece->input.data(), piece->dictionarySize, data, piece->size, piece->last,
                                  piece->output);
                piece->adler = AdlerAfter(1, data, piece->size);
            } catch (...) {
                piece->error = std::current_exception();
            }
        }
        std::vector<unsigned char>().swap(piece->input);
        {
            std::lock_guard lock(mutex_);
            piece->done = true;
            if (piece->dropped)
                --inFlight_;
        }
        changed_.notify_all();
    }
}

void PieceWorkers::Submit(const std::shared_ptr<Piece>& piece)
{
    {
        std::lock_guard lock(mutex_);
        // Tested under mutex_, so two members submitting at once cannot both start the pool.
        if (pool_.empty())
            for (unsigned t = 0; t < threads_; ++t)
                pool_.emplace_back([this] { Work(); });
        piece->handed = true;
        queue_.push_back(piece);
    }
    changed_.notify_all();
}

void PieceWorkers::Release(const std::shared_ptr<Piece>& piece)
{
    {
        std::lock_guard lock(mutex_);
        piece->dropped = true;
        // A piece in a pool thread's hands or still queued occupies memory, so its place stays
        // taken until Work is through with it.
        if (piece->done || !piece->handed)
            --inFlight_;
    }
    changed_.notify_all();
}

std::uint64_t PieceWorkers::Deflate(const std::function<std::size_t(void*, std::size_t)>& read, ByteSink& out)
{
    // The member's pieces that hold a place in the window, in input order:
    // those handed to the threads, then at most one read ahead of them (only
    // a piece followed by the end of the input is the last one).
    std::deque<std::shared_ptr<Piece>> mine;
    std::size_t handedOut = 0;

    std::uint32_t adler = 1;    // of no input
    std::uint64_t total = 0;
    std::vector<unsigned char> tail;    // the last input bytes, up to kPieceDictionary

    // Writes out the oldest piece handed out once it is done.
    auto writeOldest = [&] {
        const std::shared_ptr<Piece> piece = mine.front();
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return piece->done; });
        }
        if (piece->error)
            std::rethrow_exception(piece->error);
        out.Write(piece->output.data(), piece->output.size());
        adler = AdlerChain(adler, piece->adler, piece->size);
        mine.pop_front();
        --handedOut;
        Release(piece);
    };
    // Takes a place in the window and reads the next piece into it.
    auto readPiece = [&] {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (inFlight_ < window_ || handedOut == 0) {
                    changed_.wait(lock, [&] { return inFlight_ < window_; });
                    ++inFlight_;
                    peakInFlight_ = std::max(peakInFlight_, inFlight_);
                    break;
                }
            }
            writeOldest();
        }
        auto piece = std::make_shared<Piece>();
        mine.push_back(piece);
        piece->dictionarySize = tail.size();
        piece->input.resize(tail.size() + layout_.pieceSize);
        std::copy(tail.begin(), tail.end(), piece->input.begin());
        unsigned char* data = piece->input.data() + piece->dictionarySize;
        while (piece->size < layout_.pieceSize) {
            const std::size_t n = read(data + piece->size, layout_.pieceSize - piece->size);
            if (n == 0)
                break;
            piece->size += n;
        }
        piece->input.resize(piece->dictionarySize + piece->size);
        const std::size_t keep = std::min(piece->input.size(), kPieceDictionary);
        tail.assign(piece->input.end() - static_cast<std::ptrdiff_t>(keep), piece->input.end());
        total += piece->size;
        return piece;
    };

    try {
        const std::array<std::uint8_t, 2> header = ZlibHeader(PieceDeflater::kLevel);
        out.Write(header.data(), header.size());
        std::shared_ptr<Piece> pending = readPiece();
        for (;;) {
            const std::shared_ptr<Piece> next = readPiece();
            if (next->size == 0) {
                mine.pop_back();
                Release(next);
                break;
            }
            Submit(pending);
            ++handedOut;
            pending = next;
        }
        pending->last = true;
        Submit(pending);
        ++handedOut;
        while (!mine.empty())
            writeOldest();
        const std::array<std::uint8_t, 4> trailer = ZlibTrailer(adler);
        out.Write(trailer.data(), trailer.size());
    } catch (...) {
        for (const std::shared_ptr<Piece>& piece : mine)
            Release(piece);
        throw;
    }
    return total;
}

} // namespace kom
