#ifndef UI_WIDGETS_CSIMPLECOLORSELECT_H
#define UI_WIDGETS_CSIMPLECOLORSELECT_H

// The colour select: a colour wheel (hue around the circle, saturation
// outward) and a value bar (brightness upward), each with a thumb marking the
// current colour. Both images are made in memory; the player drags on them,
// scripts set and read the colour as HSV or RGB, and every change runs
// OnColorSelect with the red, green and blue of the colour.

#include <cstdint>

#include "ui/CSimpleFrame.h"

class CSimpleTexture;

class CSimpleColorSelect : public CSimpleFrame {
public:
    //                  interface
    explicit CSimpleColorSelect(CSimpleFrame* parent);
    ~CSimpleColorSelect() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void OnLayerHide() override;
    int OnLayerTrackUpdate(const CMouseEvent& event) override;
    int OnLayerMouseDown(const CMouseEvent& event) override;
    int OnLayerMouseUp(const CMouseEvent& event) override;

    void SetColorWheelTexture(CSimpleTexture* texture);
    void SetColorValueTexture(CSimpleTexture* texture);
    void SetColorWheelThumbTexture(CSimpleTexture* texture);
    void SetColorValueThumbTexture(CSimpleTexture* texture);
    // Hue in degrees (wrapped into 0 to 360, -1 kept for a grey), saturation
    // and value limited to 0 to 1; values that are no numbers count as 0.
    void SetColorHSV(float hue, float saturation, float value);
    void SetColorRGB(const NVeltrax::CImVector& color);
    void GetColorHSV(float& hue, float& saturation, float& value) const;
    NVeltrax::CImVector GetColorRGB() const;
    NVeltrax::CImVector GetValueBarColor() const { return m_valueBarColor; }
    void UpdateColor();
    CSimpleTexture* GetWheelTexture() const { return m_wheel; }
    CSimpleTexture* GetWheelThumb() const { return m_wheelThumb; }
    CSimpleTexture* GetValueTexture() const { return m_value; }
    CSimpleTexture* GetValueThumb() const { return m_valueThumb; }
    bool IsTracking() const { return m_wheelTracking || m_valueTracking; }
    // The shared wheel image: 128 x 128 ARGB pixels, rows from the top.
    static const uint32_t* WheelImage();

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    static void ValuePixels(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                            void* userArg, uint32_t& stride, const void*& pixels);
    void PlaceThumbs();
    void DestroyTexture(CSimpleTexture*& texture);

    uint8_t m_wheelTracking = 0;
    uint8_t m_valueTracking = 0;
    CSimpleTexture* m_wheel = nullptr;
    CSimpleTexture* m_wheelThumb = nullptr;
    CSimpleTexture* m_value = nullptr;
    CSimpleTexture* m_valueThumb = nullptr;
    float m_hue = 0.0f;
    float m_saturation = 0.0f;
    float m_brightness = 1.0f;
    NVeltrax::CImVector m_valueBarColor = NVeltrax::CImVector(0u);
    uint32_t m_valuePixels[64] = {};
    int32_t m_onColorSelect = FRAMESCRIPT_NOHANDLER;
};

CSimpleFrame* Create_SimpleColorSelect(CSimpleFrame* parent);

#endif
