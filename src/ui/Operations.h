// The operations a drop can start; tests put fakes here.
#pragma once

#include "ops/OperationOptions.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    // The names of what an operation would cost the user. Writes nothing.
    using Names = std::function<std::vector<std::string>(
        const std::filesystem::path& folder, const std::filesystem::path& name, const OperationOptions& options)>;
    Operation unpack;
    Operation pack;
    // The files an unpack of the archive would replace with other bytes.
    // Empty: an unpack never asks before it replaces files.
    Names differing = nullptr;
    // The entries of the archive a pack would replace that have no file in
    // the folder and would be gone. Empty: a pack never asks.
    Names leftOut = nullptr;
    // The pack that keeps those entries: the archive the pack would replace,
    // brought in line with the folder as `kom update` does. Empty: the
    // question offers only the pack and cancel.
    Operation packKeeping = nullptr;
};

// kom::UnpackKom, kom::PackKom, DifferingFiles of an unpack, EntriesLeftOut
// of a pack and kom::UpdateKom of the archive the pack replaces.
Operations LibraryOperations();

} // namespace kom::ui
