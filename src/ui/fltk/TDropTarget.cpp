#include "ui/fltk/TDropTarget.h"

#include <FL/Fl.H>

#include <utility>

TDropTarget::TDropTarget(int x, int y, int w, int h, std::function<bool()> accepting,
                         std::function<void(std::string)> dropped)
    : Fl_Box(FL_NO_BOX, x, y, w, h, nullptr), accepting_(std::move(accepting)), dropped_(std::move(dropped))
{
}

int TDropTarget::handle(int event)
{
    switch (event) {
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
        // Refusing here makes the drag source show that nothing can be
        // dropped, and no FL_PASTE follows.
        return accepting_() ? 1 : 0;
    case FL_DND_LEAVE:
        return 1;
    case FL_PASTE:
        dropped_(std::string(Fl::event_text(), static_cast<std::size_t>(Fl::event_length())));
        return 1;
    default:
        return Fl_Box::handle(event);
    }
}
