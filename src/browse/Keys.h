// What a key does in the archive browser, the same on every system: the
// front ends turn their key events into Key and Modifiers, ask ActionFor,
// and carry out the action (BrowseModel::Move for the moves).
#pragma once

#include <string>

namespace kom::browse {

enum class Key { Up, Down, PageUp, PageDown, Home, End, Enter, Escape, Delete, F2, F4, F5, A, C, D, E, F, S, W, Other };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;   // Control (also Command where a front end maps it so)
    bool alt = false;
};

enum class Action {
    None,
    MoveUp, MoveDown, MovePageUp, MovePageDown, MoveHome, MoveEnd,  // Shift extends the selection
    Open,           // Enter, a double click
    Extract,        // Ctrl+E
    FocusFilter,    // Ctrl+F
    SelectAll,      // Ctrl+A
    CopyNames,      // Ctrl+C
    CheckAgain,     // F5
    CancelOrClear,  // Escape: stops running work, else clears the filter
    Close,          // Ctrl+W, Alt+F4
    Delete,         // Del: the selection, after a question
    Rename,         // F2: the focus row's name, in its cell
    WriteBack,      // Ctrl+S: the entries saved in their programs
    Compare,        // Ctrl+D: with a folder or another archive
};

// The action of a key pressed in the list.
Action ActionFor(Key key, Modifiers modifiers);

// Whether the action moves the focus row (BrowseModel::Move).
bool IsMove(Action action);

// The menu's or button's label of an action, in the user's language
// ("Extract…"), and its key as the menu shows it ("Ctrl+E"; "" for none).
std::string ActionLabel(Action action);
std::string ActionKeyText(Action action);

} // namespace kom::browse
