// A preview's RGBA picture as a 32-bit DIB section, and its drawing scaled
// to fit a rectangle.
#pragma once

#include "preview/Preview.h"

#include <windows.h>

namespace kom::view::win32 {

// A top-down 32-bit DIB section of the picture, its colours premultiplied
// by alpha (as AlphaBlend takes them); nullptr when the system refuses it.
HBITMAP BitmapOfPicture(const RgbaPicture& picture);

// Draws the bitmap centred in `box`, scaled down to fit (never up), over a
// background of the box's own.
void DrawFitted(HDC dc, const RECT& box, HBITMAP bitmap, int width, int height);

} // namespace kom::view::win32
