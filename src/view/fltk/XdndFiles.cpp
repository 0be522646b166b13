#include "view/fltk/XdndFiles.h"

#include "view/UriList.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <string>

namespace kom::view {

namespace {

// The list on offer while a drag of ours runs, and after it: a target may
// ask again once the drop is made.
std::string gOffered;

Atom AtomNamed(const char* name)
{
    return XInternAtom(fl_display, name, False);
}

int AnswerSelectionRequest(void* event, void*)
{
    const auto* xevent = static_cast<const XEvent*>(event);
    if (xevent->type != SelectionRequest || gOffered.empty())
        return 0;
    const XSelectionRequestEvent& request = xevent->xselectionrequest;
    if (request.selection != AtomNamed("XdndSelection"))
        return 0;
    const Atom uriList = AtomNamed("text/uri-list");
    const Atom utf8 = AtomNamed("UTF8_STRING");
    const Atom targets = AtomNamed("TARGETS");
    const Atom textPlain = AtomNamed("text/plain");
    const Atom textPlainUtf8 = AtomNamed("text/plain;charset=utf-8");

    XSelectionEvent answer{};
    answer.type = SelectionNotify;
    answer.display = request.display;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.time = request.time;
    // Clients of the old protocol name no property: the target names it.
    answer.property = request.property != None ? request.property : request.target;
    if (request.target == targets) {
        const Atom offered[] = {targets, uriList, utf8, textPlainUtf8, textPlain, XA_STRING};
        XChangeProperty(fl_display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), sizeof offered / sizeof offered[0]);
    } else if (request.target == uriList || request.target == utf8 || request.target == textPlainUtf8 ||
               request.target == textPlain || request.target == XA_STRING) {
        XChangeProperty(fl_display, request.requestor, answer.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(gOffered.data()), static_cast<int>(gOffered.size()));
    } else {
        answer.property = None;
    }
    XSendEvent(fl_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&answer));
    XFlush(fl_display);
    return 1;
}

} // namespace

bool DragFilesOut(const std::vector<std::filesystem::path>& files)
{
    static const bool installed = [] {
        Fl::add_system_handler(&AnswerSelectionRequest, nullptr);
        return true;
    }();
    (void)installed;
    gOffered = UriListOf(files);
    // Fl::dnd drags selection buffer 0 and offers text/uri-list for a text
    // that starts "file:///", holds no space and has a CR LF: the escaped
    // list always does.
    Fl::copy(gOffered.data(), static_cast<int>(gOffered.size()), 0);
    return Fl::dnd() != 0;
}

} // namespace kom::view
