// Helper of the komdrop X11 test:
//   drag X Y TITLE TEXT   shows a small window titled TITLE at X,Y; pressing
//                         the mouse in it starts a desktop drag of TEXT. Runs
//                         until killed, so it can hand the text over. While
//                         the drag runs it prints "dragging X Y" (the pointer)
//                         once per pass of the drag's loop, and "dropped" at
//                         its end, so a test can release the button only once
//                         the loop has seen the pointer over the target.
//   close WINDOW          asks a window to close (WM_DELETE_WINDOW), as a
//                         window manager's close button does.
//   compare SHOT X Y REF  prints the mean difference per colour channel
//                         (0..255) between the picture REF (JPEG) and the area
//                         of the screenshot SHOT (PNG) at X,Y.
//   ink SHOT X Y W H      prints how many pixels of that area of the
//                         screenshot are dark (text drawn on white).
//   place X Y             a window manager that places every new top-level
//                         window whose program gave no position at X,Y, as
//                         a desktop's window manager places a new window,
//                         and maps the others where they asked. Prints
//                         "placing" once it manages the screen, and
//                         "placed WINDOW" after each placing; runs until
//                         killed.
//   target X Y TITLE      an XDND drop target of plain Xlib at X,Y, as file
//                         managers are: prints "types T1 T2 ..." for what a
//                         drag offers when it enters, asks for text/uri-list
//                         at the drag's first position (as Thunar does) and
//                         again at the drop, and prints "motion-list N" and
//                         "dropped-list N" with the N bytes of each answer
//                         after them, each followed by "exists F1 F2 ..."
//                         saying for each file:// line whether the file is
//                         there at that moment (1 or 0). Runs until killed.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class DragSource final : public Fl_Box {
public:
    DragSource(int w, int h, std::string text) : Fl_Box(FL_FLAT_BOX, 0, 0, w, h, "drag"), text_(std::move(text)) {}

    int handle(int event) override
    {
        if (event == FL_PUSH) {
            Fl::copy(text_.c_str(), static_cast<int>(text_.size()), 0);
            // The drag's loop waits for events; the timer wakes it as well.
            Fl::add_timeout(kTick, &DragSource::Tick);
            Fl::dnd();
            Fl::remove_timeout(&DragSource::Tick);
            std::puts("dropped");
            std::fflush(stdout);
            return 1;
        }
        return Fl_Box::handle(event);
    }

private:
    static constexpr double kTick = 0.02;

    static void Tick(void*)
    {
        if (!Fl::pushed())
            return;
        int x = 0;
        int y = 0;
        Fl::get_mouse(x, y);
        std::printf("dragging %d %d\n", x, y);
        std::fflush(stdout);
        Fl::repeat_timeout(kTick, &DragSource::Tick);
    }

    std::string text_;
};

int Drag(int x, int y, const char* title, const char* text)
{
    Fl_Window window(x, y, 120, 80, title);
    DragSource source(120, 80, text);
    window.end();
    window.show();
    return Fl::run();
}

int Close(const char* windowText)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("komdrop_x11_helper: cannot open the display\n", stderr);
        return 2;
    }
    const Window window = static_cast<Window>(std::strtoul(windowText, nullptr, 0));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

// The colour of a pixel of an image of 1 to 4 channels.
void Pixel(const Fl_RGB_Image& image, int x, int y, int rgb[3])
{
    const int depth = image.d();
    const int lineBytes = image.ld() != 0 ? image.ld() : image.w() * depth;
    const auto* p = reinterpret_cast<const unsigned char*>(image.data()[0]) + y * lineBytes + x * depth;
    for (int c = 0; c < 3; ++c)
        rgb[c] = depth >= 3 ? p[c] : p[0];
}

int Compare(const char* shotPath, int x, int y, const char* referencePath)
{
    Fl_PNG_Image shot(shotPath);
    Fl_JPEG_Image reference(referencePath);
    if (shot.w() == 0 || reference.w() == 0) {
        std::fputs("komdrop_x11_helper: cannot read the pictures\n", stderr);
        return 2;
    }
    if (x + reference.w() > shot.w() || y + reference.h() > shot.h()) {
        std::fputs("komdrop_x11_helper: the area lies outside the screenshot\n", stderr);
        return 2;
    }
    double sum = 0;
    for (int j = 0; j < reference.h(); ++j)
        for (int i = 0; i < reference.w(); ++i) {
            int a[3];
            int b[3];
            Pixel(shot, x + i, y + j, a);
            Pixel(reference, i, j, b);
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a[c] - b[c]);
        }
    std::printf("%.3f\n", sum / (3.0 * reference.w() * reference.h()));
    return 0;
}

int Ink(const char* shotPath, int x, int y, int w, int h)
{
    Fl_PNG_Image shot(shotPath);
    if (shot.w() == 0 || x + w > shot.w() || y + h > shot.h()) {
        std::fputs("komdrop_x11_helper: cannot read the screenshot, or the area lies outside it\n", stderr);
        return 2;
    }
    int dark = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int rgb[3];
            Pixel(shot, x + i, y + j, rgb);
            if (rgb[0] + rgb[1] + rgb[2] < 3 * 128)
                ++dark;
        }
    std::printf("%d\n", dark);
    return 0;
}

// Whether the program that made the window chose its place.
bool PositionGiven(Display* display, Window window)
{
    XSizeHints hints{};
    long supplied = 0;
    return XGetWMNormalHints(display, window, &hints, &supplied) != 0 && (hints.flags & (USPosition | PPosition)) != 0;
}

int Place(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("komdrop_x11_helper: cannot open the display\n", stderr);
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    std::puts("placing");
    std::fflush(stdout);
    while (true) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            const Window window = event.xmaprequest.window;
            const bool placed = !PositionGiven(display, window);
            if (placed)
                XMoveWindow(display, window, x, y);
            XMapWindow(display, window);
            XSync(display, False);
            if (placed) {
                std::printf("placed 0x%lx\n", window);
                std::fflush(stdout);
            }
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        } else if (event.type == CirculateRequest) {
            if (event.xcirculaterequest.place == PlaceOnTop)
                XRaiseWindow(display, event.xcirculaterequest.window);
            else
                XLowerWindow(display, event.xcirculaterequest.window);
        }
    }
}

// Whether each file:// line of a URI list names a file that exists.
std::string Existing(const std::string& list)
{
    std::string said;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find("\r\n", at);
        if (end == std::string::npos)
            end = list.size();
        const std::string line = list.substr(at, end - at);
        at = end + 2;
        if (line.rfind("file://", 0) != 0)
            continue;
        std::string path;
        for (std::size_t i = 7; i < line.size(); ++i) {
            if (line[i] == '%' && i + 2 < line.size()) {
                path += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += line[i];
            }
        }
        struct stat info {};
        said += stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? " 1" : " 0";
    }
    return said;
}

int Target(int x, int y, const char* title)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("komdrop_x11_helper: cannot open the display\n", stderr);
        return 2;
    }
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, 200, 150, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, title);
    const Atom version = 5;
    XChangeProperty(display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(display, window);
    XSync(display, False);

    const Atom uriList = atom("text/uri-list");
    const Atom received = atom("KOM_TEST_RECEIVED");
    Window source = None;
    bool askedInMotion = false;
    bool dropping = false;
    const auto reply = [&](Atom type, long l1, long l2) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 0;
        event.xclient.data.l[4] = l2;
        XSendEvent(display, source, False, NoEventMask, &event);
        XFlush(display);
    };
    while (true) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == ClientMessage) {
            const XClientMessageEvent& message = event.xclient;
            if (message.message_type == atom("XdndEnter")) {
                source = static_cast<Window>(message.data.l[0]);
                askedInMotion = false;
                std::string types;
                if ((message.data.l[1] & 1) != 0) {
                    Atom actual = None;
                    int format = 0;
                    unsigned long count = 0, left = 0;
                    unsigned char* data = nullptr;
                    XGetWindowProperty(display, source, atom("XdndTypeList"), 0, 64, False, XA_ATOM, &actual, &format,
                                       &count, &left, &data);
                    for (unsigned long i = 0; data != nullptr && i < count; ++i) {
                        char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
                        types += std::string(" ") + name;
                        XFree(name);
                    }
                    if (data != nullptr)
                        XFree(data);
                } else {
                    for (int i = 2; i < 5; ++i)
                        if (message.data.l[i] != 0) {
                            char* name = XGetAtomName(display, static_cast<Atom>(message.data.l[i]));
                            types += std::string(" ") + name;
                            XFree(name);
                        }
                }
                std::printf("types%s\n", types.c_str());
                std::fflush(stdout);
            } else if (message.message_type == atom("XdndPosition")) {
                if (!askedInMotion) {
                    askedInMotion = true;
                    XConvertSelection(display, atom("XdndSelection"), uriList, received, window,
                                      static_cast<Time>(message.data.l[3]));
                }
                reply(atom("XdndStatus"), 1, static_cast<long>(atom("XdndActionCopy")));
            } else if (message.message_type == atom("XdndDrop")) {
                dropping = true;
                XConvertSelection(display, atom("XdndSelection"), uriList, received, window,
                                  static_cast<Time>(message.data.l[2]));
            }
        } else if (event.type == SelectionNotify && event.xselection.property == received) {
            Atom actual = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, window, received, 0, 1 << 24, True, AnyPropertyType, &actual, &format, &count,
                               &left, &data);
            const std::string list(reinterpret_cast<const char*>(data), data != nullptr ? count : 0);
            if (data != nullptr)
                XFree(data);
            std::printf("%s %zu\n", dropping ? "dropped-list" : "motion-list", list.size());
            std::fwrite(list.data(), 1, list.size(), stdout);
            std::printf("exists%s\n", Existing(list).c_str());
            std::fflush(stdout);
            if (dropping) {
                reply(atom("XdndFinished"), 1, static_cast<long>(atom("XdndActionCopy")));
                dropping = false;
            }
        } else if (event.type == SelectionNotify && dropping) {
            std::printf("dropped-list refused\n");
            std::fflush(stdout);
            reply(atom("XdndFinished"), 0, 0);
            dropping = false;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "drag" && argc == 6)
        return Drag(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5]);
    if (mode == "close" && argc == 3)
        return Close(argv[2]);
    if (mode == "compare" && argc == 6)
        return Compare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (mode == "ink" && argc == 7)
        return Ink(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    if (mode == "target" && argc == 5)
        return Target(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (mode == "place" && argc == 4)
        return Place(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fputs("usage: komdrop_x11_helper drag X Y TITLE TEXT | close WINDOW | compare SHOT X Y REF | ink SHOT X Y W H"
               " | place X Y | target X Y TITLE\n",
               stderr);
    return 2;
}
