// The world matrix stack.

#include "model/anim/MatrixStack.h"

#include "base/Quarn.h"

using namespace NVeltrax;

CWorldMatrixStack g_worldMatrixStack;

namespace {

// Checks the resting depth when the program ends.
struct CStackCheck {
    ~CStackCheck() {
        if (g_worldMatrixStack.m_depth > 1) {
            QErrDisplayError(QERR_ASSERTION, "MatrixStack", __LINE__, "m_stack.Count() == 1", false, 1);
        }
    }
} s_stackCheck;

float* RowPtr(C44Matrix& m, uint32_t row) { return &m.m00 + 4 * row; }

C44Matrix& Top() { return WorldMatrixTopRef(); }

}  // namespace

/// Doubles the storage (16 matrices at first); the first element is the
/// resting identity.
void CWorldMatrixStack::Grow() {
    uint32_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
    C44Matrix* grown = new (__FILE__, __LINE__) C44Matrix[capacity];
    for (uint32_t i = 0; i < m_depth; ++i) {
        grown[i] = m_stack[i];
    }
    delete[] m_stack;
    m_stack = grown;
    m_capacity = capacity;
    if (m_depth == 0) {
        m_depth = 1;
    }
}

/// Removes the top; the resting element is never removed.
void WorldMatrixPop() {
    uint32_t stackCount = g_worldMatrixStack.m_depth;
    if (!(stackCount > 1)) {
        QErrDisplayError(QERR_ASSERTION, "MatrixStack", __LINE__, "stackCount > 1", false, 1);
        return;
    }
    g_worldMatrixStack.m_depth = stackCount - 1;
}

void WorldMatrixLoad(const C44Matrix& m) { Top() = m; }

void WorldMatrixLoadIdentity() { Top() = C44Matrix(); }

/// Rows 0 to 3; another index leaves the output as it was.
void WorldMatrixGetRow(uint32_t row, C3Vector* v) {
    if (row > 3) {
        return;
    }
    const float* r = RowPtr(Top(), row);
    *v = C3Vector(r[0], r[1], r[2]);
}

void WorldMatrixSetRow(uint32_t row, const C3Vector& v) {
    if (row > 3) {
        return;
    }
    float* r = RowPtr(Top(), row);
    r[0] = v.x;
    r[1] = v.y;
    r[2] = v.z;
}

void WorldMatrixScale(float s) { Top().Scale(s); }

/// A zero-length axis skips the rotation; another length is normalised.
void WorldMatrixRotate(float angle, const C3Vector& axis) {
    float sq = axis.SquaredMag();
    if (sq <= CMath::kEpsilon * CMath::kEpsilon) {
        return;
    }
    bool unit = CMath::fequal_(std::sqrt(sq), 1.0f);
    Top().Rotate(angle, axis, unit);
}

void WorldMatrixTransform(C3Vector* v) { *v = *v * Top(); }

/// Rows 0-2 become a, b, c times the diagonal elements of the top.
void WorldMatrixBasis(const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    C44Matrix& m = Top();
    float d0 = m.m00, d1 = m.m11, d2 = m.m22;
    m.m00 = a.x * d0;
    m.m01 = a.y * d0;
    m.m02 = a.z * d0;
    m.m10 = b.x * d1;
    m.m11 = b.y * d1;
    m.m12 = b.z * d1;
    m.m20 = c.x * d2;
    m.m21 = c.y * d2;
    m.m22 = c.z * d2;
}

void WorldMatrixRemove(uint32_t flags) {
    C44Matrix& m = Top();
    if ((flags & 6) == 2) {
        const float kMin = 1.1920929e-07f;  // 2^-23
        float l0 = C3Vector(m.m00, m.m01, m.m02).Mag();
        float l1 = C3Vector(m.m10, m.m11, m.m12).Mag();
        float l2 = C3Vector(m.m20, m.m21, m.m22).Mag();
        if (!(l0 > kMin && l1 > kMin && l2 > kMin)) {
            // A zero-scale axis has no direction to keep: leave the part alone.
            MatrixRemove(&m, flags & 1);
            return;
        }
    }
    MatrixRemove(&m, flags);
}

uint32_t WorldMatrixDepth() { return g_worldMatrixStack.m_depth == 0 ? 1 : g_worldMatrixStack.m_depth; }
