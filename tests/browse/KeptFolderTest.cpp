#include "platform/WindowFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kom {
namespace {

namespace fs = std::filesystem;

// A window that closes removes its folder and its note with it.
TEST(KeptFolderTest, AClosedWindowLeavesNothing)
{
    test::ScratchFolder scratch;
    {
        WindowFolder folder(scratch.path());
        test::WriteFile(folder.Path() / "a.txt", "edited");
        KeepWindowFolder(folder.Path(), "the work");
        // Alive: no kept folder to offer.
        EXPECT_TRUE(KeptWindowFolders(scratch.path()).empty());
        KeepWindowFolder(folder.Path(), "");
        KeepWindowFolder(folder.Path(), "again");
    }
    EXPECT_TRUE(test::FolderNames(scratch.path()).empty());
}

#ifndef _WIN32
// A window that holds work and is ended by a signal, or killed outright,
// leaves its folder and note; the next start removes other dead folders but
// not these, lists them with their notes, and removes one when told.
TEST(KeptFolderTest, AKilledWindowsWorkIsKeptUntilTakenOver)
{
    test::ScratchFolder scratch;
    const auto window = [&](int signal, bool keep) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            RemoveWindowFoldersWhenEnded();
            WindowFolder folder(scratch.path());
            test::WriteFile(folder.Path() / "a.txt", "edited");
            if (keep)
                KeepWindowFolder(folder.Path(), "note of " + std::to_string(signal));
            const std::string path = folder.Path().string();
            (void)!write(pipeFds[1], path.data(), path.size());
            close(pipeFds[1]);
            pause();
            _exit(0);
        }
        close(pipeFds[1]);
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        close(pipeFds[0]);
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        return fs::path(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))));
    };
    const fs::path terminated = window(SIGTERM, true);
    const fs::path killed = window(SIGKILL, true);
    const fs::path plain = window(SIGKILL, false);
    EXPECT_TRUE(fs::exists(terminated / "a.txt"));
    EXPECT_TRUE(fs::exists(killed / "a.txt"));

    EXPECT_EQ(RemoveDeadWindowFolders(scratch.path()), 1u);   // the one without work
    EXPECT_FALSE(fs::exists(plain));
    std::vector<KeptWindowFolder> kept = KeptWindowFolders(scratch.path());
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.note < b.note; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].folder, terminated);
    EXPECT_EQ(kept[0].note, "note of 15");
    EXPECT_EQ(kept[1].folder, killed);
    EXPECT_EQ(kept[1].note, "note of 9");

    RemoveKeptWindowFolder(killed);
    RemoveKeptWindowFolder(terminated);
    EXPECT_TRUE(test::FolderNames(scratch.path()).empty());
}
#endif

} // namespace
} // namespace kom
