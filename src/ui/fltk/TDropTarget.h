// The widget that takes desktop drops for the whole window. It lies over
// every other widget; windows and groups cannot take drop events themselves.
#pragma once

#include <FL/Fl_Box.H>

#include <functional>
#include <string>

class TDropTarget final : public Fl_Box {
public:
    // accepting: whether a drag may end here now. dropped: the dropped text,
    // handed over inside the event; the receiver must not do the work there.
    TDropTarget(int x, int y, int w, int h, std::function<bool()> accepting,
                std::function<void(std::string)> dropped);

    int handle(int event) override;

private:
    std::function<bool()> accepting_;
    std::function<void(std::string)> dropped_;
};
