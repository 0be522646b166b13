// Dragging files out of the window to another program over XDND.
//
// Fl::dnd() runs the drag and tells the target that text/uri-list is on
// offer when the dragged text is a URI list, yet its own answer to the
// target's request serves only text types. The answer for XdndSelection is
// made here instead, from a system handler that sees the X event first: the
// target list (TARGETS) and the list itself under text/uri-list and the
// text types.
#pragma once

#include <filesystem>
#include <vector>

namespace kom::view {

// Drags the files (they exist already) until the button is released; true
// when the drop reached some window. Call inside the FL_DRAG that starts
// the drag, with the mouse button held.
bool DragFilesOut(const std::vector<std::filesystem::path>& files);

} // namespace kom::view
