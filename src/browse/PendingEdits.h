// Entries opened from the browser in their own programs, and the saves
// made there that the archive has not taken yet. An opened entry's file
// lies in the window's private folder, which a FolderWatch watches (not
// the editor's process: an editor may hand the file to an instance that
// already runs, or save by renaming a new file over it); its events go
// through a Debounce, and each file that falls due is judged by its bytes
// against its entry's decoded bytes, so that a save that changed nothing
// is no change. Nothing asks at the moment of a save: the list marks the
// entry ("已修改，未写回") and a bar says how many ("2 个文件已修改") with
// 写回 (Ctrl+S) and 放弃.
//
// Write back is one edit of every changed entry under its own name (as
// `kom add --as NAME FILE`), under the writer lock, refused when the
// archive is no longer as the window read it: nothing is written over
// another program's change; the bar says so and offers to open the
// archive again (Reopened), after which the files are judged against the
// new archive and can be written onto it.
#pragma once

#include "browse/EditPlans.h"
#include "ops/AddKom.h"
#include "ops/OpenArchive.h"
#include "ops/OperationOptions.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kom::browse {

// What a write back writes: every changed entry's file under its name,
// guarded by the archive's stamp as the window read it.
struct WriteBackJob {
    std::filesystem::path archive;
    std::vector<AddedFile> files;
    FileStamp readAs;
};
// Writes the job in one edit (nothing for no files); touches no window
// state, so it runs on a worker. False when the archive was changed by
// another program (nothing written); other failures throw Error.
bool RunWriteBack(const WriteBackJob& job, const OperationOptions& options = {});

// "已修改，未写回": the state of a changed entry, beside its row.
std::string ModifiedText();
// The bar's buttons (and the close question's): 写回 (Ctrl+S), 放弃, and
// 重新打开 once the archive was changed by another program.
std::string WriteBackLabel();
std::string DiscardLabel();
std::string ReopenLabel();

class PendingEdits {
public:
    // The archive the window shows, as it read it.
    PendingEdits(std::filesystem::path archive, const FileStamp& readAs);

    // An entry (by name: the last of its name, as an unpack leaves it) was
    // written into file and opened; from now on the file's saves count.
    void Opened(std::string name, std::filesystem::path file);

    // The file was written (a debounced event): judged by its bytes
    // against archive's entry of its name. True when its state changed. A
    // file that is not one of the opened ones, or that is gone (an
    // editor's rename in progress), changes nothing.
    bool Judge(const std::filesystem::path& file, const OpenedArchive& archive);

    bool IsChanged(std::string_view name) const;
    std::vector<std::string> ChangedNames() const;   // in the order opened
    std::size_t ChangedCount() const;
    // The files of the changed entries, for a window that keeps them when
    // killed, or that offers to save them elsewhere.
    std::vector<std::filesystem::path> ChangedFiles() const;
    // The file of the entry of this name when it is changed: a window that
    // opens or drags the entry again hands on this file rather than take
    // the entry out over it.
    std::optional<std::filesystem::path> ChangedFile(std::string_view name) const;

    // The bar above the list: "N 个文件已修改", or, once a write back found
    // the archive changed by another program, that; "" with nothing to say.
    std::string BarText() const;
    // The archive changed under the window since it read it (write back
    // found it, or ArchiveChanged noticed it): nothing is written until Reopened.
    bool ArchiveChangedOutside() const { return changedOutside_; }
    // The archive's file was written while shown (a watch on its folder):
    // true, and ArchiveChangedOutside from now on, when it is no longer as read.
    bool CheckArchive();

    // 写回: every changed entry in one edit under its own name. Afterwards
    // the rewritten entries are judged again against the new archive, and
    // the window's stamp is the new archive's. When the archive was changed
    // by another program, nothing is written and false is returned
    // (ArchiveChangedOutside, BarText say so). Other failures throw Error.
    bool WriteBack(const OperationOptions& options = {});
    // The same in three steps, for a job off the window's thread (RunJob):
    // PlanWriteBack on the window's thread (nullopt: the archive changed
    // outside, nothing to write), RunWriteBack on the worker, WroteBack on
    // the window's thread with what it returned.
    std::optional<WriteBackJob> PlanWriteBack();
    void WroteBack(const WriteBackJob& job, bool written);
    // The bar's offer once the archive changed outside: the changed files
    // copied into folder under their entries' names, none over a file
    // there (that one refused: Error naming it; the files before it are
    // copied). Returns the copies, in the order opened.
    std::vector<std::filesystem::path> SaveChangedTo(const std::filesystem::path& folder) const;
    // 放弃: the saves made so far no longer count (the files stay as saved;
    // a later save that differs from the entry counts again).
    void Discard();
    // After the window opened the archive again: the stamp is the new
    // archive's and every opened file is judged against it.
    void Reopened(const OpenedArchive& archive);
    // After an edit of the window's own (a drop, Del, F2, a write back)
    // and the archive read again: the stamp is the new archive's, and only
    // the files of the entries named in rewritten are judged again against
    // it (a save discarded before stays discarded).
    void EditedHere(const OpenedArchive& archive, const std::vector<std::string>& rewritten);

    const FileStamp& ReadAs() const { return readAs_; }

    // --- A window that is killed loses no saved edit.
    // The window's private folder, kept with a note of the changed
    // entries (KeepWindowFolder) while any is changed, so that a window
    // killed or ended by a signal leaves it for the next one.
    void KeepIn(std::filesystem::path privateFolder);
    // The note: the archive, then each changed entry's name and file name.
    std::string Note() const;

private:
    struct Copy {
        std::string name;
        std::filesystem::path file;
        bool changed = false;
    };
    void JudgeAll(const OpenedArchive& archive);
    // After every change of what is changed: the kept folder's note.
    void Remember() const;

    std::filesystem::path archive_;
    FileStamp readAs_;
    std::vector<Copy> copies_;
    bool changedOutside_ = false;
    std::filesystem::path keepFolder_;
};

// The edits a window of this archive left when it ended without closing
// (its kept folder and what its note names), one per such window.
struct LeftEdits {
    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::string>> files;   // entry name, file name in folder
};
std::vector<LeftEdits> FindLeftEdits(const std::filesystem::path& archive, const std::filesystem::path& parent = {});
// What the next window asks of them (default Yes: taking them back writes nothing).
Question LeftEditsQuestion(const std::vector<LeftEdits>& left);
// Takes the left edits over: their files are copied into privateFolder,
// opened there (PendingEdits::Opened) and judged against archive; the old
// folder is then removed. Throws Error naming a file that cannot be copied;
// the old folder then stays.
void TakeOver(const std::vector<LeftEdits>& left, const std::filesystem::path& privateFolder,
              const OpenedArchive& archive, PendingEdits& edits);

// Closing the window with changes not written back asks once.
enum class CloseAnswer { WriteBack, Discard, Cancel };
struct CloseQuestion {
    std::string text;
    std::vector<std::pair<CloseAnswer, std::string>> buttons;   // 写回, 放弃, 取消
    CloseAnswer defaultAnswer = CloseAnswer::Cancel;
};
// nullopt when nothing is pending.
std::optional<CloseQuestion> QuestionOnClose(const PendingEdits& edits);

} // namespace kom::browse
