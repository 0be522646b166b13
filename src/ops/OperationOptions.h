// What a caller may choose about how an operation runs and hears of it.
#pragma once

#include "ops/CommitGate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kom {

struct FileStamp;

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    // Called once, before the first entry, from the calling thread.
    virtual void Started(std::size_t totalEntries, std::uint64_t totalBytes) = 0;
    // Called after each entry, in table order, from the calling thread.
    virtual void Advanced(std::size_t entriesDone, std::uint64_t bytesDone) = 0;
    // Called from any thread, often, as bytes of the total are worked through
    // (read and compressed, or decoded), also inside one large member; adds
    // up to the total of Started. Must be cheap and thread-safe.
    virtual void Worked(std::uint64_t /*bytes*/) {}
};

// Something the user should know although the operation goes on: a file
// left out, a name that Windows cannot hold.
struct Warning {
    std::filesystem::path path;   // the file or folder concerned
    std::string reason;
};

struct OperationOptions {
    unsigned threads = 0;                       // 0: one per core
    ProgressObserver* progress = nullptr;       // optional
    const std::atomic<bool>* stop = nullptr;    // optional: set to give up early
    // Optional; called from the calling thread, in a fixed order.
    std::function<void(const Warning&)> warn = nullptr;
    // Patterns of file names that packing and updating leave out of the
    // folder, beside those of the folder's ignore file (ListMembers).
    std::vector<std::string> exclude = {};
    // Optional; called once, from the calling thread, when a writer finds
    // that another kom is writing the archive and waits for it to finish.
    std::function<void(const std::filesystem::path& archive)> waiting = nullptr;
    // Optional: where each commit (the archive taking its name, an unpacked
    // file taking its own) waits while the caller holds it (CommitGate).
    CommitGate* commitGate = nullptr;
    // Optional, for a writer: the archive as the caller read it earlier (a
    // window that shows it). When the held archive is no longer so, another
    // program changed it since: nothing is written over that change.
    const FileStamp* readAs = nullptr;
};

// Passes the warning on where the caller listens for warnings.
void Warn(const OperationOptions& options, std::filesystem::path path, std::string reason);

unsigned ThreadCount(const OperationOptions& options);

// Throws Error(path, "interrupted") once the caller has asked to stop; the
// operation then cleans up as after any other failure.
void ThrowIfStopped(const OperationOptions& options, const std::filesystem::path& path);

// Before a commit: waits at options.commitGate while it is held, then
// throws as ThrowIfStopped. The commit goes on while the result lives.
[[nodiscard]] CommitGate::Passage EnterCommit(const OperationOptions& options, const std::filesystem::path& path);

} // namespace kom
