#include "cli/ProgressLine.h"

#include "cli/Console.h"
#include "cli/LineRedraw.h"
#include "cli/TerminalText.h"
#include "platform/Translation.h"

#include <algorithm>
#include <cstdio>

namespace kom::cli {

namespace {

// Bytes as megabytes with one decimal: "12.3".
std::string Megabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1e6);
    return text;
}

} // namespace

ProgressLine::ProgressLine(std::string verb, bool enabled)
    : verb_(TerminalText(verb)), enabled_(enabled && StderrIsTerminal()), escapes_(StderrTakesEscapes())
{
}

ProgressLine::~ProgressLine()
{
    Finish();
}

void ProgressLine::Finish()
{
    if (shown_)
        std::fputs(ClearedLine(shownColumns_, escapes_).c_str(), stderr);
    std::fflush(stderr);
    shown_ = false;
    shownColumns_ = 0;
    enabled_ = false;
}

void ProgressLine::Started(std::size_t totalEntries, std::uint64_t totalBytes)
{
    totalEntries_ = totalEntries;
    totalBytes_ = totalBytes;
    start_ = lastDraw_ = Clock::now();
}

void ProgressLine::Advanced(std::size_t entriesDone, std::uint64_t bytesDone)
{
    if (!enabled_)
        return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)))
        return;
    lastDraw_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // TRANSLATORS: the progress line: {0} the command and its operand ("unpack data.kom"), {1} of {2}
    // entries done, {3} of {4} megabytes, {5} megabytes a second.
    const std::string line = Fill(Plural("{0}: {1}/{2} entry, {3}/{4} MB, {5} MB/s",
                                         "{0}: {1}/{2} entries, {3}/{4} MB, {5} MB/s", totalEntries_),
                                  {verb_, std::to_string(entriesDone), std::to_string(totalEntries_),
                                   Megabytes(static_cast<double>(bytesDone)), Megabytes(static_cast<double>(totalBytes_)),
                                   Megabytes(static_cast<double>(bytesDone) / seconds)});
    std::fputs(RedrawnLine(line, shownColumns_, escapes_).c_str(), stderr);
    std::fflush(stderr);
    shownColumns_ = std::max(shownColumns_, DisplayColumns(line));
}

} // namespace kom::cli
