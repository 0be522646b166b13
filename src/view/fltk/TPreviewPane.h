// The pane beside the list that shows the selected entry's preview: a
// title line and its notes above, then the text (Fl_Text_Display), the
// picture (scaled down to fit, never up) or the hex lines (a fixed font).
#pragma once

#include "preview/Preview.h"

#include <FL/Fl_Group.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <memory>
#include <string>
#include <vector>

class TTextBlock;
class Fl_Box;
class Fl_RGB_Image;

class TPreviewPane final : public Fl_Group {
public:
    TPreviewPane(int x, int y, int w, int h);
    ~TPreviewPane() override;
    TPreviewPane(const TPreviewPane&) = delete;
    TPreviewPane& operator=(const TPreviewPane&) = delete;

    // What the pane shows. Show takes the preview's text and pixels.
    void Show(kom::Preview preview);
    // Only lines (a word while decoding, why nothing is shown).
    void ShowLines(std::vector<std::string> lines);

    void resize(int x, int y, int w, int h) override;

    // The fonts the text and the hex are drawn with, and the one for what
    // the user types (the filter): the system's, as any character may come.
    static void ChooseFonts();
    static Fl_Font TypingFont();

private:
    void Layout();
    void FitPicture();

    TTextBlock* lbl_Title = nullptr;
    Fl_Text_Display* txt_Text = nullptr;
    Fl_Box* img_Picture = nullptr;
    std::unique_ptr<Fl_Text_Buffer> buffer_;
    std::vector<unsigned char> pixels_;
    std::unique_ptr<Fl_RGB_Image> picture_;
    std::unique_ptr<Fl_RGB_Image> fitted_;
    std::vector<std::string> lines_;   // the title and notes, before wrapping
    int titleLines_ = 1;
};
