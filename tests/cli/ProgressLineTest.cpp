// The progress line follows the bytes the workers report, inside one large
// entry too, on a clock the test turns.
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kom::cli {
namespace {

using Clock = ProgressLine::Clock;

// unique_ptr calls this only for a non-null pointer. Its default deleter would use delete on a
// stream that has to be closed with fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class Drawn {
public:
    Drawn() : file_(std::tmpfile()) {}
    std::FILE* file() const { return file_.get(); }
    // Each line drawn so far, in order.
    std::vector<std::string> Lines() const
    {
        // Reading on to EOF leaves the position at the end and lets the stream switch back to
        // writing, so later redraws are appended after what was read here.
        std::fflush(file_.get());
        std::string text;
        std::rewind(file_.get());
        for (int c; (c = std::fgetc(file_.get())) != EOF;)
            text += static_cast<char>(c);
        std::vector<std::string> lines;
        for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
            // A line runs from its "\r" to the next "\r" or escape, less trailing spaces: "\rx:
            // 9/9   \r" gives "x: 9/9", and a stretch of spaces alone gives nothing.
            const std::size_t end = text.find_first_of("\r\033", at + 1);
            const std::string line = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            if (!line.empty() && line.find_first_not_of(' ') != std::string::npos)
                lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return lines;
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
};

TEST(ProgressLineTest, BytesOfEveryWorkerShowBeforeAnyEntryIsPlaced)
{
    Clock::time_point now{};
    Drawn drawn;
    ProgressLine line("pack big", drawn.file(), false, [&] { return now; });
    line.Started(1, 300'000'000);
    line.Worked(10'000'000);
    EXPECT_TRUE(drawn.Lines().empty()) << "nothing in the first second";

    now += std::chrono::seconds(1);
    line.Worked(50'000'000);
    EXPECT_EQ(drawn.Lines(), (std::vector<std::string>{"pack big: 0/1 entry, 60.0/300.0 MB, 60.0 MB/s"}));

    now += std::chrono::milliseconds(100);
    line.Worked(1'000'000);
    EXPECT_EQ(drawn.Lines().size(), 1u) << "at most five redraws a second";

    // Four workers at once: the line adds them all up.
    now += std::chrono::milliseconds(150);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 10; ++k)
                line.Worked(1'000'000);
        });
    // The clock's variable has no lock, so it may move only after the workers that can read it
    // have ended.
    for (std::thread& worker : workers)
        worker.join();
    now += std::chrono::milliseconds(250);
    // Adds no bytes but gives the line a chance to redraw: 10 + 50 + 1 + 40 = 101 MB over 1.5 s is
    // 67.3 MB/s. The 1 MB that was not drawn earlier still counts.
    line.Worked(0);
    const std::vector<std::string> lines = drawn.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "pack big: 0/1 entry, 101.0/300.0 MB, 67.3 MB/s");

    // Never past the total; the entry placed in table order counts whole.
    now += std::chrono::seconds(1);
    // The sum is now 601 MB, held at 300, and the rate uses the held figure: 300 MB over 2.5 s is
    // 120.0 MB/s.
    line.Worked(500'000'000);
    EXPECT_EQ(drawn.Lines().back(), "pack big: 0/1 entry, 300.0/300.0 MB, 120.0 MB/s");
    now += std::chrono::seconds(1);
    line.Advanced(1, 300'000'000);
    EXPECT_EQ(drawn.Lines().back(), "pack big: 1/1 entry, 300.0/300.0 MB, 85.7 MB/s");
}

} // namespace
} // namespace kom::cli
