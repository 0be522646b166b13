/*
 * Shows one preview at a time under wrapped title lines, either as text or as a picture. Show
 * first clears the pane through ShowLines, then fills and reveals the one widget its kind needs.
 * Layout places the children by hand on each change of lines or size and ends by refitting the
 * picture. The widgets only point at the buffer, pixels and images that the pane owns, so each is
 * detached before what it points at is freed. ChooseFonts must run before the system's fonts are
 * used; until then FL_HELVETICA stands in for text and typing.
 */
#include "view/fltk/TPreviewPane.h"

#include "ui/TextFit.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr Fl_Fontsize kTitleSize = 12;
constexpr Fl_Fontsize kTextSize = 13;
constexpr int kPadding = 4;

// Font numbers after FLTK's own and the text drawing's fallbacks.
constexpr Fl_Font kTextFont = static_cast<Fl_Font>(FL_FREE_FONT + 200);
constexpr Fl_Font kHexFont = static_cast<Fl_Font>(FL_FREE_FONT + 201);
constexpr Fl_Font kTypingFont = static_cast<Fl_Font>(FL_FREE_FONT + 202);

// Set once ChooseFonts has found a family; Show and TypingFont fall back to FL_HELVETICA while
// these are false.
bool gTextFontChosen = false;
bool gTypingFontChosen = false;

// The family fontconfig gives for a pattern ("monospace:lang=zh-cn"): the
// system's best face for it, one that holds Chinese where one is installed.
std::string FamilyFor(const char* name)
{
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (pattern == nullptr)
        return family;
    // fontconfig wants both substitutions made on a pattern before it is matched; they fill in the
    // configured rules and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* found = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch)
        family = reinterpret_cast<const char*>(found);
    if (match != nullptr)
        FcPatternDestroy(match);
    // found points into match, so the family was copied into a string before either pattern was
    // destroyed. Without a match the string is empty, which callers test for.
    FcPatternDestroy(pattern);
    return family;
}

} // namespace

void TPreviewPane::ChooseFonts()
{
    // Fl_Text_Display draws with one font and no fallback: the text gets
    // the system's monospace face for Chinese, which fontconfig completes
    // with the faces that cover most scripts; without one, the shipped face
    // (FL_HELVETICA) draws what it holds. Hex is ASCII: plain monospace.
    static const std::string text = " " + FamilyFor("monospace:lang=zh-cn");
    // Fl::set_font keeps the pointer and does not copy the name, hence the static strings. The
    // leading space is FLTK's mark for a plain face, so a size of 1 means that no family was
    // found.
    static const std::string hex = " " + FamilyFor("monospace");
    if (text.size() > 1) {
        Fl::set_font(kTextFont, text.c_str());
        gTextFontChosen = true;
    }
    Fl::set_font(kHexFont, hex.size() > 1 ? hex.c_str() : "courier");
    static const std::string typing = " " + FamilyFor("sans-serif:lang=zh-cn");
    if (typing.size() > 1) {
        Fl::set_font(kTypingFont, typing.c_str());
        gTypingFontChosen = true;
    }
}

Fl_Font TPreviewPane::TypingFont()
{
    return gTypingFontChosen ? kTypingFont : FL_HELVETICA;
}

TPreviewPane::TPreviewPane(int x, int y, int w, int h)
    : Fl_Group(x, y, w, h), buffer_(std::make_unique<Fl_Text_Buffer>())
{
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    lbl_Title = new TTextBlock(x + kPadding, y + kPadding, w - 2 * kPadding, kom::ui::LineHeight(kTitleSize),
                               kTitleSize);
    txt_Text = new Fl_Text_Display(x, y, w, h);
    txt_Text->buffer(buffer_.get());
    txt_Text->box(FL_FLAT_BOX);
    txt_Text->textsize(kTextSize);
    txt_Text->hide();
    img_Picture = new Fl_Box(FL_NO_BOX, x, y, w, h, nullptr);
    img_Picture->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    img_Picture->hide();
    end();
    // With no resizable child FLTK scales nothing itself; Layout sets each position.
    resizable(nullptr);
    Layout();
}

TPreviewPane::~TPreviewPane()
{
    // The members are freed before the Fl_Group base deletes its child widgets, and the text
    // display unhooks itself from its buffer when deleted. Detached here, it no longer reaches for
    // a buffer that is gone.
    txt_Text->buffer(nullptr);
    img_Picture->image(nullptr);
}

void TPreviewPane::ShowLines(std::vector<std::string> lines)
{
    // The order matters: the box lets go of the image, then the images go, then the pixels, which
    // Fl_RGB_Image uses in place without a copy.
    img_Picture->image(nullptr);
    img_Picture->hide();
    fitted_.reset();
    picture_.reset();
    pixels_.clear();
    buffer_->text("");
    txt_Text->hide();
    lines_ = std::move(lines);
    Layout();
    redraw();
}

void TPreviewPane::Show(kom::Preview preview)
{
    std::vector<std::string> lines{preview.title};
    lines.insert(lines.end(), preview.notes.begin(), preview.notes.end());
    ShowLines(std::move(lines));
    if (preview.kind == kom::PreviewKind::Picture && preview.picture.width > 0 && preview.picture.height > 0) {
        // picture_ points into pixels_, so the vector must stay unchanged for as long as the
        // picture lives. The depth of 4 means four bytes a pixel.
        pixels_ = std::move(preview.picture.pixels);
        picture_ = std::make_unique<Fl_RGB_Image>(pixels_.data(), static_cast<int>(preview.picture.width),
                                                  static_cast<int>(preview.picture.height), 4);
        img_Picture->show();
        // The Layout inside ShowLines ran while there was no picture, so the fitting is done here.
        FitPicture();
    } else if (preview.kind == kom::PreviewKind::Text || preview.kind == kom::PreviewKind::Hex) {
        const bool hex = preview.kind == kom::PreviewKind::Hex;
        txt_Text->textfont(hex ? kHexFont : gTextFontChosen ? kTextFont : FL_HELVETICA);
        buffer_->text(preview.text.c_str());
        txt_Text->scroll(0, 0);
        txt_Text->show();
    }
    redraw();
}

void TPreviewPane::resize(int x, int y, int w, int h)
{
    // Fl_Group::resize would move and scale the children as well; the plain widget's version sets
    // only the pane's own box.
    Fl_Widget::resize(x, y, w, h);
    Layout();
}

void TPreviewPane::Layout()
{
    // The title and notes wrapped to the pane's width.
    std::vector<std::string> wrapped;
    // The wrapping width stays at 40 or more, so a pane squeezed to almost nothing does not wrap
    // to a zero or negative width.
    const int width = std::max(40, w() - 2 * kPadding);
    for (const std::string& line : lines_)
        for (std::string& part : kom::ui::WrapLines(line, width, kom::ui::MeasureAt(kTitleSize)))
            wrapped.push_back(std::move(part));
    // One line is reserved even without a title, so the text below does not jump up.
    titleLines_ = std::max<int>(1, static_cast<int>(wrapped.size()));
    lbl_Title->Lines(std::move(wrapped));
    const int titleHeight = titleLines_ * kom::ui::LineHeight(kTitleSize);
    lbl_Title->resize(x() + kPadding, y() + kPadding, std::max(0, w() - 2 * kPadding), titleHeight);
    // Two title lines of 15 pixels put the top 8 + 30 = 38 below the pane's; a pane 300 high then
    // leaves 300 - 4 - 38 = 258 for the content.
    const int top = y() + 2 * kPadding + titleHeight;
    const int height = std::max(0, y() + h() - kPadding - top);
    txt_Text->resize(x() + kPadding, top, std::max(0, w() - 2 * kPadding), height);
    img_Picture->resize(x() + kPadding, top, std::max(0, w() - 2 * kPadding), height);
    FitPicture();
}

void TPreviewPane::FitPicture()
{
    if (!picture_)
        return;
    // Scaled down to the pane with its proportions, never enlarged.
    const double scale = std::min({1.0, static_cast<double>(img_Picture->w()) / picture_->w(),
                                   static_cast<double>(img_Picture->h()) / picture_->h()});
    // A picture of 800 by 600 in an area of 400 by 400 has the scale 0.5 and becomes 400 by 300.
    // At least one pixel is kept each way, even for an area of no size.
    const int width = std::max(1, static_cast<int>(picture_->w() * scale));
    const int height = std::max(1, static_cast<int>(picture_->h() * scale));
    if (fitted_ && fitted_->w() == width && fitted_->h() == height)
        return;
    // Detached before fitted_ is replaced, which frees the old copy. Each copy is made from the
    // full picture_, so repeated resizing does not blur it further.
    img_Picture->image(nullptr);
    Fl_RGB_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
    fitted_.reset(static_cast<Fl_RGB_Image*>(picture_->copy(width, height)));
    img_Picture->image(fitted_.get());
}
