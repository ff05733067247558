// The colour select: the generated wheel and value images, thumbs, the
// colour in HSV, dragging on the wheel and the bar, its XML reader;
// the script methods are in ColorSelectMethods.cpp.

#include "ui/widgets/CSimpleColorSelect.h"

#include <cmath>
#include <vector>

#include <lua.hpp>

#include "base/Quarn.h"
#include "textures/Textures.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

// Keeps a colour as hue, saturation and brightness and shows it through a wheel, a value bar and
// their thumbs. Script setters go through SetColorHSV and mouse drags through OnLayerTrackUpdate;
// both write the same three floats and then call UpdateColor, which recolours the bar, moves the
// thumbs and runs the handler. The images come from callbacks: the wheel from one image shared by
// all selects, the bar from pixels inside the object itself. The four textures belong to the
// select, which deletes them when they are replaced or when it is destroyed.
FRAMESCRIPTMETHODTABLE CSimpleColorSelect::s_scriptMethods;

namespace {

constexpr float kPi = 3.14159265358979f;
// Degrees per radian, 180 / pi. PlaceThumbs goes the other way with the inverse, 0.017453292.
constexpr float kDegrees = 57.29578f;

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. NaN fails both comparisons and becomes
// 0, so the cast never sees a value out of range.
uint8_t ToByte(float x) {
    x = x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f);
    return uint8_t(x * 255.0f + 0.5f);
}

// The opaque colour of a hue, saturation and value.
CImVector HSVColor(float hue, float saturation, float value) {
    // A negative hue, such as the -1 kept for a grey, is converted as hue 0. With saturation 0 the
    // choice of hue has no effect on the result.
    C3Vector rgb;
    NVeltrax::HSVtoRGB(C3Vector(hue < 0.0f ? 0.0f : hue, saturation, value), rgb);
    return CImVector(0xFF000000u | (uint32_t(ToByte(rgb.x)) << 16) | (uint32_t(ToByte(rgb.y)) << 8) | ToByte(rgb.z));
}

float Limit01(float x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); }

// Texture callback that hands out the shared wheel image and does nothing for other commands. The
// stride is in bytes, 128 * 4 = 512 per row, so the texture has to be created 128 wide to match
// the image.
void WheelPixels(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride,
                 const void*& pixels) {
    if (command == GxTex_GetLevel) {
        stride = width * 4;
        pixels = CSimpleColorSelect::WheelImage();
    }
}

CGxTexFlags WidgetTexFlags() { return CGxTexFlags(EGxTexFilter(1), 0, 0, 0, 0, 0, 1); }

}  // namespace

// Built on the first call and never resized afterwards, so the returned pointer stays valid for
// later texture requests.
const uint32_t* CSimpleColorSelect::WheelImage() {
    static std::vector<uint32_t> s_wheel;
    if (s_wheel.empty()) {
        s_wheel.resize(128 * 128);
        for (int j = 0; j < 128; ++j) {
            for (int k = 0; k < 128; ++k) {
                // Puts the origin near the middle with y growing upward, though rows run from the
                // top: row 0 has y = 63 and row 127 has y = -64.
                int x = k - 64;
                int y = 63 - j;
                uint32_t pixel = 0;
                // Pixels beyond radius 64 stay 0, fully transparent, which makes the square image
                // look round. It also keeps the saturation below at 1 or less.
                if (x * x + y * y <= 4096) {
                    // Adding pi moves the range of atan2 to 0 to 360 degrees, so hue 0 points
                    // left, 90 down, 180 right and 270 up. OnLayerTrackUpdate and PlaceThumbs rely
                    // on the same layout; change all three together.
                    float hue = kDegrees * (kPi + std::atan2(float(y), float(x)));
                    if (hue >= 360.0f) {
                        hue -= 360.0f;
                    }
                    pixel = HSVColor(hue, std::sqrt(float(x * x + y * y)) / 64.0f, 1.0f).value;
                }
                s_wheel[size_t(j * 128 + k)] = pixel;
            }
        }
    }
    return s_wheel.data();
}

CSimpleFrame* Create_SimpleColorSelect(CSimpleFrame* parent) { return new CSimpleColorSelect(parent); }

CSimpleColorSelect::CSimpleColorSelect(CSimpleFrame* parent) : CSimpleFrame(parent) {
    EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
}

CSimpleColorSelect::~CSimpleColorSelect() {
    DestroyTexture(m_wheel);
    DestroyTexture(m_wheelThumb);
    DestroyTexture(m_value);
    DestroyTexture(m_valueThumb);
    FrameScript_Object::SetEventScript(m_onColorSelect, nullptr, nullptr);
}

// Takes the member by reference so that it is null after the delete, and a second call on it does
// nothing.
void CSimpleColorSelect::DestroyTexture(CSimpleTexture*& texture) {
    delete texture;
    texture = nullptr;
}

int CSimpleColorSelect::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleColorSelect::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        const char* name = child->GetName();
        void (CSimpleColorSelect::*set)(CSimpleTexture*) = nullptr;
        if (!QStrCmpI(name, "ColorWheelTexture")) {
            set = &CSimpleColorSelect::SetColorWheelTexture;
        } else if (!QStrCmpI(name, "ColorWheelThumbTexture")) {
            set = &CSimpleColorSelect::SetColorWheelThumbTexture;
        } else if (!QStrCmpI(name, "ColorValueTexture")) {
            set = &CSimpleColorSelect::SetColorValueTexture;
        } else if (!QStrCmpI(name, "ColorValueThumbTexture")) {
            set = &CSimpleColorSelect::SetColorValueThumbTexture;
        } else {
            continue;
        }
        // When no texture is loaded the setter is skipped, because passing null would delete the
        // texture already in place. If an element appears twice, the later texture replaces the
        // earlier one.
        if (auto* texture = static_cast<CSimpleTexture*>(WidgetLoadTexture(child, this, status))) {
            (this->*set)(texture);
        }
    }
}

void CSimpleColorSelect::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    // Names and slots are matched by position, and the count passed below must equal the length of
    // both arrays.
    static const char* const kNames[] = {"OnColorSelect"};
    int32_t* slots[] = {&m_onColorSelect};
    WidgetCompileHandlers(this, node, kNames, slots, 1);
}

void CSimpleColorSelect::SetColorWheelTexture(CSimpleTexture* texture) {
    // Setting the texture already held must not delete it, since it is used again below. Null
    // removes the current wheel.
    if (texture != m_wheel) {
        DestroyTexture(m_wheel);
    }
    if (texture == nullptr) {
        return;
    }
    if (WidgetCanDraw()) {
        HTEXTURE__* image = TextureCreate(128, 128, GxTex_Argb8888, PIXEL_ARGB8888, WidgetTexFlags(), nullptr,
                                          WheelPixels, "WheelTexture", 0);
        texture->SetTexture(image);
        // Closes the handle obtained from TextureCreate, after SetTexture has been given it.
        HandleClose(reinterpret_cast<HOBJECT__*>(image));
    }
    texture->SetFrame(this, DRAWLAYER_ARTWORK, 1);
    m_wheel = texture;
    PlaceThumbs();
}

void CSimpleColorSelect::SetColorValueTexture(CSimpleTexture* texture) {
    if (texture != m_value) {
        DestroyTexture(m_value);
    }
    if (texture == nullptr) {
        return;
    }
    if (WidgetCanDraw()) {
        // Passes this object as the callback argument, which ValuePixels casts back to read the
        // bar colour and fill the pixel array.
        HTEXTURE__* image =
            TextureCreate(8, 8, GxTex_Argb8888, PIXEL_ARGB8888, WidgetTexFlags(), this, ValuePixels, "ValueTexture", 0);
        texture->SetTexture(image);
        HandleClose(reinterpret_cast<HOBJECT__*>(image));
    }
    // The pixels hold the colour at full brightness; the black to white gradient supplies the
    // darkening along the bar, so the image itself can be one flat colour.
    texture->SetVertexGradient(ORIENTATION_VERTICAL, CImVector(0xFF000000u), CImVector(0xFFFFFFFFu));
    texture->SetFrame(this, DRAWLAYER_ARTWORK, 1);
    m_value = texture;
    m_valueBarColor = HSVColor(m_hue, m_saturation, 1.0f);
    for (uint32_t& pixel : m_valuePixels) {
        pixel = m_valueBarColor.value;
    }
    if (CGxTex* gx = m_value->GetTexture()) {
        GxTexUpdate(gx, 0, 0, 8, 8, 1);
    }
    PlaceThumbs();
}

void CSimpleColorSelect::SetColorWheelThumbTexture(CSimpleTexture* texture) {
    if (texture != m_wheelThumb) {
        DestroyTexture(m_wheelThumb);
    }
    m_wheelThumb = texture;
    if (texture != nullptr) {
        texture->SetFrame(this, DRAWLAYER_OVERLAY, 1);
        // Drops anchors the texture came with. PlaceThumbs does nothing until the wheel exists
        // too, and the wheel's setter calls it again, so the two may be set in either order.
        texture->ClearAllPoints(0);
        PlaceThumbs();
    }
}

void CSimpleColorSelect::SetColorValueThumbTexture(CSimpleTexture* texture) {
    if (texture != m_valueThumb) {
        DestroyTexture(m_valueThumb);
    }
    m_valueThumb = texture;
    if (texture != nullptr) {
        texture->SetFrame(this, DRAWLAYER_OVERLAY, 1);
        texture->ClearAllPoints(0);
        PlaceThumbs();
    }
}

void CSimpleColorSelect::ValuePixels(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void* userArg,
                                     uint32_t& stride, const void*& pixels) {
    if (command == GxTex_GetLevel) {
        auto* select = static_cast<CSimpleColorSelect*>(userArg);
        // Refilled from m_valueBarColor on each request, so a caller changes that colour and then
        // asks for a texture update. The array is a member because the pointer handed out must
        // outlive this call.
        for (uint32_t& pixel : select->m_valuePixels) {
            pixel = select->m_valueBarColor.value;
        }
        stride = width * 4;
        pixels = select->m_valuePixels;
    }
}

void CSimpleColorSelect::PlaceThumbs() {
    if (m_wheel != nullptr && m_wheelThumb != nullptr) {
        float a = (m_hue < 0.0f ? 0.0f : m_hue) * 0.017453292f;
        float r = m_saturation * (m_wheel->GetWidth() / 2.0f);
        m_wheelThumb->ClearAllPoints(0);
        // Both offsets are negated because hue 0 lies to the left. At hue 180 and saturation 0.5
        // the cosine is -1, so the thumb sits half a radius to the right of the centre.
        m_wheelThumb->SetPoint(FRAMEPOINT_CENTER, m_wheel, FRAMEPOINT_CENTER, -r * std::cos(a), -r * std::sin(a), 1);
    }
    if (m_value != nullptr && m_valueThumb != nullptr) {
        m_valueThumb->ClearAllPoints(0);
        m_valueThumb->SetPoint(FRAMEPOINT_CENTER, m_value, FRAMEPOINT_BOTTOM, 0.0f, m_brightness * m_value->GetHeight(),
                               1);
    }
}

void CSimpleColorSelect::UpdateColor() {
    if (m_value != nullptr) {
        m_valueBarColor = HSVColor(m_hue, m_saturation, 1.0f);
        if (CGxTex* gx = m_value->GetTexture()) {
            GxTexUpdate(gx, 0, 0, 8, 8, 1);
        }
    }
    PlaceThumbs();
    // Runs last, so a handler that reads the colour back finds the new one. It stays silent while
    // the frame loads, and there is no check that the colour really changed. The values passed are
    // rounded to bytes first: 0.5 arrives as 128 / 255, about 0.502.
    if (m_onColorSelect != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        CImVector c = HSVColor(m_hue, m_saturation, m_brightness);
        FrameScript_Execute(m_onColorSelect, this, "%f%f%f", double(c.r()) / 255.0, double(c.g()) / 255.0,
                            double(c.b()) / 255.0);
    }
}

void CSimpleColorSelect::SetColorHSV(float hue, float saturation, float value) {
    if (!std::isfinite(hue)) {
        hue = 0.0f;
    }
    // 0 to 360 inclusive is what the colour conversion takes and is kept as
    // given; only hues past it come round the circle.
    if (hue != -1.0f && (hue < 0.0f || hue > 360.0f)) {
        hue = std::fmod(hue, 360.0f);
        if (hue < 0.0f) {
            hue += 360.0f;
        }
        // Adding 360 to a tiny negative remainder can round to 360 itself, which is folded to 0
        // here.
        if (hue >= 360.0f) {
            hue = 0.0f;
        }
    }
    m_hue = hue;
    m_saturation = std::isnan(saturation) ? 0.0f : Limit01(saturation);
    m_brightness = std::isnan(value) ? 0.0f : Limit01(value);
    UpdateColor();
}

void CSimpleColorSelect::SetColorRGB(const CImVector& color) {
    C3Vector hsv;
    NVeltrax::RGBtoHSV(C3Vector(float(color.r()) / 255.0f, float(color.g()) / 255.0f, float(color.b()) / 255.0f), hsv);
    SetColorHSV(hsv.x, hsv.y, hsv.z);
}

void CSimpleColorSelect::GetColorHSV(float& hue, float& saturation, float& value) const {
    hue = m_hue;
    saturation = m_saturation;
    value = m_brightness;
}

CImVector CSimpleColorSelect::GetColorRGB() const { return HSVColor(m_hue, m_saturation, m_brightness); }

int CSimpleColorSelect::OnLayerMouseDown(const CMouseEvent& event) {
    C2Vector point(event.data.x, event.data.y);
    // The hit test uses the rectangle, so a press in a corner outside the circle also starts a
    // drag. The flag then stays set until release or hide, letting the drag continue outside the
    // texture.
    if (m_wheel != nullptr && m_wheel->PtInFrameRect(point)) {
        m_wheelTracking = 1;
    }
    if (m_value != nullptr && m_value->PtInFrameRect(point)) {
        m_valueTracking = 1;
    }
    // Applies the press position at once, so a click without movement already picks a colour.
    OnLayerTrackUpdate(event);
    return CSimpleFrame::OnLayerMouseDown(event);
}

int CSimpleColorSelect::OnLayerTrackUpdate(const CMouseEvent& event) {
    if (m_wheelTracking || m_valueTracking) {
        CRect rect;
        if (m_wheelTracking && m_wheel != nullptr && m_wheel->GetRect(&rect)) {
            float hw = (rect.maxx - rect.minx) / 2.0f;
            float hh = (rect.maxy - rect.miny) / 2.0f;
            if (hw > 0.0f && hh > 0.0f) {
                // Scales the offset from the centre to -1 to 1 on each axis. Halfway from the
                // centre to the right edge gives nx = 0.5 and ny = 0, hence hue 180 and saturation
                // 0.5. Points past the rim keep their hue and are held at saturation 1.
                float nx = (event.data.x - (rect.minx + hw)) / hw;
                float ny = (event.data.y - (rect.miny + hh)) / hh;
                float hue = kDegrees * (kPi + std::atan2(ny, nx));
                m_hue = hue >= 360.0f ? hue - 360.0f : hue;
                m_saturation = std::fmin(1.0f, std::sqrt(nx * nx + ny * ny));
            }
        }
        if (m_valueTracking && m_value != nullptr && m_value->GetRect(&rect) && rect.maxy > rect.miny) {
            // Measured from the bottom: in a bar from 0.2 to 0.6, a pointer at 0.5 gives 0.75.
            // Positions beyond the ends are limited to 0 or 1.
            m_brightness = Limit01((event.data.y - rect.miny) / (rect.maxy - rect.miny));
        }
        UpdateColor();
    }
    return CSimpleFrame::OnLayerTrackUpdate(event);
}

int CSimpleColorSelect::OnLayerMouseUp(const CMouseEvent& event) {
    m_wheelTracking = 0;
    m_valueTracking = 0;
    return CSimpleFrame::OnLayerMouseUp(event);
}

void CSimpleColorSelect::OnLayerHide() {
    // Ends a drag when the select is hidden before the button is released; otherwise tracking
    // would still be on when it is shown again.
    m_wheelTracking = 0;
    m_valueTracking = 0;
    CSimpleFrame::OnLayerHide();
}
