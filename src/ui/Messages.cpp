/*
 * Builds the window's texts from counts, names and exceptions and returns them as strings, keeping
 * no state between calls. The questions and the list of damaged entries escape the names they are
 * given, while the one-line results of a series take a path already made fit to show. Some
 * sentences are written here in Chinese; others are looked up in the catalog and have their
 * numbered places filled afterwards. The last function runs the builders on sample values, so a
 * new text or branch needs a sample there.
 */
#include "ui/Messages.h"

#include "cli/TerminalText.h"
#include "ops/DamagedEntries.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "ui/WindowLayout.h"

#include <algorithm>

namespace kom::ui {

// A total of 0 is answered before either division. With 250 bytes done of 200, done is cut to 200
// and the text is "100%"; 1 of 3 gives "33%".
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

// damaged counts for an unpack alone and notPacked for a pack alone; the other one is ignored. The
// text ends after the arrow, ready for the caller to append the name.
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

std::string KeepWord()
{
    // TRANSLATORS: a button of the question before a pack replaces an archive: keep the entries the folder lacks.
    return _("Keep");
}

std::string DropWord()
{
    // TRANSLATORS: a button of the question before a pack replaces an archive: the archive holds the folder's files only.
    return _("Don't keep");
}

// The text has no newline at its end, so callers put their own before a closing question.
std::string NamedLines(const std::vector<std::string>& names)
{
    std::string text;
    const std::size_t named = cli::NamedCount(names.size());
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            text += '\n';
        text += ShownName(names[i]);
    }
    if (names.size() > named) {
        // The test above keeps this unsigned subtraction from wrapping. The raw number picks the
        // plural form, while the grouped text is what gets shown.
        const std::size_t more = names.size() - named;
        text += '\n';
        text += Fill(Plural("…and {0} more", "…and {0} more", more), {GroupedCount(more)});
    }
    return text;
}

// One file gets a sentence of its own that holds the name; more get a heading, the list and the
// question. An empty list is not caught here and would give a heading with count 0, so ask only
// when there are names.
std::string OverwriteText(const std::vector<std::string>& differing, std::string_view folderName)
{
    const std::string folder = ShownName(folderName);
    if (differing.size() == 1)
        return Fill(_("“{0}” in “{1}” differs from its entry in the archive. Overwrite it?"),
                    {ShownName(differing.front()), folder});
    return Fill(Plural("{0} file in “{1}” differs from its entry in the archive:",
                       "{0} files in “{1}” differ from their entries in the archive:", differing.size()),
                {GroupedCount(differing.size()), folder}) +
           "\n" + NamedLines(differing) + "\n" + _("Overwrite them?");
}

// The explanation of the answers is built first because both forms end with it. It spells out the
// button labels itself instead of calling KeepWord and DropWord, so a renamed button has to be
// changed here too.
std::string LeftOutText(const std::vector<std::string>& entries, std::string_view archiveName,
                        std::string_view folderName)
{
    const std::string archive = ShownName(archiveName);
    const std::string folder = ShownName(folderName);
    // TRANSLATORS: the answers of the question, named as their buttons are ("Keep", "Don't keep").
    const std::string answers =
        Fill(_("Keep: the folder's changes are written and the archive keeps what “{0}” lacks, as kom update does. "
               "Don't keep: the archive holds only the files of “{0}”."),
             {folder});
    if (entries.size() == 1)
        return Fill(_("“{0}” of “{1}” has no file in “{2}”. Keep it in the archive?"),
                    {ShownName(entries.front()), archive, folder}) +
               "\n" + answers;
    return Fill(Plural("{0} entry of “{1}” has no file in “{2}”:", "{0} entries of “{1}” have no file in “{2}”:",
                       entries.size()),
                {GroupedCount(entries.size()), archive, folder}) +
           "\n" + NamedLines(entries) + "\n" + _("Keep them in the archive?") + "\n" + answers;
}

// shownPath goes in as it is, here and in the next two functions: the caller runs ShownName on it
// first.
std::string FailedLine(OperationKind kind, std::string_view shownPath)
{
    return Fill(kind == OperationKind::Unpack ? _("cannot unpack {0}") : _("cannot pack {0}"), {shownPath});
}

std::string CancelledLine(std::string_view shownPath)
{
    return Fill(_("{0}: cancelled, nothing written"), {shownPath});
}

std::string RefusedLine(std::string_view shownPath)
{
    return Fill(_("{0}: neither a .kom archive nor a folder"), {shownPath});
}

std::string SeriesLead(std::size_t items)
{
    return Fill(Plural("{0} item, worked in turn:", "{0} items, worked in turn:", items), {GroupedCount(items)});
}

std::string SeriesTotal(std::size_t done, std::size_t notDone)
{
    return Fill(_("done: {0}; not done: {1}"), {GroupedCount(done), GroupedCount(notDone)});
}

// Rethrowing is how the type behind the pointer is recovered, so error must not be null. The text
// of what() is copied into the result before the handler ends.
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
    // A lost entry is listed by name alone, since the cut-off line above the list already gives
    // the reason.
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
    // damaged includes the lost entries, so they are taken off: 1,400 damaged with 330 lost
    // reports 1,070 others. When the two are equal the clause is left out.
    if (damaged > cut.lost)
        line += "，另有 " + GroupedCount(damaged - cut.lost) + " 个文件损坏";
    return line;
}

} // namespace

// Damaged entries get their own wording only for an unpack. A pack that meets the same exception
// leaves the handler without returning, as other exceptions do through the empty catch, and ends
// at the general line, where ErrorText rethrows the error once more.
std::string FailureText(OperationKind kind, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DamagedEntriesError& damaged) {
        // Tested before the plain damaged case, which would otherwise take cut-off archives as
        // well and hide where the file ends.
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
    // The samples are picked to reach the different branches: one name and many, with and without
    // damaged or left-out files, and counts above 999 to bring in the grouping comma.
    std::vector<std::string> texts = {
        layout::kCaption, kOneItemText, kOneItemCaption, kUnknownItemText, kUnknownItemCaption,
        kCancelAndCloseText, kCancelAndCloseCaption, kYesWord, kNoWord, kOverwriteCaption, kOverwriteWord,
        kCancelWord, kLeftOutCaption, KeepWord(), DropWord(), kCancelledText, kOkWord,
        "0123456789%,.:;/\\_-()[]<>\"'`~!?@#$^&*+=|{} abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
        ProgressText(37, 100),
        OutcomeLead({OperationKind::Unpack, 1498}) + "data",
        OutcomeLead({OperationKind::Unpack, 1170, 330}) + "data",
        OutcomeLead({OperationKind::Pack, 1498}) + "data.Kom…",
        OutcomeLead({OperationKind::Pack, 100, 0, 100}) + "data.Kom",
        OverwriteText({"config.xml"}, "data"),
        OverwriteText(std::vector<std::string>(1234, "a.lua"), "data"),
        LeftOutText({"a.lua"}, "data.Kom", "data"),
        LeftOutText(std::vector<std::string>(1400, "a.lua"), "data.Kom", "data"),
        FailedLine(OperationKind::Unpack, "a.kom"),
        FailedLine(OperationKind::Pack, "a"),
        CancelledLine("a.kom"),
        RefusedLine("a.txt"),
        SeriesLead(3),
        SeriesTotal(2, 1),
        ShownName("\x1b\xff"),
    };
    for (const OperationKind kind : {OperationKind::Unpack, OperationKind::Pack})
        texts.push_back(FailureText(kind, std::make_exception_ptr(std::runtime_error("cannot open"))));
    // More entries than the box names, so that the line counting the rest is drawn too. The list
    // is copied into the first error because the second one below reuses it.
    std::vector<DamagedEntry> damaged(kDamagedNamedInBox + 1234, DamagedEntry{"a.xml", "data error"});
    texts.push_back(FailureText(OperationKind::Unpack,
                                std::make_exception_ptr(DamagedEntriesError("data.kom", damaged))));
    // One lost entry among many damaged ones makes CutOffLine add its clause about the others.
    damaged.back().lost = true;
    texts.push_back(FailureText(OperationKind::Unpack, std::make_exception_ptr(DamagedEntriesError(
                                                           "data.kom", std::move(damaged), CutOff{40000000, 66281514, 1}))));
    return texts;
}

} // namespace kom::ui
