#ifndef UI_WIDGETS_CSIMPLEHTML_H
#define UI_WIDGETS_CSIMPLEHTML_H

// The SimpleHTML frame: a small HTML-like document shown as a column of font
// strings and images laid out top-down inside the frame, with body text and
// three header styles, per-paragraph alignment, images and inline hyperlinks
// whose buttons run the frame's hyperlink handlers. A text that is not such
// a document shows as plain body text.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/CSimpleFontString.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

enum HTML_TEXT_TYPE : uint32_t {
    HTML_TEXT_NORMAL = 0,
    HTML_TEXT_HEADER1 = 1,
    HTML_TEXT_HEADER2 = 2,
    HTML_TEXT_HEADER3 = 3,
    NUM_HTML_TEXT_TYPES = 4,
};

class CSimpleHTML : public CSimpleHyperlinkedFrame {
public:
    //                  interface
    explicit CSimpleHTML(CSimpleFrame* parent);
    ~CSimpleHTML() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;

    // 1 when the text was a document with an HTML root.
    int SetText(const char* text, CStatus* status);
    void ClearContent();
    void AddText(const char* text, CSimpleFontStringAttributes& attributes);
    void ParseBODY(const XMLNode* node, CStatus* status);
    void ParseP(const XMLNode* node, HTML_TEXT_TYPE type, CStatus* status);
    void ParseIMG(const XMLNode* node, CStatus* status);
    void SetTextColor(const NVeltrax::CImVector& color);
    CSimpleFontStringAttributes& Style(HTML_TEXT_TYPE type) { return m_styles[type]; }
    // The regions of the document in document order.
    const std::vector<CSimpleRegion*>& Content() const { return m_content; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    std::vector<CSimpleRegion*> m_content;
    CSimpleFontString* m_lastText = nullptr;
    float m_pendingOffset = 0.0f;
    // Text regions with hyperlinks that had no layout yet when added: their
    // buttons are made at the first update that finds them laid out.
    int32_t m_linksPending = 0;
    CSimpleFontStringAttributes m_styles[NUM_HTML_TEXT_TYPES];
};

CSimpleFrame* Create_SimpleHTML(CSimpleFrame* parent);

#endif
