// A drag of entries out of the window (OLE DoDragDrop): the data object
// offers CF_HDROP, and the files behind it are written only when a target
// asks for them, at the drop, as 7-Zip's file manager does. They stay in
// the window's private folder until the window closes: targets copy them
// after DoDragDrop has returned.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace kom::view::win32 {

// Writes the dragged entries and returns their files; called at most once
// per drag, on the window's thread, when a target first asks for the data.
// An empty list (the writing failed or was cancelled) gives the target no
// data.
using TWriteDragged = std::function<std::vector<std::filesystem::path>()>;

// Runs the drag until the button is released or Escape is pressed; the
// effect the target chose (DROPEFFECT_COPY) or DROPEFFECT_NONE.
DWORD DragOut(TWriteDragged write);

} // namespace kom::view::win32
