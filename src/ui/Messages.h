// Every text the window shows, in one place for both front ends (UTF-8).
// tools/make_window_font.sh takes the characters of the shipped font from
// this file and Messages.cpp: a new text here needs the font made again.
#pragma once

#include "cli/NamedList.h"
#include "cli/TerminalText.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace kom::ui {

// The language of every text the window shows, its fixed ones and those
// that come from the catalog (reasons, damaged entries), whatever the
// user's locale.
inline constexpr const char* kWindowLanguage = "zh_CN";

// The two refusals of a drop, with their captions.
inline constexpr const char* kOneItemText = "每次仅能拖入一个文件或文件夹";
inline constexpr const char* kOneItemCaption = "提示";
inline constexpr const char* kUnknownItemText = "讨厌... 这种东西人家不认识啦>.<";
inline constexpr const char* kUnknownItemCaption = "坏掉了";

// The question when the window is closed while an operation runs. Its
// default answer, and that of Escape and of closing it, is no.
inline constexpr const char* kCancelAndCloseText = "正在处理，确定要取消并退出吗？";
inline constexpr const char* kCancelAndCloseCaption = "提示";
inline constexpr const char* kYesWord = "是";
inline constexpr const char* kNoWord = "否";

// The question before an unpack replaces files that differ from their
// entries (OverwriteText). Its default answer, and that of Escape and of
// closing it, is cancel.
inline constexpr const char* kOverwriteCaption = "提示";
inline constexpr const char* kOverwriteWord = "覆盖";
inline constexpr const char* kCancelWord = "取消";

// The question before a pack replaces an archive holding entries that have
// no file in the folder (LeftOutText), with three answers: KeepWord (the
// default, Return), DropWord, and kCancelWord (Escape, closing it).
inline constexpr const char* kLeftOutCaption = "提示";
// "保留": the folder's changes are written and the entries it lacks stay,
// as `kom update` keeps them.
std::string KeepWord();
// "不保留": the archive holds exactly the folder's files.
std::string DropWord();

// The caption of the summary of several paths worked in turn (SeriesLead).
inline constexpr const char* kSeriesCaption = "提示";

// Beside the idle picture after the user cancelled a question before an
// unpack or a pack.
inline constexpr const char* kCancelledText = "已取消，未写入任何文件";

// The one button of a message or error box.
inline constexpr const char* kOkWord = "确定";   // as MessageBoxW labels it on a Chinese Windows

// At most this many damaged entries are named in the error box, as `kom
// unpack` names them.
inline constexpr std::size_t kDamagedNamedInBox = cli::kMostNamed;

enum class OperationKind { Unpack, Pack };

// A count with its thousands grouped: 1120 -> "1,120".
using cli::GroupedCount;

// The share of bytes done, rounded down, at most 100: "37%". Nothing to do
// counts as nothing done yet.
std::string ProgressText(std::uint64_t bytesDone, std::uint64_t bytesTotal);

// What an operation that ran to its end did.
struct Outcome {
    OperationKind kind = OperationKind::Unpack;
    std::size_t files = 0;        // written (unpack) or stored (pack)
    std::size_t damaged = 0;      // unpack: entries that could not be written
    std::size_t notPacked = 0;    // pack: files inside sub-folders
};

// Shown beside the idle picture after an operation that ran to its end
// (after the error box of damaged entries too), followed by the name of
// what was written (ShownName, cut to fit): "已解包 1,498 个文件 → " data,
// "已解包 1,170 个文件，330 个损坏 → ", "已打包 100 个文件（子文件夹中的
// 100 个文件未打包）→ ".
std::string OutcomeLead(const Outcome& outcome);

// A name from the user's files or an archive, made safe to show: controls,
// marks that reorder text and bytes that are not UTF-8 are escaped ("\x1b").
std::string ShownName(std::string_view name);

// Names of the user's files or of entries, one a line: the first
// cli::kMostNamed, then "…以及另外 N 个" for the rest.
std::string NamedLines(const std::vector<std::string>& names);

// The files an unpack would replace, which differ from their entries (at
// least one). One: "「data」中的「config.xml」与存档中的不同，要覆盖吗？";
// more: "「data」中有 3 个文件与存档中的不同：", the names (NamedLines), "要覆盖吗？".
std::string OverwriteText(const std::vector<std::string>& differing, std::string_view folderName);

// The entries of the archive a pack would replace that have no file in the
// folder (at least one), named as OverwriteText names them, the right form
// for one, and what KeepWord and DropWord do.
std::string LeftOutText(const std::vector<std::string>& entries, std::string_view archiveName,
                        std::string_view folderName);

// Of several paths worked in turn, the line of each item in the summary
// (the outcome, or what kept it from one: "解包失败：old.kom") and the
// summary's first and last lines.
std::string FailedLine(OperationKind kind, std::string_view shownPath);
std::string CancelledLine(std::string_view shownPath);
std::string RefusedLine(std::string_view shownPath);
std::string SeriesLead(std::size_t items);
std::string SeriesTotal(std::size_t done, std::size_t notDone);

// The error box of a failed operation: one line that says what failed, then
// the full reason (file, entry and the system's reason). For an archive with
// damaged entries the line says how many could not be written; the archive
// follows, then one line per damaged entry, at most kDamagedNamedInBox, and
// "…以及另外 N 个" for the rest. For a cut-off archive the line says where it
// ends and how many entries it lost ("存档在 40,000,000 / 66,281,514 字节处被
// 截断：330 个文件丢失"), and a lost entry is named without its reason.
std::string FailureText(OperationKind kind, const std::exception_ptr& error);

// The reason alone: what() of a standard exception.
std::string ErrorText(const std::exception_ptr& error);

// Every fixed text the window draws (those of the catalog too, in the
// language spoken), with sample numbers: what the shipped
// font must cover.
std::vector<std::string> FixedTexts();

} // namespace kom::ui
