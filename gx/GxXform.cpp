#include "gx/CGxDevice.h"
#include "gx/GxInternal.h"

/// A stack at level 0 holding identity matrices.
CGxMatrixStack::CGxMatrixStack() : m_level(0), m_dirty(0) {
    for (uint32_t i = 0; i < Gx_MaxMatrixStackDepth; ++i) {
        m_flags[i] = 0;
    }
    m_flags[0] = 1;
}

/// A stack must be back at level 0 when it goes.
CGxMatrixStack::~CGxMatrixStack() { GX_ASSERT(m_level == 0, "m_level == 0"); }

/// The top for writing: marks the stack changed and the top not identity.
C44Matrix& CGxMatrixStack::Top() {
    m_dirty = 1;
    m_flags[m_level] &= ~1u;
    return m_mtx[m_level];
}

/// Makes the top identity unless it is already known to be.
void CGxMatrixStack::Identity() {
    if (m_flags[m_level] & 1u) {
        return;
    }
    m_mtx[m_level] = C44Matrix();
    m_dirty = 1;
    m_flags[m_level] = 1;
}

/// Opens a level that starts as a copy of the one below.
void CGxMatrixStack::Push() {
    GX_ASSERT(m_level + 1 < Gx_MaxMatrixStackDepth, "m_level < Gx_MaxMatrixStackDepth");
    if (m_level + 1 >= Gx_MaxMatrixStackDepth) {
        return;
    }
    m_level += 1;
    m_mtx[m_level] = m_mtx[m_level - 1];
    m_flags[m_level] = m_flags[m_level - 1];
    m_dirty = 1;
}

/// Closes the top level.
void CGxMatrixStack::Pop() {
    GX_ASSERT(m_level > 0, "m_level > 0");
    if (m_level == 0) {
        return;
    }
    m_level -= 1;
    m_dirty = 1;
}

/// Opens a level that copies the current top.
void CGxDevice::XformPush(EGxXform xf) { m_xforms[xf].Push(); }

/// Opens a level and loads the matrix into it.
void CGxDevice::XformPush(EGxXform xf, const C44Matrix& matrix) {
    m_xforms[xf].Push();
    m_xforms[xf].Top() = matrix;
}

/// Closes the top level.
void CGxDevice::XformPop(EGxXform xf) { m_xforms[xf].Pop(); }

/// Loads the top.
void CGxDevice::XformSet(EGxXform xf, const C44Matrix& matrix) { m_xforms[xf].Top() = matrix; }

/// Makes the top identity.
void CGxDevice::XformIdentity(EGxXform xf) { m_xforms[xf].Identity(); }

/// top = top x matrix.
void CGxDevice::XformMult(EGxXform xf, const C44Matrix& matrix) {
    C44Matrix& top = m_xforms[xf].Top();
    top = top * matrix;
}

/// top = T(v) x top: the translation applies in the stack's local space.
void CGxDevice::XformTranslate(EGxXform xf, const C3Vector& v) { m_xforms[xf].Top().Translate(v); }

/// top = Scale(v) x top.
void CGxDevice::XformScale(EGxXform xf, const C3Vector& v) { m_xforms[xf].Top().Scale(v); }

/// Copies the top out.
void CGxDevice::Xform(EGxXform xf, C44Matrix& matrix) const { matrix = m_xforms[xf].TopRead(); }

/// Loads the view.
void CGxDevice::XformSetView(const C44Matrix& matrix) { m_xforms[GxXform_View].Top() = matrix; }

/// Stores the projection.
void CGxDevice::XformSetProjection(const C44Matrix& matrix) { m_projection = matrix; }

/// The view matrix.
void CGxDevice::XformView(C44Matrix& matrix) const { matrix = m_xforms[GxXform_View].TopRead(); }

/// The stored projection (as given, unconverted).
void CGxDevice::XformProjection(C44Matrix& matrix) const { matrix = m_projection; }

/// Stores the viewport when any value differs.
void CGxDevice::XformSetViewport(float minX, float maxX, float minY, float maxY, float minZ, float maxZ) {
    const float v[6] = {minX, maxX, minY, maxY, minZ, maxZ};
    bool differs = false;
    for (int i = 0; i < 6; ++i) {
        if (v[i] != m_viewport[i]) {
            differs = true;
        }
    }
    if (!differs) {
        return;
    }
    for (int i = 0; i < 6; ++i) {
        m_viewport[i] = v[i];
    }
    m_viewportDirty = 1;
}

/// The viewport fractions.
void CGxDevice::XformViewport(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ) const {
    minX = m_viewport[0];
    maxX = m_viewport[1];
    minY = m_viewport[2];
    maxY = m_viewport[3];
    minZ = m_viewport[4];
    maxZ = m_viewport[5];
}
