// kom_fs_floor: how fast this file system takes a folder's files, with
// nothing computed: the floor that writing an unpacked folder and reading a
// folder to pack set, whatever the compression costs.
//
// Reads every regular file directly inside FOLDER into memory first, then
// times, as the wall time of all threads together:
//   - write: every file written into a fresh folder inside SCRATCH as kom
//     writes an unpacked file: made under a temporary name beside it that
//     must not exist (O_CREAT | O_EXCL, mode 0600), written in one go,
//     closed, given the new-file mode (0666 less the umask), renamed to its
//     name, and, with --folder-sync, the folder synced after each rename;
//     the files handed out largest first to THREADS threads; the best of
//     this and one thread alone (one folder's lock serialises its renames);
//   - read: every file of FOLDER opened, read in reads of 256 KiB (as kom
//     reads a member) and closed, largest first on THREADS threads.
// Caches stay warm, as in bench/run.py; what a pass wrote is synced out
// before the next pass, outside the timing.
//
// Usage: kom_fs_floor [--runs N] [--threads T] [--folder-sync] FOLDER SCRATCH
// Prints one JSON object: medians over the runs, in seconds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& msg)
{
    std::cerr << "kom_fs_floor: " << msg << '\n';
    std::exit(1);
}

struct Item {
    std::string name;
    fs::path path;
    std::vector<char> bytes;
};

double run_threads(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& job)
{
    std::atomic<std::size_t> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;)
                job(i);
        });
    for (std::thread& thread : pool)
        thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 1;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool folderSync = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--folder-sync")
            folderSync = true;
        else
            args.push_back(a);
    }
    if (args.size() != 2)
        fail("usage: kom_fs_floor [--runs N] [--threads T] [--folder-sync] FOLDER SCRATCH");
    const fs::path folder = args[0];
    const fs::path scratch = args[1];

    std::vector<Item> items;
    std::uint64_t total = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        Item it{e.path().filename().string(), e.path(), {}};
        std::ifstream in(e.path(), std::ios::binary);
        it.bytes.assign(std::istreambuf_iterator<char>(in), {});
        total += it.bytes.size();
        items.push_back(std::move(it));
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.bytes.size() > b.bytes.size(); });
    const mode_t mask = ::umask(077);
    ::umask(mask);
    const mode_t newFileMode = 0666 & ~mask;

    int round = 0;
    auto write_pass = [&](unsigned n) {
        const fs::path out = scratch / ("floor-" + std::to_string(round++));
        fs::remove_all(out);
        fs::create_directories(out);
        const int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0)
            fail("cannot open " + out.string());
        const double s = run_threads(n, items.size(), [&](std::size_t i) {
            const Item& it = items[i];
            const fs::path temp = out / ("." + it.name + ".tmpfloor.kom-tmp");
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                fail("cannot create " + temp.string());
            std::size_t done = 0;
            while (done < it.bytes.size()) {
                const ssize_t w = ::write(fd, it.bytes.data() + done, it.bytes.size() - done);
                if (w <= 0)
                    fail("cannot write " + temp.string());
                done += static_cast<std::size_t>(w);
            }
            if (::close(fd) != 0 || ::chmod(temp.c_str(), newFileMode) != 0 ||
                ::rename(temp.c_str(), (out / it.name).c_str()) != 0)
                fail("cannot commit " + temp.string());
            if (folderSync && ::fsync(dir) != 0)
                fail("cannot sync " + out.string());
        });
        ::close(dir);
        ::sync();
        fs::remove_all(out);
        ::sync();
        return s;
    };
    std::vector<char> buffer;
    auto read_pass = [&] {
        return run_threads(threads, items.size(), [&](std::size_t i) {
            thread_local std::vector<char> chunk(256 << 10);
            const int fd = ::open(items[i].path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                fail("cannot open " + items[i].path.string());
            while (::read(fd, chunk.data(), chunk.size()) > 0) {
            }
            ::close(fd);
        });
    };

    std::vector<double> writeMany, writeOne, reads;
    for (int r = 0; r < runs; ++r) {
        writeMany.push_back(write_pass(threads));
        writeOne.push_back(write_pass(1));
        reads.push_back(read_pass());
    }
    const double many = median(writeMany);
    const double one = median(writeOne);
    std::printf("{\"files\": %zu, \"bytes\": %llu, \"threads\": %u, \"folder_sync\": %s, "
                "\"write_seconds\": %.6f, \"write_seconds_threads\": %.6f, \"write_seconds_one\": %.6f, "
                "\"read_seconds\": %.6f}\n",
                items.size(), static_cast<unsigned long long>(total), threads, folderSync ? "true" : "false",
                std::min(many, one), many, one, median(reads));
    return 0;
}
