// The window speaks Chinese whatever the user's locale: the reasons inside
// its boxes come from the zh_CN catalog (build/locale, found from where
// this test lies, as komdrop finds its own).
#include "platform/Error.h"
#include "platform/Language.h"
#include "platform/Translation.h"
#include "ui/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace kom::ui {
namespace {

struct Setting {
    const char* name;
    const char* value;
};

// Whether the text holds a character of the CJK Unified Ideographs (UTF-8
// lead bytes E4..E9): a reason in Chinese, whatever its wording.
bool HoldsChinese(const std::string& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xE4 && byte <= 0xE9)
            return true;
    }
    return false;
}

void UseOnly(const std::vector<Setting>& settings)
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(name);
    for (const Setting& setting : settings)
        setenv(setting.name, setting.value, 1);
}

TEST(WindowLanguageTest, ReasonsInTheBoxesAreChineseWhateverTheLocale)
{
    const std::vector<std::vector<Setting>> environments = {
        {},
        {{"LANG", "C"}},
        {{"LC_ALL", "C"}},
        {{"LANG", "en_US.UTF-8"}},
        {{"LANGUAGE", "C"}, {"LANG", "C.UTF-8"}},
        {{"LANGUAGE", "en"}, {"LC_MESSAGES", "C"}},
    };
    for (const std::vector<Setting>& environment : environments) {
        UseOnly(environment);
        SpeakLanguage(kWindowLanguage);
        const std::string shown = environment.empty() ? "(none)" : std::string(environment[0].name) + "=" + environment[0].value;

        const std::string reason = _("no such archive");
        EXPECT_TRUE(HoldsChinese(reason)) << shown << ": " << reason;
        const std::string text =
            FailureText(OperationKind::Unpack, std::make_exception_ptr(Error("data.kom", _("no such archive"))));
        EXPECT_EQ(text, "解包失败\ndata.kom: " + reason) << shown;

        const std::string filled = Fill(_("no such archive; did you mean {0}?"), {"DATA.KOM"});
        EXPECT_TRUE(HoldsChinese(filled)) << shown << ": " << filled;
        EXPECT_NE(filled.find("DATA.KOM"), std::string::npos) << shown << ": " << filled;
        EXPECT_EQ(FailureText(OperationKind::Pack, std::make_exception_ptr(Error("data", filled))),
                  "打包失败\ndata: " + filled)
            << shown;
    }
}

// The questions name the files (ten, then how many more), one file in the
// sentence itself; the pack-over question's answers; the lines of several
// paths worked in turn.
TEST(WindowLanguageTest, TheQuestionsAndTheSummaryInTheWindowsChinese)
{
    UseOnly({{"LANG", "C"}});
    SpeakLanguage(kWindowLanguage);
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back("f" + std::to_string(i) + ".lua");
    const std::string tenOfTwelve = "f1.lua\nf2.lua\nf3.lua\nf4.lua\nf5.lua\nf6.lua\nf7.lua\nf8.lua\nf9.lua\nf10.lua\n"
                                    "…以及另外 2 个";
    const std::string answers =
        "保留：写入文件夹中的改动，存档中「data」里没有的文件也保留（与 kom update 相同）。不保留：存档只含「data」中的文件。";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {OverwriteText({"config.xml"}, "data"), "「data」中的「config.xml」与存档中的不同，要覆盖吗？"},
        {OverwriteText({"a.lua", "b.lua", "c\x1b.lua"}, "data"),
         "「data」中有 3 个文件与存档中的不同：\na.lua\nb.lua\nc\\x1b.lua\n要覆盖吗？"},
        {OverwriteText(twelve, "data"), "「data」中有 12 个文件与存档中的不同：\n" + tenOfTwelve + "\n要覆盖吗？"},
        {LeftOutText({"quest.lua"}, "data.Kom", "data"),
         "「data.Kom」中的「quest.lua」在「data」里没有，要在存档中保留它吗？\n" + answers},
        {LeftOutText(twelve, "data.Kom", "data"),
         "「data.Kom」中有 12 个文件在「data」里没有：\n" + tenOfTwelve + "\n要在存档中保留它们吗？\n" + answers},
        {KeepWord(), "保留"},
        {DropWord(), "不保留"},
        {FailedLine(OperationKind::Unpack, "/g/old.kom"), "解包失败：/g/old.kom"},
        {FailedLine(OperationKind::Pack, "/g/mod"), "打包失败：/g/mod"},
        {CancelledLine("/g/data.kom"), "/g/data.kom：已取消，未写入任何文件"},
        {RefusedLine("/g/notes.txt"), "/g/notes.txt：不是 .kom 存档，也不是文件夹"},
        {SeriesLead(1234), "按顺序处理了 1,234 项："},
        {SeriesTotal(2, 1), "完成 2 项，未完成 1 项"},
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ(shown, expected);
}

} // namespace
} // namespace kom::ui
