// Weapon trails: the alpha of new segments while the trail discontinues,
// the fade rate's sign, and the custom geoset of the weapon model.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "RecordingDevice.h"
#include "TestSupport.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "model/particles/WeaponTrails.h"

using namespace NVeltrax;

namespace {

int (*g_handler)(const void*, void*) = nullptr;
void* g_param = nullptr;
uint32_t FakeSet(uint32_t, int (*handler)(const void*, void*), void* param) {
    g_handler = handler;
    g_param = param;
    return 7;
}
void FakeKill(uint32_t) {}

// The newest tip vertex's alpha after each frame of a turning weapon.
std::vector<uint32_t> Frames(WTOBJECT& trail, int frames, float& angle) {
    std::vector<uint32_t> alphas;
    for (int i = 0; i < frames; ++i) {
        C44Matrix m;
        m.Rotate(angle, C3Vector(0, 0, 1), true);
        angle += 0.05f;
        trail.Render(m);
        SWING* s = trail.swings.Head();
        uint32_t n = s != nullptr ? s->vertices.Count() : 0;
        alphas.push_back(n != 0 ? s->vertices[n - 1].color.a() : 0);
    }
    return alphas;
}

}  // namespace

TEST(WeaponTrail, DiscontinuingLowersNewSegmentsBy24ThenStops) {
    modeltest::RecordingDevice device;
    WeaponTrailSetTimerFunctions(FakeSet, FakeKill);
    WTOBJECT trail;
    trail.model = reinterpret_cast<HMODEL__*>(&trail);  // never dereferenced here
    trail.base = C3Vector(0, 0, 0);
    trail.tip = C3Vector(1, 0, 0);
    trail.SetDrawTrail(CImVector(0xC8FFFFFFu), 5, 1000);  // alpha 200
    EXPECT_EQ(trail.fadeOutRate, -5);
    EXPECT_EQ(trail.timer, 7u);
    float angle = 0.0f;
    // The first frame stores the pose only; the next adds base and tip.
    Frames(trail, 2, angle);
    SWING* s = trail.swings.Head();
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->vertices.Count(), 2u);
    // Base vertices get half the alpha (then both fade by 5 a frame).
    EXPECT_EQ(s->vertices[0].color.a(), 100 - 5);
    ASSERT_NE(g_handler, nullptr);
    g_handler(nullptr, g_param);
    EXPECT_EQ(trail.timer, 0u);
    std::vector<uint32_t> got = Frames(trail, 9, angle);
    // Laid with 176, 152, ..., 8, then faded by 5 in the frame they were laid.
    const std::vector<uint32_t> want = {171, 147, 123, 99, 75, 51, 27, 3};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << i;
    }
    EXPECT_EQ(trail.flags & WTOBJECT::DRAWING, 0u);  // the ninth frame stops drawing
    uint32_t before = trail.swings.Head() != nullptr ? trail.swings.Head()->vertices.Count() : 0;
    Frames(trail, 1, angle);
    uint32_t after = trail.swings.Head() != nullptr ? trail.swings.Head()->vertices.Count() : 0;
    EXPECT_LE(after, before);
    // Every swing fades away at 5 a frame.
    Frames(trail, 60, angle);
    EXPECT_EQ(trail.swings.Head(), nullptr);
    WeaponTrailSetTimerFunctions(nullptr, nullptr);
}

// A weapon moving without turning lays one pair a frame, in world space,
// from its previous pose; a swing draws from three vertices on, in the
// camera's frame. A duration of 0 starts nothing; switched off, no new
// segments are laid; a new drawing starts afresh, not discontinuing.
TEST(WeaponTrail, EachFrameLaysThePairOfThePreviousPose) {
    modeltest::RecordingDevice device;
    WeaponTrailSetTimerFunctions(FakeSet, FakeKill);
    WeaponTrailSetCameraFunction([](C3Vector* at) { *at = C3Vector(10.0f, 0.0f, 0.0f); });
    WTOBJECT trail;
    trail.model = reinterpret_cast<HMODEL__*>(&trail);  // never dereferenced here
    trail.base = C3Vector(0, 0, 0);
    trail.tip = C3Vector(0, 0, 1);
    WeaponTrailSetDrawing(&trail, CImVector(0xC8FFFFFFu), 5, 0);
    EXPECT_EQ(trail.swings.Head(), nullptr);
    WeaponTrailSetDrawing(&trail, CImVector(0xC8FFFFFFu), 5, 1000);
    ASSERT_NE(trail.swings.Head(), nullptr);
    std::vector<size_t> draws;
    for (int frame = 0; frame < 4; ++frame) {
        C44Matrix m;
        m.m30 = float(frame);
        device.draws.clear();
        trail.Render(m);
        draws.push_back(device.draws.size());
    }
    SWING* s = trail.swings.Head();
    ASSERT_EQ(s->vertices.Count(), 6u);  // none for the first frame, then a pair each
    for (uint32_t pair = 0; pair < 3; ++pair) {
        EXPECT_FLOAT_EQ(s->vertices[2 * pair].position.x, 10.0f + float(pair)) << pair;
        EXPECT_FLOAT_EQ(s->vertices[2 * pair + 1].position.z, 1.0f) << pair;
    }
    EXPECT_EQ(draws, (std::vector<size_t>{0, 0, 1, 1}));
    ASSERT_FALSE(device.draws.empty());
    EXPECT_FLOAT_EQ(device.draws[0].world.m30, -10.0f);

    WeaponTrailsInitialize();
    CVar::Lookup("weapontrails")->Set("0", true, false, false);
    C44Matrix later;
    later.m30 = 4.0f;
    trail.Render(later);
    EXPECT_EQ(s->vertices.Count(), 6u);
    CVar::Lookup("weapontrails")->Set("1", true, false, false);
    WeaponTrailDisableDrawing(&trail);
    trail.Render(later);
    EXPECT_EQ(s->vertices.Count(), 6u);
    trail.flags |= WTOBJECT::DISCONTINUING;
    WeaponTrailSetDrawing(&trail, CImVector(0xC8FFFFFFu), 5, 1000);
    EXPECT_EQ(trail.flags & WTOBJECT::DISCONTINUING, 0u);
    for (int frame = 5; frame < 7; ++frame) {
        C44Matrix m;
        m.m30 = float(frame);
        trail.Render(m);
    }
    WeaponTrailDisableDrawing(&trail);
    for (int frame = 0; frame < 60; ++frame) {
        trail.Render(later);
    }
    EXPECT_EQ(trail.swings.Head(), nullptr);  // every swing faded away
    CVar::Destroy();
    WeaponTrailSetCameraFunction(nullptr);
    WeaponTrailSetTimerFunctions(nullptr, nullptr);
}

TEST(WeaponTrail, LongSwingDropsSpentPairsBeforeVertexNumbersWrap) {
    SWING swing;
    const uint32_t n = 0xFFFA;  // three more pairs would pass 0xFFFE
    swing.vertices.SetCount(n);
    swing.indices.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) {
        swing.vertices[i].color = CImVector(i + 10 >= n ? 0xFFFFFFFFu : 0x00FFFFFFu);
        swing.indices[i] = uint16_t(i);
    }
    swing.flags = 1;
    C44Matrix turned;
    turned.Rotate(1.0f, C3Vector(0, 0, 1), true);  // many in-between poses
    swing.AddVerts(turned, C3Vector(0, 0, 0), C3Vector(1, 0, 0), CImVector(0xFFFFFFFFu), 255, C3Vector());
    ASSERT_LE(swing.vertices.Count(), 0xFFFEu);
    ASSERT_EQ(swing.indices.Count(), swing.vertices.Count());
    EXPECT_GT(swing.vertices.Count(), 10u);
    for (uint32_t i = 0; i < swing.indices.Count(); ++i) {
        ASSERT_EQ(swing.indices[i], i);
    }
    EXPECT_EQ(swing.vertices[0].color.a(), 255);  // the spent pairs went first
}

// A null trail is the caller's error: one argument report each.
TEST(WeaponTrail, NullTrailsAreArgumentErrors) {
    EXPECT_DEATH(WeaponTrailClose(nullptr), "trail");
    EXPECT_DEATH(WeaponTrailDisableDrawing(nullptr), "trail");
}

// Trails and swings still open when the trails shut down are reported as
// leaks (with the debug-memory switch on), by kind and number.
TEST(WeaponTrail, OpenSwingsAreReportedAtShutdown) {
    testsupport::TempFolder prefs("trail_leaks");
    testsupport::ChildRun child = testsupport::RunInChild([&] {
        QRegSetPreferencesDirectories(prefs.Path().c_str(), prefs.Path().c_str());
        QRegSaveValue("Internal", "Debug Memory", 0, 1);
        modeltest::RecordingDevice device;
        WTOBJECT trail;
        trail.model = reinterpret_cast<HMODEL__*>(&trail);  // never dereferenced here
        trail.SetDrawTrail(CImVector(0xC8FFFFFFu), 5, 1000);
        trail.SetDrawTrail(CImVector(0xC8FFFFFFu), 5, 1000);
        WeaponTrailsShutdown();
        std::fflush(stderr);
        _exit(0);
    });
    EXPECT_EQ(child.output, "Quarn Error : handle never released -- SWING (2 in use)\n");
}
