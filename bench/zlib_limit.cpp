// kom_zlib_limit: how fast plain zlib is on a folder's files, in memory,
// with as many threads as kom uses.
//
// Reads every regular file under FOLDER into memory first, then times, as
// the wall time of all threads together:
//   - compress2(..., Z_DEFAULT_COMPRESSION) of every file,
//   - uncompress() of every result (zlib's inflate),
//   - libdeflate_zlib_decompress() of every result (the fastest decoder
//     there is for these streams: the ceiling of any unpacker),
// one stream per file (a file is never split between threads), the files
// handed out largest first to THREADS threads that each take the next one
// when they are done. No disk I/O happens while timing. Where one file is
// much larger than the others, its stream is one thread's work and the
// limit is as long as that stream takes, just as it is for kom.
//
// Usage: kom_zlib_limit [--runs N] [--threads T] FOLDER
//   --runs N     repeat every pass N times and report the median of each
//                (default 1).
//   --threads T  worker threads (default: one per core, as kom).

#ifdef KOM_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name;
    std::vector<unsigned char> input;
    std::vector<unsigned char> packed;
    uLongf packed_size = 0;
};

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "kom_zlib_limit: " << msg << '\n';
    std::exit(1);
}

std::vector<unsigned char> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) fail("cannot open " + p.string());
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> buf(size);
    if (size != 0 && !in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(size)))
        fail("cannot read " + p.string());
    return buf;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::string json_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// Runs work(item, scratch) for every item, largest first, on `threads`
// threads; each thread owns one scratch buffer. Returns the wall time.
double timed_pass(std::vector<Item>& items, const std::vector<std::size_t>& order, unsigned threads,
                  const std::function<void(Item&, std::vector<unsigned char>&)>& work) {
    std::atomic<std::size_t> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::vector<unsigned char> scratch;
            for (std::size_t k; (k = next++) < order.size();)
                work(items[order[k]], scratch);
        });
    for (auto& thread : pool) thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) fail("--runs must be at least 1");
        } else if (a == "--threads" && i + 1 < argc) {
            const int n = std::atoi(argv[++i]);
            if (n < 1) fail("--threads must be at least 1");
            threads = static_cast<unsigned>(n);
        } else if (a == "-h" || a == "--help") {
            std::cout << "usage: kom_zlib_limit [--runs N] [--threads T] FOLDER\n";
            return 0;
        } else if (folder.empty()) {
            folder = a;
        } else {
            fail("unexpected argument " + a);
        }
    }
    if (folder.empty()) fail("usage: kom_zlib_limit [--runs N] [--threads T] FOLDER");
    if (!fs::is_directory(folder)) fail(folder + " is not a folder");

    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());

    std::vector<Item> items;
    items.reserve(paths.size());
    std::uint64_t input_bytes = 0;
    for (const auto& p : paths) {
        Item it;
        it.name = p.string();
        it.input = read_file(p);
        it.packed.resize(compressBound(static_cast<uLong>(it.input.size())));
        input_bytes += it.input.size();
        items.push_back(std::move(it));
    }
    std::vector<std::size_t> largest_first(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) largest_first[i] = i;
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].input.size() > items[b].input.size(); });

    auto compress = [](Item& it, std::vector<unsigned char>&) {
        it.packed_size = static_cast<uLongf>(it.packed.size());
        if (compress2(it.packed.data(), &it.packed_size, it.input.data(), static_cast<uLong>(it.input.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            fail("compress2 failed on " + it.name);
    };
    auto inflate = [](Item& it, std::vector<unsigned char>& out) {
        if (out.size() < it.input.size() + 1) out.resize(it.input.size() + 1);
        uLongf n = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &n, it.packed.data(), it.packed_size) != Z_OK || n != it.input.size())
            fail("uncompress failed on " + it.name);
    };
#ifdef KOM_BENCH_LIBDEFLATE
    auto libdeflate = [](Item& it, std::vector<unsigned char>& out) {
        if (out.size() < it.input.size() + 1) out.resize(it.input.size() + 1);
        thread_local const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> owner(
            libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
        libdeflate_decompressor* d = owner.get();
        std::size_t n = 0;
        if (libdeflate_zlib_decompress(d, it.packed.data(), it.packed_size, out.data(), out.size(), &n) !=
                LIBDEFLATE_SUCCESS ||
            n != it.input.size())
            fail("libdeflate failed on " + it.name);
    };

#endif

    std::vector<double> ctimes, utimes, ltimes;
    std::uint64_t packed_bytes = 0;
    for (int r = 0; r < runs; ++r) {
        ctimes.push_back(timed_pass(items, largest_first, threads, compress));
        utimes.push_back(timed_pass(items, largest_first, threads, inflate));
#ifdef KOM_BENCH_LIBDEFLATE
        ltimes.push_back(timed_pass(items, largest_first, threads, libdeflate));
#endif
    }
    for (const auto& it : items) packed_bytes += it.packed_size;

    // Check the round trip once, outside the timed passes.
    std::vector<unsigned char> out;
    for (auto& it : items) {
        out.resize(it.input.size() + 1);
        uLongf n = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &n, it.packed.data(), it.packed_size) != Z_OK || n != it.input.size() ||
            (n != 0 && std::memcmp(out.data(), it.input.data(), n) != 0))
            fail("round trip differs on " + it.name);
    }

    std::cout.precision(6);
    std::cout << std::fixed << "{\"folder\": \"" << json_escape(folder) << "\", \"files\": " << items.size()
              << ", \"input_bytes\": " << input_bytes << ", \"largest_bytes\": "
              << (items.empty() ? 0 : items[largest_first[0]].input.size())
              << ", \"compressed_bytes\": " << packed_bytes << ", \"level\": " << Z_DEFAULT_COMPRESSION
              << ", \"threads\": " << threads << ", \"runs\": " << runs
              << ", \"compress_seconds\": " << median(ctimes) << ", \"uncompress_seconds\": " << median(utimes)
              << ", \"libdeflate_seconds\": ";
    if (ltimes.empty())
        std::cout << "null";
    else
        std::cout << median(ltimes);
    std::cout << ", \"compress_spread\": ["
              << *std::min_element(ctimes.begin(), ctimes.end()) << ", "
              << *std::max_element(ctimes.begin(), ctimes.end()) << "], \"uncompress_spread\": ["
              << *std::min_element(utimes.begin(), utimes.end()) << ", "
              << *std::max_element(utimes.begin(), utimes.end()) << "], \"zlib_version\": \"" << zlibVersion()
              << "\"}\n";
    return 0;
}
