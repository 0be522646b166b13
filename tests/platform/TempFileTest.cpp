/*
 * Follows a temporary file from creation in the target's folder, through writing, to one of its
 * ends: renamed to the target's name, refused because that name is taken, or dropped and removed.
 * The tests that touch the disk judge the outcome by the folder's listing and the target's bytes,
 * often after the TempFile has left its scope, so the block that holds each one is part of the
 * check. Two further tables settle which names count as temporary and when the stamp reported for
 * a replaced target matches what is there.
 */
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ReplaceTarget.h"
#include "platform/TempFile.h"
#include "platform/Utf8Path.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::FolderNames;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

std::string Written(TempFile& temp, const std::string& bytes)
{
    temp.file().Write(bytes.data(), bytes.size());
    return bytes;
}

TEST(TempFileTest, EveryWayOutLeavesTheTargetWholeOrAsItWas)
{
    // How each life of a temporary file ends, and what the folder holds then.
    enum class End { Dropped, Committed, CommitFailed, Thrown };
    struct Case {
        End end;
        std::vector<std::string> left;   // the folder's names afterwards
        // Empty where the target is a folder, which has no bytes to compare.
        std::string target;              // the target's bytes afterwards
    };
    const Case cases[] = {
        {End::Dropped, {"target"}, "old"},
        {End::Thrown, {"target"}, "old"},
        {End::Committed, {"target"}, "new"},
        // The target is a folder that is not empty: the rename cannot replace it.
        {End::CommitFailed, {"target"}, ""},
    };
    for (const Case& c : cases) {
        ScratchFolder scratch;
        const fs::path target = scratch / "target";
        if (c.end == End::CommitFailed) {
            fs::create_directory(target);
            WriteFile(target / "inside", "x");
        } else {
            WriteFile(target, "old");
        }
        try {
            // Declared inside the try so that its destructor has run, by normal exit or by
            // unwinding, before the folder is listed below.
            TempFile temp = TempFile::Create(scratch.path(), "target", target);
            // The target and the temporary file: the new content has a name of its own beside the
            // target until the commit.
            EXPECT_EQ(FolderNames(scratch.path()).size(), 2u);
            Written(temp, "new");
            if (c.end == End::Committed || c.end == End::CommitFailed)
                temp.CommitAs(target);
            // A Dropped case takes neither branch and simply reaches the end of the scope
            // uncommitted.
            if (c.end == End::Thrown)
                throw Error(target, "a failure on the way");
            // Reached by CommitFailed only if CommitAs returned instead of throwing.
            EXPECT_NE(c.end, End::CommitFailed) << "committing over a folder must fail";
        } catch (const Error& error) {
            // A failed commit has to name the target the caller knows, not the temporary file.
            EXPECT_EQ(error.path(), target);
        }
        EXPECT_EQ(FolderNames(scratch.path()), c.left) << static_cast<int>(c.end);
        if (!c.target.empty())
            EXPECT_EQ(ReadFile(target), c.target) << static_cast<int>(c.end);
    }
}

TEST(TempFileTest, NamesAreFreshHiddenAndFitTheFileSystem)
{
    ScratchFolder scratch;
    std::vector<std::string> names;
    {
        TempFile a = TempFile::Create(scratch.path(), "x.Kom", scratch / "x.Kom");
        // Same folder and stem as the first, and both exist at once, so only the drawn part can
        // keep the names apart.
        TempFile b = TempFile::Create(scratch.path(), "x.Kom", scratch / "x.Kom");
        TempFile c = TempFile::Create(scratch.path(), "名字", scratch / "名字");
        // Listed while all three are alive; the block's end removes them, which the check after it
        // relies on.
        names = FolderNames(scratch.path());
        ASSERT_EQ(names.size(), 3u);
        EXPECT_NE(a.path(), b.path());
        for (const std::string& name : names) {
            EXPECT_EQ(name.front(), '.') << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
            EXPECT_TRUE(IsValidUtf8(name)) << name;
            EXPECT_TRUE(IsTempFileName(name)) << name;
        }
    }
    EXPECT_TRUE(FolderNames(scratch.path()).empty());

    // A stem too long for one name is cut at a character boundary.
    const std::string stem = std::string(250, 'a') + "名字名字";
    // The stem is 250 + 4 * 3 = 262 bytes, already over the 255 allowed, and the two dots, ten
    // drawn characters and "tmp" with its dot still have to fit.
    TempFile temp = TempFile::Create(scratch.path(), stem, scratch / "long");
    const std::string name = Utf8FromPath(temp.path().filename());
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(name)) << name;
    EXPECT_TRUE(IsTempFileName(name)) << name;
}

// The accepted form is a dot, a stem of at least one character, a dot, ten lower-case letters or
// digits, and ".tmp". The stem may hold dots itself, as in ".data.Kom.0123456789.tmp", so the ten
// characters are the ones just before the ending.
TEST(TempFileTest, OnlyNamesOfTheTemporaryFormAreTakenForTemporaryFiles)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {".kom-unpack.a1b2c3d4e5.tmp", true},
        {".data.Kom.0123456789.tmp", true},
        {".kom-pack.zzzzzzzzzz.tmp", true},
        {".名字.abcdefghij.tmp", true},
        {"kom-pack.abcdefghij.tmp", false},      // not hidden
        {"..abcdefghij.tmp", false},              // no stem
        {".x.abcdefghi.tmp", false},              // nine letters
        {".x.abcdefghijk.tmp", false},            // eleven: the dot is not where it belongs
        {".x.ABCDEFGHIJ.tmp", false},             // capitals are never drawn
        {".x.abcdefghij.TMP", false},
        {".x.abcdefghij.tmp~", false},
        {".x-abcdefghij.tmp", false},
        {"notes.tmp", false},
        {".tmp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTempFileName(c.name), c.temporary) << c.name;
}

TEST(TempFileTest, AFolderThatCannotHoldItIsReportedAsTheTarget)
{
    ScratchFolder scratch;
    const fs::path missing = scratch / "missing";
    try {
        // The third argument is the path that errors report, which is why the catch below expects
        // the target and not a temporary name.
        TempFile::Create(missing, "a.Kom", missing / "a.Kom");
        FAIL() << "created a file in a folder that does not exist";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), missing / "a.Kom");
        EXPECT_FALSE(error.reason().empty());
    }
    // Create must not make the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(TempFileTest, CommitAsNewNeverReplacesAFileThatAppeared)
{
    // A file may appear between the check and the rename: the rename itself
    // must refuse to replace it.
    ScratchFolder scratch;
    {
        TempFile output = TempFile::Create(scratch.path(), "t", scratch / "target");
        output.file().Write("new", 3);
        // Written after Create, so the name was still free when the work began.
        WriteFile(scratch / "target", "appeared meanwhile");
        // A name in use is an ordinary result, returned as false and not thrown; the temporary
        // file stays with output, whose destructor removes it.
        EXPECT_FALSE(output.CommitAsNew(scratch / "target"));
    }
    EXPECT_EQ(ReadFile(scratch / "target"), "appeared meanwhile");
    EXPECT_EQ(FolderNames(scratch.path()), std::vector<std::string>{"target"}); // temporary removed
    {
        TempFile output = TempFile::Create(scratch.path(), "t", scratch / "fresh");
        output.file().Write("new", 3);
        EXPECT_TRUE(output.CommitAsNew(scratch / "fresh"));
    }
    // Read after output is destroyed: once committed, the file no longer goes away with the
    // object.
    EXPECT_EQ(ReadFile(scratch / "fresh"), "new");
}

// The stamp a replace reports is the file's as the rename left it, unless
// another program wrote or replaced it right after: then it matches
// nothing there, and the window that keeps it notices the change.
TEST(TempFileTest, TheCommittedStampIsTheFilesOnlyWhileNobodyElseWroteIt)
{
    const struct {
        const char* label;
        // Plays the other program, run after the rename and before the stamp is settled.
        void (*outside)(const fs::path& target, const fs::path& folder);
        bool ours;
    } cases[] = {
        {"nobody", [](const fs::path&, const fs::path&) {}, true},
        {"appended", [](const fs::path& target, const fs::path&) { WriteFile(target, "new bytes, and more"); }, false},
        {"replaced",
         [](const fs::path& target, const fs::path& folder) {
             // Both contents are 9 bytes, so a stamp that compared sizes alone would take this
             // file for ours.
             WriteFile(folder / "other", "new bytes");   // the same size
             fs::rename(folder / "other", target);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        const fs::path target = scratch / "target";
        WriteFile(target, "old");
        TempFile temp = TempFile::Create(scratch.path(), "target", target);
        Written(temp, "new bytes");
        temp.Finish();
        // Taken under the temporary name, before the rename, as the record of what was written.
        const std::optional<FileStamp> written = StampOf(temp.path());
        ASSERT_TRUE(written);
        // Renamed by hand rather than by a commit, to open the gap in which outside can act.
        fs::rename(temp.path(), target);
        c.outside(target, scratch.path());
        const FileStamp stamp = CommittedStamp(written, target);
        // When someone else wrote the file, the stamp must differ from the one now there;
        // returning the target's current stamp would hide the change.
        EXPECT_EQ(stamp == StampOf(target), c.ours);
    }
    // Through the commit itself.
    ScratchFolder scratch;
    WriteFile(scratch / "target", "old");
    TempFile temp = TempFile::Create(scratch.path(), "target", scratch / "target");
    Written(temp, "new");
    const FileStamp committed = temp.CommitReplacing(FindReplaceTarget(scratch / "target"));
    EXPECT_EQ(committed, StampOf(scratch / "target"));
    EXPECT_EQ(ReadFile(scratch / "target"), "new");
}

} // namespace
} // namespace kom
