// glibc takes the language of messages from the LC_MESSAGES category of
// the locale, and from LANGUAGE (a list, "zh_CN:en") unless that category
// is "C". Only LC_MESSAGES and LC_CTYPE are set: numbers and times are
// read and written as they are in the "C" locale whatever the user's.
#include "platform/LanguageChoice.h"

#include <clocale>
#include <cstdlib>

namespace kom::detail {
namespace {

// Always present on Debian (libc-bin), unlike a locale the user named.
constexpr const char* kUtf8Locale = "C.UTF-8";

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// libc's own messages (strerror) in UTF-8, as everything kom writes.
void UseUtf8Characters()
{
    std::setlocale(LC_CTYPE, kUtf8Locale);
}

} // namespace

void ChooseUserLanguage()
{
    UseUtf8Characters();
    if (std::setlocale(LC_MESSAGES, "") != nullptr)
        return;
    // The locale the user named is not generated on this system: the
    // language it names still chooses the catalog, through LANGUAGE, which
    // a "C.UTF-8" category honours.
    const char* named = Variable("LC_ALL");
    if (named == nullptr)
        named = Variable("LC_MESSAGES");
    if (named == nullptr)
        named = Variable("LANG");
    if (named == nullptr || std::setlocale(LC_MESSAGES, kUtf8Locale) == nullptr)
        return;
    if (Variable("LANGUAGE") == nullptr)
        setenv("LANGUAGE", named, 1);
}

void ChooseLanguage(const char* language)
{
    UseUtf8Characters();
    if (std::setlocale(LC_MESSAGES, kUtf8Locale) == nullptr)
        std::setlocale(LC_MESSAGES, "");
    setenv("LANGUAGE", language, 1);
}

} // namespace kom::detail
