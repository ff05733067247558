// Regions: the drawable rectangles of a frame, in one of its five draw
// layers, with optional vertex colours that carry the frame's alpha.

#include "ui/CSimpleRegion.h"

#include "base/Quarn.h"
#include "ui/CSimpleFrame.h"
#include "ui/FrameScriptHost.h"
#include "ui/XMLTree.h"

using NVeltrax::CImVector;

namespace {

// Keeps a region in step with its frame's lists, its colours and its registered name. m_shown
// tells whether the region is in the frame's list for m_drawlayer, so a layer change removes it
// under the old layer before adding it under the new one. The colour setters keep the region's own
// alpha in m_alphas, and OnGxColorChanged derives the drawn alpha in m_colors from it; both
// vectors keep the same length. SetNameSpace must run before SetName can register anything.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

uint8_t AlphaOf(const CImVector& c) { return static_cast<uint8_t>(c.value >> 24); }

bool IsWhite(const CImVector& c) { return (c.value & 0x00FFFFFFu) == 0x00FFFFFFu; }

// The alpha must be at most 255, since higher bits are lost in the shift.
CImVector WithAlpha(const CImVector& c, uint32_t alpha) { return CImVector((c.value & 0x00FFFFFFu) | (alpha << 24)); }

}  // namespace

CSimpleRegion::CSimpleRegion(CSimpleFrame* frame, uint32_t drawlayer, int shown) {
    if (frame) {
        SetFrame(frame, drawlayer, shown);
    }
}

// Detaches from the frame. Passing the region's own layer gets past the range check in SetFrame,
// which would otherwise return before unregistering.
CSimpleRegion::~CSimpleRegion() { SetFrame(nullptr, m_drawlayer, 0); }

CLayoutFrame* CSimpleRegion::GetLayoutParent() { return m_frame; }

/// Attaches, moves or detaches the region; the shown state follows `shown`.
void CSimpleRegion::SetFrame(CSimpleFrame* frame, uint32_t drawlayer, int shown) {
    if (drawlayer >= NUM_SIMPLEFRAME_DRAWLAYERS) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleRegion", __LINE__, "drawlayer < NUM_SIMPLEFRAME_DRAWLAYERS", false, 1);
        return;
    }
    if (frame) {
        SetDeferredResize((frame->GetLayoutFlags() & LAYOUT_RESIZE_DEFERRED) ? 1 : 0);
    }
    if (frame != m_frame) {
        if (m_frame) {
            // Must use the old m_drawlayer, so it comes before the assignments below.
            if (m_shown) {
                m_frame->RemoveFrameRegion(this, m_drawlayer);
                m_shown = 0;
            }
            m_frame->UnregisterRegion(this);
        }
        m_frame = frame;
        m_drawlayer = drawlayer;
        if (m_frame) {
            m_frame->RegisterRegion(this);
            // Folds in the new frame's alpha before the region is shown, so it enters the layer
            // with its final colours.
            OnGxColorChanged(false);
            if (shown) {
                Show();
            }
        }
    } else if (drawlayer != m_drawlayer) {
        // Only a region with a frame can be shown, so m_frame is not null inside this branch.
        if (m_shown) {
            m_frame->RemoveFrameRegion(this, m_drawlayer);
            m_shown = 0;
        }
        m_drawlayer = drawlayer;
        if (shown) {
            Show();
        }
    } else if ((shown != 0) != (m_shown != 0)) {
        if (shown) {
            Show();
        } else {
            Hide();
        }
    }
}

void CSimpleRegion::Show() {
    if (!m_frame) {
        QErrDisplayError(QERR_ASSERTION, "CSimpleRegion", __LINE__, "m_frame", false, 1);
        return;
    }
    // Keeps the region from entering the layer list twice.
    if (m_shown) {
        return;
    }
    m_frame->AddFrameRegion(this, m_drawlayer);
    m_shown = 1;
}

void CSimpleRegion::Hide() {
    if (!m_shown) {
        return;
    }
    m_frame->RemoveFrameRegion(this, m_drawlayer);
    m_shown = 0;
}

/// Opaque white on a region without colours stores nothing.
void CSimpleRegion::SetVertexColor(const CImVector& color) {
    if (m_colors.empty() && AlphaOf(color) >= 0xFE && IsWhite(color)) {
        return;
    }
    bool changed = false;
    // Only a new number of colours counts as changed: batches hold a pointer to the colours and a
    // stride, and values overwritten in place need no rebuild.
    if (m_colors.size() != 1) {
        m_colors.assign(1, CImVector(0u));
        m_alphas.assign(1, 0);
        changed = true;
    }
    // The own alpha is saved apart because OnGxColorChanged overwrites the one in m_colors.
    m_alphas[0] = AlphaOf(color);
    m_colors[0] = color;
    OnGxColorChanged(changed);
}

/// The colour as set (without the frame's alpha); white unless exactly one.
void CSimpleRegion::GetVertexColor(CImVector& color) const {
    if (m_colors.size() == 1) {
        color = WithAlpha(m_colors[0], m_alphas[0]);
    } else {
        color = CImVector(kOpaqueWhite);
    }
}

/// Horizontal: min on the left (vertices 0, 1); vertical: min at the bottom
/// (vertices 1, 3).
void CSimpleRegion::SetVertexGradient(ORIENTATION orientation, const CImVector& minColor, const CImVector& maxColor) {
    bool changed = false;
    if (m_colors.size() != 4) {
        m_colors.assign(4, CImVector(0u));
        m_alphas.assign(4, 0);
        changed = true;
    }
    // Pointers into the arguments, indexed by vertex: top-left, bottom-left, top-right,
    // bottom-right.
    const CImVector* v[4];
    if (orientation == ORIENTATION_HORIZONTAL) {
        v[0] = v[1] = &minColor;
        v[2] = v[3] = &maxColor;
    } else {
        v[1] = v[3] = &minColor;
        v[0] = v[2] = &maxColor;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        m_colors[i] = *v[i];
        m_alphas[i] = AlphaOf(*v[i]);
    }
    OnGxColorChanged(changed);
}

/// Folds the frame's alpha into the colours, adding a white colour on a
/// translucent frame and dropping plain white ones on an opaque frame.
void CSimpleRegion::OnGxColorChanged(bool changed) {
    if (!m_frame) {
        return;
    }
    uint32_t frameAlpha = m_frame->GetAlpha();
    if (frameAlpha < 0xFE) {
        // Without a stored colour the frame's alpha would have nothing to be folded into.
        if (m_colors.empty()) {
            m_colors.assign(1, CImVector(kOpaqueWhite));
            m_alphas.assign(1, 0xFF);
            changed = true;
        }
    } else if (!m_colors.empty()) {
        bool plain = true;
        // One tinted or translucent vertex is enough to keep the whole set.
        for (size_t i = 0; i < m_colors.size(); ++i) {
            plain = plain && m_alphas[i] >= 0xFE && IsWhite(m_colors[i]);
        }
        if (plain) {
            m_colors.clear();
            m_alphas.clear();
            changed = true;
        }
    }
    // Starts from m_alphas, not from the last result, so repeated calls do not fade the region
    // further: own alpha 128 on a frame at 128 gives 128 * 128 / 255 = 64 each time.
    for (size_t i = m_colors.size(); i-- > 0;) {
        m_colors[i] = WithAlpha(m_colors[i], uint32_t(m_alphas[i]) * frameAlpha / 255u);
    }
    if (changed && m_shown) {
        m_frame->NotifyDrawLayerChanged(m_drawlayer);
    }
}

void CSimpleRegion::OnRegionChanged() {
    // A shown region has a frame, so this test also guards m_frame.
    if (m_shown) {
        m_frame->NotifyDrawLayerChanged(m_drawlayer);
    }
}

// ---------------------------------------------------------------------------
// Names

namespace {

constexpr uint32_t kRegionNameChars = 1024;

}  // namespace

// Both pointers are stored as given, so they must stay valid while the region can have a name.
void CSimpleRegion::SetNameSpace(FrameScript_Object* script, const SIMPLEREGIONNAMES* names) {
    m_script = script;
    m_names = names;
}

void CSimpleRegion::ClearFromSimpleRegistry() {
    if (!m_name || !m_names) {
        return;
    }
    m_script->UnregisterScriptObject(m_name);
    // Removes the entry only if it belongs to this region. m_name is freed last because the calls
    // before it still read it.
    if (m_names->get(m_name, m_nameContext) == this) {
        m_names->remove(m_name, m_nameContext);
    }
    QMemFree(m_name, "CSimpleRegion", __LINE__, 0);
    m_name = nullptr;
}

void CSimpleRegion::SetName(const char* resolved, CStatus* status) {
    // The old name goes first, so a null, empty or taken new name leaves the region unnamed.
    ClearFromSimpleRegistry();
    if (!resolved || !*resolved || !m_names) {
        return;
    }
    if (m_names->get(resolved, 0) || !m_names->add(resolved, this, 0)) {
        if (status) {
            status->Add(STATUS_WARNING, "%s named '%s' already registered", m_names->kind, resolved);
        }
        return;
    }
    // Keeps its own copy, since the caller may pass a stack buffer, as PreLoadXML does.
    m_name = QStrDupA(resolved, "CSimpleRegion", __LINE__);
    m_nameContext = 0;
    m_script->RegisterScriptObject(m_name);
}

void CSimpleRegion::PreLoadXML(const XMLNode* node, CStatus* status) {
    const char* name = node->GetAttributeByName("name");
    // An element without a name leaves the current one in place.
    if (!name || !*name) {
        return;
    }
    char resolved[kRegionNameChars];
    CSimpleFrame::ResolveParentName(m_frame, name, resolved, sizeof(resolved));
    SetName(resolved, status);
}

CLayoutFrame* CSimpleRegion::GetLayoutFrameByName(const char* name) {
    // Resolved against the region's frame just as in PreLoadXML, so both read a name the same way.
    char resolved[kRegionNameChars];
    CSimpleFrame::ResolveParentName(m_frame, name, resolved, sizeof(resolved));
    return CLayoutFrame::GetLayoutFrameByName(resolved);
}
