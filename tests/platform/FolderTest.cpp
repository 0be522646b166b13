// A folder held open: its files read through it whatever happens to its
// path, and walks below it that follow no link put in a folder's place,
// hold a bounded number of descriptors at any depth, and stop where the
// tree was moved under them.
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "support/FileEvents.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;

// Makes a chain of depth folders named name below folder, through
// descriptors (it may end deeper than any path the system takes), with a
// file in each; returns the descriptor of the deepest, owned by the caller.
int MakeChain(const fs::path& folder, const std::string& name, int depth)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = inner;
        const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
        ::close(file);
    }
    return fd;
}

// Files the folder at path holds: what a walk that strays there would count.
void MakeDecoy(const fs::path& path)
{
    fs::create_directories(path);
    for (int i = 0; i < 7; ++i)
        test::WriteFile(path / ("decoy" + std::to_string(i)), "not below the folder walked");
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        (void)entry, ++count;
    return count;
}

TEST(FolderTest, AWalkCountsFilesAtAnyDepthWithBoundedDescriptors)
{
    test::ScratchFolder scratch;
    fs::create_directories(scratch / "top" / "sub" / "wide");
    MakeDecoy(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", scratch / "top" / "sub" / "to-a-folder");  // not walked
    test::WriteFile(scratch / "elsewhere-file", "x");
    fs::create_symlink(scratch / "elsewhere-file", scratch / "top" / "sub" / "to-a-file");         // counted
    fs::create_symlink(scratch / "nowhere", scratch / "top" / "sub" / "dangling");                  // not counted
    // A sub-folder taken by its link, as the listing reaches it.
    fs::create_directory_symlink(scratch / "top" / "sub", scratch / "top" / "link-to-sub");
    // 1,000 levels (past the longest path) and 300 folders side by side.
    ::close(MakeChain(scratch / "top" / "sub", "level-" + std::string(10, 'd'), 1000));
    for (int i = 0; i < 300; ++i)
        ::close(MakeChain(scratch / "top" / "sub" / "wide", "w" + std::to_string(i), 1));
    const std::size_t expected = 1000 + 300 + 1;

    // Too few descriptors for one a level: the walk must hold only its window.
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const std::shared_ptr<const Folder> top = Folder::Open(scratch / "top");
    struct rlimit lowered = limit;
    lowered.rlim_cur = OpenDescriptors() + Folder::kWalkDescriptors;   // counted with its own listing's

    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::size_t counted = top->FilesBelow("sub");
    const std::size_t throughLink = top->FilesBelow("link-to-sub");
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(throughLink, expected);
    EXPECT_EQ(top->FilesBelow("missing"), 0u);
}

TEST(FolderTest, AWalkFollowsNoLinkPutInAFoldersPlaceAndStopsWhereTheTreeWasMoved)
{
    // Each folder of the tree holds one file, the decoys seven: a walk that
    // counts as many files as it read folders read none but the tree's.
    struct Case {
        const char* what;
        int depth;   // of the chain sub/c/c/...
        // Done once the folder of this depth is read, in the chain at chain.
        void (*change)(const fs::path& scratch, const fs::path& chain);
    };
    const Case cases[] = {
        {"a folder swapped for a link to another", 3,
         [](const fs::path& scratch, const fs::path& chain) {
             // chain is sub/c/c: its inner folder c goes, a link comes.
             fs::remove_all(chain / "c");
             fs::create_directory_symlink(scratch / "elsewhere", chain / "c");
         }},
        {"a folder the walk has left moved elsewhere", static_cast<int>(Folder::kWalkDescriptors) + 6,
         [](const fs::path& scratch, const fs::path&) {
             // sub/c/c/c/c and all below into elsewhere: the way back up
             // through ".." leads into elsewhere, not to sub/c/c/c.
             fs::rename(scratch / "sub" / "c" / "c" / "c" / "c", scratch / "elsewhere" / "c");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder scratch;
        fs::create_directories(scratch / "sub");
        MakeDecoy(scratch / "elsewhere");
        ::close(MakeChain(scratch / "sub", "c", 1));
        ::close(MakeChain(scratch / "sub" / "c", "c", c.depth - 1));
        for (const char* decoy : {"y1", "y2", "y3", "y4", "y5", "y6", "y7", "y8"}) {
            // Beside the chain's third level, walked before or after it; the
            // same names beside sub, where a walk lost on its way back
            // would look for them.
            ::close(MakeChain(scratch / "sub" / "c" / "c", decoy, 1));
            MakeDecoy(scratch / decoy);
        }
        fs::path chain = scratch / "sub";
        for (int i = 0; i < c.depth - 1; ++i)
            chain /= "c";

        std::vector<fs::path> read;
        test::FileEvents events;
        events.onFolderRead = [&](const fs::path& folder) {
            read.push_back(folder);
            if (folder == chain)
                c.change(scratch.path(), chain);
        };
        const std::size_t counted = Folder::Open(scratch.path())->FilesBelow("sub");
        EXPECT_NE(std::find(read.begin(), read.end(), chain), read.end());
        // sub itself holds no file.
        EXPECT_EQ(counted, read.size() - 1);
    }
}

TEST(FolderTest, FilesAreReadThroughTheFolderWhateverBecomesOfItsPath)
{
    test::ScratchFolder scratch;
    fs::create_directories(scratch / "data");
    test::WriteFile(scratch / "data" / "a.txt", "the folder opened");
    const std::shared_ptr<const Folder> folder = Folder::Open(scratch / "data");
    fs::rename(scratch / "data", scratch / "moved");
    fs::create_directories(scratch / "other");
    test::WriteFile(scratch / "other" / "a.txt", "another folder");
    fs::create_directory_symlink(scratch / "other", scratch / "data");

    File file = File::OpenRead(*folder, "a.txt");
    std::string text(64, '\0');
    text.resize(file.Read(text.data(), text.size()));
    EXPECT_EQ(text, "the folder opened");
    ASSERT_EQ(folder->List().size(), 1u);
    EXPECT_EQ(folder->List()[0].path, scratch / "data" / "a.txt");   // named as it was opened
    try {
        File::OpenRead(*folder, "missing.txt");
        ADD_FAILURE() << "a missing file was opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "data" / "missing.txt");
    }
}

} // namespace
} // namespace kom
