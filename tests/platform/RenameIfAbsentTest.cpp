// The rename that leaves an existing name alone, also where the file system
// has no such rename and a hard link stands in for it: the system's
// no-replace rename is refused here (seccomp, in a child process of its
// own), as such a file system refuses it.
#include "platform/FileSystem.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kom {
namespace {

namespace fs = std::filesystem;

// Makes renameat2 fail with EINVAL in this process, as on a file system
// without it; every other call goes on.
bool RefuseRenameat2()
{
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(RenameIfAbsentTest, TheHardLinkThatStandsInForTheRenameReplacesNothingAndLeavesNoTemporary)
{
    struct Case {
        const char* what;
        bool targetThere;
        bool renamed;        // returned
    };
    for (const Case& c : {Case{"a new name", false, true}, Case{"a name in use", true, false}}) {
        SCOPED_TRACE(c.what);
        test::ScratchFolder scratch;
        test::WriteFile(scratch / ".t.tmp", "new");
        if (c.targetThere)
            test::WriteFile(scratch / "target", "there before");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No gtest here: the outcome is the exit status.
            if (!RefuseRenameat2())
                ::_exit(3);
            try {
                ::_exit(RenameIfAbsent(scratch / ".t.tmp", scratch / "target") ? 0 : 1);
            } catch (...) {
                ::_exit(2);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "seccomp is not available here";
        EXPECT_EQ(WEXITSTATUS(status), c.renamed ? 0 : 1);
        EXPECT_EQ(test::ReadFile(scratch / "target"), c.targetThere ? "there before" : "new");
        // Gone once it has its name; left to its owner where it has none.
        EXPECT_EQ(NameInUse(scratch / ".t.tmp"), !c.renamed);
    }
}

} // namespace
} // namespace kom
