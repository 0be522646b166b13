// What the pane shows: which kind an entry is read as, text in each
// encoding with its control characters made visible, hex of the rest,
// the caps said when reached, and entries the system would run.
#include "preview/Preview.h"
#include "preview/PictureFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace kom {
namespace {

using test::ByteVector;

// The view's length decides how many bytes are taken. A plain literal ends at its first NUL, so a
// case with a NUL inside has to pass a std::string built with its length.
ByteVector Of(std::string_view text)
{
    return ByteVector(text.begin(), text.end());
}

// Leaves entrySize and stop at their defaults; the tests that need either fill a PreviewInput
// themselves.
Preview Show(std::string_view name, const ByteVector& bytes, bool truncated = false, bool wouldRun = false)
{
    PreviewInput input;
    input.name = name;
    input.bytes = bytes;
    input.truncated = truncated;
    input.wouldRun = wouldRun;
    return MakePreview(input);
}

// True when a single note contains the whole part; words spread over two notes do not match.
bool HasNote(const Preview& preview, std::string_view part)
{
    return std::any_of(preview.notes.begin(), preview.notes.end(),
                       [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

// The encoding and text are compared only for cases of kind Text, so in the Hex rows they are
// fillers.
struct TextCase {
    const char* what;
    ByteVector bytes;
    PreviewKind kind;
    TextEncoding encoding;
    std::string text;
};

TEST(Preview, TextEncodingsAndBinary)
{
    // Some rows depend on exact numbers. The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 =
    // U+1F600, while DC00 alone becomes U+FFFD and the 'b' after it is still read. Bell and delete
    // stand among 200 and 100 plain letters and the entry stays text; four controls in eight bytes
    // make it hex. Control pictures are 0x2400 plus the code, so 7 gives U+2407, but delete has
    // its own, U+2421.
    const TextCase cases[] = {
        {"ASCII", Of("local x = 1\nreturn x\n"), PreviewKind::Text, TextEncoding::Utf8, "local x = 1\nreturn x\n"},
        {"UTF-8 Chinese", Of("名字 = \"你好\""), PreviewKind::Text, TextEncoding::Utf8, "名字 = \"你好\""},
        {"UTF-8 with its mark", Of("\xEF\xBB\xBFok"), PreviewKind::Text, TextEncoding::Utf8, "ok"},
        {"UTF-16 LE with its mark", {0xFF, 0xFE, 'A', 0, 0x60, 0x4F, 0x3D, 0xD8, 0x00, 0xDE, '\n', 0},
         PreviewKind::Text, TextEncoding::Utf16Le, "A你\U0001F600\n"},
        {"UTF-16 BE with its mark", {0xFE, 0xFF, 0, 'A', 0x4F, 0x60}, PreviewKind::Text, TextEncoding::Utf16Be,
         "A你"},
        {"UTF-16 of a lone surrogate", {0xFF, 0xFE, 0x00, 0xDC, 'b', 0}, PreviewKind::Text, TextEncoding::Utf16Le,
         "\uFFFDb"},
        {"GB18030 Chinese", {0xD6, 0xD0, 0xCE, 0xC4, 0xD3, 0xCE, 0xCF, 0xB7, 0xCE, 0xC4, 0xBC, 0xFE, '\n'},
         PreviewKind::Text, TextEncoding::Gb18030, "中文游戏文件\n"},
        {"CR LF and lone CR", Of("a\r\nb\rc"), PreviewKind::Text, TextEncoding::Utf8, "a\nb\nc"},
        {"tab kept, bell shown", Of("a\tb\x07" + std::string(200, 'x')), PreviewKind::Text, TextEncoding::Utf8,
         "a\tb\u2407" + std::string(200, 'x')},
        {"bidirectional override and C1 control shown", Of("a\u202Eb\u0085c"), PreviewKind::Text, TextEncoding::Utf8,
         "a<U+202E>b<U+0085>c"},
        {"delete shown", Of(std::string(100, 'y') + "\x7f"), PreviewKind::Text, TextEncoding::Utf8,
         std::string(100, 'y') + "\u2421"},
        {"a NUL byte", Of(std::string("text\0more", 9)), PreviewKind::Hex, TextEncoding::Utf8, ""},
        {"UTF-16 of a NUL character", {0xFF, 0xFE, 'a', 0, 0, 0}, PreviewKind::Hex, TextEncoding::Utf8, ""},
        {"controls in every other byte", Of("\x01\x02\x03\x04" "abcd"), PreviewKind::Hex, TextEncoding::Utf8, ""},
        {"neither UTF-8 nor GB18030", {'a', 0xFF, 0xFE, 0xFD, 'b'}, PreviewKind::Hex, TextEncoding::Utf8, ""},
        {"a character cut short at the end", Of("ab\xE4"), PreviewKind::Hex, TextEncoding::Utf8, ""},
        {"empty", {}, PreviewKind::Text, TextEncoding::Utf8, ""},
    };
    for (const TextCase& c : cases) {
        const Preview preview = Show("entry.txt", c.bytes);
        EXPECT_EQ(preview.kind, c.kind) << c.what;
        if (c.kind != PreviewKind::Text)
            continue;
        EXPECT_EQ(preview.encoding, c.encoding) << c.what;
        EXPECT_EQ(preview.text, c.text) << c.what;
        EXPECT_EQ(preview.title, "Text, " + std::string(TextEncodingName(c.encoding))) << c.what;
    }
}

TEST(Preview, Gb18030FourByteCharacters)
{
#ifdef _WIN32
    // Wine (8.0) has no code page 54936; Windows has had it since XP.
    if (!IsValidCodePage(54936))
        GTEST_SKIP() << "this system has no GB18030 code page (54936); GBK is read instead";
#endif
    // Neither character has a shorter form in GB18030. The second is found by counting: 94 39 FC
    // 36 lies 4 * 12600 + 9 * 1260 + 123 * 10 + 6 = 62976 places after 90 30 81 30, which is
    // U+10000, and that gives U+1F600.
    const Preview preview = Show("a.txt", {'a', 0x81, 0x30, 0x8A, 0x31, 0x94, 0x39, 0xFC, 0x36});
    EXPECT_EQ(preview.kind, PreviewKind::Text);
    EXPECT_EQ(preview.encoding, TextEncoding::Gb18030);
    EXPECT_EQ(preview.text, "a\u00E4\U0001F600");
}

TEST(Preview, CharacterCutByTheCapIsNoFault)
{
    // The caller's cut may split a character: UTF-8, UTF-16 and GB18030 alike.
    const Preview utf8 = Show("a.txt", Of("ab\xE4\xBD"), true);
    // E4 BD are two of the three bytes of a character. With truncated set they are dropped;
    // without it, the row "ab\xE4" in the table above turns the whole entry into hex.
    EXPECT_EQ(utf8.kind, PreviewKind::Text);
    EXPECT_EQ(utf8.text, "ab");
    // D6 D0 is a whole character and CE only the first byte of another. The bytes are not UTF-8
    // either, so the cut must be forgiven in the GB18030 reading too.
    const Preview gb = Show("a.txt", {0xD6, 0xD0, 0xCE}, true);
    EXPECT_EQ(gb.kind, PreviewKind::Text);
    EXPECT_EQ(gb.encoding, TextEncoding::Gb18030);
    EXPECT_EQ(gb.text, "中");
    // The cut falls inside a 16-bit unit here: 'b' has lost its high byte and is left out.
    const Preview utf16 = Show("a.txt", {0xFF, 0xFE, 'a', 0, 'b'}, true);
    EXPECT_EQ(utf16.text, "a");
}

TEST(Preview, LongLinesBreakAndLinesStopAtTheCap)
{
    const Preview wide = Show("a.txt", Of(std::string(kTextLineCharacterCap * 2 + 3, 'w')));
    ASSERT_EQ(wide.kind, PreviewKind::Text);
    // Breaks are put in after each full run, and the three characters left over form the last line
    // without a newline after them.
    EXPECT_EQ(wide.text, std::string(kTextLineCharacterCap, 'w') + "\n" + std::string(kTextLineCharacterCap, 'w') +
                             "\n" + "www");

    std::string many;
    for (std::size_t i = 0; i < kTextLineCap + 10; ++i)
        many += "line\n";
    const Preview tall = Show("a.txt", Of(many));
    ASSERT_EQ(tall.kind, PreviewKind::Text);
    // One newline fewer than lines, because the last line shown has none after it.
    EXPECT_EQ(static_cast<std::size_t>(std::count(tall.text.begin(), tall.text.end(), '\n')), kTextLineCap - 1);
    // The number is written out rather than taken from kTextLineCap, so the two have to change
    // together.
    EXPECT_TRUE(HasNote(tall, "Only the first 200000 lines are shown.")) << testing::PrintToString(tall.notes);
    EXPECT_FALSE(HasNote(Show("a.txt", Of("line\n")), "lines are shown"));
}

TEST(Preview, ByteCapIsSaidWhenReached)
{
    // Exactly the cap in length, so size alone cannot tell whether more followed: the truncated
    // flag decides whether the note appears.
    ByteVector text(kPreviewByteCap, 'a');
    const Preview cut = Show("big.txt", text, true);
    EXPECT_EQ(cut.kind, PreviewKind::Text);
    EXPECT_TRUE(HasNote(cut, "longer than 16 MiB")) << testing::PrintToString(cut.notes);
    EXPECT_FALSE(HasNote(Show("big.txt", text, false), "16 MiB"));

    // More than the cap handed over: only the cap is read, and that is said.
    text.resize(kPreviewByteCap + 5, 'a');
    const Preview over = Show("big.txt", text, false);
    EXPECT_TRUE(HasNote(over, "longer than 16 MiB"));
    // The text is one unbroken line, so it may grow only by the newlines put in, at most one for
    // every kTextLineCharacterCap characters.
    EXPECT_LE(over.text.size(), kPreviewByteCap + kPreviewByteCap / kTextLineCharacterCap);

    // Zero bytes are never text, which sends the entry to hex. Being truncated, it has no known
    // full size, so the note names the cap instead of "N of M bytes".
    ByteVector binary(kPreviewByteCap, 0);
    const Preview hex = Show("big.bin", binary, true);
    EXPECT_EQ(hex.kind, PreviewKind::Hex);
    EXPECT_TRUE(HasNote(hex, "The first 65536 bytes are shown; the entry is longer than 16 MiB."))
        << testing::PrintToString(hex.notes);
}

TEST(Preview, HexOfTheFirstPart)
{
    ByteVector bytes{'K', 'O', 0, 1, 0x7f, 0x80, 0xff, 'z', ' ', '~', 10, 11, 12, 13, 14, 15, 16, 'q'};
    const Preview small = Show("x.bin", bytes);
    ASSERT_EQ(small.kind, PreviewKind::Hex);
    EXPECT_EQ(small.title, "Hex");
    // Only 0x20 to 0x7e appear as themselves in the right column, so 7f, 80 and ff are dots while
    // space and ~ stay. The short second row is padded to keep that column in place, and no
    // newline ends the last row.
    EXPECT_EQ(small.text, "00000000  4b 4f 00 01 7f 80 ff 7a  20 7e 0a 0b 0c 0d 0e 0f  |KO.....z ~......|\n"
                          "00000010  10 71                                             |.q|");
    EXPECT_TRUE(HasNote(small, "18 of 18 bytes are shown.")) << testing::PrintToString(small.notes);

    ByteVector large(kHexPreviewBytes * 2, 0);
    PreviewInput input;
    input.name = "x.bin";
    input.bytes = large;
    // The entry is larger than the bytes handed over, and the note must give this size as the
    // total. Without it, as in the 18-byte case above, the total is the number of bytes given.
    input.entrySize = 5000000;
    const Preview part = MakePreview(input);
    // The last row has no newline, hence the one added: 65536 bytes at 16 a row are 4096 rows and
    // 4095 newlines.
    EXPECT_EQ(static_cast<std::size_t>(std::count(part.text.begin(), part.text.end(), '\n')) + 1,
              kHexPreviewBytes / 16);
    EXPECT_TRUE(HasNote(part, "65536 of 5000000 bytes are shown.")) << testing::PrintToString(part.notes);
}

TEST(Preview, GuessBySignatureThenExtension)
{
    const ByteVector png = test::MakePng(2, 2, test::PatternPixels(2, 2, false));
    // Starts with BM, the signature of a BMP, yet must remain text: two matching letters are not
    // enough.
    ByteVector bmpText = Of("BMW and more text");
    struct Guess {
        const char* name;
        ByteVector bytes;
        PreviewKind kind;
        PictureFormat format;
    };
    // A signature wins over the name, as with the PNG called picture.txt. Where none is found, the
    // extension decides in either letter case, even for bytes that are plainly text. A dot in a
    // folder's name is no extension, and a name without one leaves it to the bytes.
    const Guess cases[] = {
        {"picture.txt", png, PreviewKind::Picture, PictureFormat::Png},
        {"a.DDS", Of("DDS ...."), PreviewKind::Picture, PictureFormat::Dds},
        {"sky.TGA", ByteVector(30, 0), PreviewKind::Picture, PictureFormat::Tga},
        {"x.jpeg", Of("not really"), PreviewKind::Picture, PictureFormat::Jpeg},
        {"cars.txt", bmpText, PreviewKind::Text, PictureFormat::Png},
        {"folder.png/readme", Of("hello"), PreviewKind::Text, PictureFormat::Png},
        {"data.bin", ByteVector{0, 1, 2, 3}, PreviewKind::Hex, PictureFormat::Png},
        {"GIF", Of("GIF89a"), PreviewKind::Picture, PictureFormat::Gif},
        {"j", ByteVector{0xFF, 0xD8, 0xFF, 0xE0}, PreviewKind::Picture, PictureFormat::Jpeg},
    };
    for (const Guess& c : cases) {
        const PreviewGuess guess = GuessPreview(c.name, c.bytes);
        EXPECT_EQ(guess.kind, c.kind) << c.name;
        // The format means nothing for text and hex, so the Png in those rows is a filler.
        if (c.kind == PreviewKind::Picture)
            EXPECT_EQ(guess.format, c.format) << c.name;
    }
}

TEST(Preview, PicturesAndTheirFaults)
{
    const ByteVector rgba = test::PatternPixels(3, 2, true);
    const Preview picture = Show("icon.png", test::MakePng(3, 2, rgba));
    ASSERT_EQ(picture.kind, PreviewKind::Picture);
    EXPECT_EQ(picture.format, PictureFormat::Png);
    EXPECT_EQ(picture.title, "PNG picture, 3 × 2");
    // PNG loses nothing, so the decoded pixels must equal the RGBA bytes put in, alpha included.
    EXPECT_EQ(picture.picture.pixels, rgba);

    // A picture that cannot be shown is shown as hex, with its reason.
    ByteVector png = test::MakePng(3, 2, rgba);
    // The closing IEND chunk takes 12 bytes, so losing 20 also damages what stands before it.
    png.resize(png.size() - 20);
    const Preview cut = Show("icon.png", png);
    EXPECT_EQ(cut.kind, PreviewKind::Hex);
    EXPECT_TRUE(HasNote(cut, "This PNG picture cannot be shown: its pixels are cut off."))
        << testing::PrintToString(cut.notes);
    const Preview named = Show("readme.dds", Of("just some words"));
    // The fallback is chosen by the bytes: these are readable, so they are shown as text, where
    // the cut PNG above became hex.
    EXPECT_EQ(named.kind, PreviewKind::Text);
    EXPECT_TRUE(HasNote(named, "This DDS picture cannot be shown: its header is damaged."));
}

TEST(Preview, EntryTheSystemWouldRunIsShownNotOpened)
{
    const std::string run = "The system would run this entry rather than open it, so it is shown here and not opened.";
    const Preview script = Show("setup.bat", Of("@echo off\r\ndel *.*\r\n"), false, true);
    EXPECT_EQ(script.kind, PreviewKind::Text);
    EXPECT_EQ(script.text, "@echo off\ndel *.*\n");
    ASSERT_FALSE(script.notes.empty());
    // The warning has to be the first note, ahead of any other.
    EXPECT_EQ(script.notes.front(), run);

    // Not even a picture is decoded: its bytes are shown.
    const Preview picture = Show("run.desktop", test::MakePng(2, 2, test::PatternPixels(2, 2, false)), false, true);
    EXPECT_EQ(picture.kind, PreviewKind::Hex);
    ASSERT_FALSE(picture.notes.empty());
    EXPECT_EQ(picture.notes.front(), run);
}

TEST(Preview, DamagedEntryShowsItsReason)
{
    const Preview damaged = MakeDamagedPreview("the entry's data is damaged");
    EXPECT_EQ(damaged.kind, PreviewKind::Damaged);
    EXPECT_EQ(damaged.title, "Damaged entry");
    EXPECT_EQ(damaged.notes, std::vector<std::string>{"the entry's data is damaged"});
    EXPECT_TRUE(damaged.text.empty());
}

TEST(Preview, StopFlagEndsTextAndPictures)
{
    // Set before the work begins, so the result depends on no timing and needs no second thread.
    std::atomic<bool> stop{true};
    ByteVector text(1 << 20, 'a');
    PreviewInput input;
    input.name = "a.txt";
    input.bytes = text;
    input.stop = &stop;
    EXPECT_TRUE(MakePreview(input).stopped);
    const ByteVector png = test::MakePng(8, 8, test::PatternPixels(8, 8, false));
    // The name is still a.txt and the flag still set; the PNG signature alone leads this call into
    // the picture decoder.
    input.bytes = png;
    EXPECT_TRUE(MakePreview(input).stopped);
}

} // namespace
} // namespace kom
