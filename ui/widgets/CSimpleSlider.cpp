// The slider and the status bar: values, ranges and steps, the thumb's
// place and the bar's fill, and dragging; their script methods are in
// SliderMethods.cpp.

#include "ui/widgets/CSimpleSlider.h"

#include <cfloat>
#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"

FRAMESCRIPTMETHODTABLE CSimpleSlider::s_scriptMethods;
FRAMESCRIPTMETHODTABLE CSimpleStatusBar::s_scriptMethods;

namespace {

bool Present(const char* value) { return value != nullptr && *value != '\0'; }

void CompileValueChanged(const CSimpleFrame* frame, const XMLNode* node, int32_t& slot) {
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (!QStrCmpI(child->GetName(), "OnValueChanged")) {
            char chunk[1024];
            QStrCopy(chunk, frame->GetName() != nullptr ? frame->GetName() : "", sizeof chunk);
            QStrPack(chunk, ":OnValueChanged", sizeof chunk);
            FrameScript_Object::SetEventScript(slot, child->GetBody(), chunk);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The slider

CSimpleFrame* Create_SimpleSlider(CSimpleFrame* parent) { return new CSimpleSlider(parent); }

CSimpleSlider::CSimpleSlider(CSimpleFrame* parent) : CSimpleFrame(parent) {
    EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
}

CSimpleSlider::~CSimpleSlider() {
    delete m_thumb;
    m_thumb = nullptr;
    FrameScript_Object::SetEventScript(m_onValueChanged, nullptr, nullptr);
}

int CSimpleSlider::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleSlider::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    uint32_t layer = DRAWLAYER_OVERLAY;
    if (const char* value = node->GetAttributeByName("drawLayer"); Present(value)) {
        StringToDrawLayer(value, layer);
    }
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (QStrCmpI(child->GetName(), "ThumbTexture") != 0) {
            continue;
        }
        if (auto* thumb = static_cast<CSimpleTexture*>(WidgetLoadTexture(child, this, status))) {
            if (thumb != m_thumb) {
                delete m_thumb;
            }
            m_thumb = thumb;
            thumb->SetFrame(this, layer, 1);
            thumb->ClearAllPoints(1);
            m_placeThumb = 1;
        }
    }
    const char* min = node->GetAttributeByName("minValue");
    const char* max = node->GetAttributeByName("maxValue");
    if (Present(min) && Present(max)) {
        SetMinMaxValues(QStrToFloat(min), QStrToFloat(max));
        if (const char* step = node->GetAttributeByName("valueStep"); Present(step)) {
            SetValueStep(QStrToFloat(step));
        }
        if (const char* value = node->GetAttributeByName("defaultValue"); Present(value)) {
            SetValue(QStrToFloat(value));
        }
    }
    if (const char* value = node->GetAttributeByName("orientation"); Present(value)) {
        ORIENTATION orientation = m_orientation;
        if (StringToOrientation(value, orientation)) {
            m_orientation = orientation;
            if (m_thumb != nullptr) {
                m_thumb->ClearAllPoints(1);
            }
            m_placeThumb = 1;
        } else {
            status->Add(STATUS_WARNING, "Unknown orientation %s in element %s", value, node->GetName());
        }
    }
}

void CSimpleSlider::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    CompileValueChanged(this, node, m_onValueChanged);
}

bool CSimpleSlider::SetValue(float v) {
    if (!m_rangeSet || std::isnan(v)) {
        return false;
    }
    v = v > m_max ? m_max : (v < m_min ? m_min : v);
    if (m_step != 0.0f) {
        // Stepped in single precision, which is what scripts see; only where
        // that overflows (a range or a step count beyond a float) in double.
        float d = v - m_min;
        float half = m_step / 2.0f;
        float n = d > 0.0f ? std::trunc((d + half) / m_step) : std::trunc((d - half) / m_step);
        float stepped = m_min + n * m_step;
        if (!std::isfinite(stepped)) {
            double dd = double(v) - double(m_min);
            double hh = double(m_step) / 2.0;
            double nn = dd > 0.0 ? std::trunc((dd + hh) / m_step) : std::trunc((dd - hh) / m_step);
            double x = double(m_min) + nn * double(m_step);
            stepped = std::fabs(x) <= double(FLT_MAX) ? float(x) : (x > 0.0 ? m_max : m_min);
        }
        v = stepped;
    }
    if (m_valueSet && v == m_value) {
        return true;
    }
    m_value = v;
    m_valueSet = 1;
    m_placeThumb = 1;
    if (m_onValueChanged != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onValueChanged, this, "%f", double(v));
    }
    return true;
}

bool CSimpleSlider::SetMinMaxValues(float min, float max) {
    if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max)) {
        return false;
    }
    m_min = min;
    m_max = max;
    m_range = max - min;
    m_rangeSet = 1;
    m_placeThumb = 1;
    if (m_valueSet) {
        SetValue(m_value);
    }
    return true;
}

bool CSimpleSlider::SetValueStep(float step) {
    if (!(step >= 0.0f) || !std::isfinite(step)) {
        return false;
    }
    m_step = step;
    if (m_rangeSet) {
        SetMinMaxValues(m_min, m_max);
    }
    return true;
}

void CSimpleSlider::PlaceThumb() {
    if (!m_placeThumb || m_thumb == nullptr || !m_rangeSet || !m_valueSet) {
        return;
    }
    double span = double(m_max) - double(m_min);
    float fraction = span < 1.0 / 4194304.0 ? 0.0f : float((double(m_value) - double(m_min)) / span);
    float scale = GetLayoutScale();
    if (scale == 0.0f) {
        return;
    }
    CRect rect;
    if (!GetRect(&rect)) {
        return;
    }
    if (m_orientation == ORIENTATION_HORIZONTAL) {
        float offset = ((rect.maxx - rect.minx) - m_thumb->GetWidth()) * fraction / scale;
        m_thumb->ClearAllPoints(0);
        m_thumb->SetPoint(FRAMEPOINT_LEFT, this, FRAMEPOINT_LEFT, offset, 0.0f, 1);
    } else {
        float offset = ((rect.maxy - rect.miny) - m_thumb->GetHeight()) * fraction / scale;
        m_thumb->ClearAllPoints(0);
        m_thumb->SetPoint(FRAMEPOINT_TOP, this, FRAMEPOINT_TOP, 0.0f, -offset, 1);
    }
    m_placeThumb = 0;
}

void CSimpleSlider::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    PlaceThumb();
}

int CSimpleSlider::OnLayerTrackUpdate(const CMouseEvent& event) {
    CRect rect;
    if (m_dragging && m_rangeSet && GetRect(&rect)) {
        float thumbW = m_thumb != nullptr ? m_thumb->GetWidth() : 0.0f;
        float thumbH = m_thumb != nullptr ? m_thumb->GetHeight() : 0.0f;
        float fraction = 0.0f;
        if (m_orientation == ORIENTATION_HORIZONTAL) {
            float track = (rect.maxx - rect.minx) - thumbW;
            fraction = track != 0.0f ? (event.data.x - (rect.minx + thumbW / 2.0f)) / track : 0.0f;
        } else {
            float track = (rect.maxy - rect.miny) - thumbH;
            fraction = track != 0.0f ? ((rect.maxy - thumbH / 2.0f) - event.data.y) / track : 0.0f;
        }
        SetValue(float(double(m_min) + (double(m_max) - double(m_min)) * double(fraction)));
    }
    return CSimpleFrame::OnLayerTrackUpdate(event);
}

int CSimpleSlider::OnLayerMouseDown(const CMouseEvent& event) {
    m_dragging = 1;
    OnLayerTrackUpdate(event);
    return CSimpleFrame::OnLayerMouseDown(event);
}

int CSimpleSlider::OnLayerMouseUp(const CMouseEvent& event) {
    m_dragging = 0;
    return CSimpleFrame::OnLayerMouseUp(event);
}

void CSimpleSlider::OnLayerHide() {
    m_dragging = 0;
    CSimpleFrame::OnLayerHide();
}

void CSimpleSlider::OnFrameSizeChanged(const CRect& rect) {
    CSimpleFrame::OnFrameSizeChanged(rect);
    m_placeThumb = 1;
}

// ---------------------------------------------------------------------------
// The status bar

CSimpleFrame* Create_SimpleStatusBar(CSimpleFrame* parent) { return new CSimpleStatusBar(parent); }

CSimpleStatusBar::CSimpleStatusBar(CSimpleFrame* parent) : CSimpleFrame(parent) {}

CSimpleStatusBar::~CSimpleStatusBar() {
    delete m_bar;
    m_bar = nullptr;
    FrameScript_Object::SetEventScript(m_onValueChanged, nullptr, nullptr);
}

int CSimpleStatusBar::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleStatusBar::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    uint32_t layer = DRAWLAYER_ARTWORK;
    if (const char* value = node->GetAttributeByName("drawLayer"); Present(value)) {
        StringToDrawLayer(value, layer);
    }
    for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
        if (!QStrCmpI(child->GetName(), "BarTexture")) {
            if (auto* bar = static_cast<CSimpleTexture*>(WidgetLoadTexture(child, this, status))) {
                if (bar != m_bar) {
                    delete m_bar;
                }
                m_bar = bar;
                bar->SetFrame(this, layer, 1);
                bar->SetCutToTexCoords(1);
                m_updateFill = 1;
            }
        } else if (!QStrCmpI(child->GetName(), "BarColor")) {
            NVeltrax::CImVector color;
            if (LoadXML_Color(child, color, status)) {
                SetStatusBarColor(color);
            }
        }
    }
    const char* min = node->GetAttributeByName("minValue");
    const char* max = node->GetAttributeByName("maxValue");
    if (Present(min) && Present(max)) {
        SetMinMaxValues(QStrToFloat(min), QStrToFloat(max));
        if (const char* value = node->GetAttributeByName("defaultValue"); Present(value)) {
            SetValue(QStrToFloat(value));
        }
    }
}

void CSimpleStatusBar::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    CompileValueChanged(this, node, m_onValueChanged);
}

bool CSimpleStatusBar::SetValue(float v) {
    if (!m_rangeSet || std::isnan(v)) {
        return false;
    }
    v = v > m_max ? m_max : (v < m_min ? m_min : v);
    if (m_valueSet && v == m_value) {
        return true;
    }
    m_value = v;
    m_valueSet = 1;
    m_updateFill = 1;
    if (m_onValueChanged != FRAMESCRIPT_NOHANDLER && !IsLoading()) {
        FrameScript_Execute(m_onValueChanged, this, "%f", double(v));
    }
    return true;
}

bool CSimpleStatusBar::SetMinMaxValues(float min, float max) {
    if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max)) {
        return false;
    }
    m_min = min;
    m_max = max;
    m_rangeSet = 1;
    m_updateFill = 1;
    if (m_valueSet) {
        m_valueSet = 0;
        SetValue(m_value);
    }
    return true;
}

void CSimpleStatusBar::SetStatusBarColor(const NVeltrax::CImVector& color) {
    if (m_bar != nullptr) {
        m_bar->SetVertexColor(color);
    }
}

float CSimpleStatusBar::GetAnimValue() const {
    double span = double(m_max) - double(m_min);
    return span > 0.0 ? float((double(m_value) - double(m_min)) / span) : 0.0f;
}

int CSimpleStatusBar::SetBarTexture(const char* file, uint32_t drawlayer) {
    if (m_bar != nullptr) {
        WidgetSetTextureFile(m_bar, file);
        return 1;
    }
    auto* bar = new CSimpleTexture(nullptr, drawlayer, 1);
    WidgetSetTextureFile(bar, file);
    bar->SetAllPoints(this, 1);
    bar->SetFrame(this, drawlayer, 1);
    bar->SetCutToTexCoords(1);
    m_bar = bar;
    m_updateFill = 1;
    return 1;
}

void CSimpleStatusBar::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    if (m_updateFill && m_bar != nullptr && m_rangeSet && m_valueSet) {
        m_bar->SetTexCoord(CRect(0.0f, 0.0f, 1.0f, GetAnimValue()));
        m_updateFill = 0;
    }
}
