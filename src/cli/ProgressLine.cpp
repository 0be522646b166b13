#include "cli/ProgressLine.h"

#include "cli/Console.h"
#include "cli/LineRedraw.h"
#include "cli/TerminalText.h"

#include <algorithm>
#include <cstdio>

namespace kom::cli {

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
    char counts[128];
    std::snprintf(counts, sizeof counts, ": %zu/%zu entries, %.1f/%.1f MB, %.1f MB/s", entriesDone, totalEntries_,
                  static_cast<double>(bytesDone) / 1e6, static_cast<double>(totalBytes_) / 1e6,
                  static_cast<double>(bytesDone) / 1e6 / seconds);
    const std::string line = verb_ + counts;
    std::fputs(RedrawnLine(line, shownColumns_, escapes_).c_str(), stderr);
    std::fflush(stderr);
    shownColumns_ = std::max(shownColumns_, DisplayColumns(line));
}

} // namespace kom::cli
