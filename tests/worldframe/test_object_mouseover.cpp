// A game object under the cursor in the world frame's own passes: the door
// of the fixture drawn before the player is tracked as the mouse-over (the
// game interface hears it, the cursor takes the object's interact shape),
// clicked as an object, and let go when the cursor leaves it; a door the
// record marks not selectable is never tracked.

#include "WorldFrameFixture.h"

#include "dbcache/DBCache.h"
#include "objects/gameobj/GameObj.h"

using namespace wftest;

namespace {

constexpr uint64_t kDoor = 0xF110000000000533ull;
constexpr int32_t kDoorEntry = 5330;

class ObjectMouseOverTest : public WorldFrameSuite {
protected:
    // The game object's record as the server words it: type, display, the
    // names, the properties.
    static void Record(int32_t entry) {
        std::vector<uint8_t> b;
        auto u32 = [&b](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        };
        u32(GAMEOBJECT_TYPE_DOOR);
        u32(0);
        const char* name = "Fixture Door";
        for (int i = 0; i < 4; ++i) {
            b.insert(b.end(), name, name + std::strlen(name) + 1);
        }
        for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
            u32(0);
        }
        CDataStore store(b.data(), uint32_t(b.size()));
        GameObjectStats_C rec;
        rec.Unpack(store);
        g_gameObjectDBCache.AddItem(std::move(rec), entry);
    }

    // A closed door standing at a place as a box model; shown once its
    // record arrives (after the model, as the client's loaded model would).
    CGGameObject_C* MakeDoor(const C3Vector& at, uint32_t flags) {
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = at.x;
        m.y = at.y;
        m.z = at.z;
        w.Create(5, kDoor, m,
                 objwrite::Base(kDoor, 33,
                                {{"OBJECT_FIELD_ENTRY", uint32_t(kDoorEntry)},
                                 {"GAMEOBJECT_STATE", 1},
                                 {"GAMEOBJECT_TYPE_ID", 0},
                                 {"GAMEOBJECT_FLAGS", flags},
                                 {"GAMEOBJECT_POS_X", objwrite::FloatBits(at.x)},
                                 {"GAMEOBJECT_POS_Y", objwrite::FloatBits(at.y)},
                                 {"GAMEOBJECT_POS_Z", objwrite::FloatBits(at.z)},
                                 {"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3}}));
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        auto* door = static_cast<CGGameObject_C*>(OBJECT_PTR(kDoor));
        EXPECT_NE(door, nullptr);
        if (door == nullptr) {
            return nullptr;
        }
        door->SetObjectModel(
            ModelCreateBox(CAaBox(C3Vector(-0.15f, -1.25f, 0.0f), C3Vector(0.15f, 1.25f, 3.0f)), nullptr, 0));
        door->UpdateModelLoadStatus();
        Record(kDoorEntry);
        return door;
    }
};

TEST_F(ObjectMouseOverTest, TheDoorUnderTheCursorIsTheMouseOverAndLetGoOffIt) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    const C3Vector doorAt(x0 + 4.0f, y, Ground(x0 + 4.0f, y));
    CGGameObject_C* door = MakeDoor(doorAt, 0);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->m_stats, nullptr);
    Step(20);
    Step(20);
    // Its upper half, above the player's head.
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(doorAt + C3Vector(0.0f, 1.0f, 2.0f), &at));

    // Under the cursor: the game interface hears the door as the new
    // mouse-over, the frame tracks it.
    PointAt(at.x, at.y);
    Step(20);
    Step(20);
    ASSERT_FALSE(Rec().tracks.empty()) << "the cursor tracks the door";
    EXPECT_EQ(Rec().tracks.back().guid, kDoor);
    EXPECT_EQ(Rec().tracks.back().previous, 0u);
    EXPECT_EQ(m_frame->TrackedObject(), kDoor);
    const size_t heard = Rec().tracks.size();
    Step(20);
    EXPECT_EQ(Rec().tracks.size(), heard) << "told once while it stays under the cursor";

    // A click on it is an object click.
    EXPECT_EQ(m_frame->OnLayerMouseDown(Button(MOUSE_BUTTON_LEFT)), 1);
    Now() += 60;
    EXPECT_EQ(m_frame->OnLayerMouseUp(Button(MOUSE_BUTTON_LEFT)), 1);
    ASSERT_EQ(Rec().spriteClicks.size(), 1u);
    EXPECT_EQ(Rec().spriteClicks[0].guid, kDoor);

    // Off it, onto the sky: the mouse-over is let go.
    PointAt(0.5f, 0.97f);
    Step(20);
    Step(20);
    ASSERT_GT(Rec().tracks.size(), heard);
    EXPECT_EQ(Rec().tracks.back().guid, 0u);
    EXPECT_EQ(Rec().tracks.back().previous, kDoor);
    EXPECT_EQ(m_frame->TrackedObject(), 0u);
}

TEST_F(ObjectMouseOverTest, ADoorMarkedNotSelectableIsNeverTracked) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    const C3Vector doorAt(x0 + 4.0f, y, Ground(x0 + 4.0f, y));
    ASSERT_NE(MakeDoor(doorAt, GO_FLAG_NOT_SELECTABLE), nullptr);
    Step(20);
    C2Vector at;
    ASSERT_TRUE(CGWorldFrame::GetScreenCoordinates(doorAt + C3Vector(0.0f, 0.0f, 2.0f), &at));
    PointAt(at.x, at.y);
    Step(20);
    Step(20);
    for (const CObjectTrackEvent& e : Rec().tracks) {
        EXPECT_NE(e.guid, kDoor);
    }
    EXPECT_EQ(m_frame->TrackedObject(), 0u);
}

// The world names each object of the frame as seen (1) or only updated (2):
// an updated door adds no model to the scene and is not marked drawn; seen,
// it is both.
TEST_F(ObjectMouseOverTest, AnUpdatedDoorIsNotDrawn) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    CGGameObject_C* door = MakeDoor(C3Vector(x0 + 4.0f, y, Ground(x0 + 4.0f, y)), 0);
    ASSERT_NE(door, nullptr);
    Step(20);
    ASSERT_NE(CWorldScene::entityHandler, nullptr);
    auto drawnDoors = [this] {
        size_t n = 0;
        for (const CGWorldFrame::CModelRecord& r : m_frame->SceneModels()) {
            n += r.guid == kDoor ? 1 : 0;
        }
        return n;
    };
    const size_t before = drawnDoors();
    door->m_objectFlags &= ~uint32_t(OBJFLAG_RENDERED);
    CWorldScene::entityHandler(CWorldScene::entityHandlerParam, 2, kDoor, 0);
    EXPECT_EQ(drawnDoors(), before);
    EXPECT_FALSE(door->m_objectFlags & OBJFLAG_RENDERED);
    CWorldScene::entityHandler(CWorldScene::entityHandlerParam, 1, kDoor, 0);
    EXPECT_EQ(drawnDoors(), before + 1);
    EXPECT_TRUE(door->m_objectFlags & OBJFLAG_RENDERED);
}

}  // namespace
