// The window's pictures, icon and font, compiled into the program from
// resources/ (see EmbedFile.cmake).
#pragma once

#include <cstddef>

namespace kom::ui::embedded {

extern const unsigned char banner_jpg[];
extern const std::size_t banner_jpg_size;
extern const unsigned char idle_jpg[];
extern const std::size_t idle_jpg_size;
extern const unsigned char busy_jpg[];
extern const std::size_t busy_jpg_size;
extern const unsigned char icon128_png[];
extern const std::size_t icon128_png_size;
extern const unsigned char komdrop_window_ttf[];
extern const std::size_t komdrop_window_ttf_size;

} // namespace kom::ui::embedded
