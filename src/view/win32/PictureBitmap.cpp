/*
 * Turns a decoded RGBA picture into a bitmap that GDI can blend, and paints such a bitmap into a
 * window. BitmapOfPicture writes the premultiplied pixels that the AC_SRC_ALPHA blend in
 * DrawFitted relies on. The caller owns the bitmap and deletes it.
 */
#include "view/win32/PictureBitmap.h"

#include <algorithm>
#include <cstdint>

namespace kom::view::win32 {

HBITMAP BitmapOfPicture(const RgbaPicture& picture)
{
    if (picture.width == 0 || picture.height == 0)
        return nullptr;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = static_cast<LONG>(picture.width);
    format.bmiHeader.biHeight = -static_cast<LONG>(picture.height);   // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr)
        return nullptr;
    // R, G, B, A to B, G, R, A premultiplied.
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    const std::uint8_t* from = picture.pixels.data();
    auto* to = static_cast<std::uint8_t*>(bits);
    // Rows of 32-bit pixels need no padding, so one running pointer crosses the whole picture. A
    // red of 200 at alpha 128 is stored as 200 * 128 / 255 = 100.
    for (std::size_t i = 0; i < pixels; ++i, from += 4, to += 4) {
        const unsigned alpha = from[3];
        to[0] = static_cast<std::uint8_t>(from[2] * alpha / 255);
        to[1] = static_cast<std::uint8_t>(from[1] * alpha / 255);
        to[2] = static_cast<std::uint8_t>(from[0] * alpha / 255);
        to[3] = static_cast<std::uint8_t>(alpha);
    }
    return bitmap;
}

void DrawFitted(HDC dc, const RECT& box, HBITMAP bitmap, int width, int height)
{
    const int boxWidth = box.right - box.left;
    const int boxHeight = box.bottom - box.top;
    if (bitmap == nullptr || width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return;
    // The largest scale at most 1 that fits both sides.
    const double scale = std::min({1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height});
    // A 400 x 100 picture in a 200 x 200 box gets scale 0.5 and is shown 200 x 50, 75 below the
    // top. The lower bound of 1 keeps a very thin picture from rounding away to nothing.
    const int shownWidth = std::max(1, static_cast<int>(width * scale));
    const int shownHeight = std::max(1, static_cast<int>(height * scale));
    const int left = box.left + (boxWidth - shownWidth) / 2;
    const int top = box.top + (boxHeight - shownHeight) / 2;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, bitmap);
    SetStretchBltMode(dc, HALFTONE);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, left, top, shownWidth, shownHeight, source, 0, 0, width, height, blend);
    // The bitmap has to leave the DC before the DC goes, as a bitmap still selected cannot be
    // deleted by its owner.
    SelectObject(source, previous);
    DeleteDC(source);
}

} // namespace kom::view::win32
