// The font komdrop draws its own texts with, compiled into the program
// (resources/fonts/komdrop-window.ttf): every character of the window's
// fixed texts, so they are legible on a machine with no Chinese font.
#pragma once

#include <string>

namespace kom::ui {

class ShippedFont {
public:
    // Adds the compiled-in font to fontconfig's application fonts, for this
    // process only, once; later calls return the same. Throws
    // std::runtime_error when it cannot be added.
    static const ShippedFont& Load();

    // The family fontconfig (and Xft) know it by.
    const std::string& Family() const { return family_; }
    // Whether it holds a glyph for the code point.
    bool Covers(char32_t codePoint) const;

private:
    ShippedFont() = default;
    std::string family_;
    void* characters_ = nullptr;   // FcCharSet, for the program's life
};

} // namespace kom::ui
