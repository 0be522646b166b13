// Lines of text drawn with DrawText (the shipped font, system fonts for
// what it lacks), top left in the widget, over whatever lies beneath.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>
#include <vector>

class TTextBlock final : public Fl_Widget {
public:
    TTextBlock(int x, int y, int w, int h, Fl_Fontsize size);

    void Lines(std::vector<std::string> lines);
    const std::vector<std::string>& Lines() const { return lines_; }
    Fl_Fontsize Size() const { return size_; }

    void draw() override;

private:
    std::vector<std::string> lines_;
    Fl_Fontsize size_;
};
