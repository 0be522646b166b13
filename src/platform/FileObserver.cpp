/*
 * Keeps one observer pointer for the process, atomic so that threads may swap and read it
 * concurrently.
 */
#include "platform/FileObserver.h"

#include <atomic>

namespace kom {

namespace {

std::atomic<FileObserver*> observer{nullptr};

} // namespace

FileObserver* SetFileObserver(FileObserver* replacement) noexcept
{
    return observer.exchange(replacement);
}

FileObserver* CurrentFileObserver() noexcept
{
    return observer.load();
}

} // namespace kom
