#include "ui/DropFiles.h"

#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "platform/FileSystem.h"

#include <utility>

namespace kom::ui {

namespace fs = std::filesystem;

Operations LibraryOperations()
{
    return {
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
            UnpackKom(folder, name, options);
        },
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
            PackKom(folder, name, options);
        },
    };
}

void InlineRunner::Run(std::function<void()> work, std::function<void(std::exception_ptr)> finished)
{
    std::exception_ptr error;
    try {
        work();
    } catch (...) {
        error = std::current_exception();
    }
    finished(error);
}

std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

namespace {

void Start(const Operations::Operation& operation, const SplitName& split, StatusIndicator& status,
           OperationRunner& runner)
{
    status.ShowBusy();
    status.RepaintNow();
    const OperationOptions options{0, status.Progress()};
    runner.Run([operation, split, options] { operation(split.folder, split.name, options); },
               [&status](std::exception_ptr error) {
                   if (error)
                       status.ShowError(ErrorText(error));
                   status.ShowIdle();
               });
}

} // namespace

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations, OperationRunner& runner)
{
    if (drop.Count() >= 2) {
        status.Message(kOneItemText, kOneItemCaption);
        return;
    }

    SplitName split;
    bool isArchive = false;
    bool isFolder = false;
    try {
        // An empty drop (text that named nothing) is refused below.
        const fs::path path = drop.Count() == 1 ? drop.Item(0) : fs::path();
        if (!path.empty())
            split = SplitPath(path);
        // The name decides first: a folder named like an archive is unpacked.
        isArchive = IsArchiveName(split.name);
        // A root has no name to pack under.
        isFolder = !isArchive && !split.name.empty() && IsFolder(split.folder / split.name);
    } catch (...) {
        status.ShowError(ErrorText(std::current_exception()));
        return;
    }

    if (isArchive)
        Start(operations.unpack, split, status, runner);
    else if (isFolder)
        Start(operations.pack, split, status, runner);
    else
        status.Message(kUnknownItemText, kUnknownItemCaption);
}

void DropFiles(const Drop& drop, StatusIndicator& status, const Operations& operations)
{
    InlineRunner runner;
    DropFiles(drop, status, operations, runner);
}

} // namespace kom::ui
