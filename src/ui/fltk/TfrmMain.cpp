#include "ui/fltk/TfrmMain.h"

#include "platform/Translation.h"
#include "ui/DropText.h"
#include "ui/fltk/EmbeddedPictures.h"
#include "ui/fltk/TDropTarget.h"
#include "ui/fltk/TMessageBox.h"
#include "ui/fltk/TTextBlock.h"
#include "ui/fltk/TextDrawing.h"

#include <FL/Fl.H>

#include <stdexcept>
#include <utility>

namespace {

namespace layout = kom::ui::layout;
using layout::kCaption;

// The size of the text beside the status picture: 8 points at 96 pixels per inch.
constexpr Fl_Fontsize kStatusTextSize = 11;

template <class Picture, class... Args>
std::unique_ptr<Picture> Decode(const char* name, int width, int height, Args... data)
{
    auto picture = std::make_unique<Picture>(name, data...);
    if (picture->fail() || picture->w() != width || picture->h() != height)
        throw std::runtime_error(kom::Fill(_("the built-in picture {0} cannot be decoded"), {name}));
    return picture;
}

Fl_Box* PictureBox(int x, int y, Fl_Image* picture)
{
    auto* box = new Fl_Box(FL_NO_BOX, x, y, picture->w(), picture->h(), nullptr);
    box->image(picture);
    return box;
}

} // namespace

TfrmMain::TfrmMain()
    : Fl_Double_Window(kClientWidth, kClientHeight, kCaption)
{
    // Fl::awake queues a call on the window's thread; it fails only when its
    // queue is full.
    progress_.SetWake([this] { return Fl::awake(&TfrmMain::ProgressArrived, this) == 0; });
    runner_.SetWake([this] { return Fl::awake(&TfrmMain::OperationFinished, this) == 0; });
    using namespace kom::ui::embedded;
    bannerPicture_ = Decode<Fl_JPEG_Image>("banner.jpg", 421, 182, banner_jpg);
    idlePicture_ = Decode<Fl_JPEG_Image>("idle.jpg", 69, 16, idle_jpg);
    busyPicture_ = Decode<Fl_JPEG_Image>("busy.jpg", 69, 16, busy_jpg);
    icon_ = Decode<Fl_PNG_Image>("icon128.png", 128, 128, icon128_png, static_cast<int>(icon128_png_size));

    // Fixed size: equal bounds also keep window managers from offering
    // maximise.
    size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);
    color(FL_BACKGROUND_COLOR);
    labelfont(FL_HELVETICA);
    labelsize(11);
    xclass("komdrop");
    icon(icon_.get());
    callback(&TfrmMain::CloseRequested, this);

    // Created in this order, so later ones lie on top.
    img_Banner = PictureBox(layout::kBanner.left, layout::kBanner.top, bannerPicture_.get());
    img_idle = PictureBox(layout::kStatus.left, layout::kStatus.top, idlePicture_.get());
    img_busy = PictureBox(layout::kStatus.left, layout::kStatus.top, busyPicture_.get());
    img_busy->hide();

    lbl_Progress = new TTextBlock(layout::kProgressText.left, layout::kProgressText.top,
                                  layout::kProgressText.width, layout::kProgressText.height, kStatusTextSize);
    lbl_Progress->hide();

    // Last, so it lies over everything and every drop on the window counts.
    dropTarget_ = new TDropTarget(
        0, 0, kClientWidth, kClientHeight, [this] { return AcceptsDrop(); },
        [this](std::string text) { DropArrived(std::move(text)); });
    end();

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    Fl::remove_timeout(&TfrmMain::HandleDrop, this);
}

void TfrmMain::FormCreate()
{
    img_idle->show();
    img_busy->hide();
}

void TfrmMain::ShowBusy()
{
    busy_ = true;
    stop_ = false;
    progress_.Reset();
    lbl_Progress->Lines({});
    img_idle->hide();
    img_busy->show();
    lbl_Progress->show();
}

void TfrmMain::ShowIdle()
{
    busy_ = false;
    lbl_Progress->hide();
    img_busy->hide();
    img_idle->show();
}

void TfrmMain::ShowOutcome(const std::string& lead, const std::string& name)
{
    const kom::ui::TextWidth measure = kom::ui::MeasureAt(kStatusTextSize);
    const kom::ui::OutcomeParts parts = kom::ui::FitOutcome(lead, name, layout::kProgressText.width, measure, measure);
    ShowStatusText(parts.lead + parts.name);
    lbl_Progress->show();
}

void TfrmMain::RepaintNow()
{
    Fl::flush();
}

void TfrmMain::Message(const std::string& text, const std::string& caption)
{
    ShowBox({caption, text, {kom::ui::kOkWord}, 0, 0}, this);
}

void TfrmMain::ShowError(const std::string& text)
{
    ShowBox({kCaption, text, {kom::ui::kOkWord}, 0, 0}, this);
}

bool TfrmMain::Confirm(const std::string& text, const std::string& caption, const std::string& yes,
                       const std::string& no)
{
    // No is the default, and the answer of Escape and of closing the box.
    return ShowBox({caption, text, {yes, no}, 1, 1}, this) == 0;
}

int TfrmMain::ChooseOfThree(const std::string& text, const std::string& caption, const std::string& first,
                            const std::string& second, const std::string& cancel)
{
    // The first is the default; Escape and closing the box cancel.
    return ShowBox({caption, text, {first, second, cancel}, 0, 2}, this);
}

kom::ProgressObserver* TfrmMain::Progress()
{
    return &progress_;
}

const std::atomic<bool>* TfrmMain::StopRequest()
{
    return &stop_;
}

kom::CommitGate* TfrmMain::CommitBarrier()
{
    return &gate_;
}

void TfrmMain::ProgressArrived(void* data)
{
    auto* self = static_cast<TfrmMain*>(data);
    const auto numbers = self->progress_.Arrived();
    if (numbers && self->busy_)
        self->ShowStatusText(kom::ui::ProgressText(numbers->bytesDone, numbers->bytesTotal));
}

void TfrmMain::OperationFinished(void* data)
{
    static_cast<TfrmMain*>(data)->HandleFinished();
}

void TfrmMain::HandleFinished()
{
    // The question on closing waits for its answer: the end is handled after it.
    if (asking_) {
        finishPending_ = true;
        return;
    }
    runner_.Finished();
    if (closing_)
        hide();
}

void TfrmMain::ShowStatusText(const std::string& text)
{
    lbl_Progress->Lines({text});
}

bool TfrmMain::AcceptsDrop() const
{
    // Busy, or a message box waiting for its OK: the drag is refused.
    return !busy_ && !queue_.Working() && Fl::modal() == nullptr;
}

void TfrmMain::DropArrived(std::string text)
{
    // Inside the drop event: keep the text and carry on from a timer.
    pendingDrop_ = std::move(text);
    Fl::remove_timeout(&TfrmMain::HandleDrop, this);
    Fl::add_timeout(0.0, &TfrmMain::HandleDrop, this);
}

void TfrmMain::HandleDrop(void* data)
{
    auto* self = static_cast<TfrmMain*>(data);
    const std::optional<std::string> text = std::exchange(self->pendingDrop_, std::nullopt);
    std::vector<std::filesystem::path> arguments = std::exchange(self->pendingArguments_, {});
    try {
        if (!arguments.empty())
            self->queue_.Open(std::move(arguments));
        if (text && !self->busy_)
            self->queue_.DropOn(kom::ui::PathListDrop(kom::ui::PathsFromDropText(*text)));
    } catch (const std::exception& error) {
        self->ShowError(error.what());
    }
}

void TfrmMain::OpenWith(std::vector<std::filesystem::path> paths)
{
    const kom::ui::PathListDrop absolute = kom::ui::DropOfArguments(paths);
    for (std::size_t item = 0; item < absolute.Count(); ++item)
        pendingArguments_.push_back(absolute.Item(item));
    Fl::remove_timeout(&TfrmMain::HandleDrop, this);
    Fl::add_timeout(0.0, &TfrmMain::HandleDrop, this);
}

bool TfrmMain::TakeHanded(std::vector<std::filesystem::path> paths)
{
    if (closing_)
        return false;
    // Raised (XMapRaised), so that the user sees where the paths went.
    show();
    OpenWith(std::move(paths));
    return true;
}

void TfrmMain::CloseRequested(Fl_Widget*, void* data)
{
    auto* self = static_cast<TfrmMain*>(data);
    // Escape does not close the window.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    if (!self->busy_) {
        self->hide();
        return;
    }
    if (self->asking_ || self->closing_)
        return;
    // No is the default; Escape or closing the question answers no.
    self->asking_ = true;
    {
        // Until the answer, the operation commits nothing: yes must find the
        // previous archive, and no further unpacked file, in place.
        const kom::ui::HeldCommits held(self->gate_);
        const bool stop = self->Confirm(kom::ui::kCancelAndCloseText, kom::ui::kCancelAndCloseCaption,
                                        kom::ui::kYesWord, kom::ui::kNoWord);
        if (stop) {
            // The operation ends as after a failure, leaving nothing
            // half-written; the window closes when it has.
            self->closing_ = true;
            self->stop_ = true;
        }
    }
    self->asking_ = false;
    if (std::exchange(self->finishPending_, false))
        self->HandleFinished();
}
