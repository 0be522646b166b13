/*
 * Brings an archive up to date with a folder, or with a dry run only shows what would change.
 * Operands are checked first, then resolved to an archive path and an existing folder, and only
 * then does the operation run under a progress line. Real run and preview fill the same
 * UpdateReport, so the messages after it serve both. Damage, drops and entries without a file are
 * reported as errors, while the -v list and its closing line go to standard output.
 */
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/ProgressLine.h"
#include "cli/TerminalText.h"
#include "ops/DiffKom.h"
#include "ops/UnpackKom.h"
#include "ops/UpdateKom.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"

#include <iostream>

namespace kom::cli {

namespace {

// The word of an update -v line, before the entry's name: a fixed word
// that scripts may look for, as diff's letters are, so not translated. An
// entry kept without a file says why: none is there ("no-file"), or a
// pattern left it out ("excluded").
const char* ActionWord(const UpdateReport::Item& item)
{
    switch (item.action) {
    case UpdateReport::Action::Kept: return "kept";
    // A damaged entry replaced is "replaced" too: the line on stderr says it was damaged.
    case UpdateReport::Action::Replaced: return "replaced";
    case UpdateReport::Action::Added: return "added";
    case UpdateReport::Action::NoFile: return item.excluded ? "excluded" : "no-file";
    case UpdateReport::Action::Dropped: return "dropped";
    }
    // Reached only by an action that no case names; the -v line would then begin with the space
    // before the entry's name.
    return "";
}

} // namespace

// With a folder given, any operand that is not empty passes: data.bin is accepted beside a folder.
// Alone it is refused and data.kom is accepted, because the folder is then derived from the
// archive's name. The UsageError ends the program with status 2.
void CheckArchiveOperand(const std::string& operand, bool folderGiven)
{
    if (operand.empty())
        throw UsageError(_("an empty operand names no archive"));
    if (!folderGiven && !IsArchiveName(LastPart(PathFromUtf8(operand))))
        throw UsageError(Fill(_("{0}: give the folder too, or an archive name ending in .kom"), {operand}));
}

// A null folderOperand means that none was given, and the folder is the one UnpackFolderFor
// derives from the archive's own place and name. The folder must exist in both cases; whether the
// archive exists is not tested here.
ArchiveAndFolder ArchiveAndFolderOf(const std::string& archiveOperand, const std::string* folderOperand)
{
    const SplitName archive = SplitPath(ArchiveOperand(archiveOperand));
    // An operand that leaves no last part names no file to update. The message shows it as it was
    // typed, not as it was split.
    if (archive.name.empty())
        throw Error(PathFromUtf8(archiveOperand), _("cannot update: not an archive"));
    ArchiveAndFolder found;
    found.archive = archive.folder / archive.name;
    found.folder = folderOperand ? PathFromUtf8(*folderOperand) : UnpackFolderFor(archive.folder, archive.name);
    // NameInUse only picks the message: something other than a folder bears the name, or nothing
    // does.
    if (!IsFolder(found.folder))
        throw Error(found.folder, NameInUse(found.folder) ? _("not a folder") : _("no such folder"));
    return found;
}

// Needs at least one operand, since front() is taken unchecked. Exactly two mean archive and
// folder; with another number the folder is derived.
int RunUpdate(const Arguments& arguments)
{
    const std::string& archiveOperand = arguments.operands.front();
    const bool folderGiven = arguments.operands.size() == 2;
    if (folderGiven)
        CheckArchiveComesFirst(archiveOperand, {PathFromUtf8(arguments.operands[1])});   // kom update FOLDER ARCHIVE
    CheckArchiveOperand(archiveOperand, folderGiven);

    Arguments one = arguments;   // the archive is the one operand the loop runs for
    one.operands = {archiveOperand};
    return ForEachOperand(one, [&](const std::string&) {
        const ArchiveAndFolder paths = ArchiveAndFolderOf(archiveOperand, folderGiven ? &arguments.operands[1] : nullptr);
        const UpdateChoices choices{arguments.dropMissing};
        UpdateReport report;
        {
            // options holds the address of progress, so both live in this block and end before
            // anything below is printed.
            ProgressLine progress("update " + archiveOperand, !arguments.quiet);
            const OperationOptions options = WriterOptions(arguments, &progress);
            report = arguments.dryRun ? PreviewUpdate(paths.archive, paths.folder, options, choices)
                                      : UpdateKom(paths.archive, paths.folder, options, choices);
            // Not reached when the operation throws; the line is then left to its destructor.
            progress.Finish();
        }
        if (arguments.dryRun) {
            // What update would do: the entries it would replace, add and
            // (with --delete) drop; those it keeps without a file are counted.
            std::vector<Difference> changes;
            // Of one replaced and two deleted differences, one is printed without --delete and all
            // three with it.
            for (const Difference& difference : DifferencesOf(report))
                if (difference.kind != Difference::Kind::Deleted || arguments.dropMissing)
                    changes.push_back(difference);
            PrintDifferences(changes);
        }
        std::size_t noFile = 0;
        std::size_t excluded = 0;
        const std::string folder = Utf8FromPath(paths.folder);
        for (const UpdateReport::Item& item : report.items) {
            // The conditional yields the counter itself, so one increment raises either excluded
            // or noFile. These entries are only counted here and get one line for the lot after
            // the loop, however many there are.
            if (item.action == UpdateReport::Action::NoFile)
                ++(item.excluded ? excluded : noFile);
            // Said also with -q: the archive held damage, and its file mends it.
            if (!item.damage.empty())
                ReportError(Error(PathFromUtf8(archiveOperand), item.name,
                                  Fill(arguments.dryRun ? _("damaged ({0}); update replaces it with its file")
                                                        : _("damaged ({0}); replaced with its file"),
                                       {item.damage}))
                                .what());
            // A dropped entry is gone from the archive, so each is named rather than counted. A
            // dry run has already shown it in the list above.
            if (item.action == UpdateReport::Action::Dropped && !arguments.quiet && !arguments.dryRun)
                ReportError(Error(PathFromUtf8(archiveOperand), item.name,
                                  Fill(item.excluded ? _("dropped: its file in {0} is excluded (--exclude or .komignore)")
                                                     : _("dropped: no file in {0}"),
                                       {folder}))
                                .what());
        }
        if (noFile > 0 && !arguments.quiet)
            ReportError(Error(PathFromUtf8(archiveOperand),
                              Fill(Plural("{0} entry has no file in {1}; it is kept (--delete drops it)",
                                          "{0} entries have no file in {1}; they are kept (--delete drops them)",
                                          noFile),
                                   {std::to_string(noFile), folder}))
                            .what());
        // Counted apart from the entries without a file: two of those and one excluded give two
        // lines, saying 2 and 1.
        if (excluded > 0 && !arguments.quiet)
            ReportError(Error(PathFromUtf8(archiveOperand),
                              Fill(Plural("{0} entry's file in {1} is excluded (--exclude or .komignore); it is kept "
                                          "(--delete drops it)",
                                          "{0} entries' files in {1} are excluded (--exclude or .komignore); they are "
                                          "kept (--delete drops them)",
                                          excluded),
                                   {std::to_string(excluded), folder}))
                            .what());
        // Leaves only this callback, not RunUpdate. A dry run stops here even with -v, as its
        // changes are already printed and the closing line speaks of an archive that was written
        // or left alone.
        if (!arguments.verbose || arguments.dryRun)
            return;
        std::size_t changed = 0;
        for (const UpdateReport::Item& item : report.items) {
            // Entries kept without a file are the count above, unless -v -v.
            if (item.action == UpdateReport::Action::NoFile && !arguments.veryVerbose)
                continue;
            std::cout << ActionWord(item) << ' ' << TerminalText(item.name) << '\n';
            // Replaced, added and dropped entries count as changed. Two kept, one replaced, one
            // added and one without a file give 2, with -v and with -v -v alike, since an entry
            // skipped above would have added nothing.
            changed += item.action == UpdateReport::Action::Kept || item.action == UpdateReport::Action::NoFile ? 0 : 1;
        }
        // The report decides which line is said, not the count: what matters is whether the
        // archive was written.
        if (report.rewritten)
            std::cout << Fill(Plural("{0}: updated, {1} entry changed", "{0}: updated, {1} entries changed", changed),
                              {TerminalText(archiveOperand), std::to_string(changed)})
                      << '\n';
        else
            std::cout << Fill(_("{0}: nothing changed; the archive was not rewritten"), {TerminalText(archiveOperand)})
                      << '\n';
        // The lines above end in a plain newline, so one flush here puts out the whole list.
        std::cout << std::flush;
    });
}

} // namespace kom::cli
