// Name plates over the fixture map: the units near the player carry plates
// made under the world frame, kept in order of their distance from the middle
// of the screen and laid out over their units without overlap, each unit
// keeping its plate from frame to frame; the health bar follows the health
// field; a click reports the unit; the damage flash shows and ends.

#include "WorldFrameFixture.h"

#include "db/DbTestUtil.h"

using namespace wftest;

namespace {

constexpr uint64_t kSow = 0xF130000000000533ull;

struct Clicks {
    std::vector<std::pair<uint64_t, uint32_t>> clicked;
    std::vector<uint64_t> tracked;
};
Clicks& Seen() {
    static Clicks s_seen;
    return s_seen;
}

class NamePlateTest : public WorldFrameSuite {
protected:
    void SetUp() override {
        WorldFrameSuite::SetUp();
        Seen() = Clicks();
        UNITNAMEIMPORTS names;
        names.screenCoordinates = WorldFrameScreenCoordinates;
        NamePlateFillImports(names);
        PlayerNameSetImports(&names);
        NAMEPLATEIMPORTS plates;
        plates.namePlateClicked = [](uint64_t guid, uint32_t button) { Seen().clicked.push_back({guid, button}); };
        plates.objectTrackChange = [](uint64_t guid) { Seen().tracked.push_back(guid); };
        NamePlateSetImports(&plates);
        m_gameUI.namePlateDamageFeedback = NamePlateDamageFeedback;
        GameUISetImports(&m_gameUI);
        CGUnit_C::NamePlateShow(true);
    }
    void TearDown() override {
        CGUnit_C::NamePlateShow(false);
        GameUISetImports(nullptr);
        NamePlateSetImports(nullptr);
        WorldFrameSuite::TearDown();
        PlayerNameSetImports(nullptr);
    }

    static CGNamePlateFrame* PlateOf(CGUnit_C* unit) {
        NAMEPLATE* plate = unit->GetNamePlate();
        return plate != nullptr ? static_cast<CGNamePlateFrame*>(plate->frame) : nullptr;
    }

    void SetHealth(uint64_t guid, uint32_t health) {
        objwrite::UpdateWriter w;
        w.Values(3, guid, {{"UNIT_FIELD_HEALTH", health}});
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
    }

    GAMEUIIMPORTS m_gameUI;
};

// Where a unit's plate anchor (its head: its height at its scale above its
// feet) shows, in interface units, worked out from the picking projection's
// fractions of the window and the interface's extent.
C2Vector AnchorOnScreen(const CGUnit_C* unit) {
    C3Vector head = unit->GetPosition();
    head.z += unit->m_objectHeight * unit->GetCurrentRenderScale();
    C2Vector f;
    EXPECT_TRUE(CGWorldFrame::GetScreenCoordinates(head, &f));
    return C2Vector(f.x * CoordinateGetWidthFactor(), f.y * CoordinateGetHeightFactor());
}

TEST_F(NamePlateTest, NearUnitsCarryOrderedPlatesWithTheirHealth) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 10.0f, y - 0.5f, Ground(x0 + 10.0f, y - 0.5f)), 3.0f, false);
    CGUnit_C* sow = MakeUnit(kSow, C3Vector(x0 + 5.0f, y + 2.5f, Ground(x0 + 5.0f, y + 2.5f)), 3.0f, false);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(boar, nullptr);
    ASSERT_NE(sow, nullptr);
    for (int i = 0; i < 10; ++i) {
        Step(50);
    }
    CGNamePlateFrame* boarPlate = PlateOf(boar);
    CGNamePlateFrame* sowPlate = PlateOf(sow);
    ASSERT_NE(boarPlate, nullptr) << "a plate over the near creature";
    ASSERT_NE(sowPlate, nullptr);
    EXPECT_EQ(PlateOf(hero), nullptr) << "players carry none";
    EXPECT_EQ(boarPlate->GetParent(), m_frame);
    EXPECT_TRUE(boarPlate->IsShown());
    EXPECT_EQ(boarPlate->GetUnit(), kBoar);

    // Ordered from the middle of the screen outward: the boar's head stands
    // nearer it than the sow's (though the sow's is nearer a point 40%
    // across and 30% up the window).
    const float fw = CoordinateGetWidthFactor(), fh = CoordinateGetHeightFactor();
    auto fromMiddle = [&](const C2Vector& p) {
        return (p.x - 0.5f * fw) * (p.x - 0.5f * fw) + (p.y - 0.5f * fh) * (p.y - 0.5f * fh);
    };
    auto fromFractionPoint = [&](const C2Vector& p) {
        return (p.x / fw - 0.4f) * (p.x / fw - 0.4f) + (p.y / fh - 0.3f) * (p.y / fh - 0.3f);
    };
    const C2Vector boarHead = AnchorOnScreen(boar), sowHead = AnchorOnScreen(sow);
    ASSERT_LT(fromMiddle(boarHead), fromMiddle(sowHead));
    ASSERT_GT(fromFractionPoint(boarHead), fromFractionPoint(sowHead));
    NAMEPLATE* first = NamePlateActiveList().Head();
    ASSERT_NE(first, nullptr);
    NAMEPLATE* second = NamePlateActiveList().Next(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->unit, kBoar);
    EXPECT_EQ(second->unit, kSow);
    // Each plate hangs from its own unit's head (the two are far enough
    // apart to need no moving) and keeps its frame from frame to frame.
    CRect a, b;
    ASSERT_TRUE(boarPlate->GetRect(&a));
    ASSERT_TRUE(sowPlate->GetRect(&b));
    EXPECT_NEAR(0.5f * (a.minx + a.maxx), boarHead.x, 1e-3f);
    EXPECT_NEAR(a.maxy, boarHead.y, 1e-3f);
    EXPECT_NEAR(0.5f * (b.minx + b.maxx), sowHead.x, 1e-3f);
    EXPECT_NEAR(b.maxy, sowHead.y, 1e-3f);
    Step(50);
    EXPECT_EQ(PlateOf(boar), boarPlate);
    EXPECT_EQ(PlateOf(sow), sowPlate);
    const bool overlap = a.minx < b.maxx && b.minx < a.maxx && a.miny < b.maxy && b.miny < a.maxy;
    EXPECT_FALSE(overlap) << "plates at (" << a.minx << "," << a.miny << ") and (" << b.minx << "," << b.miny << ")";

    // The health bar: full, in the neutral creature's yellow; then at the field.
    CGSimpleHealthBar* bar = boarPlate->GetHealthBar();
    EXPECT_FLOAT_EQ(bar->GetAnimValue(), 1.0f);
    EXPECT_EQ(bar->GetBarColor().value, 0xFFFFFF00u);
    EXPECT_FALSE(bar->IsAutoColor());
    SetHealth(kBoar, 40);
    EXPECT_FLOAT_EQ(bar->GetAnimValue(), 0.4f);
    EXPECT_FLOAT_EQ(sowPlate->GetHealthBar()->GetAnimValue(), 1.0f);
    EXPECT_EQ(bar->GetBarColor().value, 0xFFFFFF00u) << "a fixed colour stays";

    // A click on the plate reports its unit and button.
    boarPlate->OnClick(MOUSE_BUTTON_RIGHT, 0);
    ASSERT_EQ(Seen().clicked.size(), 1u);
    EXPECT_EQ(Seen().clicked[0].first, kBoar);
    EXPECT_EQ(Seen().clicked[0].second, uint32_t(MOUSE_BUTTON_RIGHT));

    // A creature that walks out of reach loses its plate.
    objwrite::UpdateWriter w;
    objwrite::Movement far;
    far.x = x0 + 60.0f;
    far.y = y;
    far.z = Ground(far.x, y);
    w.Move(kSow, far);
    const objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &store);
    Step(50);
    EXPECT_EQ(PlateOf(sow), nullptr);

    // One that goes out of sight beside the camera, still within reach,
    // gives its plate back once a frame has not drawn it.
    objwrite::UpdateWriter aside;
    objwrite::Movement beside;
    beside.x = x0 - 2.0f;
    beside.y = y - 15.0f;
    beside.z = Ground(beside.x, beside.y);
    aside.Move(kBoar, beside);
    const objwrite::Bytes moved = aside.Update();
    CDataStore movedStore(moved.data(), uint32_t(moved.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &movedStore);
    for (int i = 0; i < 3; ++i) {
        Step(50);
    }
    EXPECT_FALSE(boar->m_objectFlags & OBJFLAG_RENDERED) << "out of sight";
    EXPECT_EQ(PlateOf(boar), nullptr);
}

TEST_F(NamePlateTest, DamageFlashShowsAVisibleColourAndMouseOverWaitsForItsEnd) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 8.0f, y, Ground(x0 + 8.0f, y)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    Step(50);
    Step(50);
    CGNamePlateFrame* plate = PlateOf(boar);
    ASSERT_NE(plate, nullptr);
    auto nameColor = [&] {
        CImVector c;
        plate->GetNameText()->GetVertexColor(c);
        return c.value;
    };
    EXPECT_EQ(nameColor(), 0xFFFFFFFFu);

    boar->TriggerDamageFeedback();
    EXPECT_EQ(nameColor(), CGNamePlateFrame::s_damageFlashColor.value);
    EXPECT_EQ(nameColor() >> 24, 0xFFu) << "the flash is visible";
    plate->OnLayerCursorEnter();
    EXPECT_EQ(Seen().tracked, std::vector<uint64_t>{kBoar});
    EXPECT_TRUE(plate->GetGlow()->IsShown());
    EXPECT_EQ(nameColor(), CGNamePlateFrame::s_damageFlashColor.value) << "mouse-over waits for the flash";
    for (int i = 0; i < 4; ++i) {
        Step(1000);
    }
    Step(900);
    EXPECT_EQ(nameColor(), CGNamePlateFrame::s_damageFlashColor.value) << "five seconds of flash";
    Step(100);
    EXPECT_EQ(nameColor(), 0xFFFFFF00u) << "the flash ends in the mouse-over yellow";
    plate->OnLayerCursorExit(0);
    EXPECT_EQ(nameColor(), 0xFFFFFFFFu);
    EXPECT_FALSE(plate->GetGlow()->IsShown());

    // With a target locked, every other unit's plate is drawn half seen.
    static uint64_t s_locked = 0;
    const GAMEUIIMPORTS before = GameUIImports();
    GAMEUIIMPORTS imports = before;
    imports.lockedTarget = [] { return s_locked; };
    GameUISetImports(&imports);
    for (auto [locked, alpha] : {std::pair{uint64_t(0), 255}, std::pair{kBoar, 255}, std::pair{kHero, 127}}) {
        s_locked = locked;
        Step(0);
        EXPECT_EQ(int(plate->GetAlpha()), alpha) << std::hex << locked;
    }
    GameUISetImports(&before);
}

TEST_F(NamePlateTest, LevelSkullSheepAndReactionColourByTheUnit) {
    // Template 1 is the player's; template 2 is hostile to it, 3 friendly.
    FactionTemplateRec mine{}, wild{}, kin{};
    mine.m_ID = 1;
    mine.m_FactionGroup = 1;
    wild.m_ID = 2;
    wild.m_FactionGroup = 8;
    wild.m_EnemyGroup = 1;
    kin.m_ID = 3;
    kin.m_FactionGroup = 16;
    kin.m_FriendGroup = 1;
    Reload(g_factionTemplateDB, {mine, wild, kin});
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    ASSERT_NE(MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true), nullptr);
    objwrite::UpdateWriter hero;
    hero.Values(4, kHero, {{"UNIT_FIELD_LEVEL", 20}, {"UNIT_FIELD_FACTIONTEMPLATE", 1}});
    const objwrite::Bytes heroBody = hero.Update();
    CDataStore heroStore(heroBody.data(), uint32_t(heroBody.size()));
    ObjectUpdateHandler(nullptr, 169, Now(), &heroStore);

    const struct {
        uint32_t level, faction, flags;
        const char* text;
        bool levelShown, skull, sheep;
        uint32_t colour;
    } rows[] = {
        {35, 2, 0, "35", false, true, false, 0xFFFF0000u},  // 15 above: the skull
        {34, 2, 0, "34", true, false, false, 0xFFFF0000u},  // 14 above: the level
        {1, 2, 0, "1", false, false, true, 0xFFFF0000u},    // trivial: the sheep
        {20, 2, 0x40, "20+", true, false, false, 0xFFFF0000u},
        {40, 3, 0, "40", true, false, false, 0xFF00FF00u},  // friendly: never a skull
        {40, 0, 0, "40", true, false, false, 0xFFFFFF00u},  // neutral
    };
    uint64_t guid = 0xF130000000000700ull;
    for (const auto& row : rows) {
        ++guid;
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = x0 + 6.0f;
        m.y = y;
        m.z = Ground(m.x, y);
        w.Create(3, guid, m,
                 objwrite::Base(guid, 9,
                                {{"UNIT_FIELD_HEALTH", 10},
                                 {"UNIT_FIELD_MAXHEALTH", 100},
                                 {"UNIT_FIELD_LEVEL", row.level},
                                 {"UNIT_FIELD_FACTIONTEMPLATE", row.faction},
                                 {"UNIT_FIELD_FLAGS", row.flags}}));
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        auto* unit = static_cast<CGUnit_C*>(OBJECT_PTR(guid));
        ASSERT_NE(unit, nullptr);
        auto* plate = new CGNamePlateFrame(m_frame);
        ASSERT_TRUE(plate->Initialize(unit));
        EXPECT_STREQ(plate->GetLevelText()->GetText(), row.text) << row.level;
        EXPECT_EQ(plate->GetLevelText()->IsShown(), row.levelShown) << row.level;
        EXPECT_EQ(plate->GetSkull()->IsShown(), row.skull) << row.level;
        EXPECT_EQ(plate->GetSheep()->IsShown(), row.sheep) << row.level;
        EXPECT_EQ(plate->GetHealthBar()->GetBarColor().value, row.colour) << row.level << " " << row.faction;
        EXPECT_FLOAT_EQ(plate->GetHealthBar()->GetAnimValue(), 0.1f);
        delete plate;
    }
    EXPECT_FALSE(CGNamePlateFrame(m_frame).Initialize(nullptr)) << "no unit, no plate";
    g_factionTemplateDB.Free();
}

}  // namespace

namespace {

// The plate is the unit's own step before it animates, and it asks whether
// the unit was drawn in the frame before: a creature drawn for the first
// time carries no plate in that frame, and has one in its next drawn frame.
// One only updated (behind the camera) never counts as drawn.
TEST_F(NamePlateTest, AUnitFirstDrawnGetsItsPlateInItsNextDrawnFrame) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 8.0f, y - 1.0f, Ground(x0 + 8.0f, y - 1.0f)), 3.0f, false);
    ASSERT_NE(boar, nullptr);
    int frames = 0;
    while (!(boar->m_objectFlags & OBJFLAG_RENDERED) && frames < 20) {
        EXPECT_EQ(boar->GetNamePlate(), nullptr) << "not drawn yet, frame " << frames;
        Step(50);
        ++frames;
    }
    ASSERT_TRUE(boar->m_objectFlags & OBJFLAG_RENDERED) << "the boar is drawn within 20 frames";
    EXPECT_EQ(boar->GetNamePlate(), nullptr) << "its first drawn frame";
    Step(50);
    ASSERT_TRUE(boar->m_objectFlags & OBJFLAG_RENDERED);
    EXPECT_NE(boar->GetNamePlate(), nullptr) << "its second drawn frame";
}

}  // namespace
