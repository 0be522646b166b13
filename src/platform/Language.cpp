#include "platform/Language.h"

#include "platform/LanguageChoice.h"
#include "platform/RunningProgram.h"
#include "platform/Translation.h"

#include <exception>
#include <system_error>

#ifdef KOM_NLS
#include <libintl.h>
#endif

namespace kom {
namespace {

// The program's catalogs, wherever it was installed or built.
void OpenCatalogs()
{
#ifdef KOM_NLS
    std::filesystem::path folder;
    try {
        folder = CatalogFolder(RunningProgram());
    } catch (const std::exception&) {
        // Where the program lies is unknown: it speaks its own English.
        return;
    }
    if (folder.empty())
        return;
#ifdef _WIN32
    wbindtextdomain(kCatalogDomain, folder.c_str());
#else
    bindtextdomain(kCatalogDomain, folder.c_str());
#endif
    // The catalogs are UTF-8, and so is everything the programs write.
    bind_textdomain_codeset(kCatalogDomain, "UTF-8");
#endif
}

} // namespace

std::filesystem::path CatalogFolder(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    std::error_code error;
    for (const std::filesystem::path& candidate : {folder / "locale", folder.parent_path() / "share" / "locale"})
        if (std::filesystem::is_directory(candidate, error))
            return candidate;
    for (std::filesystem::path above = folder; above.has_relative_path(); above = above.parent_path())
        if (std::filesystem::exists(above / "CMakeCache.txt", error))
            return std::filesystem::is_directory(above / "locale", error) ? above / "locale" : std::filesystem::path();
    return {};
}

void SpeakUserLanguage()
{
    detail::ChooseUserLanguage();
    OpenCatalogs();
}

void SpeakLanguage(const char* language)
{
    detail::ChooseLanguage(language);
    OpenCatalogs();
}

} // namespace kom
