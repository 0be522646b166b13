// What the file layer reports while a test runs: each sync and each commit
// of a temporary file under its final name, in order. An action set in
// beforeCommit runs in the moment before a rename, as another program's
// could.
#pragma once

#include "platform/FileObserver.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kom::test {

class FileEvents final : public FileObserver {
public:
    FileEvents();
    ~FileEvents() override;
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    // "synced PATH", "committing PATH" (replacing), "committing PATH as new"
    // or "folder synced FOLDER".
    std::vector<std::string> Events() const;

    std::function<void(const std::filesystem::path& target)> beforeCommit;
    // Runs when a walk has read a folder and goes on into what it holds.
    std::function<void(const std::filesystem::path& folder)> onFolderRead;

    void Synced(const std::filesystem::path& path) override;
    void Committing(const std::filesystem::path& target, bool replacing) override;
    void FolderSynced(const std::filesystem::path& folder) override;
    void FolderRead(const std::filesystem::path& folder) override;

private:
    FileObserver* previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

} // namespace kom::test
