#include "view/win32/TViewState.h"

#include "platform/Translation.h"
#include "platform/Utf8Path.h"

namespace kom::view::win32 {

struct TViewState::TImpl {
    kom::ui::WakeWindow wake;
    std::wstring empty;
    std::wstring said;
};

TViewState::TViewState(kom::ui::WakeWindow wake) : impl_(std::make_unique<TImpl>())
{
    impl_->wake = std::move(wake);
}
TViewState::~TViewState()
{
    if (shown_.bitmap != nullptr)
        DeleteObject(shown_.bitmap);
}
void TViewState::Open(const std::filesystem::path&) {}
bool TViewState::HasArchive() const { return false; }
std::wstring TViewState::Reason() const { return {}; }
std::wstring TViewState::Title() const { return kom::WideFromUtf8(_("komview")); }
std::size_t TViewState::RowCount() const { return 0; }
const std::wstring& TViewState::CellText(std::size_t, int) { return impl_->empty; }
void TViewState::CacheHint(std::size_t, std::size_t) {}
int TViewState::FindRow(const std::wstring&, std::size_t, bool) const { return -1; }
void TViewState::SortBy(int) {}
void TViewState::Filter(const std::wstring&, bool) {}
void TViewState::Select(const std::vector<std::size_t>&, std::optional<std::size_t>) {}
bool TViewState::Arrived() { return false; }
bool TViewState::PreviewArrived() { return false; }
std::wstring TViewState::StatusText() const { return impl_->said; }
bool TViewState::Working() const { return false; }
void TViewState::Cancel() {}
void TViewState::CheckAgain() {}
void TViewState::Say(const std::string& text) { impl_->said = kom::WideFromUtf8(text); }
std::optional<std::filesystem::path> TViewState::FileToOpen(std::size_t) { return std::nullopt; }
void TViewState::SayNotOpened(const std::filesystem::path&) {}
void TViewState::Extract(const std::vector<std::size_t>&, const std::filesystem::path&,
                         const std::function<bool(const std::wstring&)>&)
{
}
std::wstring TViewState::NamesOf(const std::vector<std::size_t>&) const { return {}; }
std::vector<std::filesystem::path> TViewState::WriteForDrag(const std::vector<std::size_t>&) { return {}; }

} // namespace kom::view::win32
