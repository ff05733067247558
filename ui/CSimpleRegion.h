#ifndef UI_CSIMPLEREGION_H
#define UI_CSIMPLEREGION_H

// A drawable rectangle owned by a frame and shown in one of the frame's five
// draw layers: the common base of textures and font strings. Its optional
// vertex colours (none, one, or four: top-left, bottom-left, top-right,
// bottom-right) carry the frame's alpha folded in. The frame keeps the list
// of every region it owns and one list per draw layer of the shown ones.

#include <cstdint>
#include <vector>

#include "math/Math.h"
#include "ui/CLayoutFrame.h"
#include "ui/UITypes.h"

class CRenderBatch;
class CSimpleFrame;
class CSimpleRegion;
class CStatus;
class FrameScript_Object;
class XMLNode;

// The registry name space of a region kind ("Texture", "FontString").
struct SIMPLEREGIONNAMES {
    const char*     kind;
    CSimpleRegion*  (*get)(const char* name, uint32_t context);
    int             (*add)(const char* name, CSimpleRegion* region, uint32_t context);
    void            (*remove)(const char* name, uint32_t context);
};

class CSimpleRegion : public CLayoutFrame {
public:
    //                  interface
                        CSimpleRegion(CSimpleFrame* frame, uint32_t drawlayer, int shown);
                        ~CSimpleRegion() override;
    CLayoutFrame*       GetLayoutParent() override;
    virtual void        OnGxColorChanged(bool changed);
    virtual void        Draw(CRenderBatch* batch) = 0;
    virtual void        ClearFromSimpleRegistry() = 0;

    void                SetFrame(CSimpleFrame* frame, uint32_t drawlayer, int shown);
    void                Show();
    void                Hide();
    void                SetVertexColor(const NVeltrax::CImVector& color);
    void                GetVertexColor(NVeltrax::CImVector& color) const;
    void                SetVertexGradient(ORIENTATION orientation, const NVeltrax::CImVector& minColor,
                                          const NVeltrax::CImVector& maxColor);
    void                OnRegionChanged();
    CSimpleFrame*       GetFrame() const { return m_frame; }
    uint32_t            GetDrawLayer() const { return m_drawlayer; }
    bool                IsShown() const { return m_shown != 0; }
    // The naming textures and font strings share: `script` is the region's
    // script object and `name` (owned) its registered name. A name taken by
    // another region leaves this one unnamed with a warning.
    void                ClearRegionName(FrameScript_Object* script, char*& name, uint32_t context,
                                        const SIMPLEREGIONNAMES& names);
    void                SetRegionName(FrameScript_Object* script, char*& name, uint32_t& context,
                                      const char* resolved, const SIMPLEREGIONNAMES& names, CStatus* status);
    // The element's name with "$parent" resolved from the region's frame.
    bool                ElementName(const XMLNode* node, char* out, uint32_t size) const;
    // A frame by name, "$parent" standing for the region's frame's nearest
    // named frame.
    CLayoutFrame*       FindLayoutFrame(const char* name);

    std::vector<uint8_t>             m_alphas;   // own alpha of each vertex colour
    std::vector<NVeltrax::CImVector> m_colors;   // colours with the frame's alpha
    CSimpleFrame*       m_frame = nullptr;
    uint32_t            m_drawlayer = 0;
    int32_t             m_shown = 0;
};

#endif
