#ifndef MODEL_ANIM_MATRIXSTACK_H
#define MODEL_ANIM_MATRIXSTACK_H

// The world matrix stack: one process-wide stack of 4 x 4 matrices on which
// every transform of a model's object hierarchy is built while the model is
// animated. All operations act on the top; depth 1 is the resting state and
// the depth never falls below it. The storage only grows, so after the
// first frames a push copies one matrix and allocates nothing. Main thread
// only.

#include <cstdint>

#include "math/Math.h"

// The stack's state (MatrixStack.cpp); reached through the functions below.
struct CWorldMatrixStack {
    NVeltrax::C44Matrix* m_stack = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_depth = 0;

    void Grow();
};
extern CWorldMatrixStack g_worldMatrixStack;

//                      interface
void WorldMatrixPop();
void WorldMatrixLoad(const NVeltrax::C44Matrix& m);
void WorldMatrixLoadIdentity();
void WorldMatrixGetRow(uint32_t row, NVeltrax::C3Vector* v);
void WorldMatrixSetRow(uint32_t row, const NVeltrax::C3Vector& v);
void WorldMatrixScale(float s);
void WorldMatrixRotate(float angle, const NVeltrax::C3Vector& axis);
void WorldMatrixTransform(NVeltrax::C3Vector* v);
void WorldMatrixBasis(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b, const NVeltrax::C3Vector& c);
// Takes parts out of the top: bit 0 the translation; (flags & 6) 2 the
// scale, 4 the rotation, 6 both. A degenerate (zero-length) axis leaves the
// 3 x 3 part as it is instead of dividing by zero.
void WorldMatrixRemove(uint32_t flags);
uint32_t WorldMatrixDepth();

/// The current matrix.
inline NVeltrax::C44Matrix& WorldMatrixTopRef() {
    if (g_worldMatrixStack.m_stack == nullptr) {
        g_worldMatrixStack.Grow();
    }
    return g_worldMatrixStack.m_stack[g_worldMatrixStack.m_depth - 1];
}

inline const NVeltrax::C44Matrix& WorldMatrixTop() { return WorldMatrixTopRef(); }

/// A new top holding a copy of the previous one.
inline void WorldMatrixPush() {
    CWorldMatrixStack& s = g_worldMatrixStack;
    if (s.m_stack == nullptr || s.m_depth == s.m_capacity) {
        s.Grow();
    }
    s.m_stack[s.m_depth] = s.m_stack[s.m_depth - 1];
    ++s.m_depth;
}

/// top.Translate(v): the translation applies before the current transform.
inline void WorldMatrixTranslate(const NVeltrax::C3Vector& v) { WorldMatrixTopRef().Translate(v); }

/// Copies the top out.
inline void WorldMatrixGet(NVeltrax::C44Matrix* m) { *m = WorldMatrixTopRef(); }

/// Rows 0, 1, 2 times v.x, v.y, v.z.
inline void WorldMatrixScale(const NVeltrax::C3Vector& v) { WorldMatrixTopRef().Scale(v); }

/// top <- R(q) x top.
inline void WorldMatrixRotate(const NVeltrax::C4Quaternion& q) { WorldMatrixTopRef().Rotate(q); }

#endif
