/*
 * Turns optional settings into behaviour for the operations: a thread count, stop checks, entry to
 * the commit and warnings, each with a fallback when its option is unset.
 */
#include "ops/OperationOptions.h"

#include "platform/Cores.h"
#include "platform/Error.h"

namespace kom {

unsigned ThreadCount(const OperationOptions& options)
{
    return options.threads > 0 ? options.threads : UsableCores();
}

void ThrowIfStopped(const OperationOptions& options, const std::filesystem::path& path)
{
    // Relaxed order is enough, as the flag alone is read and no other data depends on it.
    if (options.stop && options.stop->load(std::memory_order_relaxed))
        throw Error(path, _(kInterrupted));
}

CommitGate::Passage EnterCommit(const OperationOptions& options, const std::filesystem::path& path)
{
    // The gate gets the stop flag itself; without a gate, the flag is checked once here.
    if (options.commitGate != nullptr)
        return options.commitGate->Enter(options.stop, path);
    ThrowIfStopped(options, path);
    return {};
}

void Warn(const OperationOptions& options, std::filesystem::path path, std::string reason)
{
    if (options.warn)
        options.warn({std::move(path), std::move(reason)});
}

} // namespace kom
