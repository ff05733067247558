// The glue manager's idle state machine against client services of the
// test's own: for each state, what the services report gives the next
// state, what the glue scripts see and what the glue asks of the services;
// and the status dialog's button in each state.

#include "GlueFixture.h"

#include <filesystem>
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "net/NetClient.h"

using namespace gluetest;

namespace {

struct Reported {
    ZYNCS_OPS op = COP_NONE;
    const char* text = "";
    int result = 0;
    int code = 0;
    bool complete = false;
    bool connected = false;
};
Reported s_reported;
std::string s_calls;

void Call(const char* name) { s_calls += s_calls.empty() ? name : std::string(" ") + name; }

const char* Token(int code) {
    switch (code) {
        case 2: return "RESPONSE_CANCELLED";
        case 13: return "AUTH_FAILED";
        case 27: return "AUTH_WAIT_QUEUE";
        case 39: return "CHAR_CREATE_IN_PROGRESS";
        case 45: return "CHAR_DELETE_IN_PROGRESS";
        case 54: return "CHAR_LOGIN_DISABLED";
        default: return nullptr;
    }
}

const GLUESERVICES kFake = {
    [](const char* account, const char*) {
        Call(("logon " + std::string(account)).c_str());
        return 1;
    },
    [] { Call("logoff"); },
    [] {
        Call("connect");
        return 1;
    },
    [](const char*, const char*, int, uint32_t) { Call("accountLogin"); },
    [] { return s_reported.connected; },
    [] {
        Call("disconnect");
        return true;
    },
    [] {
        Call("getCharacterList");
        return 1;
    },
    [](CHARACTERENUMPROC, void*) { return 1; },
    [](const CHARACTER_CREATE_INFO&) {
        Call("characterCreate");
        return 1;
    },
    [](uint64_t) {
        Call("characterDelete");
        return 1;
    },
    [](uint64_t, uint32_t, const float*) {
        Call("characterLogin");
        return 1;
    },
    [](ZYNCS_OPS& op, const char*& text, int& result, int& code) {
        op = s_reported.op;
        text = s_reported.text;
        result = s_reported.result;
        code = s_reported.code;
        return s_reported.complete;
    },
    Token,
    [] { Call("cancel"); },
    [] { Call("cleanup"); },
    [](ClientConnection*) { return true; },
    [] { Call("disconnected"); },
    [] { return "PLAYER"; },
    [] {
        Call("getRealmList");
        return 1;
    },
    [] { return 0; },
    [](int) { return static_cast<const REALM_INFO*>(nullptr); },
    [](const char*, int) {
        Call("selectRealm");
        return 1;
    },
};

struct IDLECASE {
    const char* name;
    uint32_t state;
    int32_t loginState;  // reported by the login link first; -1 none
    int32_t loginResult;
    ZYNCS_OPS op;
    const char* text;
    int result;
    int code;
    bool complete;
    const char* screen;  // the screen the scripts declared current
    uint32_t next;
    const char* seen;  // the glue events the scripts saw, one per line
    const char* calls;
};

const IDLECASE kIdle[] = {
    {"idle", 0, -1, -1, COP_CONNECT, "x", 1, 0, true, "login", 0, "", ""},
    {"login connecting", 1, 1, 0, COP_NONE, "", 0, 0, false, "login", 1,
     "OPEN_STATUS_DIALOG CANCEL Reaching the harbour\n", ""},
    {"login refused", 1, 5, 7, COP_NONE, "", 0, 0, false, "login", 0, "OPEN_STATUS_DIALOG OKAY No such sailor\n",
     "logoff"},
    {"login authenticated", 1, 4, 0, COP_NONE, "", 0, 0, false, "login", 2,
     "OPEN_STATUS_DIALOG CANCEL Papers in order\n", "connect"},
    {"connect running", 2, -1, -1, COP_CONNECT, "", 0, 0, false, "login", 2, "UPDATE_STATUS_DIALOG  nil\n", ""},
    {"connected", 2, -1, -1, COP_CONNECT, "Moored", 1, 0, true, "login", 2, "UPDATE_STATUS_DIALOG Moored nil\n",
     "accountLogin"},
    {"authenticated", 2, -1, -1, COP_AUTHENTICATE, "Welcome", 1, 12, true, "login", 0,
     "UPDATE_STATUS_DIALOG Welcome nil\nUPDATE_SELECTED_CHARACTER 1 nil\nSET_GLUE_SCREEN charselect nil\n", ""},
    {"queued", 2, -1, -1, COP_WAIT_QUEUE, "Waiting at the quay", 1, 27, false, "login", 2,
     "UPDATE_STATUS_DIALOG Waiting at the quay\nUnknown time at the quay nil\n", ""},
    {"cancelled", 2, -1, -1, COP_CONNECT, "Cast off", 0, 2, true, "login", 0,
     "UPDATE_STATUS_DIALOG Cast off nil\nOPEN_STATUS_DIALOG OKAY Cast off\nUPDATE_SELECTED_CHARACTER 1 "
     "nil\nSET_GLUE_SCREEN charselect nil\n",
     "disconnect"},
    {"refused on charselect", 2, -1, -1, COP_AUTHENTICATE, "Papers refused", 0, 13, true, "charselect", 0,
     "UPDATE_STATUS_DIALOG Papers refused nil\nOPEN_STATUS_DIALOG OKAY Papers refused\nSET_GLUE_SCREEN login nil\n",
     ""},
    {"refused on login", 2, -1, -1, COP_AUTHENTICATE, "Papers refused", 0, 13, true, "login", 0,
     "UPDATE_STATUS_DIALOG Papers refused nil\nOPEN_STATUS_DIALOG OKAY Papers refused\n", ""},
    {"list arrived", 3, -1, -1, COP_GET_CHARACTERS, "Crew counted", 1, 37, true, "charselect", 0,
     "UPDATE_STATUS_DIALOG Crew counted nil\nCLOSE_STATUS_DIALOG nil nil\nUPDATE_SELECTED_CHARACTER 1 "
     "nil\nCHARACTER_LIST_UPDATE nil nil\n",
     ""},
    {"list failed", 3, -1, -1, COP_GET_CHARACTERS, "No crew", 0, 38, true, "charselect", 0,
     "UPDATE_STATUS_DIALOG No crew nil\nOPEN_STATUS_DIALOG OKAY No crew\n", ""},
    {"realms arrived", 4, -1, -1, COP_GET_REALMS, "Charted", 1, 0, true, "charselect", 0,
     "UPDATE_STATUS_DIALOG Charted nil\nCLOSE_STATUS_DIALOG nil nil\nOPEN_REALM_LIST nil nil\n", ""},
    {"created", 5, -1, -1, COP_CREATE_CHARACTER, "Signed on", 1, 40, true, "charcreate", 0,
     "UPDATE_STATUS_DIALOG Signed on nil\nCLOSE_STATUS_DIALOG nil nil\nSELECT_LAST_CHARACTER nil "
     "nil\nSET_GLUE_SCREEN charselect nil\n",
     ""},
    {"creation running", 5, -1, -1, COP_CREATE_CHARACTER, "Signing on", 0, 39, false, "charcreate", 5,
     "UPDATE_STATUS_DIALOG Signing on nil\n", ""},
    {"delete failed", 6, -1, -1, COP_DELETE_CHARACTER, "Still aboard", 0, 48, true, "charselect", 3,
     "UPDATE_STATUS_DIALOG Still aboard nil\nUPDATE_SELECTED_CHARACTER 1 nil\nOPEN_STATUS_DIALOG CANCEL Counting "
     "the crew\n",
     "getCharacterList"},
    {"entering before the loading screen", 7, -1, -1, COP_NONE, "", 0, 0, false, "charselect", 7, "", ""},
    {"refused character", 8, -1, -1, COP_LOGIN_CHARACTER, "Shore leave cancelled", 0, 54, true, "charselect", 8,
     "OPEN_STATUS_DIALOG OKAY Shore leave cancelled\n", ""},
    {"patch", 9, -1, -1, COP_NONE, "", 0, 0, false, "login", 0, "", ""},
};

struct CLICKCASE {
    uint32_t state;
    uint32_t next;
    const char* seen;
    const char* calls;
};

const CLICKCASE kClicks[] = {
    {0, 0, "", "cleanup"},
    {1, 0, "", "logoff"},
    {2, 2, "", "cancel"},
    {3, 0, "SET_GLUE_SCREEN login nil\n", "cancel"},
    {4, 0, "", "cancel"},
    {5, 0, "", "cancel"},
    {6, 0, "", "cancel"},
    {7, 0, "", "cancel"},
    {8, 3, "OPEN_STATUS_DIALOG CANCEL Counting the crew\n", "getCharacterList"},
    {9, 9, "", ""},
};

class GlueIdle : public GlueTest {};

TEST_F(GlueIdle, EachStateOnWhatTheServicesReport) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        // The scripts' own answer to the character screen (asking for the
        // list) is the road's business, not this table's.
        FrameScript_Execute("GlueAskForList = nil", "test");
        for (const IDLECASE& c : kIdle) {
            SCOPED_TRACE(c.name);
            CGlueMgr::m_idleState = 0;
            if (c.loginState >= 0) {
                CGlueMgr::m_lastLoginState = -1;
                CGlueMgr::LoginServerResult(c.loginState, c.loginResult, nullptr);
            }
            CGlueMgr::UpdateCurrentScreen(c.screen);
            s_reported = {c.op, c.text, c.result, c.code, c.complete, false};
            CGlueMgr::m_idleState = c.state;
            ClearGlueLog();
            s_calls.clear();
            CGlueMgr::Idle(nullptr, nullptr);
            EXPECT_EQ(CGlueMgr::m_idleState, c.next);
            EXPECT_EQ(GlueLog(), c.seen);
            EXPECT_EQ(s_calls, c.calls);
            // Only the cancelled connect asks for the disconnect it causes,
            // so that no DISCONNECTED_FROM_SERVER follows it.
            EXPECT_EQ(CGlueMgr::m_disconnectPending, std::string(c.name) == "cancelled" ? 1 : 0);
            CGlueMgr::m_disconnectPending = 0;
            CGlueMgr::m_authenticated.store(0);
        }
    });
}

// The world server's welcome remembers the account; another account than
// the one that last entered the world forgets the last character, the
// same account (in any case) keeps it.
TEST_F(GlueIdle, TheWelcomeRemembersTheAccountAndForgetsAnotherAccountsCharacter) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        FrameScript_Execute("GlueAskForList = nil", "test");
        struct Case {
            const char* lastAccount;
            uint32_t lastCharacter;
        };
        for (const Case& c : {Case{"DECKHAND", 0}, Case{"sailor", 3}}) {
            SCOPED_TRACE(c.lastAccount);
            QRegSaveString("Vaelmoor\\Client", "AccountName", 0, "");
            QRegSaveString("Vaelmoor\\Client", "LastAccount", 0, c.lastAccount);
            QRegSaveValue("Vaelmoor\\Client", "LastCharacter", 0, 3);
            QStrCopy(CGlueMgr::m_accountName, "SAILOR", sizeof CGlueMgr::m_accountName);
            s_reported = {COP_AUTHENTICATE, "Welcome", 1, 12, true, false};
            CGlueMgr::m_idleState = 2;
            CGlueMgr::Idle(nullptr, nullptr);
            EXPECT_EQ(CGlueMgr::m_idleState, 0u);
            char account[65] = {};
            EXPECT_TRUE(QRegLoadString("Vaelmoor\\Client", "AccountName", 0, account, sizeof account));
            EXPECT_STREQ(account, "SAILOR");
            uint32_t last = 99;
            EXPECT_TRUE(QRegLoadValue("Vaelmoor\\Client", "LastCharacter", 0, &last));
            EXPECT_EQ(last, c.lastCharacter);
        }
    });
}

// In the queue the dialog counts whole minutes from one minute left; less
// than a minute is the seconds text. The clock stands still meanwhile.
TEST_F(GlueIdle, TheQueueLineCountsWholeMinutesFromOneMinuteLeft) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        struct Case {
            int32_t remaining;
            const char* seen;
        };
        const Case cases[] = {
            {60000, "UPDATE_STATUS_DIALOG At the quay\nAbout 1 minutes at the quay nil\n"},
            {59999, "UPDATE_STATUS_DIALOG At the quay\nUnder a minute at the quay nil\n"},
            {179999, "UPDATE_STATUS_DIALOG At the quay\nAbout 2 minutes at the quay nil\n"},
        };
        static uint64_t s_frozen = 0;
        s_frozen = uint64_t(OsGetAsyncTimeMsPrecise()) * 1000;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.remaining);
            OsTimeSetMonotonicSource([] { return s_frozen; });
            CGlueMgr::m_queueTime[0] = OsGetAsyncTimeMsPrecise();
            CGlueMgr::m_estimatedWaitTime = c.remaining;
            s_reported = {COP_WAIT_QUEUE, "At the quay", 1, 27, false, false};
            CGlueMgr::m_idleState = 2;
            ClearGlueLog();
            CGlueMgr::Idle(nullptr, nullptr);
            OsTimeSetMonotonicSource(nullptr);
            EXPECT_EQ(GlueLog(), c.seen);
        }
        CGlueMgr::ClearQueueStats();
        CGlueMgr::m_idleState = 0;
    });
}

// The profile beside the install names the region, and the language and
// country whose joined first four letters pick the locale, ignoring case;
// a join that matches no locale keeps the first.
TEST_F(GlueIdle, TheProfileNamesTheRegionAndTheLocale) {
    std::filesystem::path root = m_root.Path();
    std::filesystem::copy(std::filesystem::path(GLUE_TEST_INSTALL), root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    QFile::SetBasePath(m_root.Path().c_str());
    struct Case {
        const char* language;
        const char* country;
        int32_t region;
        int32_t locale;
    };
    const Case cases[] = {{"de", "de", 2, 3}, {"English", "US", 1, 0}, {"ko", "KR", 3, 1}, {"fr", "FRA", 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        testsupport::WriteBytes((root / "Zyn.ini").string(), std::string("[Zyn Config]\nRegion=") +
                                                                 std::to_string(c.region) + "\nLanguage=" + c.language +
                                                                 "\nCountry=" + c.country + "\n");
        QFile::RebuildHash();
        CGlueMgr::m_locale = 0;
        CGlueMgr::m_region = 0;
        RunGlueSession([&c] {
            EXPECT_EQ(CGlueMgr::m_region, c.region);
            EXPECT_EQ(CGlueMgr::m_locale, c.locale);
            EXPECT_EQ(int32_t(CURRENT_LANGUAGE), c.locale);
        });
    }
    CGlueMgr::m_locale = 0;
    CURRENT_LANGUAGE = 0;
}

// The login link's reports go to the connection log by name, an unknown
// state or result by its number.
TEST_F(GlueIdle, TheLoginReportsAreLoggedByName) {
    RunGlueSession([] {
        CGlueMgr::LoginServerResult(LOGIN_STATE_FAILED, LOGIN_UNKNOWN_ACCOUNT, "no such sailor");
        CGlueMgr::LoginServerResult(77, 16, nullptr);
        CGlueMgr::m_idleState = 0;
    });
    const std::string log =
        testsupport::ReadBytes((std::filesystem::path(m_root.Path()) / "Logs/connection.log").string());
    EXPECT_NE(log.find("HERALD: state: LOGIN_STATE_FAILED result: LOGIN_UNKNOWN_ACCOUNT no such sailor\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HERALD: state: 77 result: 16 \n"), std::string::npos) << log;
}

// A refused connect names its cause (the server down), then the end of the
// link adds the generic failure: the dialog shows the cause, and the next
// attempt that fails for no named cause shows the generic text again.
TEST_F(GlueIdle, AFailedConnectShowsItsOwnCause) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        CGlueMgr::m_acceptedTOS = 1;
        for (const char* shown : {"No harbour in sight", "The gangway stayed up"}) {
            SCOPED_TRACE(shown);
            CGlueMgr::m_idleState = 0;
            CGlueMgr::LoginServerLogin("newcomer", "welcome");
            ASSERT_EQ(CGlueMgr::m_idleState, 1u);
            if (shown[0] == 'N') {
                CGlueMgr::LoginServerResult(LOGIN_STATE_FAILED, LOGIN_SERVER_DOWN, nullptr);
                CGlueMgr::LoginServerResult(LOGIN_STATE_DISCONNECTED, LOGIN_OK, nullptr);
            }
            CGlueMgr::LoginServerResult(LOGIN_STATE_FAILED, LOGIN_FAILED, nullptr);
            ClearGlueLog();
            CGlueMgr::Idle(nullptr, nullptr);
            EXPECT_EQ(GlueLog(), std::string("OPEN_STATUS_DIALOG OKAY ") + shown + "\n");
        }
        CGlueMgr::m_idleState = 0;
    });
}

// The idle pass reports the services' status every pass; the scripts are
// told a status text once, again only when it changes or after another
// event (which may have changed the dialog).
TEST_F(GlueIdle, AnUnchangedStatusIsSignalledOnce) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        ClearGlueLog();
        CGlueMgr::m_idleState = 2;
        for (const char* text : {"Rowing", "Rowing", "Rowing out", "Rowing out", "*", "Rowing out"}) {
            if (text[0] == '*') {
                GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "CANCEL", "Rowing out");
                continue;
            }
            s_reported = {COP_CONNECT, text, 0, 0, false, false};
            CGlueMgr::Idle(nullptr, nullptr);
        }
        EXPECT_EQ(GlueLog(),
                  "UPDATE_STATUS_DIALOG Rowing nil\nUPDATE_STATUS_DIALOG Rowing out nil\n"
                  "OPEN_STATUS_DIALOG CANCEL Rowing out\nUPDATE_STATUS_DIALOG Rowing out nil\n");
        CGlueMgr::m_idleState = 0;
    });
}

TEST_F(GlueIdle, TheStatusDialogButtonInEachState) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        for (const CLICKCASE& c : kClicks) {
            SCOPED_TRACE(c.state);
            CGlueMgr::m_idleState = c.state;
            ClearGlueLog();
            s_calls.clear();
            CGlueMgr::StatusDialogClick();
            EXPECT_EQ(CGlueMgr::m_idleState, c.next);
            EXPECT_EQ(GlueLog(), c.seen);
            EXPECT_EQ(s_calls, c.calls);
        }
        CGlueMgr::m_idleState = 0;
    });
}

// What a world-server disconnect shows, by the state it came in and what
// the services report: a connection attempt that failed shows its own text
// in place of the disconnect event; a disconnect the client asked for shows
// nothing, or connects to the new realm.
struct DISCONNECTCASE {
    const char* name;
    uint32_t state;
    bool asked;
    bool reconnect;
    Reported reported;
    uint32_t next;
    const char* seen;
    const char* calls;
};

const DISCONNECTCASE kDisconnects[] = {
    {"a failed connection attempt", 2, false, false, {COP_CONNECT, "Nobody at the quay", 0, 3, true}, 0,
     "OPEN_STATUS_DIALOG OKAY Nobody at the quay\n", "disconnected"},
    {"a failed authentication", 2, false, false, {COP_AUTHENTICATE, "Papers refused", 0, 13, true}, 0,
     "OPEN_STATUS_DIALOG OKAY Papers refused\n", "disconnected"},
    {"a connection attempt still running", 2, false, false, {COP_CONNECT, "", 0, 0, false}, 0,
     "DISCONNECTED_FROM_SERVER nil nil\n", "disconnected"},
    {"an attempt that succeeded", 2, false, false, {COP_AUTHENTICATE, "Welcome", 1, 12, true}, 0,
     "DISCONNECTED_FROM_SERVER nil nil\n", "disconnected"},
    {"a failure reported in another state", 3, false, false, {COP_GET_CHARACTERS, "No crew", 0, 38, true}, 0,
     "DISCONNECTED_FROM_SERVER nil nil\n", "disconnected"},
    {"asked for by the client", 2, true, false, {COP_CONNECT, "Cast off", 0, 2, true}, 0, "", ""},
    {"asked for by a realm change", 0, true, true, {COP_NONE, "", 0, 0, false}, 2, "OPEN_STATUS_DIALOG CANCEL nil\n",
     "connect"},
};

TEST_F(GlueIdle, AWorldDisconnectShowsTheFailedConnectionsText) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        for (const DISCONNECTCASE& c : kDisconnects) {
            SCOPED_TRACE(c.name);
            CGlueMgr::m_idleState = c.state;
            CGlueMgr::m_disconnectPending = c.asked;
            CGlueMgr::m_reconnect = c.reconnect;
            s_reported = c.reported;
            ClearGlueLog();
            s_calls.clear();
            // The world connection's notice, through the table the glue
            // manager gave the network layer.
            NetImports().netDisconnectHandler(nullptr);
            EXPECT_EQ(CGlueMgr::m_idleState, c.next);
            EXPECT_EQ(GlueLog(), c.seen);
            EXPECT_EQ(s_calls, c.calls);
            EXPECT_EQ(CGlueMgr::m_disconnectPending, 0);
            EXPECT_EQ(CGlueMgr::m_reconnect, 0);
        }
        CGlueMgr::m_idleState = 0;
    });
}

// The log-on's own checks before anything is asked of the login server.
TEST_F(GlueIdle, LogOnNeedsTheTermsANameAndAPassword) {
    RunGlueSession([] {
        GlueSetServices(&kFake);
        struct Case {
            bool accepted;
            uint32_t state;
            const char* account;
            const char* password;
            uint32_t next;
            const char* seen;
            const char* calls;
        };
        const Case cases[] = {
            {false, 0, "player", "secret", 0, "", ""},
            {true, 3, "player", "secret", 3, "", ""},
            {true, 0, "", "", 0, "OPEN_STATUS_DIALOG OKAY Give your account name\n", ""},
            {true, 0, "player", "", 0, "OPEN_STATUS_DIALOG OKAY Give your password\n", ""},
            {true, 0, "player1", "secret", 1, "OPEN_STATUS_DIALOG CANCEL nil\n", "logon PLAYER1"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.account);
            CGlueMgr::m_acceptedTOS = c.accepted;
            CGlueMgr::m_idleState = c.state;
            ClearGlueLog();
            s_calls.clear();
            CGlueMgr::LoginServerLogin(c.account, c.password);
            EXPECT_EQ(CGlueMgr::m_idleState, c.next);
            EXPECT_EQ(GlueLog(), c.seen);
            EXPECT_EQ(s_calls, c.calls);
        }
        // The same report twice opens the dialog once.
        CGlueMgr::m_idleState = 1;
        CGlueMgr::LoginServerResult(1, 0, nullptr);
        ClearGlueLog();
        CGlueMgr::Idle(nullptr, nullptr);
        CGlueMgr::LoginServerResult(1, 0, nullptr);
        CGlueMgr::Idle(nullptr, nullptr);
        EXPECT_EQ(GlueLog(), "OPEN_STATUS_DIALOG CANCEL Reaching the harbour\n");
        CGlueMgr::m_idleState = 0;
    });
}

}  // namespace

namespace {

// The display-size callback: the aspect of the widescreen resolution, 4/3
// otherwise (also for a resolution without a height), and a rebuild only
// for a change of 0.01 or more.
TEST_F(GlueIdle, TheDisplaySizeSetsTheAspectAndAsksForARebuild) {
    RunGlueSession([] {
        CVar* widescreen = CVar::Register("widescreen", nullptr, 0, "0", nullptr, CATEGORY_GRAPHICS, false, nullptr);
        CVar* resolution = CVar::Register("gxResolution", nullptr, 0, "", nullptr, CATEGORY_GRAPHICS, false, nullptr);
        struct Case {
            const char* widescreen;
            const char* resolution;
            int32_t w, h;
            float aspect;
            int32_t reload;
        };
        const Case cases[] = {
            {"0", "1280x800", 1024, 768, 4.0f / 3.0f, 0},
            {"0", "1280x800", 1024, 768, 4.0f / 3.0f, 0},  // the same size: nothing
            {"1", "1280x800", 1280, 800, 1.6f, 1},
            {"1", "1280x0", 1280, 0, 4.0f / 3.0f, 1},
            {"1", "1284x960", 1284, 960, 1284.0f / 960.0f, 0},  // below 0.01: no rebuild
        };
        CGlueMgr::m_aspect = 4.0f / 3.0f;
        CGlueMgr::m_screenWidth = 0;
        CGlueMgr::m_screenHeight = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.resolution);
            widescreen->Set(c.widescreen, true, false, false);
            resolution->Set(c.resolution, true, false, false);
            CGlueMgr::m_reload = 0;
            CSizeEvent event;
            event.w = c.w;
            event.h = c.h;
            CGlueMgr::HandleDisplaySizeChanged(event);
            EXPECT_FLOAT_EQ(CGlueMgr::m_aspect, c.aspect);
            EXPECT_EQ(CGlueMgr::m_reload, c.reload);
        }
        CGlueMgr::m_reload = 0;
    });
}

// The window's first size reaches the screens through their root's size
// handler; at the aspect the screens were laid out at it rebuilds nothing
// (the scripts keep what they wrote), at another aspect the next idle pass
// builds them again (the scripts load afresh and see the screen again).
TEST_F(GlueIdle, TheFirstDisplaySizeRebuildsOnlyForAnotherAspect) {
    struct Case {
        const char* widescreen;
        bool rebuilt;
    };
    for (const Case c : {Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.widescreen);
        CoordinateSetAspectRatio(4.0f / 3.0f);  // a fresh process's
        CGlueMgr::m_aspect = 0.0f;
        CGlueMgr::m_screenWidth = 0;
        CGlueMgr::m_screenHeight = 0;
        RunGlueSession([&c] {
            CVar::Register("widescreen", nullptr, 0, "0", nullptr, CATEGORY_GRAPHICS, false, nullptr)
                ->Set(c.widescreen, true, false, false);
            CVar::Register("gxResolution", nullptr, 0, "", nullptr, CATEGORY_GRAPHICS, false, nullptr)
                ->Set("1280x800", true, false, false);
            ASSERT_NE(CGlueMgr::m_simpleTop, nullptr);
            FrameScript_Execute("GlueLog = \"kept\\n\"", "test");
            EVENT_DATA_SIZE size = {};
            size.w = 1280;
            size.h = 800;
            CSimpleTop::OnDisplaySizeChanged(&size, CGlueMgr::m_simpleTop);
            CGlueMgr::Idle(nullptr, nullptr);
            EXPECT_EQ(GlueLog(), c.rebuilt ? "SET_GLUE_SCREEN login nil\n" : "kept\n");
            EXPECT_EQ(CGlueMgr::m_reload, 0);
        });
    }
    CoordinateSetAspectRatio(4.0f / 3.0f);
}

}  // namespace

namespace {

REALM_INFO s_realms[2];

// The glue's script functions from one table: what each call logs and asks
// of the services.
TEST_F(GlueIdle, TheGlueScriptFunctions) {
    RunGlueSession([] {
        GLUESERVICES services = kFake;
        services.getRealmListCount = [] { return 2; };
        services.getRealmInfoByIndex = [](int index) {
            return index >= 0 && index < 2 ? &s_realms[index] : static_cast<const REALM_INFO*>(nullptr);
        };
        GlueSetServices(&services);
        s_realms[0] = REALM_INFO{0, 1, 1, "Saltmarsh", "127.0.0.1:1", 3};
        s_realms[1] = REALM_INFO{1, 4, 0, "Windward", "127.0.0.1:2", 7};
        CVar::LookupRegistered("realmName")->Set("windward", true, false, false);
        struct Case {
            const char* script;
            bool connected;
            const char* seen;
            const char* calls;
        };
        const Case cases[] = {
            {"GlueNote(GetRealmInfo(1))", false, "1 Saltmarsh 3 1 nil\n", ""},
            {"GlueNote(GetRealmInfo(2))", false, "4 Windward 7 nil 1\n", ""},
            {"GlueNote(GetRealmInfo(0))", false, "0 nil 0 nil nil\n", ""},
            {"GlueNote(GetRealmInfo(3))", false, "0 nil 0 nil nil\n", ""},
            {"GlueNote(GetNumRealms(), GetServerName())", false, "2 windward\n", ""},
            {"ChangeRealm(3)", false, "", ""},
            {"ChangeRealm(1)", false, "OPEN_STATUS_DIALOG CANCEL nil\n", "selectRealm connect"},
            {"ChangeRealm(2)", true, "", "selectRealm disconnect"},
            {"GetRealmList('0')", false, "", "getRealmList"},
            {"GetRealmList()", false, "", "getRealmList"},
            {"GetRealmList(1)", false, "OPEN_STATUS_DIALOG CANCEL Charting the ports\n", "getRealmList"},
            // A number no int holds is no request to show the list.
            {"GetRealmList(2^40)", false, "", "getRealmList"},
            {"GetRealmList(0/0)", false, "", "getRealmList"},
            {"DisconnectFromServer()", false, "", "logoff"},
            {"DisconnectFromServer()", true, "", "disconnect logoff"},
            {"GlueNote(IsConnectedToServer())", true, "1\n", ""},
            {"GlueNote(TOSAccepted(), GetLocale())", false, "1 enUS\n", ""},
            {"local a, b, version, build = GetBuildInfo() GlueNote(version, build)", false, "0.3.0 3810\n", ""},
            {"GetRealmInfo()", false, "", ""},  // a usage error: nothing more
            {"DefaultServerLogin('player')", false, "", ""},
            {"GlueNote(GetLastAccountName())", false, "SAILOR\n", ""},
            {"GlueNote(ShowTOSNotice(), TOSRead())", false, "1 nil\n", ""},
            {"AcceptTOS() GlueNote(ShowTOSNotice(), TOSRead(), TOSAccepted())", false, "nil 1 1\n", ""},
        };
        QRegSaveString("Vaelmoor\\Client", "AccountName", 0, "SAILOR");
        CGlueMgr::m_rereadTOS = 1;
        CGlueMgr::m_readTOS = 0;
        CGlueMgr::m_acceptedTOS = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            CGlueMgr::m_idleState = 0;
            s_reported.connected = c.connected;
            ClearGlueLog();
            s_calls.clear();
            FrameScript_Execute(c.script, "test");
            EXPECT_EQ(GlueLog(), c.seen);
            EXPECT_EQ(s_calls, c.calls);
        }
        EXPECT_EQ(CGlueMgr::m_reconnect, 1);
        // The accepted terms are kept in the setting for the next start.
        EXPECT_STREQ(CVar::LookupRegistered("readTOS")->GetString(), "1");
        CGlueMgr::m_reconnect = 0;
        CGlueMgr::m_disconnectPending = 0;
        CGlueMgr::m_idleState = 0;
        s_reported.connected = false;
    });
}

}  // namespace
