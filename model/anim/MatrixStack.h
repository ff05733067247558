#ifndef MODEL_ANIM_MATRIXSTACK_H
#define MODEL_ANIM_MATRIXSTACK_H

// The world matrix stack: one process-wide stack of 4 x 4 matrices on which
// every transform of a model's object hierarchy is built while the model is
// animated. All operations act on the top; depth 1 is the resting state and
// the depth never falls below it. Main thread only.

#include <cstdint>

#include "math/Math.h"

//                      interface
void        WorldMatrixPush();
void        WorldMatrixPop();
void        WorldMatrixLoad(const NVeltrax::C44Matrix& m);
void        WorldMatrixLoadIdentity();
void        WorldMatrixGet(NVeltrax::C44Matrix* m);
const NVeltrax::C44Matrix& WorldMatrixTop();
void        WorldMatrixGetRow(uint32_t row, NVeltrax::C3Vector* v);
void        WorldMatrixSetRow(uint32_t row, const NVeltrax::C3Vector& v);
void        WorldMatrixTranslate(const NVeltrax::C3Vector& v);
void        WorldMatrixScale(const NVeltrax::C3Vector& v);
void        WorldMatrixScale(float s);
void        WorldMatrixRotate(const NVeltrax::C4Quaternion& q);
void        WorldMatrixRotate(float angle, const NVeltrax::C3Vector& axis);
void        WorldMatrixTransform(NVeltrax::C3Vector* v);
void        WorldMatrixBasis(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b,
                             const NVeltrax::C3Vector& c);
// Takes parts out of the top: bit 0 the translation; (flags & 6) 2 the
// scale, 4 the rotation, 6 both. A degenerate (zero-length) axis leaves the
// 3 x 3 part as it is instead of dividing by zero.
void        WorldMatrixRemove(uint32_t flags);
uint32_t    WorldMatrixDepth();

#endif
