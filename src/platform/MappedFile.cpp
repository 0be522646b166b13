/*
 * Maps parts of files for reading and whole new files for writing, and runs code over such pages
 * so that a vanished page ends the work instead of the process. Each view owns one mapping, handed
 * on by moves and released on destruction. The SIGBUS handler is shared by the process, while the
 * place to jump back to belongs to each thread. On Windows views are empty and the work simply
 * runs.
 */
#include "platform/MappedFile.h"

#include "platform/Error.h"
#include "platform/Translation.h"

#include <utility>

#ifndef _WIN32
#include "platform/posix/EndingSignals.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kom {

MappedView::MappedView(MappedView&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), length_(std::exchange(other.length_, 0)),
      data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedView& MappedView::operator=(MappedView&& other) noexcept
{
    // Moving a view onto itself would otherwise unmap the pages it is to keep.
    if (this != &other) {
        Unmap();
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedView::~MappedView()
{
    Unmap();
}

#ifdef _WIN32

void MappedView::Unmap() noexcept {}

MappedView MapForReading(const File&, std::uint64_t, std::size_t)
{
    return {};
}

MappedView MapForWriting(File&, std::size_t)
{
    return {};
}

void EmptyAgain(File&) {}

bool RunOnMappedPages(void (*work)(void*), void* context)
{
    work(context);
    return true;
}

#else

namespace {

// Where the thread's RunOnMappedPages goes back to from a page that has gone.
thread_local sigjmp_buf* pageGone = nullptr;

extern "C" void PageGone(int signal)
{
    // SIGBUS from a bad access comes to the thread that made it, so its own pageGone tells whether
    // it was inside RunOnMappedPages.
    if (pageGone != nullptr)
        siglongjmp(*pageGone, 1);
    // Not a view's page: the fault it is, as the system would end on it.
    EndAsSignalWould(signal);
}

} // namespace

bool RunOnMappedPages(void (*work)(void*), void* context)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = PageGone;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        sigaction(SIGBUS, &action, nullptr);
    });
    sigjmp_buf back;
    // Returns 0 when first called and 1 when PageGone jumps here. The saved signal mask is
    // restored by the jump, and back stays valid because this frame is still active.
    if (sigsetjmp(back, 1) != 0) {
        pageGone = nullptr;
        return false;
    }
    pageGone = &back;
    work(context);
    pageGone = nullptr;
    return true;
}

void MappedView::Unmap() noexcept
{
    if (base_)
        ::munmap(base_, length_);
    base_ = nullptr;
    data_ = nullptr;
}

MappedView MapForReading(const File& file, std::uint64_t offset, std::size_t size)
{
    // Subtracting only after offset is known to lie within the file keeps the check from wrapping,
    // which offset + size could.
    if (size == 0 || offset > file.Size() || file.Size() - offset < size)
        return {};
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap takes only offsets on a page boundary. With pages of 4096, offset 10000 and size 100,
    // start is 8192, length is 1908 and data_ lies 1808 bytes into the mapping.
    const std::uint64_t start = offset / page * page;
    const std::size_t length = size + static_cast<std::size_t>(offset - start);
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.NativeHandle(), static_cast<off_t>(start));
    if (base == MAP_FAILED)
        return {};
    ::madvise(base, length, MADV_SEQUENTIAL);
    MappedView view;
    view.base_ = base;
    view.length_ = length;
    view.data_ = static_cast<unsigned char*>(base) + (offset - start);
    view.size_ = size;
    return view;
}

MappedView MapForWriting(File& file, std::size_t size)
{
    if (size == 0)
        return {};
    // fallocate reserves the blocks or fails (a full disk, a file system
    // without it); never posix_fallocate, which may write zeros instead.
    int reserved = 0;
    do {
        reserved = ::fallocate(file.NativeHandle(), 0, 0, static_cast<off_t>(size));
    } while (reserved != 0 && errno == EINTR);
    if (reserved != 0) {
        // This may throw, so a failure here reaches the caller as an Error rather than as an empty
        // view.
        EmptyAgain(file);
        return {};
    }
    // MAP_SHARED carries the writes into the file; a private mapping would keep them in this
    // process.
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.NativeHandle(), 0);
    if (base == MAP_FAILED) {
        EmptyAgain(file);
        return {};
    }
    MappedView view;
    view.base_ = base;
    view.length_ = size;
    view.data_ = static_cast<unsigned char*>(base);
    view.size_ = size;
    return view;
}

void EmptyAgain(File& file)
{
    // ftruncate leaves the file position where it was, and a later write from there would leave a
    // hole at the start, hence the seek.
    if (::ftruncate(file.NativeHandle(), 0) != 0 || ::lseek(file.NativeHandle(), 0, SEEK_SET) != 0)
        throw Error(file.path(), Fill(_("cannot write: {0}"), {SystemReason()}));
}

#endif

} // namespace kom
