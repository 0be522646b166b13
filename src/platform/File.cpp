#include "platform/File.h"

#include "platform/Error.h"
#include "platform/Translation.h"

#include <utility>

// What every system's file shares: ownership of the handle, and copying
// through a buffer. The system calls are in posix/ and win32/.

namespace kom {

File::File(Handle handle, std::filesystem::path path) noexcept
    : handle_(handle), path_(std::move(path))
{
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, kClosed);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File()
{
    Release();
}

void File::AppendFrom(const File& source, std::uint64_t offset, std::uint64_t count, std::span<unsigned char> buffer)
{
    while (count > 0) {
        const std::size_t chunk = count < buffer.size() ? static_cast<std::size_t>(count) : buffer.size();
        const std::size_t n = source.ReadAt(offset, buffer.data(), chunk);
        if (n == 0)
            throw Error(source.path_, _("cannot read: file ended early"));
        Write(buffer.data(), n);
        offset += n;
        count -= n;
    }
}

} // namespace kom
