#include "ui/fltk/HandOffSocket.h"

#include "platform/posix/Descriptor.h"
#include "ui/HandOff.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kom::ui {

namespace fs = std::filesystem;

namespace {

// How long a starting komdrop waits for the open window to say whether it
// took the paths; a window that does not answer by then is taken for hung,
// and the new komdrop opens its own.
constexpr int kAnswerSeconds = 30;
// Connections the window reads at once; more wait in the backlog.
constexpr std::size_t kMostConnections = 8;
constexpr int kBacklog = 16;
constexpr char kTaken = 1;
constexpr char kRefused = 0;

// The runtime folder, when it is the user's own with mode 0700.
std::optional<fs::path> RuntimeFolder()
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    struct stat info {};
    if (::lstat(value, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 07777) != 0700)
        return std::nullopt;
    return fs::path(value);
}

// The display's name as a file name: letters, digits, '.' and '-' as they
// are, every other byte as %XX.
std::string DisplayPart(std::string_view display)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string part;
    for (const char c : display) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '.' || byte == '-') {
            part += c;
        } else {
            part += '%';
            part += kHex[byte >> 4];
            part += kHex[byte & 15];
        }
    }
    return part;
}

std::optional<sockaddr_un> AddressOf(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

// The uid of the process at the other end of a connected socket.
bool PeerIsUs(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

// The lock file, held until the descriptor closes; none when it is not a
// regular file of the user's own.
Descriptor TakeLock(const fs::path& path)
{
    Descriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return Descriptor();
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return Descriptor();
    int taken;
    do
        taken = ::flock(lock.get(), LOCK_EX);
    while (taken != 0 && errno == EINTR);
    return taken == 0 ? std::move(lock) : Descriptor();
}

bool SendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Sends the message on a connected socket; true when the window took it.
bool Hand(int socket, const HandOffText& message)
{
    if (!PeerIsUs(socket) || !SendAll(socket, message.data(), message.size()) || ::shutdown(socket, SHUT_WR) != 0)
        return false;
    char answer = kRefused;
    ssize_t got;
    do
        got = ::recv(socket, &answer, 1, 0);
    while (got < 0 && errno == EINTR);
    return got == 1 && answer == kTaken;
}

} // namespace

struct HandOffListener::Connection {
    Descriptor socket;
    std::string received;
};

HandOffStart StartHandOff(const std::vector<fs::path>& paths)
{
    HandOffStart start;
    const std::optional<fs::path> folder = RuntimeFolder();
    const char* display = std::getenv("DISPLAY");
    if (!folder || display == nullptr || display[0] == '\0')
        return start;
    const std::string name = "komdrop-" + DisplayPart(display);
    const fs::path socketPath = *folder / (name + ".socket");
    const fs::path lockPath = *folder / (name + ".lock");
    const std::optional<sockaddr_un> address = AddressOf(socketPath);
    if (!address)
        return start;

    // Every komdrop that listens made its socket under the lock: what this
    // one finds under it is a window that listens, or what one left as it died.
    Descriptor lock = TakeLock(lockPath);
    if (lock.get() < 0)
        return start;
    struct stat info {};
    if (::lstat(socketPath.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
            return start;
        Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (peer.get() < 0)
            return start;
        const timeval wait{kAnswerSeconds, 0};
        ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            // Another window listens: it takes the paths, or this one is a
            // window of its own that does not listen.
            lock = Descriptor();
            const std::optional<HandOffText> message = HandOffMessageFor(paths);
            start.handed = message && Hand(peer.get(), *message);
            return start;
        }
        if (errno != ECONNREFUSED || ::unlink(socketPath.c_str()) != 0)
            return start;
    } else if (errno != ENOENT) {
        return start;
    }

    Descriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listening.get() < 0)
        return start;
    // Only the user can reach it, whatever the folder's mode becomes.
    const mode_t mask = ::umask(0177);
    const int bound = ::bind(listening.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(mask);
    if (bound != 0)
        return start;
    if (::listen(listening.get(), kBacklog) != 0 || ::lstat(socketPath.c_str(), &info) != 0) {
        ::unlink(socketPath.c_str());
        return start;
    }
    start.listener = std::make_unique<HandOffListener>(listening.release(), socketPath, lockPath, info.st_dev,
                                                       info.st_ino);
    return start;
}

HandOffListener::HandOffListener(int socket, fs::path socketPath, fs::path lockPath, dev_t device, ino_t inode)
    : socket_(socket), socketPath_(std::move(socketPath)), lockPath_(std::move(lockPath)), device_(device),
      inode_(inode)
{
}

HandOffListener::~HandOffListener()
{
    for (const auto& connection : connections_)
        Fl::remove_fd(connection->socket.get());
    Fl::remove_fd(socket_);
    // Under the lock: the name is still this socket's, so no later
    // window's socket is removed.
    const Descriptor lock = TakeLock(lockPath_);
    struct stat info {};
    if (lock.get() >= 0 && ::lstat(socketPath_.c_str(), &info) == 0 && info.st_dev == device_ &&
        info.st_ino == inode_)
        ::unlink(socketPath_.c_str());
    ::close(socket_);
}

void HandOffListener::Listen(Take take)
{
    take_ = std::move(take);
    Fl::add_fd(socket_, FL_READ, &HandOffListener::Accept, this);
}

void HandOffListener::Accept(int, void* data)
{
    auto* self = static_cast<HandOffListener*>(data);
    Descriptor socket(::accept4(self->socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // Another user's process (root) is not listened to.
    if (socket.get() < 0 || !PeerIsUs(socket.get()) || self->connections_.size() >= kMostConnections)
        return;
    auto connection = std::make_unique<Connection>();
    connection->socket = Descriptor(socket.release());
    Fl::add_fd(connection->socket.get(), FL_READ, &HandOffListener::Readable, self);
    self->connections_.push_back(std::move(connection));
}

void HandOffListener::Readable(int socket, void* data)
{
    auto* self = static_cast<HandOffListener*>(data);
    const auto found = std::find_if(self->connections_.begin(), self->connections_.end(),
                                    [socket](const auto& connection) { return connection->socket.get() == socket; });
    if (found == self->connections_.end())
        return;
    Connection* connection = found->get();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0) {
            self->End(connection, false);
            return;
        }
        if (got == 0)
            break;
        if (connection->received.size() + static_cast<std::size_t>(got) > kHandOffMostUnits) {
            self->End(connection, false);
            return;
        }
        connection->received.append(buffer, static_cast<std::size_t>(got));
    }
    HandOffMessage message = ReadHandOffMessage(connection->received);
    const bool taken = message.fault == HandOffFault::None && self->take_ && self->take_(std::move(message.paths));
    self->End(connection, taken);
}

void HandOffListener::End(Connection* connection, bool taken)
{
    const char answer = taken ? kTaken : kRefused;
    ::send(connection->socket.get(), &answer, 1, MSG_NOSIGNAL);
    Fl::remove_fd(connection->socket.get());
    std::erase_if(connections_, [connection](const auto& held) { return held.get() == connection; });
}

} // namespace kom::ui
