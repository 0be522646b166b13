// Parses one buffer as a file table. Whatever the bytes, parsing may only
// fail with FormatError, and no text it accepts holds a NUL or anything but
// UTF-8, whatever the table's encoding or character references. Every name,
// as the name of an archive, must unpack into a plain child of the
// archive's folder or be refused. Every record whose name the packer would
// store is then written out again and read back: names (with markup
// characters, quotes, tabs and line breaks) and numbers must come back
// unchanged.
#include "format/FileTable.h"
#include "format/NumberText.h"
#include "names/EntryName.h"
#include "ops/UnpackKom.h"
#include "platform/Error.h"
#include "platform/Utf8Path.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

void RequirePlainText(const kom::TableText& text)
{
    if (!text)
        return;
    Require((*text).find('\0') == std::string_view::npos, "no text holds a NUL");
    Require(kom::IsValidUtf8(*text), "every text is UTF-8");
}

// An archive named after the text, with ".kom", unpacks into a plain child
// of its folder or is refused: never into the folder itself, its parent or
// anywhere else.
void CheckUnpackFolder(const std::string& text)
{
    const std::filesystem::path folder = "archives";
    const std::filesystem::path name = kom::PathFromUtf8(text + ".kom");
    if (name.has_parent_path() || !name.has_filename())
        return; // not a file name: never handed to the unpacker as one
    std::filesystem::path output;
    try {
        output = kom::UnpackFolderFor(folder, name);
    } catch (const kom::Error&) {
        Require(kom::PlainNameProblem(text).has_value(), "only names that are not plain are refused");
        return;
    }
    Require(!kom::PlainNameProblem(text), "a name that is not plain is refused");
    Require(output.parent_path() == folder && output.filename() == kom::PathFromUtf8(text),
            "the output folder is the plain child named by the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kom::TableRecords table;
    try {
        table = kom::ParseFileTable(data, size);
    } catch (const kom::FormatError&) {
        return 0;
    }

    for (const kom::TableRecord& record : table.records)
        if (record.name)
            CheckUnpackFolder(std::string(*record.name));

    std::vector<kom::TableEntry> entries;
    for (const kom::TableRecord& record : table.records) {
        for (const kom::TableText* text : {&record.name, &record.size, &record.compressedSize, &record.checkSum,
                                           &record.fileTime, &record.algorithm})
            RequirePlainText(*text);
        if (!record.name || kom::WhyNotStorable(*record.name))
            continue;
        kom::TableEntry entry;
        entry.name = std::string(*record.name);
        entry.size = record.size ? kom::ParseDecimal(*record.size).value_or(0) : 0;
        entry.compressedSize = record.compressedSize ? kom::ParseDecimal(*record.compressedSize).value_or(0) : 0;
        entry.checkSum = record.checkSum ? kom::ParseHex(*record.checkSum).value_or(0) : 0;
        entry.fileTime = record.fileTime ? kom::ParseHex(*record.fileTime).value_or(0) : 0;
        entries.push_back(std::move(entry));
    }

    const std::string text = kom::WriteFileTable(entries);
    kom::TableRecords again;
    try {
        again = kom::ParseFileTable(text.data(), text.size());
    } catch (const kom::FormatError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        Require(false, "a table the packer writes parses");
    }
    Require(again.records.size() == entries.size(), "every written entry is read back");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const kom::TableEntry& entry = entries[i];
        const kom::TableRecord& record = again.records[i];
        Require(record.name == entry.name, "Name reads back unchanged");
        Require(record.size && kom::ParseDecimal(*record.size) == entry.size, "Size reads back");
        Require(record.compressedSize && kom::ParseDecimal(*record.compressedSize) == entry.compressedSize,
                "CompressedSize reads back");
        Require(record.checkSum && kom::ParseHex(*record.checkSum) == entry.checkSum, "CheckSum reads back");
        Require(record.fileTime && kom::ParseHex(*record.fileTime) == entry.fileTime, "FileTime reads back");
        Require(record.algorithm == "0", "Algorithm is 0");
    }
    return 0;
}
