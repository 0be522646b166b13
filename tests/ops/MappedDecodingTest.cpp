/*
 * Holds the mapped decoding of a large entry against the streaming decoder. Each case builds an
 * archive of two entries by hand and decodes the second one from memory, which gives the bytes or
 * the reason to expect. The same entry then goes through DecodeIntoMappedFile into a new file, and
 * the whole archive through ExtractKom. A case's flag says whether the mapped attempt may succeed,
 * while the result of extraction must agree with the streaming decoder either way. Where the
 * whole-stream decoder is not built in, the mapped attempt is expected to decline all cases.
 */
#include "format/ArchiveIndex.h"
#include "format/EntryDecoder.h"
#include "ops/ExtractKom.h"
#include "ops/MappedDecoding.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kom {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// What the streaming decoder makes of an entry: its bytes, or its reason.
struct Streamed {
    std::optional<std::string> bytes;
    std::string reason;
};

// Only a FormatError counts as a reason; another exception leaves this function and fails the
// test. Exactly one of the two results is meaningful: bytes is empty whenever a reason is given.
Streamed StreamedDecoding(const std::string& archive, const IndexedEntry& entry)
{
    const MemorySource source(archive.data(), archive.size());
    EntrySpan span = entry.Span();
    span.sizeHint = -1;   // no hint: nothing but the streaming decoder
    MemoryStream out;
    try {
        DecodeEntry(source, span, out);
    } catch (const FormatError& error) {
        return {std::nullopt, error.what()};
    }
    return {std::string(out.Data(), out.Data() + out.Size()), {}};
}

// Decodes a stream known to be good into a buffer of exactly its size, so a refusal cannot come
// from the data and is taken to mean that the decoder is absent.
bool WholeStreamDecoderBuiltIn()
{
    const std::string stream = test::ZlibStream("abc");
    unsigned char out[3];
    return DecodeWholeStream(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), out, 3);
}

TEST(MappedDecodingTest, ALargeEntryGivesTheStreamingDecodersBytesAndErrors)
{
    // The same large stream, whole and damaged in each way: the mapped
    // decoding takes only the whole one, leaves the file empty otherwise,
    // and extracting writes what the streaming decoder makes of each, or
    // lists the entry with its reason.
    const std::string content = test::SampleBytes((std::size_t{9} << 20) + 4321, 17);
    const std::string stream = test::ZlibStream(content);
    const std::string size = std::to_string(content.size());
    std::string flipped = stream;
    // The middle of the stream is deflate data, so the header and the trailer stay as they were.
    flipped[flipped.size() / 2] ^= 0x40;
    std::string badAdler = stream;
    // The last four bytes are the Adler-32, so the data still inflates in full and only the final
    // check can tell.
    badAdler.back() ^= 0x01;
    std::string smallWindow = stream;   // a 16 KiB window the data's distances pass
    smallWindow[0] = 0x68;
    // zlib wants the two header bytes, read as one big-endian number, to be a multiple of 31.
    // 0x6881 is 26753, or 863 times 31, so the header passes and the fault shows only at a
    // distance beyond the window.
    smallWindow[1] = static_cast<char>(0x81);
    const struct Case {
        const char* what;
        std::string stream;
        std::string compressedSize;   // empty: the stream's length
        std::string size;
        bool mapped;
    } cases[] = {
        {"whole", stream, "", size, true},
        {"whole, bytes after it in its CompressedSize", stream + "trailing", "", size, true},
        {"a byte flipped inside", flipped, "", size, false},
        {"a wrong Adler-32", badAdler, "", size, false},
        {"cut short by its CompressedSize", stream, std::to_string(stream.size() / 2), size, false},
        {"a Size one too large", stream, "", std::to_string(content.size() + 1), false},
        {"a Size one too small", stream, "", std::to_string(content.size() - 1), false},
        {"a smaller window than its data uses", smallWindow, "", size, false},
    };
    const bool builtIn = WholeStreamDecoderBuiltIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // The small entry makes the large one entry 1 and gives extraction a sound neighbour that
        // must be written even when the large one is damaged.
        const std::string archive =
            test::HandMadeArchive({{"small.txt", test::ZlibStream("s")}, {"big.dds", c.stream, c.compressedSize, c.size}});
        test::WriteFile(scratch / "x.kom", archive);
        const IndexedEntry entry = test::IndexOf(archive).entries.at(1);
        const Streamed expected = StreamedDecoding(archive, entry);

        {
            // The block ends the life of both files before ExtractKom opens the same archive.
            const File archiveFile = File::OpenRead(scratch / "x.kom");
            File output = File::CreateNew(scratch / "direct");
            EXPECT_EQ(DecodeIntoMappedFile(archiveFile, entry.Span(), output), c.mapped && builtIn);
            if (!(c.mapped && builtIn)) {
                EXPECT_EQ(output.Size(), 0u) << "left bytes behind";
                // The write position must be back at 0 too: had it stayed further on, this one
                // byte would make the file longer than 1.
                output.Write("x", 1);   // written at the start again
                EXPECT_EQ(output.Size(), 1u);
            }
            output.Close();
        }

        ExtractRequest request;
        request.archive = scratch / "x.kom";
        request.outputFolder = scratch / "out";
        const ExtractResult result = ExtractKom(request, {2, nullptr});
        if (expected.bytes) {
            EXPECT_TRUE(result.damaged.empty());
            EXPECT_TRUE(test::SameBytes(test::ReadFile(scratch / "out" / "big.dds"), *expected.bytes));
        } else {
            ASSERT_EQ(result.damaged.size(), 1u);
            EXPECT_EQ(result.damaged[0].entry, "big.dds");
            EXPECT_EQ(result.damaged[0].reason, expected.reason);
            EXPECT_FALSE(fs::exists(scratch / "out" / "big.dds"));
        }
        // Two files when the large entry decodes, otherwise small.txt alone: neither a partial
        // big.dds nor a temporary file may stay.
        EXPECT_EQ(test::FolderNames(scratch / "out").size(), expected.bytes ? 2u : 1u) << "a stray file";
    }
}

} // namespace
} // namespace kom
