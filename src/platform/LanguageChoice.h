// How each system is told which language the messages come in; Language.cpp
// calls these before it opens the catalogs.
#pragma once

namespace kom::detail {

void ChooseUserLanguage();
void ChooseLanguage(const char* language);

} // namespace kom::detail
