// Far sight over our world server: the far-sight field naming a possessed
// creature moves the camera and the active mover there and tells the
// server once; clearing the field, or the server's order to stop, brings
// both back; an object that arrives after the field named it takes the
// focus when it comes into range; a focus while far sight is on changes
// nothing.

#include "objects/GameUIRecorder.h"
#include "objects/WorldGameFixture.h"
#include "tools/objwrite/ObjWriter.h"

using nettest::Bytes;

namespace {

constexpr uint64_t kHero = 0x0000000000003A01ull;
constexpr uint64_t kImp = 0xF130000000003A10ull;   // possessed by the hero
constexpr uint64_t kEye = 0xF130000000003A11ull;   // seen through, not possessed
constexpr uint64_t kLate = 0xF130000000003A12ull;  // comes into range later

using objwrite::Field;

// GuidField gives a list of fields, so the charmer's entries are appended one by one after the
// single ones. With the default charmer of 0 the unit counts as possessed by nobody.
std::vector<Field> Unit(uint64_t guid, uint32_t type, uint32_t flags = 0, uint64_t charmer = 0) {
    std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", type});
    f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    f.push_back({"UNIT_FIELD_HEALTH", 100});
    f.push_back({"UNIT_FIELD_MAXHEALTH", 100});
    f.push_back({"UNIT_FIELD_FLAGS", flags});
    for (const Field& c : objwrite::GuidField("UNIT_FIELD_CHARMEDBY", charmer)) {
        f.push_back(c);
    }
    return f;
}

// Packs an expected message body, low byte first: the id in four bytes, then each value in its own
// width. Le(632, {{1, 1}}) gives 78 02 00 00 01. A width must not exceed 8, since a larger one
// would shift a 64-bit value by 64 or more.
Bytes Le(uint32_t id, std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b;
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(id >> (8 * i)));
    }
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

// Hands the update straight to the handler instead of sending it through the server, so a step can
// be checked as soon as this returns. The local body outlives the call, which keeps the store's
// pointer valid.
void Apply(const objwrite::UpdateWriter& w) {
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, OsGetAsyncTimeMsPrecise(), &store);
}

void SetFarSight(uint64_t guid) {
    objwrite::UpdateWriter w;
    w.Values(4, kHero, objwrite::GuidField("PLAYER_FARSIGHT", guid));
    Apply(w);
}

class FarSight : public worldgame::WorldGame {
protected:
    void StartGame() {
        StartObjects("farsight_move.txt");
        CGUnit_C::ClientInitialize();
        CGUnit_C::Initialize();
        PlayerClientInitialize();
        CGPlayer_C::Initialize();
    }
    // Undoes StartGame in reverse, except that the unit's PostShutdown has to wait until
    // StopObjects is done.
    void StopGame() {
        CGPlayer_C::Shutdown();
        PlayerClientShutdown();
        CGUnit_C::Shutdown();
        StopObjects();
        CGUnit_C::PostShutdown();
    }
};

TEST_F(FarSight, TheCameraAndTheMoverFollowTheFarSightField) {
    {
        objwrite::UpdateWriter w;
        w.Create(4, kHero, objwrite::Movement{}, Unit(kHero, 25), 1);
        // Of the three units only the imp names the hero as its charmer, which is why only the imp
        // is later expected to become the mover.
        w.Create(3, kImp, objwrite::Movement{}, Unit(kImp, 9, 0x01000000, kHero));
        w.Create(3, kEye, objwrite::Movement{}, Unit(kEye, 9));
        Connect(kHero, "Tamsin", w.Update());
    }
    ASSERT_FALSE(HasFatalFailure());
    GameUIRecorder ui;
    StartGame();
    ClientServices_CharacterLogin(kHero, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kImp) != nullptr && OBJECT_PTR(kEye) != nullptr; }));
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(hero->IsActivePlayer());
    // Set by hand so that the first step starts from a known mover.
    CGUnit_C::m_activeMover = kHero;
    EXPECT_EQ(CGPlayer_C::GetCameraTarget(), kHero);

    struct Step {
        const char* what;
        uint64_t camera;
        uint64_t mover;
        bool on;
    };
    auto check = [&](const Step& s) {
        EXPECT_EQ(CGPlayer_C::GetCameraTarget(), s.camera) << s.what;
        EXPECT_EQ(CGUnit_C::m_activeMover, s.mover) << s.what;
        EXPECT_EQ((hero->m_playerFlags & 0x2) != 0, s.on) << s.what;
    };
    SetFarSight(kImp);
    check({"the possessed imp", kImp, kImp, true});
    hero->SetFarSightFocus(OBJECT_PTR(kEye));
    check({"a focus while on", kImp, kImp, true});
    SetFarSight(0);
    check({"the field cleared", kHero, kHero, false});
    SetFarSight(kEye);
    check({"an eye not possessed", kEye, 0, true});
    {
        // The stop carries no body, hence the empty store. No update clears the field here, so it
        // still names the eye while camera and mover go back.
        CDataStore stop(nullptr, 0);
        OnPlayerEvent(nullptr, 523, OsGetAsyncTimeMsPrecise(), &stop);
    }
    check({"the server's stop", kHero, kHero, false});
    SetFarSight(kLate);
    check({"an object not in range", kHero, kHero, false});
    {
        objwrite::UpdateWriter w;
        w.Create(3, kLate, objwrite::Movement{}, Unit(kLate, 9));
        Apply(w);
    }
    check({"the object arrives", kLate, 0, true});

    // Two messages for each real change. Turning on names the mover (616) and then sends 1 (632);
    // turning off sends 0 first and then gives the mover back to the hero. The eye and the late
    // object send mover 0. The refused focus and the object not yet in range add nothing, so five
    // changes make ten messages.
    const std::vector<Bytes> want = {
        Le(616, {{kImp, 8}}), Le(632, {{1, 1}}), Le(632, {{0, 1}}),     Le(616, {{kHero, 8}}), Le(616, {{0, 8}}),
        Le(632, {{1, 1}}),    Le(632, {{0, 1}}), Le(616, {{kHero, 8}}), Le(616, {{0, 8}}),     Le(632, {{1, 1}}),
    };
    EXPECT_EQ(WaitSent({616, 632}, want.size()), want);
    // Far sight is still on through the late object here, so the shutdown itself has to drop the
    // camera target.
    StopGame();
    EXPECT_EQ(CGPlayer_C::GetCameraTarget(), 0u);  // no active player, no far sight
    ClientServices_Disconnect();
}

}  // namespace
