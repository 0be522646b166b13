// GB18030 through glibc's iconv.
#include "platform/TextConversion.h"

#include <cerrno>
#include <iconv.h>

namespace kom {
namespace {

// Owns one iconv descriptor; a copy would close it twice, so copying is deleted.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Valid())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::optional<std::string> Gb18030ToUtf8(std::span<const unsigned char> bytes, bool allowCutEnd)
{
    Converter converter("UTF-8", "GB18030");
    if (!converter.Valid())
        return std::nullopt;
    std::string text;
    // A GB18030 character of 1, 2 or 4 bytes becomes at most 4 bytes of UTF-8.
    char piece[16384];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = piece;
        std::size_t outLeft = sizeof piece;
        const std::size_t result = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
        // Saved before append, whose allocation may change errno.
        const int error = errno;
        text.append(piece, static_cast<std::size_t>(out - piece));
        if (result != static_cast<std::size_t>(-1))
            break;
        // The piece is full: iconv has moved in and inLeft past what it converted, so the next
        // round goes on from there.
        if (error == E2BIG)
            continue;
        // EINVAL means the input ends inside a character: its bytes are dropped and the text
        // before them is returned.
        if (error == EINVAL && allowCutEnd)
            break;
        return std::nullopt;
    }
    return text;
}

} // namespace kom
