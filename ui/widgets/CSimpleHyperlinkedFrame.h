#ifndef UI_WIDGETS_CSIMPLEHYPERLINKEDFRAME_H
#define UI_WIDGETS_CSIMPLEHYPERLINKEDFRAME_H

// Frames whose font strings carry hyperlinks ("|H" link "|h" shown text
// "|h"): each hyperlink rectangle a laid-out string reports gets an
// invisible button, a child frame over that rectangle, that forwards mouse
// entry, exit and clicks with the link text to the frame's three handlers.
// Buttons are pooled per frame and reused oldest-released first.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ui/widgets/CSimpleButton.h"

struct GXUFONTHYPERLINKINFO;
class CSimpleHyperlinkedFrame;

class CSimpleHyperlinkButton : public CSimpleButton {
public:
    //                  interface
    explicit CSimpleHyperlinkButton(CSimpleHyperlinkedFrame* frame);
    void OnLayerCursorEnter() override;
    void OnLayerCursorExit(int reason) override;
    void OnClick(uint32_t button, int fromScript) override;
    // Places the button over the hyperlink inside the string and shows it;
    // hides it when either is missing.
    void SetHyperlink(CSimpleFontString* string, const GXUFONTHYPERLINKINFO* info);
    const std::string& GetLink() const { return m_link; }

private:
    CSimpleHyperlinkedFrame* m_owner;
    std::string m_link;
};

class CSimpleHyperlinkedFrame : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleHyperlinkedFrame(CSimpleFrame* parent);
    ~CSimpleHyperlinkedFrame() override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    virtual void OnHyperlinkEnter(const char* link);
    virtual void OnHyperlinkLeave(const char* link);
    virtual void OnHyperlinkClick(const char* link, uint32_t button);

    CSimpleHyperlinkButton* CreateHyperlinkButton();
    void ReleaseHyperlinkButton(CSimpleHyperlinkButton* button);
    // Releases every active button, then makes one for each hyperlink of
    // the string (in the order the string reports them).
    void ReleaseActiveHyperlinks();
    void AddHyperlinks(CSimpleFontString* string);
    const std::vector<CSimpleHyperlinkButton*>& ActiveHyperlinks() const { return m_active; }
    size_t NumHyperlinkButtons() const { return m_active.size() + m_pool.size(); }

private:
    std::deque<CSimpleHyperlinkButton*> m_pool;
    std::vector<CSimpleHyperlinkButton*> m_active;
    int32_t m_onHyperlinkEnter = FRAMESCRIPT_NOHANDLER;
    int32_t m_onHyperlinkLeave = FRAMESCRIPT_NOHANDLER;
    int32_t m_onHyperlinkClick = FRAMESCRIPT_NOHANDLER;
};

// Compiles each child of a Scripts element named like one of `names` into
// the matching slot, under the chunk name "<frame name>:<handler>".
void WidgetCompileHandlers(const CSimpleFrame* frame, const XMLNode* scripts, const char* const* names,
                           int32_t* const* slots, uint32_t count);
// Releases the handlers (no script under each slot).
void WidgetReleaseHandlers(int32_t* const* slots, uint32_t count);

#endif
