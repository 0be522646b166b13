// The two operations a drop can start; tests put fakes here.
#pragma once

#include "ops/OperationOptions.h"

#include <filesystem>
#include <functional>

namespace kom::ui {

// The two operations a drop can start, given the folder that holds the
// dropped item and the item's name. Tests put fakes here.
struct Operations {
    using Operation = std::function<void(const std::filesystem::path& folder, const std::filesystem::path& name,
                                         const OperationOptions& options)>;
    Operation unpack;
    Operation pack;
};

// kom::UnpackKom and kom::PackKom.
Operations LibraryOperations();

} // namespace kom::ui
