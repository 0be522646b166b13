// How each system is told which language the messages come in; Language.cpp
// calls these before it opens the catalogs.
#pragma once

#include <string>

namespace kom::detail {

void ChooseUserLanguage();
void ChooseLanguage(const char* language);

#ifdef _WIN32
// A Windows language as libintl names it: 0x0804 -> "zh_CN"; empty when
// Windows does not know it.
std::string LanguageName(unsigned short language);
#endif

} // namespace kom::detail
