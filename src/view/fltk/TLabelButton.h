// A button whose label is drawn as the window's other texts are: the
// shipped font, and a system font for what it lacks.
#pragma once

#include <FL/Fl_Button.H>

#include <string>

class TLabelButton final : public Fl_Button {
public:
    static constexpr Fl_Fontsize kTextSize = 13;

    TLabelButton(int x, int y, int w, int h, std::string text);
    void Text(std::string text);
    const std::string& Text() const { return text_; }
    // The width that holds the text with a margin.
    static int WidthFor(const std::string& text);
    void draw() override;

private:
    std::string text_;
};
