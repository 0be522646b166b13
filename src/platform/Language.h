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

namespace kom {

// The folder of the catalogs of the program at this path: the first of the
// places above that exists; empty when none does.
std::filesystem::path CatalogFolder(const std::filesystem::path& program);

// Messages in the user's language from now on: the one the environment
// names (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG); on Windows, when none of
// these is set, the user's display language. LANGUAGE=C or LC_ALL=C gives
// the program's own English. Call it first thing, before any thread starts.
void SpeakUserLanguage();

// Messages in this language ("zh_CN") whatever the environment says. Call
// it first thing, before any thread starts.
void SpeakLanguage(const char* language);

} // namespace kom
