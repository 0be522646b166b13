// komdrop's message boxes and questions: the text wrapped to fit the
// screen's work area, drawn with the shipped font; buttons with their words,
// one default button (Return) and one answer for Escape and for closing the
// box.
#pragma once

#include <string>
#include <vector>

class Fl_Window;

struct TBox {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;   // left to right
    int defaultButton = 0;              // Return
    int cancelButton = 0;               // Escape, or closing the box
};

// Shows the box, centred over owner (or the screen), and waits for an
// answer: the index of the button chosen.
int ShowBox(const TBox& box, const Fl_Window* owner);
