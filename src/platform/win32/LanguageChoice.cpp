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

// The language the user reads Windows in, as libintl names it ("zh_CN").
std::string DisplayLanguage()
{
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    const std::string language = LocalePart(locale, LOCALE_SISO639LANGNAME);
    const std::string country = LocalePart(locale, LOCALE_SISO3166CTRYNAME);
    if (language.empty())
        return {};
    return country.empty() ? language : language + "_" + country;
}

} // namespace

void ChooseUserLanguage()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        if (IsSet(name))
            return;
    const std::string language = DisplayLanguage();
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
