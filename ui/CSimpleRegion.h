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
    const char* kind;
    CSimpleRegion* (*get)(const char* name, uint32_t context);
    int (*add)(const char* name, CSimpleRegion* region, uint32_t context);
    void (*remove)(const char* name, uint32_t context);
};

class CSimpleRegion : public CLayoutFrame {
public:
    //                  interface
    CSimpleRegion(CSimpleFrame* frame, uint32_t drawlayer, int shown);
    ~CSimpleRegion() override;
    CLayoutFrame* GetLayoutParent() override;
    virtual void OnGxColorChanged(bool changed);
    virtual void Draw(CRenderBatch* batch) = 0;
    // Leaves the registry and the script globals (named regions only).
    virtual void ClearFromSimpleRegistry();
    // The window's size in pixels changed (the fonts are made again at the
    // new pixel sizes first); a region whose size follows what it draws
    // measures it again here.
    virtual void OnScreenSizeChanged() {}
    CLayoutFrame* GetLayoutFrameByName(const char* name) override;

    void SetFrame(CSimpleFrame* frame, uint32_t drawlayer, int shown);
    void Show();
    void Hide();
    void SetVertexColor(const NVeltrax::CImVector& color);
    void GetVertexColor(NVeltrax::CImVector& color) const;
    void SetVertexGradient(ORIENTATION orientation, const NVeltrax::CImVector& minColor,
                           const NVeltrax::CImVector& maxColor);
    void OnRegionChanged();
    CSimpleFrame* GetFrame() const { return m_frame; }
    uint32_t GetDrawLayer() const { return m_drawlayer; }
    bool IsShown() const { return m_shown != 0; }
    // Named regions: `script` is the region's script object, `names` the
    // registry name space of its kind (set once by the kind's constructor).
    void SetNameSpace(FrameScript_Object* script, const SIMPLEREGIONNAMES* names);
    // Registers the name (after removing an earlier one); a name taken by
    // another region leaves this one unnamed with a warning.
    void SetName(const char* resolved, CStatus* status);
    // The element's name, "$parent" resolved from the region's frame.
    void PreLoadXML(const XMLNode* node, CStatus* status);

    std::vector<uint8_t> m_alphas;              // own alpha of each vertex colour
    std::vector<NVeltrax::CImVector> m_colors;  // colours with the frame's alpha
    CSimpleFrame* m_frame = nullptr;
    uint32_t m_drawlayer = 0;
    int32_t m_shown = 0;
    char* m_name = nullptr;
    uint32_t m_nameContext = 0;
    FrameScript_Object* m_script = nullptr;
    const SIMPLEREGIONNAMES* m_names = nullptr;
};

#endif
