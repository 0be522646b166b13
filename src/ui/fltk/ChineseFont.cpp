/*
 * Asks fontconfig for a sans-serif family suited to zh-cn and puts it in FLTK's Helvetica slots,
 * which stay untouched when the match lacks a Chinese character.
 */
#include "ui/fltk/ChineseFont.h"

#ifdef KOMDROP_HAVE_FONTCONFIG

#include <FL/Enumerations.H>
#include <FL/Fl.H>

#include <fontconfig/fontconfig.h>

#include <string>

void UseChineseCapableFont()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (pattern == nullptr)
        return;
    // Both substitutions must precede FcFontMatch: they apply the configuration's rules and fill
    // in unset properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return;

    // Both will point into `match`, so the name is copied before `match` is destroyed.
    FcChar8* family = nullptr;
    FcCharSet* characters = nullptr;
    // U+4E2D: a common Chinese character; a face without it is no better.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch &&
        FcCharSetHasChar(characters, 0x4E2D)) {
        // FLTK keeps the pointers: the names live as long as the program.
        static const std::string regular = std::string(1, ' ').append(reinterpret_cast<const char*>(family));
        // FLTK reads the first character as the style: a space for plain, B for bold.
        static const std::string bold = std::string(1, 'B').append(reinterpret_cast<const char*>(family));
        Fl::set_font(FL_HELVETICA, regular.c_str());
        Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
    }
    FcPatternDestroy(match);
}

#else

void UseChineseCapableFont() {}

#endif
