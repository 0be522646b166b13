#include "format/FileTable.h"

#include "format/NumberText.h"
#include "platform/Error.h"
#include "platform/XmlDocument.h"
#include "platform/XmlReader.h"

namespace kom {

namespace {

class TableReader final : public XmlHandler {
public:
    TableReader(TableTexts& texts, const std::function<void(std::size_t, const TableRecord&)>& onRecord)
        : texts_(texts), onRecord_(onRecord) {}

    void StartElement(std::size_t depth, std::string_view, const XmlAttributes& attributes) override
    {
        if (depth > kDeepestTableElement)
            throw FormatError("table nests elements more than " + std::to_string(kDeepestTableElement) + " deep",
                              EntryLabel(last_, count_ - 1));
        if (depth != 2)
            return;
        TableRecord record;
        record.name = Store(attributes, "Name");
        record.size = Store(attributes, "Size");
        record.compressedSize = Store(attributes, "CompressedSize");
        record.checkSum = Store(attributes, "CheckSum");
        record.fileTime = Store(attributes, "FileTime");
        record.algorithm = Store(attributes, "Algorithm");
        last_ = record;
        onRecord_(count_++, record);
    }

    // The entry where a fault found at this depth lies, if any: the one
    // being read, or (between entries) the next one.
    std::string Where(std::size_t depth) const
    {
        if (depth >= 2)
            return EntryLabel(last_, count_ - 1);
        if (depth == 1)
            return EntryLabel({}, count_);
        return {};
    }

private:
    TableText Store(const XmlAttributes& attributes, std::string_view name)
    {
        const std::optional<std::string_view> value = attributes.Find(name);
        return value ? texts_.Store(*value) : TableText();
    }

    TableTexts& texts_;
    const std::function<void(std::size_t, const TableRecord&)>& onRecord_;
    TableRecord last_;
    std::size_t count_ = 0;
};

} // namespace

std::string EntryLabel(const TableRecord& record, std::size_t index)
{
    if (record.name && !(*record.name).empty())
        return std::string(*record.name);
    return "entry #" + std::to_string(index + 1);
}

void ParseFileTable(const ByteSource& source, std::uint64_t offset, std::uint64_t size, TableTexts& texts,
                    const std::function<void(std::size_t, const TableRecord&)>& onRecord)
{
    TableReader reader(texts, onRecord);
    if (const std::optional<XmlProblem> problem = ParseXml(source, offset, size, reader))
        throw FormatError("table " + problem->reason, reader.Where(problem->depth));
}

TableRecords ParseFileTable(const void* text, std::size_t size)
{
    TableRecords table;
    const MemorySource source(text, size);
    ParseFileTable(source, 0, size, table.texts,
                   [&](std::size_t, const TableRecord& record) { table.records.push_back(record); });
    return table;
}

std::string WriteFileTable(const std::vector<TableEntry>& entries)
{
    XmlDocument document = XmlDocument::NewWithDeclaration();
    XmlElement files = document.AddDocumentElement("Files");
    for (const TableEntry& entry : entries) {
        XmlElement file = files.AddChild("File");
        file.SetAttribute("Name", entry.name);
        file.SetAttribute("Size", entry.sizeText.value_or(std::to_string(entry.size)));
        file.SetAttribute("CompressedSize", entry.compressedSizeText.value_or(std::to_string(entry.compressedSize)));
        file.SetAttribute("CheckSum", HexText(entry.checkSum));
        file.SetAttribute("FileTime", entry.fileTimeText.value_or(HexText(entry.fileTime)));
        file.SetAttribute("Algorithm", "0");
    }
    return document.Save();
}

} // namespace kom
