// Whether a folder merges letter case is asked of the folder itself: a
// real case-folding folder says yes, and two names of one file (links the
// user made) in a folder that keeps case apart never make it say so.
#include "platform/FolderCase.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::WriteFile;

TEST(FolderCaseTest, LinksWhoseNamesDifferInCaseDoNotMakeAFolderMergeCase)
{
    ScratchFolder scratch;
    WriteFile(scratch / "a.txt", "hi");
    fs::create_hard_link(scratch / "a.txt", scratch / "A.TXT");
    WriteFile(scratch / "b", "bee");
    fs::create_symlink("b", scratch / "B");
    EXPECT_FALSE(FolderMergesCase(scratch.path()));
    // The probe leaves nothing behind.
    EXPECT_EQ(test::FolderNames(scratch.path()), (std::vector<std::string>{"A.TXT", "B", "a.txt", "b"}));
}

// A tmpfs mounted with case folding, unmounted again at the end.
class CaseFoldingMount {
public:
    explicit CaseFoldingMount(const fs::path& at) : at_(at)
    {
        fs::create_directory(at_);
        if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "casefold") != 0)
            error_ = std::strerror(errno);
    }
    ~CaseFoldingMount()
    {
        if (error_.empty())
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    CaseFoldingMount(const CaseFoldingMount&) = delete;
    CaseFoldingMount& operator=(const CaseFoldingMount&) = delete;
    const std::string& error() const { return error_; }

private:
    fs::path at_;
    std::string error_;
};

// An empty folder marked to fold case; the reason it could not be, or "".
std::string MarkCaseFolding(const fs::path& folder)
{
    fs::create_directory(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return std::strerror(errno);
    int flags = 0;
    std::string error;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = std::strerror(errno);
    } else {
        flags |= FS_CASEFOLD_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            error = std::strerror(errno);
    }
    ::close(fd);
    return error;
}

TEST(FolderCaseTest, ARealCaseFoldingFolderMergesCase)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a case-folding folder (a tmpfs mounted with casefold) needs root";
    ScratchFolder scratch;
    const CaseFoldingMount mount(scratch / "m");
    if (!mount.error().empty())
        GTEST_SKIP() << "this kernel mounts no case-folding tmpfs (" << mount.error()
                     << "): no real case-merging folder can be made here";
    if (const std::string error = MarkCaseFolding(scratch / "m" / "d"); !error.empty())
        GTEST_SKIP() << "cannot mark a folder to fold case: " << error;
    EXPECT_TRUE(FolderMergesCase(scratch / "m" / "d"));
    EXPECT_TRUE(test::FolderNames(scratch / "m" / "d").empty());
}

} // namespace
} // namespace kom
