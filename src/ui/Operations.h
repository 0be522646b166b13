// The operations a drop can start; tests put fakes here.
#pragma once

#include "ops/OperationOptions.h"

#include <cstddef>
#include <filesystem>
#include <functional>

namespace kom::ui {

// The operations a drop can start, given the folder that holds the dropped
// item and the item's name. Tests put fakes here.
struct Operations {
    // Returns what it wrote: the unpacked folder, the archive.
    using Operation = std::function<std::filesystem::path(
        const std::filesystem::path& folder, const std::filesystem::path& name, const OperationOptions& options)>;
    // How many files an unpack of the archive would replace with other
    // bytes. Writes nothing.
    using Count = std::function<std::size_t(const std::filesystem::path& folder, const std::filesystem::path& name,
                                            const OperationOptions& options)>;
    Operation unpack;
    Operation pack;
    // Empty: an unpack never asks before it replaces files.
    Count differing = nullptr;
    // How many entries of the archive a pack would replace have no file in
    // the folder and would be gone. Writes nothing. Empty: a pack never asks.
    Count leftOut = nullptr;
};

// kom::UnpackKom, kom::PackKom, DifferingFiles of an unpack and
// EntriesLeftOut of a pack.
Operations LibraryOperations();

} // namespace kom::ui
