#include "ui/fltk/TextDrawing.h"

#include "platform/Utf8Path.h"
#include "ui/fltk/ShippedFont.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kom::ui {

namespace {

const ShippedFont* gShipped = nullptr;

// The system's sans-serif faces, best first, for characters the shipped
// font lacks; each family gets an FLTK font number when first needed.
class Fallbacks {
public:
    Fallbacks()
    {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (pattern == nullptr)
            return;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        sorted_ = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    ~Fallbacks()
    {
        if (sorted_ != nullptr)
            FcFontSetDestroy(sorted_);
    }
    Fallbacks(const Fallbacks&) = delete;
    Fallbacks& operator=(const Fallbacks&) = delete;

    // The font for a character; FL_HELVETICA when no face has it.
    Fl_Font For(char32_t codePoint)
    {
        for (int i = 0; sorted_ != nullptr && i < sorted_->nfont; ++i) {
            FcCharSet* characters = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetCharSet(sorted_->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
                FcCharSetHasChar(characters, codePoint) &&
                FcPatternGetString(sorted_->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                return Numbered(reinterpret_cast<const char*>(family));
        }
        return FL_HELVETICA;
    }

private:
    Fl_Font Numbered(const std::string& family)
    {
        const auto known = numbers_.find(family);
        if (known != numbers_.end())
            return known->second;
        // FLTK keeps the name's pointer: it lives as long as the program.
        names_.push_back(std::make_unique<std::string>(" " + family));
        const Fl_Font number = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(numbers_.size()));
        Fl::set_font(number, names_.back()->c_str());
        numbers_.emplace(family, number);
        return number;
    }

    FcFontSet* sorted_ = nullptr;
    std::map<std::string, Fl_Font> numbers_;
    std::vector<std::unique_ptr<std::string>> names_;
};

Fallbacks& SystemFallbacks()
{
    static Fallbacks fallbacks;
    return fallbacks;
}

// The code point at text[i] and its length in bytes; a byte that starts no
// valid UTF-8 character stands for itself.
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t i)
{
    const Utf8Character c = DecodeUtf8At(text, i);
    if (c.length == 0)
        return {static_cast<unsigned char>(text[i]), 1};
    return {c.code, c.length};
}

struct Run {
    Fl_Font font;
    std::string_view text;
};

// The text cut where the font that draws it changes.
std::vector<Run> RunsOf(std::string_view text)
{
    std::vector<Run> runs;
    std::size_t start = 0;
    Fl_Font current = FL_HELVETICA;
    for (std::size_t i = 0; i < text.size();) {
        const auto [code, length] = Decode(text, i);
        const Fl_Font font = gShipped == nullptr || gShipped->Covers(code) || code < 0x20 ? FL_HELVETICA
                                                                                          : SystemFallbacks().For(code);
        if (font != current && i > start) {
            runs.push_back({current, text.substr(start, i - start)});
            start = i;
        }
        current = font;
        i += length;
    }
    if (start < text.size())
        runs.push_back({current, text.substr(start)});
    return runs;
}

} // namespace

void UseShippedFont()
{
    try {
        gShipped = &ShippedFont::Load();
    } catch (const std::exception&) {
        return;   // the system's fonts draw what they can
    }
    // FLTK keeps the pointers: the names live as long as the program.
    static const std::string regular = " " + gShipped->Family();
    static const std::string bold = "B" + gShipped->Family();
    Fl::set_font(FL_HELVETICA, regular.c_str());
    Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
}

int TextWidthOf(std::string_view text, Fl_Fontsize size)
{
    double width = 0;
    for (const Run& run : RunsOf(text)) {
        fl_font(run.font, size);
        width += fl_width(run.text.data(), static_cast<int>(run.text.size()));
    }
    return static_cast<int>(width + 0.999);
}

TextWidth MeasureAt(Fl_Fontsize size)
{
    return [size](std::string_view text) { return TextWidthOf(text, size); };
}

int LineHeight(Fl_Fontsize size)
{
    fl_font(FL_HELVETICA, size);
    return std::max(fl_height(), size * 3 / 2);
}

void DrawText(std::string_view text, int x, int y, Fl_Fontsize size)
{
    double at = x;
    for (const Run& run : RunsOf(text)) {
        fl_font(run.font, size);
        const int length = static_cast<int>(run.text.size());
        fl_draw(run.text.data(), length, static_cast<int>(at), y);
        at += fl_width(run.text.data(), length);
    }
}

} // namespace kom::ui
