/*
 * Turns the device's render states, lights, matrices and viewport into OpenGL calls. Single states
 * go through IRsSendToHw, which sends some directly and passes others to DsSet, a cache in m_ds
 * that drops values OpenGL already has. Cached values that belong to a texture unit act on the
 * active one, so Ds_ActiveTexture has to be set before them. Lights and matrices are synced from
 * change flags: IStateSyncLights reads the world and view flags that IStateSyncXforms clears, and
 * may replace the loaded model-view, so it has to run first. Matrices are converted on the way,
 * because OpenGL's eye space has the opposite z direction.
 */
#include <cstring>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/GxInternal.h"

namespace {

// Indexed by blending mode, in step with s_blendDst: entry i of both tables makes one blend
// function. Mode 3, for example, pairs GL_SRC_ALPHA with GL_ONE and so adds the source weighted by
// its alpha. A new mode needs an entry at the same place in both.
const GLenum s_blendSrc[GxBlends_Last] = {
    GL_ONE,       GL_ONE,       GL_SRC_ALPHA,           GL_SRC_ALPHA,           GL_DST_COLOR,
    GL_DST_COLOR, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
    GL_ONE,
};
const GLenum s_blendDst[GxBlends_Last] = {
    GL_ZERO, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO, GL_SRC_COLOR, GL_ONE, GL_ONE, GL_ZERO, GL_ZERO, GL_ONE,
};
// The closing 0 is no OpenGL mode: DsSet records it but sends nothing, so the unit keeps the
// environment mode it had.
const GLenum s_texBlend[GxTexBlends_Last] = {GL_REPLACE, GL_MODULATE, GL_DECAL, GL_ADD, 0};
const GLenum s_fogMode[GxFogStyles_Last] = {GL_LINEAR, GL_EXP, GL_EXP2};
// Entry 0 is also the fallback: IRsSendToHw uses GL_LEQUAL for a comparison outside the table.
const GLenum s_depthFunc[GxCmps_Last] = {GL_LEQUAL, GL_EQUAL, GL_GEQUAL};

// OpenGL generation mode of s, t, r, q per EGxTexGen (0 = off).
const GLenum s_texGenModes[GxTexGens_Last][4] = {
    {0, 0, 0, 0},
    {GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, GL_OBJECT_LINEAR, 0},
    {GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR},
    {GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR, GL_EYE_LINEAR},
    {GL_REFLECTION_MAP, GL_REFLECTION_MAP, GL_REFLECTION_MAP, 0},
    {GL_NORMAL_MAP, GL_NORMAL_MAP, GL_NORMAL_MAP, 0},
    {GL_SPHERE_MAP, GL_SPHERE_MAP, 0, 0},
};

// Scales bytes by 1/255 and puts them in the red, green, blue, alpha order OpenGL reads, whatever
// order the packed colour has. A byte of 255 gives 1.0 and 128 gives about 0.502.
void Color4(const CImVector& c, GLfloat out[4]) {
    const float k = 0.003921569f;
    out[0] = c.r() * k;
    out[1] = c.g() * k;
    out[2] = c.b() * k;
    out[3] = c.a() * k;
}

// Calls OpenGL each time; repeats are dropped only for the callers that come through DsSet.
void EnableIf(GLenum cap, bool on) {
    if (on) {
        GXGL(Enable)(cap);
    } else {
        GXGL(Disable)(cap);
    }
}

void EnableClientIf(GLenum cap, bool on) {
    if (on) {
        GXGL(EnableClientState)(cap);
    } else {
        GXGL(DisableClientState)(cap);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Device-state cache
// ---------------------------------------------------------------------------

/// Every cached value 0 except the depth and colour masks (OpenGL defaults).
void CGxDeviceOpenGl::DsInit() {
    // Fills the cache without calling OpenGL, so it holds true only for a context still in its
    // default state. Zero is not a valid matrix mode or cull face, so the first real value of
    // either differs from the cache and is sent.
    for (uint32_t i = 0; i < DeviceStates_Last; ++i) {
        m_ds[i] = 0;
    }
    m_ds[Ds_DepthMask] = 1;
    m_ds[Ds_ColorMask] = 1;
}

/// Sends a device state unless OpenGL already has the value.
void CGxDeviceOpenGl::DsSet(EDeviceState which, uint32_t v, int force) {
    GX_ASSERT(which < DeviceStates_Last, "which < DeviceStates_Last");
    uint32_t old = m_ds[which];
    if (v == old && !force) {
        return;
    }
    // The value is recorded before the window check, so without a window the cache takes values
    // OpenGL has not received. Only force sends such a value again while it stays unchanged.
    m_ds[which] = v;
    if (m_glWindow == nullptr) {
        return;
    }
    uint32_t units = glMaxTextureUnitsARB;
    // The cached value is the texture target itself, 0 meaning none. The old target has to be
    // disabled before the new one is enabled, as fixed-function texturing allows several targets
    // to be enabled on one unit. Both calls act on the active unit, hence the assertion.
    if (which >= Ds_TexTarget0 && which < Ds_TexTarget0 + 8) {
        uint32_t unit = which - Ds_TexTarget0;
        GX_ASSERT(unit == m_ds[Ds_ActiveTexture], "(uint)(which - Ds_TexTarget0) == DsGet(Ds_ActiveTexture)");
        // A unit past the driver's fixed-function limit is only recorded, since enabling a target
        // there would be an OpenGL error.
        if (unit < units) {
            if (old != 0) {
                GXGL(Disable)(old);
            }
            if (v != 0) {
                GXGL(Enable)(v);
            }
        }
        return;
    }
    // The states lie in four runs of eight, in the order S, T, R, Q, so the offset holds both
    // coordinate and unit: offset 19 gives coordinate 19 / 8 = 2 (R) and unit 19 % 8 = 3.
    // Reordering the enumeration would break this.
    if (which >= Ds_TexGenS0 && which < Ds_TexGenQ0 + 8) {
        uint32_t coord = (which - Ds_TexGenS0) / 8;
        uint32_t unit = (which - Ds_TexGenS0) % 8;
        GX_ASSERT(unit == m_ds[Ds_ActiveTexture], "(uint)(which - Ds_TexGenS0) == DsGet(Ds_ActiveTexture)");
        static const GLenum s_coord[4] = {GL_S, GL_T, GL_R, GL_Q};
        static const GLenum s_gen[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        if (v != 0) {
            GXGL(TexGeni)(s_coord[coord], GL_TEXTURE_GEN_MODE, GLint(v));
            // Going from one mode to another needs only the new mode; the enable is sent just when
            // generation was off before.
            if (old == 0) {
                GXGL(Enable)(s_gen[coord]);
            }
        } else {
            GXGL(Disable)(s_gen[coord]);
        }
        return;
    }
    if (which >= Ds_TexEnvMode0 && which < Ds_TexEnvMode0 + 8) {
        uint32_t unit = which - Ds_TexEnvMode0;
        GX_ASSERT(unit == m_ds[Ds_ActiveTexture], "(uint)(which - Ds_TexEnvMode0) == DsGet(Ds_ActiveTexture)");
        if (unit < units && v != 0) {
            GXGL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(v));
        }
        return;
    }
    if (which >= Ds_TextureArray0 && which < Ds_TextureArray0 + 8) {
        uint32_t unit = which - Ds_TextureArray0;
        GX_ASSERT(unit == m_ds[Ds_ActiveTexture], "(uint)(which - Ds_TextureArray0) == DsGet(Ds_ActiveTexture)");
        // This switch follows the client-side active unit, which Ds_ActiveTexture moves together
        // with the server-side one.
        EnableClientIf(GL_TEXTURE_COORD_ARRAY, v != 0);
        return;
    }
    switch (which) {
        case Ds_DepthMask: GXGL(DepthMask)(v != 0); break;
        case Ds_ColorMask: GXGL(ColorMask)(v != 0, v != 0, v != 0, v != 0); break;
        case Ds_ActiveTexture:
            GX_ASSERT(v <= m_caps.m_numTmus || m_caps.m_numTmus == 0, "v <= m_numTmus");
            // Both selectors move together: the server one directs targets, environment and
            // texture matrices, the client one the coordinate arrays. With a single unit there is
            // nothing to select, and the calls are left out.
            if (units > 1) {
                GXGL(ActiveTexture)(GL_TEXTURE0 + v);
                GXGL(ClientActiveTexture)(GL_TEXTURE0 + v);
            }
            break;
        case Ds_VertexAttribArray1:
        case Ds_VertexAttribArray7:
            if (glARBVertexProgram) {
                GLuint index = which == Ds_VertexAttribArray1 ? 1 : 7;
                if (v) {
                    GXGL(EnableVertexAttribArrayARB)(index);
                } else {
                    GXGL(DisableVertexAttribArrayARB)(index);
                }
            }
            break;
        case Ds_NormalArray: EnableClientIf(GL_NORMAL_ARRAY, v != 0); break;
        case Ds_ColorArray: EnableClientIf(GL_COLOR_ARRAY, v != 0); break;
        case Ds_PolygonOffsetFill: EnableIf(GL_POLYGON_OFFSET_FILL, v != 0); break;
        case Ds_PolygonOffset: {
            float f = 0.0f;
            // The cache holds 32-bit integers, so the slope factor travels as its bit pattern and
            // is copied back unchanged here. The constant units term is fixed at -1.
            std::memcpy(&f, &v, 4);
            GXGL(PolygonOffset)(f, -1.0f);
            break;
        }
        case Ds_Blend: EnableIf(GL_BLEND, v != 0); break;
        case Ds_AlphaTest: EnableIf(GL_ALPHA_TEST, v != 0); break;
        case Ds_RegisterCombiners:
        case Ds_PerStageConstants:
        case Ds_TextureShader: break;  // the NV extensions never exist on this renderer family
        case Ds_FragmentProgram:
            if (glARBFragmentProgram) {
                EnableIf(GL_FRAGMENT_PROGRAM_ARB, v != 0);
            }
            break;
        case Ds_VertexProgram:
            if (glARBVertexProgram) {
                EnableIf(GL_VERTEX_PROGRAM_ARB, v != 0);
            }
            break;
        case Ds_SeparateSpecular:
            GXGL(LightModeli)(GL_LIGHT_MODEL_COLOR_CONTROL, v != 0 ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
            break;
        case Ds_MatrixMode: GXGL(MatrixMode)(v); break;
        // The source factor is in the upper 16 bits and the destination in the lower 16, which
        // lets one cached number cover both. GL_SRC_ALPHA (0x0302) with GL_ONE_MINUS_SRC_ALPHA
        // (0x0303) is stored as 0x03020303.
        case Ds_BlendFunc: GXGL(BlendFunc)(v >> 16, v & 0xFFFF); break;
        case Ds_ArrayBuffer:
            if (glARBVertexBufferObject) {
                // The value is a buffer name, and 0 unbinds. A bind made around DsSet would leave
                // the cache wrong, and a later request for the recorded buffer would then be
                // dropped.
                GXGL(BindBufferARB)(GL_ARRAY_BUFFER_ARB, v);
            }
            break;
        case Ds_ElementArrayBuffer:
            if (glARBVertexBufferObject) {
                GXGL(BindBufferARB)(GL_ELEMENT_ARRAY_BUFFER_ARB, v);
            }
            break;
        case Ds_CullFace: GXGL(CullFace)(v); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Render states to OpenGL
// ---------------------------------------------------------------------------

/// Sends one render state's value (masked by the master enables).
void CGxDeviceOpenGl::IRsSendToHw(EGxRenderState which) {
    GX_ASSERT(which < GxRenderStates_Last, "which < GxRenderStates_Last");
    // The value is read as integer, float and colour up front; each case below uses the reading
    // that fits its state.
    const CGxStateBom& bom = m_appRenderStates[which].m_value;
    int32_t iv = bom.AsInt();
    float fv = bom.AsFloat();
    GLfloat color[4];
    Color4(bom.GetAsCArgb(), color);
    // With its master enable off a state is sent as 0 while the stored value stays as it is, so
    // sending the state again after the enable returns brings the value back.
    auto masked = [this](int32_t value, EGxMasterEnables bit) { return MasterEnable(bit) ? value : 0; };
    if (which >= GxRs_Texture0 && which <= GxRs_Texture7) {
        uint32_t s = which - GxRs_Texture0;
        if (s >= m_caps.m_numTmus) {
            return;
        }
        // The unit has to be active before the target is set, because DsSet asserts it.
        DsSet(Ds_ActiveTexture, s);
        CGxTex* tex = static_cast<CGxTex*>(bom.AsPtr());
        if (tex != nullptr) {
            DsSet(EDeviceState(Ds_TexTarget0 + s), GL_TEXTURE_2D);
            BindTexture(tex, s);
            ITexMarkAsUpdated(tex, s);
            ITexBind(tex);
        } else {
            // Without a texture only the target is disabled; the stage's environment mode and
            // matrices are left alone.
            DsSet(EDeviceState(Ds_TexTarget0 + s), 0);
        }
        return;
    }
    if (which >= GxRs_TexBlend0 && which <= GxRs_TexBlend7) {
        uint32_t s = which - GxRs_TexBlend0;
        if (s >= m_caps.m_numTmus) {
            return;
        }
        DsSet(Ds_ActiveTexture, s);
        // A mode outside the table becomes 0, which leaves the unit's environment mode as it is in
        // OpenGL.
        uint32_t mode = iv >= 0 && iv < GxTexBlends_Last ? s_texBlend[iv] : 0;
        DsSet(EDeviceState(Ds_TexEnvMode0 + s), mode);
        return;
    }
    if (which >= GxRs_TexLodBias0 && which <= GxRs_TexLodBias7) {
        uint32_t s = which - GxRs_TexLodBias0;
        if (s >= m_caps.m_numTmus || !glExtTextureLodBias) {
            return;
        }
        DsSet(Ds_ActiveTexture, s);
        // The bias is not cached, so each call reaches OpenGL and applies to the unit made active
        // just above.
        GXGL(TexEnvf)(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, fv);
        return;
    }
    if (which >= GxRs_TexGen0 && which <= GxRs_TexGen7) {
        ISetTexGen(which - GxRs_TexGen0, iv);
        return;
    }
    if (which >= GxRs_TexTransform0 && which <= GxRs_TexTransform7) {
        // Read by the transform sync; the stage's matrices must be reloaded.
        m_xforms[GxXform_Tex0 + (which - GxRs_TexTransform0)].m_dirty = 1;
        return;
    }
    switch (which) {
        case GxRs_PolygonOffset: {
            // A positive state value gives a negative factor, which pulls the surface nearer under
            // the usual depth range: 0.5 becomes -8. A value of 0 gives -0.0, which still compares
            // equal to 0 and turns the offset off.
            float f = fv * -16.0f;
            if (f == 0.0f) {
                DsSet(Ds_PolygonOffsetFill, 0);
            } else {
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                // The factor is set before the offset is enabled, so the enable never takes effect
                // with an old factor.
                DsSet(Ds_PolygonOffset, bits);
                DsSet(Ds_PolygonOffsetFill, 1);
            }
            break;
        }
        case GxRs_MatDiffuse: break;  // sent as the current colour by the vertex setup
        case GxRs_MatEmissive: GXGL(Materialfv)(GL_FRONT_AND_BACK, GL_EMISSION, color); break;
        case GxRs_MatSpecular:
            GXGL(Materialfv)(GL_FRONT, GL_SPECULAR, color);
            // Without a specular material the second colour of a lit vertex
            // is black, and adding it after texturing changes no pixel; yet
            // the driver builds its pixel programs and triangle setup per
            // set of colours the pixels read, so a lit draw reads one colour
            // as an unlit one does until a material has a highlight.
            DsSet(Ds_SeparateSpecular, (bom.GetAsCArgb().value & 0x00FFFFFFu) != 0 ? 1 : 0);
            break;
        case GxRs_MatSpecularExp: GXGL(Materialf)(GL_FRONT, GL_SHININESS, fv); break;
        case GxRs_NormalizeNormals: EnableIf(GL_NORMALIZE, iv != 0); break;
        case GxRs_GlobalAmbient: GXGL(LightModelfv)(GL_LIGHT_MODEL_AMBIENT, color); break;
        case GxRs_BlendingMode:
            // Opaque and alpha-key draws replace the pixel, so blending is off for them, and a
            // mode outside the tables is treated the same way. The last blend function stays
            // cached for the next blended draw.
            if (iv == GxBlend_Opaque || iv == GxBlend_AlphaKey || iv < 0 || iv >= GxBlends_Last) {
                DsSet(Ds_Blend, 0);
            } else {
                DsSet(Ds_Blend, 1);
                DsSet(Ds_BlendFunc, (s_blendSrc[iv] << 16) | s_blendDst[iv]);
            }
            break;
        case GxRs_AlphaRef:
            // The reference is a byte value scaled to 0..1: 128 keeps fragments whose alpha is at
            // least about 0.502. At 0 each fragment would pass, so the test is turned off instead.
            if (iv > 0) {
                GXGL(AlphaFunc)(GL_GEQUAL, float(iv) * 0.003921569f);
                DsSet(Ds_AlphaTest, 1);
            } else {
                DsSet(Ds_AlphaTest, 0);
            }
            break;
        // A style outside the table falls back to entry 0, linear fog, so the index stays within
        // bounds.
        case GxRs_FogStyle: GXGL(Fogi)(GL_FOG_MODE, GLint(s_fogMode[iv >= 0 && iv < GxFogStyles_Last ? iv : 0])); break;
        case GxRs_FogStart: GXGL(Fogf)(GL_FOG_START, fv); break;
        case GxRs_FogEnd: GXGL(Fogf)(GL_FOG_END, fv); break;
        case GxRs_FogDensity: GXGL(Fogf)(GL_FOG_DENSITY, fv); break;
        case GxRs_FogColor: GXGL(Fogfv)(GL_FOG_COLOR, color); break;
        case GxRs_Lighting: EnableIf(GL_LIGHTING, masked(iv, GxMasterEnable_Lighting) != 0); break;
        case GxRs_Fogging: EnableIf(GL_FOG, masked(iv, GxMasterEnable_Fog) != 0); break;
        case GxRs_DepthTest: EnableIf(GL_DEPTH_TEST, masked(iv, GxMasterEnable_DepthTest) != 0); break;
        case GxRs_DepthFunc: GXGL(DepthFunc)(s_depthFunc[iv >= 0 && iv < GxCmps_Last ? iv : 0]); break;
        case GxRs_DepthWrite: DsSet(Ds_DepthMask, uint32_t(masked(iv, GxMasterEnable_DepthWrite) != 0)); break;
        case GxRs_ColorWrite: DsSet(Ds_ColorMask, uint32_t(masked(iv, GxMasterEnable_ColorWrite) != 0)); break;
        case GxRs_Culling: EnableIf(GL_CULL_FACE, masked(iv, GxMasterEnable_Culling) != 0); break;
        // Binding can take time: it waits for a compile still running and creates the program if
        // the shader has none yet.
        case GxRs_PixelShader: IPixelShaderBind(static_cast<CGxPixelShader*>(bom.AsPtr())); break;
        case GxRs_VertexShader: IVertexShaderBind(static_cast<CGxVertexShader*>(bom.AsPtr())); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------

/// Sends the changed parts of the enabled lights while lighting is on.
void CGxDeviceOpenGl::IStateSyncLights() {
    // Returning here leaves the lights' change bits set, so changes made while lighting is off are
    // sent once it is on.
    if (m_appRenderStates[GxRs_Lighting].m_value.AsInt() == 0) {
        return;
    }
    uint16_t mask = 0xFFFF;
    if (m_appRenderStates[GxRs_MatSpecularExp].m_value.AsFloat() > 0.0f) {
        mask &= uint16_t(~0x10);
    }
    // OpenGL transforms a light's position by the model-view loaded when the position is sent, so
    // a matrix change means sending it again. IStateSyncXforms clears these two flags, so they
    // have to be read before it runs.
    bool modelViewDirty = m_xforms[GxXform_World].m_dirty || m_xforms[GxXform_View].m_dirty;
    uint16_t extra = modelViewDirty ? 0x02 : 0;
    bool viewLoaded = false;
    for (uint32_t i = 0; i < Gx_MaxLights; ++i) {
        CGxApiLight& l = m_lights[i];
        // Bits are 0x01 enable, 0x02 position, 0x04 ambient, 0x08 diffuse, 0x10 specular and 0x20
        // to 0x80 the three attenuation terms. The extra position bit is added after the masking,
        // so it reaches each light: one with only ambient changed gets 0x04 | 0x02 = 0x06 when a
        // matrix is dirty.
        uint16_t bits = uint16_t((mask & l.m_changed & l.m_applicable) | extra);
        if (bits == 0) {
            continue;
        }
        GLenum light = GL_LIGHT0 + i;
        if (bits & 0x01) {
            if (l.m_enabled) {
                GXGL(Enable)(light);
            } else {
                // Only the enable bit is cleared. The light's other changes stay pending and are
                // sent when it is enabled again.
                l.m_changed &= uint16_t(~0x01);
                GXGL(Disable)(light);
                continue;
            }
        } else if (!l.m_enabled) {
            continue;
        }
        if (bits & 0x02) {
            // Positions are in world space, so the view is loaded alone, without the world matrix.
            // One load serves the remaining lights.
            if (!viewLoaded) {
                IXformSetModelView(m_xforms[GxXform_View].TopRead());
                viewLoaded = true;
            }
            GLfloat pos[4];
            for (int k = 0; k < 4; ++k) {
                // With w equal to 1 this is a point light and its position goes out unchanged.
                // Otherwise the vector is the direction the light travels, while OpenGL wants the
                // one towards the light: (0, 0, -1, 0) is sent with z = 1.
                pos[k] = l.m_position[3] == 1.0f ? l.m_position[k] : -l.m_position[k];
            }
            GXGL(Lightfv)(light, GL_POSITION, pos);
        }
        if (bits & 0x20) {
            GXGL(Lightf)(light, GL_CONSTANT_ATTENUATION, l.m_attenuation[0]);
        }
        if (bits & 0x40) {
            GXGL(Lightf)(light, GL_LINEAR_ATTENUATION, l.m_attenuation[1]);
        }
        if (bits & 0x80) {
            GXGL(Lightf)(light, GL_QUADRATIC_ATTENUATION, l.m_attenuation[2]);
        }
        if (bits & 0x04) {
            GXGL(Lightfv)(light, GL_AMBIENT, l.m_ambient);
        }
        if (bits & 0x08) {
            GXGL(Lightfv)(light, GL_DIFFUSE, l.m_diffuse);
        }
        if (bits & 0x10) {
            GXGL(Lightfv)(light, GL_SPECULAR, l.m_specular);
        }
        // Clears just what was sent; bits held back by the masks stay set for a later sync.
        l.m_changed &= uint16_t(~bits);
    }
    if (viewLoaded) {
        // OpenGL now holds the view alone as its model-view. Marking the view dirty makes
        // IStateSyncXforms load world times view again; without it the next draw would lose its
        // world matrix.
        m_xforms[GxXform_View].m_dirty = 1;
    }
}

// ---------------------------------------------------------------------------
// Transforms and viewport
// ---------------------------------------------------------------------------

/// Stores the view and rebuilds the model-view at the next draw.
void CGxDeviceOpenGl::XformSetView(const C44Matrix& matrix) { CGxDevice::XformSetView(matrix); }

/// Stores the projection and sends it at once.
void CGxDeviceOpenGl::XformSetProjection(const C44Matrix& matrix) {
    // The base call comes first because IXformSetProjection works from the stored projection.
    CGxDevice::XformSetProjection(matrix);
    IXformSetProjection();
}

/// Converts the projection for OpenGL (third row negated, debug scale,
/// render-target flip) and loads it.
void CGxDeviceOpenGl::IXformSetProjection() {
    if (m_glWindow == nullptr) {
        return;
    }
    // Works on a copy, so the stored projection keeps its own convention and repeated calls do not
    // negate it twice. The negated third row cancels the negated third column of the model-view:
    // eye z changes sign, the clip position does not.
    C44Matrix p = m_projection;
    p.m20 = -p.m20;
    p.m21 = -p.m21;
    p.m22 = -p.m22;
    p.m23 = -p.m23;
    // With the normal view off, clip x, y and z shrink to a fifth while w stays, so a point at x =
    // 0.5 lands at 0.1. A projection whose m33 is 1, as an orthographic one has, is left at full
    // size.
    if (!MasterEnable(GxMasterEnable_NormalView) && p.m33 != 1.0f) {
        C44Matrix scale;
        scale.m00 = 0.2f;
        scale.m11 = 0.2f;
        scale.m22 = 0.2f;
        p = p * scale;
    }
    if (!m_caps.m_rttNoFlip) {
        // Negating the second column mirrors the picture vertically, which also reverses the
        // winding of the triangles, so the culled face has to change with it. This is decided only
        // here, so the projection has to be sent again when DrawsFlipped changes.
        if (DrawsFlipped()) {
            p.m01 = -p.m01;
            p.m11 = -p.m11;
            p.m21 = -p.m21;
            p.m31 = -p.m31;
            DsSet(Ds_CullFace, GL_FRONT);
        } else {
            DsSet(Ds_CullFace, GL_BACK);
        }
    }
    // The projection stays the selected matrix afterwards; IStateSyncXforms selects the model-view
    // again.
    DsSet(Ds_MatrixMode, GL_PROJECTION);
    GXGL(LoadMatrixf)(&p.m00);
}

/// Loads a model-view with its third column negated.
void CGxDeviceOpenGl::IXformSetModelView(const C44Matrix& m) {
    C44Matrix gl;
    IXformGLModelView(m, gl);
    DsSet(Ds_MatrixMode, GL_MODELVIEW);
    GXGL(LoadMatrixf)(&gl.m00);
}

/// The model-view as OpenGL takes it: third column negated.
void CGxDeviceOpenGl::IXformGLModelView(const C44Matrix& m, C44Matrix& out) {
    out = m;
    // Vectors are rows here, so the third column produces eye z: a point at depth 10 comes out at
    // -10, in front of a viewer looking down OpenGL's negative z axis.
    out.m02 = -out.m02;
    out.m12 = -out.m12;
    out.m22 = -out.m22;
    out.m32 = -out.m32;
}

/// Texture-coordinate generation of a stage and its generation matrix.
void CGxDeviceOpenGl::ISetTexGen(uint32_t stage, int32_t gen) {
    if (stage >= m_caps.m_numTmus) {
        return;
    }
    GX_ASSERT(gen >= 0 && gen < GxTexGens_Last, "gen >= GxTexGen_Disable && gen < GxTexGens_Last");
    // The check repeats the assertion so that a bad value cannot index past the mode table where
    // assertions do not stop the program.
    if (gen < 0 || gen >= GxTexGens_Last) {
        return;
    }
    DsSet(Ds_ActiveTexture, stage);
    const GLenum* modes = s_texGenModes[gen];
    DsSet(EDeviceState(Ds_TexGenS0 + stage), modes[0]);
    DsSet(EDeviceState(Ds_TexGenT0 + stage), modes[1]);
    DsSet(EDeviceState(Ds_TexGenR0 + stage), modes[2]);
    uint32_t q = modes[3];
    // The table asks for a generated q in the two position modes, but it is used only when
    // m_needsQFix is set; otherwise q generation stays off.
    if ((gen == GxTexGen_WorldPos || gen == GxTexGen_ViewPos) && !m_needsQFix) {
        q = 0;
    }
    DsSet(EDeviceState(Ds_TexGenQ0 + stage), q);
    if (gen == GxTexGen_WorldPos) {
        C44Matrix g;
        // Eye-linear coordinates come out in OpenGL's eye space, so the matrix that undoes the
        // view starts from the converted view. Swapping the off-diagonal elements transposes the
        // 3x3 part, which for a pure rotation is its inverse.
        IXformGLModelView(m_xforms[GxXform_View].TopRead(), g);
        C44Matrix t = g;
        t.m01 = g.m10;
        t.m10 = g.m01;
        t.m02 = g.m20;
        t.m20 = g.m02;
        t.m12 = g.m21;
        t.m21 = g.m12;
        t.m30 = -g.m30;
        t.m31 = -g.m31;
        t.m32 = -g.m32;
        m_texGen[stage].Top() = t;
    } else {
        // The other modes need no correction, and the identity also removes a matrix left by an
        // earlier world-position mode.
        m_texGen[stage].Identity();
    }
}

/// Loads the model-view and the texture matrices that changed.
void CGxDeviceOpenGl::IStateSyncXforms() {
    if (m_xforms[GxXform_World].m_dirty || m_xforms[GxXform_View].m_dirty) {
        // With row vectors the world matrix applies first, then the view. This also restores the
        // model-view after IStateSyncLights has loaded the view alone.
        IXformSetModelView(m_xforms[GxXform_World].TopRead() * m_xforms[GxXform_View].TopRead());
        m_xforms[GxXform_World].m_dirty = 0;
        m_xforms[GxXform_View].m_dirty = 0;
    }
    bool touched = false;
    for (uint32_t u = 0; u < m_caps.m_numTmus && u < 8; ++u) {
        // A stage without a texture is skipped with its flags still set, so its matrix is loaded
        // once a texture is there.
        if (m_appRenderStates[GxRs_Texture0 + u].m_value.AsPtr() == nullptr) {
            continue;
        }
        if (!m_xforms[GxXform_Tex0 + u].m_dirty && !m_texGen[u].m_dirty) {
            continue;
        }
        DsSet(Ds_ActiveTexture, u);
        DsSet(Ds_MatrixMode, GL_TEXTURE);
        touched = true;
        int32_t mode = m_appRenderStates[GxRs_TexTransform0 + u].m_value.AsInt();
        if (mode == GxTS_PassThru) {
            // The flags are cleared in this mode too. Switching to a transforming mode still loads
            // the matrix, because sending GxRs_TexTransform marks the stage dirty.
            GXGL(LoadIdentity)();
        } else {
            GX_ASSERT(mode == GxTS_Transform || mode == GxTS_Proj, "transform mode");
            // Coordinates pass through the generation matrix first and the stage's own transform
            // second.
            C44Matrix m = m_texGen[u].TopRead() * m_xforms[GxXform_Tex0 + u].TopRead();
            GXGL(LoadMatrixf)(&m.m00);
        }
        m_xforms[GxXform_Tex0 + u].m_dirty = 0;
        m_texGen[u].m_dirty = 0;
    }
    // Leaves the model-view selected even when no texture matrix changed, for example after
    // IXformSetProjection left the projection selected.
    if (touched || DsGet(Ds_MatrixMode) != GL_MODELVIEW) {
        DsSet(Ds_MatrixMode, GL_MODELVIEW);
    }
}

/// Sends the viewport of the current fractions where OpenGL has another.
void CGxDeviceOpenGl::IStateSyncViewport() { SendViewport(false); }

/// Computes the viewport, depth range and scissor box from the fractions
/// and the render area; sends them when they differ from what OpenGL has
/// (or always, with force).
void CGxDeviceOpenGl::SendViewport(bool force) {
    float W = m_curWindowRect.maxx;
    float H = m_curWindowRect.maxy;
    // Both edges are truncated and the size is their difference, so neighbouring viewports meet
    // without gap or overlap. At W = 1023, the fractions 0 to 0.5 give x 0 and width 511, and 0.5
    // to 1 give x 511 and width 512.
    int32_t x = int32_t(m_viewport[0] * W);
    int32_t y = int32_t(m_viewport[2] * H);
    int32_t w = int32_t(m_viewport[1] * W) - x;
    int32_t h = int32_t(m_viewport[3] * H) - y;
    if (WarmsDraws()) {
        // Limits each side to one pixel, so such draws still run but touch next to nothing; an
        // empty side stays 0.
        w = w > 1 ? 1 : w;
        h = h > 1 ? 1 : h;
    }
    bool same = x == m_sentViewport[0] && y == m_sentViewport[1] && w == m_sentViewport[2] && h == m_sentViewport[3];
    if (force || !same) {
        GXGL(Viewport)(x, y, w, h);
        // The scissor box follows the viewport because the viewport does not limit clears; the
        // scissor test does where it is enabled.
        GXGL(Scissor)(x, y, w, h);
        m_sentViewport[0] = x;
        m_sentViewport[1] = y;
        m_sentViewport[2] = w;
        m_sentViewport[3] = h;
    }
    // Compared apart from the rectangle, so a change of depth range alone does not send the
    // viewport and scissor again.
    if (force || m_viewport[4] != m_sentDepthRange[0] || m_viewport[5] != m_sentDepthRange[1]) {
        GXGL(DepthRange)(m_viewport[4], m_viewport[5]);
        m_sentDepthRange[0] = m_viewport[4];
        m_sentDepthRange[1] = m_viewport[5];
    }
    m_viewportDirty = 0;
}
