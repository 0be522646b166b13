// Windows as it is where long paths are not switched on (the default): a
// path in its plain form fails once, made absolute, it reaches MAX_PATH
// (248 for a new folder). Wine takes longer plain paths, so a test puts the
// limit back for the life of this object, by pointing the program's imports
// of the file calls at checks that refuse such paths and pass every other
// path on. Only the extended form ("\\?\...") gets through.
#pragma once

#ifdef _WIN32
namespace kom::test {

class WindowsPathLimit {
public:
    WindowsPathLimit();
    ~WindowsPathLimit();
    WindowsPathLimit(const WindowsPathLimit&) = delete;
    WindowsPathLimit& operator=(const WindowsPathLimit&) = delete;

    // How many calls were refused since the limit was put in place.
    static unsigned Refused();
};

} // namespace kom::test
#endif
