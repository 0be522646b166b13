/*
 * Feeds a range of bytes to expat in growing pieces and passes each start tag on to the handler,
 * keeping only the depth between tags. ParseXml puts a memory budget in force on its thread,
 * creates the parser under it and gives the callbacks a Parse record to share. A callback that
 * must end the parse leaves its reason in that record and stops the parser; ParseXml then rethrows
 * the handler's exception or has Problem turn the parser's state into an XmlProblem. The budget
 * must outlive the parser, whose blocks point to it.
 */
#include "platform/XmlReader.h"

#include "platform/Error.h"
#include "platform/Translation.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace kom {

namespace {

// Pieces handed to the parser grow with what has been read, so that a
// token that spans many pieces is rescanned only a few times in all.
constexpr std::uint64_t kFirstPiece = 64 << 10;
// What the parser may allocate beyond the input's own size.
constexpr std::uint64_t kMemoryAllowance = 16 << 20;

// The parser's allocations are counted against a budget. expat's memory
// functions take no context, so a block carries its budget in a header
// and a new block takes the budget of the parse running on this thread.
struct Budget {
    // Bytes that may still be handed out; the headers themselves are not counted.
    std::uint64_t left = 0;
};

// Null while no parse runs on the thread; Allocate then refuses.
thread_local Budget* tBudget = nullptr;

// The alignment makes the header's size a multiple of the strictest one, so the memory right after
// it suits any type, as malloc's own would.
struct alignas(std::max_align_t) BlockHeader {
    Budget* budget;
    std::size_t size;
};

// A refusal looks to expat like memory running out, and reaches the caller as Kind::Memory.
void* Allocate(std::size_t size)
{
    Budget* budget = tBudget;
    if (!budget || size > budget->left)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->budget = budget;
    header->size = size;
    budget->left -= size;
    return header + 1;
}

void Release(void* block)
{
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    // The bytes go back to the budget that paid for them, which need not be the one now in force:
    // a handler may itself run ParseXml on this thread.
    header->budget->left += header->size;
    std::free(header);
}

void* Reallocate(void* block, std::size_t size)
{
    if (!block)
        return Allocate(size);
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    Budget* budget = header->budget;
    const std::size_t old = header->size;
    // Only growth is checked. A refused or failed call leaves the old block valid and still
    // charged, as realloc's contract demands.
    if (size > old && size - old > budget->left)
        return nullptr;
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (!moved)
        return nullptr;
    // Adding old first keeps the unsigned sum from dipping below zero: with 10 left, growing from
    // 40 to 45 gives 10 + 40 - 45 = 5.
    budget->left = budget->left + old - size;
    moved->size = size;
    return moved + 1;
}

const XML_Memory_Handling_Suite kCountedMemory = {Allocate, Reallocate, Release};

// Makes budget the one that new blocks take, for the scope's duration.
class BudgetScope {
public:
    explicit BudgetScope(Budget& budget) noexcept : previous_(tBudget) { tBudget = &budget; }
    // Restoring the previous budget, not null, lets an outer parse go on allocating after one
    // nested in its handler.
    ~BudgetScope() { tBudget = previous_; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    Budget* previous_;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

struct Parse {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    std::size_t depth = 0;
    std::exception_ptr failure;   // thrown by the handler
    bool documentType = false;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* parse = static_cast<Parse*>(data);
    // Counted before the handler is called, so that the document element is reported at depth 1.
    ++parse->depth;
    try {
        parse->handler->StartElement(parse->depth, name, XmlAttributes(attributes));
    } catch (...) {
        // Exceptions must not pass through the C parser.
        parse->failure = std::current_exception();
        XML_StopParser(parse->parser, XML_FALSE);
    }
}

// expat calls this for an empty tag too, so "<a/>" leaves the depth as it was.
void XMLCALL OnEnd(void* data, const XML_Char*)
{
    --static_cast<Parse*>(data)->depth;
}

void XMLCALL OnDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* parse = static_cast<Parse*>(data);
    // After the stop expat reports just an aborted parse; this flag tells Problem the reason.
    parse->documentType = true;
    XML_StopParser(parse->parser, XML_FALSE);
}

XmlProblem::Fault FaultOf(XML_Error code)
{
    using Fault = XmlProblem::Fault;
    switch (code) {
    case XML_ERROR_NO_ELEMENTS: return Fault::NoElement;
    case XML_ERROR_SYNTAX:
    case XML_ERROR_INVALID_TOKEN:
    case XML_ERROR_MISPLACED_XML_PI:
    case XML_ERROR_BAD_CHAR_REF:
    case XML_ERROR_XML_DECL:
    case XML_ERROR_UNBOUND_PREFIX: return Fault::BadCharacter;
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return Fault::EndsInside;
    case XML_ERROR_TAG_MISMATCH: return Fault::TagMismatch;
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return Fault::DuplicateAttribute;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return Fault::AfterDocument;
    case XML_ERROR_UNDEFINED_ENTITY:
    case XML_ERROR_RECURSIVE_ENTITY_REF:
    case XML_ERROR_BINARY_ENTITY_REF:
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
    case XML_ERROR_PARAM_ENTITY_REF: return Fault::Entity;
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING: return Fault::Encoding;
    default: return Fault::Other;
    }
}

XmlProblem Problem(const Parse& parse)
{
    XmlProblem problem;
    problem.depth = parse.depth;
    const XML_Error code = XML_GetErrorCode(parse.parser);
    // Must come before the error code is looked at: the code of a stopped parse would otherwise
    // end up as Fault::Other.
    if (parse.documentType)
        problem.kind = XmlProblem::Kind::DocumentType;
    else if (code == XML_ERROR_NO_MEMORY)
        problem.kind = XmlProblem::Kind::Memory;
    else
        problem.fault = FaultOf(code);
    problem.line = XML_GetCurrentLineNumber(parse.parser);
    // expat counts lines from 1 but columns from 0.
    problem.column = XML_GetCurrentColumnNumber(parse.parser) + 1;
    return problem;
}

} // namespace

std::optional<std::string_view> XmlAttributes::Find(std::string_view name) const noexcept
{
    // Steps over name and value together, so a value that equals the name sought is not taken for
    // it.
    for (const char* const* pair = pairs_; pair && *pair; pair += 2)
        if (name == pair[0])
            return std::string_view(pair[1]);
    return std::nullopt;
}

std::optional<XmlProblem> ParseXml(const ByteSource& source, std::uint64_t offset, std::uint64_t size,
                                   XmlHandler& handler)
{
    // A text of 1 MiB may thus use 17 MiB. Declared before the parser, the budget is destroyed
    // after it, when the last blocks have been given back.
    Budget budget{size + kMemoryAllowance};
    const BudgetScope scope(budget);
    // The first null leaves the encoding to the text itself, the last turns namespace handling
    // off: names arrive with their prefixes, as written.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
        XML_ParserCreate_MM(nullptr, &kCountedMemory, nullptr));
    if (!parser)
        throw FormatError(_("not enough memory to read the XML text"));
    Parse parse;
    parse.parser = parser.get();
    parse.handler = &handler;
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), OnDocumentType);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    std::uint64_t done = 0;
    // An empty text passes through once as well, so that expat gets to refuse it.
    do {
        // Pieces stay at 64 KiB until 512 KiB are done, then are an eighth of what is done: 1 MiB
        // after 8 MiB. The last bound keeps the length within expat's int.
        const std::uint64_t piece = std::min({size - done, std::max(kFirstPiece, done / 8),
                                              std::uint64_t{std::numeric_limits<int>::max() / 2}});
        if (piece > 0) {
            // The buffer is the parser's own memory and counts against the budget, so this can
            // fail on a large text.
            void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(piece));
            if (!buffer)
                return Problem(parse);
            if (source.ReadAt(offset + done, buffer, static_cast<std::size_t>(piece)) != piece)
                throw FormatError(_("the file ended inside the XML text"));
        }
        // Added before the parse call, whose last argument tells expat whether this piece ends the
        // text.
        done += piece;
        if (XML_ParseBuffer(parser.get(), static_cast<int>(piece), done == size) != XML_STATUS_OK) {
            if (parse.failure)
                std::rethrow_exception(parse.failure);
            return Problem(parse);
        }
    } while (done < size);
    return std::nullopt;
}

} // namespace kom
