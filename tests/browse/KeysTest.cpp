/*
 * Checks the browser's key table from both ends: ActionFor turns a key and its modifiers into an
 * action, and the label, key text and IsMove are then asked of the actions themselves.
 * Combinations that must do nothing are listed beside the working ones, so a binding that grows
 * too loose is caught as well.
 */
#include "browse/Keys.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

TEST(KeysTest, EachKeyHasItsAction)
{
    // The fields stand in the order shift, ctrl, alt, and none relies on their defaults being
    // false.
    const Modifiers none, ctrl{false, true, false}, shift{true, false, false}, alt{false, false, true},
        ctrlShift{true, true, false};
    struct Case {
        Key key;
        Modifiers modifiers;
        Action action;
    };
    // Moves keep their action with Shift or Ctrl held, as Shift+Up is still MoveUp, but Alt+Up
    // gives None. The other keys want their exact modifiers: Ctrl+A selects all, Ctrl+Shift+A does
    // nothing.
    const Case cases[] = {
        {Key::Up, none, Action::MoveUp},           {Key::Up, shift, Action::MoveUp},
        {Key::Down, ctrl, Action::MoveDown},       {Key::PageUp, none, Action::MovePageUp},
        {Key::PageDown, shift, Action::MovePageDown}, {Key::Home, none, Action::MoveHome},
        {Key::End, shift, Action::MoveEnd},        {Key::Up, alt, Action::None},
        {Key::Enter, none, Action::Open},          {Key::Enter, ctrl, Action::None},
        {Key::E, ctrl, Action::Extract},           {Key::E, none, Action::None},
        {Key::F, ctrl, Action::FocusFilter},       {Key::A, ctrl, Action::SelectAll},
        {Key::A, ctrlShift, Action::None},         {Key::C, ctrl, Action::CopyNames},
        {Key::F5, none, Action::CheckAgain},       {Key::Escape, none, Action::CancelOrClear},
        {Key::W, ctrl, Action::Close},             {Key::F4, alt, Action::Close},
        {Key::F4, none, Action::None},             {Key::W, none, Action::None},
        {Key::Other, ctrl, Action::None},
        {Key::Delete, none, Action::Delete},       {Key::Delete, shift, Action::None},
        {Key::Delete, ctrl, Action::None},         {Key::F2, none, Action::Rename},
        {Key::F2, ctrl, Action::None},             {Key::S, ctrl, Action::WriteBack},
        {Key::S, none, Action::None},              {Key::S, ctrlShift, Action::None},
        {Key::D, ctrl, Action::Compare},           {Key::D, none, Action::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionFor(c.key, c.modifiers), c.action) << static_cast<int>(c.key);
    // Every action a key starts has a label and says its key.
    for (const Action action : {Action::Open, Action::Extract, Action::FocusFilter, Action::SelectAll,
                                Action::CopyNames, Action::CheckAgain, Action::CancelOrClear, Action::Close,
                                Action::Delete, Action::Rename, Action::WriteBack, Action::Compare}) {
        EXPECT_FALSE(ActionLabel(action).empty());
        EXPECT_FALSE(ActionKeyText(action).empty());
        // The move actions are left out of this list, since IsMove has to be false for each action
        // in it.
        EXPECT_FALSE(IsMove(action));
    }
    EXPECT_EQ(ActionKeyText(Action::Extract), "Ctrl+E");
    EXPECT_EQ(ActionKeyText(Action::WriteBack), "Ctrl+S");
}

} // namespace
} // namespace kom::browse
