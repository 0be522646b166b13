/*
 * Draws a progress line on stderr and erases it again. Started sets the totals and the starting
 * time, Advanced redraws from them at a limited rate, and Finish erases the line and ends drawing
 * for good.
 */
#include "cli/ProgressLine.h"

#include "cli/TerminalText.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define KOM_ISATTY _isatty
#define KOM_FILENO _fileno
#else
#include <unistd.h>
#define KOM_ISATTY isatty
#define KOM_FILENO fileno
#endif

namespace kom::cli {

bool StderrIsTerminal()
{
    return KOM_ISATTY(KOM_FILENO(stderr)) != 0;
}

// The verb can hold an operand as typed, so it is escaped once here and printed as it is later.
ProgressLine::ProgressLine(std::string verb, bool enabled)
    : verb_(TerminalText(verb)), enabled_(enabled && StderrIsTerminal())
{
}

ProgressLine::~ProgressLine()
{
    Finish();
}

void ProgressLine::Finish()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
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
    // With calls at 0.5, 1.1, 1.2 and 1.4 seconds, only those at 1.1 and 1.4 draw. The one-second
    // wait also keeps the divisor of the speed below from being near zero.
    if (now - start_ < std::chrono::seconds(1) || (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)))
        return;
    lastDraw_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[K%s: %zu/%zu entries, %.1f/%.1f MB, %.1f MB/s", verb_.c_str(), entriesDone,
                 totalEntries_, static_cast<double>(bytesDone) / 1e6, static_cast<double>(totalBytes_) / 1e6,
                 static_cast<double>(bytesDone) / 1e6 / seconds);
    std::fflush(stderr);
}

} // namespace kom::cli
