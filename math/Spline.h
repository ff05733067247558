#ifndef MATH_SPLINE_H
#define MATH_SPLINE_H

// Cubic splines through 3-D control points, evaluated by the spline
// parameter t in [0, 1] (each segment an equal share) or by arc length (t the
// fraction of the total length). Segment lengths are measured once, when the
// points are set, by sampling each segment at 20 steps; arc-length
// evaluation maps t to a segment by those lengths and interpolates linearly
// inside it. C3Spline_Bezier3 chains cubic Bezier segments sharing their end
// points; C3Spline_CatmullRom runs through its points (the first and last
// only shape the ends) and can be switched to straight lines between them.
//
// The point-count and coincident-point checks are assertions: callers that
// build splines from data validate the points first.

#include <cstdint>

#include "math/Matrix.h"

namespace NVeltrax {

class C3Spline {
public:
    enum EvalType { Eval_Parametric = 0, Eval_Arclength = 1 };

    //                  interface
    C3Spline();
    C3Spline(const C3Spline& other) = default;
    C3Spline& operator=(const C3Spline& other) = default;
    virtual ~C3Spline();

    void SetPoints(const C3Vector* points, uint32_t count);
    void Pos(float t, C3Vector& out, EvalType type) const;
    void Vel(float t, C3Vector& out, EvalType type) const;
    void Frame(float t, C44Matrix& out, EvalType type) const;
    float Length() const { return m_length; }
    float LengthBeforePoint(uint32_t i) const;
    uint32_t PointCount() const { return m_points.Count(); }
    const C3Vector& Point(uint32_t i) const { return m_points[i]; }
    uint32_t SegmentCount() const { return cachedSegLength.Count(); }
    // The measured length of segment i (below SegmentCount()).
    float SegmentLength(uint32_t i) const { return cachedSegLength[i]; }
    // Whether arc-length evaluation can reach every t in [0, 1]: it ends on
    // the last segment, whose length must then be above 0 (a spline of one
    // segment is evaluated by its parameter and always can).
    bool ArclengthUsable() const;

protected:
    virtual float ILength() const;
    virtual void IValidateCache() = 0;
    virtual void IPosArclength(float t, C3Vector& out) const = 0;
    virtual void IPosParametric(float t, C3Vector& out) const = 0;
    virtual void IVelArclength(float t, C3Vector& out) const = 0;
    virtual void IVelParametric(float t, C3Vector& out) const = 0;
    virtual void IFrameArclength(float t, C44Matrix& out) const = 0;
    virtual void ISetPoints(const C3Vector* points, uint32_t count);

    // Length of the segment whose four points start at `first`, by 20 chords.
    float SegLength(uint32_t first, const C44Matrix& basis) const;
    // The segment and its parameter at arc-length fraction t of n segments.
    void ArclengthSegT(float t, const C44Matrix& basis, uint32_t n, uint32_t& seg, float& u) const;
    // The segment and its parameter at spline parameter t of n segments.
    void ParametricSegT(float t, uint32_t n, uint32_t& seg, float& u) const;
    // Σ point(first + k) × ((B[k][0]u + B[k][1])u + B[k][2])u + B[k][3].
    C3Vector Basis(uint32_t first, const C44Matrix& basis, float u) const;
    // Σ point(first + k) × ((D[k][0]u + D[k][1])u + D[k][2]).
    C3Vector BasisDer1(uint32_t first, const C34Matrix& basis, float u) const;

    float m_length;
    TQGrowableArray<C3Vector> m_points;
    TQGrowableArray<float> cachedSegLength;
};

class C3Spline_Bezier3 : public C3Spline {
public:
    static const C44Matrix& BasisMatrix();
    static const C34Matrix& BasisDer1Matrix();

protected:
    void IValidateCache() override;
    void IPosArclength(float t, C3Vector& out) const override;
    void IPosParametric(float t, C3Vector& out) const override;
    void IVelArclength(float t, C3Vector& out) const override;
    void IVelParametric(float t, C3Vector& out) const override;
    void IFrameArclength(float t, C44Matrix& out) const override;
    void ISetPoints(const C3Vector* points, uint32_t count) override;
};

class C3Spline_CatmullRom : public C3Spline {
public:
    //                  interface
    explicit C3Spline_CatmullRom(uint32_t curved = 1) : m_curved(curved) {}

    static const C44Matrix& BasisMatrix();
    static const C34Matrix& BasisDer1Matrix();
    // Whether SetPoints takes these points (at least four, neighbouring
    // interior points apart); points from files or messages are asked first,
    // since SetPoints treats any other as a programming error.
    static bool TakesPoints(const C3Vector* points, uint32_t count);

    C3Vector Evaluate(uint32_t seg, float u) const;
    C3Vector EvaluateDer1(uint32_t seg, float u) const;

    // Nonzero: the Catmull-Rom curve; zero: straight lines between the points.
    uint32_t m_curved;

protected:
    void IValidateCache() override;
    void IPosArclength(float t, C3Vector& out) const override;
    void IPosParametric(float t, C3Vector& out) const override;
    void IVelArclength(float t, C3Vector& out) const override;
    void IVelParametric(float t, C3Vector& out) const override;
    void IFrameArclength(float t, C44Matrix& out) const override;
    void ISetPoints(const C3Vector* points, uint32_t count) override;
};

}  // namespace NVeltrax

#endif
