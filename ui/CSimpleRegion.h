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

    std::vector<uint8_t>             m_alphas;   // own alpha of each vertex colour
    std::vector<NVeltrax::CImVector> m_colors;   // colours with the frame's alpha
    CSimpleFrame*       m_frame = nullptr;
    uint32_t            m_drawlayer = 0;
    int32_t             m_shown = 0;
};

#endif
