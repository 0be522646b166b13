// Which language the catalog's messages (Translation.h) come in, and where
// the catalogs lie: <folder>/<language>/LC_MESSAGES/kom.mo, one catalog for
// both programs.
//
//   Windows zip      <folder>/kom.exe        <folder>/locale
//   installed        <prefix>/bin/kom        <prefix>/share/locale
//   build tree       build/src/cli/kom       build/locale, at the top of the
//                                            build tree (its CMakeCache.txt)
#pragma once

#include <filesystem>
#include <string_view>

namespace kom {

// The folder of the catalogs of the program at this path: the first of the
// places above that exists; empty when none does.
std::filesystem::path CatalogFolder(const std::filesystem::path& program);

// Whether a value has the form of a locale's or language's name, as
// "zh_CN.UTF-8", "sr_RS@latin", "C": letters, digits and "_", "@", ".",
// "-", never "..": such a name cannot step out of the catalogs' folder when
// the system joins it to a path. LANGUAGE's list ("zh_CN:en") is taken
// item by item.
bool IsLanguageName(std::string_view value);

// Messages in the user's language from now on: the one the environment
// names (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG); on Windows, when none of
// these is set, the user's display language. LANGUAGE=C or LC_ALL=C gives
// the program's own English. A variable whose value is no language's name
// (IsLanguageName) is removed from the environment first, and an item of
// LANGUAGE that is none is dropped from the list: no setting, however
// hostile, makes the program read a catalog from elsewhere than its own
// folder. Call it first thing, before any thread starts.
void SpeakUserLanguage();

// Messages in this language ("zh_CN") whatever the environment says. Call
// it first thing, before any thread starts.
void SpeakLanguage(const char* language);

} // namespace kom
