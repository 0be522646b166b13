// How long the browser's preview takes for what a modder opens most: a
// 1 MiB text (UTF-8 and GB18030), 1 MiB of binary shown as hex, and
// 2048 × 2048 DDS textures in BC1 and BC3 blocks. Prints the median and
// the slowest of several runs of each, in milliseconds; the aim is 100 ms.
#include "preview/Preview.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kRuns = 15;

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A DDS header and random blocks: every 8 or 16 bytes are a valid block.
Bytes Dds(std::uint32_t side, const char* fourCc, std::size_t blockSize)
{
    Bytes dds(128);
    std::memcpy(dds.data(), "DDS ", 4);
    Put32(dds, 4, 124);
    Put32(dds, 12, side);
    Put32(dds, 16, side);
    Put32(dds, 76, 32);
    Put32(dds, 80, 0x4);
    std::memcpy(&dds[84], fourCc, 4);
    std::mt19937 random(7);
    const std::size_t blocks = std::size_t{side / 4} * (side / 4);
    for (std::size_t i = 0; i < blocks * blockSize; ++i)
        dds.push_back(static_cast<std::uint8_t>(random()));
    return dds;
}

Bytes Text(const std::string& line, std::size_t size)
{
    Bytes text;
    while (text.size() + line.size() <= size)
        text.insert(text.end(), line.begin(), line.end());
    return text;
}

void Measure(const char* what, const Bytes& bytes, const char* name, kom::PreviewKind expected)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        kom::PreviewInput input;
        input.name = name;
        input.bytes = bytes;
        const auto start = std::chrono::steady_clock::now();
        const kom::Preview preview = kom::MakePreview(input);
        const auto end = std::chrono::steady_clock::now();
        if (preview.kind != expected) {
            std::fprintf(stderr, "preview_bench: %s was not previewed as expected\n", what);
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("preview: %-28s %8.1f ms median, %8.1f ms slowest of %d\n", what, times[times.size() / 2],
                times.back(), kRuns);
}

} // namespace

int main()
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    Measure("1 MiB UTF-8 text", Text("local name = \"\xE5\x90\x8D\xE5\xAD\x97\" -- a line of a script\n", kMiB),
            "script.lua", kom::PreviewKind::Text);
    Measure("1 MiB GB18030 text", Text("name = \"\xC3\xFB\xD7\xD6\" -- \xD6\xD0\xCE\xC4 of a game\r\n", kMiB),
            "script.lua", kom::PreviewKind::Text);
    Bytes binary(kMiB);
    std::mt19937 random(3);
    for (auto& b : binary)
        b = static_cast<std::uint8_t>(random());
    Measure("1 MiB binary as hex", binary, "data.bin", kom::PreviewKind::Hex);
    Measure("2048 x 2048 DDS, BC1", Dds(2048, "DXT1", 8), "texture.dds", kom::PreviewKind::Picture);
    Measure("2048 x 2048 DDS, BC3", Dds(2048, "DXT5", 16), "texture.dds", kom::PreviewKind::Picture);
    return 0;
}
