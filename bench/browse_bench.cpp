// Drives the archive browser's model as a window would, without one, and
// prints how long each step takes (bench/browse_bench.py runs it).
//
//   kom_browse_bench open ARCHIVE    opens until the rows can be drawn, then ends
//   kom_browse_bench check ARCHIVE   opens and waits for the background check
//   kom_browse_bench steps ARCHIVE   sorts by each column, both ways, and types filters
//
// Each line printed is "name seconds" (and more fields for some).
#include "browse/BrowseModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Window {
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    kom::browse::BrowseModel model{[this] {
        {
            const std::lock_guard lock(mutex);
            wake = true;
        }
        woken.notify_one();
        return true;
    }};

    void WaitForCheck()
    {
        while (model.Check().state == kom::browse::CheckProgress::State::Running) {
            std::unique_lock lock(mutex);
            woken.wait(lock, [this] { return wake; });
            wake = false;
            lock.unlock();
            model.Arrived();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kom_browse_bench open|check|steps ARCHIVE\n");
        return 2;
    }
    const std::string mode = argv[1];
    Window window;
    kom::browse::BrowseModel& model = window.model;
    const Clock::time_point start = Clock::now();
    if (!model.Open(argv[2])) {
        std::fprintf(stderr, "%s\n", model.OpenFailure().c_str());
        return 1;
    }
    // What a window draws first: the rows in view and the status line.
    for (std::size_t r = 0; r < std::min<std::size_t>(model.RowCount(), 40); ++r)
        for (std::size_t c = 0; c < kom::browse::kColumnCount; ++c)
            (void)model.CellText(r, static_cast<kom::browse::Column>(c));
    (void)model.StatusText();
    std::printf("open %.4f rows %zu\n", Since(start), model.RowCount());
    if (mode == "open") {
        model.CancelWork();
        return 0;
    }
    if (mode == "check") {
        const Clock::time_point opened = Clock::now();
        window.WaitForCheck();
        std::printf("checked-after-open %.4f\n", Since(opened));
        std::printf("check %.4f bytes %llu damaged %zu\n", Since(start),
                    static_cast<unsigned long long>(model.Check().bytesTotal), model.Check().damaged);
        return model.Check().state == kom::browse::CheckProgress::State::Done ? 0 : 1;
    }
    window.WaitForCheck();   // the check column's verdicts, and no check competing for the cores
    using kom::browse::Column;
    for (const Column column : {Column::Name, Column::Size, Column::Packed, Column::Ratio, Column::Time, Column::Check}) {
        const std::string title = kom::browse::ColumnTitle(column);
        Clock::time_point t = Clock::now();
        model.ClickHeader(column);
        std::printf("sort-%s %.4f\n", title.c_str(), Since(t));
        t = Clock::now();
        model.ClickHeader(column);
        std::printf("reverse-%s %.4f\n", title.c_str(), Since(t));
        t = Clock::now();
        model.ClickHeader(column);
        std::printf("table-order-%s %.4f\n", title.c_str(), Since(t));
    }
    // Typing "Texture_12" into the filter, sorted by name: each keystroke narrows.
    model.ClickHeader(Column::Name);
    std::string typed;
    for (const char c : std::string("Texture_12")) {
        typed += c;
        const Clock::time_point t = Clock::now();
        model.SetFilter(typed);
        std::printf("keystroke-%s %.4f shown %zu\n", typed.c_str(), Since(t), model.RowCount());
    }
    // Back to nothing at once (a widening), then a pattern.
    Clock::time_point t = Clock::now();
    model.SetFilter("");
    std::printf("clear-filter %.4f shown %zu\n", Since(t), model.RowCount());
    t = Clock::now();
    model.SetFilter("*7.*");
    std::printf("pattern-keystroke %.4f shown %zu\n", Since(t), model.RowCount());
    t = Clock::now();
    model.SelectAll();
    std::printf("select-all %.4f\n", Since(t));
    return 0;
}
