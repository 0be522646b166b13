/*
 * Turns an entry's bytes into a preview: a decoded picture, text or a hex dump. MakePreview caps
 * the bytes, then guesses a picture format from their signature or, failing that, from the name. A
 * picture that decodes is returned at once; one that fails leaves a note and falls through to
 * TextOrHex, which tries text first and ends with hex. A raised stop flag met while decoding or
 * reading text yields a preview marked stopped. GuessPreview follows the same order but decodes no
 * picture, so its answer can differ from what MakePreview ends up with.
 */
#include "preview/Preview.h"

#include "platform/TextConversion.h"
#include "platform/Translation.h"
#include "preview/PictureDecoding.h"
#include "preview/PreviewText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kom {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool StartsWith(Bytes bytes, std::string_view signature)
{
    // The size test comes first because std::equal would otherwise read past the end of short
    // input. The cast matters where char is signed: '\x89' would be -119 there and never equal the
    // byte 137.
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The caller must make sure that four bytes exist from offset on. Each byte is widened before its
// shift, so a high top byte does not land in the sign bit of an int.
std::uint32_t Le32(Bytes bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The footer a TGA 2.0 file ends with.
constexpr std::string_view kTgaFooter{"TRUEVISION-XFILE.\0", 18};

std::optional<PictureFormat> FormatOfSignature(Bytes bytes)
{
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return PictureFormat::Png;
    if (StartsWith(bytes, "\xff\xd8\xff"))
        return PictureFormat::Jpeg;
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a"))
        return PictureFormat::Gif;
    if (StartsWith(bytes, "DDS "))
        return PictureFormat::Dds;
    // "BM" alone begins many a text; the size of the header after it says more.
    if (StartsWith(bytes, "BM") && bytes.size() >= 18) {
        // Reads bytes 14 to 17, hence the test for 18 bytes above. The bytes 28 00 00 00 give 40,
        // which is accepted.
        const std::uint32_t header = Le32(bytes, 14);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124)
            return PictureFormat::Bmp;
    }
    // This signature sits at the end, so once MakePreview has cut a long entry at kPreviewByteCap
    // the footer is normally gone and the name has to tell.
    if (bytes.size() >= 26 + kTgaFooter.size() && StartsWith(bytes.last(kTgaFooter.size()), kTgaFooter))
        return PictureFormat::Tga;
    return std::nullopt;
}

char AsciiLower(char c)
{
    // Changes ASCII letters only, whatever the locale; the bytes of UTF-8 characters pass through
    // as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<PictureFormat> FormatOfName(std::string_view name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t separator = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "a.b/readme" the dot is at 1 and the
    // separator at 3, so there is no extension.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && separator > dot))
        return std::nullopt;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), AsciiLower);
    static constexpr std::array<std::pair<std::string_view, PictureFormat>, 9> kExtensions{{
        {"png", PictureFormat::Png},
        {"jpg", PictureFormat::Jpeg},
        {"jpeg", PictureFormat::Jpeg},
        {"jpe", PictureFormat::Jpeg},
        {"gif", PictureFormat::Gif},
        {"bmp", PictureFormat::Bmp},
        {"dib", PictureFormat::Bmp},
        {"tga", PictureFormat::Tga},
        {"dds", PictureFormat::Dds},
    }};
    for (const auto& [known, format] : kExtensions)
        if (extension == known)
            return format;
    return std::nullopt;
}

std::optional<PictureFormat> PictureGuess(std::string_view name, Bytes bytes)
{
    // Content wins over the name: JPEG data called "a.png" goes to the JPEG decoder. The name
    // counts only when no signature matches.
    if (const auto format = FormatOfSignature(bytes))
        return format;
    return FormatOfName(name);
}

std::string Number(std::uint64_t value)
{
    return std::to_string(value);
}

// None and Stopped give an empty string, so MakePreview deals with both before it asks for a note.
std::string FaultNote(PictureFormat format, const DecodedPicture& decoded)
{
    const std::string_view name = PictureFormatName(format);
    switch (decoded.fault) {
    case PictureFault::BadHeader:
        return Fill(_("This {0} picture cannot be shown: its header is damaged."), {name});
    case PictureFault::TooLarge:
        return Fill(_("This {0} picture cannot be shown: it is larger than {1} × {1} pixels."),
                    {name, Number(kPictureSideCap)});
    case PictureFault::TooMuchMemory:
        return Fill(_("This {0} picture cannot be shown: it needs more than {1} MiB of memory."),
                    {name, Number(kPicturePixelByteCap >> 20)});
    case PictureFault::CutOff:
        return Fill(_("This {0} picture cannot be shown: its pixels are cut off."), {name});
    case PictureFault::Unsupported:
        return Fill(_("This {0} picture cannot be shown: its kind of pixels is not supported."), {name});
    case PictureFault::Damaged:
        return Fill(_("This {0} picture cannot be shown: the decoder says \"{1}\"."), {name, decoded.detail});
    case PictureFault::None:
    case PictureFault::Stopped:
        break;
    }
    return std::string();
}

void NoteTruncation(const PreviewInput& input, Preview& preview)
{
    if (input.truncated)
        preview.notes.push_back(Fill(_("This entry is longer than {0} MiB: only its first {0} MiB are previewed."),
                                     {Number(kPreviewByteCap >> 20)}));
}

Preview TextOrHex(const PreviewInput& input, std::vector<std::string> notes)
{
    Preview preview;
    preview.notes = std::move(notes);
    // Put in front, so that it is read before the other notes.
    if (input.wouldRun)
        preview.notes.insert(preview.notes.begin(),
                             _("The system would run this entry rather than open it, so it is shown here and not "
                               "opened."));
    if (auto text = ReadAsText(input.bytes, input.truncated, input.stop)) {
        // A stopped read still comes back as a value, so this is checked before its text is used.
        if (text->stopped) {
            preview.stopped = true;
            return preview;
        }
        preview.kind = PreviewKind::Text;
        preview.encoding = text->encoding;
        preview.title = Fill(_("Text, {0}"), {TextEncodingName(text->encoding)});
        preview.text = std::move(text->text);
        if (text->linesLeftOut)
            preview.notes.push_back(Fill(_("Only the first {0} lines are shown."), {Number(kTextLineCap)}));
        NoteTruncation(input, preview);
        return preview;
    }
    preview.kind = PreviewKind::Hex;
    preview.title = _("Hex");
    const std::size_t shown = std::min(input.bytes.size(), kHexPreviewBytes);
    preview.text = HexLines(input.bytes.first(shown));
    // An entrySize of 0 means the size is unknown, and the bytes at hand are counted instead. The
    // maximum keeps the total from falling below them: an entrySize of 10 with 16 bytes gives 16.
    std::uint64_t total = input.entrySize != 0 ? input.entrySize : input.bytes.size();
    total = std::max<std::uint64_t>(total, input.bytes.size());
    // With the bytes cut and no size known, a total would be wrong, so this note says only that
    // the entry is longer.
    if (input.truncated && input.entrySize == 0)
        preview.notes.push_back(Fill(_("The first {0} bytes are shown; the entry is longer than {1} MiB."),
                                     {Number(shown), Number(kPreviewByteCap >> 20)}));
    else
        preview.notes.push_back(
            Fill(Plural("{0} of {1} byte is shown.", "{0} of {1} bytes are shown.", total), {Number(shown), Number(total)}));
    return preview;
}

} // namespace

PreviewGuess GuessPreview(std::string_view name, std::span<const std::uint8_t> bytes)
{
    if (const auto format = PictureGuess(name, bytes))
        return {PreviewKind::Picture, *format};
    const bool text = ReadAsText(bytes.first(std::min(bytes.size(), kPreviewByteCap)), true, nullptr).has_value();
    // Png is a mere filler when the kind is Text or Hex; callers must look at the kind first.
    return {text ? PreviewKind::Text : PreviewKind::Hex, PictureFormat::Png};
}

Preview MakePreview(const PreviewInput& input)
{
    // Copied so that the view can be shortened and truncated set without touching the caller's
    // input; a truncated already set by the caller stays set.
    PreviewInput bounded = input;
    if (bounded.bytes.size() > kPreviewByteCap) {
        bounded.bytes = bounded.bytes.first(kPreviewByteCap);
        bounded.truncated = true;
    }
    std::vector<std::string> notes;
    // An entry the system would run is never decoded as a picture, but goes straight to text or
    // hex.
    if (!bounded.wouldRun) {
        if (const auto format = PictureGuess(bounded.name, bounded.bytes)) {
            DecodedPicture decoded = DecodePicture(*format, bounded.bytes, bounded.stop);
            if (decoded.fault == PictureFault::Stopped) {
                Preview preview;
                preview.stopped = true;
                return preview;
            }
            if (decoded.fault == PictureFault::None) {
                Preview preview;
                preview.kind = PreviewKind::Picture;
                preview.format = *format;
                // Built before the move below, while decoded.picture is still whole.
                preview.title = Fill(_("{0} picture, {1} × {2}"), {PictureFormatName(*format),
                                                                   Number(decoded.picture.width),
                                                                   Number(decoded.picture.height)});
                preview.picture = std::move(decoded.picture);
                return preview;
            }
            // A failed decode is not the end: a text file named "notes.tga" gets this note and is
            // then shown as text.
            notes.push_back(FaultNote(*format, decoded));
        }
    }
    return TextOrHex(bounded, std::move(notes));
}

Preview MakeDamagedPreview(std::string_view reason)
{
    Preview preview;
    preview.kind = PreviewKind::Damaged;
    preview.title = _("Damaged entry");
    // Makes its own string, so reason need not outlive the call.
    preview.notes.emplace_back(reason);
    return preview;
}

std::string_view TextEncodingName(TextEncoding encoding)
{
    // Each name is a string literal, so the returned view stays valid; a value outside the cases
    // gives an empty one.
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16Le:
        return "UTF-16 LE";
    case TextEncoding::Utf16Be:
        return "UTF-16 BE";
    case TextEncoding::Gb18030:
        return "GB18030";
    }
    return "";
}

std::string_view PictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return "PNG";
    case PictureFormat::Jpeg:
        return "JPEG";
    case PictureFormat::Gif:
        return "GIF";
    case PictureFormat::Bmp:
        return "BMP";
    case PictureFormat::Tga:
        return "TGA";
    case PictureFormat::Dds:
        return "DDS";
    }
    return "";
}

} // namespace kom
