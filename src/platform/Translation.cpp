/*
 * Looks up messages in the catalog and puts values into their placeholders. With KOM_NLS defined,
 * Translate and Plural ask libintl, while a SystemErrorKept on the stack puts the error state back
 * as they return; without it they hand back one of their own arguments.
 */
#include "platform/Translation.h"

#include <cerrno>
#include <vector>

#ifdef KOM_NLS
#include <libintl.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace kom {
namespace {

// A message is often translated while the system's reason for a failure
// waits to be read (errno, GetLastError): the catalog's first use opens
// files, and must leave both as they were.
class SystemErrorKept {
public:
    SystemErrorKept() noexcept
        : errno_(errno)
#ifdef _WIN32
          , lastError_(GetLastError())
#endif
    {
    }
    ~SystemErrorKept()
    {
        errno = errno_;
#ifdef _WIN32
        SetLastError(lastError_);
#endif
    }
    SystemErrorKept(const SystemErrorKept&) = delete;
    SystemErrorKept& operator=(const SystemErrorKept&) = delete;

private:
    int errno_;
#ifdef _WIN32
    DWORD lastError_;
#endif
};

} // namespace

const char* Translate(const char* text)
{
#ifdef KOM_NLS
    const SystemErrorKept kept;
    return dgettext(kCatalogDomain, text);
#else
    return text;
#endif
}

const char* Plural(const char* one, const char* many, unsigned long long count)
{
#ifdef KOM_NLS
    const SystemErrorKept kept;
    return dngettext(kCatalogDomain, one, many, static_cast<unsigned long>(count));
#else
    return count == 1 ? one : many;
#endif
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values)
{
    const std::vector<std::string_view> given(values);
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a single digit between braces counts: "{12}" is copied as it stands, and so is
        // "{3}" when three values are given. A value is appended without being scanned, so a "{1}"
        // inside it stays. The 2 added to i and the loop's own step pass the three characters.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '0');
            if (index < given.size()) {
                filled += given[index];
                i += 2;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

} // namespace kom
