// The window's geometry and caption, the same for every front end: the
// client area, where the pictures lie, and the text beside the status
// picture. Pictures size themselves; only their places are given.
#pragma once

namespace kom::ui::layout {

constexpr int kClientWidth = 423;
constexpr int kClientHeight = 182;

struct Place {
    int left;
    int top;
};
struct Box {
    int left;
    int top;
    int width;
    int height;
};

constexpr Place kBanner{0, 0};              // img_Banner
constexpr Place kStatus{8, 158};            // img_idle and img_busy, one over the other
constexpr Box kProgressText{84, 158, 331, 16};  // the share of bytes, then the outcome

// The caption, as UTF-8 and as the wide text Windows takes.
constexpr const char* kCaption = "Vantoria.kom解包打包工具";
constexpr const wchar_t* kCaptionWide = L"Vantoria.kom解包打包工具";

// The family of the font the window carries (resources/fonts/
// komdrop-window.ttf, named so by tools/make_window_font.sh), as Windows
// knows it.
constexpr const wchar_t* kFontFamilyWide = L"komdrop WenQuanYi Micro Hei";

} // namespace kom::ui::layout
