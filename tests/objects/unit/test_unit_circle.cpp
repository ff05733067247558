// A creature standing on the fixture map's hill, drawn headless: while it is
// the locked target its selection circle lies on the ground under it, in
// the colour of its state (green for a living friend, grey once dead), as wide as half its bounding radius
// times its scale. Each region must change by a stated amount over the same
// frame without the circle; no circle changes anything when the unit is
// not the target.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/CircleFixture.h"
#include "screen/SysMsg.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"

using namespace circle_test;

namespace {

constexpr uint64_t kBeast = 0xF130000000000D41ull;
// The mean rise of a lit channel over the circle's middle, what an unlit
// channel may rise at most, and what no circle may change anywhere.
constexpr double kCircleRise = 20.0;
constexpr double kUnlit = 3.0;
constexpr double kUnchanged = 0.5;

class UnitCircle : public CircleSuite {};

// A mover starts with the movement data's volume; once its model has loaded
// it asks the model for its collision box, and a model without one is
// reported.
TEST_F(UnitCircle, TheLoadedModelGivesTheMoverItsCollisionBox) {
    const uint64_t owner = 0;  // a mover keeps a reference to its owner's GUID
    const CMovement fresh(C3Vector(0, 0, 0), 0.0f, owner);
    EXPECT_EQ(fresh.m_collisionRadius, 0.33333334f);
    EXPECT_EQ(fresh.m_collisionHeight, 2.0277779f);
    static std::vector<std::string> messages;
    messages.clear();
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { messages.push_back(text); });
    StartObjects("unitcircle_move.txt");
    CGObject_C* beast = PlaceBox(ID_UNIT, 0x09, kBeast, C3Vector(10, 10, 0), {{"UNIT_FIELD_HEALTH", 80}});
    ASSERT_NE(beast, nullptr);
    SysMsgSetCallback(nullptr);
    SysMsgEnable(0);
    bool reported = false;
    for (const std::string& m : messages) {
        reported = reported || m.rfind("NOCOLLISIONBOX|", 0) == 0;
    }
    EXPECT_TRUE(reported);
    StopObjects();
}

// Once its model has loaded, the mover is as wide and as tall as the
// model's collision box at the unit's scale.
TEST_F(UnitCircle, TheModelsCollisionBoxSizesTheMoverAtTheUnitsScale) {
    const std::string desc =
        "version 800\nmodel Post\nbounds 1 -0.25 -0.25 0 0.25 0.25 1.5\nsequence Stand 0 1000\n"
        "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
        "geoset material=0 radius=0.1 min=0,0,0 max=0.01,0.01,0.01\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
        "vertex 0.01 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
        "vertex 0 0.01 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
        "batch 3 0 1 2\n"
        "bone Root geoset=0\npivot 0 0 0\n"
        "collision-vertex -0.25 -0.25 0\ncollision-vertex 0.25 -0.25 0\ncollision-vertex 0.25 0.25 1.5\n"
        "collision-vertex -0.25 0.25 1.5\n"
        "collision-tri 0 1 2\ncollision-tri 0 2 3\n"
        "collision-normal 0 -0.986394 0.164399\ncollision-normal 0 -0.986394 0.164399\n";
    std::string error;
    std::filesystem::create_directories(DataPath("Creature/Post"));
    ASSERT_TRUE(MdlWriteDescBinary(DataPath("Creature/Post/Post.mdx"), desc, &error)) << error;
    QFile::RebuildHash();
    StartObjects("unitcircle_move.txt");
    const struct {
        float scale;
        float radius, height;
    } cases[] = {{1.0f, 0.25f, 1.5f}, {2.0f, 0.5f, 3.0f}, {0.5f, 0.125f, 0.75f}};
    uint64_t guid = kBeast;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 0x09});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(c.scale)});
        f.push_back({"UNIT_FIELD_HEALTH", 80});
        w.Create(ID_UNIT, guid, objwrite::Movement{}, f);
        Apply(w.Update());
        auto* unit = static_cast<CGUnit_C*>(OBJECT_PTR(guid));
        ASSERT_NE(unit, nullptr);
        unit->SetObjectModel(ObjectModelCreate("Creature\\Post\\Post.mdx", unit->GetType(), MODEL_LOAD_BLOCKING));
        ASSERT_EQ(unit->UpdateModelLoadStatus(), 1);
        EXPECT_FLOAT_EQ(unit->m_move.m_collisionScale, c.scale);
        EXPECT_NEAR(unit->m_move.m_collisionRadius, c.radius, 1e-5f);
        EXPECT_NEAR(unit->m_move.m_collisionHeight, c.height, 1e-5f);
        ++guid;
    }
    StopObjects();
}

// A unit that leaves range and comes back (a values block naming it) is in
// the world again.
TEST_F(UnitCircle, AUnitBackInRangeGetsItsWorldObjectAgain) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    const std::vector<objwrite::Field> fields = {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}};
    CGObject_C* beast = PlaceBox(ID_UNIT, 0x09, kBeast, target, fields);
    ASSERT_NE(beast, nullptr);
    ASSERT_NE(beast->m_worldObject, nullptr);
    objwrite::UpdateWriter away;
    away.OutOfRange({kBeast});
    Apply(away.Update());
    EXPECT_EQ(beast->m_worldObject, nullptr);
    objwrite::UpdateWriter back;
    back.Values(ID_UNIT, kBeast, {{"UNIT_FIELD_HEALTH", 70}});
    Apply(back.Update());
    ASSERT_EQ(OBJECT_PTR(kBeast), beast);
    EXPECT_NE(beast->m_worldObject, nullptr);
    StopObjects();
}

// While a unit is in the world its entity chooses the world's lights for
// its model; once it leaves, the model lights from no entity.
TEST_F(UnitCircle, TheWorldObjectSelectsTheModelsLightsWhileInTheWorld) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    CGObject_C* beast = PlaceBox(ID_UNIT, 0x09, kBeast, target, {{"UNIT_FIELD_HEALTH", 80}});
    ASSERT_NE(beast, nullptr);
    ASSERT_NE(beast->m_worldObject, nullptr);
    void* callback = nullptr;
    void* param = nullptr;
    ASSERT_EQ(ModelGetLightSelectCallback(beast->m_model, &callback, &param), 1);
    EXPECT_EQ(callback, reinterpret_cast<void*>(&CWorld::SelectLight));
    EXPECT_EQ(param, static_cast<void*>(beast->m_worldObject));
    EXPECT_EQ(beast->RemoveWorldObject(), 1);
    ASSERT_EQ(ModelGetLightSelectCallback(beast->m_model, &callback, &param), 1);
    EXPECT_EQ(callback, reinterpret_cast<void*>(&CWorld::SelectLight));
    EXPECT_EQ(param, nullptr);
    StopObjects();
}

// A highlighted object's model glows in the day's highlight colour until
// its last kind of highlight ends.
TEST_F(UnitCircle, AHighlightGlowsUntilItsLastKindEnds) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    CGObject_C* beast = PlaceBox(ID_UNIT, 0x09, kBeast, target, {{"UNIT_FIELD_HEALTH", 80}});
    ASSERT_NE(beast, nullptr);
    DayNightGetInfo()->highlightColor = CImVector(0xFF403020u);
    beast->ShowHighlightType(HIGHLIGHT_MOUSEOVER);
    EXPECT_EQ(ModelGetEmissiveColor(beast->m_model).value, 0xFF403020u);
    beast->ShowHighlightType(HIGHLIGHT_TARGET);
    beast->HideHighlightType(HIGHLIGHT_MOUSEOVER);
    EXPECT_EQ(ModelGetEmissiveColor(beast->m_model).value, 0xFF403020u) << "still the target";
    beast->HideHighlightType(HIGHLIGHT_TARGET);
    EXPECT_EQ(ModelGetEmissiveColor(beast->m_model).value, 0u);
    DayNightGetInfo()->highlightColor = CImVector();
    StopObjects();
}

TEST_F(UnitCircle, TheLockedTargetsCircleTakesItsColourAndSize) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    const float z = target.z;
    auto* beast = static_cast<CGUnit_C*>(
        PlaceBox(ID_UNIT, 0x09, kBeast, target,
                 {{"OBJECT_FIELD_ENTRY", 4417}, {"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}));
    ASSERT_NE(beast, nullptr);
    EXPECT_NEAR(beast->m_selectionRadius, 2.0f, 0.05f);

    WaitTextures();
    auto draw = [&](uint64_t locked) {
        s_locked = locked;
        return Draw(eye, target, beast);
    };
    const std::vector<uint32_t> bare = draw(0);
    int fx = 0, fy = 0;
    ASSERT_TRUE(Pixel(target, fx, fy));
    ASSERT_TRUE(fx > 40 && fx < 760 && fy > 40 && fy < 560) << fx << "," << fy;
    // A ground point 3 from the feet: beyond the circle of radius 2, inside
    // the one of radius 4.
    const C3Vector aside(target.x - 3.0f, target.y, z);
    int rx = 0, ry = 0;
    ASSERT_TRUE(Pixel(aside, rx, ry));
    ASSERT_TRUE(std::abs(rx - fx) + std::abs(ry - fy) > 16) << rx << "," << ry;

    struct Case {
        const char* what;
        uint64_t locked;
        uint32_t health, displayFlags;
        float scale;
        bool red, green, blue;  // the channels the circle lights
        bool wide;              // it reaches the ground point aside
    };
    const Case cases[] = {
        {"a living friend", kBeast, 80, 0, 1.0f, false, true, false, false},
        {"a dead unit", kBeast, 0, 0, 1.0f, true, true, true, false},
        {"twice the scale", kBeast, 80, 0, 2.0f, false, true, false, true},
        {"another target", 0xF130000000000D42ull, 80, 0, 2.0f, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beast->m_unit[UNIT_FIELD_HEALTH] = c.health;
        beast->m_displayFlags = c.displayFlags;
        float scale = c.scale;
        std::memcpy(&beast->m_objectData[OBJECT_FIELD_SCALE_X], &scale, 4);
        const std::vector<uint32_t> frame = draw(c.locked);
        const struct {
            int shift;
            bool lit;
        } channels[] = {{16, c.red}, {8, c.green}, {0, c.blue}};
        for (const auto& ch : channels) {
            const double rise = MeanRise(bare, frame, ch.shift, fx - 12, fy - 6, fx + 12, fy + 6);
            if (ch.lit) {
                EXPECT_GT(rise, kCircleRise) << "channel " << ch.shift;
            } else {
                EXPECT_LT(std::fabs(rise), c.locked == kBeast ? kUnlit : kUnchanged) << "channel " << ch.shift;
            }
        }
        const double aside = MeanRise(bare, frame, 8, rx - 4, ry - 3, rx + 4, ry + 3);
        if (c.wide) {
            EXPECT_GT(aside, kCircleRise) << "aside";
        } else {
            EXPECT_LT(std::fabs(aside), kUnlit) << "aside";
        }
        for (int shift : {16, 8, 0}) {
            EXPECT_LT(std::fabs(MeanRise(bare, frame, shift, 0, 0, 800, 40)), kUnchanged) << "the sky";
        }
    }
    StopObjects();
}

// With "DebugTargetPath" on, the locked target's last monster move lies on
// the ground: a green mark at its start, a red one at each point. Off, or
// for a unit that is not the target, nothing is drawn.
TEST_F(UnitCircle, TheDebugPathMarksTheLockedTargetsLastMove) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    auto* beast = static_cast<CGUnit_C*>(PlaceBox(ID_UNIT, 0x09, kBeast, target,
                                                  {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}));
    ASSERT_NE(beast, nullptr);
    CVar::Lookup("ObjectSelectionCircle")->Set("0", true, false, false);
    auto ground = [](float x, float y) {
        float z = 0.0f;
        EXPECT_TRUE(CMap::GetTerrainHeight(C3Vector(x, y, 0.0f), &z, nullptr));
        return C3Vector(x, y, z);
    };
    const C3Vector start = ground(target.x + 2.5f, target.y);
    const C3Vector point = ground(target.x - 2.5f, target.y);
    beast->m_monsterMoveStart = start;
    beast->m_debugPath.SetCount(0);
    beast->m_debugPath.Add(1, &point);
    WaitTextures();
    s_locked = kBeast;
    CVar::Lookup("DebugTargetPath")->Set("0", true, false, false);
    const std::vector<uint32_t> bare = Draw(eye, target, beast);
    int sx = 0, sy = 0, px = 0, py = 0;
    ASSERT_TRUE(Pixel(start, sx, sy));
    ASSERT_TRUE(Pixel(point, px, py));
    ASSERT_TRUE(std::abs(sx - px) + std::abs(sy - py) > 16) << sx << "," << sy << " " << px << "," << py;
    struct Case {
        const char* what;
        const char* debug;
        uint64_t locked;
        bool drawn;
    } cases[] = {
        {"on, the locked target", "1", kBeast, true},
        {"off", "0", kBeast, false},
        {"on, another target", "1", 0xF130000000000D42ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVar::Lookup("DebugTargetPath")->Set(c.debug, true, false, false);
        s_locked = c.locked;
        const std::vector<uint32_t> frame = Draw(eye, target, beast);
        const double startGreen = MeanRise(bare, frame, 8, sx - 2, sy - 2, sx + 2, sy + 2);
        const double startRed = MeanRise(bare, frame, 16, sx - 2, sy - 2, sx + 2, sy + 2);
        const double pointRed = MeanRise(bare, frame, 16, px - 2, py - 2, px + 2, py + 2);
        const double pointGreen = MeanRise(bare, frame, 8, px - 2, py - 2, px + 2, py + 2);
        if (c.drawn) {
            EXPECT_GT(startGreen, kCircleRise);
            EXPECT_GT(pointRed, kCircleRise);
            EXPECT_LT(std::fabs(startRed), kUnlit);
            EXPECT_LT(std::fabs(pointGreen), kUnlit);
        } else {
            for (double rise : {startGreen, startRed, pointRed, pointGreen}) {
                EXPECT_LT(std::fabs(rise), kUnchanged);
            }
        }
    }
    CVar::Lookup("DebugTargetPath")->Set("0", true, false, false);
    CVar::Lookup("ObjectSelectionCircle")->Set("1", true, false, false);
    StopObjects();
}

// A flyer's last move shows on its curve: a sphere of half a yard at each
// of its points and a line along the curve between them; off, nothing.
TEST_F(UnitCircle, TheDebugPathOfAFlyerShowsSpheresAndItsCurve) {
    StartObjects("unitcircle_move.txt");
    C3Vector target, eye;
    LoadHill(target, eye);
    auto* beast = static_cast<CGUnit_C*>(PlaceBox(ID_UNIT, 0x09, kBeast, target,
                                                  {{"UNIT_FIELD_HEALTH", 80}, {"UNIT_FIELD_MAXHEALTH", 80}}));
    ASSERT_NE(beast, nullptr);
    CVar::Lookup("ObjectSelectionCircle")->Set("0", true, false, false);
    // The flight: two points 2.5 before the unit and 2 above the ground,
    // three yards apart, over ten minutes.
    const C3Vector first = target + C3Vector(-2.5f, -1.5f, 2.0f);
    const C3Vector second = target + C3Vector(-2.5f, 1.5f, 2.0f);
    std::vector<uint8_t> body;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            body.push_back(uint8_t(v >> (8 * i)));
        }
    };
    auto putF = [&](float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        put32(v);
    };
    for (float f : {target.x, target.y, target.z}) {
        putF(f);
    }
    put32(0);
    body.push_back(0);  // no facing at the end
    put32(0x200);
    put32(600000);
    put32(2);
    for (const C3Vector& p : {first, second}) {
        putF(p.x);
        putF(p.y);
        putF(p.z);
    }
    CDataStore store(body.data(), uint32_t(body.size()));
    ASSERT_TRUE(beast->OnMonsterMove(&store));
    ASSERT_NE(beast->m_move.m_spline, nullptr);
    // Behind, here, the two points and the last again, then the unit's
    // place: spheres; the curve after them.
    EXPECT_EQ(beast->m_debugPathControlPoints, 6u);
    ASSERT_GT(beast->m_debugPath.Count(), 6u + 8u) << "about three samples a yard";

    WaitTextures();
    s_locked = kBeast;
    CVar::Lookup("DebugTargetPath")->Set("0", true, false, false);
    const std::vector<uint32_t> bare = Draw(eye, target, beast);
    int fx = 0, fy = 0, mx = 0, my = 0;
    ASSERT_TRUE(Pixel(first, fx, fy));
    // A sample of the curve about halfway from the first point to the second.
    const C3Vector* middle = nullptr;
    for (uint32_t i = beast->m_debugPathControlPoints; i < beast->m_debugPath.Count(); ++i) {
        const C3Vector& p = beast->m_debugPath[i];
        if (middle == nullptr && p.y > target.y - 0.25f && p.x < target.x - 2.0f) {
            middle = &p;
        }
    }
    ASSERT_NE(middle, nullptr);
    ASSERT_TRUE(Pixel(*middle, mx, my));
    // Whether some pixel of a box turned red.
    auto reddened = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int r) {
        for (int j = std::max(y - r, 0); j <= std::min(y + r, 599); ++j) {
            for (int i = std::max(x - r, 0); i <= std::min(x + r, 799); ++i) {
                const uint32_t p = b[size_t(j * 800 + i)], q = a[size_t(j * 800 + i)];
                if (int((p >> 16) & 0xFF) - int((q >> 16) & 0xFF) > 60 &&
                    int((p >> 16) & 0xFF) > int((p >> 8) & 0xFF) + 60) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const char* debug : {"1", "0"}) {
        SCOPED_TRACE(debug);
        CVar::Lookup("DebugTargetPath")->Set(debug, true, false, false);
        const std::vector<uint32_t> frame = Draw(eye, target, beast);
        const bool on = debug[0] == '1';
        EXPECT_EQ(MeanRise(bare, frame, 16, fx - 2, fy - 2, fx + 2, fy + 2) > kCircleRise, on)
            << "the first point's sphere";
        EXPECT_EQ(reddened(bare, frame, mx, my, 2), on) << "the curve between the points";
    }
    CVar::Lookup("DebugTargetPath")->Set("0", true, false, false);
    CVar::Lookup("ObjectSelectionCircle")->Set("1", true, false, false);
    StopObjects();
}

}  // namespace
