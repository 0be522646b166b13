/*
 * Makes a file under a dotted, random name, lets the caller fill it, and then renames it to its
 * final name or removes it again. Create registers the name before the file exists; a commit sets
 * the mode, closes, renames and then gives up ownership through Committed. The destructor goes by
 * owned_ for the removal and by registered_ for the place to give back. A commit that fails before
 * its rename is done changes neither, so the file is still removed.
 */
#include "platform/TempFile.h"

#include "platform/Error.h"
#include "platform/FileObserver.h"
#include "platform/FileSystem.h"
#include "platform/TempFileRegistry.h"
#include "platform/Utf8Path.h"

#include <atomic>
#include <random>
#include <string>
#include <utility>

namespace kom {
namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 10;
constexpr std::string_view kSuffix = ".tmp";

std::string RandomLetters()
{
    // The counter fills the upper 32 bits of the seed, above the value of random_device, so that
    // two threads draw differently even where random_device gives both the same number.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 generator{std::random_device{}() ^
                                           (static_cast<std::uint64_t>(counter++) << 32)};
    std::string text(kRandomLetters, ' ');
    for (char& c : text)
        c = kLetters[generator() % kLetters.size()];
    return text;
}

// File systems hold names of at most 255 bytes (or UTF-16 units): a long
// stem is cut at a character boundary so that ".stem.xxxxxxxxxx.tmp" fits
// wherever the name the file will become fits.
constexpr std::size_t kLongestStem = 255 - (2 + kRandomLetters + kSuffix.size());

std::string_view FittingStem(std::string_view stem)
{
    if (stem.size() <= kLongestStem)
        return stem;
    // stem[end] is the first byte dropped; while it continues a character, the cut moves back. A
    // three-byte character at bytes 238 to 240 is dropped whole: end goes from 239 to 238.
    std::size_t end = kLongestStem;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80)
        --end;
    return stem.substr(0, end);
}

} // namespace

bool IsTempFileName(std::string_view name)
{
    // "." + a stem of at least one byte + "." + the letters + ".tmp".
    constexpr std::size_t kTail = 1 + kRandomLetters + kSuffix.size();
    // The length (at least 17) is tested first, since the subtractions after it would wrap on a
    // shorter name.
    if (name.size() < 2 + kTail || name.front() != '.' || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    const std::string_view tail = name.substr(name.size() - kTail, kRandomLetters + 1);
    return tail.front() == '.' && tail.find_first_not_of(kLetters, 1) == std::string_view::npos;
}

std::string TempFileName(std::string_view stem)
{
    std::string name(1, '.');
    return name.append(FittingStem(stem)).append(1, '.').append(RandomLetters()).append(kSuffix);
}

void TempFile::Finish()
{
    if (finished_)
        return;
    try {
        GiveNewFileMode(file_);
    } catch (const Error& error) {
        throw Error(file_.path(), error.reason());
    }
    // Closed only now, as the mode is set through the open file; finished_ comes last, so that a
    // close that throws does not count.
    file_.Close();
    finished_ = true;
}

void TempFile::Committed(const std::filesystem::path& target, FolderSync sync)
{
    // Given up before the sync: if SyncFolder throws, the renamed file is no longer this object's
    // to remove. The exchange leaves a number that UnregisterTempFile ignores, so the destructor
    // cannot free a place that another file has taken since.
    owned_ = false;
    UnregisterTempFile(std::exchange(registered_, kRegisteredTempFiles));
    if (sync == FolderSync::Now)
        SyncFolder(target.parent_path());
}

TempFile::TempFile(File file, std::filesystem::path path, std::size_t registered) noexcept
    : file_(std::move(file)), path_(std::move(path)), registered_(registered)
{
}

TempFile::TempFile(TempFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), owned_(other.owned_), finished_(other.finished_),
      registered_(std::exchange(other.registered_, kRegisteredTempFiles))
{
    // With its place exchanged away too, the source's destructor neither removes the file nor
    // frees the place.
    other.owned_ = false;
}

TempFile TempFile::Create(const std::filesystem::path& folder, std::string_view stem,
                          const std::filesystem::path& reportAs)
{
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path path = folder / PathFromUtf8(TempFileName(stem));
        // Noted before the file exists, so that no instant has it on disk
        // and unknown to a signal's clean-up; and made while the end of the
        // process waits, so that a removal never comes between the two.
        const TempFileCreation creation;
        const std::size_t place = RegisterTempFile(path);
        try {
            File file = File::CreateNew(path);
            file.ReportAs(reportAs);
            return TempFile(std::move(file), path, place);
        } catch (const Error& error) {
            // The name may be another file's, which the clean-up must not remove. At most 17 names
            // are tried, attempts 0 to 16.
            UnregisterTempFile(place);
            // Another file took the name: draw again. Any other failure stands.
            if (attempt >= 16 || !NameInUse(path))
                throw Error(reportAs, error.reason());
        }
    }
}

TempFile::~TempFile()
{
    if (owned_) {
        try {
            file_.Close();
        } catch (...) {
        }
        RemoveFile(path_);
    }
    // Given back after the removal, so that a signal in between still finds the name registered.
    UnregisterTempFile(registered_);
}

void TempFile::CommitAs(const std::filesystem::path& target, FolderSync sync)
{
    Finish();
    if (FileObserver* observer = CurrentFileObserver())
        observer->Committing(target, true);
    RenameReplacing(path_, target);
    Committed(target, sync);
}

FileStamp CommittedStamp(const std::optional<FileStamp>& written, const std::filesystem::path& target) noexcept
{
    std::optional<FileStamp> now;
    try {
        now = StampOf(target);
    } catch (...) {
    }
    if (written && now && now->size == written->size && now->lastWrite == written->lastWrite
#ifndef _WIN32
        && now->identity == written->identity
#endif
    )
        return *now;
    // Also reached when target could not be read; without a written stamp either, the result is a
    // default FileStamp.
    return written.value_or(FileStamp{});
}

FileStamp TempFile::CommitReplacing(const ReplaceTarget& target)
{
    if (!finished_) {
        GiveAttributesOf(file_, target);
        file_.Close();
        finished_ = true;
    }
    if (FileObserver* observer = CurrentFileObserver())
        observer->Committing(target.path, true);
    // Its own until the rename: nothing else writes it meanwhile.
    std::optional<FileStamp> written;
    try {
        written = StampOf(path_);
    } catch (const Error& error) {
        throw Error(file_.path(), error.reason());
    }
    ReplaceWith(path_, target, file_.path());
    const FileStamp stamp = CommittedStamp(written, target.path);
    Committed(target.path, FolderSync::Now);
    return stamp;
}

bool TempFile::CommitAsNew(const std::filesystem::path& target, FolderSync sync)
{
    Finish();
    if (FileObserver* observer = CurrentFileObserver())
        observer->Committing(target, false);
    // On false the file stays owned and registered. The caller may try another name: Finish then
    // returns at once.
    if (!RenameIfAbsent(path_, target))
        return false;
    Committed(target, sync);
    return true;
}

} // namespace kom
