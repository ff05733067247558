#include <gtest/gtest.h>

#include "GameUIRecorder.h"

// Without an interface every call does nothing and the queries answer their
// defaults; with one, events and errors arrive with their arguments.
TEST(GameUI, CallsReachTheInterfaceOnlyWhenItIsThere) {
    GameUISignalEvent(176, "%d%d", 12, 1);
    GameUIDisplayError(31);
    EXPECT_STREQ(GameUIGetText("LOOT_MONEY"), "LOOT_MONEY");
    EXPECT_EQ(GameUILockedTarget(), 0u);
    EXPECT_FALSE(GameUIIsPartyMember(7));

    GameUIRecorder recorder;
    GameUISignalEvent(176, "%d%u%s", -3, 4u, "player");
    GameUISignalEvent(286);
    GameUIDisplayError(283);
    GameUIDisplayError(3, "%s", "Thornwick");
    GameUIAddChatMessage("You feel rested.", 9);
    GameUISendUnitSignal(0x2a, 14);
    GameUITarget(0x51, 0);
    EXPECT_EQ(GameUILockedTarget(), 0x51u);
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"event 176 -3,4,player", "event 286", "error 283",
                                                        "error 3 Thornwick", "chat 9 You feel rested.", "unit 2a 14"}));
    EXPECT_EQ(recorder.Matching("error").size(), 2u);
}

// An empty entry answers the default its wrapper states, including those
// worked out without the interface, and writes no output it was not asked to.
TEST(GameUI, EmptyEntriesAnswerTheirDefaults) {
    GameUISetImports(nullptr);
    EXPECT_TRUE(GameUIHasControl());
    EXPECT_FALSE(GameUICameraCanTurnPlayer());
    EXPECT_FALSE(GameUIMouseDragMoving());
    EXPECT_FALSE(GameUILoadingScreenDrawing());
    EXPECT_FALSE(GameUIIsIgnored(5));
    EXPECT_EQ(GameUICursorFromName("Point"), 31);
    EXPECT_EQ(GameUIPluralIndex(3), 0u);
    EXPECT_EQ(GameUICastSpell(133, 0, 0), 0);
    EXPECT_EQ(GameUICreateShardVisual(nullptr, 1.0f, 10, 0, 0.0f), nullptr);
    EXPECT_EQ(GameUIFindText("LOOT_MONEY"), nullptr);
    EXPECT_EQ(GameUIFindGenderText("LOOT_MONEY", 0), nullptr);
    EXPECT_FALSE(GameUISetItemText(0x10, 0));
    EXPECT_FALSE(GameUISetMailObject(0x11));

    uint64_t item = 1, container = 2;
    int32_t slot = 3, itemId = 4;
    EXPECT_EQ(GameUIGetCursorItem(&item, &container, &slot, &itemId), uint32_t(CURSOR_EMPTY));
    EXPECT_EQ(item + container + uint64_t(slot) + uint64_t(itemId), 0u);
    uint32_t count = 9;
    EXPECT_EQ(GameUIUnlockSpells(&count), nullptr);
    EXPECT_EQ(count, 0u);
    count = 9;
    EXPECT_EQ(GameUILanguageSpells(&count), nullptr);
    EXPECT_EQ(count, 0u);
    uint64_t followed = 0x77;
    EXPECT_FALSE(GameUIActiveCamera(&followed));
    EXPECT_EQ(followed, 0x77u);
    char text[8];
    GameUIParseQuestText("Hail, $N", text, sizeof text, 0);
    EXPECT_STREQ(text, "Hail, $");

    // Only the text entry: the gender text falls back to the key's text for
    // gender 0 alone.
    static const char kText[] = "You loot";
    GAMEUIIMPORTS imports;
    imports.getText = [](const char*) { return kText; };
    GameUISetImports(&imports);
    EXPECT_STREQ(GameUIFindGenderText("LOOT_MONEY", 0), kText);
    EXPECT_EQ(GameUIFindGenderText("LOOT_MONEY", 3), nullptr);
    GameUISetImports(nullptr);
}

// A set entry answers for itself with the caller's arguments; the wrappers'
// own guards still hold around it.
TEST(GameUI, SetEntriesAnswerWithTheirArguments) {
    static int s_cameraAsked = 0;
    static std::vector<uint64_t> s_calls;
    s_cameraAsked = 0;
    s_calls.clear();
    GAMEUIIMPORTS imports;
    imports.hasControl = [] { return false; };
    imports.spellMinPoints = [](int32_t spell, uint32_t effect) { return spell * 10 + int32_t(effect); };
    imports.getGenderText = [](const char*, int gender) -> const char* { return gender == 3 ? "her" : nullptr; };
    imports.languageSpells = [](uint32_t* count) -> const int32_t* {
        *count = 5;
        return nullptr;
    };
    imports.activeCamera = [](uint64_t* target) {
        ++s_cameraAsked;
        *target = 0x42;
        return true;
    };
    imports.registerFadeoutModel = [](uint64_t object, HMODEL__*, uint8_t) { s_calls.push_back(object); };
    GameUISetImports(&imports);

    EXPECT_FALSE(GameUIHasControl());
    EXPECT_EQ(GameUISpellMinPoints(7, 2), 72);
    EXPECT_STREQ(GameUIFindGenderText("PRONOUN", 3), "her");
    EXPECT_EQ(GameUIFindGenderText("PRONOUN", 0), nullptr);
    uint32_t count = 0;
    EXPECT_EQ(GameUILanguageSpells(&count), nullptr);
    EXPECT_EQ(count, 0u) << "no spells, no count";
    uint64_t followed = 0;
    EXPECT_TRUE(GameUIActiveCamera(&followed));
    EXPECT_EQ(followed, 0x42u);
    // Without a target entry the camera is not asked at all.
    s_cameraAsked = 0;
    GameUISetCameraTarget(0x99);
    EXPECT_EQ(s_cameraAsked, 0);
    GameUIRegisterFadeoutModel(0x31, nullptr, 128);
    GameUIRegisterFadeoutModel(0x32, reinterpret_cast<HMODEL__*>(&s_calls), 128);
    EXPECT_EQ(s_calls, std::vector<uint64_t>{0x32});
    GameUISetImports(nullptr);
}
