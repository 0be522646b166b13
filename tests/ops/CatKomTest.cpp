#include "ops/CatKom.h"
#include "platform/Error.h"
#include "platform/MemoryStream.h"
#include "support/HandMadeArchive.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace kom {
namespace {

using test::ZlibStream;

std::string Cat(const std::filesystem::path& archive, const std::vector<std::string>& names)
{
    MemoryStream out;
    CatKom(archive, names, out);
    return std::string(out.Data(), out.Data() + out.Size());
}

TEST(CatKomTest, BytesOfTheNamedEntriesInTheOrderGiven)
{
    test::ScratchFolder scratch;
    const std::string binary("\0\r\n\x1a\xff\n", 6);
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("first a")},
                                                               {"bin", ZlibStream(binary)},
                                                               {"c", ZlibStream("c")},
                                                               {"a", ZlibStream("later a")}}));
    EXPECT_EQ(Cat(scratch / "x.kom", {"c", "bin", "a", "c"}), "c" + binary + "later a" + "c");
    EXPECT_EQ(Cat(test::TestData("basic.kom"), {"a.txt"}), "abc");
}

TEST(CatKomTest, AnUnknownNameWritesNothing)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("a")}}));
    MemoryStream out;
    try {
        CatKom(scratch / "x.kom", {"a", "missing"}, out);
        ADD_FAILURE() << "an unknown name was accepted";
    } catch (const Error& error) {
        EXPECT_EQ(error.entry(), "missing");
        EXPECT_EQ(error.path(), scratch / "x.kom");
    }
    EXPECT_EQ(out.Size(), 0u);
}

TEST(CatKomTest, DamageNamesTheEntry)
{
    test::ScratchFolder scratch;
    test::WriteFile(scratch / "x.kom", test::HandMadeArchive({{"a", ZlibStream("a")}, {"b", "no zlib here"}}));
    try {
        Cat(scratch / "x.kom", {"a", "b"});
        ADD_FAILURE() << "damage was not reported";
    } catch (const Error& error) {
        EXPECT_EQ(error.entry(), "b");
    }
}

} // namespace
} // namespace kom
