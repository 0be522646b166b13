/*
 * Watches one folder, without its subfolders, and hands out the files written in it once no writer
 * has them open. The constructor starts an overlapped read that stays pending between calls. Wait
 * collects what that read heard, starts it again, merges the names into held_ and returns those
 * that Released lets go, leaving the rest for the next call. The event inside Reading signals a
 * finished read, and Handle gives it out for a caller's own wait.
 */
#include "platform/FolderWatch.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace kom {

namespace fs = std::filesystem;

namespace {

// Windows refuses a larger buffer when the watched folder is on a network share.
constexpr DWORD kBufferBytes = 64 * 1024;
constexpr DWORD kWritten = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

std::string Reason(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = text ? fs::path(text).string() : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// Whether the file can be opened without sharing its writing: no writer
// holds it. Readers and a rename over it are shared, so that the look
// never fails another program's (or the window's own) read of the file in
// that instant. A file that is gone is no longer held either.
bool Released(const fs::path& file)
{
    const HANDLE alone = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any other failure, such as access denied, counts as released, so that such a file is not
    // held back call after call.
    if (alone == INVALID_HANDLE_VALUE)
        return GetLastError() != ERROR_SHARING_VIOLATION;
    CloseHandle(alone);
    return true;
}

} // namespace

struct FolderWatch::Reading {
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    // Made of DWORDs because the system needs the buffer aligned to them: 65536 bytes are 16384
    // elements.
    std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};

    bool Start()
    {
        // The event is manual-reset: a wait that sees it leaves it set, so it is cleared before
        // the next read.
        ResetEvent(overlapped.hEvent);
        return ReadDirectoryChangesW(folder, buffer.get(), kBufferBytes, FALSE, kWritten, nullptr, &overlapped,
                                     nullptr) != 0;
    }
    ~Reading()
    {
        if (folder != INVALID_HANDLE_VALUE) {
            // The system may write to the buffer and to overlapped until the read has ended, so it
            // is cancelled and waited for before either is freed.
            CancelIoEx(folder, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
            CloseHandle(folder);
        }
        if (overlapped.hEvent)
            CloseHandle(overlapped.hEvent);
    }
};

FolderWatch::FolderWatch(const fs::path& folder, Heard heard, NameFilter only)
    : folder_(folder), only_(std::move(only)), reading_(new Reading), heardGone_(heard == Heard::WrittenOrGone)
{
    // The destructor does not run when a constructor throws, so this owner frees the handles until
    // the read is running.
    std::unique_ptr<Reading> reading(reading_);
    reading->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    reading->folder = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (!reading->overlapped.hEvent || reading->folder == INVALID_HANDLE_VALUE || !reading->Start())
        throw Error(folder, Reason(GetLastError()));
    reading.release();
}

FolderWatch::~FolderWatch()
{
    delete reading_;
}

void* FolderWatch::Handle() const noexcept
{
    return reading_->overlapped.hEvent;
}

std::vector<fs::path> FolderWatch::Wait(std::chrono::milliseconds timeout)
{
    lost_ = false;
    std::vector<fs::path> heard;
    // A negative timeout waits without end.
    const DWORD waited = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
    // With files still held, what is heard meanwhile must not keep them waiting.
    if (WaitForSingleObject(reading_->overlapped.hEvent, held_.empty() ? waited : 0) == WAIT_OBJECT_0) {
        DWORD bytes = 0;
        const bool read = GetOverlappedResult(reading_->folder, &reading_->overlapped, &bytes, FALSE) != 0;
        if (!read || bytes == 0) {
            // The buffer overflowed (or the read failed): every file may have been written.
            lost_ = true;
            for (const fs::path& name : ListNames(folder_))
                if (!only_ || only_(name.filename()))
                    heard.push_back(folder_ / name.filename());
        } else {
            const auto* at = reinterpret_cast<const unsigned char*>(reading_->buffer.get());
            for (;;) {
                const auto* event = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
                // The name has no terminating zero and its length is in bytes: 10 bytes for
                // "a.kom" are 5 characters.
                const std::wstring name(event->FileName, event->FileNameLength / sizeof(wchar_t));
                const bool written = event->Action == FILE_ACTION_ADDED || event->Action == FILE_ACTION_MODIFIED ||
                                     event->Action == FILE_ACTION_RENAMED_NEW_NAME;
                // Removals and old names of a rename pass only with heardGone_; Released then
                // finds no file and gives them at once.
                if ((written || heardGone_) && (!only_ || only_(fs::path(name))))
                    heard.push_back(folder_ / name);
                if (event->NextEntryOffset == 0)
                    break;
                // The offset counts from the start of this record, and 0 marks the last.
                at += event->NextEntryOffset;
            }
        }
        // Started only after the records are read, since the new read fills the same buffer. The
        // system collects changes made in between for the open folder handle.
        if (!reading_->Start())
            throw Error(folder_, Reason(GetLastError()));
    }
    // Given once no writer holds them; the others wait for a later call.
    for (const fs::path& file : heard)
        if (std::find(held_.begin(), held_.end(), file) == held_.end())
            held_.push_back(file);
    std::vector<fs::path> files;
    std::vector<fs::path> still;
    for (fs::path& file : held_)
        (Released(file) ? files : still).push_back(std::move(file));
    held_ = std::move(still);
    return files;
}

} // namespace kom
