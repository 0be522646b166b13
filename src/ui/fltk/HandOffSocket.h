// Where the komdrop windows of one user on one display meet: a Unix socket
// in the user's runtime folder ($XDG_RUNTIME_DIR, which must be a folder of
// the user's own with mode 0700), "komdrop-DISPLAY.socket", beside the lock
// file "komdrop-DISPLAY.lock" under which a starting komdrop either reaches
// the window that listens there or becomes the one that does. Without such
// a folder, or when anything there is not the user's own, every komdrop is a
// window of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace kom::ui {

// The socket of the window that listens: takes the messages of later
// komdrops (ui/HandOff.h) from processes of the same user, through the
// FLTK loop, and removes the socket when it ends.
class HandOffListener {
public:
    // What the window does with paths handed to it: true when it takes them
    // (false: it is closing, and the sender opens its own window).
    using Take = std::function<bool(std::vector<std::filesystem::path>)>;

    HandOffListener(int socket, std::filesystem::path socketPath, std::filesystem::path lockPath, dev_t device,
                    ino_t inode);
    ~HandOffListener();
    HandOffListener(const HandOffListener&) = delete;
    HandOffListener& operator=(const HandOffListener&) = delete;

    // From now on, in the FLTK loop.
    void Listen(Take take);

private:
    struct Connection;
    static void Accept(int socket, void* data);
    static void Readable(int socket, void* data);
    void End(Connection* connection, bool taken);

    int socket_;
    std::filesystem::path socketPath_;
    std::filesystem::path lockPath_;
    dev_t device_;
    ino_t inode_;
    Take take_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

struct HandOffStart {
    bool handed = false;                         // the open window took the paths: end here
    std::unique_ptr<HandOffListener> listener;   // else this window's, or none
};

// At the start of a komdrop: hands the paths (absolute, at least one) to the
// window of this user on this display when one listens and takes them;
// else becomes the one that listens, when it can (a socket that a komdrop
// left behind as it died is replaced; anything else at its name is left as
// it is, and then no window listens). Never throws: what fails means a
// window of its own.
HandOffStart StartHandOff(const std::vector<std::filesystem::path>& paths);

} // namespace kom::ui
