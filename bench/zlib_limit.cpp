// kom_zlib_limit: how fast plain zlib is on a folder's files, in memory, in
// one thread.
//
// Reads every regular file under FOLDER into memory first, then times
//   - compress2(..., Z_DEFAULT_COMPRESSION) of every file, one after another,
//   - uncompress() of every result, one after another,
// and prints one JSON object on stdout. No disk I/O happens while timing.
// The benchmark multiplies that single-thread speed by the number of cores to
// get an upper bound ("limit") for a multi-threaded packer/unpacker that uses
// zlib at the same level.
//
// Usage: kom_zlib_limit [--runs N] FOLDER
//   --runs N  repeat both passes N times and report the median of each
//             (default 1).

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
    int runs = 1;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) fail("--runs must be at least 1");
        } else if (a == "-h" || a == "--help") {
            std::cout << "usage: kom_zlib_limit [--runs N] FOLDER\n";
            return 0;
        } else if (folder.empty()) {
            folder = a;
        } else {
            fail("unexpected argument " + a);
        }
    }
    if (folder.empty()) fail("usage: kom_zlib_limit [--runs N] FOLDER");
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
    std::vector<unsigned char> out;  // reused uncompress target
    std::size_t largest = 0;
    for (const auto& it : items) largest = std::max(largest, it.input.size());
    out.resize(std::max<std::size_t>(largest, 1));

    using clock = std::chrono::steady_clock;
    std::vector<double> ctimes, utimes;
    std::uint64_t packed_bytes = 0;
    for (int r = 0; r < runs; ++r) {
        packed_bytes = 0;
        const auto c0 = clock::now();
        for (auto& it : items) {
            it.packed_size = static_cast<uLongf>(it.packed.size());
            const int rc = compress2(it.packed.data(), &it.packed_size, it.input.data(),
                                     static_cast<uLong>(it.input.size()), Z_DEFAULT_COMPRESSION);
            if (rc != Z_OK) fail("compress2 failed on " + it.name);
            packed_bytes += it.packed_size;
        }
        const auto c1 = clock::now();
        for (auto& it : items) {
            uLongf n = static_cast<uLongf>(out.size());
            const int rc = uncompress(out.data(), &n, it.packed.data(), it.packed_size);
            if (rc != Z_OK || n != it.input.size()) fail("uncompress failed on " + it.name);
        }
        const auto c2 = clock::now();
        ctimes.push_back(std::chrono::duration<double>(c1 - c0).count());
        utimes.push_back(std::chrono::duration<double>(c2 - c1).count());
    }

    // Check the round trip once, outside the timed passes.
    for (auto& it : items) {
        uLongf n = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &n, it.packed.data(), it.packed_size) != Z_OK ||
            n != it.input.size() || (n != 0 && std::memcmp(out.data(), it.input.data(), n) != 0))
            fail("round trip differs on " + it.name);
    }

    std::cout.precision(6);
    std::cout << std::fixed << "{\"folder\": \"" << json_escape(folder) << "\", \"files\": " << items.size()
              << ", \"input_bytes\": " << input_bytes << ", \"compressed_bytes\": " << packed_bytes
              << ", \"level\": " << Z_DEFAULT_COMPRESSION << ", \"runs\": " << runs
              << ", \"compress_seconds\": " << median(ctimes)
              << ", \"uncompress_seconds\": " << median(utimes) << ", \"zlib_version\": \""
              << zlibVersion() << "\"}\n";
    return 0;
}
