// The browser's edits speak the words their users know: the zh_CN
// catalog's texts of the questions, the bar and its buttons (build/locale,
// found from where this test lies). A program of its own, as the language
// is the process's for good.
#include "browse/EditPlans.h"
#include "browse/PendingEdits.h"
#include "platform/Language.h"

#include <gtest/gtest.h>

namespace kom::browse {
namespace {

TEST(EditTextsLanguageTest, QuestionsAndTheBarInChinese)
{
    SpeakLanguage("zh_CN");
    DropPlan plan;
    for (int i = 0; i < 3; ++i)
        plan.replaced.push_back({"r" + std::to_string(i), 1, 2});
    EXPECT_EQ(ReplaceQuestion(plan)->text, "替换 3 个文件？");
    EXPECT_EQ(DeleteQuestion({"a", "b"}).text, "删除 2 个条目？");
    EXPECT_EQ(ModifiedText(), "已修改，未写回");
    EXPECT_EQ(WriteBackLabel(), "写回");
    EXPECT_EQ(DiscardLabel(), "放弃");
    EXPECT_EQ(ReopenLabel(), "重新打开");
}

} // namespace
} // namespace kom::browse
