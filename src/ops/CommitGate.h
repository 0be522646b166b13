// A barrier before the moments an operation makes its work visible: an
// archive taking its name, an unpacked file taking its own. While someone
// holds the gate (the window, while it asks whether to stop), no commit
// starts: the work before it may go on and then waits. Release lets the
// waiting commits go on, or, when the operation was asked to stop
// meanwhile, end as after any failure, so that nothing is committed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>

namespace kom {

class CommitGate {
public:
    CommitGate() = default;
    CommitGate(const CommitGate&) = delete;
    CommitGate& operator=(const CommitGate&) = delete;

    // From now on no commit starts until Release. Returns once the commits
    // already under way (a rename) have ended.
    void Hold();
    // Lets the waiting commits go on. A stop requested while the gate was
    // held must be set before Release: the waiting commits then give up.
    void Release();

    // A commit under way: Hold waits until it ends.
    class Passage {
    public:
        Passage() = default;
        explicit Passage(CommitGate* gate) : gate_(gate) {}
        Passage(Passage&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Passage& operator=(Passage&&) = delete;
        Passage(const Passage&) = delete;
        ~Passage();

    private:
        CommitGate* gate_ = nullptr;
    };

    // Before a commit: waits while the gate is held; then throws
    // Error(path, "interrupted") when stop is set, and otherwise lets the
    // commit go on while the returned Passage lives.
    [[nodiscard]] Passage Enter(const std::atomic<bool>* stop, const std::filesystem::path& path);

    // How many commits wait at the gate now.
    std::size_t Waiting() const;
    // Whether a Hold waits now for the commits under way to end.
    bool HoldWaits() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::size_t waiting_ = 0;
    std::size_t underWay_ = 0;
    std::size_t holding_ = 0;   // Holds waiting for underWay_ to reach 0
};

} // namespace kom
