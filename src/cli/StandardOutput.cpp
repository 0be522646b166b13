/*
 * Gives std::cout a buffer that writes to file number 1 itself and keeps the errno of the first
 * failed write, which the stream's own state does not hold. CheckStandardOutput installs it, and
 * FinishStandardOutput flushes it, puts the old buffer back and turns a recorded failure into a
 * message and an exit status. After a failure further output is dropped, not tried again.
 */
#include "cli/StandardOutput.h"

#include "cli/Commands.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kom::cli {

namespace {

// A write buffer over file number 1 that remembers why a write failed.
class CheckedBuffer final : public std::streambuf {
public:
    CheckedBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

    int firstError() const { return firstError_; }
    bool failed() const { return failed_; }

protected:
    // Runs when the buffer is full: Drain makes room, then c is stored. An eof for c asks only for
    // the drain, and not_eof keeps the result from reading as a failure.
    int_type overflow(int_type c) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain()
    {
        const char* data = pbase();
        std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        // Must follow the two lines above, as it resets the pointers they read. The bytes
        // themselves stay in buffer_ until the loop has written them.
        setp(buffer_, buffer_ + sizeof buffer_);   // what cannot be written is dropped
        while (size > 0 && !failed_) {
#ifdef _WIN32
            const int n = ::_write(1, data, static_cast<unsigned>(size));
#else
            const ssize_t n = ::write(STDOUT_FILENO, data, size);
#endif
            // A signal came before anything was written, so the same bytes are tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                // A write of 0 bytes sets no errno; 0 then stands for "no reason known" and leads
                // to the general text at the end.
                firstError_ = n < 0 ? errno : 0;
                break;
            }
            // A write may take only part: after 4096 of 65536 bytes, the loop goes on with the
            // other 61440.
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return !failed_;
    }

    char buffer_[1 << 16];
    bool failed_ = false;
    int firstError_ = 0;
};

CheckedBuffer checked;
std::streambuf* original = nullptr;

} // namespace

void CheckStandardOutput()
{
#ifndef _WIN32
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Read-only: every write to it fails with "Bad file descriptor".
        const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // open returns the lowest free number, which is 0 when standard input is closed too. The
        // file is then moved to fd and the spare number closed.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
#endif
    original = std::cout.rdbuf(&checked);
}

int FinishStandardOutput(int status)
{
    // Before failed() is asked: text still in the buffer may be the first that cannot be written.
    std::cout.flush();
    if (original)
        std::cout.rdbuf(original);
    if (!checked.failed())
        return status;
    const int code = checked.firstError();
    ReportError(Error(PathFromUtf8(_("standard output")), code != 0 ? SystemReason(code) : std::string(_("cannot write"))).what());
    return status == 0 ? 1 : status;
}

} // namespace kom::cli
