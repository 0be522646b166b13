/*
 * Maps key presses to actions and actions to the words a menu shows, by switches alone and without
 * any state. ActionFor gives an action only for the exact modifiers it expects, and a front end
 * can then ask IsMove whether the result goes to the model's Move. ActionLabel and ActionKeyText
 * are separate tables, so a change of a key in ActionFor has to be repeated in ActionKeyText.
 */
#include "browse/Keys.h"

#include "browse/PendingEdits.h"
#include "platform/Translation.h"

namespace kom::browse {

Action ActionFor(Key key, Modifiers modifiers)
{
    // Shift is left out of this test, so each action that is not a move has to rule it out itself.
    const bool plain = !modifiers.ctrl && !modifiers.alt;   // Shift may come with a move
    const bool ctrlOnly = modifiers.ctrl && !modifiers.alt && !modifiers.shift;
    switch (key) {
    // Shift+Up and Ctrl+Up both move, but Ctrl+Shift+Up fails both tests and gives None. Which
    // modifier was held is not part of the action; the caller has to pass it on.
    case Key::Up: return plain || ctrlOnly ? Action::MoveUp : Action::None;
    case Key::Down: return plain || ctrlOnly ? Action::MoveDown : Action::None;
    case Key::PageUp: return plain || ctrlOnly ? Action::MovePageUp : Action::None;
    case Key::PageDown: return plain || ctrlOnly ? Action::MovePageDown : Action::None;
    case Key::Home: return plain || ctrlOnly ? Action::MoveHome : Action::None;
    case Key::End: return plain || ctrlOnly ? Action::MoveEnd : Action::None;
    case Key::Enter: return plain && !modifiers.shift ? Action::Open : Action::None;
    case Key::Escape: return plain && !modifiers.shift ? Action::CancelOrClear : Action::None;
    case Key::F5: return plain && !modifiers.shift ? Action::CheckAgain : Action::None;
    case Key::Delete: return plain && !modifiers.shift ? Action::Delete : Action::None;
    case Key::F2: return plain && !modifiers.shift ? Action::Rename : Action::None;
    // F4 acts with Alt alone and shares Close with Ctrl+W; the menu names only the latter.
    case Key::F4: return modifiers.alt && !modifiers.ctrl && !modifiers.shift ? Action::Close : Action::None;
    case Key::A: return ctrlOnly ? Action::SelectAll : Action::None;
    case Key::C: return ctrlOnly ? Action::CopyNames : Action::None;
    case Key::D: return ctrlOnly ? Action::Compare : Action::None;
    case Key::E: return ctrlOnly ? Action::Extract : Action::None;
    case Key::F: return ctrlOnly ? Action::FocusFilter : Action::None;
    case Key::S: return ctrlOnly ? Action::WriteBack : Action::None;
    case Key::W: return ctrlOnly ? Action::Close : Action::None;
    case Key::Other: return Action::None;
    }
    // Reached only by a value outside the enumeration, since each Key has its case above.
    return Action::None;
}

bool IsMove(Action action)
{
    switch (action) {
    case Action::MoveUp:
    case Action::MoveDown:
    case Action::MovePageUp:
    case Action::MovePageDown:
    case Action::MoveHome:
    case Action::MoveEnd: return true;
    // A new move action must be added to the cases above, or it is taken for an ordinary one.
    default: return false;
    }
}

std::string ActionLabel(Action action)
{
    switch (action) {
    // TRANSLATORS: menu items and buttons of the archive browser.
    case Action::Open: return _("Open");
    case Action::Extract: return _("Extract…");
    case Action::FocusFilter: return _("Find");
    case Action::SelectAll: return _("Select all");
    case Action::CopyNames: return _("Copy names");
    case Action::CheckAgain: return _("Check again");
    case Action::CancelOrClear: return _("Cancel");
    case Action::Close: return _("Close");
    case Action::Delete: return _("Delete");
    case Action::Rename: return _("Rename");
    // Taken from the function the bar's button also uses, so menu and bar show the same words.
    case Action::WriteBack: return WriteBackLabel();
    case Action::Compare: return _("Compare…");
    // None and the moves have no menu item and get an empty label.
    default: return {};
    }
}

std::string ActionKeyText(Action action)
{
    switch (action) {
    // TRANSLATORS: the names of keys, as a menu shows them beside its items.
    case Action::Open: return _("Enter");
    case Action::Extract: return _("Ctrl+E");
    case Action::FocusFilter: return _("Ctrl+F");
    case Action::SelectAll: return _("Ctrl+A");
    case Action::CopyNames: return _("Ctrl+C");
    // Function key names are returned as they are, while the others go through translation.
    case Action::CheckAgain: return "F5";
    case Action::CancelOrClear: return _("Esc");
    case Action::Close: return _("Ctrl+W");
    case Action::Delete: return _("Del");
    case Action::Rename: return "F2";
    case Action::WriteBack: return _("Ctrl+S");
    case Action::Compare: return _("Ctrl+D");
    default: return {};
    }
}

} // namespace kom::browse
