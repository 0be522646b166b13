/*
 * Gives a test a folder of its own and the means to fill, read and compare files. ReadFile and
 * WriteFile use the C++ streams, the LongPath pair the library's File. ScratchFolder clears up in
 * its destructor, on Windows through the system first and then through std::filesystem for
 * whatever is left. The stream helpers throw when they fail, while failures in clearing up are
 * ignored.
 */
#include "support/TestFiles.h"

#include "platform/File.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include "platform/win32/SystemPath.h"

#include <windows.h>
#endif

namespace kom::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    // Two random numbers make a clash unlikely; create_directories would not report one, as it
    // accepts a folder that exists.
    std::random_device random;
    path_ = fs::temp_directory_path() / ("kom-test-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
}

#ifdef _WIN32
namespace {

// The C++ library reaches no path past MAX_PATH here, and the tests make
// such paths: remove through the system, links themselves and not what
// they point to.
void RemoveTree(const fs::path& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(SystemPath(folder / L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name = found.cFileName;
            // Every listing holds these two, and following ".." would delete outside the scratch
            // folder.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = SystemPath(folder / found.cFileName);
            // DeleteFileW refuses a read-only file, so the attribute is taken off first.
            SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(path.c_str());
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveDirectoryW(path.c_str());
            else
                RemoveTree(folder / found.cFileName);
        } while (FindNextFileW(find, &found));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(SystemPath(folder).c_str());
}

} // namespace
#endif

ScratchFolder::~ScratchFolder()
{
#ifdef _WIN32
    RemoveTree(path_);
#endif
    // A test may have taken away rights on the folder, without which its entries cannot be
    // removed. With an error_code neither call reports a failure by throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    // For an empty file this sets failbit on bytes, but str() still gives the empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadLongPathFile(const fs::path& path)
{
    File file = File::OpenRead(path);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    // Cut to what was really read, in case that is less than the size asked for.
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

void CreateLongPathFile(const fs::path& path, const std::string& bytes)
{
    File file = File::CreateNew(path);
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

fs::path TestData(const fs::path& name)
{
    return fs::path(KOM_TEST_DATA) / name;
}

std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(entry.path().filename()));
    // directory_iterator promises no order; sorted, the names can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

void SetLocalWriteTime(const fs::path& path, int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    // tm counts years from 1900 and months from 0, so March 2024 is 124 and 2. With tm_isdst at
    // -1, mktime works out itself whether summer time applies on that date.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(seconds)));
}

std::string SampleBytes(std::size_t size, std::uint32_t seed)
{
    static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "sword ", "shield ", "42 ", "map="};
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size + 8);
    while (bytes.size() < size) {
        // One draw in four adds a raw byte, the rest add a word, and the repeated words are what
        // compresses. The standard fixes the output of mt19937 but not that of its distributions,
        // so plain % keeps the choices the same with every library.
        if (random() % 4 == 0)
            bytes += static_cast<char>(random());
        else
            bytes += kWords[random() % 8];
    }
    // The last word may overshoot: 9 bytes and "shield " make 16, cut back to 10 when size is 10.
    bytes.resize(size);
    return bytes;
}

testing::AssertionResult SameBytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return testing::AssertionSuccess();
    // With both ends given, mismatch stops at the shorter string: "abc" and "abcd" differ at byte
    // 3.
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << at;
}

} // namespace kom::test
