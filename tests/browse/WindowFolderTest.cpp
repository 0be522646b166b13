/*
 * Checks the life of a window's temporary folder: made under a given parent, removed with its
 * owner object, and otherwise cleaned up by a later sweep or by a signal handler. The first test
 * stays in one process and relies on scope. The other two, for POSIX only, fork a child that owns
 * a folder, reports through a pipe when it is ready and then sleeps until the parent kills it. The
 * parent then judges the result by what is left in the scratch folder.
 */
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

TEST(WindowFolderTest, OwnerOnlyWhileTheWindowLivesAndGoneAfter)
{
    test::ScratchFolder scratch;
    fs::path path;
    {
        WindowFolder folder(scratch.path());
        path = folder.Path();
        EXPECT_EQ(path.parent_path(), scratch.path());
        EXPECT_EQ(path.filename().string().rfind(kWindowFolderPrefix, 0), 0u);
        EXPECT_TRUE(fs::is_directory(path));
#ifndef _WIN32
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
#endif
        fs::create_directory(path / "sub");
        test::WriteFile(path / "sub" / "deep.txt", "x");
        test::WriteFile(path / "a.txt", "y");
        // A live folder, also of this process, is left alone.
        EXPECT_EQ(RemoveDeadWindowFolders(scratch.path()), 0u);
        EXPECT_TRUE(fs::exists(path / "a.txt"));
        WindowFolder second(scratch.path());
        // Two windows under one parent must get distinct folders, even within one process.
        EXPECT_NE(second.Path(), path);
    }
    EXPECT_FALSE(fs::exists(path));
    // An empty parent also shows that no marker file stays behind next to either folder.
    EXPECT_TRUE(test::FolderNames(scratch.path()).empty());
}

#ifndef _WIN32
// A window killed outright leaves its folder; the next start removes it,
// and only it: a live window's folder and folders of other programs stay.
TEST(WindowFolderTest, AKilledWindowsFolderIsRemovedAtTheNextStart)
{
    test::ScratchFolder scratch;
    fs::create_directory(scratch / "komview-notours");   // a window folder without its marker: dead
    fs::create_directory(scratch / "other");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        WindowFolder folder(scratch.path());
        test::WriteFile(folder.Path() / "opened.txt", "z");
        // The path is sent only after opened.txt is written, so the parent's read also tells it
        // that the folder is complete.
        const std::string path = folder.Path().string();
        (void)!write(pipeFds[1], path.data(), path.size());
        close(pipeFds[1]);
        pause();
        _exit(0);
    }
    // With the parent's own write end closed, read returns 0 if the child dies early, instead of
    // blocking forever.
    close(pipeFds[1]);
    char buffer[4096];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    ASSERT_GT(n, 0);
    const fs::path dead(std::string(buffer, static_cast<std::size_t>(n)));
    WindowFolder live(scratch.path());
    // Alive in another process: kept.
    EXPECT_EQ(RemoveDeadWindowFolders(scratch.path()), 1u);   // the one without a marker
    EXPECT_TRUE(fs::exists(dead / "opened.txt"));
    kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure the child has really ended before the next sweep judges its folder.
    waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(dead / "opened.txt"));
    EXPECT_EQ(RemoveDeadWindowFolders(scratch.path()), 1u);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(dead.string() + std::string(kWindowFolderMarker)));
    EXPECT_TRUE(fs::exists(live.Path()));
    EXPECT_TRUE(fs::exists(scratch / "other"));
    EXPECT_FALSE(fs::exists(scratch / "komview-notours"));
}

// Ended by a signal: the folder goes, however deep, and the process ends
// by that signal.
TEST(WindowFolderTest, ASignalRemovesTheFolder)
{
    test::ScratchFolder scratch;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Called after the fork, so the test process keeps its own signal handling.
        RemoveWindowFoldersWhenEnded();
        WindowFolder folder(scratch.path());
        fs::path deep = folder.Path();
        for (int i = 0; i < 5; ++i) {
            deep /= "d" + std::to_string(i);
            fs::create_directory(deep);
            for (int f = 0; f < 60; ++f)
                test::WriteFile(deep / ("file-with-a-long-name-" + std::to_string(f)), "x");
        }
        // The link may dangle for now, as the parent makes its target. Removal must delete the
        // link itself and not follow it, which keep.txt proves at the end.
        fs::create_directory_symlink(scratch.path() / "outside", folder.Path() / "link");
        (void)!write(pipeFds[1], "x", 1);
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    fs::create_directory(scratch / "outside");
    test::WriteFile(scratch / "outside" / "keep.txt", "k");
    char c;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    close(pipeFds[0]);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // A handler that cleaned up and then called exit would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"outside"}));
    EXPECT_TRUE(fs::exists(scratch / "outside" / "keep.txt"));
}
#endif

} // namespace
} // namespace kom
