// Every text that a person reads goes through the message catalog of kom:
// a whole sentence, marked where it is written, with numbered placeholders
// for what varies ("{0} is not a KOM archive"), so that a translation may
// put them in its own order. A sentence is never pieced together from
// translated fragments.
//
//   _("text")              the translation now
//   N_("text")             marked for the catalog, translated where it is used
//   Plural(one, many, n)   the form for the count n (ngettext)
//   Fill(text, {a, b})     {0} and {1} in text replaced by a and b
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kom {

// The one catalog of both programs (kom.mo); Language.h says where it lies.
inline constexpr const char* kCatalogDomain = "kom";

// The catalog's text of a sentence; the sentence itself when the catalog
// has none.
const char* Translate(const char* text);

// The catalog's form of a sentence for a count ("1 entry", "2 entries").
const char* Plural(const char* one, const char* many, unsigned long long count);

// The text with each "{N}" replaced by values[N]; a placeholder with no
// value stays as it is.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

} // namespace kom

#define _(text) ::kom::Translate(text)
#define N_(text) text
