#include "browse/PendingEdits.h"

#include "format/EntryComparison.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/TempFile.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "platform/WindowFolder.h"

#include <algorithm>
#include <system_error>

namespace kom::browse {

namespace fs = std::filesystem;

namespace {

// Whether file's bytes differ from those of archive's entry called name
// (the last of the name); a file that cannot be read is no change.
std::optional<bool> Differs(const OpenedArchive& archive, const std::string& name, const fs::path& file)
{
    const IndexedEntry* entry = nullptr;
    for (const IndexedEntry& indexed : archive.index.entries)
        if (indexed.name == name)
            entry = &indexed;
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    if (!entry)
        return true;   // the archive no longer has it: writing back adds it
    try {
        const File content = File::OpenRead(file);
        if (entry->sizeHint >= 0 && static_cast<std::uint64_t>(entry->sizeHint) != content.Size())
            return true;
        return !SameContent(archive.file, entry->Span(), content).sameCrc.has_value();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::string ModifiedText()
{
    // TRANSLATORS: beside an entry of the browser's list that was saved in its program but not yet written into the archive.
    return _("Modified, not written back");
}

std::string WriteBackLabel()
{
    // TRANSLATORS: the button that writes the entries saved in their programs into the archive (Ctrl+S).
    return _("Write back");
}

std::string DiscardLabel()
{
    // TRANSLATORS: the button that forgets the saves not written back into the archive.
    return _("Discard");
}

std::string ReopenLabel()
{
    // TRANSLATORS: the button that opens the archive again after another program changed it.
    return _("Reopen");
}

PendingEdits::PendingEdits(fs::path archive, const FileStamp& readAs) : archive_(std::move(archive)), readAs_(readAs) {}

void PendingEdits::Opened(std::string name, fs::path file)
{
    for (Copy& copy : copies_)
        if (copy.name == name) {
            copy.file = std::move(file);
            return;
        }
    copies_.push_back({std::move(name), std::move(file), false});
}

bool PendingEdits::Judge(const fs::path& file, const OpenedArchive& archive)
{
    for (Copy& copy : copies_) {
        if (copy.file != file)
            continue;
        const std::optional<bool> differs = Differs(archive, copy.name, copy.file);
        if (!differs || *differs == copy.changed)
            return false;
        copy.changed = *differs;
        Remember();
        return true;
    }
    return false;
}

bool PendingEdits::IsChanged(std::string_view name) const
{
    for (const Copy& copy : copies_)
        if (copy.name == name)
            return copy.changed;
    return false;
}

std::vector<std::string> PendingEdits::ChangedNames() const
{
    std::vector<std::string> names;
    for (const Copy& copy : copies_)
        if (copy.changed)
            names.push_back(copy.name);
    return names;
}

std::size_t PendingEdits::ChangedCount() const
{
    return ChangedNames().size();
}

std::vector<fs::path> PendingEdits::ChangedFiles() const
{
    std::vector<fs::path> files;
    for (const Copy& copy : copies_)
        if (copy.changed)
            files.push_back(copy.file);
    return files;
}

std::optional<fs::path> PendingEdits::ChangedFile(std::string_view name) const
{
    for (const Copy& copy : copies_)
        if (copy.name == name && copy.changed)
            return copy.file;
    return std::nullopt;
}

std::string PendingEdits::BarText() const
{
    if (changedOutside_)
        // TRANSLATORS: the browser's bar, when the archive it shows was written by another program since it was read.
        return _("The archive was changed by another program; nothing was written over it. Open it again to "
                 "see it.");
    const std::size_t count = ChangedCount();
    if (count == 0)
        return {};
    // TRANSLATORS: the browser's bar above the list, with the buttons "Write back" (Ctrl+S) and "Discard".
    return Fill(Plural("{0} file modified", "{0} files modified", count), {std::to_string(count)});
}

bool PendingEdits::CheckArchive()
{
    if (changedOutside_)
        return false;
    std::optional<FileStamp> now;
    try {
        now = StampOf(archive_);
    } catch (const Error&) {
    }
    if (now == readAs_)
        return false;
    changedOutside_ = true;
    return true;
}

std::optional<WriteBackJob> PendingEdits::PlanWriteBack()
{
    if (CheckArchive() || changedOutside_)
        return std::nullopt;
    WriteBackJob job{archive_, {}, readAs_};
    for (const Copy& copy : copies_)
        if (copy.changed)
            job.files.push_back({copy.file, copy.name});   // as kom add --as NAME FILE
    return job;
}

bool RunWriteBack(const WriteBackJob& job, const OperationOptions& options)
{
    if (job.files.empty())
        return true;
    OperationOptions guarded = options;
    guarded.readAs = &job.readAs;
    try {
        AddKom(job.archive, job.files, guarded);
    } catch (const Error&) {
        std::optional<FileStamp> now;
        try {
            now = StampOf(job.archive);
        } catch (const Error&) {
        }
        if (now != job.readAs)
            return false;
        throw;
    }
    return true;
}

void PendingEdits::WroteBack(const WriteBackJob& job, bool written)
{
    if (!written) {
        changedOutside_ = true;
        return;
    }
    if (job.files.empty())
        return;
    // Only what was written is judged again: a save made meanwhile still counts.
    const OpenedArchive reopened = OpenArchive(archive_);
    readAs_ = reopened.file.Stamp();
    for (Copy& copy : copies_)
        if (copy.changed)
            if (const std::optional<bool> differs = Differs(reopened, copy.name, copy.file))
                copy.changed = *differs;
    Remember();
}

bool PendingEdits::WriteBack(const OperationOptions& options)
{
    const std::optional<WriteBackJob> job = PlanWriteBack();
    if (!job)
        return false;
    const bool written = RunWriteBack(*job, options);
    WroteBack(*job, written);
    return written;
}

std::vector<fs::path> PendingEdits::SaveChangedTo(const fs::path& folder) const
{
    std::vector<fs::path> saved;
    for (const Copy& copy : copies_) {
        if (!copy.changed)
            continue;
        const fs::path target = folder / copy.file.filename();
        const File from = File::OpenRead(copy.file);
        TempFile written = TempFile::Create(folder, Utf8FromPath(target.filename()), target);
        std::vector<unsigned char> piece(1 << 20);
        for (std::uint64_t at = 0;;) {
            const std::size_t got = from.ReadAt(at, piece.data(), piece.size());
            if (got == 0)
                break;
            written.file().Write(piece.data(), got);
            at += got;
        }
        if (!written.CommitAsNew(target))
            throw Error(target, _("a file of this name is already there; it was left as it is"));
        saved.push_back(target);
    }
    return saved;
}

void PendingEdits::Discard()
{
    for (Copy& copy : copies_)
        copy.changed = false;
    Remember();
}

void PendingEdits::Reopened(const OpenedArchive& archive)
{
    readAs_ = archive.file.Stamp();
    changedOutside_ = false;
    JudgeAll(archive);
}

void PendingEdits::JudgeAll(const OpenedArchive& archive)
{
    for (Copy& copy : copies_)
        if (const std::optional<bool> differs = Differs(archive, copy.name, copy.file))
            copy.changed = *differs;
    Remember();
}

void PendingEdits::EditedHere(const OpenedArchive& archive, const std::vector<std::string>& rewritten)
{
    readAs_ = archive.file.Stamp();
    for (Copy& copy : copies_)
        if (std::find(rewritten.begin(), rewritten.end(), copy.name) != rewritten.end())
            if (const std::optional<bool> differs = Differs(archive, copy.name, copy.file))
                copy.changed = *differs;
    Remember();
}

void PendingEdits::KeepIn(fs::path privateFolder)
{
    keepFolder_ = std::move(privateFolder);
    Remember();
}

namespace {

constexpr std::string_view kNoteStart = "komview edits 1";

} // namespace

std::string PendingEdits::Note() const
{
    if (ChangedCount() == 0)
        return {};
    // Fields end with NUL, which neither a path nor an entry's name holds.
    std::string note = std::string(kNoteStart) + '\0' + Utf8FromPath(fs::absolute(archive_)) + '\0';
    for (const Copy& copy : copies_)
        if (copy.changed)
            note += copy.name + '\0' + Utf8FromPath(copy.file.filename()) + '\0';
    return note;
}

void PendingEdits::Remember() const
{
    if (keepFolder_.empty())
        return;
    try {
        KeepWindowFolder(keepFolder_, Note());
    } catch (const Error&) {
        // The window goes on; only a kill would then lose the note.
    }
}

std::vector<LeftEdits> FindLeftEdits(const fs::path& archive, const fs::path& parent)
{
    std::vector<LeftEdits> found;
    for (const KeptWindowFolder& kept : KeptWindowFolders(parent)) {
        std::vector<std::string> fields;
        for (std::size_t at = 0, end; (end = kept.note.find('\0', at)) != std::string::npos; at = end + 1)
            fields.push_back(kept.note.substr(at, end - at));
        if (fields.size() < 2 || fields[0] != kNoteStart || fields.size() % 2 != 0)
            continue;
        if (!NamesSameFile(PathFromUtf8(fields[1]), archive))
            continue;
        LeftEdits left{kept.folder, {}};
        for (std::size_t i = 2; i + 1 < fields.size(); i += 2) {
            // Only a plain name of a file inside the kept folder.
            const fs::path file = PathFromUtf8(fields[i + 1]);
            if (file.has_filename() && file == file.filename() && file != "." && file != "..")
                left.files.emplace_back(fields[i], fields[i + 1]);
        }
        if (!left.files.empty())
            found.push_back(std::move(left));
    }
    return found;
}

Question LeftEditsQuestion(const std::vector<LeftEdits>& left)
{
    std::vector<std::string> names;
    for (const LeftEdits& edits : left)
        for (const auto& [name, file] : edits.files)
            names.push_back(name);
    Question question;
    const std::size_t count = names.size();
    // TRANSLATORS: asked when komview opens an archive whose earlier window ended with saves not written back.
    question.text = Fill(Plural("A window of this archive ended with {0} modified file not written back. Take it "
                                "back?",
                                "A window of this archive ended with {0} modified files not written back. Take "
                                "them back?",
                                count),
                         {std::to_string(count)});
    question.lines = NamedLines(names);
    question.defaultYes = true;
    return question;
}

void TakeOver(const std::vector<LeftEdits>& left, const fs::path& privateFolder, const OpenedArchive& archive,
              PendingEdits& edits)
{
    for (const LeftEdits& one : left) {
        for (const auto& [name, file] : one.files) {
            const fs::path from = one.folder / PathFromUtf8(file);
            const fs::path to = privateFolder / PathFromUtf8(file);
            std::error_code error;
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
            if (error)
                throw Error(from, error.message());
            edits.Opened(name, to);
            edits.Judge(to, archive);
        }
    }
    // Copied, and noted in this window's own folder: the old ones can go.
    for (const LeftEdits& one : left)
        RemoveKeptWindowFolder(one.folder);
}

std::optional<CloseQuestion> QuestionOnClose(const PendingEdits& edits)
{
    const std::size_t count = edits.ChangedCount();
    if (count == 0)
        return std::nullopt;
    CloseQuestion question;
    // TRANSLATORS: asked when the browser's window closes while saved files are not written into the archive.
    question.text = Fill(Plural("{0} modified file is not written back into the archive. Write it back?",
                       "{0} modified files are not written back into the archive. Write them back?",
                                count),
                         {std::to_string(count)});
    question.buttons = {{CloseAnswer::WriteBack, WriteBackLabel()},
                        {CloseAnswer::Discard, DiscardLabel()},
                        {CloseAnswer::Cancel, _("Cancel")}};
    question.defaultAnswer = CloseAnswer::Cancel;
    return question;
}

} // namespace kom::browse
