/*
 * Turns an entry's bytes into lines for display, as text or as a hex dump. ReadAsText settles the
 * encoding in order: a byte-order mark, then strict UTF-8, then GB18030. A feeder decodes the
 * bytes and hands each character to a VisibleText, which breaks lines, escapes what would not be
 * seen and counts what speaks against text; Finish then turns its state into a result, a stop or
 * nothing. Each attempt has its own VisibleText, so the counts and lines of a failed one never
 * reach the next.
 */
#include "preview/PreviewText.h"

#include "platform/TextConversion.h"
#include "preview/PictureDecoding.h"

#include <algorithm>
#include <initializer_list>

namespace kom {
namespace {

using Bytes = std::span<const std::uint8_t>;
// Stands in for bytes that do not decode; VisibleText counts it as an ordinary character, not as a
// control.
constexpr char32_t kReplacement = 0xFFFD;
// At most one unusual control character in this many characters.
constexpr std::size_t kCharactersPerControl = 100;
// How often the stop flag is looked at, in characters.
constexpr std::size_t kStopPollCharacters = 1 << 16;

// Expects a code point that is no surrogate and at most U+10FFFF, and checks neither; the decoders
// below replace or reject the others first. U+2400, for example, becomes E2 90 80.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// These draw nothing themselves but can reorder the text around them, so a line left raw could
// read differently from its stored order.
bool IsBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Builds the visible lines from decoded characters and counts what makes
// bytes look like something other than text.
class VisibleText {
public:
    explicit VisibleText(std::size_t sizeHint, const std::atomic<bool>* stop) : stop_(stop)
    {
        // The extra eighth leaves room for escapes, which are longer than what they replace:
        // "<U+202E>" takes 8 bytes for 3. It is a hint; the string still grows when needed.
        out_.reserve(sizeHint + sizeHint / 8);
    }

    // False once the text is plainly not text, the lines are full, or the
    // stop flag is raised: the caller stops feeding.
    bool Add(char32_t c)
    {
        // Counted before any early return, so line breaks, a swallowed line feed and a NUL are all
        // part of the total that LooksLikeText measures against.
        if (++characters_ % kStopPollCharacters == 0 && StopRequested(stop_)) {
            stopped_ = true;
            return false;
        }
        if (c == 0) {
            hasNul_ = true;
            return false;
        }
        // The carriage return has already ended the line, so a line feed right after it adds
        // nothing: CR LF gives one break, CR CR gives two.
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n')
                return true;
        }
        if (c == '\n' || c == '\r') {
            pendingCr_ = c == '\r';
            return NewLine();
        }
        // The break waits for the next character, so a line of exactly the cap followed by a line
        // feed gains no empty line. Forced breaks count towards kTextLineCap too.
        if (lineCharacters_ == kTextLineCharacterCap && !NewLine())
            return false;
        ++lineCharacters_;
        if (c == '\t') {
            out_.push_back('\t');
        } else if (c < 0x20 || c == 0x7F) {
            // Form feed and escape occur in real text: they are drawn like the other controls but
            // do not count against it. U+007F does count.
            if (c != '\f' && c != 0x1B)
                ++controls_;
            // U+2400.. draws each C0 control as a picture of its name.
            AppendUtf8(out_, c == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + c);
        } else if ((c >= 0x80 && c < 0xA0) || IsBidiControl(c) || c == 0x2028 || c == 0x2029) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            // Four digits are enough, since every character that reaches this branch lies below
            // U+10000. The escape counts as one character of the line.
            out_ += "<U+";
            for (int shift = 12; shift >= 0; shift -= 4)
                out_.push_back(kDigits[(c >> shift) & 0xF]);
            out_.push_back('>');
        } else {
            AppendUtf8(out_, c);
        }
        return true;
    }

    // One control needs at least 100 characters fed: with 99 the answer is no, with 100 it is yes.
    // Empty input passes, as 0 <= 0.
    bool LooksLikeText() const
    {
        return !hasNul_ && !stopped_ && controls_ * kCharactersPerControl <= characters_;
    }
    bool Stopped() const { return stopped_; }
    bool LinesLeftOut() const { return linesLeftOut_; }
    // Moves the lines out, so it must be the last thing asked of the object.
    std::string Take() { return std::move(out_); }

private:
    // Ends the current line. The line that reaches the cap gets no '\n' after it, so a full text
    // has kTextLineCap lines and one break fewer.
    bool NewLine()
    {
        if (++lines_ == kTextLineCap) {
            linesLeftOut_ = true;
            return false;
        }
        out_.push_back('\n');
        lineCharacters_ = 0;
        return true;
    }

    const std::atomic<bool>* stop_;
    std::string out_;
    std::size_t characters_ = 0;
    std::size_t controls_ = 0;
    // Lines ended so far; the one being filled is not among them.
    std::size_t lines_ = 0;
    std::size_t lineCharacters_ = 0;
    bool pendingCr_ = false;
    bool hasNul_ = false;
    bool stopped_ = false;
    bool linesLeftOut_ = false;
};

// Character and Invalid move the position on, Invalid by a single byte; CutShort leaves it where
// it was, so the caller must end its loop there.
enum class Step { Character, Invalid, CutShort };

// One UTF-8 character at bytes[at]: well-formed only (no overlong forms,
// no surrogates, nothing past U+10FFFF).
Step NextUtf8(Bytes bytes, std::size_t& at, char32_t& c)
{
    // The caller ensures at < bytes.size().
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80) {
        c = lead;
        ++at;
        return Step::Character;
    }
    std::size_t length = 0;
    char32_t lowest = 0;
    // C0 and C1 could begin only overlong forms, and F5 and above only values past U+10FFFF; 80 to
    // BF are continuation bytes, which cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        c = lead & 0x07;
    } else {
        ++at;
        return Step::Invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return Step::CutShort;
        const std::uint8_t next = bytes[at + i];
        // Skips the lead alone, so the byte that broke the sequence is read again: E2 41 gives one
        // Invalid and then "A".
        if ((next & 0xC0) != 0x80) {
            ++at;
            return Step::Invalid;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Catches what the lead byte cannot show: E0 80 80 decodes to 0, below 0x800; ED A0 80 to the
    // surrogate D800; F4 90 80 80 to 0x110000.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return Step::Invalid;
    }
    at += length;
    return Step::Character;
}

// Strict UTF-8: false at the first ill-formed sequence (a cut-short one at
// the end too, unless cutEnd). lenient: ill-formed bytes become U+FFFD.
bool FeedUtf8(Bytes bytes, bool cutEnd, bool lenient, VisibleText& text)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t c = 0;
        switch (NextUtf8(bytes, at, c)) {
        case Step::Character:
            // True says that no ill-formed sequence was met, not that every byte was read; why Add
            // refused is kept in text for Finish.
            if (!text.Add(c))
                return true;
            break;
        case Step::Invalid:
            if (!lenient)
                return false;
            if (!text.Add(kReplacement))
                return true;
            break;
        case Step::CutShort:
            // Asked before lenient, so a character split by the cap leaves no U+FFFD behind.
            if (cutEnd)
                return true;
            if (!lenient)
                return false;
            text.Add(kReplacement);
            return true;
        }
    }
    return true;
}

void FeedUtf16(Bytes bytes, bool bigEndian, bool cutEnd, VisibleText& text)
{
    const auto unit = [&](std::size_t at) {
        return bigEndian ? static_cast<char32_t>(bytes[at] << 8 | bytes[at + 1])
                         : static_cast<char32_t>(bytes[at + 1] << 8 | bytes[at]);
    };
    std::size_t at = 0;
    // Both bytes of a unit must be there; an odd last byte is dealt with after the loop.
    while (at + 1 < bytes.size()) {
        char32_t c = unit(at);
        at += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (at + 1 >= bytes.size()) {
                if (!cutEnd)
                    text.Add(kReplacement);
                return;
            }
            const char32_t low = unit(at);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                // The second unit is not consumed: it is read in its own right in the next round.
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        if (!text.Add(c))
            return;
    }
    if (at < bytes.size() && !cutEnd)
        text.Add(kReplacement);
}

std::optional<ReadText> Finish(VisibleText& text, TextEncoding encoding)
{
    // Asked first, because LooksLikeText is false after a stop as well, and a stop would pass for
    // "not text".
    if (text.Stopped()) {
        ReadText read;
        read.stopped = true;
        return read;
    }
    if (!text.LooksLikeText())
        return std::nullopt;
    ReadText read;
    read.encoding = encoding;
    read.linesLeftOut = text.LinesLeftOut();
    read.text = text.Take();
    return read;
}

} // namespace

std::optional<ReadText> ReadAsText(Bytes bytes, bool cutEnd, const std::atomic<bool>* stop)
{
    const auto starts = [&](std::initializer_list<std::uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    // A mark settles the encoding: the result is final even when it is nothing, and no other
    // encoding is tried.
    if (starts({0xEF, 0xBB, 0xBF})) {
        VisibleText text(bytes.size(), stop);
        FeedUtf8(bytes.subspan(3), cutEnd, true, text);
        return Finish(text, TextEncoding::Utf8);
    }
    if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF})) {
        const bool bigEndian = bytes[0] == 0xFE;
        VisibleText text(bytes.size(), stop);
        FeedUtf16(bytes.subspan(2), bigEndian, cutEnd, text);
        return Finish(text, bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le);
    }
    // No mark: a NUL byte means binary in both encodings that remain.
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end())
        return std::nullopt;
    {
        VisibleText text(bytes.size(), stop);
        // Well-formed UTF-8 with too many controls ends here as not text; GB18030 is tried only
        // after an ill-formed sequence.
        if (FeedUtf8(bytes, cutEnd, false, text))
            return Finish(text, TextEncoding::Utf8);
        if (text.Stopped())
            return Finish(text, TextEncoding::Utf8);
    }
    // The conversion is not given the stop flag, so this is the last look at it before that work
    // begins.
    if (StopRequested(stop)) {
        ReadText read;
        read.stopped = true;
        return read;
    }
    const std::optional<std::string> converted = Gb18030ToUtf8(bytes, cutEnd);
    if (!converted)
        return std::nullopt;
    VisibleText text(converted->size(), stop);
    const auto* data = reinterpret_cast<const std::uint8_t*>(converted->data());
    // The conversion has already been told of the cut, so its output is read as complete. Going
    // through VisibleText gives it the same line breaks, escapes and control count as the other
    // encodings.
    FeedUtf8(Bytes(data, converted->size()), false, true, text);
    return Finish(text, TextEncoding::Gb18030);
}

std::string HexLines(Bytes bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // A full line is 8 + 2 + 48 + 1 + 2 + 16 + 1 = 78 characters; the breaks between lines come on
    // top, and the string can still grow.
    out.reserve((bytes.size() / 16 + 1) * 78);
    for (std::size_t line = 0; line < bytes.size(); line += 16) {
        // Written before each line but the first, so the dump has no trailing break and empty
        // input gives an empty string.
        if (line != 0)
            out.push_back('\n');
        for (int shift = 28; shift >= 0; shift -= 4)
            out.push_back(kDigits[(line >> shift) & 0xF]);
        out += "  ";
        for (std::size_t i = 0; i < 16; ++i) {
            if (i == 8)
                out.push_back(' ');
            if (line + i < bytes.size()) {
                out.push_back(kDigits[bytes[line + i] >> 4]);
                out.push_back(kDigits[bytes[line + i] & 0xF]);
                out.push_back(' ');
            } else {
                // Pads a short last line so that its ASCII column stays under the others.
                out += "   ";
            }
        }
        out += " |";
        for (std::size_t i = 0; i < 16 && line + i < bytes.size(); ++i) {
            const std::uint8_t b = bytes[line + i];
            out.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
        }
        out.push_back('|');
    }
    return out;
}

} // namespace kom
