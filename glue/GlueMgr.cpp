// The glue manager: the glue screens' life (built at start-up, torn down in
// the world, rebuilt after it), the terms-of-service flags, the locale, and
// the idle state machine through which every request of the glue scripts
// reaches the login and world servers.

#include "glue/GlueMgr.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"

// Holds the glue screens' shared static state and drives it from one idle handler. A script
// request sets m_idleState and starts an operation through GlueServices(); Idle then polls that
// operation on each pass, updates the status dialog and moves to the next state or back to 0.
// Login reports and status lines may come from other threads, so they pass through atomics and a
// locked queue. Resume builds the screens with their script functions and Suspend takes them down,
// with m_suspended telling which holds. Initialize has to run first, as it registers the idle
// handler.
int32_t CGlueMgr::m_initialized = 0;
int32_t CGlueMgr::m_suspended = 0;
// Set when the display aspect changes; Idle acts on it once no request is running.
int32_t CGlueMgr::m_reload = 0;
// The request in progress: 0 none, 1 log-in, 2 world connection, 3 character list, 4 realm list, 5
// character creation, 6 character deletion, 7 entering the world, 8 back from the game and waiting
// for a click, 9 patch download.
uint32_t CGlueMgr::m_idleState = 0;
// Counts only together with m_disconnectPending: the disconnect handler then connects again
// instead of stopping.
int32_t CGlueMgr::m_reconnect = 0;
// Marks the next disconnect as one asked for here, so that the handler does not treat it as a lost
// connection.
int32_t CGlueMgr::m_disconnectPending = 0;
// The state and result last shown by DisplayLoginStatus, kept so that an unchanged report does not
// reopen the dialog on each idle pass.
int32_t CGlueMgr::m_lastLoginState = -1;
int32_t CGlueMgr::m_lastLoginResult = -1;
int32_t CGlueMgr::m_acceptedTOS = 0;
int32_t CGlueMgr::m_readTOS = 0;
int32_t CGlueMgr::m_rereadTOS = 0;
char CGlueMgr::m_accountName[64] = {};
int32_t CGlueMgr::m_locale = 0;
int32_t CGlueMgr::m_region = 0;
char CGlueMgr::m_currentScreen[64] = {};
HMODEL__* CGlueMgr::m_cursorModel = nullptr;
CSimpleTop* CGlueMgr::m_simpleTop = nullptr;
// Points into the character selection's own list, so it is valid only until that list goes;
// IdleEnterWorld copies what it needs before calling Suspend.
const CHARACTER_INFO* CGlueMgr::m_characterInfo = nullptr;
uint64_t CGlueMgr::m_enteringGuid = 0;
float CGlueMgr::m_aspect = 0.0f;
int32_t CGlueMgr::m_screenWidth = 0;
int32_t CGlueMgr::m_screenHeight = 0;
int32_t CGlueMgr::m_estimatedWaitTime = 0;
// The last three distinct samples of the wait queue, newest at index 0, each position paired with
// its time in m_queueTime. A time of 0 means the slot is still empty.
uint32_t CGlueMgr::m_queuePosition[3] = {};
uint32_t CGlueMgr::m_queueTime[3] = {};
float CGlueMgr::m_patchPercent = 0.0f;
// State in the upper 32 bits and result in the lower 32, as PackReport lays them out. All bits set
// reads back as -1 for both, meaning no report yet.
std::atomic<uint64_t> CGlueMgr::m_loginReport{~uint64_t(0)};
std::atomic<uint8_t> CGlueMgr::m_authenticated{0};

namespace {

constexpr const char* kRegistryKey = "Vaelmoor\\Client";
constexpr const char* kGlueToc = "Interface\\GlueXML\\GlueXML.toc";
constexpr const char* kGlueStrings = "Interface\\GlueXML\\GlueStrings.lua";
constexpr const char* kGlueLog = "Logs\\GlueXML.log";
constexpr const char* kConnectionLog = "Logs\\connection.log";
constexpr uint32_t kStatusLineSize = 256;

// The game's entry points. Either may be null, so each call tests its pointer first.
GLUEIMPORTS s_imports = {};

// The cause a failed log-in attempt named first (a connect the login server
// refused), or -1. The end of the link that follows adds the generic
// failure, which must not hide the cause from the player.
std::atomic<int32_t> s_namedFailure{-1};

// The connection-status lines the login link writes from any thread, until
// the idle pass hands them to the console.
struct StatusLines {
    // Guards every other member; the lines in pending are owned here, allocated with new[] and
    // freed by the idle pass or by Shutdown.
    QCritSect lock;
    std::vector<char*> pending;
    HQLOG__* log = nullptr;
    // Keeps a log file that could not be created from being tried again for every line.
    bool logTried = false;
};
StatusLines& Lines() {
    static StatusLines s_lines;
    return s_lines;
}

// The casts to uint32_t stop a negative result from spreading its sign into the state's half:
// state 3 with result -1 packs to 0x00000003FFFFFFFF, from which LoginState still reads 3.
uint64_t PackReport(int32_t state, int32_t result) { return uint64_t(uint32_t(state)) << 32 | uint32_t(result); }

// Falls back to the key itself when there is no script context or no text for it, so the result is
// null only for a null key.
const char* Text(const char* key) {
    const char* text = FrameScript_HasContext() ? FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE) : nullptr;
    return text != nullptr ? text : key;
}

// The localised text of a client services status code.
const char* StatusCodeText(int code) {
    const char* token = GlueServices().getErrorToken ? GlueServices().getErrorToken(code) : nullptr;
    return token != nullptr ? Text(token) : "";
}

void OpenStatusDialog(const char* button, const char* text) {
    GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", button, text);
}

// The key of the status text of a login-server state; null when the state
// shows nothing (a failure shows its result's key instead).
const char* LoginStateTextKey(int32_t state) {
    // An empty key and a null one differ: for the empty key DisplayLoginStatus opens the dialog
    // without text, while for null it leaves the dialog as it stands.
    switch (state) {
        case LOGIN_STATE_INITIALIZED: return "LOGIN_STATE_INITIALIZED";
        case LOGIN_STATE_CONNECTING: return "LOGIN_STATE_CONNECTING";
        case LOGIN_STATE_HANDSHAKING: return "LOGIN_STATE_HANDSHAKING";
        case LOGIN_STATE_AUTHENTICATING: return "LOGIN_STATE_AUTHENTICATING";
        case LOGIN_STATE_AUTHENTICATED: return "LOGIN_STATE_AUTHENTICATED";
        case LOGIN_STATE_PATCH_REQUIRED: return "";
        case LOGIN_STATE_CONNECTED: return "RESPONSE_CONNECTED";
        default: return nullptr;
    }
}

// The status dialog's text key of a login result: the result's own name,
// and one more the dialog knows beyond the login link's names.
const char* LoginResultKey(int32_t result) { return result == 16 ? "LOGIN_SUSPENDED" : LoginResultName(result); }

// Empties the character list and its scene, selects nothing and shows the
// character screen: what every end of the world connection attempt does.
void ShowEmptyCharacterScreen() {
    CCharacterSelection::ClearList();
    CCharacterSelection::ClearCharacterModel();
    CCharacterSelection::ClearPetModel();
    CCharacterSelection::SelectCharacter(-1);
    GlueSignalEvent(GLUE_SET_GLUE_SCREEN, "%s", "charselect");
}

// Takes the region and locale from the profile file. Whatever is missing or unknown leaves the
// field untouched, so Initialize sets both to 0 beforehand.
void ReadLocale() {
    void* profile = ProfileCreate();
    if (ProfileReadFile(profile, "Zyn.ini")) {
        int32_t region = 0;
        if (ProfileGetValue(profile, "Zyn Config", "Region", &region, 0)) {
            CGlueMgr::m_region = region;
        }
        char language[17] = {};
        char country[17] = {};
        if (ProfileGetValue(profile, "Zyn Config", "Language", language, sizeof language, 0) &&
            ProfileGetValue(profile, "Zyn Config", "Country", country, sizeof country, 0)) {
            // Two strings of at most 16 characters and the terminator need 33 bytes, so the join
            // fits.
            char joined[40];
            QStrCopy(joined, language, sizeof joined);
            QStrPack(joined, country, sizeof joined);
            // Only the first four characters count: "en" and "US" give "enUS", which is then
            // looked up ignoring case, and its place in kLocaleCodes becomes the locale.
            joined[4] = '\0';
            for (int32_t i = 0; i < 8; ++i) {
                if (QStrCmpI(joined, kLocaleCodes[i]) == 0) {
                    CGlueMgr::m_locale = i;
                    break;
                }
            }
        }
    }
    ProfileClose(profile);
}

// Deletes every frame of the glue UI root, then the root.
void DestroySimpleTop() {
    CSimpleTop::DestroyWithFrames(CGlueMgr::m_simpleTop);
    CGlueMgr::m_simpleTop = nullptr;
}

// The sound's script functions stand beside the glue's.
void RegisterSoundScriptFunctions(bool add) {
    if (!FrameScript_HasContext()) {
        return;
    }
    uint32_t count = 0;
    const SOUNDSCRIPTFUNCTION* functions = SoundScriptFunctions(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (add) {
            FrameScript_RegisterFunction(functions[i].name, functions[i].function);
        } else {
            FrameScript_UnregisterFunction(functions[i].name);
        }
    }
}

int GlueIdle(const void* data, void* param) { return CGlueMgr::Idle(data, param); }

// The network's imports answered here, in the form the network calls them.
void NetLogConnectionStatus(const char* line) { CGlueMgr::LogConnectionStatus("%s", line); }
void NetDisconnect(ClientConnection* client) { CGlueMgr::NetDisconnectHandler(client, nullptr); }
const char* NetGetText(const char* token) {
    // Gives null for a missing text, unlike Text, so the network code can tell that there is none.
    return FrameScript_HasContext() ? FrameScript_GetText(token, -1, FRAMESCRIPT_GENDER_NONE) : nullptr;
}

}  // namespace

// A null argument clears the entry points instead of keeping the earlier ones.
void GlueSetImports(const GLUEIMPORTS* imports) { s_imports = imports != nullptr ? *imports : GLUEIMPORTS{}; }


int32_t CGlueMgr::LoginState() { return int32_t(uint32_t(m_loginReport.load(std::memory_order_acquire) >> 32)); }
int32_t CGlueMgr::LoginResult() { return int32_t(uint32_t(m_loginReport.load(std::memory_order_acquire))); }

/// Once at client start-up: the terms-of-service flags, the glue screens,
/// the locale and the idle handler.
void CGlueMgr::Initialize() {
    m_initialized = 1;
    CVar* readTOS = CVar::LookupRegistered("readTOS");
    if (readTOS == nullptr) {
        readTOS = CVar::Register("readTOS", "Status of the TOS", CVAR_ARCHIVE, "0", nullptr, CATEGORY_DEFAULT, false,
                                 nullptr);
    }
    int32_t value = readTOS != nullptr ? readTOS->GetInt() : 0;
    // Exactly 1 counts as read and accepted. A negative value asks for the terms to be read again,
    // and 0 sets none of the three flags.
    m_readTOS = value == 1;
    if (value == 1) {
        m_acceptedTOS = 1;
    }
    if (value < 0) {
        m_rereadTOS = 1;
    }
    Resume(0);
    // Zero is what remains when ReadLocale finds no file or no known language.
    m_locale = 0;
    m_region = 0;
    ReadLocale();
    CURRENT_LANGUAGE = uint32_t(m_locale);
    EventRegisterEx(EVENT_ID_IDLE, GlueIdle, nullptr, 0.0f);
}

/// Once at client shutdown.
void CGlueMgr::Shutdown() {
    // The screens are already down when the client closes from the world, and Suspend must not run
    // on them twice.
    if (!m_suspended) {
        Suspend();
    }
    // Cleared before the queue is emptied, since LogConnectionStatus refuses lines once this is 0.
    m_initialized = 0;
    EventUnregister(EVENT_ID_IDLE, GlueIdle);
    StatusLines& lines = Lines();
    QCritSectLock locked(lines.lock);
    if (lines.log != nullptr) {
        QLogClose(lines.log);
        lines.log = nullptr;
    }
    // Allows the connection log to be opened again after a later Initialize.
    lines.logTried = false;
    for (char* line : lines.pending) {
        delete[] line;
    }
    lines.pending.clear();
}

/// Builds the glue screens: flag 0 at start-up, 1 when rebuilding.
void CGlueMgr::Resume(int flag) {
    // Every request in progress is forgotten here, so a caller that wants a state after the
    // rebuild, as GameDestroyed does with 8, has to set it after this call.
    m_disconnectPending = 0;
    m_reconnect = 0;
    m_idleState = 0;
    m_characterInfo = nullptr;
    m_suspended = 0;
    // A root made elsewhere is respected: none is created then, m_simpleTop stays null and no
    // cursor is set.
    if (m_simpleTop == nullptr && CSimpleTop::s_instance == nullptr) {
        m_simpleTop = new CSimpleTop();
        m_simpleTop->m_displaySizeCallback = HandleDisplaySizeChanged;
    }
    const char* cursor = ClientDBStringLookup(1);
    if (cursor != nullptr && cursor[0] != '\0' && m_simpleTop != nullptr) {
        CStatus status;
        m_cursorModel = ModelCreate(cursor, nullptr, &status);
        SysMsgAdd(status, SYSMSG_CAT_UI);
        m_simpleTop->SetCursor(m_cursorModel);
    }
    if (flag) {
        // Only a rebuild flushes the script side, and it does so before the text tables and
        // functions are loaded, which would otherwise be lost with it.
        FrameScript_Flush();
    }
    // Texts, script functions, events and the two character modules all come before
    // FrameXML_CreateFrames, because the scripts of the frames may use them as soon as they load.
    FrameScript_LoadTextTables(kGlueStrings);
    RegisterSimpleFrameScriptMethods();
    GlueScriptEventsRegisterFunctions();
    CharSelectRegisterScriptFunctions();
    CharacterCreateRegisterScriptFunctions();
    RegisterSoundScriptFunctions(true);
    FrameScript_CreateEvents(GlueScriptEventNames(), NUM_GLUE_EVENTS);
    CCharacterSelection::Initialize();
    CCharacterCreation::Initialize();

    OsCreateDirectory("Logs", 0);
    HQLOG__* log = nullptr;
    if (!QLogCreate(kGlueLog, QLOG_CREATE_NOW, &log) || log == nullptr) {
        char message[300];
        QStrPrintf(message, sizeof message, "Error, cannot create ZYNClient log file \"%s\"!", kGlueLog);
        SysMsgAdd(message, SYSMSG_WARNING, SYSMSG_CAT_UI);
        // Without a log file the screens are still built; only the report of the frame loading is
        // dropped.
        log = nullptr;
    }
    CStatus status;
    FrameXML_CreateFrames(kGlueToc, &status);
    FrameXML_FreeHashNodes();
    // The screens stand at the aspect they were laid out at: a display size
    // of that same aspect (the window's first) needs no rebuild.
    m_aspect = CoordinateGetAspectRatio();
    if (log != nullptr) {
        char text[8192];
        status.GetErrorStr(text, sizeof text, STATUS_INFO);
        QLogWriteText(log, text);
        QLogClose(log);
    }
}

/// Tears the glue screens down (entering the world, a rebuild, shutdown).
void CGlueMgr::Suspend() {
    // Undoes Resume. It leaves m_idleState alone, which IdleEnterWorld relies on: state 7 has to
    // outlive the teardown so that later passes can finish the entry.
    m_suspended = 1;
    CCharacterSelection::Shutdown();
    CCharacterCreation::Shutdown();
    if (m_simpleTop != nullptr) {
        // The root lets go of the cursor model before the root is destroyed and the handle closed,
        // so it never holds a closed model.
        m_simpleTop->SetCursor(nullptr);
    }
    DestroySimpleTop();
    if (m_cursorModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_cursorModel));
        m_cursorModel = nullptr;
    }
    UnregisterSimpleFrameScriptMethods();
    GlueScriptEventsUnregisterFunctions();
    CharSelectUnregisterScriptFunctions();
    CharacterCreateUnregisterScriptFunctions();
    RegisterSoundScriptFunctions(false);
    // An empty event table takes the place of the glue's, whose scripts are gone by now.
    FrameScript_CreateEvents(nullptr, 0);
}

void CGlueMgr::SetScreen(const char* screen) { GlueSignalEvent(GLUE_SET_GLUE_SCREEN, "%s", screen); }

void CGlueMgr::UpdateCurrentScreen(const char* screen) {
    // The name is kept for two uses: Idle returns to this screen after a rebuild, and IdleConnect
    // compares it with "charselect". Null is stored as an empty name.
    QStrCopy(m_currentScreen, screen != nullptr ? screen : "", sizeof m_currentScreen);
}

void CGlueMgr::QuitGame() { EventPostClose(); }

void CGlueMgr::AcceptTOS() {
    m_acceptedTOS = 1;
    m_readTOS = 1;
    m_rereadTOS = 0;
    // Writes the choice to the archived setting too, so that the next Initialize finds 1 and takes
    // the terms as accepted.
    if (CVar* readTOS = CVar::LookupRegistered("readTOS")) {
        readTOS->Set("1", true, false, false);
    }
}

/// Starts a log-on with the login server of the realm-list setting. The
/// password goes on to the login link and is not kept here.
void CGlueMgr::LoginServerLogin(const char* account, const char* password) {
    // Ignored without a message while the terms are not accepted or another request is running.
    if (!m_acceptedTOS || m_idleState != 0) {
        return;
    }
    if (account == nullptr || account[0] == '\0') {
        GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "OKAY", Text("LOGIN_ENTER_NAME"));
        return;
    }
    if (password == nullptr || password[0] == '\0') {
        GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "OKAY", Text("LOGIN_ENTER_PASSWORD"));
        return;
    }
    // State, report and flags are all reset before logon is called, because the login link may
    // report from another thread at once and a later reset would wipe that report out.
    m_idleState = 1;
    m_loginReport.store(PackReport(-1, -1), std::memory_order_release);
    s_namedFailure.store(-1, std::memory_order_relaxed);
    // Equal to the reset report, so DisplayLoginStatus shows nothing until the link reports a
    // first real state.
    m_lastLoginResult = -1;
    m_lastLoginState = -1;
    m_authenticated.store(0, std::memory_order_release);
    char upper[64];
    QStrCopy(upper, account, sizeof upper);
    QStrUpper(upper);
    GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s", "CANCEL");
    GlueServices().logon(upper, password);
}

/// A login-server state change; may run on a network thread. The state and
/// result travel as one value, and the authenticated flag is published
/// after the session data the login link stored before calling.
void CGlueMgr::LoginServerResult(int32_t state, int32_t result, const char* message) {
    char stateName[32];
    char resultName[32];
    const char* s = LoginStateName(state);
    if (s != nullptr) {
        QStrCopy(stateName, s, sizeof stateName);
    } else {
        // A state without a name is logged as its number, and the same goes for a result below.
        QStrPrintf(stateName, sizeof stateName, "%d", int(state));
    }
    const char* r = LoginResultName(result);
    if (r != nullptr) {
        QStrCopy(resultName, r, sizeof resultName);
    } else {
        QStrPrintf(resultName, sizeof resultName, "%d", int(result));
    }
    LogConnectionStatus("HERALD: state: %s result: %s %s", stateName, resultName, message != nullptr ? message : "");
    if (state == LOGIN_STATE_FAILED) {
        const int32_t named = s_namedFailure.load(std::memory_order_relaxed);
        // A specific failure is remembered and a generic one replaced by it: result 5 followed by
        // LOGIN_FAILED is reported as 5 both times. With nothing remembered, LOGIN_FAILED goes
        // through unchanged.
        if (result != LOGIN_FAILED) {
            s_namedFailure.store(result, std::memory_order_relaxed);
        } else if (named >= 0) {
            result = named;
        }
    }
    m_loginReport.store(PackReport(state, result), std::memory_order_release);
    if (state == LOGIN_STATE_AUTHENTICATED) {
        // Stored last, with release order, so that a pass which sees the flag also sees the report
        // and the session data behind it.
        m_authenticated.store(1, std::memory_order_release);
    }
}

void CGlueMgr::DisplayLoginStatus() {
    int32_t state = LoginState();
    int32_t result = LoginResult();
    // Called on every idle pass of a log-in, so only a change in state or result goes further.
    if (state == m_lastLoginState && result == m_lastLoginResult) {
        return;
    }
    m_lastLoginState = state;
    m_lastLoginResult = result;
    if (state == LOGIN_STATE_FAILED) {
        if (const char* key = LoginResultKey(result)) {
            OpenStatusDialog("OKAY", Text(key));
        }
        return;
    }
    if (const char* key = LoginStateTextKey(state)) {
        OpenStatusDialog("CANCEL", key[0] != '\0' ? Text(key) : "");
    }
}

void CGlueMgr::StatusDialogClick() {
    // What the dialog's button means depends on the running request, so each state ends it in its
    // own way.
    switch (m_idleState) {
        case 0: GlueServices().cleanup(); break;
        case 1:
            GlueServices().logoff();
            m_idleState = 0;
            break;
        // The state stays at 2, so IdleConnect still sees the end of the attempt and cleans up the
        // screens.
        case 2: GlueServices().cancel(); break;
        case 3:
            GlueServices().cancel();
            m_idleState = 0;
            // Without a character list there is nothing to show on the character screen, so
            // cancelling leads back to the log-in screen.
            SetScreen("login");
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            GlueServices().cancel();
            m_idleState = 0;
            break;
        case 8:
            // After the return from the game the list is fetched only on this click; until then
            // GetCharacterList does nothing in state 8.
            m_idleState = 3;
            OpenStatusDialog("CANCEL", Text("CHAR_LIST_RETRIEVING"));
            GlueServices().getCharacterList();
            break;
        default: break;
    }
}

void CGlueMgr::GetRealmList(int showDialog) {
    m_idleState = 4;
    if (showDialog) {
        OpenStatusDialog("CANCEL", Text("REALM_LIST_IN_PROGRESS"));
    }
    GlueServices().getRealmList();
}

void CGlueMgr::CancelRealmListQuery() {
    // Only a realm list query is cancelled here, so a late call cannot break off another request.
    if (m_idleState == 4) {
        GlueServices().cancel();
        m_idleState = 0;
    }
}

void CGlueMgr::ChangeRealm(const REALM_INFO* realm) {
    if (realm == nullptr) {
        return;
    }
    GlueServices().selectRealm(realm->name, 0);
    if (GlueServices().isConnected()) {
        // Both flags are set before the disconnect, since its handler reads them: it clears them,
        // goes to state 2 and connects to the realm chosen above.
        m_disconnectPending = 1;
        m_reconnect = 1;
        GlueServices().disconnect();
        return;
    }
    m_idleState = 2;
    GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s", "CANCEL");
    GlueServices().connect();
}

void CGlueMgr::GetCharacterList() {
    // In state 8 the fetch waits for the player's click in StatusDialogClick.
    if (m_idleState == 8) {
        return;
    }
    m_idleState = 3;
    OpenStatusDialog("CANCEL", Text("CHAR_LIST_RETRIEVING"));
    GlueServices().getCharacterList();
}

void CGlueMgr::CreateCharacter(const CHARACTER_CREATE_INFO* info) {
    if (info == nullptr) {
        return;
    }
    m_idleState = 5;
    // Shows a text at once, before the first poll of the new operation replaces it.
    OpenStatusDialog("CANCEL", StatusCodeText(39));
    GlueServices().characterCreate(*info);
}

void CGlueMgr::DeleteCharacter(uint64_t guid) {
    if (guid == 0) {
        return;
    }
    m_idleState = 6;
    OpenStatusDialog("CANCEL", StatusCodeText(45));
    GlueServices().characterDelete(guid);
}

/// Takes the selected character into the world behind the loading screen.
void CGlueMgr::EnterWorld() {
    CharacterSelectionDisplay* entry = CCharacterSelection::Entry(CCharacterSelection::m_selectionIndex);
    // No selected entry also clears the pointer, so nothing stale from an earlier choice is left
    // for IdleEnterWorld.
    if (entry == nullptr) {
        m_characterInfo = nullptr;
        return;
    }
    m_characterInfo = &entry->info;
    entry->dressPending = 1;
    if (!GlueServices().isConnected()) {
        return;
    }
    // Tests one bit, so flags of 6 are refused as well as 4. The refusal comes before anything is
    // saved or flushed.
    if (entry->info.flags & 4) {
        OpenStatusDialog("OKAY", StatusCodeText(54));
        return;
    }
    // Index and account are saved as a pair, because the index has a meaning only in that
    // account's list; IdleConnect resets it when the account differs.
    QRegSaveValue(kRegistryKey, "LastCharacter", 0, uint32_t(CCharacterSelection::m_selectionIndex));
    QRegSaveString(kRegistryKey, "LastAccount", 0, m_accountName);
    ModelCacheFlush();
    TextureCacheFlush();
    TextureGxCacheFlush();
    // The loading screen is switched on before state 7, in which IdleEnterWorld waits until it is
    // being drawn.
    LoadingScreenEnable(int32_t(entry->info.map));
    m_idleState = 7;
}

/// A queue position from the world server; the estimate is the time per
/// place over the sampled span times the places still ahead.
void CGlueMgr::UpdateWaitQueue(uint32_t position) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    // The same place reported again only renews its time once three samples exist, so the span
    // grows while the queue stands still and the estimate rises with it.
    if (position == m_queuePosition[0] && m_queueTime[2] != 0) {
        m_queueTime[0] = now;
    } else {
        m_queuePosition[2] = m_queuePosition[1];
        m_queueTime[2] = m_queueTime[1];
        m_queuePosition[1] = m_queuePosition[0];
        m_queueTime[1] = m_queueTime[0];
        m_queuePosition[0] = position;
        m_queueTime[0] = now;
    }
    // The comparison keeps the divisor above 0 and the subtraction from wrapping. Places 30, 20
    // and 10 at 10000, 20000 and 40000 ms give a span of 30000 over 20 places, so 1500 ms each and
    // an estimate of 15000 ms.
    if (m_queueTime[2] != 0 && m_queuePosition[0] < m_queuePosition[2]) {
        uint32_t span = m_queueTime[0] - m_queueTime[2];
        uint32_t places = m_queuePosition[2] - m_queuePosition[0];
        m_estimatedWaitTime = int32_t((span / places) * position);
    }
}

void CGlueMgr::ClearQueueStats() {
    for (int i = 0; i < 3; ++i) {
        m_queuePosition[i] = 0;
        m_queueTime[i] = 0;
    }
    // An estimate of 0 makes QueueText show the remaining time as unknown.
    m_estimatedWaitTime = 0;
}

/// The world link went down.
int CGlueMgr::NetDisconnectHandler(ClientConnection* connection, void* /*param*/) {
    // Kept because the state is cleared at once, while the choice of message at the end depends on
    // what was running.
    uint32_t remembered = m_idleState;
    m_idleState = 0;
    // A disconnect asked for here ends early: no game teardown and no message, only the new
    // connection when m_reconnect is set.
    if (m_disconnectPending) {
        m_disconnectPending = 0;
        if (m_reconnect) {
            m_reconnect = 0;
            m_idleState = 2;
            GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s", "CANCEL");
            GlueServices().connect();
        }
        return 1;
    }
    // The client services decide whether the event concerns the current connection; if not,
    // nothing is torn down, though the idle state has already been cleared.
    if (!GlueServices().validDisconnect(connection)) {
        return 1;
    }
    GlueServices().disconnected();
    if (s_imports.destroyGame != nullptr) {
        s_imports.destroyGame(0, 1, 0);
    }
    EventSetMouseMode(MOUSEMODE(0), 0);
    if (m_suspended) {
        // The game went before this handler ran (the link's own teardown
        // leaves the glue down): rebuild it on the log-in screen.
        Resume(1);
        SetScreen("login");
    }
    ZYNCS_OPS op = COP_NONE;
    const char* text = "";
    int result = 0;
    int code = 0;
    bool complete = GlueServices().pollStatus(op, text, result, code);
    // A connection attempt that failed shows its own status text; any other loss raises the
    // general event.
    if (remembered == 2 && complete && !result) {
        OpenStatusDialog("OKAY", text);
    } else {
        GlueSignalEvent(GLUE_DISCONNECTED_FROM_SERVER);
    }
    return 1;
}

/// The end of the game's teardown.
void CGlueMgr::GameDestroyed(int toCharacterSelection, int resume, int idle) {
    // Done even when the glue is not to come back, so the loading screen does not stay up.
    LoadingScreenDisable();
    if (!resume) {
        return;
    }
    if (m_suspended) {
        Resume(1);
    }
    if (idle) {
        // Must follow Resume, which sets the state to 0.
        m_idleState = 8;
    }
    // The screen is chosen last, since the event needs the frames and the event table that Resume
    // creates.
    SetScreen(toCharacterSelection ? "charselect" : "login");
}

int CGlueMgr::HandleDisplaySizeChanged(const CSizeEvent& event) {
    // A size already handled is skipped. The stored size starts at 0 by 0, so the first event
    // always goes on.
    if (m_screenWidth > 0 && m_screenHeight > 0 && m_screenWidth == event.w && m_screenHeight == event.h) {
        return 1;
    }
    m_screenWidth = event.w;
    m_screenHeight = event.h;
    float aspect = 4.0f / 3.0f;
    CVar* widescreen = CVar::Lookup("widescreen");
    CVar* resolution = CVar::Lookup("gxResolution");
    if (widescreen != nullptr && widescreen->GetInt() != 0 && resolution != nullptr &&
        resolution->GetString()[0] != '\0') {
        int width = 0;
        int height = 0;
        char separator = 0;
        // A height of 0 (or a text that is no size) keeps 4/3.
        if (std::sscanf(resolution->GetString(), "%d%c%d", &width, &separator, &height) == 3 && width > 0 &&
            height > 0) {
            aspect = float(width) / float(height);
        }
    }
    CoordinateSetAspectRatio(aspect);
    float change = aspect - m_aspect;
    // Small differences do not cost a rebuild: 1366 by 768 against 16:9 differs by about 0.0008,
    // while going from 4/3 to 1680 by 1050 changes the aspect by about 0.27 and sets the flag.
    if (change >= 0.01f || change <= -0.01f) {
        m_reload = 1;
    }
    m_aspect = aspect;
    return 1;
}

/// A cinematic on a movie frame, with the captions of the client's language.
int CGlueMgr::StartMovie(const char* movie, const char* frameName) {
    auto* frame = dynamic_cast<CSimpleMovieFrame*>(SimpleFrameRegistryGetEntry(frameName, 0));
    // The cast gives null both for an unknown frame name and for a frame that is no movie frame.
    if (frame == nullptr || movie == nullptr) {
        return 0;
    }
    const CinematicRec* cinematic = nullptr;
    for (int32_t i = 0; i < g_cinematicDB.GetNumRecords() && cinematic == nullptr; ++i) {
        const CinematicRec* rec = g_cinematicDB.GetRecordByIndex(i);
        if (rec != nullptr && rec->m_Name != nullptr && QStrCmpI(rec->m_Name, movie) == 0) {
            cinematic = rec;
        }
    }
    if (cinematic == nullptr || cinematic->m_FileName == nullptr) {
        return 0;
    }
    TQGrowableArray<MOVIECAPTION> captions;
    for (int32_t i = 0; i < g_cinematicSubtitleDB.GetNumRecords(); ++i) {
        const CinematicSubtitleRec* rec = g_cinematicSubtitleDB.GetRecordByIndex(i);
        if (rec == nullptr || rec->m_CinematicID < cinematic->m_ID) {
            continue;
        }
        // The loop relies on subtitle rows sorted by cinematic: with rows for 1, 1, 2, 2, 3 and
        // cinematic 2 it skips two, takes two and stops at the fifth. Unsorted rows would lose
        // captions.
        if (rec->m_CinematicID > cinematic->m_ID) {
            break;
        }
        MOVIECAPTION* caption = captions.New();
        caption->startMs = uint32_t(rec->m_StartTime);
        caption->endMs = uint32_t(rec->m_EndTime);
        caption->text = rec->m_Text.Get() != nullptr ? rec->m_Text.Get() : "";
        caption->unused = 0;
    }
    return frame->StartMovie(cinematic->m_FileName, &captions, 0);
}

void CGlueMgr::HandleScreenshot(int success) {
    GlueSignalEvent(success ? GLUE_GLUE_SCREENSHOT_SUCCEEDED : GLUE_GLUE_SCREENSHOT_FAILED);
}

/// Records a connection-status line; callable from any thread.
void CGlueMgr::LogConnectionStatus(const char* format, ...) {
    // Lines from before Initialize or after Shutdown are dropped, as no idle pass would free them.
    if (!m_initialized || format == nullptr || format[0] == '\0') {
        return;
    }
    char* line = new char[kStatusLineSize]();
    va_list args;
    va_start(args, format);
    QStrVPrintf(line, kStatusLineSize, format, args);
    va_end(args);
    StatusLines& lines = Lines();
    // Formatting is done before the lock is taken; the queue and the log file are then written
    // under it, so both keep the same order of lines.
    QCritSectLock locked(lines.lock);
    lines.pending.push_back(line);
    if (lines.log == nullptr && !lines.logTried) {
        lines.logTried = true;
        OsCreateDirectory("Logs", 0);
        if (!QLogCreate(kConnectionLog, QLOG_CREATE_NOW, &lines.log)) {
            lines.log = nullptr;
        }
    }
    if (lines.log != nullptr) {
        QLogWriteText(lines.log, line);
    }
}

void CGlueMgr::DrainConnectionStatus() {
    std::vector<char*> pending;
    {
        StatusLines& lines = Lines();
        QCritSectLock locked(lines.lock);
        // The swap takes the lines over in one step, so the slower console output runs without the
        // lock and does not hold up threads that are logging.
        pending.swap(lines.pending);
    }
    for (char* line : pending) {
        ConsoleWrite(line, COLOR_T(0));
        delete[] line;
    }
}

void CGlueMgr::FillNetImports(NETIMPORTS* imports) {
    imports->logConnectionStatus = NetLogConnectionStatus;
    imports->netDisconnectHandler = NetDisconnect;
    imports->loginServerResult = LoginServerResult;
    imports->updateWaitQueue = UpdateWaitQueue;
    imports->clearQueueStats = ClearQueueStats;
    imports->getText = NetGetText;
    imports->patchDownloadFeed = PatchDownloadFeed;
}

// --- the idle pass ----------------------------------------------------------

namespace {

void IdleLogin() {
    // Comes first, because the branches below may leave state 1, after which no pass would show
    // the last report.
    CGlueMgr::DisplayLoginStatus();
    // The acquire matches the release in LoginServerResult, so the account name read next is the
    // one the login link has stored.
    if (CGlueMgr::m_authenticated.load(std::memory_order_acquire)) {
        const char* account = GlueServices().getAccountName();
        QStrCopy(CGlueMgr::m_accountName, account != nullptr ? account : "", sizeof CGlueMgr::m_accountName);
        CGlueMgr::m_idleState = 2;
        GlueServices().connect();
        CGlueMgr::m_authenticated.store(0, std::memory_order_release);
        return;
    }
    int32_t state = CGlueMgr::LoginState();
    if (state == LOGIN_STATE_PATCH_REQUIRED) {
        // The offer (name, length, checksum) comes with the state.
        if (ClientServices_GetPatchLength() != 0) {
            CGlueMgr::PatchDownloadStart();
        }
    } else if (state == LOGIN_STATE_FAILED) {
        GlueServices().logoff();
        CGlueMgr::m_idleState = 0;
    }
}

// The queue line of the status dialog: script text, so through the checked
// formatter.
void QueueText(const char* status, char* out, uint32_t size) {
    char line[256];
    if (CGlueMgr::m_estimatedWaitTime <= 0) {
        QStrCopy(line, Text("QUEUE_TIME_LEFT_UNKNOWN"), sizeof line);
    } else {
        // Time since the newest sample is taken off, so the display counts down between reports.
        // An estimate of 200000 ms, 50000 ms later, leaves 150000 and shows 2 minutes; under
        // 60000, or below zero, the text without a number is used.
        int32_t elapsed = int32_t(OsGetAsyncTimeMsPrecise() - CGlueMgr::m_queueTime[0]);
        int32_t remaining = CGlueMgr::m_estimatedWaitTime - elapsed;
        if (remaining >= 60000) {
            QStrFormatText(line, sizeof line, Text("QUEUE_TIME_LEFT"), int32_t(remaining / 60000));
        } else {
            QStrFormatText(line, sizeof line, Text("QUEUE_TIME_LEFT_SECONDS"));
        }
    }
    QStrPrintf(out, size, "%s\n%s", status, line);
}

void IdleConnect(ZYNCS_OPS op, const char* text, int result, int code, bool complete) {
    char dialog[512];
    // Code 27 is the one status shown with the queue estimate on a second line.
    if (code == 27) {
        QueueText(text, dialog, sizeof dialog);
    } else {
        QStrCopy(dialog, text, sizeof dialog);
    }
    GlueSignalEvent(GLUE_UPDATE_STATUS_DIALOG, "%s", dialog);
    if (!complete) {
        return;
    }
    if (!result) {
        OpenStatusDialog("OKAY", text);
        CGlueMgr::m_idleState = 0;
        if (code == 2) {
            // Set before the call, so that NetDisconnectHandler takes the disconnect as expected
            // and leaves the failure dialog in place.
            CGlueMgr::m_disconnectPending = 1;
            GlueServices().disconnect();
        }
        if (code == 13) {
            if (QStrCmpI(CGlueMgr::m_currentScreen, "charselect") == 0) {
                CGlueMgr::SetScreen("login");
            }
        } else {
            ShowEmptyCharacterScreen();
        }
        return;
    }
    if (op == COP_CONNECT) {
        // A finished connect is only the first half: the state stays 2 and later passes follow the
        // account log-in until it completes.
        GlueServices().accountLogin(CGlueMgr::m_accountName, "", CGlueMgr::m_region, uint32_t(CGlueMgr::m_locale));
        return;
    }
    if (op != COP_AUTHENTICATE && op != COP_WAIT_QUEUE) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "op == COP_AUTHENTICATE || op == COP_WAIT_QUEUE", false,
                         1);
        return;
    }
    QRegSaveString(kRegistryKey, "AccountName", 0, CGlueMgr::m_accountName);
    char last[65] = {};
    QRegLoadString(kRegistryKey, "LastAccount", 0, last, sizeof last);
    // A saved index from another account would point to the wrong character, so it goes back to
    // the first.
    if (QStrCmpI(last, CGlueMgr::m_accountName) != 0) {
        QRegSaveValue(kRegistryKey, "LastCharacter", 0, 0);
    }
    CGlueMgr::m_idleState = 0;
    ShowEmptyCharacterScreen();
}

// States 3 to 5: the dialog follows the status; a completion ends the
// request. The client services never report another operation here.
void IdleRequest(uint32_t state, ZYNCS_OPS op, const char* text, int result, bool complete) {
    static const ZYNCS_OPS kOps[3] = {COP_GET_CHARACTERS, COP_GET_REALMS, COP_CREATE_CHARACTER};
    static const char* const kExpr[3] = {"op == COP_GET_CHARACTERS", "op == COP_GET_REALMS",
                                         "op == COP_CREATE_CHARACTER"};
    // State 4 gives row 1, COP_GET_REALMS; a new state handled here needs its entry in both
    // tables.
    uint32_t row = state - 3;
    if (state == 3 && op != kOps[row]) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, kExpr[row], false, 1);
        return;
    }
    GlueSignalEvent(GLUE_UPDATE_STATUS_DIALOG, "%s", text);
    if (!complete) {
        return;
    }
    if (!result) {
        OpenStatusDialog("OKAY", text);
        CGlueMgr::m_idleState = 0;
        return;
    }
    if (op != kOps[row]) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, kExpr[row], false, 1);
        return;
    }
    // Cleared before the signals, since the screens' scripts may start the next request from them
    // and a later clear would cancel its state.
    CGlueMgr::m_idleState = 0;
    GlueSignalEvent(GLUE_CLOSE_STATUS_DIALOG);
    if (state == 3) {
        CCharacterSelection::UpdateCharacterList();
    } else if (state == 4) {
        GlueSignalEvent(GLUE_OPEN_REALM_LIST);
    } else {
        GlueSignalEvent(GLUE_SELECT_LAST_CHARACTER);
        CGlueMgr::SetScreen("charselect");
    }
}

void IdleEnterWorld() {
    // Suspend waits until the loading screen is drawn, so the player does not see the glue screens
    // vanish.
    if (!LoadingScreenDrawing()) {
        return;
    }
    if (!CGlueMgr::m_suspended) {
        const CHARACTER_INFO* info = CGlueMgr::m_characterInfo;
        if (info == nullptr) {
            CGlueMgr::m_idleState = 0;
            return;
        }
        // Guid, map and position are copied out before Suspend, which takes away the list that
        // info points into.
        CGlueMgr::m_enteringGuid = info->guid;
        uint32_t map = info->map;
        NVeltrax::C3Vector position(info->position[0], info->position[1], info->position[2]);
        CGlueMgr::Suspend();
        CGlueMgr::m_characterInfo = nullptr;  // the list went with the glue screens
        if (s_imports.initializeGame != nullptr) {
            s_imports.initializeGame(map, position);
        }
        // State 7 stays set; the following passes find m_suspended and go on below.
        return;
    }
    // The character logs in only when no file is still being read, so the world starts after the
    // loading that initializeGame set off.
    if (AsyncFileReadIsReading()) {
        return;
    }
    CGlueMgr::m_idleState = 0;
    SndInterfaceSetGlueMusic(nullptr);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    GlueServices().characterLogin(CGlueMgr::m_enteringGuid, 0, origin);
}

}  // namespace

/// The idle state machine, on every idle event.
int CGlueMgr::Idle(const void* /*data*/, void* /*param*/) {
    if (m_idleState == 0) {
        // A rebuild waits for state 0 because Resume clears the idle state and would lose a
        // running request.
        if (m_reload) {
            if (!m_suspended) {
                Suspend();
                Resume(1);
                // The rebuilt frames know nothing of the earlier screen, so it is asked for again
                // by name.
                SetScreen(m_currentScreen);
            }
            // Cleared even while suspended: the next Resume lays the screens out at the current
            // aspect anyway.
            m_reload = 0;
        }
        return 1;
    }
    // Reached only while a request is running; until then the lines wait in the queue.
    DrainConnectionStatus();
    ZYNCS_OPS op = COP_NONE;
    const char* text = "";
    int result = 0;
    int code = 0;
    bool complete = GlueServices().pollStatus(op, text, result, code);
    // The handlers pass the text to "%s" and to string copies, so it must not be null.
    if (text == nullptr) {
        text = "";
    }
    switch (m_idleState) {
        case 1: IdleLogin(); break;
        case 2: IdleConnect(op, text, result, code, complete); break;
        case 3:
        case 4:
        case 5: IdleRequest(m_idleState, op, text, result, complete); break;
        case 6:
            GlueSignalEvent(GLUE_UPDATE_STATUS_DIALOG, "%s", text);
            // The result is not looked at: after a failed deletion too, the list is fetched again
            // and shows what the server holds.
            if (complete) {
                CCharacterSelection::SelectCharacter(0);
                m_idleState = 3;
                OpenStatusDialog("CANCEL", Text("CHAR_LIST_RETRIEVING"));
                GlueServices().getCharacterList();
            }
            break;
        case 7: IdleEnterWorld(); break;
        case 8: OpenStatusDialog("OKAY", text); break;
        case 9: PatchDownloadIdle(); break;
        default: m_idleState = 0; break;
    }
    return 1;
}
