/*
 * Picks the language of the messages, then points libintl at the folder the catalogs lie in. For
 * the user's own language the environment is cleaned first, so that the choice and the later
 * lookups meet only well-formed names; a language given by the caller skips that cleaning. The
 * catalog folder is worked out from where the program lies. Without KOM_NLS no catalog is opened.
 */
#include "platform/Language.h"

#include "platform/LanguageChoice.h"
#include "platform/RunningProgram.h"
#include "platform/Translation.h"

#include <cstdlib>
#include <exception>
#include <string>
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

void SetVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    // An empty value removes the variable.
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// Removes each language variable that names no language, and the items
// of LANGUAGE's list that name none.
void KeepLanguageNamesOnly()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && !IsLanguageName(value))
            SetVariable(name, "");
    }
    const char* list = std::getenv("LANGUAGE");
    if (list == nullptr || *list == '\0')
        return;
    const std::string_view given(list);
    std::string kept;
    // Running up to and including size() also takes the item after the last colon. "zh_CN:../x:en"
    // gives the items at 0, 6 and 11; the middle one is refused, which leaves "zh_CN:en". Empty
    // items go too.
    for (std::size_t start = 0; start <= given.size();) {
        std::size_t end = given.find(':', start);
        if (end == std::string_view::npos)
            end = given.size();
        const std::string_view item = given.substr(start, end - start);
        if (IsLanguageName(item))
            kept.append(kept.empty() ? "" : ":").append(item);
        start = end + 1;
    }
    // Compared before the variable is set, as given still looks into the environment's own memory.
    // When no item is left, LANGUAGE is removed.
    if (kept != given)
        SetVariable("LANGUAGE", kept);
}

} // namespace

bool IsLanguageName(std::string_view value)
{
    // The slash is refused below as well, so an absolute path never passes.
    if (value.empty() || value.size() > 64 || value.find("..") != std::string_view::npos)
        return false;
    for (const char c : value) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '@' && c != '.' && c != '-')
            return false;
    }
    return true;
}

std::filesystem::path CatalogFolder(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    std::error_code error;
    for (const std::filesystem::path& candidate : {folder / "locale", folder.parent_path() / "share" / "locale"})
        if (std::filesystem::is_directory(candidate, error))
            return candidate;
    // The nearest CMakeCache.txt above the program decides: for build/src/cli/kom that is build,
    // giving build/locale, or nothing if that folder is missing. The climb ends at the root, or at
    // once for a bare file name.
    for (std::filesystem::path above = folder; above.has_relative_path(); above = above.parent_path())
        if (std::filesystem::exists(above / "CMakeCache.txt", error))
            return std::filesystem::is_directory(above / "locale", error) ? above / "locale" : std::filesystem::path();
    return {};
}

void SpeakUserLanguage()
{
    // Must come before the choice, which would otherwise see the raw values.
    KeepLanguageNamesOnly();
    detail::ChooseUserLanguage();
    OpenCatalogs();
}

void SpeakLanguage(const char* language)
{
    detail::ChooseLanguage(language);
    OpenCatalogs();
}

} // namespace kom
