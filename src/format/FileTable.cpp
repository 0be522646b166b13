#include "format/FileTable.h"

#include "format/NumberText.h"
#include "platform/Error.h"
#include "platform/Translation.h"
#include "platform/Utf8Path.h"
#include "platform/XmlDocument.h"
#include "platform/XmlReader.h"

#include <cstdio>

namespace kom {

namespace {

class TableReader final : public XmlHandler {
public:
    TableReader(TableTexts& texts, const std::function<void(std::size_t, const TableRecord&)>& onRecord)
        : texts_(texts), onRecord_(onRecord) {}

    void StartElement(std::size_t depth, std::string_view, const XmlAttributes& attributes) override
    {
        if (depth > kDeepestTableElement)
            // TRANSLATORS: the table is the archive's file table, the list of its entries.
            throw FormatError(Fill(_("table nests elements more than {0} deep"),
                                   {std::to_string(kDeepestTableElement)}),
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
        // The empty record has no name, so the label falls back to the number: after three entries
        // count_ is 3 and the fault is placed at "entry #4".
        if (depth == 1)
            return EntryLabel({}, count_);
        return {};
    }

private:
    TableText Store(const XmlAttributes& attributes, std::string_view name)
    {
        const std::optional<std::string_view> value = attributes.Find(name);
        // A missing attribute becomes a default TableText, which stays distinct from a stored
        // value and is left out again when the record is written back.
        return value ? texts_.Store(*value) : TableText();
    }

    TableTexts& texts_;
    // Held by reference, so the caller's function must outlive the reader.
    const std::function<void(std::size_t, const TableRecord&)>& onRecord_;
    TableRecord last_;
    std::size_t count_ = 0;
};

} // namespace

namespace {

// What is wrong with the table, said of it.
std::string TableProblemReason(const XmlProblem& problem)
{
    const std::string line = std::to_string(problem.line);
    const std::string column = std::to_string(problem.column);
    switch (problem.kind) {
    case XmlProblem::Kind::DocumentType:
        return Fill(_("table carries a document type declaration, which is not allowed (line {0}, column {1})"),
                    {line, column});
    case XmlProblem::Kind::Memory:
        return Fill(_("table would take the parser more memory than text of its size may (line {0}, column {1})"),
                    {line, column});
    case XmlProblem::Kind::NotWellFormed:
        break;
    }
    // TRANSLATORS: {0} says what is wrong, such as "an attribute appears twice in a tag".
    const auto told = [&](const char* fault) {
        return Fill(_("table is not well-formed XML: {0} (line {1}, column {2})"), {_(fault), line, column});
    };
    switch (problem.fault) {
    case XmlProblem::Fault::NoElement: return told(N_("it holds no element"));
    case XmlProblem::Fault::BadCharacter: return told(N_("a character or markup stands where it is not allowed"));
    case XmlProblem::Fault::EndsInside: return told(N_("the text ends inside a tag or a character"));
    case XmlProblem::Fault::TagMismatch: return told(N_("an end tag does not match the element it closes"));
    case XmlProblem::Fault::DuplicateAttribute: return told(N_("an attribute appears twice in a tag"));
    case XmlProblem::Fault::AfterDocument: return told(N_("text follows the end of the document element"));
    case XmlProblem::Fault::Entity: return told(N_("a reference names an entity that is not defined"));
    case XmlProblem::Fault::Encoding: return told(N_("the text is not in an encoding the reader knows"));
    case XmlProblem::Fault::Other: break;
    }
    return Fill(_("table is not well-formed XML (line {0}, column {1})"), {line, column});
}

} // namespace

std::string EntryLabel(const TableRecord& record, std::size_t index)
{
    if (record.name && !(*record.name).empty())
        return std::string(*record.name);
    // TRANSLATORS: names an entry (a file inside the archive) by its place
    // in the table, for an entry that has no name: "entry #3".
    return Fill(_("entry #{0}"), {std::to_string(index + 1)});
}

void ParseFileTable(const ByteSource& source, std::uint64_t offset, std::uint64_t size, TableTexts& texts,
                    const std::function<void(std::size_t, const TableRecord&)>& onRecord)
{
    TableReader reader(texts, onRecord);
    if (const std::optional<XmlProblem> problem = ParseXml(source, offset, size, reader))
        throw FormatError(TableProblemReason(*problem), reader.Where(problem->depth));
}

TableRecords ParseFileTable(const void* text, std::size_t size)
{
    TableRecords table;
    const MemorySource source(text, size);
    // The index can be ignored because records arrive in order, so each one's place in the vector
    // equals it.
    ParseFileTable(source, 0, size, table.texts,
                   [&](std::size_t, const TableRecord& record) { table.records.push_back(record); });
    return table;
}

std::optional<std::string> WhyNotInTable(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character decoded = DecodeUtf8At(text, i);
        if (decoded.length == 0)
            return _("it holds bytes that are not UTF-8 text");
        const char32_t c = decoded.code;
        const std::size_t length = decoded.length;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            return Fill(_("it holds the character {0}, which XML 1.0 cannot carry"), {code});
        }
        i += length;
    }
    return std::nullopt;
}

namespace {

// Elements made before their text is written and the tree emptied again.
constexpr std::size_t kElementsAtOnce = 4096;

// The element of one entry.
void AddFileElement(XmlElement& files, const TableEntry& entry)
{
    {
        XmlElement file = files.AddChild("File");
        // Every text as it goes into the table; an absent one is left out.
        const auto set = [&](std::string_view attribute, const std::optional<std::string_view>& text) {
            if (!text)
                return;
            if (const std::optional<std::string> problem = WhyNotInTable(*text))
                // TRANSLATORS: {0} is the name of the table's attribute (Name,
                // FileTime, ...), {1} the reason ("it holds bytes that are not UTF-8 text").
                throw FormatError(Fill(_("the table cannot hold its {0} text as it is: {1}"), {attribute, *problem}),
                                  entry.name);
            file.SetAttribute(attribute, *text);
        };
        const auto keptText = [](const TableText& text) {
            return text ? std::optional<std::string_view>(*text) : std::nullopt;
        };
        const std::string checkSum = HexText(entry.checkSum);
        set("Name", entry.name);
        if (const TableRecord* kept = entry.kept) {
            set("Size", keptText(kept->size));
            set("CompressedSize", keptText(kept->compressedSize));
            set("CheckSum", entry.keptCheckSum ? keptText(kept->checkSum) : std::optional<std::string_view>(checkSum));
            set("FileTime", keptText(kept->fileTime));
            set("Algorithm", keptText(kept->algorithm));
        } else {
            const std::string size = std::to_string(entry.size);
            const std::string compressedSize = std::to_string(entry.compressedSize);
            const std::string fileTime = HexText(entry.fileTime);
            set("Size", size);
            set("CompressedSize", compressedSize);
            set("CheckSum", checkSum);
            set("FileTime", fileTime);
            set("Algorithm", "0");
        }
    }
}

} // namespace

void WriteFileTable(const std::vector<TableEntry>& entries, const std::function<void(std::string_view)>& write)
{
    XmlDocument document = XmlDocument::NewWithDeclaration();
    XmlElement files = document.AddDocumentElement("Files");
    if (entries.empty()) {
        write(document.Save());
        return;
    }
    // The elements are written a few thousand at a time, so that neither
    // the tree nor the text ever holds the whole table: the declaration and
    // the document element's tags are the ones Save writes around them.
    write("<?xml version=\"1.0\"?><Files>");
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        AddFileElement(files, entries[i]);
        if ((i + 1) % kElementsAtOnce == 0 || i + 1 == entries.size()) {
            document.MoveChildrenText(text);
            write(text);
            text.clear();
        }
    }
    write("</Files>");
}

std::string WriteFileTable(const std::vector<TableEntry>& entries)
{
    std::string text;
    WriteFileTable(entries, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace kom
