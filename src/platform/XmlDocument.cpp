#include "platform/XmlDocument.h"

#include "platform/Error.h"

#include <pugixml.hpp>

#include <sstream>

namespace kom {

namespace {

std::string ToString(std::string_view text)
{
    return std::string(text);
}

class StringWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

// True when the text holds a character reference to code point 0 ("&#0;",
// "&#x00;"): the parser would cut a value short there without a word.
bool HasReferenceToNul(std::string_view text)
{
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const std::size_t digits = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i > digits && i < text.size() && text[i] == ';')
            return true;
    }
    return false;
}

} // namespace

pugi::xml_node XmlElement::Node() const
{
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node_));
}

XmlElement XmlElement::AddChild(std::string_view name)
{
    return XmlElement(Node().append_child(ToString(name).c_str()).internal_object());
}

void XmlElement::SetAttribute(std::string_view name, std::string_view value)
{
    Node().append_attribute(ToString(name).c_str()).set_value(ToString(value).c_str());
}

void XmlElement::SetAttribute(std::string_view name, std::int32_t value)
{
    SetAttribute(name, std::to_string(value));
}

std::string XmlElement::Name() const
{
    return Node().name();
}

std::vector<XmlElement> XmlElement::Children() const
{
    std::vector<XmlElement> children;
    for (pugi::xml_node child = Node().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            children.push_back(XmlElement(child.internal_object()));
    return children;
}

std::optional<std::string> XmlElement::Attribute(std::string_view name) const
{
    const pugi::xml_attribute attribute = Node().attribute(ToString(name).c_str());
    if (!attribute)
        return std::nullopt;
    return std::string(attribute.value());
}

XmlDocument::XmlDocument() : document_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::NewWithDeclaration()
{
    XmlDocument document;
    pugi::xml_node declaration = document.document_->append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    return document;
}

XmlDocument XmlDocument::Parse(const void* data, std::size_t size)
{
    if (HasReferenceToNul(std::string_view(static_cast<const char*>(data), size)))
        throw FormatError("table holds a reference to character 0, which no name or number may hold");
    XmlDocument document;
    // parse_doctype keeps a declaration as a node so that it can be refused;
    // its content is never interpreted either way.
    const pugi::xml_parse_result result =
        document.document_->load_buffer(data, size, pugi::parse_default | pugi::parse_doctype);
    if (!result) {
        std::ostringstream reason;
        reason << "table is not well-formed XML: " << result.description() << " at offset " << result.offset;
        throw FormatError(reason.str());
    }
    for (pugi::xml_node node = document.document_->first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype)
            throw FormatError("table carries a document type declaration, which is not allowed");
    return document;
}

XmlElement XmlDocument::AddDocumentElement(std::string_view name)
{
    return XmlElement(document_->append_child(ToString(name).c_str()).internal_object());
}

XmlElement XmlDocument::DocumentElement() const
{
    return XmlElement(document_->document_element().internal_object());
}

std::string XmlDocument::Save() const
{
    StringWriter writer;
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

} // namespace kom
