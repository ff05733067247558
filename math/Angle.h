#ifndef MATH_ANGLE_H
#define MATH_ANGLE_H

// A managed float that always holds an angle in [0, 2π) and keeps its cosine
// and sine at hand.

#include "math/Managed.h"

namespace NVeltrax {

class CAngle : public TManaged<float> {
public:
    //                  interface
    explicit CAngle(float angle);
    CAngle(const CAngle& other);
    CAngle& operator=(const CAngle&) = delete;

    static float ClampTo2Pi(float x);

    void Set_(const float& angle) override;
    float Cos() const { return m_cos; }
    float Sin() const { return m_sin; }

    float m_cos;
    float m_sin;
};

}  // namespace NVeltrax

#endif
