// The spells' refreshes reach the interface through the game's own start:
// over our world server, an item's cooldown and the cooldown cheat tell the
// bag windows (BAG_UPDATE_COOLDOWN), a spell's own cooldown only the action
// bar and the spell book.

#include "TooltipRoad.h"

#include "app/ClientGame.h"
#include "db/ClientDB.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000003C01ull;
constexpr uint64_t kCharm = 0x4000000000003C20ull;  // backpack slot 23
constexpr int32_t kCharmSpell = 3301;
constexpr uint32_t kItemAsk = 0x3F1, kCheatAsk = 0x3F2, kSpellAsk = 0x3F3;  // requests our server answers

// Watch appends the name of each event it hears, with a semicolon, to the global Heard. The text
// thus keeps order and repeats, and Heard stays nil until something fires, which the test's wait
// relies on.
const char* const kInterfaceXml =
    "<Ui>\n<Frame name=\"UIParent\"><Size><AbsDimension x=\"1024\" y=\"768\"/></Size>"
    "<Anchors><Anchor point=\"TOPLEFT\"/></Anchors></Frame>\n"
    "<GameTooltip name=\"GameTooltip\" parent=\"UIParent\" hidden=\"true\"/>\n"
    "<Frame name=\"Watch\" parent=\"UIParent\"><Scripts>"
    "<OnLoad>this:RegisterEvent(\"BAG_UPDATE_COOLDOWN\"); this:RegisterEvent(\"SPELL_UPDATE_COOLDOWN\")</OnLoad>"
    "<OnEvent>Heard = (Heard or \"\") .. event .. \";\"</OnEvent>"
    "</Scripts></Frame>\n</Ui>\n";

// Packs each value into its given number of bytes, lowest byte first and without padding: {3301,
// 4} becomes E5 0C 00 00, and {0, 2} two zero bytes.
Bytes Fields(std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b;
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

WorldServerConfig World() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    std::vector<objwrite::Field> hero =
        objwrite::Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}});
    // A GUID fills two 32-bit fields, so slot 23 starts 46 fields after the first slot: the low
    // half goes at 46, the high half at 47.
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kCharm), 2 * 23});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kCharm >> 32), 2 * 23 + 1});
    w.Create(4, kHero, RoadPlace(0.0f, 0.0f, 0.0f), hero, 1);
    std::vector<objwrite::Field> charm = objwrite::Base(kCharm, 3, {{"OBJECT_FIELD_ENTRY", 9601}});
    // The item names the hero as its container, matching the slot fields that point the other way.
    for (const objwrite::Field& f : objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero)) {
        charm.push_back(f);
    }
    w.Create(1, kCharm, objwrite::Movement{}, charm);
    wc.replies[61] = {ServerMsg(169, w.Update())};
    // The layouts differ: here the item's GUID comes before the spell id, while the spell cooldown
    // below puts the spell id before the hero's GUID.
    wc.replies[kItemAsk] = {ServerMsg(SMSG_ITEM_COOLDOWN, Fields({{kCharm, 8}, {kCharmSpell, 4}}))};
    wc.replies[kCheatAsk] = {ServerMsg(SMSG_COOLDOWN_CHEAT, Fields({{kHero, 8}}))};
    wc.replies[kSpellAsk] = {ServerMsg(SMSG_SPELL_COOLDOWN, Fields({{kCharmSpell, 4}, {kHero, 8}, {0, 2}}))};
    return wc;
}

class SpellRefreshRoad : public tooltiptest::SmallInterfaceRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        StartInterface("Watch.xml", {{"Watch.xml", kInterfaceXml}});
    }
    void TearDown() override {
        // A test that stops before entering the world has no game to destroy. A loaded game goes
        // first, while the interface is still up.
        if (ClientIsGameLoaded()) {
            ClientDestroyGame(0, 0, 0);
        }
        StopInterface();
        WorldRoad::TearDown();
    }
    static std::string TakeHeard() {
        const char* text = nullptr;
        // The text is copied before Heard is cleared, so the result does not depend on the
        // script's own string. A nil Heard gives an empty string.
        std::string heard = FrameScript_GetVariable("Heard", &text) && text != nullptr ? text : "";
        FrameScript_Execute("Heard = nil", "test");
        return heard;
    }
};

TEST_F(SpellRefreshRoad, ItemCooldownsReachTheBagWindows) {
    ASSERT_FALSE(HasFatalFailure());
    SpellRec charm{};
    charm.m_ID = kCharmSpell;
    // The item cooldown message carries no duration, only the item and the spell; the spell's
    // record holds this one.
    charm.m_RecoveryTime = 5000;
    std::string error;
    DBCReloadTable(g_spellDB, {charm}, &error);
    RoadServers road(World());
    m_world = &road.world;
    ASSERT_NE(EnterGame(road), nullptr);
    ASSERT_TRUE(LogIn(kHero, [] { return OBJECT_PTR(kCharm) != nullptr; }));
    // Drops what login fired, so the first case starts from a nil Heard.
    TakeHeard();

    const std::pair<uint32_t, const char*> cases[] = {
        {kItemAsk, "SPELL_UPDATE_COOLDOWN;BAG_UPDATE_COOLDOWN;"},
        {kSpellAsk, "SPELL_UPDATE_COOLDOWN;"},
        {kCheatAsk, "SPELL_UPDATE_COOLDOWN;BAG_UPDATE_COOLDOWN;"},
    };
    for (auto [ask, heard] : cases) {
        SCOPED_TRACE(ask);
        Ask(ask);
        ASSERT_TRUE(Pump([] {
            const char* text = nullptr;
            return FrameScript_GetVariable("Heard", &text) && text != nullptr;
        }));
        // The wait above ends at the first event. Settling lets later ones arrive, so the spell
        // case can show that no BAG_UPDATE_COOLDOWN follows.
        Settle();
        EXPECT_EQ(TakeHeard(), heard);
    }
    DBCReloadTable(g_spellDB, {}, &error);
}

}  // namespace
