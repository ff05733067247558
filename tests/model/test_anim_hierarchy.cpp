// The animation pass over object hierarchies: bone matrices against an
// independent computation (column vectors in double precision, each bone's
// frame composed as parent x T(pivot + t) x R(q) x S(s) x T(-pivot)), and
// skinned vertices against their weighted bone products.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "AnimTestUtil.h"
#include "model/anim/AnimPass.h"
#include "model/anim/MatrixStack.h"
#include "model/IModel.h"
#include "model/scene/Skinning.h"

using namespace NVeltrax;
using animtest::Seq;

namespace {

// A column-vector 4x4 matrix in double precision: p' = M p.
struct M4 {
    std::array<double, 16> a{};  // a[r * 4 + c]
    static M4 Id() {
        M4 m;
        for (int i = 0; i < 4; ++i) {
            m.a[i * 5] = 1;
        }
        return m;
    }
    static M4 T(double x, double y, double z) {
        M4 m = Id();
        m.a[3] = x;
        m.a[7] = y;
        m.a[11] = z;
        return m;
    }
    static M4 S(double x, double y, double z) {
        M4 m = Id();
        m.a[0] = x;
        m.a[5] = y;
        m.a[10] = z;
        return m;
    }
    // The rotation of a unit quaternion acting on column vectors.
    static M4 R(double x, double y, double z, double w) {
        M4 m = Id();
        m.a[0] = 1 - 2 * (y * y + z * z);
        m.a[1] = 2 * (x * y - z * w);
        m.a[2] = 2 * (x * z + y * w);
        m.a[4] = 2 * (x * y + z * w);
        m.a[5] = 1 - 2 * (x * x + z * z);
        m.a[6] = 2 * (y * z - x * w);
        m.a[8] = 2 * (x * z - y * w);
        m.a[9] = 2 * (y * z + x * w);
        m.a[10] = 1 - 2 * (x * x + y * y);
        return m;
    }
    M4 operator*(const M4& b) const {
        M4 r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k) {
                    s += a[i * 4 + k] * b.a[k * 4 + j];
                }
                r.a[i * 4 + j] = s;
            }
        }
        return r;
    }
    void Apply(const double in[3], double out[3]) const {
        for (int i = 0; i < 3; ++i) {
            out[i] = a[i * 4] * in[0] + a[i * 4 + 1] * in[1] + a[i * 4 + 2] * in[2] + a[i * 4 + 3];
        }
    }
};

// A row-vector matrix of the engine is the transpose of the column form.
void ExpectSameTransform(const C44Matrix& got, const M4& want, const char* what) {
    const float* g = &got.m00;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(g[r * 4 + c], want.a[c * 4 + r], 2e-5) << what << " [" << r << "][" << c << "]";
        }
    }
}

struct PassOutput {
    std::vector<C44Matrix> bones;
};

// One pass at `time`; with `restart` the sequence is set again first, so
// every track searches its keys afresh.
PassOutput RunPass(animtest::Rig& rig, const std::vector<C3Vector>& pivots, const C44Matrix& placement, int32_t time,
                   bool restart = true, C3Vector camVec = C3Vector(1, 0, 0), uint32_t overrideSeqId = 0xFFFFFFFFu) {
    if (restart) {
        AnimSetSequence(rig.handle, 0, SEQ_SET_RESET);
    }
    rig.unique->seqInfo[0].time = time;
    TQFixedArray<C3Vector> piv;
    piv.SetCount(uint32_t(pivots.size()));
    for (uint32_t i = 0; i < pivots.size(); ++i) {
        piv[i] = pivots[i];
    }
    PassOutput out;
    out.bones.resize(pivots.size());
    CAnimationData data;
    data.boneMtx = out.bones.data();
    data.numBones = uint32_t(out.bones.size());
    data.pivots = &piv;
    C3Vector cam;
    data.cameraPos = &cam;
    data.cameraVector = &camVec;
    data.overrideSeqId = overrideSeqId;
    WorldMatrixPush();
    WorldMatrixLoad(placement);
    AnimAnimateModel(rig.handle, data);
    WorldMatrixPop();
    return out;
}

M4 BoneFrame(const C3Vector& pivot, const C3Vector& t, const double q[4], const C3Vector& s) {
    return M4::T(pivot.x + t.x, pivot.y + t.y, pivot.z + t.z) * M4::R(q[0], q[1], q[2], q[3]) * M4::S(s.x, s.y, s.z) *
           M4::T(-pivot.x, -pivot.y, -pivot.z);
}

}  // namespace

TEST(AnimHierarchy, UnkeyedChainFollowsThePlacement) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1, 0}, [](CAnimData& d) {
        // A billboard flag makes the data animate without keys.
        d.bones[0].flags = 0;
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector());
    });
    C44Matrix placement;
    placement.Translate(C3Vector(5, -2, 1));
    PassOutput out = RunPass(rig, {C3Vector(1, 2, 3), C3Vector(4, 5, 6)}, placement, 0);
    M4 want = M4::T(5, -2, 1);
    ExpectSameTransform(out.bones[0], want, "root");
    ExpectSameTransform(out.bones[1], want, "child");
    EXPECT_EQ(WorldMatrixDepth(), 1u);
    rig.Close();
}

TEST(AnimHierarchy, KeyedRigsMatchTheIndependentComposition) {
    // Rig A: root translated over time, child turning 90 degrees about z.
    // Rig B: root scaled and turned about x, child translated, grandchild
    // scaled; under a rotated, translated placement.
    const double h = std::sqrt(0.5);
    struct RigCase {
        const char* name;
        std::vector<int> parents;
        std::vector<C3Vector> pivots;
        C44Matrix placement;
        M4 placementCol;
        int32_t time;
    };
    C44Matrix rotZ;
    rotZ.Rotate(float(M_PI / 2), C3Vector(0, 0, 1), true);
    rotZ.m30 = 3;
    RigCase cases[] = {
        {"A", {-1, 0}, {C3Vector(0, 0, 0), C3Vector(1, 0, 0)}, C44Matrix(), M4::Id(), 500},
        {"B",
         {-1, 0, 1},
         {C3Vector(0, 0, 1), C3Vector(0, 1, 1), C3Vector(0, 2, 1)},
         rotZ,
         M4::T(3, 0, 0) * M4::R(0, 0, h, h),
         250},
    };
    for (RigCase& c : cases) {
        bool isA = c.name[0] == 'A';
        animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, c.parents, [&](CAnimData& d) {
            if (isA) {
                d.bones[0].translation.SetNumKeys(2);
                d.bones[0].translation.AddKey(0, C3Vector(0, 0, 0));
                d.bones[0].translation.AddKey(1000, C3Vector(0, 0, 4));
                d.bones[1].rotation.SetNumKeys(1);
                d.bones[1].rotation.AddKey(0, C4Quaternion(0, 0, float(h), float(h)));
            } else {
                d.bones[0].scaling.SetNumKeys(1);
                d.bones[0].scaling.AddKey(0, C3Vector(2, 2, 2));
                d.bones[0].rotation.SetNumKeys(1);
                d.bones[0].rotation.AddKey(0, C4Quaternion(float(h), 0, 0, float(h)));
                d.bones[1].translation.SetNumKeys(1);
                d.bones[1].translation.AddKey(0, C3Vector(0, 0, 1));
                d.bones[2].scaling.SetNumKeys(1);
                d.bones[2].scaling.AddKey(0, C3Vector(1, 3, 1));
            }
        });
        PassOutput out = RunPass(rig, c.pivots, c.placement, c.time);
        std::vector<M4> frames;
        const double q0[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < c.parents.size(); ++i) {
            C3Vector t, s(1, 1, 1);
            double q[4] = {0, 0, 0, 1};
            if (isA) {
                if (i == 0) {
                    t = C3Vector(0, 0, 4.0f * c.time / 1000.0f);
                } else {
                    q[2] = h;
                    q[3] = h;
                }
            } else if (i == 0) {
                s = C3Vector(2, 2, 2);
                q[0] = h;
                q[3] = h;
            } else if (i == 1) {
                t = C3Vector(0, 0, 1);
            } else {
                s = C3Vector(1, 3, 1);
            }
            (void)q0;
            M4 parent = c.parents[i] < 0 ? c.placementCol : frames[size_t(c.parents[i])];
            frames.push_back(parent * BoneFrame(c.pivots[i], t, q, s));
        }
        for (size_t i = 0; i < frames.size(); ++i) {
            std::string what = std::string(c.name) + " bone " + std::to_string(i);
            ExpectSameTransform(out.bones[i], frames[i], what.c_str());
        }
        rig.Close();
    }
}

TEST(AnimHierarchy, PassesCarryingKeyStatesMatchFreshPasses) {
    // A chain of three keyed bones and a second root. One instance plays on
    // from pass to pass, the other starts its sequence again before each
    // pass: their bones must be the same to the bit, whatever the step.
    auto fill = [](CAnimData& d) {
        const int32_t times[] = {0, 120, 120, 121, 400, 650, 1000};
        for (uint32_t b = 0; b < 4; ++b) {
            CAnimBoneObj& bone = d.bones[b];
            uint32_t n = 7 - b;
            bone.translation.SetNumKeys(n);
            bone.rotation.SetNumKeys(n);
            bone.scaling.SetNumKeys(n);
            for (uint32_t k = 0; k < n; ++k) {
                float f = float(k + b);
                C3Vector axis(0.3f * f, 1.0f, 0.5f);
                axis.Normalize();
                bone.translation.AddKey(times[k], C3Vector(f, -0.5f * f, 0.25f));
                bone.rotation.AddKey(times[k], C4Quaternion::FromAngleAxis(0.4f * f, axis));
                bone.scaling.AddKey(times[k], C3Vector(1.0f + 0.1f * f, 1.0f, 1.0f - 0.05f * f));
            }
        }
    };
    std::vector<int> parents = {-1, 0, 1, -1};
    animtest::Rig playing = animtest::MakeRig({Seq(0, 1000)}, parents, fill);
    animtest::Rig fresh = animtest::MakeRig({Seq(0, 1000)}, parents, fill);
    std::vector<C3Vector> pivots = {C3Vector(0, 0, 1), C3Vector(0, 1, 1), C3Vector(1, 2, 0), C3Vector(2, 0, 0)};
    C44Matrix placement;
    placement.Translate(C3Vector(4, -3, 2));
    AnimSetSequence(playing.handle, 0, SEQ_SET_RESET);
    for (int32_t step : {16, 1, 333, 7}) {
        for (int32_t time = 0; time <= 1000; time += step) {
            PassOutput a = RunPass(playing, pivots, placement, time, false);
            PassOutput b = RunPass(fresh, pivots, placement, time);
            for (size_t i = 0; i < pivots.size(); ++i) {
                const float* x = &a.bones[i].m00;
                const float* y = &b.bones[i].m00;
                for (int e = 0; e < 16; ++e) {
                    ASSERT_EQ(x[e], y[e]) << "step " << step << " time " << time << " bone " << i << " element " << e;
                }
            }
        }
    }
    playing.Close();
    fresh.Close();
}

TEST(AnimHierarchy, InvisibleBoneSkipsItsSubtree) {
    animtest::Rig rig = animtest::MakeRig(
        {Seq(0, 1000)}, {-1, 0},
        [](CAnimData& d) {
            d.bones[0].visibleGeoset = 0;
            d.bones[0].translation.SetNumKeys(1);
            d.bones[0].translation.AddKey(0, C3Vector(1, 0, 0));
        },
        1);
    rig.unique->geosetStatus[0].base.flags &= uint8_t(~STATUS_VISIBLE);
    C44Matrix marker(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    AnimSetSequence(rig.handle, 0, 0);
    TQFixedArray<C3Vector> piv;
    piv.SetCount(2);
    C44Matrix bones[2] = {marker, marker};
    CAnimationData data;
    data.boneMtx = bones;
    data.numBones = 2;
    data.pivots = &piv;
    WorldMatrixPush();
    AnimAnimateModel(rig.handle, data);
    WorldMatrixPop();
    EXPECT_FALSE(bones[0] != marker);
    EXPECT_FALSE(bones[1] != marker);
    rig.Close();
}

TEST(AnimHierarchy, SkinnedVerticesAreWeightedBoneProducts) {
    C44Matrix bones[3];
    bones[0].Translate(C3Vector(10, 0, 0));
    bones[1].Rotate(float(M_PI / 2), C3Vector(0, 0, 1), true);
    bones[2].Scale(2.0f);
    ModelVertex v[3] = {};
    v[0].position = C3Vector(1, 2, 3);
    v[0].normal = C3Vector(0, 0, 1);
    v[0].weights[0] = 128;
    v[0].weights[1] = 127;
    v[0].bones[0] = 0;
    v[0].bones[1] = 1;
    // Weights 255, 0, 7, 9: the zero second weight ends the sum.
    v[1].position = C3Vector(1, 0, 0);
    v[1].weights[0] = 255;
    v[1].weights[2] = 7;
    v[1].weights[3] = 9;
    v[1].bones[0] = 2;
    v[1].bones[2] = 0;
    v[1].bones[3] = 1;
    // Same weights and bones as the first vertex: the same matrix.
    v[2] = v[0];
    v[2].position = C3Vector(0, 1, 0);
    CGxVertexPNT0 out[3];
    SkinVerticesPNT0_cpp(3, v, bones, out);
    auto expectPoint = [](const C3Vector& got, double x, double y, double z) {
        EXPECT_NEAR(got.x, x, 1e-4);
        EXPECT_NEAR(got.y, y, 1e-4);
        EXPECT_NEAR(got.z, z, 1e-4);
    };
    double w0 = 128 / 255.0, w1 = 127 / 255.0;
    // bone 0 moves (1,2,3) to (11,2,3); bone 1 turns it to (-2,1,3).
    expectPoint(out[0].p, w0 * 11 + w1 * -2, w0 * 2 + w1 * 1, 3 * (w0 + w1));
    expectPoint(out[1].p, 2, 0, 0);
    expectPoint(out[2].p, w0 * 10 + w1 * -1, w0 * 1 + w1 * 0, 0);
    expectPoint(out[0].n, 0, 0, w0 + w1);
    // The coordinate sets are copied as they are; the position-and-normal
    // layout keeps the normal; equal weights on other bones compute anew.
    v[0].texCoords[0] = C2Vector(0.25f, 0.75f);
    v[0].texCoords[1] = C2Vector(0.5f, 0.125f);
    v[2].bones[0] = 1;
    v[2].bones[1] = 0;
    CGxVertexPNT0T1 two[3];
    SkinVerticesPNT0T1(3, v, bones, two);
    EXPECT_FLOAT_EQ(two[0].t0.x, 0.25f);
    EXPECT_FLOAT_EQ(two[0].t1.y, 0.125f);
    expectPoint(two[2].p, w0 * -1 + w1 * 10, w0 * 0 + w1 * 1, 0);
    CGxVertexPNT0 one[1];
    SkinVerticesPNT0_cpp(1, v, bones, one);
    EXPECT_FLOAT_EQ(one[0].t0.y, 0.75f);
    CGxVertexPN bare[1];
    SkinVerticesPN(1, v, bones, bare);
    expectPoint(bare[0].n, 0, 0, w0 + w1);
    ModelVertex pair[2] = {v[0], v[0]};
    pair[1].bones[0] = 1;
    pair[1].bones[1] = 0;
    CGxVertexPN pairOut[2];
    SkinVerticesPN(2, pair, bones, pairOut);
    expectPoint(pairOut[1].p, w0 * -2 + w1 * 11, w0 * 1 + w1 * 2, 3 * (w0 + w1));
    // A bone number past the model's bones reads the first bone.
    SkinSetBoneLimit(3);
    ModelVertex far = v[1];
    far.weights[0] = 255;
    far.weights[1] = 0;
    far.bones[0] = 7;
    SkinVerticesPN(1, &far, bones, bare);
    expectPoint(bare[0].p, 11, 0, 0);
    SkinSetBoneLimit(0xFFFFFFFFu);
}

TEST(AnimHierarchy, StandingBasisByGroundTrackKind) {
    struct Case {
        uint32_t kind;
        C3Vector normal;
        float facing;
        C3Vector x, y, z;
    } cases[] = {
        // Flat ground: every kind is the plain facing.
        {0, C3Vector(0, 0, 1), 0.0f, C3Vector(1, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1)},
        {1, C3Vector(0, 0, 1), 0.0f, C3Vector(1, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1)},
        {2, C3Vector(0, 0, 1), 0.0f, C3Vector(1, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1)},
        // The up axis along a sloped normal.
        {2, C3Vector(0, 0.6f, 0.8f), 0.0f, C3Vector(1, 0, 0), C3Vector(0, 0.8f, -0.6f), C3Vector(0, 0.6f, 0.8f)},
        // Upright whatever the slope, facing a quarter turn.
        {0, C3Vector(0, 0.6f, 0.8f), float(M_PI / 2), C3Vector(0, 1, 0), C3Vector(-1, 0, 0), C3Vector(0, 0, 1)},
        // Pitched with the slope, the sideways axis level.
        {1, C3Vector(0.6f, 0, 0.8f), 0.0f, C3Vector(0.8f, 0, -0.6f), C3Vector(0, 1, 0), C3Vector(0.6f, 0, 0.8f)},
        // Ground along the sideways axis, or along the facing: the fallbacks.
        {1, C3Vector(0, 1, 0), 0.0f, C3Vector(0, 0, 1), C3Vector(0, 1, 0), C3Vector(1, 0, 0)},
        {2, C3Vector(1, 0, 0), 0.0f, C3Vector(0, 1, 0), C3Vector(0, 0, 1), C3Vector(1, 0, 0)},
    };
    for (const Case& c : cases) {
        C3Vector x, y, z;
        ASSERT_TRUE(IModelGetStandingBasis(c.kind, c.normal, c.facing, &x, &y, &z));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(x[uint32_t(i)], c.x[uint32_t(i)], 1e-6) << c.kind;
            EXPECT_NEAR(y[uint32_t(i)], c.y[uint32_t(i)], 1e-6) << c.kind;
            EXPECT_NEAR(z[uint32_t(i)], c.z[uint32_t(i)], 1e-6) << c.kind;
        }
    }
    C3Vector x, y, z;
    EXPECT_FALSE(IModelGetStandingBasis(7, C3Vector(0, 0, 1), 0.0f, &x, &y, &z));
}

TEST(AnimHierarchy, LookAtTurnsTheObjectAndATargetAtItselfIsSkipped) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1}, [](CAnimData& d) {
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector());
    });
    // The target straight above: x along +z, y along +x.
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(0, 0, 5)), 1);
    PassOutput out = RunPass(rig, {C3Vector()}, C44Matrix(), 0);
    EXPECT_NEAR(out.bones[0].m02, 1.0f, 1e-5f);
    EXPECT_NEAR(out.bones[0].m10, 1.0f, 1e-5f);
    EXPECT_NEAR(out.bones[0].m21, 1.0f, 1e-5f);
    // A target at the object's own position: no rotation, no failure.
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector()), 1);
    out = RunPass(rig, {C3Vector()}, C44Matrix(), 0);
    ExpectSameTransform(out.bones[0], M4::Id(), "self");
    // Removing the look-at of slot 0 moves the other object's slot down.
    EXPECT_EQ(AnimRemoveObjectLookAt(rig.handle, 0), 1);
    EXPECT_EQ(rig.unique->lookAtTarget.Count(), 0u);
    EXPECT_EQ(AnimRemoveObjectLookAt(rig.handle, 0), 1);  // nothing to remove
    rig.Close();
}

namespace {

C3Vector Img(const C44Matrix& m, float x, float y, float z) { return C3Vector(x, y, z) * m; }

void ExpectPoint(const C3Vector& got, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(got.x, x, 2e-4f) << what;
    EXPECT_NEAR(got.y, y, 2e-4f) << what;
    EXPECT_NEAR(got.z, z, 2e-4f) << what;
}

const float kHalfTurn = 0.70710677f;  // sin and cos of 45 degrees

// A parent bone keyed to (5, 0, 0), a quarter turn about z and scale 2, or
// without the turn; its child at pivot (1, 0, 0) with no keys.
animtest::Rig InheritRig(bool turned) {
    return animtest::MakeRig({Seq(0, 1000)}, {-1, 0}, [turned](CAnimData& d) {
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector(5, 0, 0));
        if (turned) {
            d.bones[0].rotation.SetNumKeys(1);
            d.bones[0].rotation.AddKey(0, C4Quaternion(0, 0, kHalfTurn, kHalfTurn));
        }
        d.bones[0].scaling.SetNumKeys(1);
        d.bones[0].scaling.AddKey(0, C3Vector(2, 2, 2));
    });
}

}  // namespace

// Each of the don't-inherit values, where the pass takes the parent's part
// out and puts the model's back: under a translated model and a turned,
// scaled parent, and under a turned, scaled model and an unturned parent
// (so the model's axes and scale must come back). The points are the
// child's pivot and one unit beyond it along x.
TEST(AnimHierarchy, EachDontInheritValuePutsTheModelsPartBack) {
    struct Row {
        uint8_t flags;
        C3Vector atPivot, beyond;
    };
    const Row translated[] = {
        {0, {15, 22, 30}, {15, 24, 30}},  {1, {-40, 22, 60}, {-40, 24, 60}}, {2, {15, 22, 30}, {15, 23, 30}},
        {3, {-40, 21, 60}, {-40, 22, 60}}, {4, {15, 22, 30}, {17, 22, 30}},   {5, {-38, 20, 60}, {-36, 20, 60}},
        {6, {15, 22, 30}, {16, 22, 30}},  {7, {-39, 20, 60}, {-38, 20, 60}},
    };
    const Row turned[] = {
        {0, {0, 21, 0}, {0, 27, 0}}, {1, {0, 6, 0}, {0, 12, 0}}, {2, {0, 21, 0}, {0, 24, 0}}, {3, {0, 3, 0}, {0, 6, 0}},
        {4, {0, 21, 0}, {0, 27, 0}}, {5, {0, 6, 0}, {0, 12, 0}}, {6, {0, 21, 0}, {0, 24, 0}}, {7, {0, 3, 0}, {0, 6, 0}},
    };
    C44Matrix moved;
    moved.Translate(C3Vector(10, 20, 30));
    C44Matrix spun;
    spun.Rotate(1.5707964f, C3Vector(0, 0, 1), true);
    spun.Scale(C3Vector(3, 3, 3));
    const struct {
        const char* name;
        bool parentTurned;
        const C44Matrix* placement;
        const Row* rows;
    } setups[] = {{"translated model", true, &moved, translated}, {"turned model", false, &spun, turned}};
    for (const auto& setup : setups) {
        animtest::Rig rig = InheritRig(setup.parentTurned);
        for (int i = 0; i < 8; ++i) {
            const Row& row = setup.rows[i];
            rig.data->bones[1].flags = row.flags;
            PassOutput out = RunPass(rig, {C3Vector(0, 0, 0), C3Vector(1, 0, 0)}, *setup.placement, 0);
            std::string what = std::string(setup.name) + " flags " + std::to_string(row.flags);
            ExpectPoint(Img(out.bones[1], 1, 0, 0), row.atPivot.x, row.atPivot.y, row.atPivot.z, what + " pivot");
            ExpectPoint(Img(out.bones[1], 2, 0, 0), row.beyond.x, row.beyond.y, row.beyond.z, what + " beyond");
        }
        rig.Close();
    }
    // A parent pivot away from the origin: the child that ignores the
    // parent's translation still stands at its own pivot.
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1, 0}, [](CAnimData& d) {
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector(0, 0, 0));
        d.bones[1].flags = 1;
    });
    PassOutput out = RunPass(rig, {C3Vector(0, 0, 1), C3Vector(1, 0, 0)}, C44Matrix(), 0);
    ExpectPoint(Img(out.bones[1], 1, 0, 0), 1, 0, 0, "pivot above the root");
    rig.Close();
}

namespace {

int g_projected = 0;
C3Segment g_projectSegment;
int ProjectToSeven(const C3Segment& segment, float& height) {
    ++g_projected;
    g_projectSegment = segment;
    height = 7.0f;
    return 1;
}

}  // namespace

// The billboards turn the child to the camera: fully (before its own keyed
// turn, so the key still acts; from straight above its y axis is x) or about
// one locked axis; a bone that follows the ground is dropped to the height
// the projection finds within its range.
TEST(AnimHierarchy, BillboardsFaceTheCameraAndProjectedBonesFollowTheGround) {
    const struct {
        const char* name;
        uint8_t flags;
        bool keyedTurn;
        C3Vector camera;
        C3Vector point;  // taken through the child's matrix
        C3Vector want;
    } rows[] = {
        {"full", 0x38, false, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}},
        {"full, a long camera vector", 0x38, false, {5, 0, 0}, {2, 0, 0}, {0, 0, 0}},
        {"full with its key", 0x38, true, {1, 0, 0}, {2, 0, 0}, {1, -1, 0}},
        {"full from above", 0x38, false, {0, 0, -1}, {1, 1, 0}, {2, 0, 0}},
        {"locked x", 0x08, false, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}},
        {"locked y", 0x10, false, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}},
        {"locked z", 0x20, false, {1, 0, 0}, {1, 1, 0}, {1, -1, 0}},
    };
    for (const auto& row : rows) {
        animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1, 0}, [&row](CAnimData& d) {
            d.bones[0].translation.SetNumKeys(1);
            d.bones[0].translation.AddKey(0, C3Vector(0, 0, 0));
            d.bones[1].flags = row.flags;
            if (row.keyedTurn) {
                d.bones[1].rotation.SetNumKeys(1);
                d.bones[1].rotation.AddKey(0, C4Quaternion(0, 0, kHalfTurn, kHalfTurn));
            }
        });
        PassOutput out = RunPass(rig, {C3Vector(0, 0, 0), C3Vector(1, 0, 0)}, C44Matrix(), 0, true, row.camera);
        ExpectPoint(Img(out.bones[1], row.point.x, row.point.y, row.point.z), row.want.x, row.want.y, row.want.z,
                    row.name);
        rig.Close();
    }
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1, 0}, [](CAnimData& d) {
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector(0, 0, 0));
        d.bones[1].flags = OBJFLAG_FILE_4000;
    });
    float range = 0.0f;
    ANIMBONEPROJECTCALLBACK before = AnimGetBoneProjectCallback(&range);
    AnimSetBoneProjectCallback(ProjectToSeven, 20.0f);
    g_projected = 0;
    PassOutput out = RunPass(rig, {C3Vector(0, 0, 0), C3Vector(1, 0, 0)}, C44Matrix(), 0);
    AnimSetBoneProjectCallback(before, range);
    EXPECT_EQ(g_projected, 1);
    EXPECT_FLOAT_EQ(g_projectSegment.start.z, -20.0f);
    EXPECT_FLOAT_EQ(g_projectSegment.end.z, 20.0f);
    EXPECT_FLOAT_EQ(g_projectSegment.end.x, 1.0f);
    ExpectPoint(Img(out.bones[1], 1, 0, 0), 1, 0, 7, "projected");
    rig.Close();
}

namespace {

// Taking the rotation out keeps each axis's scale on the diagonal; the basis
// then turns the axes and keeps that scale.
TEST(AnimHierarchy, RemoveAndBasisKeepTheScale) {
    C44Matrix m;
    m.Rotate(0.7f, C3Vector(0, 0, 1), true);
    m.Scale(C3Vector(2, 3, 4));
    m.m30 = 5;
    m.m31 = 6;
    m.m32 = 7;
    WorldMatrixPush();
    WorldMatrixLoad(m);
    WorldMatrixRemove(4);
    WorldMatrixBasis(C3Vector(0, 1, 0), C3Vector(-1, 0, 0), C3Vector(0, 0, 1));
    C3Vector rows[4];
    for (uint32_t r = 0; r < 4; ++r) {
        WorldMatrixGetRow(r, &rows[r]);
    }
    const C3Vector want[4] = {C3Vector(0, 2, 0), C3Vector(-3, 0, 0), C3Vector(0, 0, 4), C3Vector(5, 6, 7)};
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_NEAR(rows[r].x, want[r].x, 1e-5f) << r;
        EXPECT_NEAR(rows[r].y, want[r].y, 1e-5f) << r;
        EXPECT_NEAR(rows[r].z, want[r].z, 1e-5f) << r;
    }
    WorldMatrixPop();
}

// Each part Remove can take out, a row index past 3, a pushed top popped
// back, and a rotation by angle and axis matching its quaternion.
TEST(AnimHierarchy, TheStackRemovesPartsAndKeepsItsTop) {
    C44Matrix m;
    m.Rotate(0.7f, C3Vector(0, 0, 1), true);
    m.Scale(C3Vector(2, 3, 4));
    m.m30 = 5;
    m.m31 = 6;
    m.m32 = 7;
    const struct {
        uint32_t flags;
        float rowLength[3];
        bool diagonal;
        bool translation;
    } rows[] = {
        {1, {2, 3, 4}, false, false}, {2, {1, 1, 1}, false, true}, {3, {1, 1, 1}, false, false},
        {6, {1, 1, 1}, true, true},   {7, {1, 1, 1}, true, false},
    };
    for (const auto& row : rows) {
        WorldMatrixPush();
        WorldMatrixLoad(m);
        WorldMatrixRemove(row.flags);
        C3Vector r[4];
        for (uint32_t i = 0; i < 4; ++i) {
            WorldMatrixGetRow(i, &r[i]);
        }
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(r[i].Mag(), row.rowLength[i], 1e-5f) << row.flags << " row " << i;
        }
        if (row.diagonal) {
            EXPECT_NEAR(r[0].x, 1.0f, 1e-6f) << row.flags;
            EXPECT_NEAR(r[1].y, 1.0f, 1e-6f) << row.flags;
        } else {
            EXPECT_GT(std::fabs(r[0].y), 0.1f) << row.flags;  // the rotation stays
        }
        EXPECT_FLOAT_EQ(r[3].x, row.translation ? 5.0f : 0.0f) << row.flags;
        WorldMatrixPop();
    }
    WorldMatrixPush();
    WorldMatrixLoad(m);
    C3Vector untouched(9, 9, 9);
    WorldMatrixGetRow(4, &untouched);
    EXPECT_FLOAT_EQ(untouched.x, 9.0f);
    WorldMatrixSetRow(3, C3Vector(1, 2, 3));
    WorldMatrixSetRow(4, C3Vector(8, 8, 8));
    C3Vector t;
    WorldMatrixGetRow(3, &t);
    EXPECT_FLOAT_EQ(t.y, 2.0f);
    // A push copies the top; the pop gives the old one back.
    WorldMatrixPush();
    WorldMatrixGetRow(3, &t);
    EXPECT_FLOAT_EQ(t.z, 3.0f);
    WorldMatrixLoadIdentity();
    WorldMatrixPop();
    WorldMatrixGetRow(3, &t);
    EXPECT_FLOAT_EQ(t.x, 1.0f);
    // Angle and axis turn as the quaternion of the same turn does.
    WorldMatrixLoadIdentity();
    WorldMatrixRotate(0.5f, C3Vector(0, 1, 0));
    C3Vector a(1, 0, 0);
    WorldMatrixTransform(&a);
    WorldMatrixLoadIdentity();
    WorldMatrixRotate(C4Quaternion(0, std::sin(0.25f), 0, std::cos(0.25f)));
    C3Vector b(1, 0, 0);
    WorldMatrixTransform(&b);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_GT(std::fabs(a.z), 0.1f);
    WorldMatrixPop();
    EXPECT_EQ(WorldMatrixDepth(), 1u);
}

}  // namespace

// Blending from the pose a change started at: the blend time left falls by
// the step whatever its direction, and a bone without keys in the new
// sequence still turns back from the old pose. An override pass plays its
// sequence without blending (the flag comes back after), keeps that
// sequence running, and leaves a locked bone and its child on their own.
TEST(AnimHierarchy, BlendsFallByTheStepAndOverridesSkipLockedBones) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000, 0, "Turned"), Seq(2000, 3000, 0, "Plain")}, {-1, 0},
                                          [](CAnimData& d) {
                                              d.bones[0].rotation.SetNumKeys(1);
                                              d.bones[0].rotation.AddKey(0, C4Quaternion(0, 0, kHalfTurn, kHalfTurn));
                                              d.bones[1].translation.SetNumKeys(1);
                                              d.bones[1].translation.AddKey(2500, C3Vector(0, 0, 4));
                                          });
    rig.data->seq[1].blendTime = 100;
    AnimEnableBlending(rig.handle, 1);
    const std::vector<C3Vector> pivots = {C3Vector(0, 0, 0), C3Vector(1, 0, 0)};
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    PassOutput out = RunPass(rig, pivots, C44Matrix(), 0, false);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 0, 1, 0, "turned");
    ASSERT_EQ(AnimSetSequence(rig.handle, 1, 0), 1);
    rig.unique->seqInfo[1].deltaTime = 0;
    out = RunPass(rig, pivots, C44Matrix(), 2000, false);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 0, 1, 0, "the blend's start");
    // Played backward by half the blend time: halfway back.
    rig.unique->seqInfo[1].deltaTime = -50;
    out = RunPass(rig, pivots, C44Matrix(), 2000, false);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 0.70710677f, 0.70710677f, 0, "halfway");
    EXPECT_EQ(rig.unique->blendStatus[0].remaining, 50);
    rig.unique->seqInfo[1].deltaTime = 60;
    out = RunPass(rig, pivots, C44Matrix(), 2000, false);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 1, 0, 0, "blended out");
    EXPECT_EQ(rig.unique->blendStatus[0].remaining, 0);
    // Override with the turned sequence (id 0): no blend, the flag returns.
    rig.unique->seqInfo[1].deltaTime = 0;
    rig.unique->blendStatus[0].remaining = 50;
    rig.unique->blendStatus[0].fromRotation = C4Quaternion(0, 0, 0, 1);
    out = RunPass(rig, pivots, C44Matrix(), 2000, false, C3Vector(1, 0, 0), 0);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 0, 1, 0, "override");
    EXPECT_TRUE(rig.unique->flags & ANIM_BLENDING);
    EXPECT_EQ(rig.unique->blendStatus[0].remaining, 50);  // untouched by the override
    rig.unique->blendStatus[0].remaining = 0;
    EXPECT_EQ(rig.unique->seqInfo[0].keepRunning, 1u);
    // A locked root keeps its own sequence under the override, its child too.
    ASSERT_EQ(AnimLockObjectSequence(rig.handle, 0, 1), 1);
    rig.unique->seqInfo[1].time = 2500;
    out = RunPass(rig, pivots, C44Matrix(), 2500, false, C3Vector(1, 0, 0), 0);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 1, 0, 0, "locked root");
    ExpectPoint(Img(out.bones[1], 1, 0, 0), 1, 0, 4, "its child");
    rig.Close();
}

// Each pass starts the texture matrices from the identity, marks the layers'
// texture ids unchanged unless a key writes them, and a geoset that changes
// its visibility lets the pass clear the restart marks again.
TEST(AnimHierarchy, EachPassStartsTexturesAndLayersAfresh) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1}, [](CAnimData& d) {
        d.bones[0].translation.SetNumKeys(1);
        d.bones[0].translation.AddKey(0, C3Vector(0, 0, 0));
        d.texAnims.SetCount(3);
        d.texAnims[0].translation.SetNumKeys(1);
        d.texAnims[0].translation.AddKey(0, C3Vector(0.25f, 0, 0));
        d.texAnims[0].translation.SetSequenceIndices(d.seq);
        d.texAnims[1].rotation.SetNumKeys(1);
        d.texAnims[1].rotation.AddKey(0, C4Quaternion(0, 0, kHalfTurn, kHalfTurn));
        d.texAnims[1].rotation.SetSequenceIndices(d.seq);
        d.texAnims[2].scaling.SetNumKeys(1);
        d.texAnims[2].scaling.AddKey(0, C3Vector(2, 2, 1));
        d.texAnims[2].scaling.SetSequenceIndices(d.seq);
        d.matLayers.SetCount(1);
        d.matLayers[0].layerIndex = 0;
        d.matLayers[0].alpha.SetNumKeys(1);
        d.matLayers[0].alpha.AddKey(0, 0.5f);
        d.matLayers[0].alpha.SetSequenceIndices(d.seq);
    }, 2);
    rig.data->geosets[0].alpha.SetNumKeys(1);
    rig.data->geosets[0].alpha.AddKey(0, 0.0f);
    rig.data->geosets[0].alpha.SetSequenceIndices(rig.data->seq);
    // The second geoset: half its alpha under a vertex alpha of half, and a
    // colour whose third part is red.
    rig.data->geosets[1].geosetId = 1;
    rig.data->geosets[1].alpha.SetNumKeys(1);
    rig.data->geosets[1].alpha.AddKey(0, 0.5f);
    rig.data->geosets[1].alpha.SetSequenceIndices(rig.data->seq);
    rig.data->geosets[1].color.SetNumKeys(1);
    rig.data->geosets[1].color.AddKey(0, C3Color(0.2f, 0.4f, 1.0f));
    rig.data->geosets[1].color.SetSequenceIndices(rig.data->seq);
    rig.unique->texAnimStatus.SetCount(3);
    rig.unique->layerStatus.SetCount(1);
    ASSERT_EQ(AnimSetSequence(rig.handle, 0, 0), 1);
    C44Matrix textures[3];
    C44Matrix& texture = textures[0];
    texture.Translate(C3Vector(9, 9, 9));
    uint8_t alpha[1] = {255};
    uint32_t ids[1] = {5};
    CGeosetColor colors[2];
    colors[1].m_vertexAlpha = 0.5f;
    C44Matrix bone;
    TQFixedArray<C3Vector> piv;
    piv.SetCount(1);
    CAnimationData data;
    data.boneMtx = &bone;
    data.numBones = 1;
    data.textureMtx = textures;
    data.numTexBones = 3;
    data.pivots = &piv;
    data.layerAlpha = alpha;
    data.textureIds = ids;
    data.numLayers = 1;
    data.geosetColors = colors;
    data.numGeosetColors = 2;
    C3Vector cam, camVec(1, 0, 0);
    data.cameraPos = &cam;
    data.cameraVector = &camVec;
    rig.unique->flags |= ANIM_RESTARTS_PARTLY_CLEARED;
    for (int pass = 0; pass < 2; ++pass) {
        WorldMatrixPush();
        AnimAnimateModel(rig.handle, data);
        WorldMatrixPop();
        EXPECT_FLOAT_EQ(texture.m30, 0.25f) << pass;
        EXPECT_FLOAT_EQ(texture.m31, 0.0f) << pass;
        EXPECT_EQ(ids[0], 0xFFFFFFFFu) << pass;  // an alpha-only layer keeps its texture
        EXPECT_EQ(alpha[0], 127) << pass;
        ids[0] = 5;
    }
    EXPECT_FALSE(rig.unique->geosetStatus[0].base.flags & STATUS_VISIBLE);
    EXPECT_TRUE(rig.unique->flags & ANIM_RESTARTS_CLEARED);
    // Turned and scaled about the texture's middle.
    ExpectPoint(Img(textures[1], 1, 0.5f, 0), 0.5f, 1, 0, "turned");
    ExpectPoint(Img(textures[1], 0.5f, 0.5f, 0), 0.5f, 0.5f, 0, "the middle");
    ExpectPoint(Img(textures[2], 1, 0.5f, 0), 1.5f, 0.5f, 0, "scaled");
    EXPECT_EQ(colors[1].m_color.a(), 63);
    EXPECT_FLOAT_EQ(colors[1].m_animAlpha, 0.5f);
    EXPECT_EQ(colors[1].m_color.r(), 255);
    EXPECT_EQ(colors[1].m_color.g(), 102);
    EXPECT_EQ(colors[1].m_color.b(), 51);
    rig.Close();
}

// Look-at slots: the same kind again only moves the target, the other kind
// takes over the object's slot, a removal closes the gap; a change asks the
// blend to run (and the first pass after it still shows the old turn). The
// look starts at the model's place plus the pivot, is undone from the
// model's own turn, and a face direction is taken in the object's frame; an
// override pass looks nowhere.
TEST(AnimHierarchy, LookAtSlotsKindsBlendsAndFrames) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1, -1, -1}, [](CAnimData& d) {
        for (uint32_t i = 0; i < 3; ++i) {
            d.bones[i].translation.SetNumKeys(1);
            d.bones[i].translation.AddKey(0, C3Vector());
        }
    });
    CAnim* u = rig.unique;
    const std::vector<C3Vector> pivots = {C3Vector(), C3Vector(), C3Vector()};
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(0, 0, 5)), 1);
    ASSERT_EQ(AnimApplyObjectFaceDir(rig.handle, 1, C3Vector(0, 3, 0)), 1);
    EXPECT_TRUE(u->status[0]->base.flags & STATUS_LOOKAT_CHANGED);
    RunPass(rig, pivots, C44Matrix(), 0);
    EXPECT_FALSE(u->status[0]->base.flags & STATUS_LOOKAT_CHANGED);
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(0, 0, 6)), 1);
    EXPECT_FALSE(u->status[0]->base.flags & STATUS_LOOKAT_CHANGED);  // only the target moved
    EXPECT_FLOAT_EQ(u->lookAtTarget[0].z, 6.0f);
    // The face direction's object looks at a point instead, in the same slot.
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 1, C3Vector(1, 0, 0)), 1);
    EXPECT_EQ(u->lookAtTarget.Count(), 2u);
    EXPECT_EQ(u->status[1]->base.flags & (STATUS_LOOKAT | STATUS_FACEDIR), STATUS_LOOKAT);
    EXPECT_EQ(u->status[1]->base.lookAtIndex, 1);
    // Slot 0 goes: object 1 moves down to it, keeping its target.
    ASSERT_EQ(AnimRemoveObjectLookAt(rig.handle, 0), 1);
    EXPECT_EQ(u->status[1]->base.lookAtIndex, 0);
    EXPECT_FLOAT_EQ(u->lookAtTarget[0].x, 1.0f);
    ASSERT_EQ(AnimRemoveObjectLookAt(rig.handle, 1), 1);
    // With blending, a new look and its removal each start a blend; the
    // first pass still shows the turn the object had.
    AnimEnableBlending(rig.handle, 1);
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 2, C3Vector(0, 0, 5)), 1);
    EXPECT_EQ(u->blendStatus[2].remaining, 150);
    PassOutput out = RunPass(rig, pivots, C44Matrix(), 0, false);
    ExpectPoint(Img(out.bones[2], 1, 0, 0), 1, 0, 0, "blend start");
    u->blendStatus[2].remaining = 0;
    ASSERT_EQ(AnimRemoveObjectLookAt(rig.handle, 2), 1);
    EXPECT_EQ(u->blendStatus[2].remaining, 150);
    AnimEnableBlending(rig.handle, 0);
    // From the model's place: a model at (10, 0, 0) looking at (10, 0, 5)
    // looks straight up.
    C44Matrix moved;
    moved.Translate(C3Vector(10, 0, 0));
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(10, 0, 5)), 1);
    out = RunPass(rig, pivots, moved, 0);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 10, 0, 1, "up from the model's place");
    // Under a model turned a quarter about z, a look along world x stays
    // along world x; a face direction along the object's x points along the
    // turned x.
    C44Matrix turned;
    turned.Rotate(1.5707964f, C3Vector(0, 0, 1), true);
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(5, 0, 0)), 1);
    ASSERT_EQ(AnimApplyObjectFaceDir(rig.handle, 1, C3Vector(1, 0, 0)), 1);
    out = RunPass(rig, pivots, turned, 0);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 1, 0, 0, "look along world x");
    ExpectPoint(Img(out.bones[1], 1, 0, 0), 0, 1, 0, "face the turned x");
    // An override pass plays the keyed rotation (none) instead of the look.
    ASSERT_EQ(AnimApplyObjectLookAt(rig.handle, 0, C3Vector(0, 0, 5)), 1);
    out = RunPass(rig, pivots, C44Matrix(), 0, true, C3Vector(1, 0, 0), 0);
    ExpectPoint(Img(out.bones[0], 1, 0, 0), 1, 0, 0, "override");
    rig.Close();
}
