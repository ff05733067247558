#include <gtest/gtest.h>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

namespace {

const C3Vector kBezier7[] = {C3Vector(0, 0, 0),  C3Vector(1, 2, 0),  C3Vector(3, 2, 1), C3Vector(4, 0, 1),
                             C3Vector(5, -2, 1), C3Vector(7, -1, 0), C3Vector(8, 0, 0), C3Vector(99, 99, 99)};
const C3Vector kCatmull5[] = {C3Vector(-1, 0, 0), C3Vector(0, 0, 0), C3Vector(2, 1, 0), C3Vector(3, 3, 1),
                              C3Vector(5, 3, 1)};

}  // namespace

TEST(SplineBezier, SegmentCountsAndKnots) {
    struct Case {
        uint32_t count;
        uint32_t segments;
        uint32_t points;
    };
    const Case cases[] = {{7, 2, 7}, {8, 2, 7}, {4, 1, 4}, {10, 3, 10}};
    for (const Case& c : cases) {
        C3Vector pts[10];
        for (uint32_t i = 0; i < 10; ++i) {
            pts[i] = C3Vector(float(i), float(i * i % 5), 0);
        }
        C3Spline_Bezier3 s;
        s.SetPoints(pts, c.count);
        EXPECT_EQ(s.SegmentCount(), c.segments) << c.count;
        EXPECT_EQ(s.PointCount(), c.points) << c.count;
    }
    C3Spline_Bezier3 bad;
    EXPECT_DEATH(bad.SetPoints(kBezier7, 6), "nPoints <= count");

    C3Spline_Bezier3 s;
    s.SetPoints(kBezier7, 8);  // the eighth point is dropped
    C3Vector p, v;
    s.Pos(0.0f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, kBezier7[0], 0));
    s.Pos(1.0f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, kBezier7[6], 0));
    s.Pos(0.5f, p, C3Spline::Eval_Parametric);  // the shared knot
    EXPECT_TRUE(Near3(p, kBezier7[3], 1e-6f));
    // Velocities (per segment parameter) at the knots: 3 × (next - this).
    s.Vel(0.0f, v, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(v, (kBezier7[1] - kBezier7[0]) * 3.0f, 1e-5f));
    s.Vel(0.5f, v, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(v, (kBezier7[4] - kBezier7[3]) * 3.0f, 1e-5f));
    s.Vel(1.0f, v, C3Spline::Eval_Parametric);  // the end of the last segment
    EXPECT_TRUE(Near3(v, (kBezier7[6] - kBezier7[5]) * 3.0f, 1e-5f));
    C3Vector beyond;
    s.Vel(1.2f, beyond, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(beyond, v, 0));
    // Just below t = 1 the segment index is carried up to 2 = n; it must stay
    // on the last segment.
    s.Pos(0.99999994f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, kBezier7[6], 1e-4f));
    s.Pos(0.25f, p, C3Spline::Eval_Parametric);  // mid first segment: (P0 + 3P1 + 3P2 + P3) / 8
    EXPECT_TRUE(Near3(p, (kBezier7[0] + kBezier7[1] * 3.0f + kBezier7[2] * 3.0f + kBezier7[3]) * 0.125f, 1e-6f));
}

TEST(SplineBezier, StraightEvenSegmentHasTheChordLength) {
    const C3Vector line[] = {C3Vector(0, 0, 0), C3Vector(1, 2, 2), C3Vector(2, 4, 4), C3Vector(3, 6, 6)};
    C3Spline_Bezier3 s;
    s.SetPoints(line, 4);
    EXPECT_NEAR(s.Length(), 9.0f, 1e-5f);
    C3Vector p;
    s.Pos(0.5f, p, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(p, C3Vector(1.5f, 3, 3), 1e-5f));
    C44Matrix frame;
    frame.m03 = 7;
    s.Frame(0.5f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(1, 2, 2) * (1.0f / 3), 1e-6f));
    EXPECT_TRUE(Near3(frame.Row3AsVec3(), C3Vector(1.5f, 3, 3), 1e-5f));
    EXPECT_EQ(frame.m03, 7.0f);
    EXPECT_EQ(frame.m33, 1.0f);

    // At the start the velocity is 3 (P1 - P0): a short one (0.3) still sets
    // row 0, a vanishing one leaves the caller's row 0.
    const struct {
        C3Vector p1;
        C3Vector row0;
    } kStarts[] = {
        {C3Vector(0.1f, 0, 0), C3Vector(1, 0, 0)},
        {C3Vector(0.001f, 0, 0), C3Vector(0, 1, 0)},
    };
    for (const auto& c : kStarts) {
        const C3Vector pts[] = {C3Vector(0, 0, 0), c.p1, C3Vector(2, 0, 0), C3Vector(3, 0, 0)};
        C3Spline_Bezier3 b;
        b.SetPoints(pts, 4);
        C44Matrix start;
        start.m00 = 0;
        start.m01 = 1;
        b.Frame(0.0f, start, C3Spline::Eval_Arclength);
        EXPECT_TRUE(Near3(C3Vector(start.m00, start.m01, start.m02), c.row0, 1e-6f)) << c.p1.x;
    }
}

TEST(SplineCatmullRom, KnotsPositionsAndVelocities) {
    C3Spline_CatmullRom s;
    s.SetPoints(kCatmull5, 5);
    EXPECT_EQ(s.SegmentCount(), 2u);
    C3Vector p, v;
    s.Pos(0.0f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, kCatmull5[0], 0));  // the outer shaping point
    s.Pos(1.0f, p, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(p, kCatmull5[4], 0));
    EXPECT_TRUE(Near3(s.Evaluate(0, 0.0f), kCatmull5[1], 0));
    EXPECT_TRUE(Near3(s.Evaluate(0, 1.0f), kCatmull5[2], 1e-6f));
    s.Pos(0.5f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, kCatmull5[2], 1e-6f));
    // Tangents at the knots: half the difference of the neighbours.
    s.Vel(0.5f, v, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(v, (kCatmull5[3] - kCatmull5[1]) * 0.5f, 1e-6f));
    s.Vel(0.0f, v, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(v, (kCatmull5[2] - kCatmull5[0]) * 0.5f, 1e-6f));
    s.Vel(1.0f, v, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(v, (kCatmull5[4] - kCatmull5[2]) * 0.5f, 1e-6f));
    EXPECT_TRUE(Near3(s.EvaluateDer1(0, 0.0f), (kCatmull5[2] - kCatmull5[0]) * 0.5f, 1e-6f));

    C3Spline_CatmullRom four;
    four.SetPoints(kCatmull5, 4);
    EXPECT_EQ(four.SegmentCount(), 1u);
    EXPECT_DEATH(four.SetPoints(kCatmull5, 3), "count > 3");
    const C3Vector twice[] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 0, 0)};
    EXPECT_DEATH(four.SetPoints(twice, 4), "fnotequal_");

    // The same rules, asked without ending the program: only the interior
    // neighbours must differ (the outer points may repeat their neighbours).
    const C3Vector outerTwice[] = {C3Vector(0, 0, 0), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(1, 0, 0)};
    const C3Vector lastInteriorTwice[] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 0, 0),
                                          C3Vector(2, 0, 0), C3Vector(3, 0, 0)};
    EXPECT_TRUE(C3Spline_CatmullRom::TakesPoints(kCatmull5, 4));
    EXPECT_TRUE(C3Spline_CatmullRom::TakesPoints(outerTwice, 4));
    EXPECT_FALSE(C3Spline_CatmullRom::TakesPoints(kCatmull5, 3));
    EXPECT_FALSE(C3Spline_CatmullRom::TakesPoints(twice, 4));
    EXPECT_FALSE(C3Spline_CatmullRom::TakesPoints(lastInteriorTwice, 5));
    EXPECT_FALSE(C3Spline_CatmullRom::TakesPoints(nullptr, 4));
}

TEST(SplineCatmullRom, StraightPathsLengthsAndArclength) {
    // Uncurved: two straight segments of lengths 1 and 3.
    const C3Vector path[] = {C3Vector(-5, 0, 0), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(1, 3, 0),
                             C3Vector(9, 9, 0)};
    C3Spline_CatmullRom s(0);
    s.SetPoints(path, 5);
    EXPECT_FLOAT_EQ(s.Length(), 4.0f);
    EXPECT_EQ(s.LengthBeforePoint(0), 0.0f);
    EXPECT_EQ(s.LengthBeforePoint(1), 0.0f);
    EXPECT_FLOAT_EQ(s.LengthBeforePoint(2), 1.0f);
    EXPECT_FLOAT_EQ(s.LengthBeforePoint(3), 4.0f);
    C3Vector p;
    s.Pos(0.5f, p, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(p, C3Vector(1, 1, 0), 1e-6f));  // 1 unit into the second segment
    s.Pos(0.5f, p, C3Spline::Eval_Parametric);
    EXPECT_TRUE(Near3(p, C3Vector(1, 0, 0), 0));
    C44Matrix frame;
    s.Frame(0.75f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(0, 1, 0), 0));  // the chord
    EXPECT_TRUE(Near3(C3Vector(frame.m10, frame.m11, frame.m12), C3Vector(-1, 0, 0), 0));
    EXPECT_TRUE(Near3(C3Vector(frame.m20, frame.m21, frame.m22), C3Vector(0, 0, 1), 0));
    EXPECT_TRUE(Near3(frame.Row3AsVec3(), C3Vector(1, 2, 0), 1e-6f));
    s.Frame(0.25f, frame, C3Spline::Eval_Arclength);  // exactly the first segment's end: the second begins
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(0, 1, 0), 0));
    EXPECT_DEATH(s.Frame(0.5f, frame, C3Spline::Eval_Parametric), "Eval_Parametric");

    // Curved through evenly spaced collinear points the curve is the line itself.
    const C3Vector line[] = {C3Vector(0, 0, 0), C3Vector(0, 0, 2), C3Vector(0, 0, 4), C3Vector(0, 0, 6),
                             C3Vector(0, 0, 8)};
    C3Spline_CatmullRom straight;
    straight.SetPoints(line, 5);
    EXPECT_NEAR(straight.Length(), 4.0f, 1e-5f);
    straight.Pos(0.25f, p, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(p, C3Vector(0, 0, 3), 1e-5f));
    // Vertical travel: no horizontal side vector, and no failure either.
    frame = C44Matrix();
    straight.Frame(0.25f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(0, 0, 1), 1e-6f));
    EXPECT_TRUE(Near3(C3Vector(frame.m10, frame.m11, frame.m12), C3Vector(0, 0, 0), 0));

    // Copies keep the points, lengths and the curved flag.
    C3Spline_CatmullRom copy;
    copy = s;
    EXPECT_EQ(copy.m_curved, 0u);
    EXPECT_FLOAT_EQ(copy.Length(), 4.0f);
    copy.Pos(0.5f, p, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(p, C3Vector(1, 1, 0), 1e-6f));
}

TEST(SplineCatmullRom, FrameFollowsVelocityUnlessItTurnsFromTheChord) {
    C3Spline_CatmullRom s;
    s.SetPoints(kCatmull5, 5);
    C44Matrix frame;
    s.Frame(0.3f, frame, C3Spline::Eval_Arclength);
    C3Vector row0(frame.m00, frame.m01, frame.m02);
    C3Vector row1(frame.m10, frame.m11, frame.m12);
    C3Vector row2(frame.m20, frame.m21, frame.m22);
    EXPECT_NEAR(row0.Mag(), 1.0f, 1e-6f);
    EXPECT_NEAR(row1.Mag(), 1.0f, 1e-6f);
    EXPECT_EQ(row1.z, 0.0f);
    EXPECT_NEAR(C3Vector::Dot(row0, row1), 0.0f, 1e-6f);
    EXPECT_TRUE(Near3(row2, C3Vector::Cross(row0, row1), 1e-6f));
    C3Vector pos;
    s.Pos(0.3f, pos, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(frame.Row3AsVec3(), pos, 1e-6f));
    C3Vector vel;
    s.Vel(0.3f, vel, C3Spline::Eval_Arclength);
    vel.Normalize();
    EXPECT_TRUE(Near3(row0, vel, 1e-6f));  // within 60 degrees of the chord

    // A hairpin: at the start of the middle segment the velocity points back.
    const C3Vector hairpin[] = {C3Vector(10, 0, 0), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(-10, 0.5f, 0)};
    C3Spline_CatmullRom h;
    h.SetPoints(hairpin, 4);
    h.Frame(0.0f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(1, 0, 0), 1e-6f));  // the chord

    // A turn of about 72 degrees (velocity (0.5, 1.5, 0) against the chord
    // (1, 0, 0)): still ahead of the chord, but more than 60 degrees off it.
    const C3Vector bend[] = {C3Vector(0, -3, 0), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 0, 0)};
    C3Spline_CatmullRom b;
    b.SetPoints(bend, 4);
    b.Frame(0.0f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(1, 0, 0), 1e-6f));  // the chord

    // A turn of 45 degrees (velocity (0.5, 0.5, 0)) is within 60 degrees of
    // the chord: the frame follows the velocity.
    const C3Vector turn[] = {C3Vector(0, -1, 0), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 0, 0)};
    C3Spline_CatmullRom q;
    q.SetPoints(turn, 4);
    q.Frame(0.0f, frame, C3Spline::Eval_Arclength);
    EXPECT_TRUE(Near3(C3Vector(frame.m00, frame.m01, frame.m02), C3Vector(1, 1, 0) * (1.0f / sqrtf(2.0f)), 1e-6f));
}
