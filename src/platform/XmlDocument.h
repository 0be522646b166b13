// The XML layer's writing half: a document tree that is built and saved as
// text. Reading is XmlReader's, which builds no tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    ~XmlDocument();

    XmlElement AddDocumentElement(std::string_view name);

    // The whole document as UTF-8 text without indentation or byte-order mark.
    std::string Save() const;
    // Appends to out the text of each child of the document element, as
    // Save writes it, and removes them: a long list of elements is written
    // a part at a time, never held as a tree whole.
    void MoveChildrenText(std::string& out);

private:
    XmlDocument();
    std::unique_ptr<pugi::xml_document> document_;
};

} // namespace kom
