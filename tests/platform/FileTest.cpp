// An archive's data is sent on to the device while it is still being
// appended to: starting that writeback must leave every byte, and the place
// the next append goes, as they were, wherever the range lies. A copy from
// a file that holds less than asked for fails naming that file.
#include "platform/Error.h"
#include "platform/File.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace kom {
namespace {

using test::ScratchFolder;

TEST(FileTest, StartingAWritebackLeavesTheBytesAndTheAppendPlaceAsTheyWere)
{
    ScratchFolder scratch;
    test::WriteFile(scratch / "source", "defghi");
    const File source = File::OpenRead(scratch / "source");
    {
        File file = File::CreateNew(scratch / "file");
        unsigned char buffer[2];   // smaller than a copy: taken in turns
        file.Write("abc", 3);
        file.StartWriteback(0, 3);                 // all written so far
        file.AppendFrom(source, 0, 3, buffer);
        file.StartWriteback(1, 1);                 // inside
        file.StartWriteback(3, 1 << 20);           // past the end
        file.StartWriteback(1 << 20, 1 << 20);     // wholly beyond it
        file.AppendFrom(source, 3, 3, buffer);
        file.StartWriteback(0, 0);
        file.Write("jk", 2);
        file.Sync();
        file.Close();
    }
    const std::string content = test::ReadFile(scratch / "file");
    ASSERT_EQ(content.size(), 11u);
    EXPECT_EQ(content, "abcdefghijk");
}

TEST(FileTest, CopyingPastTheEndOfTheSourceFailsNamingIt)
{
    ScratchFolder scratch;
    test::WriteFile(scratch / "source", "defghi");
    const File source = File::OpenRead(scratch / "source");
    File file = File::CreateNew(scratch / "file");
    unsigned char buffer[4];
    try {
        file.AppendFrom(source, 2, 5, buffer);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.path(), scratch / "source");
        EXPECT_EQ(error.reason(), "cannot read: file ended early");
    }
}

} // namespace
} // namespace kom
