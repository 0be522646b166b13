// libintl on Windows takes the language of messages from LANGUAGE (a list,
// "zh_CN:en"), LC_ALL, LC_MESSAGES and LANG as on other systems, and else
// from the thread's locale. The C run-time's own locale is left as it is:
// libintl reads the variables of the process, not setlocale.
#include "platform/LanguageChoice.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace kom::detail {
namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// One part of a language's name ("zh", "CN") in ASCII.
std::string LocalePart(LCID locale, LCTYPE part)
{
    wchar_t text[16] = {};
    const int length = GetLocaleInfoW(locale, part, text, 16);
    std::string ascii;
    for (int i = 0; i + 1 < length && text[i] < 0x80; ++i)
        ascii += static_cast<char>(text[i]);
    return ascii;
}

} // namespace

std::string LanguageName(unsigned short language)
{
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    const std::string name = LocalePart(locale, LOCALE_SISO639LANGNAME);
    const std::string country = LocalePart(locale, LOCALE_SISO3166CTRYNAME);
    if (name.empty())
        return {};
    return country.empty() ? name : name + "_" + country;
}

void ChooseUserLanguage()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        if (IsSet(name))
            return;
    // The language the user reads Windows in; libintl would take the
    // regional format's (GetThreadLocale), which may be another.
    const std::string language = LanguageName(GetUserDefaultUILanguage());
    if (!language.empty())
        _putenv_s("LANGUAGE", language.c_str());
}

void ChooseLanguage(const char* language)
{
    // LC_ALL as well: LANGUAGE alone is not read when LANG is "C".
    _putenv_s("LC_ALL", language);
    _putenv_s("LANGUAGE", language);
}

} // namespace kom::detail
