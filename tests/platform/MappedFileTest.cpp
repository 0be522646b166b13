#include "platform/File.h"
#include "platform/MappedFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kom {
namespace {

using test::ScratchFolder;

struct Touch {
    const MappedView* view;
    unsigned sum = 0;
};

void TouchEveryPage(void* context)
{
    Touch& touch = *static_cast<Touch*>(context);
    for (std::size_t i = 0; i < touch.view->size(); i += 4096)
        touch.sum += touch.view->data()[i];
}

// A file cut short by another program while kom reads it through a view:
// the pages past the new end are gone, and the work that reads them ends
// there instead of ending the process; the next work runs as usual.
TEST(MappedFileTest, AFileCutShortUnderItsViewEndsTheWorkNotTheProgram)
{
    ScratchFolder scratch;
    const std::filesystem::path path = scratch / "archive.kom";
    test::WriteFile(path, std::string(1 << 20, 'k'));
    const File file = File::OpenRead(path);
    const MappedView view = MapForReading(file, 0, 1 << 20);
    if (!view)
        GTEST_SKIP() << "this system maps no files";

    Touch whole{&view};
    EXPECT_TRUE(RunOnMappedPages(TouchEveryPage, &whole));
    EXPECT_EQ(whole.sum, 256u * 'k');

    std::filesystem::resize_file(path, 4096);
    Touch cut{&view};
    EXPECT_FALSE(RunOnMappedPages(TouchEveryPage, &cut));
    EXPECT_EQ(cut.sum, static_cast<unsigned>('k')) << "the first page is still there";

    Touch first{&view};
    EXPECT_TRUE(RunOnMappedPages([](void* context) { static_cast<Touch*>(context)->sum = 1; }, &first));
    EXPECT_EQ(first.sum, 1u);
}

} // namespace
} // namespace kom
