// The character list as the selection screen keeps it: at most a realm's
// ten characters, a level of 0 shown as 1, the selection of the character
// that last entered the world from the same account; the most rested and
// most exhausted rest states; the pet's scale on the stand.

#include "GlueFixture.h"

#include "db/ClientDB.h"
#include "tests/db/DbTestUtil.h"

using namespace gluetest;

namespace {

std::vector<CHARACTER_INFO> s_listed;

int Enumerate(CHARACTERENUMPROC fcn, void* user) {
    for (const CHARACTER_INFO& info : s_listed) {
        fcn(&info, user);
    }
    return 1;
}

class GlueSelection : public GlueTest {};

TEST_F(GlueSelection, TheListHoldsTenAndSelectsTheLastCharacterOfTheAccount) {
    RunGlueSession([] {
        GLUESERVICES services = GlueServices();
        services.enumerateCharacters = Enumerate;
        GlueSetServices(&services);
        s_listed.assign(12, CHARACTER_INFO{});
        for (size_t i = 0; i < s_listed.size(); ++i) {
            s_listed[i].guid = 0x100 + i;
            QStrPrintf(s_listed[i].name, sizeof s_listed[i].name, "Crew%u", unsigned(i));
            s_listed[i].level = uint8_t(i);
        }
        struct Case {
            const char* lastAccount;
            uint32_t lastCharacter;
            size_t listed;
            int32_t selected;
        };
        const Case cases[] = {
            {"PLAYER", 7, 12, 7},
            {"PLAYER", 7, 3, 0},   // not below the list's length
            {"OTHER", 2, 12, 0},   // another account's
            {"player", 2, 12, 2},  // the account ignoring case
        };
        QStrCopy(CGlueMgr::m_accountName, "PLAYER", sizeof CGlueMgr::m_accountName);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.lastAccount);
            std::vector<CHARACTER_INFO> all = s_listed;
            s_listed.resize(c.listed);
            QRegSaveString("Vaelmoor\\Client", "LastAccount", 0, c.lastAccount);
            QRegSaveValue("Vaelmoor\\Client", "LastCharacter", 0, c.lastCharacter);
            ClearGlueLog();
            CCharacterSelection::UpdateCharacterList();
            s_listed = all;
            EXPECT_EQ(CCharacterSelection::Count(), c.listed < 10 ? c.listed : 10u);
            EXPECT_EQ(CCharacterSelection::m_selectionIndex, c.selected);
            char seen[128];
            QStrPrintf(seen, sizeof seen, "UPDATE_SELECTED_CHARACTER %d nil\nCHARACTER_LIST_UPDATE nil nil\n",
                       int(c.selected + 1));
            EXPECT_EQ(GlueLog().rfind(seen, 0), 0u) << GlueLog();
        }
        // A level of 0 is shown as 1; the script sees the list.
        ClearGlueLog();
        FrameScript_Execute("GlueNote(GetNumCharacters(), GetCharacterInfo(1)) GlueNote(GetCharacterInfo(11))", "test");
        EXPECT_EQ(GlueLog(), "10 Crew0   1 nil \nnil nil nil 0 nil nil\n");
        // Selecting outside the list selects the first, also for an index
        // whose 0-based value no int holds.
        for (const char* index : {"99", "0", "-2147483648", "-1e300", "4294967297"}) {
            ClearGlueLog();
            FrameScript_Execute((std::string("SelectCharacter(") + index + ") GlueNote(GetCharacterInfo(" + index +
                                 "))")
                                    .c_str(),
                                "test");
            EXPECT_EQ(GlueLog(), "UPDATE_SELECTED_CHARACTER 1 nil\nnil nil nil 0 nil nil\n") << index;
        }
        CCharacterSelection::ClearList();
        GlueSetServices(nullptr);
    });
}

TEST(GlueSelectionTables, TheMostRestedAndMostExhaustedStates) {
    Reload(g_exhaustionDB, {{1, 0, 0.5f, {}, {}, 0},
                            {2, 0, 2.0f, {}, {}, 0},
                            {3, 0, 1.0f, {}, {}, 0},
                            {4, 0, 2.0f, {}, {}, 0},
                            {5, 0, 0.5f, {}, {}, 0}});
    CCharacterSelection::InitExhaustionAnims();
    // Among equal values the record nearest the end wins.
    EXPECT_EQ(CCharacterSelection::m_mostRested, 4);
    EXPECT_EQ(CCharacterSelection::m_mostExhausted, 5);
    // More than 32 rows are not walked at all: no state is posed.
    std::vector<ExhaustionRec> many;
    for (int32_t i = 0; i < 33; ++i) {
        many.push_back({i + 1, 0, float(i + 1), {}, {}, 0});
    }
    Reload(g_exhaustionDB, many);
    CCharacterSelection::InitExhaustionAnims();
    EXPECT_EQ(CCharacterSelection::m_mostRested, 0);
    EXPECT_EQ(CCharacterSelection::m_mostExhausted, 0);
    g_exhaustionDB.Free();
}

TEST(GlueSelectionTables, ThePetScaleByFamilyAndLevel) {
    struct Case {
        float display, minScale;
        int32_t minLevel;
        float maxScale;
        int32_t maxLevel;
        uint32_t level;
        float scale;
    };
    const Case cases[] = {
        {0.5f, 0.6f, 10, 1.2f, 40, 5, 0.6f},   // below the minimum level
        {0.5f, 0.6f, 10, 1.2f, 40, 25, 0.9f},  // half way
        {0.5f, 0.6f, 10, 1.2f, 40, 60, 1.2f},  // at most the maximum
        {1.5f, 0.6f, 10, 1.2f, 40, 60, 1.5f},  // the display's when larger
        {0.5f, 0.8f, 20, 1.4f, 20, 30, 0.8f},  // equal levels: the minimum scale
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(CharacterSelectionPetScale(c.display, c.minScale, c.minLevel, c.maxScale, c.maxLevel, c.level),
                        c.scale)
            << c.level;
    }
}

}  // namespace

namespace {

std::vector<int> s_errorCodes;

// A character whose login the server disabled does not enter the world:
// the selection screen says why and nothing is loaded or remembered; the
// next character enters.
TEST_F(GlueSelection, ACharacterWhoseLoginIsDisabledDoesNotEnterTheWorld) {
    RunGlueSession([] {
        GLUESERVICES services = GlueServices();
        services.enumerateCharacters = Enumerate;
        services.isConnected = [] { return true; };
        services.getErrorToken = [](int code) -> const char* {
            s_errorCodes.push_back(code);
            return code == 54 ? "CHAR_LOGIN_DISABLED" : "OTHER_ERROR";
        };
        GlueSetServices(&services);
        s_errorCodes.clear();
        s_listed.assign(2, CHARACTER_INFO{});
        QStrCopy(s_listed[0].name, "Barred", sizeof s_listed[0].name);
        s_listed[0].flags = 4;
        QStrCopy(s_listed[1].name, "Welcome", sizeof s_listed[1].name);
        QStrCopy(CGlueMgr::m_accountName, "PLAYER", sizeof CGlueMgr::m_accountName);
        QRegSaveValue("Vaelmoor\\Client", "LastCharacter", 0, 9);
        CCharacterSelection::UpdateCharacterList();
        const uint32_t idle = CGlueMgr::m_idleState;
        ClearGlueLog();
        FrameScript_Execute("SelectCharacter(1) EnterWorld()", "test");
        EXPECT_NE(GlueLog().find("OPEN_STATUS_DIALOG OKAY Shore leave cancelled\n"), std::string::npos) << GlueLog();
        EXPECT_EQ(s_errorCodes, std::vector<int>{54});
        EXPECT_EQ(CGlueMgr::m_idleState, idle);
        uint32_t last = 0;
        EXPECT_TRUE(QRegLoadValue("Vaelmoor\\Client", "LastCharacter", 0, &last));
        EXPECT_EQ(last, 9u);
        FrameScript_Execute("SelectCharacter(2) EnterWorld()", "test");
        EXPECT_EQ(CGlueMgr::m_idleState, 7u);
        EXPECT_TRUE(QRegLoadValue("Vaelmoor\\Client", "LastCharacter", 0, &last));
        EXPECT_EQ(last, 1u);
        CGlueMgr::m_idleState = idle;
        CCharacterSelection::ClearList();
        GlueSetServices(nullptr);
    });
}

}  // namespace
