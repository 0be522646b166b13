/*
 * Gathers the progress that an operation reports, also from several threads, and draws one line
 * from it. Started sets the totals and the clock, Advanced and Worked update the counts and try to
 * draw, and Finish wipes the line and ends drawing. mutex_ guards the drawing state and the
 * stream; the byte counter of Worked is atomic, so that workers can add to it without waiting.
 */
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

// The verb holds an operand as typed, so it is escaped once here and can be drawn as it is from
// then on.
ProgressLine::ProgressLine(std::string verb, bool enabled)
    : verb_(TerminalText(verb)), out_(stderr), enabled_(enabled && StderrIsTerminal()),
      escapes_(StderrTakesEscapes()), now_(Clock::now)
{
}

ProgressLine::ProgressLine(std::string verb, std::FILE* out, bool escapes, std::function<Clock::time_point()> now)
    : verb_(TerminalText(verb)), out_(out), enabled_(true), escapes_(escapes), now_(std::move(now))
{
}

ProgressLine::~ProgressLine()
{
    Finish();
}

void ProgressLine::Finish()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // A second call, such as the destructor's after an explicit Finish, finds shown_ false and
    // erases nothing.
    if (shown_)
        std::fputs(ClearedLine(shownColumns_, escapes_).c_str(), out_);
    std::fflush(out_);
    shown_ = false;
    shownColumns_ = 0;
    // A later Worked or Advanced still counts, but its Draw returns at once, so the line cannot
    // reappear among other output.
    enabled_ = false;
}

void ProgressLine::Started(std::size_t totalEntries, std::uint64_t totalBytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    totalEntries_ = totalEntries;
    totalBytes_ = totalBytes;
    entriesDone_ = 0;
    bytesOfEntries_ = 0;
    bytesWorked_ = 0;
    start_ = lastDraw_ = now_();
}

void ProgressLine::Advanced(std::size_t entriesDone, std::uint64_t bytesDone)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    entriesDone_ = entriesDone;
    bytesOfEntries_ = bytesDone;
    Draw();
}

void ProgressLine::Worked(std::uint64_t bytes)
{
    // Added before the lock is tried, so that the bytes count even when this call does not draw.
    // Relaxed order is enough, as the counter guards no other data.
    bytesWorked_.fetch_add(bytes, std::memory_order_relaxed);
    // A worker must not wait for terminal output: when the mutex is taken it goes on, and a later
    // call draws its bytes.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock())
        Draw();
}

void ProgressLine::Draw()
{
    if (!enabled_)
        return;
    const Clock::time_point now = now_();
    // Nothing is drawn in the first second, then at most five lines a second. The first test also
    // keeps the divisor of the speed below at 1 or more.
    if (now - start_ < std::chrono::seconds(1) || (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)))
        return;
    lastDraw_ = now;
    shown_ = true;
    // What the workers have read or decoded, or at least what the entries
    // placed in table order hold; never past the total.
    const std::uint64_t worked = std::max(bytesWorked_.load(std::memory_order_relaxed), bytesOfEntries_);
    // With a total of 100, 120 worked and 90 placed, this shows 100; with 30 worked and 50 placed,
    // it shows 50.
    const std::uint64_t bytesDone = std::min(worked, std::max(totalBytes_, bytesOfEntries_));
    const std::size_t entriesDone = entriesDone_;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // TRANSLATORS: the progress line: {0} the command and its operand ("unpack data.kom"), {1} of {2}
    // entries done, {3} of {4} megabytes, {5} megabytes a second.
    const std::string line = Fill(Plural("{0}: {1}/{2} entry, {3}/{4} MB, {5} MB/s",
                                         "{0}: {1}/{2} entries, {3}/{4} MB, {5} MB/s", totalEntries_),
                                  {verb_, std::to_string(entriesDone), std::to_string(totalEntries_),
                                   Megabytes(static_cast<double>(bytesDone)), Megabytes(static_cast<double>(totalBytes_)),
                                   Megabytes(static_cast<double>(bytesDone) / seconds)});
    std::fputs(RedrawnLine(line, shownColumns_, escapes_).c_str(), out_);
    std::fflush(out_);
    shownColumns_ = std::max(shownColumns_, DisplayColumns(line));
}

} // namespace kom::cli
