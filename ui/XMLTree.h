#ifndef UI_XMLTREE_H
#define UI_XMLTREE_H

// Interface XML documents as read-only element trees, and the value readers
// of the frame XML format (dimensions, values, insets, colours, gradients,
// enumeration names). The parser takes no external entities and no document
// type declarations. Names compare ignoring case.

#include <cstdint>

#include "gx/Gx.h"
#include "math/Math.h"
#include "ui/CLayoutFrame.h"
#include "ui/UITypes.h"

class CStatus;

class XMLNode {
public:
    struct ATTRIBUTE {
        char* name;
        char* value;
    };

    //                  interface
    XMLNode() = default;
    ~XMLNode();
    const char* GetAttributeByName(const char* name) const;
    const XMLNode* GetChildByName(const char* name) const;
    const char* GetName() const { return m_name; }
    const char* GetBody() const { return m_body; }
    const XMLNode* GetChild() const { return m_child; }
    const XMLNode* GetSibling() const { return m_next; }
    const XMLNode* GetParent() const { return m_parent; }
    int32_t GetAttributeCount() const { return m_attributeCount; }
    const ATTRIBUTE& GetAttribute(int32_t index) const { return m_attributes[index]; }
    int32_t GetBodyOffset() const { return m_bodyOffset; }

    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

    XMLNode* m_parent = nullptr;
    XMLNode* m_child = nullptr;
    char* m_name = nullptr;
    char* m_body = nullptr;
    int32_t m_attributeCount = 0;
    ATTRIBUTE* m_attributes = nullptr;
    int32_t m_bodyOffset = 0;
    XMLNode* m_next = nullptr;
    // The body's length and room while the document is read: the text grows
    // by doubling, so a body given in many pieces costs its length.
    uint32_t m_bodyLength = 0;
    uint32_t m_bodyRoom = 0;
};

struct XMLTree {
    XMLNode* root;
    XMLNode* current;
    XMLNode* lastChild;  // the current element's last child, for appends
    uint32_t depth;
    uint32_t errorLine;  // where parsing stopped, when it failed
};

// Elements nested deeper than this make a document fail to parse.
constexpr uint32_t kXMLMaxDepth = 256;

//                      interface: the tree
XMLTree* XMLTree_Load(const char* text, uint32_t length);
// The same; on failure the line where parsing stopped (0 when unknown).
XMLTree* XMLTree_Load(const char* text, uint32_t length, uint32_t* errorLine);
XMLNode* XMLTree_GetRoot(XMLTree* tree);
void XMLTree_Free(XMLTree* tree);

//                      interface: value readers
int LoadXML_Dimensions(const XMLNode* node, float& x, float& y, CStatus* status);
int LoadXML_Value(const XMLNode* node, float& value, CStatus* status);
int LoadXML_Insets(const XMLNode* node, float& left, float& right, float& top, float& bottom, CStatus* status);
int LoadXML_Color(const XMLNode* node, NVeltrax::CImVector& color, CStatus* status);
int LoadXML_Gradient(const XMLNode* node, ORIENTATION& orientation, NVeltrax::CImVector& minColor,
                     NVeltrax::CImVector& maxColor, CStatus* status);
int StringToFramePoint(const char* text, FRAMEPOINT& point);
int StringToDrawLayer(const char* text, uint32_t& layer);
int StringToBlendMode(const char* text, EGxBlend& blend);
int StringToJustify(const char* text, uint32_t& justify);
int StringToOrientation(const char* text, ORIENTATION& orientation);
int StringToFrameStrata(const char* text, int32_t& strata);
bool StringToBOOL(const char* text);

#endif
