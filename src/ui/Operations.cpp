#include "ui/Operations.h"

#include "ops/PackKom.h"
#include "ops/UnpackKom.h"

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

} // namespace kom::ui
