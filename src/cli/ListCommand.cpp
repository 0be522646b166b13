#include "cli/Commands.h"
#include "format/DosTime.h"
#include "format/NumberText.h"
#include "ops/OpenArchive.h"
#include "platform/Utf8Path.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace kom::cli {

namespace {

std::string JsonText(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// "2012-06-25 15:06:48", or "" when the text is not a date-time.
std::string DateTimeText(const std::optional<std::string>& fileTime)
{
    const std::optional<std::uint32_t> packed = fileTime ? ParseHex(*fileTime) : std::nullopt;
    if (!packed)
        return "";
    const LocalDateTime t = FromDosDateTime(*packed);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::int64_t SizeOf(const TableRecord& record)
{
    const std::optional<std::int32_t> size = record.size ? ParseDecimal(*record.size) : std::nullopt;
    return size.value_or(0);
}

} // namespace

int RunList(const Arguments& arguments)
{
    const std::filesystem::path path = PathFromUtf8(arguments.operands.front());
    const OpenedArchive archive = OpenArchive(path);
    const std::vector<IndexedEntry>& entries = archive.index.entries;
    std::int64_t totalSize = 0;
    std::int64_t totalCompressed = 0;
    for (const IndexedEntry& entry : entries) {
        totalSize += SizeOf(entry.record);
        totalCompressed += entry.compressedSize;
    }

    std::ostringstream out;
    if (arguments.json) {
        out << "{\"archive\": " << JsonText(Utf8FromPath(path)) << ", \"entries\": [";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const IndexedEntry& entry = entries[i];
            out << (i ? ",\n  " : "\n  ") << "{\"name\": " << JsonText(entry.name)
                << ", \"size\": " << SizeOf(entry.record) << ", \"compressedSize\": " << entry.compressedSize
                << ", \"checkSum\": " << JsonText(entry.record.checkSum.value_or(""))
                << ", \"fileTime\": " << JsonText(entry.record.fileTime.value_or(""))
                << ", \"localTime\": " << JsonText(DateTimeText(entry.record.fileTime)) << "}";
        }
        out << (entries.empty() ? "]" : "\n]") << ", \"count\": " << entries.size() << ", \"totalSize\": " << totalSize
            << ", \"totalCompressedSize\": " << totalCompressed << "}\n";
    } else {
        for (const IndexedEntry& entry : entries) {
            char columns[96];
            std::snprintf(columns, sizeof columns, "%12lld %12d  %-8s  %-19s  ",
                          static_cast<long long>(SizeOf(entry.record)), entry.compressedSize,
                          entry.record.checkSum.value_or("").c_str(), DateTimeText(entry.record.fileTime).c_str());
            out << columns << entry.name << '\n';
        }
        char total[96];
        std::snprintf(total, sizeof total, "%12lld %12lld  %zu %s\n", static_cast<long long>(totalSize),
                      static_cast<long long>(totalCompressed), entries.size(), entries.size() == 1 ? "entry" : "entries");
        out << total;
    }
    std::cout << out.str() << std::flush;
    return 0;
}

} // namespace kom::cli
