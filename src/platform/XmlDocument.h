// The XML layer: a document tree that is built and saved, or parsed from
// bytes and walked. It never fetches anything and expands no entities
// beyond XML's own five and character references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace kom {

class XmlElement {
public:
    XmlElement AddChild(std::string_view name);
    void SetAttribute(std::string_view name, std::string_view value);
    void SetAttribute(std::string_view name, std::int32_t value);

    std::string Name() const;
    // The element children, in document order; text and other nodes are left out.
    std::vector<XmlElement> Children() const;
    std::optional<std::string> Attribute(std::string_view name) const;

private:
    friend class XmlDocument;
    explicit XmlElement(void* node) : node_(node) {}
    pugi::xml_node Node() const;
    void* node_; // pugi::xml_node_struct*
};

class XmlDocument {
public:
    // An empty document whose declaration carries version 1.0 and nothing else.
    static XmlDocument NewWithDeclaration();
    // Parses UTF-8 (or BOM-marked) text. Throws FormatError for text that is
    // not well-formed, that has no document element, or that carries a
    // document type declaration.
    static XmlDocument Parse(const void* data, std::size_t size);

    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    XmlElement AddDocumentElement(std::string_view name);
    XmlElement DocumentElement() const;

    // The whole document as UTF-8 text without indentation or byte-order mark.
    std::string Save() const;

private:
    XmlDocument();
    std::unique_ptr<pugi::xml_document> document_;
};

} // namespace kom
