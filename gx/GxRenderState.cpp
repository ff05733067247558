#include <cstring>

#include "gx/CGxDevice.h"
#include "gx/GxInternal.h"

namespace {

// Alpha reference that each blend mode sets along with itself.
const int32_t s_blendAlphaRef[GxBlends_Last] = {0, 224, 1, 1, 1, 1, 1, 0, 0, 0, 0};

// The render state a master-enable bit forces to be resent.
const int32_t s_masterEnableState[GxMasterEnables_Last] = {
    GxRs_Lighting, GxRs_Fogging, GxRs_DepthTest, GxRs_DepthWrite, GxRs_ColorWrite, GxRs_Culling, -1, -1, -1, -1,
};

}  // namespace

/// Sizes both state tables and writes the initial values.
void CGxDevice::IRsInit() {
    for (uint32_t i = 0; i < GxRenderStates_Last; ++i) {
        m_appRenderStates[i] = CGxAppRenderState();
        m_hwRenderStates[i] = CGxStateBom();
    }
    auto set = [this](uint32_t which, const CGxStateBom& v) { m_appRenderStates[which].m_value = v; };
    set(GxRs_PolygonOffset, CGxStateBom::FromFloat(0.0f));
    set(GxRs_MatDiffuse, CGxStateBom::FromInt(int32_t(0xFFFFFFFFu)));
    set(GxRs_MatEmissive, CGxStateBom::FromInt(0));
    set(GxRs_MatSpecular, CGxStateBom::FromInt(0));
    set(GxRs_MatSpecularExp, CGxStateBom::FromFloat(0.0f));
    set(GxRs_NormalizeNormals, CGxStateBom::FromInt(0));
    set(GxRs_GlobalAmbient, CGxStateBom::FromInt(0));
    set(GxRs_BlendingMode, CGxStateBom::FromInt(GxBlend_Opaque));
    set(GxRs_FogStyle, CGxStateBom::FromInt(GxFog_Linear));
    set(GxRs_FogStart, CGxStateBom::FromFloat(0.0f));
    set(GxRs_FogEnd, CGxStateBom::FromFloat(1.0f));
    set(GxRs_FogDensity, CGxStateBom::FromFloat(0.0f));
    set(GxRs_FogColor, CGxStateBom::FromInt(int32_t(0xFFFF0080u)));
    set(GxRs_Lighting, CGxStateBom::FromInt(1));
    set(GxRs_Fogging, CGxStateBom::FromInt(1));
    set(GxRs_DepthTest, CGxStateBom::FromInt(1));
    set(GxRs_DepthFunc, CGxStateBom::FromInt(GxCmp_LEqual));
    set(GxRs_DepthWrite, CGxStateBom::FromInt(1));
    set(GxRs_ColorWrite, CGxStateBom::FromInt(1));
    set(GxRs_Culling, CGxStateBom::FromInt(1));
    for (uint32_t s = 0; s < 4; ++s) {
        set(GxRs_Texture0 + s, CGxStateBom::FromPtr(nullptr));
        set(GxRs_TexBlend0 + s, CGxStateBom::FromInt(GxTexBlend_Modulate));
        set(GxRs_TexLodBias0 + s, CGxStateBom::FromFloat(0.0f));
        set(GxRs_TexGen0 + s, CGxStateBom::FromInt(GxTexGen_Disable));
        set(GxRs_TexTransform0 + s, CGxStateBom::FromInt(GxTS_PassThru));
    }
    set(GxRs_PixelShader, CGxStateBom::FromPtr(nullptr));
    set(GxRs_VertexShader, CGxStateBom::FromPtr(nullptr));
}

/// Sets the states to their reset values.
void CGxDevice::RsInit() {
    RsSet(GxRs_PolygonOffset, 0.0f);
    RsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    RsSet(GxRs_MatEmissive, CImVector(0u));
    RsSet(GxRs_MatSpecular, CImVector(0u));
    RsSet(GxRs_NormalizeNormals, 0);
    RsSet(GxRs_GlobalAmbient, CImVector(0u));
    RsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    RsSet(GxRs_FogStyle, int32_t(GxFog_Linear));
    RsSet(GxRs_FogStart, 0.0f);
    RsSet(GxRs_FogEnd, 1.0f);
    RsSet(GxRs_FogDensity, 0.0f);
    RsSet(GxRs_FogColor, CImVector(0xFFFF0000u));
    RsSet(GxRs_Lighting, 1);
    RsSet(GxRs_Fogging, 1);
    RsSet(GxRs_DepthTest, 1);
    RsSet(GxRs_DepthFunc, int32_t(GxCmp_LEqual));
    RsSet(GxRs_Culling, 1);
    for (uint32_t s = 0; s < 8; ++s) {
        RsSet(EGxRenderState(GxRs_Texture0 + s), static_cast<void*>(nullptr));
        RsSet(EGxRenderState(GxRs_TexBlend0 + s), int32_t(GxTexBlend_Modulate));
        RsSet(EGxRenderState(GxRs_TexLodBias0 + s), 0.0f);
        RsSet(EGxRenderState(GxRs_TexGen0 + s), int32_t(GxTexGen_Disable));
        RsSet(EGxRenderState(GxRs_TexTransform0 + s), int32_t(GxTS_PassThru));
    }
    RsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    RsSet(GxRs_VertexShader, static_cast<void*>(nullptr));
}

/// Stores a float state unless it equals the current value.
void CGxDevice::RsSet(EGxRenderState which, float value) {
    if (m_appRenderStates[which].m_value.AsFloat() == value) {
        return;
    }
    IRsSet(which, CGxStateBom::FromFloat(value));
}

/// Stores a colour state unless it equals the current value.
void CGxDevice::RsSet(EGxRenderState which, CImVector value) {
    if (m_appRenderStates[which].m_value.GetAsCArgb().value == value.value) {
        return;
    }
    CGxStateBom bom;
    bom = value;
    IRsSet(which, bom);
}

/// Stores an int state; a new blend mode also sets its alpha reference.
void CGxDevice::RsSet(EGxRenderState which, int32_t value) {
    if (m_appRenderStates[which].m_value == CGxStateBom::FromInt(value)) {
        return;
    }
    IRsSet(which, CGxStateBom::FromInt(value));
    if (which == GxRs_BlendingMode && value >= 0 && value < GxBlends_Last) {
        RsSet(GxRs_AlphaRef, s_blendAlphaRef[value]);
    }
}

/// Stores a pointer state; a render-target texture with a pending update is
/// brought up to date at once.
void CGxDevice::RsSet(EGxRenderState which, void* value) {
    if (m_appRenderStates[which].m_value != CGxStateBom::FromPtr(value)) {
        IRsSet(which, CGxStateBom::FromPtr(value));
    }
    if (which >= GxRs_Texture0 && which <= GxRs_Texture7 && value != nullptr) {
        CGxTex* tex = static_cast<CGxTex*>(value);
        if (tex->m_flags.RenderTarget() && tex->m_needsUpdate) {
            ITexMarkAsUpdated(tex);
        }
    }
}

/// The state's value word read as a colour.
void CGxDevice::RsGet(EGxRenderState which, CImVector& value) const {
    value = m_appRenderStates[which].m_value.GetAsCArgb();
}

/// The state's value word read as a float.
void CGxDevice::RsGet(EGxRenderState which, float& value) const { value = m_appRenderStates[which].m_value.AsFloat(); }

/// The state's value word read as an int.
void CGxDevice::RsGet(EGxRenderState which, int32_t& value) const { value = m_appRenderStates[which].m_value.AsInt(); }

/// The whole stored value.
const CGxStateBom& CGxDevice::RsValue(EGxRenderState which) const { return m_appRenderStates[which].m_value; }

/// The one place a new value is stored: dirty list, one save per level.
void CGxDevice::IRsSet(EGxRenderState which, const CGxStateBom& value) {
    CGxAppRenderState& state = m_appRenderStates[which];
    if (!state.m_dirty) {
        *m_dirtyStates.New() = which;
        state.m_dirty = 1;
    }
    uint32_t depth = m_stackOffsets.Count();
    if (state.m_stackDepth != depth) {
        CGxPushedRenderState* pushed = m_pushedStates.New();
        pushed->m_which = which;
        pushed->m_value = state.m_value;
        pushed->m_stackDepth = state.m_stackDepth;
        state.m_stackDepth = depth;
    }
    state.m_value = value;
}

/// Opens a level of the render-state stack.
void CGxDevice::RsPush() {
    GX_ASSERT(m_stackOffsets.Count() < Gx_MaxRsStackDepth, "mStackOffsets.Count() < Gx_MaxRsStackDepth");
    *m_stackOffsets.New() = m_pushedStates.Count();
}

/// Closes the top level, restoring every state saved in it.
void CGxDevice::RsPop() {
    GX_ASSERT(m_stackOffsets.Count() > 0, "mStackOffsets.Count() > 0");
    if (m_stackOffsets.Count() == 0) {
        return;
    }
    uint32_t top = m_stackOffsets[m_stackOffsets.Count() - 1];
    for (uint32_t i = m_pushedStates.Count(); i > top; --i) {
        const CGxPushedRenderState& pushed = m_pushedStates[i - 1];
        CGxAppRenderState& state = m_appRenderStates[pushed.m_which];
        if (!state.m_dirty) {
            *m_dirtyStates.New() = pushed.m_which;
            state.m_dirty = 1;
        }
        state.m_value = pushed.m_value;
        state.m_stackDepth = pushed.m_stackDepth;
    }
    m_pushedStates.SetCount(top);
    m_stackOffsets.SetCount(m_stackOffsets.Count() - 1);
}

/// Makes the next sync send the state, whatever OpenGL has.
void CGxDevice::IRsForceUpdate(EGxRenderState which) {
    *m_dirtyStates.New() = which;
    m_appRenderStates[which].m_dirty = 1;
    m_hwRenderStates[which] = m_appRenderStates[which].m_value;
    m_hwRenderStates[which].Complement();
}

/// Forces every state, in order.
void CGxDevice::IRsForceUpdate() {
    for (uint32_t i = 0; i < GxRenderStates_Last; ++i) {
        IRsForceUpdate(EGxRenderState(i));
    }
}

/// Sends the dirty states whose value differs from what OpenGL has, then
/// the changed parameters of the bound pixel shader.
void CGxDevice::IRsSync(int force) {
    if (force) {
        IRsForceUpdate();
    }
    for (uint32_t i = m_dirtyStates.Count(); i > 0; --i) {
        EGxRenderState which = m_dirtyStates[i - 1];
        CGxAppRenderState& state = m_appRenderStates[which];
        if (!state.m_dirty) {
            continue;
        }
        if (state.m_value != m_hwRenderStates[which]) {
            IRsSendToHw(which);
        }
        m_hwRenderStates[which] = state.m_value;
        state.m_dirty = 0;
    }
    m_dirtyStates.SetCount(0);
    CGxShader* ps = static_cast<CGxShader*>(m_appRenderStates[GxRs_PixelShader].m_value.AsPtr());
    if (ps != nullptr && ps->m_paramsChanged) {
        ISetShaderParamList(ps, 0, 0);
        ISetShaderParamList(ps, 1, 0);
        ps->m_paramsChanged = 0;
    }
}

/// 1 when the master-enable bit is set.
int CGxDevice::MasterEnable(EGxMasterEnables which) const { return (m_masterEnables >> which) & 1; }

/// Sets a master-enable bit and resends the state it masks.
void CGxDevice::MasterEnableSet(EGxMasterEnables which, int enable) {
    if (enable & 1) {
        m_masterEnables |= 1u << which;
    } else {
        m_masterEnables &= ~(1u << which);
    }
    int32_t state = s_masterEnableState[which];
    if (state >= 0) {
        IRsForceUpdate(EGxRenderState(state));
    }
}

/// out = bit set in (a & ~ignoreA); returns whether that differs for b.
int CGxDevice::NeedsUpdate(uint32_t a, uint32_t b, uint32_t ignoreA, uint32_t ignoreB, uint32_t bit, int& out) {
    uint32_t m = bit < 32 ? (1u << bit) : 0u;
    out = ((a & ~ignoreA) & m) != 0 ? 1 : 0;
    int old = ((b & ~ignoreB) & m) != 0 ? 1 : 0;
    return out != old ? 1 : 0;
}
