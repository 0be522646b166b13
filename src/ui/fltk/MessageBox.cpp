/*
 * Builds a modal box sized to its text and runs FLTK's event loop until it is answered. ShowBox
 * measures the text and labels first, since the window's size and the widgets' places follow from
 * them. A button, a key or closing the window all end in BoxWindow::Answer, which stores the index
 * and hides the window; hiding is what ends the wait.
 */
#include "ui/fltk/MessageBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMargin = 10;
constexpr int kIconSize = 50;
constexpr int kButtonHeight = 25;
constexpr int kButtonMinWidth = 90;
constexpr int kTextMinWidth = 300;
constexpr Fl_Fontsize kTextSize = 14;   // FLTK's normal size, as its own boxes use

class BoxWindow final : public Fl_Window {
public:
    BoxWindow(int width, int height, const char* caption, const BoxButtons& buttons)
        : Fl_Window(width, height, caption), buttons_(buttons)
    {
        // Replaces FLTK's default close callback, which would hide the window without storing the
        // cancel answer.
        callback([](Fl_Widget* window, void*) { static_cast<BoxWindow*>(window)->Answer(-1); });
    }

    // -1: the cancel answer.
    void Answer(int index)
    {
        answer_ = index < 0 ? buttons_.cancelAnswer : index;
        hide();
    }

    int answer() const { return answer_; }

    int handle(int event) override
    {
        // With no widget focused, keys come to the window as keyboard or
        // shortcut events.
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            // Returning 1 marks the key as used, so the base class does not handle it as well.
            const int key = Fl::event_key();
            if (key == FL_Enter || key == FL_KP_Enter) {
                Answer(buttons_.returnAnswer);
                return 1;
            }
            if (key == FL_Escape) {
                Answer(-1);
                return 1;
            }
        }
        return Fl_Window::handle(event);
    }

private:
    // A reference, not a copy: the caller's BoxButtons must outlive the window, which holds
    // because ShowBox blocks until the answer.
    const BoxButtons& buttons_;
    int answer_ = -1;
};

const char* IconLabel(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return "i";
    case BoxIcon::Alert: return "!";
    case BoxIcon::Question: return "?";
    }
    return "";
}

} // namespace

int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const BoxButtons& buttons)
{
    // The text's natural size, wrapped where it would pass the screen.
    fl_font(FL_HELVETICA, kTextSize);
    // A starting width of 0 tells fl_measure not to wrap, so only the text's own newlines break
    // lines.
    int textWidth = 0;
    int textHeight = 0;
    fl_measure(text.c_str(), textWidth, textHeight, 0);
    // On a screen 1920 wide this is 1920 - 40 - 50 = 1830. A very narrow screen still gets
    // kTextMinWidth.
    const int widest = std::max(kTextMinWidth, Fl::w() - 4 * kMargin - kIconSize);
    if (textWidth > widest) {
        textWidth = widest;
        textHeight = 0;
        fl_measure(text.c_str(), textWidth, textHeight, 0);
    }
    textWidth = std::max(textWidth + kMargin, kTextMinWidth);
    textHeight = std::max(textHeight + kMargin, kIconSize);

    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const std::string& label : buttons.labels) {
        int w = 0;
        int h = 0;
        fl_measure(label.c_str(), w, h, 0);
        // A label 40 wide needs 40 + 20 + 25 = 85 and is raised to 90; one 80 wide gets 125.
        buttonWidths.push_back(std::max(w + 2 * kMargin + kButtonHeight, kButtonMinWidth));
        buttonsWidth += buttonWidths.back() + kMargin;
    }
    // buttonsWidth already holds a margin after each button, so one more makes the left margin.
    // With two 90-wide buttons and the narrowest text, the width is max(380, 210) = 380, the
    // buttons start at 180 and 280, and the last ends 10 before the edge.
    const int width = std::max(3 * kMargin + kIconSize + textWidth, buttonsWidth + kMargin);
    const int buttonTop = 2 * kMargin + textHeight;
    const int height = buttonTop + kButtonHeight + kMargin;

    BoxWindow window(width, height, caption.c_str(), buttons);
    // Until window.end(), each new widget joins the window, which deletes it on destruction; hence
    // no delete here.
    auto* iconBox = new Fl_Box(FL_THIN_UP_BOX, kMargin, kMargin, kIconSize, kIconSize, IconLabel(icon));
    iconBox->labelfont(FL_TIMES_BOLD);
    iconBox->labelsize(34);
    iconBox->color(FL_WHITE);
    iconBox->labelcolor(FL_BLUE);
    auto* message = new Fl_Box(FL_NO_BOX, 2 * kMargin + kIconSize, kMargin, textWidth, textHeight, nullptr);
    message->copy_label(text.c_str());
    message->labelfont(FL_HELVETICA);
    message->labelsize(kTextSize);
    message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);

    // Right-aligned, in the order given.
    Fl_Button* defaultButton = nullptr;
    int x = width - buttonsWidth;
    for (std::size_t i = 0; i < buttons.labels.size(); ++i) {
        const bool isDefault = static_cast<int>(i) == buttons.returnAnswer;
        Fl_Button* button = isDefault ? new Fl_Return_Button(x, buttonTop, buttonWidths[i], kButtonHeight)
                                      : new Fl_Button(x, buttonTop, buttonWidths[i], kButtonHeight);
        button->copy_label(buttons.labels[i].c_str());
        button->clear_visible_focus();   // never the focus: see the header
        // The index itself travels in the user-data pointer, so nothing has to be allocated for
        // it.
        button->callback([](Fl_Widget* widget, void* index) {
            static_cast<BoxWindow*>(widget->window())->Answer(static_cast<int>(reinterpret_cast<std::intptr_t>(index)));
        }, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        if (isDefault)
            defaultButton = button;
        x += buttonWidths[i] + kMargin;
    }
    window.end();
    window.resizable(nullptr);
    // Modality and position are set before show(); hotspot places the window so that the default
    // button lies under the mouse.
    window.set_modal();
    if (defaultButton)
        window.hotspot(defaultButton);
    window.show();
    while (window.shown())
        Fl::wait();
    return window.answer();
}
