// Scratch folders and file helpers for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kom::test {

// A fresh folder under the system's temporary folder, removed afterwards,
// with all it holds, however deep.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The current folder for the life of the object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The same through the library's File, which reaches paths of any length
// (the C++ streams on Windows stop at MAX_PATH). The file must be new.
std::string ReadLongPathFile(const std::filesystem::path& path);
void CreateLongPathFile(const std::filesystem::path& path, const std::string& bytes);

std::filesystem::path TestData(const std::filesystem::path& name);

// Names of everything directly inside a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// Sets a file's last-write time from a local date and time.
void SetLocalWriteTime(const std::filesystem::path& path, int year, int month, int day, int hour, int minute,
                       int second);

// Two large byte strings compared without printing them: on a difference,
// their sizes and where they first differ.
testing::AssertionResult SameBytes(const std::string& a, const std::string& b);

// Deterministic bytes that compress somewhat, like real data.
std::string SampleBytes(std::size_t size, std::uint32_t seed);

} // namespace kom::test
