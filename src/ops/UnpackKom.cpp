#include "ops/UnpackKom.h"

#include "names/EntryName.h"
#include "ops/ExtractKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"
#include "platform/Translation.h"

#include <optional>
#include <string>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Drops the last `count` characters (not bytes) of UTF-8 text.
std::string DropLastCharacters(std::string text, int count)
{
    while (count-- > 0 && !text.empty()) {
        // The last character's continuation bytes, then its first byte.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
    return text;
}

} // namespace

bool IsArchiveName(const fs::path& name)
{
    const std::string text = Utf8FromPath(name);
    return text.size() >= 4 && AsciiLower(std::string_view(text).substr(text.size() - 4)) == ".kom";
}

fs::path UnpackFolderFor(const fs::path& folder, const fs::path& name)
{
    const std::string stem = DropLastCharacters(Utf8FromPath(name), 4);
    if (PlainNameProblem(stem))
        throw Error(folder / name,
                    Fill(_("cannot unpack: the archive's name leaves \"{0}\" for its folder, which is not a plain "
                           "folder name"),
                         {stem}));
#ifdef _WIN32
    // A name Windows cannot hold makes a folder that cannot be opened or
    // removed (through the extended form) or a different one (without it).
    if (const std::optional<std::string> problem = WindowsNameProblem(stem))
        throw Error(folder / name,
                    Fill(_("cannot unpack: the archive's name leaves \"{0}\" for its folder, which Windows cannot "
                           "hold: {1}"),
                         {stem, *problem}));
#endif
    return folder / PathFromUtf8(stem);
}

fs::path UnpackKom(const fs::path& folder, const fs::path& name, const OperationOptions& options)
{
    const fs::path archivePath = folder / name;
    ExtractRequest request;
    request.archive = archivePath;
    request.outputFolder = UnpackFolderFor(folder, name);
    const ExtractResult result = ExtractKom(request, options);
    // Each about the file of its entry in the folder.
    for (const Problem& warning : result.warnings)
        Warn(options, request.outputFolder / PathFromUtf8(warning.entry), warning.what);
    if (!result.damaged.empty())
        throw DamagedEntriesError(archivePath, result.damaged, result.cutOff);
    return request.outputFolder;
}

} // namespace kom
