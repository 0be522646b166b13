/*
 * Both calls check for a stop first, so a stopped operation throws before touching the wrapped
 * stream.
 */
#include "ops/StopPolling.h"

namespace kom {

std::size_t StopPollingSource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const
{
    ThrowIfStopped(options_, path_);
    return source_.ReadAt(offset, data, size);
}

void StopPollingSink::Write(const void* data, std::size_t size)
{
    ThrowIfStopped(options_, path_);
    sink_.Write(data, size);
}

} // namespace kom
