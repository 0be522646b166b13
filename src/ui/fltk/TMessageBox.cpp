#include "ui/fltk/TMessageBox.h"

#include "ui/TextFit.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <memory>

namespace {

constexpr Fl_Fontsize kTextSize = 13;
constexpr int kPadding = 14;            // around the text and the buttons
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kMinButtonWidth = 80;
constexpr int kFrameHeight = 32;        // a window manager's title and frame, about

struct Answer {
    Fl_Window* window = nullptr;
    int chosen = 0;
};

struct Choice {
    Answer* answer;
    int index;
};

void Choose(Fl_Widget*, void* data)
{
    const auto* choice = static_cast<const Choice*>(data);
    choice->answer->chosen = choice->index;
    choice->answer->window->hide();
}

// The box's keys, without FLTK's keyboard focus: drawing a focused button
// asks FLTK's options, which reads and rewrites its preference files, so no
// button takes the focus and the box marks the chosen one itself. Return
// and Space press the marked button (at first the default), Tab, Shift+Tab
// and the arrows move the mark, Escape cancels (the window's callback).
class TBoxWindow final : public Fl_Double_Window {
public:
    TBoxWindow(int x, int y, int w, int h, const char* caption) : Fl_Double_Window(x, y, w, h, caption) {}

    void Buttons(std::vector<Fl_Button*> buttons, int marked)
    {
        buttons_ = std::move(buttons);
        Mark(marked);
    }

    int handle(int event) override
    {
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && !buttons_.empty()) {
            const int count = static_cast<int>(buttons_.size());
            switch (Fl::event_key()) {
            case FL_Enter:
            case FL_KP_Enter:
            case ' ':
                buttons_[static_cast<std::size_t>(marked_)]->do_callback();
                return 1;
            case FL_Tab:
                Mark((marked_ + (Fl::event_shift() ? count - 1 : 1)) % count);
                return 1;
            case FL_Left:
            case FL_Up:
                Mark((marked_ + count - 1) % count);
                return 1;
            case FL_Right:
            case FL_Down:
                Mark((marked_ + 1) % count);
                return 1;
            default:
                break;
            }
        }
        return Fl_Double_Window::handle(event);
    }

private:
    void Mark(int index)
    {
        marked_ = index;
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const bool marked = static_cast<int>(i) == marked_;
            buttons_[i]->box(marked ? FL_DOWN_BOX : FL_UP_BOX);
            buttons_[i]->color(marked ? FL_WHITE : FL_BACKGROUND_COLOR);
            buttons_[i]->redraw();
        }
    }

    std::vector<Fl_Button*> buttons_;
    int marked_ = 0;
};

} // namespace

int ShowBox(const TBox& box, const Fl_Window* owner)
{
    const kom::ui::TextWidth measure = kom::ui::MeasureAt(kTextSize);

    // The screen that shows the owner, less what panels take.
    int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
    const int centreX = owner != nullptr ? owner->x() + owner->w() / 2 : Fl::w() / 2;
    const int centreY = owner != nullptr ? owner->y() + owner->h() / 2 : Fl::h() / 2;
    Fl::screen_work_area(areaX, areaY, areaW, areaH, centreX, centreY);

    // The window manager's frame: a few pixels either side, a title above.
    const int chromeWidth = 2 * kPadding + 12;
    const int chromeHeight = kButtonHeight + 3 * kPadding + kFrameHeight;
    const std::vector<std::string> lines = kom::ui::BoxLines(
        box.text, kom::ui::BoxTextWidth(areaW, chromeWidth),
        kom::ui::BoxTextLines(areaH, chromeHeight, kom::ui::LineHeight(kTextSize)), measure);
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, measure(line));
    const int textHeight = static_cast<int>(lines.size()) * kom::ui::LineHeight(kTextSize);

    std::vector<int> buttonWidths;
    int buttonsWidth = 0;
    for (const std::string& word : box.buttons) {
        buttonWidths.push_back(std::max(kMinButtonWidth, measure(word) + 40));
        buttonsWidth += buttonWidths.back() + (buttonsWidth > 0 ? kButtonGap : 0);
    }

    const int width = std::max(textWidth, buttonsWidth) + 2 * kPadding;
    const int height = std::min(textHeight + kButtonHeight + 3 * kPadding, areaH);
    const int x = kom::ui::CentredEdge(centreX, width, areaX, areaW);
    const int y = kom::ui::CentredEdge(centreY, height, areaY, areaH);

    TBoxWindow window(x, y, width, height, box.caption.c_str());
    Answer answer{&window, box.cancelButton};
    TTextBlock text(kPadding, kPadding, width - 2 * kPadding, textHeight, kTextSize);
    text.Lines(lines);
    std::vector<std::unique_ptr<Fl_Button>> buttons;
    std::vector<Choice> choices(box.buttons.size());
    int left = width - kPadding - buttonsWidth;
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        const int top = height - kPadding - kButtonHeight;
        buttons.push_back(std::make_unique<Fl_Button>(left, top, buttonWidths[i], kButtonHeight));
        buttons.back()->copy_label(box.buttons[i].c_str());
        buttons.back()->labelfont(FL_HELVETICA);
        buttons.back()->labelsize(kTextSize);
        choices[i] = {&answer, static_cast<int>(i)};
        buttons.back()->callback(&Choose, &choices[i]);
        buttons.back()->clear_visible_focus();   // see TBoxWindow
        left += buttonWidths[i] + kButtonGap;
    }
    window.end();
    std::vector<Fl_Button*> marked;
    for (auto& button : buttons)
        marked.push_back(button.get());
    window.Buttons(std::move(marked), std::clamp(box.defaultButton, 0, std::max(0, static_cast<int>(buttons.size()) - 1)));
    // Escape and the close button of the frame call the window's callback.
    Choice cancel{&answer, box.cancelButton};
    window.callback(&Choose, &cancel);
    window.xclass("komdrop");
    window.set_modal();
    window.show();
    while (window.shown())
        Fl::wait();
    // The buttons go before the window that holds them.
    for (auto& button : buttons)
        window.remove(button.get());
    window.remove(&text);
    return answer.chosen;
}
