// Interface XML documents parsed by expat into element trees, and the value
// readers of the frame XML format. Documents may carry no document type
// declaration, so no entity of any kind is defined or fetched.

#include "ui/XMLTree.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <expat.h>

#include "base/Quarn.h"
#include "ui/Coordinate.h"

namespace {

// Copies a text with its terminator to `at`; returns the byte after it.
char* CopyTo(char* at, const char* text) {
    size_t length = std::strlen(text) + 1;
    std::memcpy(at, text, length);
    return at + length;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// What expat hands back to each handler as user data: the parser, so that a handler can stop it,
// and the tree being built. It lives on the stack of XMLTree_Load and is valid only while that
// call runs.
struct PARSE {
    XML_Parser parser;
    XMLTree* tree;
};

// Opens a node under tree->current and makes it the current one; end_element undoes this step. A
// refused element stops the parser, which makes XML_Parse fail and XMLTree_Load discard the tree.
void XMLCALL begin_element(void* user, const XML_Char* name, const XML_Char** attributes) {
    PARSE* parse = static_cast<PARSE*>(user);
    XMLTree* tree = parse->tree;
    XMLNode* parent = tree->current;
    // The test comes before the increment, so 256 nested levels pass and the 257th is refused. An
    // element without an open parent while a root exists would overwrite the root pointer and lose
    // the first tree.
    if (tree->depth >= kXMLMaxDepth || (parent == nullptr && tree->root != nullptr)) {
        XML_StopParser(parse->parser, XML_FALSE);
        return;
    }
    // The name, the attribute pairs and their texts share one block: the
    // pair array first, then the name, then each name and value in order.
    int32_t count = 0;
    // Expat gives the attributes as name, value, name, value and a closing null. The + 2 below
    // covers the two terminators: <a b="cd"> needs 2 + (1 + 2 + 2) = 7 bytes of text and one pair.
    size_t bytes = std::strlen(name) + 1;
    while (attributes[count * 2] != nullptr) {
        bytes += std::strlen(attributes[count * 2]) + std::strlen(attributes[count * 2 + 1]) + 2;
        ++count;
    }
    size_t pairs = size_t(count) * sizeof(XMLNode::ATTRIBUTE);
    // QMemAlloc is given a 32-bit size. A larger sum would be cut by the cast, and the copies
    // below would run past the block.
    if (bytes + pairs > UINT32_MAX) {
        XML_StopParser(parse->parser, XML_FALSE);
        return;
    }
    char* block = static_cast<char*>(QMemAlloc(uint32_t(bytes + pairs), __FILE__, __LINE__, 0));
    XMLNode* node = new XMLNode();
    node->m_parent = parent;
    // The pairs hold pointers and need alignment, so they take the start of the block; the text
    // can begin anywhere. Without attributes the name itself starts the block, and the destructor
    // relies on that to find the address to free.
    char* text = block + pairs;
    node->m_name = text;
    text = CopyTo(text, name);
    if (count > 0) {
        node->m_attributes = reinterpret_cast<XMLNode::ATTRIBUTE*>(block);
        for (int32_t i = 0; i < count; ++i) {
            node->m_attributes[i].name = text;
            text = CopyTo(text, attributes[i * 2]);
            node->m_attributes[i].value = text;
            text = CopyTo(text, attributes[i * 2 + 1]);
        }
        node->m_attributeCount = count;
    }
    if (parent == nullptr) {
        tree->root = node;
    } else {
        // Records how much of the parent's body text came before this child: in <p>ab<c/>d</p> the
        // offset of c is 2.
        node->m_bodyOffset = int32_t(parent->m_bodyLength);
        // The parent's last child is kept, so an element with many children
        // appends each one without walking its siblings.
        if (tree->lastChild == nullptr) {
            parent->m_child = node;
        } else {
            tree->lastChild->m_next = node;
        }
    }
    // The new node has no children yet, so lastChild must be cleared, or the first child would be
    // linked behind a sibling of its own parent.
    tree->current = node;
    tree->lastChild = nullptr;
    ++tree->depth;
}

void XMLCALL end_element(void* user, const XML_Char* /*name*/) {
    XMLTree* tree = static_cast<PARSE*>(user)->tree;
    if (tree->current != nullptr) {
        // The closed element is now the last child of its parent, which becomes current again.
        // Closing the root leaves current null and depth 0.
        tree->lastChild = tree->current;
        tree->current = tree->current->m_parent;
        --tree->depth;
    }
}

/// Appends a piece of text, trimmed, joined to earlier text by one blank.
void XMLCALL handle_body(void* user, const XML_Char* text, int length) {
    // Expat may deliver one run of text in several calls and does not terminate it. Each piece is
    // trimmed by itself: "a", a line end and "  b" arrive apart and become "a b".
    XMLTree* tree = static_cast<PARSE*>(user)->tree;
    XMLNode* node = tree->current;
    if (node == nullptr) {
        return;
    }
    int start = 0;
    int end = length;
    while (start < end && IsSpace(text[start])) {
        ++start;
    }
    while (end > start && IsSpace(text[end - 1])) {
        --end;
    }
    // Blank pieces add nothing, so the indentation between child elements leaves the body of a
    // pure container null.
    if (start == end) {
        return;
    }
    size_t old = node->m_bodyLength;
    size_t piece = size_t(end - start);
    // Earlier text, a joining blank if there is any, the piece and the terminator: "ab" followed
    // by "cde" needs 2 + 1 + 3 + 1 = 7 bytes and ends with a length of 6.
    size_t size = old + (old > 0 ? 1 : 0) + piece + 1;
    // With the size held below 2^31, the doubling from 32 stops at 2^31 at the latest, so the room
    // still fits its 32-bit field.
    if (size > UINT32_MAX / 2) {
        XML_StopParser(static_cast<PARSE*>(user)->parser, XML_FALSE);
        return;
    }
    if (size > node->m_bodyRoom) {
        size_t room = node->m_bodyRoom > 0 ? size_t(node->m_bodyRoom) : 32;
        while (room < size) {
            room *= 2;
        }
        // The old text is copied without its terminator, as a new one is written after the
        // appended piece. The old buffer can be freed only after that copy.
        char* body = static_cast<char*>(QMemAlloc(uint32_t(room), __FILE__, __LINE__, 0));
        if (old > 0) {
            std::memcpy(body, node->m_body, old);
        }
        if (node->m_body != nullptr) {
            QFREE(node->m_body);
        }
        node->m_body = body;
        node->m_bodyRoom = uint32_t(room);
    }
    size_t at = old;
    if (old > 0) {
        node->m_body[old] = ' ';
        at = old + 1;
    }
    std::memcpy(node->m_body + at, text + start, piece);
    node->m_body[at + piece] = '\0';
    node->m_bodyLength = uint32_t(at + piece);
}

// A document type declaration would bring entities: the document is refused.
void XMLCALL refuse_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    XML_StopParser(static_cast<PARSE*>(user)->parser, XML_FALSE);
}

// Entity declarations can occur only within a document type declaration, so refuse_doctype
// normally stops the parser before this handler matters.
void XMLCALL refuse_entity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                           const XML_Char*, const XML_Char*) {
    XML_StopParser(static_cast<PARSE*>(user)->parser, XML_FALSE);
}

// Reads a float attribute; missing or empty leaves the value.
void ReadFloat(const XMLNode* node, const char* name, float& value, bool absolute) {
    const char* text = node->GetAttributeByName(name);
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    // Absolute lengths are in pixels and pass through PixelsToDDC, which uses the height factor in
    // force at load time: 384 becomes 0.3 while that factor is 0.6. Relative values are stored as
    // written.
    float v = QStrToFloat(text);
    value = absolute ? PixelsToDDC(v) : v;
}

struct ENUMNAME {
    const char* name;
    int32_t value;
};

// Scans the table in order, ignoring case. The output is written on a match only, so a caller's
// default survives an unknown or null name.
template <size_t N>
bool LookupName(const ENUMNAME (&table)[N], const char* text, int32_t& value) {
    if (text == nullptr) {
        return false;
    }
    for (const ENUMNAME& entry : table) {
        if (QStrCmpI(entry.name, text) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// StringToFramePoint casts these numbers straight to FRAMEPOINT, so they have to agree with the
// values of that enumeration.
constexpr ENUMNAME kFramePoints[] = {
    {"TOPLEFT", 0}, {"TOP", 1},        {"TOPRIGHT", 2}, {"LEFT", 3},        {"CENTER", 4},
    {"RIGHT", 5},   {"BOTTOMLEFT", 6}, {"BOTTOM", 7},   {"BOTTOMRIGHT", 8},
};
constexpr ENUMNAME kDrawLayers[] = {
    {"BACKGROUND", 0}, {"BORDER", 1}, {"ARTWORK", 2}, {"OVERLAY", 3}, {"HIGHLIGHT", 4},
};
constexpr ENUMNAME kBlendModes[] = {{"DISABLE", 0}, {"ALPHAKEY", 1}, {"BLEND", 2}, {"ADD", 3}};
// One bit per name, the horizontal ones in 1 to 4 and the vertical ones in 8 to 32, so results of
// separate lookups can be combined without overlap.
constexpr ENUMNAME kJustify[] = {
    {"LEFT", 1}, {"CENTER", 2}, {"RIGHT", 4}, {"TOP", 8}, {"MIDDLE", 16}, {"BOTTOM", 32},
};
constexpr ENUMNAME kOrientations[] = {{"HORIZONTAL", 0}, {"VERTICAL", 1}};
constexpr ENUMNAME kStrata[] = {
    {"BACKGROUND", 0},        {"LOW", 1},     {"MEDIUM", 2}, {"HIGH", 3}, {"DIALOG", 4}, {"FULLSCREEN", 5},
    {"FULLSCREEN_DIALOG", 6}, {"TOOLTIP", 7},
};

// One shape for the dimension, value and inset readers.
int ReadLength(const XMLNode* node, const char* absName, const char* relName, const char* const* attributes,
               float* const* outputs, int count, CStatus* status) {
    // The outputs are cleared before anything can fail, so a return of 0 leaves zeros in them and
    // not the caller's earlier values.
    for (int i = 0; i < count; ++i) {
        *outputs[i] = 0.0f;
    }
    // Only the first child is looked at, and its name decides between pixels and relative units
    // for the whole element.
    const XMLNode* child = node->GetChild();
    if (child == nullptr) {
        if (status != nullptr) {
            status->Add(STATUS_WARNING, "No child node in element: %s", node->GetName());
        }
        return 0;
    }
    bool absolute = QStrCmpI(child->GetName(), absName) == 0;
    if (!absolute && QStrCmpI(child->GetName(), relName) != 0) {
        if (status != nullptr) {
            status->Add(STATUS_WARNING, "Unknown child node in %s element: %s", node->GetName(), child->GetName());
        }
        return 0;
    }
    // An attribute that is missing or empty keeps the 0 set above, and the result is still 1:
    // success means that a known child was found, not that it was complete.
    for (int i = 0; i < count; ++i) {
        ReadFloat(child, attributes[i], *outputs[i], absolute);
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------

XMLNode::~XMLNode() {
    // Siblings and children are freed without recursion: the chain is walked
    // as a work list, so a deep document cannot exhaust the stack.
    std::vector<XMLNode*> pending;
    if (m_child != nullptr) {
        pending.push_back(m_child);
    }
    if (m_next != nullptr) {
        pending.push_back(m_next);
    }
    m_child = nullptr;
    m_next = nullptr;
    // The links of a node are cleared before it is deleted, so its own destructor finds no work
    // and frees just its strings; the nesting stays one call deep. Deleting a node also deletes
    // the siblings after it.
    while (!pending.empty()) {
        XMLNode* node = pending.back();
        pending.pop_back();
        if (node->m_child != nullptr) {
            pending.push_back(node->m_child);
        }
        if (node->m_next != nullptr) {
            pending.push_back(node->m_next);
        }
        node->m_child = nullptr;
        node->m_next = nullptr;
        delete node;
    }
    // The name and the attributes live in one block, which starts with the
    // pair array when there are attributes.
    void* block = m_attributes != nullptr ? static_cast<void*>(m_attributes) : static_cast<void*>(m_name);
    if (block != nullptr) {
        QFREE(block);
    }
    if (m_body != nullptr) {
        QFREE(m_body);
    }
}

// Returns null when the name is absent. XML forbids exact duplicates, but "A" and "a" may stand
// side by side, and then the first one wins. The text belongs to the node and goes away with the
// tree.
const char* XMLNode::GetAttributeByName(const char* name) const {
    for (int32_t i = 0; i < m_attributeCount; ++i) {
        if (QStrCmpI(m_attributes[i].name, name) == 0) {
            return m_attributes[i].value;
        }
    }
    return nullptr;
}

// Looks at direct children only and returns the first match; further ones of the same name are
// reached through GetSibling.
const XMLNode* XMLNode::GetChildByName(const char* name) const {
    for (const XMLNode* child = m_child; child != nullptr; child = child->m_next) {
        if (QStrCmpI(child->m_name, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

XMLTree* XMLTree_Load(const char* text, uint32_t length) { return XMLTree_Load(text, length, nullptr); }

/// Parses a whole document; null when it is not well-formed (or declares a
/// document type, or nests too deep), with the line where parsing stopped.
XMLTree* XMLTree_Load(const char* text, uint32_t length, uint32_t* errorLine) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return nullptr;
    }
    XMLTree* tree = new XMLTree();
    *tree = XMLTree{};
    PARSE parse{parser, tree};
    XML_SetUserData(parser, &parse);
    XML_SetElementHandler(parser, begin_element, end_element);
    XML_SetCharacterDataHandler(parser, handle_body);
    XML_SetStartDoctypeDeclHandler(parser, refuse_doctype);
    XML_SetEntityDeclHandler(parser, refuse_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    // The whole text is passed as the final piece, so a document that breaks off inside an element
    // is an error and not a request for more input.
    bool ok = XML_Parse(parser, text, int(length), XML_TRUE) == XML_STATUS_OK && tree->root != nullptr;
    if (!ok) {
        // The line has to be asked for before the parser is freed below.
        if (errorLine != nullptr) {
            *errorLine = uint32_t(XML_GetCurrentLineNumber(parser));
        }
        // Each element is linked to its parent at its start tag, so deleting the root also frees
        // elements that were still open when parsing stopped. A null root is fine for delete.
        delete tree->root;
        delete tree;
        tree = nullptr;
    }
    XML_ParserFree(parser);
    return tree;
}

XMLNode* XMLTree_GetRoot(XMLTree* tree) { return tree != nullptr ? tree->root : nullptr; }

void XMLTree_Free(XMLTree* tree) {
    if (tree == nullptr) {
        return;
    }
    delete tree->root;
    delete tree;
}

// ---------------------------------------------------------------------------
// Value readers

int LoadXML_Dimensions(const XMLNode* node, float& x, float& y, CStatus* status) {
    // With height factor 0.6, an AbsDimension of x 1024 and y 768 gives 0.8 and 0.6: both axes use
    // the same scale.
    static const char* const kNames[] = {"x", "y"};
    float* const outputs[] = {&x, &y};
    return ReadLength(node, "AbsDimension", "RelDimension", kNames, outputs, 2, status);
}

int LoadXML_Value(const XMLNode* node, float& value, CStatus* status) {
    static const char* const kNames[] = {"val"};
    float* const outputs[] = {&value};
    return ReadLength(node, "AbsValue", "RelValue", kNames, outputs, 1, status);
}

int LoadXML_Insets(const XMLNode* node, float& left, float& right, float& top, float& bottom, CStatus* status) {
    // Names and outputs are matched by index, so the two lists must keep the same order; it need
    // not be the order of the parameters.
    static const char* const kNames[] = {"right", "left", "top", "bottom"};
    float* const outputs[] = {&right, &left, &top, &bottom};
    return ReadLength(node, "AbsInset", "RelInset", kNames, outputs, 4, status);
}

/// r, g, b (default 0) and a (default 1), each clamped to 0..1.
int LoadXML_Color(const XMLNode* node, NVeltrax::CImVector& color, CStatus* /*status*/) {
    static const char* const kChannels[] = {"r", "g", "b", "a"};
    uint32_t bytes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        float v = i == 3 ? 1.0f : 0.0f;
        const char* text = node->GetAttributeByName(kChannels[i]);
        if (text != nullptr && text[0] != '\0') {
            v = QStrToFloat(text);
        }
        // Written as a negated test so that a NaN, which fails every comparison, also ends up as 0
        // before the conversion to an integer.
        if (!(v >= 0.0f)) {
            v = 0.0f;
        }
        if (v > 1.0f) {
            v = 1.0f;
        }
        bytes[i] = uint32_t(v * 255.0f + 0.5f);
    }
    // Alpha takes the top byte, then red, green and blue. With r 1, g 0.5, b 0 and no a, the bytes
    // are 255, 128, 0 and 255, which gives 0xFFFF8000.
    color.value = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    return 1;
}

int LoadXML_Gradient(const XMLNode* node, ORIENTATION& orientation, NVeltrax::CImVector& minColor,
                     NVeltrax::CImVector& maxColor, CStatus* status) {
    // An unknown orientation brings a warning but no failure: StringToOrientation writes on a
    // match only, so horizontal stays.
    orientation = ORIENTATION_HORIZONTAL;
    const char* text = node->GetAttributeByName("orientation");
    if (text != nullptr && text[0] != '\0' && !StringToOrientation(text, orientation)) {
        if (status != nullptr) {
            status->Add(STATUS_WARNING, "Unknown orientation %s in element %s", text, node->GetName());
        }
    }
    // The two colours may come in either order and a repeated one replaces the earlier. A colour
    // that is absent leaves the caller's value untouched, so callers must set their own defaults.
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (QStrCmpI(child->GetName(), "MinColor") == 0) {
            LoadXML_Color(child, minColor, status);
        } else if (QStrCmpI(child->GetName(), "MaxColor") == 0) {
            LoadXML_Color(child, maxColor, status);
        }
    }
    return 1;
}

int StringToFramePoint(const char* text, FRAMEPOINT& point) {
    int32_t v = 0;
    if (!LookupName(kFramePoints, text, v)) {
        return 0;
    }
    point = FRAMEPOINT(v);
    return 1;
}

int StringToDrawLayer(const char* text, uint32_t& layer) {
    int32_t v = 0;
    if (!LookupName(kDrawLayers, text, v)) {
        return 0;
    }
    layer = uint32_t(v);
    return 1;
}

int StringToBlendMode(const char* text, EGxBlend& blend) {
    int32_t v = 0;
    if (!LookupName(kBlendModes, text, v)) {
        return 0;
    }
    blend = EGxBlend(v);
    return 1;
}

// Takes a single name per call and leaves justify alone when it returns 0; a list such as "LEFT
// TOP" matches nothing.
int StringToJustify(const char* text, uint32_t& justify) {
    int32_t v = 0;
    if (!LookupName(kJustify, text, v)) {
        return 0;
    }
    justify = uint32_t(v);
    return 1;
}

int StringToOrientation(const char* text, ORIENTATION& orientation) {
    int32_t v = 0;
    if (!LookupName(kOrientations, text, v)) {
        return 0;
    }
    orientation = ORIENTATION(v);
    return 1;
}

int StringToFrameStrata(const char* text, int32_t& strata) { return LookupName(kStrata, text, strata) ? 1 : 0; }

/// "true" ignoring case, or a leading integer other than 0.
bool StringToBOOL(const char* text) {
    if (QStrCmpI(text, "true") == 0) {
        return true;
    }
    return QStrToInt(text) != 0;
}
