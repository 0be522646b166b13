#include "ui/Messages.h"

#include "ops/DamagedEntries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kom::ui {
namespace {

TEST(MessagesTest, CountsHaveTheirThousandsGrouped)
{
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0"},         {7, "7"},           {999, "999"},           {1000, "1,000"},
        {1120, "1,120"},  {99999, "99,999"},  {100000, "100,000"},    {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(GroupedCount(count), text) << count;
    // The questions' counts: WindowLanguageTest, in the catalog's Chinese.
}

TEST(MessagesTest, TheOutcomeSaysWhatWasWrittenWhatWasDamagedAndWhatWasLeftOut)
{
    constexpr auto kUnpack = OperationKind::Unpack;
    constexpr auto kPack = OperationKind::Pack;
    const std::vector<std::pair<Outcome, std::string>> cases = {
        {{kUnpack, 1498}, "已解包 1,498 个文件 → "},
        {{kUnpack, 0}, "已解包 0 个文件 → "},
        {{kUnpack, 1170, 330}, "已解包 1,170 个文件，330 个损坏 → "},
        {{kUnpack, 0, 1}, "已解包 0 个文件，1 个损坏 → "},
        {{kPack, 1498}, "已打包 1,498 个文件 → "},
        {{kPack, 100, 0, 100}, "已打包 100 个文件（子文件夹中的 100 个文件未打包）→ "},
        {{kPack, 0, 0, 1234}, "已打包 0 个文件（子文件夹中的 1,234 个文件未打包）→ "},
        // Each count belongs to its own operation: no damage in a pack, no
        // sub-folders in an unpack.
        {{kPack, 5, 2}, "已打包 5 个文件 → "},
        {{kUnpack, 5, 0, 2}, "已解包 5 个文件 → "},
    };
    for (const auto& [outcome, text] : cases)
        EXPECT_EQ(OutcomeLead(outcome), text) << text;
    EXPECT_STREQ(kCancelledText, "已取消，未写入任何文件");
}

TEST(MessagesTest, ProgressIsTheShareOfBytesRoundedDownAndNeverPast100)
{
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        std::string text;
    };
    // 999 of 1000 is 99.9 and shows 99%; 1500 of 1000 is held at 100%. A total of 0 must not be
    // divided by.
    const std::vector<Case> cases = {
        {0, 0, "0%"},                  // nothing to do
        {0, 1000, "0%"},
        {370, 1000, "37%"},
        {1, 3, "33%"},
        {999, 1000, "99%"},            // not rounded up to done
        {1000, 1000, "100%"},
        {1500, 1000, "100%"},          // a file grew while it was read
        // Totals far beyond any archive: no overflow in the product.
        {(1ull << 62) / 100 * 37, 1ull << 62, "37%"},
        {kHuge, kHuge, "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressText(c.done, c.total), c.text) << c.done << " of " << c.total;
}

// The error box of an unpack with damaged entries: what happened, the
// archive, at most kDamagedNamedInBox entries, then how many more. A cut-off
// archive says where it ends and how many entries it lost, and names each
// lost entry without the reason the line already gives.
TEST(MessagesTest, TheDamagedBoxSaysWhatWasLostAndNamesTenEntries)
{
    const auto entries = [](std::size_t count, std::size_t lost) {
        std::vector<DamagedEntry> damaged;
        for (std::size_t i = 0; i < count; ++i)
            damaged.push_back({"e" + std::to_string(i) + ".xml", "data error", i >= count - lost});
        return damaged;
    };
    const auto box = [](std::vector<DamagedEntry> damaged, std::optional<CutOff> cut = std::nullopt) {
        return FailureText(OperationKind::Unpack,
                           std::make_exception_ptr(DamagedEntriesError("data.kom", std::move(damaged), cut)));
    };
    std::string tenLost;
    for (std::size_t i = 0; i < 10; ++i)
        tenLost += "\ne" + std::to_string(i) + ".xml";
    struct Case {
        std::string shown;
        std::string expected;
    };
    const Case cases[] = {
        {box(entries(2, 0)), "有 2 个文件损坏，其余已解包\ndata.kom:\ne0.xml: data error\ne1.xml: data error"},
        {box(entries(330, 330), CutOff{40000000, 66281514, 330}),
         "存档在 40,000,000 / 66,281,514 字节处被截断：330 个文件丢失\ndata.kom:" + tenLost + "\n…以及另外 320 个"},
        {box(entries(1, 1), CutOff{999, 1000, 1}), "存档在 999 / 1,000 字节处被截断：1 个文件丢失\ndata.kom:\ne0.xml"},
        // Damage before the cut: both counted, the damaged one with its reason.
        {box(entries(3, 2), CutOff{999, 1000, 2}),
         "存档在 999 / 1,000 字节处被截断：2 个文件丢失，另有 1 个文件损坏\ndata.kom:\ne0.xml: data error\ne1.xml\ne2.xml"},
        {box(entries(10, 10), CutOff{1, 2, 10}), "存档在 1 / 2 字节处被截断：10 个文件丢失\ndata.kom:" + tenLost},
        {box(entries(11, 11), CutOff{1, 2, 11}),
         "存档在 1 / 2 字节处被截断：11 个文件丢失\ndata.kom:" + tenLost + "\n…以及另外 1 个"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
}

} // namespace
} // namespace kom::ui
