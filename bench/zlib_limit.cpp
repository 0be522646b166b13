// kom_zlib_limit: how fast plain zlib is on a folder's files, in memory,
// with as many threads as kom uses.
//
// Reads every regular file under FOLDER into memory first, then times, as
// the wall time of all threads together:
//   - compress2(..., Z_DEFAULT_COMPRESSION) of every file,
//   - uncompress() of every result (zlib's inflate),
//   - libdeflate_zlib_decompress() of every result (the fastest decoder
//     there is for these streams: the ceiling of any unpacker),
// one stream per file, the files handed out largest first to THREADS
// threads that each take the next one when they are done. A file of
// --pieced-from bytes or more is compressed as kom compresses it: in pieces
// of --piece bytes, each raw deflate at the same level primed with the
// 32 KiB before it and ended by a sync flush (the last by Z_FINISH), every
// piece a job of its own, handed out before the other files; its pieces are
// joined into one zlib stream (outside the timed pass) for the decoding
// passes. No disk I/O happens while timing.
//
// Usage: kom_zlib_limit [--runs N] [--threads T] [--pieced-from B] [--piece B] FOLDER
//   --runs N          repeat every pass N times and report the median of
//                     each (default 1).
//   --threads T       worker threads (default: one per core, as kom).
//   --pieced-from B   files of B bytes or more go in pieces (default
//                     8388608, as kom; 0: no file, one stream per file).
//   --piece B         the size of a piece (default 1048576, as kom).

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

[[noreturn]] void fail(const std::string& msg) {
    std::cerr << "kom_zlib_limit: " << msg << '\n';
    std::exit(1);
}

struct Item {
    std::string name;
    std::vector<unsigned char> input;
    std::vector<unsigned char> packed;
    uLongf packed_size = 0;
    std::vector<std::vector<unsigned char>> pieces;   // a pieced file's raw deflate pieces
};

// One job of the compressing pass: a whole file, or one piece of a file.
struct Job {
    std::size_t item;
    std::size_t piece;   // kWhole for a whole file
};
constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
constexpr std::size_t kDictionary = 32768;

// The raw deflate of one piece, primed with the 32 KiB before it.
void deflate_piece(z_stream& z, const Item& it, std::size_t at, std::size_t size, bool last,
                   std::vector<unsigned char>& out) {
    if (deflateReset(&z) != Z_OK) fail("deflateReset failed on " + it.name);
    const std::size_t dictionary = std::min(at, kDictionary);
    if (dictionary > 0 &&
        deflateSetDictionary(&z, it.input.data() + at - dictionary, static_cast<uInt>(dictionary)) != Z_OK)
        fail("deflateSetDictionary failed on " + it.name);
    out.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(it.input.data() + at);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) fail("deflate failed on " + it.name);
    out.resize(out.size() - z.avail_out);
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

// Runs jobs[k] for every k in turn, on `threads` threads; each thread owns
// one compressor for pieces. Returns the wall time.
double timed_jobs(std::vector<Item>& items, const std::vector<Job>& jobs, unsigned threads, std::size_t piece,
                  const std::function<void(Item&)>& whole) {
    std::atomic<std::size_t> next{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            z_stream z{};
            if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                fail("deflateInit2 failed");
            for (std::size_t k; (k = next++) < jobs.size();) {
                Item& it = items[jobs[k].item];
                if (jobs[k].piece == kWhole) {
                    whole(it);
                    continue;
                }
                const std::size_t at = jobs[k].piece * piece;
                const std::size_t size = std::min(piece, it.input.size() - at);
                deflate_piece(z, it, at, size, at + size == it.input.size(), it.pieces[jobs[k].piece]);
            }
            deflateEnd(&z);
        });
    for (auto& thread : pool) thread.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Joins a pieced file's pieces into one zlib stream, as kom stores it.
void join_pieces(Item& it) {
    it.packed.assign({0x78, 0x9c});
    for (const auto& piece : it.pieces) it.packed.insert(it.packed.end(), piece.begin(), piece.end());
    const uLong adler = adler32(adler32(0, nullptr, 0), it.input.data(), static_cast<uInt>(it.input.size()));
    for (int shift = 24; shift >= 0; shift -= 8) it.packed.push_back(static_cast<unsigned char>(adler >> shift));
    it.packed_size = static_cast<uLongf>(it.packed.size());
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
    std::uint64_t pieced_from = 8u << 20;
    std::size_t piece = 1u << 20;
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
        } else if (a == "--pieced-from" && i + 1 < argc) {
            pieced_from = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--piece" && i + 1 < argc) {
            piece = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
            if (piece < 1) fail("--piece must be at least 1");
        } else if (a == "-h" || a == "--help") {
            std::cout << "usage: kom_zlib_limit [--runs N] [--threads T] [--pieced-from B] [--piece B] FOLDER\n";
            return 0;
        } else if (folder.empty()) {
            folder = a;
        } else {
            fail("unexpected argument " + a);
        }
    }
    if (folder.empty()) fail("usage: kom_zlib_limit [--runs N] [--threads T] [--pieced-from B] [--piece B] FOLDER");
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

    // The compressing jobs: the pieces of pieced files first (their files
    // largest first), then the other files, largest first, as kom starts them.
    auto pieced = [&](const Item& it) { return pieced_from > 0 && it.input.size() >= pieced_from; };
    std::vector<Job> jobs;
    std::size_t pieced_files = 0;
    for (std::size_t k : largest_first) {
        Item& it = items[k];
        if (!pieced(it)) continue;
        ++pieced_files;
        it.pieces.resize(std::max<std::size_t>(1, (it.input.size() + piece - 1) / piece));
        for (std::size_t p = 0; p < it.pieces.size(); ++p) jobs.push_back({k, p});
    }
    for (std::size_t k : largest_first)
        if (!pieced(items[k])) jobs.push_back({k, kWhole});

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
        std::vector<unsigned char> none;
        ctimes.push_back(timed_jobs(items, jobs, threads, piece, [&](Item& it) { compress(it, none); }));
        for (auto& it : items)
            if (pieced(it)) join_pieces(it);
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
              << ", \"threads\": " << threads << ", \"runs\": " << runs << ", \"pieced_from\": " << pieced_from
              << ", \"piece_bytes\": " << piece << ", \"pieced_files\": " << pieced_files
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
