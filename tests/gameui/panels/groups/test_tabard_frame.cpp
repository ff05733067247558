// The guild tabard designer's frame over our own world server: the design
// cycled through its script methods (wrapping, steps too large, a bad index),
// whether the guild master may save, answered once the guild's record comes
// from the server (with TABARD_CANSAVE_CHANGED), the save request as the
// server receives it, and a member who is not the master refused with the
// game error and nothing sent.

#include <string>

#include "../../PanelRoad.h"
#include "gameui/GameUI.h"
#include "gameui/models/Models.h"
#include "gameui/panels/groups/PanelPetition.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000002F31ull;
constexpr uint64_t kVendor = 0xF130000000002F40ull;
constexpr uint32_t kGuild = 77;
constexpr uint32_t kGuildQuery = 84;
constexpr uint32_t kGuildReply = 85;
constexpr uint32_t kSaveTabard = 0x1EF;

Bytes World(uint32_t rank) {
    objwrite::UpdateWriter w;
    objwrite::Movement here, there;
    there.x = 2.0f;
    w.Create(4, kHero, here,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 100},
                             {"UNIT_FIELD_BYTES_0", 0x00000001},
                             {"PLAYER_GUILDID", kGuild},
                             {"PLAYER_GUILDRANK", rank},
                             {"PLAYER_FIELD_COINAGE", 250000}}),
             1);
    w.Create(3, kVendor, there, objwrite::Base(kVendor, 9, {{"UNIT_FIELD_HEALTH", 10}}));
    return ServerMsg(169, w.Update());
}

// The guild's record without a tabard, as the server answers a query.
Bytes GuildRecord() {
    Bytes b = Le({{kGuild, 4}});
    AppendText(b, "Lanternwrights");
    for (int i = 0; i < 10; ++i) {
        AppendText(b, i == 0 ? "Warden" : "");
    }
    for (int i = 0; i < 5; ++i) {
        Append(b, Le({{0xFFFFFFFFu, 4}}));
    }
    return ServerMsg(kGuildReply, b);
}

class TabardFrame : public PanelRoad {
protected:
    void Start(uint32_t rank) {
        WorldServerConfig wc;
        wc.characters = {{kHero, "Orlen", 12}};
        wc.replies[61] = {World(rank)};
        wc.replies[kGuildQuery] = {GuildRecord()};
        Connect(std::move(wc));
        StartInterface();
        DBCache_RegisterHandlers();
        StartGame();
        m_imports = GameUIImports();
        m_watcher.UnregisterAllScriptEvents();
        m_watcher.RegisterScriptEvent("TABARD_CANSAVE_CHANGED");
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kHero) != nullptr && OBJECT_PTR(kVendor) != nullptr; }));
        CGGameUI::SetInteractTarget(kVendor, 100.0f);
        m_frame = static_cast<CGTabardModelFrame*>(CGTabardModelFrame::Create(nullptr));
        m_frame->RegisterScriptObject("Designer");
        Take();
    }
    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->UnregisterScriptObject("Designer");
            delete m_frame;
            CGGameUI::SetInteractTarget(0, 0.0f);
            StopGame();
            DBCache_ClearHandlers();
            g_guildInfoCache.Clear();
            StopInterface();
        }
        PanelRoad::TearDown();
    }
    static std::string Answer(const std::string& call) {
        Run("Answer = nil");
        Run(("Answer = tostring(" + call + ")").c_str());
        const char* text = nullptr;
        return FrameScript_GetVariable("Answer", &text) ? text : "<none>";
    }
    // The emblem style and colour as the upper emblem's file name shows them.
    static std::string Emblem() { return Answer("Designer:GetUpperEmblemFileName()"); }

    CGTabardModelFrame* m_frame = nullptr;
    GAMEUIIMPORTS m_imports;
};

// The guild's answer that comes after the game ended reaches no one: the
// game's end took the interface's signal away (at the character screen the
// script host holds only the glue's handful of events, and the tabard's
// event is past them).
TEST_F(TabardFrame, AGuildAnswerAfterTheGameEndedIsDropped) {
    constexpr uint32_t kTabardEvent = 348;
    Start(0);
    EXPECT_EQ(Answer("Designer:CanSave()"), "nil");
    GameUISetImports(nullptr);
    m_watcher.UnregisterAllScriptEvents();
    m_watcher.RegisterScriptEvent(ScriptEventsNames()[kTabardEvent]);
    Take();
    ASSERT_TRUE(Pump([] { return g_guildInfoCache.GetRecord(int32_t(kGuild)) != nullptr; }));
    EXPECT_EQ(Take(), std::vector<std::string>{});
    // The road's own end follows.
    GameUISetImports(&m_imports);
}

TEST_F(TabardFrame, CyclesTheDesignAndSavesItAtTheVendor) {
    Start(0);
    // A guild without a tabard (its record not here yet): a random design in range.
    Run("Designer:InitializeTabardColors()");
    const int32_t values[5] = {170, 17, 6, 17, 51};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_GE(m_frame->Variation(i), 0);
        EXPECT_LT(m_frame->Variation(i), values[i]);
    }
    // From emblem style 0 and colour 3, step by step.
    const int32_t start[5] = {0, 3, 0, 0, 11};
    for (int32_t i = 0; i < 5; ++i) {
        const std::string call = "Designer:CycleVariation(" + std::to_string(i + 1) + ", " +
                                 std::to_string(start[i] - m_frame->Variation(uint32_t(i))) + ")";
        Run(call.c_str());
    }
    EXPECT_EQ(Emblem(), "Textures\\GuildEmblems\\Emblem_00_03_TU_U");
    struct Case {
        const char* call;
        const char* emblem;
    };
    const Case cases[] = {
        {"Designer:CycleVariation(1, -1)", "Textures\\GuildEmblems\\Emblem_169_03_TU_U"},
        {"Designer:CycleVariation(1, 2)", "Textures\\GuildEmblems\\Emblem_01_03_TU_U"},
        {"Designer:CycleVariation(1, 170)", "Textures\\GuildEmblems\\Emblem_01_03_TU_U"},
        {"Designer:CycleVariation(1, -171)", "Textures\\GuildEmblems\\Emblem_01_03_TU_U"},
        {"Designer:CycleVariation(2, -4.7)", "Textures\\GuildEmblems\\Emblem_01_16_TU_U"},
        {"Designer:CycleVariation(3, 6)", "Textures\\GuildEmblems\\Emblem_01_16_TU_U"},
        {"Designer:CycleVariation(1, 1e300)", "Textures\\GuildEmblems\\Emblem_01_16_TU_U"},
    };
    for (const Case& c : cases) {
        Run(c.call);
        EXPECT_EQ(Emblem(), c.emblem) << c.call;
    }
    EXPECT_EQ(m_frame->Variation(2), 0);
    EXPECT_EQ(Answer("Designer:GetLowerBackgroundFileName()"), "Textures\\GuildEmblems\\Background_11_TL_U");
    Take();
    Run("Designer:CycleVariation(0, 1)");
    Run("Designer:CycleVariation(6, 1)");
    Run("Designer:CycleVariation('x')");
    const std::vector<std::string> errors = Take();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Invalid variationIndex in CycleVariation"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Invalid variationIndex in CycleVariation"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Usage: CycleVariation(variationIndex, delta)"), std::string::npos) << errors[2];

    // The guild's record is asked for; once it comes the frame is told.
    EXPECT_EQ(Answer("Designer:CanSave()"), "nil");
    ASSERT_TRUE(Pump([] { return !Log().empty(); }));
    EXPECT_EQ(Take(), std::vector<std::string>{"TABARD_CANSAVE_CHANGED"});
    EXPECT_EQ(Answer("Designer:CanSave()"), "1");

    Run("Designer:Save()");
    const std::vector<Bytes> sent = WaitSent({kSaveTabard}, 1);
    Bytes design = Le({{kVendor, 8}});
    for (int32_t v : {1, 16, 0, 0, 11}) {
        Append(design, Le({{uint32_t(v), 4}}));
    }
    EXPECT_EQ(sent, std::vector<Bytes>{Request(kSaveTabard, design)});
    EXPECT_TRUE(Take().empty());
}

// The designer's preview shows the plain tabard while it is open; closing
// it turns the preview off and asks for the chest to be painted again.
TEST_F(TabardFrame, ClosingTheDesignerTurnsThePreviewOff) {
    Start(0);
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_EQ(hero->GetCharComponent(), nullptr);  // no model data here: a bare appearance of its own
    CCharacterComponent* look = CCharacterComponent::AllocComponent();
    hero->m_component = look;
    CGTabardCreationFrame::RegisterScriptFunctions();
    GameUIOpenTabardFrame(kVendor);
    EXPECT_TRUE(look->IsTabardPurchase());
    Run("CloseTabardCreation()");
    EXPECT_FALSE(look->IsTabardPurchase());
    EXPECT_EQ(look->DirtySections() & ((1u << SECTION_TU) | (1u << SECTION_TL)),
              (1u << SECTION_TU) | (1u << SECTION_TL));
    Take();
    CGTabardCreationFrame::UnregisterScriptFunctions();
}

TEST_F(TabardFrame, AMemberWhoIsNotTheMasterMayNotSave) {
    Start(3);
    Run("Designer:CanSave()");
    ASSERT_TRUE(Pump([] { return !Log().empty(); }));
    Take();
    EXPECT_EQ(Answer("Designer:CanSave()"), "nil");
    Run("Designer:Save()");
    EXPECT_EQ(Take(), std::vector<std::string>{"error 290"});
    EXPECT_TRUE(Sent({kSaveTabard}).empty());
}

}  // namespace
