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

} // namespace
} // namespace kom::ui
