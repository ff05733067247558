// The creation screen's name check: each name gives the status dialog the
// text of its result (the status codes 55 to 62 of the name rules), or, when
// the rules accept it, the creation request.

#include "GlueFixture.h"

#include "db/ClientDB.h"
#include "tests/db/DbTestUtil.h"

using namespace gluetest;

namespace {

class GlueNames : public GlueTest {
protected:
    static void SetUpTestSuite() {
        GlueTest::SetUpTestSuite();
        Reload(g_namesProfanityDB, {{1, "darn"}});
        Reload(g_namesReservedDB, {{1, "Harbourmaster"}});
        ValidateNameInitialize();
    }
    static void TearDownTestSuite() {
        ValidateNameDestroy();
        g_namesProfanityDB.Free();
        g_namesReservedDB.Free();
    }
    void SetUp() override {
        GlueTest::SetUp();
        // The client's own rules, as the client's imports answer them.
        NETIMPORTS imports = NetImports();
        imports.validateName = [](const char* name) {
            return int(ValidateCharacterName(int32_t(CURRENT_LANGUAGE), name));
        };
        NetSetImports(&imports);
    }
};

TEST_F(GlueNames, EachRuleShowsItsTextAndOnlyAcceptedNamesAreSent) {
    struct Case {
        uint32_t locale;
        const char* name;
        const char* seen;  // empty: the request goes out
    };
    const Case cases[] = {
        {0, "", "Name the sailor"},
        {0, "A", "Too short a name"},
        {0, "Ab", ""},
        {0, "Abcdefghijkl", ""},
        {0, "Abcdefghijklm", "Too long a name"},
        {0, "Red Fox", "Letters only"},
        {0, "Tams1n", "Letters only"},
        {0, "\xEA\xB0\x80\xEA\xB0\x81", "Letters only"},  // Hangul outside its locale
        {1, "A\xEA\xB0\x80", "One alphabet only"},
        {1, "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81", ""},
        {1,
         "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x80",
         "Too long a name"},
        {0, "Mydarnname", "Mind your tongue"},
        {0, "Darnabcdefghijklm", "Mind your tongue"},  // profane before too long
        {0, "HARBOURMASTER", "That name is taken"},
        {0, "Ab\xC3", "Unreadable name"},
        // The letter ranges end short of the thorns and the sharp s, and
        // take in the multiplication and division signs.
        {0, "\xC3\x80rne", ""},
        {0, "Ab\xC3\x97", ""},
        {0, "Ab\xC3\xB7", ""},
        {0, "Ab\xC3\xBF", ""},
        {0, "Ab\xC3\x9E", "Letters only"},
        {0, "Ab\xC3\x9F", "Letters only"},
        {0, "O'Hara", "Letters only"},
    };
    RunGlueSession([&] {
        std::vector<std::string> sent;
        GLUESERVICES services = GlueServices();
        static std::vector<std::string>* s_sent = nullptr;
        s_sent = &sent;
        services.characterCreate = [](const CHARACTER_CREATE_INFO& info) {
            s_sent->push_back(info.name);
            return 1;
        };
        GlueSetServices(&services);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CURRENT_LANGUAGE = c.locale;
            CGlueMgr::m_idleState = 0;
            sent.clear();
            ClearGlueLog();
            CCharacterCreation::CreateCharacter(c.name);
            if (c.seen[0] != '\0') {
                EXPECT_EQ(GlueLog(), "OPEN_STATUS_DIALOG OKAY " + std::string(c.seen) + "\n");
                EXPECT_TRUE(sent.empty());
                EXPECT_EQ(CGlueMgr::m_idleState, 0u);
            } else {
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0], c.name);
                EXPECT_EQ(CGlueMgr::m_idleState, 5u);
            }
        }
        // A name that is no text at all is the empty name.
        CGlueMgr::m_idleState = 0;
        ClearGlueLog();
        CCharacterCreation::CreateCharacter(nullptr);
        EXPECT_EQ(GlueLog(), "OPEN_STATUS_DIALOG OKAY Name the sailor\n");
        CURRENT_LANGUAGE = 0;
        CGlueMgr::m_idleState = 0;
        GlueSetServices(nullptr);
    });
}

}  // namespace
