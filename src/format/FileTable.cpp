#include "format/FileTable.h"

#include "format/NumberText.h"
#include "platform/XmlDocument.h"

namespace kom {

std::vector<TableRecord> ParseFileTable(const void* text, std::size_t size)
{
    const XmlDocument document = XmlDocument::Parse(text, size);
    std::vector<TableRecord> records;
    for (const XmlElement& element : document.DocumentElement().Children()) {
        TableRecord record;
        record.name = element.Attribute("Name");
        record.size = element.Attribute("Size");
        record.compressedSize = element.Attribute("CompressedSize");
        record.checkSum = element.Attribute("CheckSum");
        record.fileTime = element.Attribute("FileTime");
        record.algorithm = element.Attribute("Algorithm");
        records.push_back(std::move(record));
    }
    return records;
}

std::string WriteFileTable(const std::vector<TableEntry>& entries)
{
    XmlDocument document = XmlDocument::NewWithDeclaration();
    XmlElement files = document.AddDocumentElement("Files");
    for (const TableEntry& entry : entries) {
        XmlElement file = files.AddChild("File");
        file.SetAttribute("Name", entry.name);
        file.SetAttribute("Size", entry.size);
        file.SetAttribute("CompressedSize", entry.compressedSize);
        file.SetAttribute("CheckSum", HexText(entry.checkSum));
        file.SetAttribute("FileTime", HexText(entry.fileTime));
        file.SetAttribute("Algorithm", "0");
    }
    return document.Save();
}

} // namespace kom
