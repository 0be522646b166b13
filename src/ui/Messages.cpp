#include "ui/Messages.h"

#include "cli/TerminalText.h"
#include "ops/DamagedEntries.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/WindowLayout.h"

#include <algorithm>

namespace kom::ui {

std::string ProgressText(std::uint64_t bytesDone, std::uint64_t bytesTotal)
{
    // Files may grow or shrink while they are read: never past 100.
    const std::uint64_t done = std::min(bytesDone, bytesTotal);
    // Below 2^57 bytes the product cannot overflow; beyond (far more than
    // any archive or folder holds), the share is counted in hundredths.
    const std::uint64_t percent = bytesTotal == 0            ? 0
                                  : bytesTotal < (1ull << 57) ? done * 100 / bytesTotal
                                                              : done / (bytesTotal / 100);
    return std::to_string(std::min<std::uint64_t>(percent, 100)) + "%";
}

std::string OutcomeLead(const Outcome& outcome)
{
    const std::string files = GroupedCount(outcome.files);
    if (outcome.kind == OperationKind::Unpack)
        return outcome.damaged == 0 ? "已解包 " + files + " 个文件 → "
                                    : "已解包 " + files + " 个文件，" + GroupedCount(outcome.damaged) + " 个损坏 → ";
    return outcome.notPacked == 0
               ? "已打包 " + files + " 个文件 → "
               : "已打包 " + files + " 个文件（子文件夹中的 " + GroupedCount(outcome.notPacked) + " 个文件未打包）→ ";
}

std::string ShownName(std::string_view name)
{
    return cli::TerminalText(name);
}

std::string OverwriteText(std::size_t differing, std::string_view folderName)
{
    return "「" + ShownName(folderName) + "」中有 " + GroupedCount(differing) + " 个文件与存档中的不同，要覆盖吗？";
}

std::string LeftOutText(std::size_t entries, std::string_view archiveName, std::string_view folderName)
{
    return "「" + ShownName(archiveName) + "」中有 " + GroupedCount(entries) + " 个文件在「" + ShownName(folderName) +
           "」里没有，打包后它们将不再在存档中，要继续吗？";
}

std::string ErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return _("unknown error");
    }
}

namespace {

// The archive, then "entry: reason" for the first few damaged entries.
std::string DamagedList(const DamagedEntriesError& error)
{
    const std::vector<DamagedEntry>& damaged = error.damaged();
    std::string text = ShownName(Utf8FromPath(error.path())) + ":";
    const std::size_t named = cli::NamedCount(damaged.size());
    for (std::size_t i = 0; i < named; ++i)
        text += "\n" + ShownName(damaged[i].entry) + (damaged[i].lost ? "" : ": " + damaged[i].reason);
    if (damaged.size() > named)
        text += "\n…以及另外 " + GroupedCount(damaged.size() - named) + " 个";
    return text;
}

// "存档在 40,000,000 / 66,281,514 字节处被截断：330 个文件丢失", and how many
// other entries are damaged.
std::string CutOffLine(const CutOff& cut, std::size_t damaged)
{
    std::string line = "存档在 " + GroupedCount(cut.fileSize) + " / " + GroupedCount(cut.needed) + " 字节处被截断：" +
                       GroupedCount(cut.lost) + " 个文件丢失";
    if (damaged > cut.lost)
        line += "，另有 " + GroupedCount(damaged - cut.lost) + " 个文件损坏";
    return line;
}

} // namespace

std::string FailureText(OperationKind kind, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DamagedEntriesError& damaged) {
        if (kind == OperationKind::Unpack && damaged.cutOff())
            return CutOffLine(*damaged.cutOff(), damaged.damaged().size()) + "\n" + DamagedList(damaged);
        if (kind == OperationKind::Unpack)
            return "有 " + GroupedCount(damaged.damaged().size()) + " 个文件损坏，其余已解包\n" + DamagedList(damaged);
    } catch (...) {
    }
    return (kind == OperationKind::Unpack ? "解包失败" : "打包失败") + std::string("\n") + ErrorText(error);
}

std::vector<std::string> FixedTexts()
{
    std::vector<std::string> texts = {
        layout::kCaption, kOneItemText, kOneItemCaption, kUnknownItemText, kUnknownItemCaption,
        kCancelAndCloseText, kCancelAndCloseCaption, kYesWord, kNoWord, kOverwriteCaption, kOverwriteWord,
        kCancelWord, kLeftOutCaption, kContinueWord, kCancelledText, kOkWord,
        "0123456789%,.:;/\\_-()[]<>\"'`~!?@#$^&*+=|{} abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
        ProgressText(37, 100),
        OutcomeLead({OperationKind::Unpack, 1498}) + "data",
        OutcomeLead({OperationKind::Unpack, 1170, 330}) + "data",
        OutcomeLead({OperationKind::Pack, 1498}) + "data.Kom…",
        OutcomeLead({OperationKind::Pack, 100, 0, 100}) + "data.Kom",
        OverwriteText(1234, "data"),
        LeftOutText(1400, "data.Kom", "data"),
        ShownName("\x1b\xff"),
    };
    for (const OperationKind kind : {OperationKind::Unpack, OperationKind::Pack})
        texts.push_back(FailureText(kind, std::make_exception_ptr(std::runtime_error("cannot open"))));
    std::vector<DamagedEntry> damaged(kDamagedNamedInBox + 1234, DamagedEntry{"a.xml", "data error"});
    texts.push_back(FailureText(OperationKind::Unpack,
                                std::make_exception_ptr(DamagedEntriesError("data.kom", damaged))));
    damaged.back().lost = true;
    texts.push_back(FailureText(OperationKind::Unpack, std::make_exception_ptr(DamagedEntriesError(
                                                           "data.kom", std::move(damaged), CutOff{40000000, 66281514, 1}))));
    return texts;
}

} // namespace kom::ui
