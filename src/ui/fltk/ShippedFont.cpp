#include "ui/fltk/ShippedFont.h"

#include "platform/Translation.h"
#include "ui/fltk/EmbeddedPictures.h"

#include <fontconfig/fontconfig.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kom::ui {

namespace {

[[noreturn]] void Fail(const std::string& reason)
{
    throw std::runtime_error(Fill(_("the built-in font cannot be loaded: {0}"), {reason}));
}

// The font's bytes in a file of this process that has a path: fontconfig
// takes application fonts by path, and Xft opens them by it whenever it
// draws. The file stays open as long as the program runs.
std::string FontFile()
{
    const int fd = memfd_create("komdrop-window.ttf", MFD_CLOEXEC);
    if (fd < 0)
        Fail(std::strerror(errno));
    const unsigned char* data = embedded::komdrop_window_ttf;
    std::size_t left = embedded::komdrop_window_ttf_size;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(std::strerror(errno));
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

const ShippedFont& ShippedFont::Load()
{
    static const ShippedFont font = [] {
        ShippedFont loaded;
        const std::string file = FontFile();
        const auto* path = reinterpret_cast<const FcChar8*>(file.c_str());
        if (!FcConfigAppFontAddFile(nullptr, path))
            Fail(Fill(_("fontconfig does not take {0}"), {file}));
        // The face just added, as fontconfig describes it.
        FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
            FcChar8* added = nullptr;
            FcChar8* family = nullptr;
            FcCharSet* characters = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &added) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(added), file.c_str()) == 0 &&
                FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch) {
                loaded.family_ = reinterpret_cast<const char*>(family);
                loaded.characters_ = FcCharSetCopy(characters);
            }
        }
        if (loaded.characters_ == nullptr)
            Fail(_("fontconfig does not list it"));
        return loaded;
    }();
    return font;
}

bool ShippedFont::Covers(char32_t codePoint) const
{
    return FcCharSetHasChar(static_cast<const FcCharSet*>(characters_), codePoint) != FcFalse;
}

} // namespace kom::ui
