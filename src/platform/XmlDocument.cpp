/*
 * Builds an XML tree with pugixml and writes it out as unindented UTF-8 text. XmlDocument owns the
 * tree, while XmlElement is a bare pointer into it, so an element must not be used once its
 * document is gone or MoveChildrenText has removed it. Save writes the whole tree and keeps it;
 * MoveChildrenText writes and frees the children of the document element.
 */
#include "platform/XmlDocument.h"

#include <pugixml.hpp>

namespace kom {

namespace {

std::string ToString(std::string_view text)
{
    // pugixml takes names and values that end in a null character, which a string_view does not
    // promise.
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
    // This appends without looking for an attribute of the same name, so a caller gives each name
    // once per element.
    Node().append_attribute(ToString(name).c_str()).set_value(ToString(value).c_str());
}

void XmlElement::SetAttribute(std::string_view name, std::int32_t value)
{
    SetAttribute(name, std::to_string(value));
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

XmlElement XmlDocument::AddDocumentElement(std::string_view name)
{
    return XmlElement(document_->append_child(ToString(name).c_str()).internal_object());
}

std::string XmlDocument::Save() const
{
    StringWriter writer;
    // The flag only stops pugixml from adding a declaration of its own; the node made by
    // NewWithDeclaration is still written.
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

void XmlDocument::MoveChildrenText(std::string& out)
{
    pugi::xml_node root = document_->document_element();
    StringWriter writer;
    // The text moves into the writer and back, so what out already holds is added to rather than
    // replaced.
    writer.text = std::move(out);
    for (pugi::xml_node child = root.first_child(); child;) {
        child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        // The sibling is fetched first because remove_child destroys the node that leads to it.
        const pugi::xml_node next = child.next_sibling();
        root.remove_child(child);
        child = next;
    }
    out = std::move(writer.text);
}

} // namespace kom
