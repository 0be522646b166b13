// The operations a drop can start; tests put fakes here.
#pragma once

#include "ops/OperationOptions.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <utility>

namespace kom::ui {

// What an operation wrote, for the outcome line.
struct Written {
    Written(std::filesystem::path written = {}, std::size_t filesInSubFolders = 0)
        : path(std::move(written)), notPacked(filesInSubFolders)
    {
    }
    std::filesystem::path path;   // the unpacked folder, the archive
    std::size_t notPacked = 0;    // pack: files inside the folder's sub-folders
};

// The operations a drop can start, given the folder that holds the dropped
// item and the item's name. Tests put fakes here.
struct Operations {
    // Returns what it wrote.
    using Operation = std::function<Written(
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
