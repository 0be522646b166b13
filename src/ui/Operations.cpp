#include "ui/Operations.h"

#include "ops/DifferingFiles.h"
#include "ops/PackKom.h"
#include "ops/UnpackKom.h"
#include "ops/UpdateKom.h"

namespace kom::ui {

namespace fs = std::filesystem;

Operations LibraryOperations()
{
    return {
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) -> Written {
            return UnpackKom(folder, name, options);
        },
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
            const PackResult packed = PackKom(folder, name, options);
            return Written(packed.archive, packed.filesInSubFolders);
        },
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
            // The request UnpackKom makes.
            ExtractRequest request;
            request.archive = folder / name;
            request.outputFolder = UnpackFolderFor(folder, name);
            return DifferingFiles(request, options);
        },
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) {
            // The archive PackKom replaces.
            return EntriesLeftOut(folder / name, ArchivePathFor(folder, name), options);
        },
        [](const fs::path& folder, const fs::path& name, const OperationOptions& options) -> Written {
            // The archive PackKom replaces, keeping its entries without a file.
            const fs::path archive = ArchivePathFor(folder, name);
            UpdateKom(archive, folder / name, options);
            return Written(archive);
        },
    };
}

} // namespace kom::ui
