/*
 * Builds the text of a file drag by walking each path byte by byte; an empty list gives an empty
 * string.
 */
#include "view/UriList.h"

namespace kom::view {

namespace {

// Tested with plain ranges, so the result does not change with the locale.
bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

} // namespace

std::string UriListOf(const std::vector<std::filesystem::path>& files)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::filesystem::path& file : files) {
        list += "file://";
        for (const char byte : file.native()) {
            // A plain char may be signed: a byte of 0x80 or more would then give a negative index
            // into kHex.
            const auto c = static_cast<unsigned char>(byte);
            if (Unreserved(c)) {
                list += byte;
            } else {
                list += '%';
                // A space, 0x20, has the halves 2 and 0 and becomes "%20".
                list += kHex[c >> 4];
                list += kHex[c & 0x0F];
            }
        }
        list += "\r\n";
    }
    return list;
}

} // namespace kom::view
