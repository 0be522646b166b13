// What the browser's preview pane shows for one entry: its text, its
// picture, or its first bytes in hex; for a damaged entry, the reason.
// Nothing here knows a window toolkit: the pane draws a Preview as it is.
//
// The caller decodes at most kPreviewByteCap bytes of the entry and says
// whether the entry was longer. Every picture decoder checks the declared
// width, height and pixel memory against the caps below before it
// allocates anything; a picture that cannot be shown falls back to hex,
// with the reason as a note.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kom {

// At most this many decoded bytes of an entry are previewed.
inline constexpr std::size_t kPreviewByteCap = std::size_t{16} << 20;
// A picture may be at most this many pixels wide and high...
inline constexpr std::uint32_t kPictureSideCap = 16384;
// ...and its RGBA pixels (4 bytes each) at most this many bytes.
inline constexpr std::uint64_t kPicturePixelByteCap = std::uint64_t{256} << 20;
// Hex shows the first this many bytes of an entry.
inline constexpr std::size_t kHexPreviewBytes = std::size_t{64} << 10;
// Text shows at most this many lines; a longer line is broken after
// kTextLineCharacterCap characters (code points) and goes on in the next.
inline constexpr std::size_t kTextLineCap = 200000;
inline constexpr std::size_t kTextLineCharacterCap = 4096;

enum class PreviewKind { Text, Picture, Hex, Damaged };
enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Gb18030 };
enum class PictureFormat { Png, Jpeg, Gif, Bmp, Tga, Dds };

// Rows top to bottom, each pixel 4 bytes R, G, B, A (not premultiplied);
// pixels.size() == 4 * width * height.
struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct PreviewInput {
    // The entry's name as stored (UTF-8); its extension helps the guess.
    std::string_view name;
    // The entry's first decoded bytes, at most kPreviewByteCap.
    std::span<const std::uint8_t> bytes;
    // The entry is longer than bytes (it was cut at the cap).
    bool truncated = false;
    // The entry's whole decoded size where known; 0 means bytes.size().
    std::uint64_t entrySize = 0;
    // The system would run this entry rather than open it: show it as
    // text or hex (never as a picture), with a line that says why.
    bool wouldRun = false;
    // Checked between rows and pieces of work: once true, the preview
    // ends soon with stopped set.
    const std::atomic<bool>* stop = nullptr;
};

struct Preview {
    PreviewKind kind = PreviewKind::Hex;
    // One line for above the pane: "Text, UTF-8", "PNG picture, 640 × 480",
    // "Hex"; translated.
    std::string title;
    // Further lines, each a whole translated sentence: the cap reached,
    // why an entry is not opened, why a picture could not be shown, the
    // reason an entry is damaged.
    std::vector<std::string> notes;
    // Text: which encoding was read. Picture: which format.
    TextEncoding encoding = TextEncoding::Utf8;
    PictureFormat format = PictureFormat::Png;
    // Text and Hex: the lines, '\n' between them, UTF-8, every control
    // character and bidirectional mark made visible.
    std::string text;
    // Picture: its pixels.
    RgbaPicture picture;
    // The stop flag ended the work; nothing else here is meaningful.
    bool stopped = false;
};

// Which kind to try first for an entry: the bytes' signature first, the
// name's extension second; Text or Hex when neither names a picture
// (Text when the bytes read as text by the rule of MakePreview).
struct PreviewGuess {
    PreviewKind kind = PreviewKind::Hex;
    PictureFormat format = PictureFormat::Png;
};
PreviewGuess GuessPreview(std::string_view name, std::span<const std::uint8_t> bytes);

// The preview of an entry's bytes.
//
// Text is, in this order: bytes that begin with a UTF-8, UTF-16 LE or
// UTF-16 BE byte-order mark (read in that encoding; what does not decode
// is shown escaped); else bytes with no NUL that are valid UTF-8, or else
// that the system's GB18030 conversion reads without an error; and in
// either case with at most one C0 control character (other than tab, line
// feed, carriage return, form feed and escape) in every 100 characters.
// A sequence cut off by the cap at the very end does not count against
// the bytes. Anything else is shown as hex. A picture is tried first when
// GuessPreview names one (never when input.wouldRun); one that cannot be
// shown falls back to text or hex with the reason as the first note.
// Throws nothing but std::bad_alloc (at most kPicturePixelByteCap of
// pixels, and the text, are allocated).
Preview MakePreview(const PreviewInput& input);

// The pane's content for an entry that could not be decoded: the reason
// as the caller words it (already translated).
Preview MakeDamagedPreview(std::string_view reason);

// "UTF-8", "UTF-16 LE", "UTF-16 BE", "GB18030".
std::string_view TextEncodingName(TextEncoding encoding);
// "PNG", "JPEG", "GIF", "BMP", "TGA", "DDS".
std::string_view PictureFormatName(PictureFormat format);

} // namespace kom
