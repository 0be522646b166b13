// An archive's data is sent on to the device while it is still being
// appended to: starting that writeback must leave every byte, and the place
// the next append goes, as they were, wherever the range lies.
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
        file.Write("abc", 3);
        file.StartWriteback(0, 3);                 // all written so far
        file.AppendFrom(source, 0, 3);
        file.StartWriteback(1, 1);                 // inside
        file.StartWriteback(3, 1 << 20);           // past the end
        file.StartWriteback(1 << 20, 1 << 20);     // wholly beyond it
        file.AppendFrom(source, 3, 3);
        file.StartWriteback(0, 0);
        file.Write("jk", 2);
        file.Sync();
        file.Close();
    }
    const std::string content = test::ReadFile(scratch / "file");
    ASSERT_EQ(content.size(), 11u);
    EXPECT_EQ(content, "abcdefghijk");
}

} // namespace
} // namespace kom
