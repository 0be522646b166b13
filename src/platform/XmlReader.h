// Reading XML text as a stream of start tags, through expat, a conforming
// parser: it refuses what is not well-formed XML 1.0 (character references
// to 0, to surrogates or past U+10FFFF, duplicate attributes, a second
// document element, ...), reads UTF-8, UTF-16 and Latin-1, and builds no
// document. A document type declaration is refused as soon as it starts,
// so no entity is ever declared, expanded or fetched. The parser's own
// memory is held to the input's size plus a fixed allowance; past that the
// text is refused.
#pragma once

#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kom {

// The attributes of one start tag, valid during the call that hands them out.
class XmlAttributes {
public:
    explicit XmlAttributes(const char* const* pairs) noexcept : pairs_(pairs) {}
    // The value of the named attribute (UTF-8, references decoded), or nullopt.
    std::optional<std::string_view> Find(std::string_view name) const noexcept;

private:
    const char* const* pairs_; // name, value, name, value, ..., nullptr
};

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // A start tag; depth is 1 for the document element, 2 for its children.
    virtual void StartElement(std::size_t depth, std::string_view name, const XmlAttributes& attributes) = 0;
};

// What is wrong with a text, for the caller to say of its text ("table is
// not well-formed XML: an attribute appears twice in a tag (line 1, column
// 40)").
struct XmlProblem {
    enum class Kind {
        DocumentType,   // a document type declaration, refused
        Memory,         // the parser would need more memory than allowed
        NotWellFormed,  // what is wrong in fault
    };
    // How a text is not well-formed, as kom tells it; Other for the faults
    // the parser names that no table of this kind can show but by damage.
    enum class Fault {
        Other,
        NoElement,           // no element at all
        BadCharacter,        // a character or markup not allowed where it stands
        EndsInside,          // the text ends inside a tag, an element or a character
        TagMismatch,         // an end tag that closes no open element of its name
        DuplicateAttribute,  // one attribute twice in a tag
        AfterDocument,       // text after the document element
        Entity,              // an entity reference that names nothing defined
        Encoding,            // an encoding the parser does not know, or bytes not in it
    };
    Kind kind = Kind::NotWellFormed;
    Fault fault = Fault::Other;
    std::uint64_t line = 0;
    std::uint64_t column = 0;  // counted from 1
    std::size_t depth = 0;   // elements open where the problem was found
};

// Parses the size bytes at offset in source as one XML document, handing
// every start tag to handler in document order. Returns the first problem,
// or nullopt for a well-formed document. An exception thrown by the handler
// stops the parse and propagates; so does a read that comes up short
// (FormatError).
std::optional<XmlProblem> ParseXml(const ByteSource& source, std::uint64_t offset, std::uint64_t size,
                                   XmlHandler& handler);

} // namespace kom
