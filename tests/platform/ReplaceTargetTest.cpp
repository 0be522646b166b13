// What a new archive may replace: a regular file or nothing. Everything else
// is refused before any work, with its kind named; a link is followed, and
// the replacement keeps the old file's mode, owner and group.
#include "platform/Error.h"
#include "platform/ReplaceTarget.h"
#include "platform/TempFile.h"
#include "platform/TempFileRegistry.h"
#include "support/FileEvents.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::FolderNames;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// A socket file at path, bound and closed again: the name stays.
void MakeSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    path.native().copy(address.sun_path, path.native().size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(ReplaceTargetTest, OnlyARegularFileOrANameNothingHasIsATarget)
{
    struct Case {
        std::string typed;                                   // relative to the scratch folder
        std::function<void(const fs::path& scratch)> make;   // what is there first
        std::optional<std::string> refusal;                  // the reason, or a target
        std::string resolved;                                // the target's path, relative
        bool exists = false;
        std::uint64_t otherNames = 0;
    };
    const auto file = [](const fs::path& s) { WriteFile(s / "a.kom", "old"); };
    const Case cases[] = {
        {"a.kom", [](const fs::path&) {}, std::nullopt, "a.kom", false},
        {"a.kom", file, std::nullopt, "a.kom", true},
        {"a.kom", [](const fs::path& s) { fs::create_directory(s / "a.kom"); }, "cannot write: is a folder"},
        {"a.kom", [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "a.kom").c_str(), 0644), 0); },
         "cannot write: is a named pipe"},
        {"a.kom", [](const fs::path& s) { MakeSocket(s / "a.kom"); }, "cannot write: is a socket"},
        {"a.kom", [](const fs::path& s) { fs::create_symlink("/dev/null", s / "a.kom"); }, "cannot write: is a device"},
        {"a.kom", [](const fs::path& s) { fs::create_symlink("gone.kom", s / "a.kom"); },
         "cannot write: is a link that names no file"},
        {"a.kom", [](const fs::path& s) { fs::create_symlink("sub", s / "a.kom"); fs::create_directory(s / "sub"); },
         "cannot write: is a folder"},
        // A link to a regular file: the file it names is the target.
        {"a.kom",
         [](const fs::path& s) {
             fs::create_directory(s / "store");
             WriteFile(s / "store" / "real.kom", "old");
             fs::create_symlink("store/real.kom", s / "a.kom");
         },
         std::nullopt, "store/real.kom", true},
        // Other names of the same file.
        {"a.kom",
         [](const fs::path& s) {
             WriteFile(s / "a.kom", "old");
             fs::create_hard_link(s / "a.kom", s / "b.kom");
             fs::create_hard_link(s / "a.kom", s / "c.kom");
         },
         std::nullopt, "a.kom", true, 2},
        // Typed as a folder: refused whatever is there.
        {"a.kom/", file, "cannot write: ends in a separator"},
        {"gone/", [](const fs::path&) {}, "cannot write: ends in a separator"},
        {"a.kom/.", file, "cannot write: is a folder"},
        {".", [](const fs::path&) {}, "cannot write: is a folder"},
        {"..", [](const fs::path&) {}, "cannot write: is a folder"},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        c.make(scratch.path());
        const fs::path typed = scratch / c.typed;
        SCOPED_TRACE(c.typed + (c.refusal ? " -> " + *c.refusal : ""));
        try {
            const ReplaceTarget target = FindReplaceTarget(typed);
            ASSERT_FALSE(c.refusal) << "not refused";
            EXPECT_EQ(target.path, c.resolved == c.typed ? typed : fs::canonical(scratch / c.resolved));
            EXPECT_EQ(target.exists, c.exists);
            EXPECT_EQ(target.otherNames, c.otherNames);
        } catch (const Error& error) {
            ASSERT_TRUE(c.refusal) << "refused: " << error.what();
            EXPECT_EQ(error.path(), typed);
            EXPECT_EQ(error.reason(), *c.refusal);
        }
    }
}

// Replaces target (made by make) through a temporary file holding "new".
ReplaceTarget ReplaceThroughTemp(const fs::path& typed)
{
    const ReplaceTarget target = FindReplaceTarget(typed);
    TempFile temp = TempFile::Create(target.path.parent_path(), "a.kom", typed);
    temp.file().Write("new", 3);
    temp.CommitReplacing(target);
    return target;
}

TEST(ReplaceTargetTest, TheNewFileTakesTheOldOnesModeOwnerAndGroup)
{
    // Set-user-ID and set-group-ID survive only when the owner is set before
    // the mode: changing the owner clears them.
    for (const mode_t mode : {0600, 0640, 0444, 0755, 04755, 02755, 06750}) {
        ScratchFolder scratch;
        const fs::path archive = scratch / "a.kom";
        WriteFile(archive, "old");
        // Another owner and group where the process may give files away;
        // before the mode, which the change of owner would clear.
        const bool privileged = ::geteuid() == 0;
        if (privileged)
            ASSERT_EQ(::chown(archive.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(archive.c_str(), mode), 0);
        ReplaceThroughTemp(archive);
        struct stat info {};
        ASSERT_EQ(::stat(archive.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        if (privileged) {
            EXPECT_EQ(info.st_uid, 65534u);
            EXPECT_EQ(info.st_gid, 65534u);
        }
        EXPECT_EQ(ReadFile(archive), "new");
        EXPECT_EQ(FolderNames(scratch.path()), std::vector<std::string>{"a.kom"});
    }
}

// A co-user of the folder may swap the temporary file for a link in any
// moment after it is made: the mode, owner and group go through the open
// file, so no file the link names (as root: any file) is given them. The
// moment held here is the last one, between the close and the rename, for
// every way of committing.
TEST(ReplaceTargetTest, ATemporaryFileSwappedForALinkGivesNoOtherFileItsModeOrOwner)
{
    enum class Commit { Replacing, AsNew, As };
    for (const Commit commit : {Commit::Replacing, Commit::AsNew, Commit::As}) {
        ScratchFolder scratch;
        const fs::path archive = scratch / "a.kom";
        const fs::path victim = scratch / "victim";
        WriteFile(victim, "secret");
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        if (commit == Commit::Replacing) {
            WriteFile(archive, "old");
            if (::geteuid() == 0)
                ASSERT_EQ(::chown(archive.c_str(), 4242, 4242), 0);
            ASSERT_EQ(::chmod(archive.c_str(), 0664), 0);
        }
        const ReplaceTarget target = FindReplaceTarget(archive);
        TempFile temp = TempFile::Create(scratch.path(), "a.kom", archive);
        temp.file().Write("new", 3);
        test::FileEvents files;
        const fs::path temporary = temp.path();
        files.beforeCommit = [&](const fs::path&) {
            fs::remove(temporary);
            fs::create_symlink(victim, temporary);
        };
        if (commit == Commit::Replacing)
            temp.CommitReplacing(target);
        else if (commit == Commit::AsNew)
            EXPECT_TRUE(temp.CommitAsNew(archive));
        else
            temp.CommitAs(archive);
        struct stat info {};
        ASSERT_EQ(::stat(victim.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << static_cast<int>(commit);
        EXPECT_EQ(info.st_uid, ::geteuid()) << static_cast<int>(commit);
        EXPECT_EQ(ReadFile(victim), "secret");
    }
}

TEST(ReplaceTargetTest, ALinkStaysALinkAndOtherHardLinksKeepTheOldContent)
{
    ScratchFolder scratch;
    fs::create_directory(scratch / "store");
    WriteFile(scratch / "store" / "real.kom", "old");
    fs::create_symlink("store/real.kom", scratch / "a.kom");
    fs::create_hard_link(scratch / "store" / "real.kom", scratch / "store" / "other.kom");

    const ReplaceTarget target = ReplaceThroughTemp(scratch / "a.kom");
    EXPECT_EQ(target.otherNames, 1u);
    EXPECT_TRUE(fs::is_symlink(scratch / "a.kom"));
    EXPECT_EQ(fs::read_symlink(scratch / "a.kom"), "store/real.kom");
    EXPECT_EQ(ReadFile(scratch / "store" / "real.kom"), "new");
    EXPECT_EQ(ReadFile(scratch / "store" / "other.kom"), "old");
    EXPECT_EQ(FolderNames(scratch.path()), (std::vector<std::string>{"a.kom", "store"}));
    EXPECT_EQ(FolderNames(scratch / "store"), (std::vector<std::string>{"other.kom", "real.kom"}));
}

TEST(TempFileRegistryTest, RegisteredFilesAreRemovedAndGivenBackPlacesAreNot)
{
    ScratchFolder scratch;
    TempFile kept = TempFile::Create(scratch.path(), "kept", scratch / "kept");
    std::optional<TempFile> dropped(TempFile::Create(scratch.path(), "dropped", scratch / "dropped"));
    TempFile committed = TempFile::Create(scratch.path(), "committed", scratch / "committed");
    committed.CommitAs(scratch / "committed");
    const fs::path droppedPath = dropped->path();
    dropped.reset();
    // A file of the user's that took a dropped temporary file's name later.
    WriteFile(droppedPath, "the user's");
    ASSERT_EQ(FolderNames(scratch.path()).size(), 3u);

    RemoveRegisteredTempFiles();
    EXPECT_FALSE(fs::exists(kept.path()));
    EXPECT_EQ(ReadFile(droppedPath), "the user's");
    EXPECT_EQ(ReadFile(scratch / "committed"), "");
}

} // namespace
} // namespace kom
