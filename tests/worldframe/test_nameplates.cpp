// Name plates over the fixture map: the units near the player carry plates
// made under the world frame, kept in order of their distance from the sort
// point and laid out without overlap; the health bar follows the health
// field; a click reports the unit; the damage flash shows and ends.

#include "WorldFrameFixture.h"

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
        PlayerNameSetImports(names);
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
        PlayerNameSetImports({});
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

float SortDistance(const C2Vector& p) { return (p.x - 0.4f) * (p.x - 0.4f) + (p.y - 0.3f) * (p.y - 0.3f); }

TEST_F(NamePlateTest, NearUnitsCarryOrderedPlatesWithTheirHealth) {
    const float y = 16533.333f, x0 = 16440.0f;
    LoadAround(C3Vector(x0, y, Ground(x0, y)));
    CGUnit_C* hero = MakeUnit(kHero, C3Vector(x0, y, Ground(x0, y)), 0.0f, true);
    CGUnit_C* boar = MakeUnit(kBoar, C3Vector(x0 + 8.0f, y - 1.0f, Ground(x0 + 8.0f, y - 1.0f)), 3.0f, false);
    CGUnit_C* sow = MakeUnit(kSow, C3Vector(x0 + 12.0f, y + 1.0f, Ground(x0 + 12.0f, y + 1.0f)), 3.0f, false);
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

    // Ordered from the sort point outward, and laid out apart.
    NAMEPLATE* first = NamePlateActiveList().Head();
    ASSERT_NE(first, nullptr);
    NAMEPLATE* second = NamePlateActiveList().Next(first);
    ASSERT_NE(second, nullptr);
    EXPECT_LE(SortDistance(first->screenPos), SortDistance(second->screenPos));
    CRect a, b;
    ASSERT_TRUE(boarPlate->GetRect(&a));
    ASSERT_TRUE(sowPlate->GetRect(&b));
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
    for (int i = 0; i < 6; ++i) {
        Step(1000);
    }
    EXPECT_EQ(nameColor(), 0xFFFFFF00u) << "the flash ends in the mouse-over yellow";
    plate->OnLayerCursorExit(0);
    EXPECT_EQ(nameColor(), 0xFFFFFFFFu);
    EXPECT_FALSE(plate->GetGlow()->IsShown());
}

}  // namespace
