// A shell drop (WM_DROPFILES) as DropFiles reads it.
#pragma once

#include "ui/DropFiles.h"

#include <windows.h>

#include <shellapi.h>

class TShellDrop final : public kom::ui::Drop {
public:
    // Takes over the drop handle; it is released (DragFinish) with this.
    explicit TShellDrop(HDROP drop) noexcept : drop_(drop) {}
    ~TShellDrop() override;
    TShellDrop(const TShellDrop&) = delete;
    TShellDrop& operator=(const TShellDrop&) = delete;

    std::size_t Count() const override;
    // The whole path, however long.
    std::filesystem::path Item(std::size_t i) const override;

private:
    HDROP drop_;
};
