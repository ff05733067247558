// Key-frame tracks: key ranges per sequence, the incremental key search,
// interpolation, the two evaluation styles, global sequences and the
// compressed rotation.

#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestUtil.h"

using namespace NVeltrax;
using animtest::Seq;

namespace {

struct TrackFixture {
    animtest::Rig rig;
    CFloatTrack* track = nullptr;

    TrackFixture(const std::vector<CAnimSequence>& seqs, const std::vector<std::pair<int32_t, float>>& keys,
                 int32_t type = TRACK_LINEAR, int32_t globalSeq = -1, std::vector<uint32_t> globalDurations = {}) {
        rig = animtest::MakeRig(seqs, {-1}, [&](CAnimData& d) {
            d.globalSeqDuration.SetCount(uint32_t(globalDurations.size()));
            for (uint32_t i = 0; i < globalDurations.size(); ++i) {
                d.globalSeqDuration[i] = globalDurations[i];
            }
            // The bone's scaling x carries the float keys through a vector track.
        });
        rig.unique->globalSeqTime.SetCount(uint32_t(globalDurations.size()));
        owned.m_interpType = type;
        owned.m_globalSeq = globalSeq;
        owned.SetNumKeys(uint32_t(keys.size()));
        for (const auto& k : keys) {
            owned.AddKey(k.first, k.second);
        }
        owned.SetSequenceIndices(rig.data->seq);
        track = &owned;
    }
    ~TrackFixture() { rig.Close(); }

    InterpInfo Info() const {
        InterpInfo info;
        info.unique = rig.unique;
        info.shared = rig.data;
        return info;
    }

    CFloatTrack owned;
};

}  // namespace

TEST(AnimTracks, KeyRangesFollowSequencesAndRescanWhenOutOfOrder) {
    // Keys at 0, 500, 1000, 1500, 2000. The key at 1000 ends the first
    // sequence and the search of the next goes on after it; the third
    // sequence starts before the second ended, so it is scanned from key 0.
    TrackFixture f({Seq(0, 1000), Seq(1000, 2000), Seq(400, 600), Seq(3000, 4000)},
                   {{0, 0}, {500, 1}, {1000, 2}, {1500, 3}, {2000, 4}});
    struct {
        uint32_t first, count;
    } expect[] = {{0, 3}, {3, 2}, {1, 1}, {5, 0}};
    ASSERT_EQ(f.track->m_indices.Count(), 4u);
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(f.track->m_indices[s].count, expect[s].count) << "sequence " << s;
        if (expect[s].count) {
            EXPECT_EQ(f.track->m_indices[s].first, expect[s].first) << "sequence " << s;
        }
    }
}

// Keys and ranges come from an arena while it has room, each piece at a
// 16-byte boundary, and from blocks of the track's own once it has none;
// both kinds read alike and go with their owner.
TEST(AnimTracks, TracksTakeKeysFromTheirArenaWhileItHasRoom) {
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000), Seq(1000, 2000)}, {-1}, [](CAnimData&) {});
    {
        CKeyArena arena;
        arena.Reserve(64);
        CFloatTrack inArena, filling;
        inArena.SetNumKeys(3, &arena);  // 24 bytes at 0, ranges 16 at 32
        inArena.AddKey(0, 1.0f);
        inArena.AddKey(900, 2.0f);
        inArena.AddKey(1500, 3.0f);
        inArena.SetSequenceIndices(rig.data->seq, &arena);
        filling.SetNumKeys(2, &arena);  // the last 16 bytes
        filling.AddKey(1000, 4.0f);
        filling.AddKey(2000, 5.0f);
        filling.SetSequenceIndices(rig.data->seq, &arena);  // nothing left: a block of its own
        EXPECT_FALSE(inArena.m_ownsKeys);
        EXPECT_FALSE(inArena.m_indices.m_owned);
        EXPECT_FALSE(filling.m_ownsKeys);
        EXPECT_TRUE(filling.m_indices.m_owned);
        EXPECT_EQ(arena.Used(), 64u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(inArena.m_indices.m_data) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(filling.m_keys) % 16, 0u);
        CFloatTrack past;
        past.SetNumKeys(1, &arena);
        EXPECT_TRUE(past.m_ownsKeys);
        CFloatTrack none;
        none.SetNumKeys(1);
        EXPECT_TRUE(none.m_ownsKeys);
        EXPECT_FLOAT_EQ(inArena.KeyValue(2), 3.0f);
        EXPECT_FLOAT_EQ(filling.KeyValue(1), 5.0f);
        EXPECT_EQ(inArena.KeysInSequence(0), 2u);
        EXPECT_EQ(inArena.KeysInSequence(1), 1u);
        EXPECT_EQ(filling.KeysInSequence(0), 1u);
        EXPECT_EQ(filling.KeysInSequence(1), 1u);  // the key at 1000 ends the first
        // A track reserved again lets its arena keys go and, the arena
        // full, takes a block of its own; it starts empty, so neither its
        // old keys nor its old ranges reach past the smaller block.
        inArena.SetNumKeys(1, &arena);
        EXPECT_TRUE(inArena.m_ownsKeys);
        EXPECT_EQ(inArena.TotalKeys(), 0u);
        EXPECT_EQ(inArena.KeysInSequence(0), 0u);
        inArena.AddKey(100, 6.0f);
        EXPECT_EQ(inArena.TotalKeys(), 1u);
        EXPECT_FLOAT_EQ(inArena.KeyValue(0), 6.0f);
    }
    rig.Close();
}

TEST(AnimTracks, EvaluationTable) {
    // One sequence 0..1000 with keys at 100, 500 and 900.
    TrackFixture f({Seq(0, 1000)}, {{100, 1.0f}, {500, 5.0f}, {900, 9.0f}});
    struct Case {
        int32_t time;
        bool restart;
        int32_t curr, next, into;
        float value;
    } cases[] = {
        {100, true, 0, 1, 0, 1.0f},  // exactly at a key
        {300, false, 0, 1, 200, 3.0f},
        {500, false, 1, 2, 0, 5.0f},
        {700, false, 1, 2, 200, 7.0f},
        // After the last key the value moves toward the first one through the
        // sequence's end: span (1000 - 900) + (100 - 0) = 200.
        {950, false, 2, 0, 50, 7.0f},
        // Before the first key: current is the last key, the time into the key
        // is measured from the first key (negative), t = -0.25.
        {50, true, 2, 0, -50, 11.0f},
        // Time running backward restarts the search at the range's first key.
        {300, false, 0, 1, 200, 3.0f},
    };
    CKeyTrackStatus ks;
    CBaseStatus st;
    InterpInfo info = f.Info();
    for (const Case& c : cases) {
        f.rig.unique->seqInfo[0].time = c.time;
        st.flags = c.restart ? STATUS_RESTART : 0;
        float v = -1.0f;
        EXPECT_TRUE(f.track->InterpolateVolatile(info, st, &ks, 0.0f, &v)) << c.time;
        EXPECT_EQ(ks.currKey, c.curr) << c.time;
        EXPECT_EQ(ks.nextKey, c.next) << c.time;
        EXPECT_EQ(ks.timeIntoKey, c.into) << c.time;
        EXPECT_NEAR(v, c.value, 1e-5f) << c.time;
    }
}

TEST(AnimTracks, EqualTimesTakeTheLaterKeyAndOneKeyIsConstant) {
    TrackFixture f({Seq(0, 1000), Seq(2000, 3000)}, {{0, 0.0f}, {500, 1.0f}, {500, 2.0f}, {1000, 3.0f}, {2500, 8.0f}});
    CKeyTrackStatus ks;
    CBaseStatus st;
    st.flags = STATUS_RESTART;
    InterpInfo info = f.Info();
    float v = 0.0f;
    f.rig.unique->seqInfo[0].time = 500;
    f.track->InterpolateVolatile(info, st, &ks, 0.0f, &v);
    EXPECT_EQ(ks.currKey, 2);
    EXPECT_FLOAT_EQ(v, 2.0f);
    st.seqIndex = 1;
    for (int32_t t : {2000, 2500, 2999}) {
        f.rig.unique->seqInfo[1].time = t;
        EXPECT_TRUE(f.track->InterpolateVolatile(info, st, &ks, 0.0f, &v));
        EXPECT_FLOAT_EQ(v, 8.0f) << t;
    }
    // Two keys at one time span nothing: the later key's value, not a
    // division by a zero span.
    TrackFixture same({Seq(0, 100)}, {{0, 4.0f}, {0, 6.0f}});
    CKeyTrackStatus ks2;
    same.rig.unique->seqInfo[0].time = 50;
    EXPECT_TRUE(same.track->InterpolateVolatile(same.Info(), st = CBaseStatus(), &ks2, 0.0f, &v));
    EXPECT_FLOAT_EQ(v, 6.0f);
}

TEST(AnimTracks, KeyStatesCarriedFromPassToPassMatchAFreshSearch) {
    // The second sequence's keys hold two at one time and three a
    // millisecond apart; steps of every size land on keys, between them,
    // across one or several, before the first key and past the last, and
    // each new step size starts by running back.
    TrackFixture f({Seq(0, 1000), Seq(2000, 3000)}, {{0, 0.0f},
                                                     {1000, 1.0f},
                                                     {2100, 2.0f},
                                                     {2300, 3.0f},
                                                     {2300, 4.0f},
                                                     {2301, 5.0f},
                                                     {2302, 6.0f},
                                                     {2600, 7.0f},
                                                     {2900, 8.0f}});
    InterpInfo info = f.Info();
    CBaseStatus st;
    st.seqIndex = 1;
    CBaseStatus restart = st;
    restart.flags = STATUS_RESTART;
    // One carried key state per way in: under the object's clock, plain
    // volatile, retained.
    CKeyTrackStatus carried[3];
    for (int32_t step : {1, 7, 16, 150, 301}) {
        for (int32_t time = 2000; time <= 3000; time += step) {
            f.rig.unique->seqInfo[1].time = time;
            CKeyTrackStatus fresh;
            float want = -1.0f;
            ASSERT_TRUE(f.track->InterpolateVolatile(info, restart, &fresh, 0.0f, &want));
            float got[3] = {-2.0f, -2.0f, -2.0f};
            bool keyed[3] = {
                f.track->InterpolateVolatile(TrackClockOf(info, st), info, st, &carried[0], 0.0f, &got[0]),
                f.track->InterpolateVolatile(info, st, &carried[1], 0.0f, &got[1]),
                f.track->InterpolateRetained(info, st, &carried[2], 0.0f, &got[2]),
            };
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(testing::Message() << "step " << step << " time " << time << " way " << i);
                EXPECT_TRUE(keyed[i]);
                EXPECT_EQ(carried[i].currKey, fresh.currKey);
                EXPECT_EQ(carried[i].nextKey, fresh.nextKey);
                EXPECT_EQ(carried[i].timeIntoKey, fresh.timeIntoKey);
                EXPECT_EQ(got[i], want);
            }
        }
    }
}

TEST(AnimTracks, RetainedWritesOnceAfterRestartVolatileFallsBack) {
    // Sequence 1 holds no key of the track, sequence 2 one key.
    TrackFixture f({Seq(0, 1000), Seq(2000, 3000), Seq(4000, 5000)}, {{0, 1.0f}, {1000, 2.0f}, {4500, 7.0f}});
    InterpInfo info = f.Info();
    CKeyTrackStatus ks;
    CBaseStatus st;
    st.seqIndex = 1;
    float v = 42.0f;
    EXPECT_FALSE(f.track->InterpolateVolatile(info, st, &ks, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    st.flags = STATUS_RESTART;
    v = 42.0f;
    EXPECT_TRUE(f.track->InterpolateRetained(info, st, &ks, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    st.flags = 0;
    v = 42.0f;
    EXPECT_FALSE(f.track->InterpolateRetained(info, st, &ks, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 42.0f);
    st.seqIndex = 2;
    st.flags = STATUS_RESTART;
    EXPECT_TRUE(f.track->InterpolateRetained(info, st, &ks, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 7.0f);
    st.flags = 0;
    v = 42.0f;
    EXPECT_FALSE(f.track->InterpolateRetained(info, st, &ks, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 42.0f);
}

TEST(AnimTracks, GlobalSequenceWrapsWithItsOwnDuration) {
    // Keys at 0 and 1000 of a 1500 ms global sequence; the object's own
    // sequence is 1000 ms long, which must not be the wrap length.
    TrackFixture f({Seq(0, 1000)}, {{0, 0.0f}, {1000, 10.0f}}, TRACK_LINEAR, 0, {1500});
    InterpInfo info = f.Info();
    CKeyTrackStatus ks;
    CBaseStatus st;
    float v = 0.0f;
    f.rig.unique->globalSeqTime[0] = 1250;
    EXPECT_TRUE(f.track->InterpolateVolatile(info, st, &ks, 0.0f, &v));
    EXPECT_EQ(ks.currKey, 1);
    EXPECT_EQ(ks.nextKey, 0);
    EXPECT_NEAR(v, 5.0f, 1e-5f);  // halfway from 10 back to 0 over 500 ms
    f.rig.unique->globalSeqTime[0] = 500;
    f.track->InterpolateVolatile(info, st, &ks, 0.0f, &v);
    EXPECT_NEAR(v, 5.0f, 1e-5f);
}

TEST(AnimTracks, HermiteAndBezierFollowTheirBases) {
    for (int32_t type : {TRACK_HERMITE, TRACK_BEZIER}) {
        animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1});
        CFloatTrack t;
        t.m_interpType = type;
        t.SetNumKeys(2);
        t.AddKey(0, 1.0f, 0.0f, 2.0f);  // value, in, out
        t.AddKey(1000, 3.0f, -1.0f, 0.0f);
        t.SetSequenceIndices(rig.data->seq);
        InterpInfo info;
        info.unique = rig.unique;
        info.shared = rig.data;
        CKeyTrackStatus ks;
        CBaseStatus st;
        st.flags = STATUS_RESTART;
        rig.unique->seqInfo[0].time = 250;
        float v = 0.0f;
        t.InterpolateVolatile(info, st, &ks, 0.0f, &v);
        double u = 0.25, p0 = 1, c0 = 2, c1 = -1, p1 = 3, want;
        if (type == TRACK_HERMITE) {
            want = (2 * u * u * u - 3 * u * u + 1) * p0 + (u * u * u - 2 * u * u + u) * c0 + (u * u * u - u * u) * c1 +
                   (-2 * u * u * u + 3 * u * u) * p1;
        } else {
            double s = 1 - u;
            want = s * s * s * p0 + 3 * s * s * u * c0 + 3 * s * u * u * c1 + u * u * u * p1;
        }
        EXPECT_NEAR(v, want, 1e-5) << type;
        rig.Close();
    }
}

TEST(AnimTracks, CompressedRotationEdgeCases) {
    // A negative w is stored negated and decodes to the same rotation.
    C4QuaternionCompressed a(C4Quaternion(0.5f, 0.5f, 0.5f, -0.5f));
    C4Quaternion qa(a);
    EXPECT_NEAR(qa.x, -0.5f, 1e-6f);
    EXPECT_NEAR(qa.y, -0.5f, 1e-6f);
    EXPECT_NEAR(qa.z, -0.5f, 1e-6f);
    EXPECT_NEAR(qa.w, 0.5f, 1e-6f);
    // x = 1 packs as 2^21, which the signed 22-bit field reads as -1.
    C4Quaternion qb(C4QuaternionCompressed(C4Quaternion(1.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(qb.x, -1.0f);
    EXPECT_FLOAT_EQ(qb.w, 0.0f);
    // A rotation track slerps the decoded keys along the shorter arc.
    animtest::Rig rig = animtest::MakeRig({Seq(0, 1000)}, {-1});
    CRotationTrack t;
    t.SetNumKeys(2);
    t.AddKey(0, C4Quaternion(0, 0, 0, 1));
    t.AddKey(1000, C4Quaternion(0, 0, 0.70710677f, 0.70710677f));
    t.SetSequenceIndices(rig.data->seq);
    InterpInfo info;
    info.unique = rig.unique;
    info.shared = rig.data;
    CKeyTrackStatus ks;
    CBaseStatus st;
    st.flags = STATUS_RESTART;
    rig.unique->seqInfo[0].time = 500;
    C4Quaternion q;
    t.InterpolateVolatile(info, st, &ks, C4Quaternion(), &q);
    EXPECT_NEAR(q.z, std::sin(M_PI / 8), 1e-5);
    EXPECT_NEAR(q.w, std::cos(M_PI / 8), 1e-5);
    rig.Close();
}

TEST(AnimTracks, BlendStartsAtTheOldPoseAndEndsAtTheNew) {
    C3Vector from(0, 0, 0);
    C3Vector cur(10, 0, 0);
    Blend(from, &cur, 150, 150);
    EXPECT_FLOAT_EQ(cur.x, 0.0f);
    cur = C3Vector(10, 0, 0);
    Blend(from, &cur, 75, 150);
    EXPECT_FLOAT_EQ(cur.x, 5.0f);
    cur = C3Vector(10, 0, 0);
    Blend(from, &cur, 0, 150);
    EXPECT_FLOAT_EQ(cur.x, 10.0f);
    // A rotation blends from the old turn toward the new one the same way.
    const C4Quaternion still(0, 0, 0, 1);
    const C4Quaternion turned(0, 0, 0.70710677f, 0.70710677f);
    const struct {
        uint32_t remaining;
        float z;
    } rows[] = {{150, 0.0f}, {75, 0.38268343f}, {0, 0.70710677f}};
    for (const auto& row : rows) {
        C4Quaternion q = turned;
        Blend(still, &q, row.remaining, 150);
        EXPECT_NEAR(q.z, row.z, 1e-5f) << row.remaining;
    }
}

// Whether a time step carried the time over an event key, forward and
// backward, at the boundaries: a key exactly reached counts.
TEST(AnimTracks, EventKeysArePassedAtTheirBoundaries) {
    CArray<CAnimSequence> seqs;
    seqs.SetCount(1);
    seqs[0] = animtest::Seq(0, 1000);
    CKeyFrameTrackBase track;
    track.SetNumKeys(2, 4);
    track.AddKey(300);
    track.AddKey(600);
    track.SetSequenceIndices(seqs);
    const struct {
        float scale;
        bool restart;
        int32_t time;   // the sequence's time after the step
        int32_t step;   // the step's delta
        int32_t d;      // time into the key before the step
        int32_t after;  // the key found after the step
        bool passed;
    } cases[] = {
        {1.0f, false, 300, 100, -100, 0, true},  // from before the first key onto it
        {1.0f, false, 299, 99, -100, 1, true},   // the key changed
        {1.0f, false, 299, 99, -100, 0, false},
        {1.0f, false, 300, 700, 300, 0, true},   // round the loop onto the same key
        {1.0f, false, 299, 699, 300, 0, false},
        {1.0f, false, 400, 1000, 100, 0, true},  // a whole cycle
        {1.0f, true, 300, 0, 0, 0, true},        // a restart at the key
        {1.0f, true, 299, 0, 0, 0, false},
        {-1.0f, false, 300, -100, 100, 0, true},  // backward onto the key
        {-1.0f, false, 301, -99, 100, 0, false},
        {-1.0f, false, 300, -800, -200, 0, true},  // backward round the loop
        {-1.0f, false, 301, -799, -200, 0, false},
        {-1.0f, true, 300, 0, 0, 0, true},
        {-1.0f, true, 301, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        CSeqInfo info;
        info.time = c.time;
        info.deltaTime = c.step;
        info.timeScale = c.scale;
        CKeyTrackStatus before;
        before.timeIntoKey = c.d;
        CKeyTrackStatus after;
        after.currKey = c.after;
        EXPECT_EQ(track.JustPastKey(info, seqs[0], 0, c.restart, before, after, 1.0f), c.passed)
            << c.scale << " " << c.restart << " " << c.time << " " << c.step << " " << c.d;
    }
}
