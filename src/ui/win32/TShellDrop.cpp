/*
 * Reads the paths of one shell drop through its handle, which is released with the object: Item
 * must be called before that, with an index below Count.
 */
#include "ui/win32/TShellDrop.h"

#include "platform/Translation.h"

#include <stdexcept>
#include <string>

TShellDrop::~TShellDrop()
{
    DragFinish(drop_);
}

std::size_t TShellDrop::Count() const
{
    return DragQueryFileW(drop_, 0xFFFFFFFF, nullptr, 0);
}

std::filesystem::path TShellDrop::Item(std::size_t i) const
{
    const UINT index = static_cast<UINT>(i);
    // The length first (without the terminating zero), then the path.
    const UINT length = DragQueryFileW(drop_, index, nullptr, 0);
    if (length == 0)
        throw std::runtime_error(kom::Fill(_("the dropped item {0} cannot be read"), {std::to_string(i + 1)}));
    // One character more for the terminating zero, which the resize then cuts off.
    std::wstring path(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop_, index, path.data(), length + 1);
    path.resize(copied);
    return std::filesystem::path(path);
}
