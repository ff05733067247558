// The world matrix stack.

#include "model/anim/MatrixStack.h"

#include "base/Quarn.h"

using namespace NVeltrax;

namespace {

template <class M>
class CMatrixStack {
public:
    CMatrixStack() { m_stack.SetCount(1); }
    ~CMatrixStack() {
        if (m_stack.Count() != 1) {
            QErrDisplayError(QERR_ASSERTION, "MatrixStack", __LINE__, "m_stack.Count() == 1",
                             false, 1);
        }
    }
    M& Top() { return m_stack[m_stack.Count() - 1]; }

    TQGrowableArray<M> m_stack;
};

CMatrixStack<C44Matrix>& Stack() {
    static CMatrixStack<C44Matrix> s_stack;
    return s_stack;
}

float* RowPtr(C44Matrix& m, uint32_t row) {
    return &m.m00 + 4 * row;
}

}  // namespace

/// Copies the top into a new element.
void WorldMatrixPush() {
    CMatrixStack<C44Matrix>& s = Stack();
    C44Matrix top = s.Top();
    s.m_stack.SetCount(s.m_stack.Count() + 1);
    s.Top() = top;
}

/// Removes the top; the resting element is never removed.
void WorldMatrixPop() {
    CMatrixStack<C44Matrix>& s = Stack();
    uint32_t stackCount = s.m_stack.Count();
    if (!(stackCount > 1)) {
        QErrDisplayError(QERR_ASSERTION, "MatrixStack", __LINE__, "stackCount > 1", false, 1);
        return;
    }
    s.m_stack.SetCount(stackCount - 1);
}

void WorldMatrixLoad(const C44Matrix& m) {
    Stack().Top() = m;
}

void WorldMatrixLoadIdentity() {
    Stack().Top() = C44Matrix();
}

void WorldMatrixGet(C44Matrix* m) {
    *m = Stack().Top();
}

const C44Matrix& WorldMatrixTop() {
    return Stack().Top();
}

/// Rows 0 to 3; another index leaves the output as it was.
void WorldMatrixGetRow(uint32_t row, C3Vector* v) {
    if (row > 3) {
        return;
    }
    const float* r = RowPtr(Stack().Top(), row);
    *v = C3Vector(r[0], r[1], r[2]);
}

void WorldMatrixSetRow(uint32_t row, const C3Vector& v) {
    if (row > 3) {
        return;
    }
    float* r = RowPtr(Stack().Top(), row);
    r[0] = v.x;
    r[1] = v.y;
    r[2] = v.z;
}

void WorldMatrixTranslate(const C3Vector& v) {
    Stack().Top().Translate(v);
}

void WorldMatrixScale(const C3Vector& v) {
    Stack().Top().Scale(v);
}

void WorldMatrixScale(float s) {
    Stack().Top().Scale(s);
}

void WorldMatrixRotate(const C4Quaternion& q) {
    Stack().Top().Rotate(q);
}

/// A zero-length axis skips the rotation; another length is normalised.
void WorldMatrixRotate(float angle, const C3Vector& axis) {
    float sq = axis.SquaredMag();
    if (sq <= CMath::kEpsilon * CMath::kEpsilon) {
        return;
    }
    bool unit = CMath::fequal_(std::sqrt(sq), 1.0f);
    Stack().Top().Rotate(angle, axis, unit);
}

void WorldMatrixTransform(C3Vector* v) {
    *v = *v * Stack().Top();
}

/// Rows 0-2 become a, b, c times the diagonal elements of the top.
void WorldMatrixBasis(const C3Vector& a, const C3Vector& b, const C3Vector& c) {
    C44Matrix& m = Stack().Top();
    float d0 = m.m00, d1 = m.m11, d2 = m.m22;
    m.m00 = a.x * d0; m.m01 = a.y * d0; m.m02 = a.z * d0;
    m.m10 = b.x * d1; m.m11 = b.y * d1; m.m12 = b.z * d1;
    m.m20 = c.x * d2; m.m21 = c.y * d2; m.m22 = c.z * d2;
}

void WorldMatrixRemove(uint32_t flags) {
    C44Matrix& m = Stack().Top();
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

uint32_t WorldMatrixDepth() {
    return Stack().m_stack.Count();
}
