// The window's message boxes. They look like FLTK's fl_message, fl_alert and
// fl_choice, but no button ever takes the keyboard focus: in FLTK a button
// that takes the focus asks Fl::option, which reads and rewrites FLTK's
// preference files (~/.fltk/fltk.org/fltk.prefs, and /etc/fltk/ as root).
// Return answers with the default button, Escape or closing the box with the
// cancel one.
#pragma once

#include <string>
#include <vector>

enum class BoxIcon { Information, Alert, Question };

struct BoxButtons {
    std::vector<std::string> labels;   // left to right
    int returnAnswer = 0;              // the default button: Return
    int cancelAnswer = 0;              // Escape, or closing the box
};

// Shows a modal box and waits for its answer: the index of the button chosen.
int ShowBox(const std::string& caption, const std::string& text, BoxIcon icon, const BoxButtons& buttons);
