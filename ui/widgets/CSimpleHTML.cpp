// The SimpleHTML frame: parsing the document, text regions with their
// hyperlink buttons, images, its XML reader;
// the script methods are in HTMLMethods.cpp.

#include "ui/widgets/CSimpleHTML.h"

#include <cstring>

#include <lua.hpp>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "ui/CSimpleTexture.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/FrameXML.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleMessageFrame.h"

using NVeltrax::CImVector;

// Turns a markup text into regions stacked down the frame. SetText clears the old content and
// loads the text as an XML tree, ParseBODY sends each element to ParseP, ParseIMG or AddText, and
// text that cannot be read this way goes to AddText whole. The position in the column lives in
// m_lastText and m_pendingOffset, so elements must be added in document order. Links become
// buttons as soon as their string has a text block; until then m_linksPending makes OnLayerUpdate
// try again.
FRAMESCRIPTMETHODTABLE CSimpleHTML::s_scriptMethods;

namespace {

// One status object shared by every SetText call that passes none, so the parsing methods can add
// warnings without testing for null.
CStatus& OwnStatus() {
    static CStatus s_status;
    return s_status;
}

// A link's target and shown text carry only their own characters: a bar
// in either would let the document end the link early or add codes to it,
// so bars are dropped from the target and doubled (shown as a bar) in the
// text.
std::string LinkTarget(const char* href) {
    // The target "a|b" comes out as "ab", so the "|h" that ends the target in ParseP can come only
    // from ParseP itself.
    std::string out;
    for (const char* p = href; *p != '\0'; ++p) {
        if (*p != '|') {
            out += *p;
        }
    }
    return out;
}

// The label "a|b" becomes "a||b".
std::string LinkText(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '|') {
            out += '|';
        }
    }
    return out;
}

}  // namespace

CSimpleFrame* Create_SimpleHTML(CSimpleFrame* parent) { return new CSimpleHTML(parent); }

CSimpleHTML::CSimpleHTML(CSimpleFrame* parent) : CSimpleHyperlinkedFrame(parent) {}

// Runs before the base destructor, so the buttons go back to the pool while the strings they are
// anchored to still exist; the base then deletes the pool.
CSimpleHTML::~CSimpleHTML() { ClearContent(); }

int CSimpleHTML::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleHTML::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    // The index is the HTML_TEXT_TYPE, so the order must match that enum. The styles are read
    // before the file below is loaded because AddText applies them at the moment it builds a
    // string.
    static const char* const kStyles[] = {"FontString", "FontStringHeader1", "FontStringHeader2", "FontStringHeader3"};
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        for (uint32_t type = 0; type < NUM_HTML_TEXT_TYPES; ++type) {
            if (QStrCmpI(child->GetName(), kStyles[type]) != 0) {
                continue;
            }
            WidgetReadFontString(child, this, m_styles[type], status);
        }
    }
    const char* file = node->GetAttributeByName("file");
    if (file != nullptr && *file != '\0' && FrameXML_SafeFileName(file)) {
        void* buffer = nullptr;
        uint32_t size = 0;
        if (QFile::LoadFile(file, &buffer, &size, 1, nullptr) != 0) {
            // SetText measures the text with strlen, so it needs this terminator. It is written
            // just past the loaded bytes, so the buffer must have room for one more than size.
            static_cast<char*>(buffer)[size] = '\0';
            SetText(static_cast<const char*>(buffer), nullptr);
            QFile::Unload(buffer);
        }
    }
}

void CSimpleHTML::ClearContent() {
    // The buttons are anchored to the font strings, so they are released before the strings are
    // deleted.
    ReleaseActiveHyperlinks();
    for (CSimpleRegion* region : m_content) {
        delete region;
    }
    m_content.clear();
    // This pointed at a string deleted above; left set, the next AddText would anchor to freed
    // memory.
    m_lastText = nullptr;
    m_pendingOffset = 0.0f;
    m_linksPending = 0;
}

// A null text just empties the frame. The result is 1 for any tree with an HTML root, even one
// without a BODY; in the other cases the markup itself is shown in the normal style and the result
// is 0.
int CSimpleHTML::SetText(const char* text, CStatus* status) {
    if (status == nullptr) {
        status = &OwnStatus();
    }
    ClearContent();
    if (text == nullptr) {
        return 0;
    }
    XMLTree* tree = XMLTree_Load(text, uint32_t(std::strlen(text)));
    if (tree == nullptr) {
        AddText(text, m_styles[HTML_TEXT_NORMAL]);
        return 0;
    }
    const XMLNode* root = XMLTree_GetRoot(tree);
    int result = 0;
    if (root == nullptr || QStrCmpI(root->GetName(), "HTML") != 0) {
        status->Add(STATUS_WARNING, "Unknown element type: %s (expected HTML)", root != nullptr ? root->GetName() : "");
        AddText(text, m_styles[HTML_TEXT_NORMAL]);
    } else {
        // Several BODY elements continue the same column; other children only add a warning.
        for (const XMLNode* child = root->GetChild(); child != nullptr; child = child->GetSibling()) {
            if (!QStrCmpI(child->GetName(), "BODY")) {
                ParseBODY(child, status);
            } else {
                status->Add(STATUS_WARNING, "Unknown element type: %s (expected BODY)", child->GetName());
            }
        }
        result = 1;
    }
    // The nodes read above belong to the tree, so it is freed only once the walk is over.
    XMLTree_Free(tree);
    return result;
}

// Only child elements are read: text written directly inside BODY, outside a paragraph or header,
// is not shown.
void CSimpleHTML::ParseBODY(const XMLNode* node, CStatus* status) {
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        if (!QStrCmpI(name, "P")) {
            ParseP(child, HTML_TEXT_NORMAL, status);
        } else if (!QStrCmpI(name, "H1")) {
            ParseP(child, HTML_TEXT_HEADER1, status);
        } else if (!QStrCmpI(name, "H2")) {
            ParseP(child, HTML_TEXT_HEADER2, status);
        } else if (!QStrCmpI(name, "H3")) {
            ParseP(child, HTML_TEXT_HEADER3, status);
        } else if (!QStrCmpI(name, "BR")) {
            // A break at this level is a string of its own and becomes m_lastText, so what follows
            // is placed below it.
            AddText("\n", m_styles[HTML_TEXT_NORMAL]);
        } else if (!QStrCmpI(name, "IMG")) {
            ParseIMG(child, status);
        } else {
            status->Add(STATUS_WARNING, "Unknown element type: %s", name);
        }
    }
}

void CSimpleHTML::ParseP(const XMLNode* node, HTML_TEXT_TYPE type, CStatus* status) {
    const char* font = m_styles[type].m_fontName.GetString();
    // A header style without a font name falls back to the normal one. This is a reference, so the
    // flag changes below stay in the shared style after the paragraph is done.
    CSimpleFontStringAttributes& style = font != nullptr && *font ? m_styles[type] : m_styles[HTML_TEXT_NORMAL];
    // The horizontal bits restart at 1 (left) for each paragraph; otherwise a centred paragraph
    // would leave its 2 in the style and centre the next one as well.
    uint32_t flags = (style.m_stringFlags & ~uint32_t(FONTSTRING_JUSTIFYH_MASK)) | 1u;
    uint32_t justify = 0;
    if (const char* align = node->GetAttributeByName("align"); align != nullptr && StringToJustify(align, justify)) {
        flags = (flags & ~uint32_t(FONTSTRING_JUSTIFYH_MASK)) | (justify & FONTSTRING_JUSTIFYH_MASK);
    }
    if (flags != style.m_stringFlags) {
        style.m_stringFlags = flags;
        style.m_changed |= 0x2;
    }
    std::string text = node->GetBody() != nullptr ? node->GetBody() : "";
    // Body offsets refer to the text before any insertion, so shift carries the length of the
    // links added so far. Target "t" with label "go" gives "|Ht|hgo|h", 9 characters, and a later
    // child at offset 6 is then handled at 15.
    size_t shift = 0;
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        // A negative offset counts as 0 and one past the end is cut to the text's size, which
        // keeps the substr calls below in range.
        size_t p = size_t(child->GetBodyOffset() < 0 ? 0 : child->GetBodyOffset()) + shift;
        if (p > text.size()) {
            p = text.size();
        }
        bool follows = p < text.size();
        if (!QStrCmpI(child->GetName(), "BR")) {
            // The break takes the place of the character at p: "one two" with a break at offset 3
            // becomes "one\ntwo". The length is unchanged there, so shift is too.
            text = text.substr(0, p) + "\n" + (follows ? text.substr(p + 1) : std::string());
        } else if (!QStrCmpI(child->GetName(), "A")) {
            const char* href = child->GetAttributeByName("href");
            const char* shown = child->GetBody();
            if (href == nullptr || *href == '\0' || shown == nullptr || *shown == '\0') {
                continue;
            }
            std::string target = LinkTarget(href);
            std::string label = LinkText(shown);
            std::string link = "|H" + target + "|h" + label + "|h";
            // Unlike a break, a link keeps the character at p and goes in after it.
            text = text.substr(0, follows ? p + 1 : p) + link + (follows ? text.substr(p + 1) : std::string());
            shift += link.size();
        } else {
            status->Add(STATUS_WARNING, "Unknown element type: %s", child->GetName());
        }
    }
    AddText(text.c_str(), style);
}

void CSimpleHTML::AddText(const char* text, CSimpleFontStringAttributes& attributes) {
    auto* string = new CSimpleFontString(this, DRAWLAYER_ARTWORK, 1);
    // Each string hangs from the bottom of the previous one, so a change in one string's height
    // moves everything below it. m_pendingOffset is zero or negative and leaves room for images
    // added since that string.
    if (m_lastText != nullptr) {
        string->SetPoint(FRAMEPOINT_TOPLEFT, m_lastText, FRAMEPOINT_BOTTOMLEFT, 0.0f, m_pendingOffset, 0);
    } else {
        string->SetPoint(FRAMEPOINT_TOPLEFT, this, FRAMEPOINT_TOPLEFT, 0.0f, 0.0f, 0);
    }
    float width = CLayoutFrame::GetWidth();
    CRect rect;
    // A frame sized by its anchors has no width of its own, so the width comes from its rectangle,
    // divided by the scale: 0.6 across at scale 2 gives 0.3.
    if (width == 0.0f && GetRect(&rect)) {
        width = (rect.maxx - rect.minx) / GetLayoutScale();
    }
    string->SetWidth(width);
    attributes.UpdateString(string, 1);
    string->SetText(text);
    string->Resize(1);
    m_lastText = string;
    m_pendingOffset = 0.0f;
    m_content.push_back(string);
    // Link positions are known only once the string has a text block. The search for "|H" may also
    // match a doubled bar before an H, which merely costs one extra pass in OnLayerUpdate.
    if (string->GetTextBlock() != nullptr) {
        AddHyperlinks(string);
    } else if (QStrStr(text, "|H") != nullptr) {
        m_linksPending = 1;
    }
}

void CSimpleHTML::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    if (!m_linksPending) {
        return;
    }
    // Some strings may already have buttons from AddText, so all are released and rebuilt;
    // otherwise those links would get a second button.
    ReleaseActiveHyperlinks();
    // Cleared before the loop, which sets it again if a string still has no layout, so the next
    // update retries.
    m_linksPending = 0;
    for (CSimpleRegion* region : m_content) {
        auto* string = dynamic_cast<CSimpleFontString*>(region);
        if (string == nullptr || QStrStr(string->GetText(), "|H") == nullptr) {
            continue;
        }
        if (string->GetTextBlock() != nullptr) {
            AddHyperlinks(string);
        } else {
            m_linksPending = 1;
        }
    }
}

void CSimpleHTML::ParseIMG(const XMLNode* node, CStatus*) {
    uint32_t align = 1;
    if (const char* value = node->GetAttributeByName("align"); value != nullptr) {
        StringToJustify(value, align);
    }
    // Sizes are given in pixels; a missing or empty attribute gives 0.
    auto length = [&](const char* name) {
        const char* value = node->GetAttributeByName(name);
        return value != nullptr && *value ? PixelsToDDC(QStrToFloat(value)) : 0.0f;
    };
    auto* texture = new CSimpleTexture(this, DRAWLAYER_ARTWORK, 1);
    texture->SetWidth(length("width"));
    texture->SetHeight(length("height"));
    CLayoutFrame* relative = m_lastText != nullptr ? static_cast<CLayoutFrame*>(m_lastText) : this;
    bool below = m_lastText != nullptr;
    // Images before any text all sit at the frame's top edge.
    const float offset = below ? m_pendingOffset : 0.0f;
    if (align == 1) {
        texture->SetPoint(FRAMEPOINT_TOPLEFT, relative, below ? FRAMEPOINT_BOTTOMLEFT : FRAMEPOINT_TOPLEFT, 0.0f,
                          offset, 0);
    } else if (align == 2) {
        texture->SetPoint(FRAMEPOINT_TOP, relative, below ? FRAMEPOINT_BOTTOM : FRAMEPOINT_TOP, 0.0f, offset, 0);
    } else if (align == 4) {
        texture->SetPoint(FRAMEPOINT_TOPRIGHT, relative, below ? FRAMEPOINT_BOTTOMRIGHT : FRAMEPOINT_TOPRIGHT, 0.0f,
                          offset, 0);
    }
    if (const char* src = node->GetAttributeByName("src"); src != nullptr && *src) {
        WidgetSetTextureFile(texture, src);
    }
    // Images do not become m_lastText; they stack through this offset. After a text, an image 0.1
    // high sits at 0, the next at -0.1, and a following text starts below both.
    m_pendingOffset -= texture->GetHeight();
    m_content.push_back(texture);
}

// Changes the four styles only; no string in m_content is touched here, and AddText applies the
// colour to strings it builds later.
void CSimpleHTML::SetTextColor(const CImVector& color) {
    for (CSimpleFontStringAttributes& style : m_styles) {
        style.m_color = color;
        style.m_changed |= 0x4;
    }
}
