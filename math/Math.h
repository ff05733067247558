#ifndef MATH_MATH_H
#define MATH_MATH_H

// The math library (namespace NVeltrax): vectors, colours, matrices,
// quaternions, rectangles, boxes, planes, facets, rays and segments,
// intersection tests, splines, random numbers, memory blocks and angles.
// Code outside math/ includes this header only.
//
// Conventions every user shares: row vectors (p' = p × M, A × B applies A
// first, translation in the last row); radians and right-handed rotations;
// Translate, Rotate and Scale on a matrix apply before its existing
// transform; rectangles store y before x.

#include "math/CMath.h"
#include "math/Vector.h"
#include "math/Color.h"
#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "math/Rect.h"
#include "math/Volume.h"
#include "math/Intersect.h"
#include "math/Random.h"
#include "math/Spline.h"
#include "math/MemBlock.h"
#include "math/Managed.h"
#include "math/Angle.h"
#include "math/PriorityQ.h"

#endif
