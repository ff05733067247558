// The glue screens' script functions and script events: the contract
// between the glue scripts and the glue manager.

#include <cstdarg>
#include <string>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "glue/GlueMgr.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"

namespace {

// Puts the client's glue functions within reach of the scripts and carries glue events back to
// them. Each script function checks its Lua arguments, hands the work to the glue manager, the
// services table or the sound and screen code, and returns how many results it pushed.
// Registration walks one function table and needs a live script context. Events go the other way
// through the two GlueSignalEvent forms, which drop the event unless the glue is running and the
// context holds exactly the glue's event table. Both forms share a memory of the last status text,
// so repeats of it are not signalled.
constexpr const char* kRegistryKey = "Vaelmoor\\Client";
constexpr const char* kVersion = "0.3.0";
constexpr const char* kBuild = "3810";
constexpr const char* kBuildDate = "Dec 28 2026";

// Position is meaning here: the name at index i belongs to event number i, so the order must
// follow GLUEEVENT. An extra name does not compile, but a name too few leaves a null at the end.
const char* const kEventNames[NUM_GLUE_EVENTS] = {
    "SET_GLUE_SCREEN",        "START_GLUE_MUSIC",      "DISCONNECTED_FROM_SERVER", "OPEN_STATUS_DIALOG",
    "UPDATE_STATUS_DIALOG",   "CLOSE_STATUS_DIALOG",   "CHARACTER_LIST_UPDATE",    "UPDATE_SELECTED_CHARACTER",
    "OPEN_REALM_LIST",        "UPDATE_SELECTED_RACE",  "SELECT_LAST_CHARACTER",    "GLUE_SCREENSHOT_SUCCEEDED",
    "GLUE_SCREENSHOT_FAILED", "PATCH_UPDATE_PROGRESS", "PATCH_DOWNLOADED",
};
// Null until initialization has run; the first slot doubles as the "names are filled" mark that
// EventsUp and GlueScriptEventNames test.
const char* s_eventNames[NUM_GLUE_EVENTS] = {};

// The event count tells the glue's script state from one set up with another event table, where
// the same event numbers would name other events.
bool EventsUp() {
    return !CGlueMgr::m_suspended && FrameScript_HasContext() && FrameScript_GetEventCount() == NUM_GLUE_EVENTS &&
           s_eventNames[0] != nullptr;
}

// A missing text becomes an empty string because lua_pushstring turns a null pointer into nil, and
// GetBuildInfo's results are meant to be strings.
const char* Text(const char* key) {
    const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
    return text != nullptr ? text : "";
}

const char* RealmName() {
    CVar* var = CVar::Lookup("realmName");
    return var != nullptr ? var->GetString() : "";
}

int Script_GetBuildInfo(lua_State* L) {
    lua_pushstring(L, Text("BETA_BUILD"));
    lua_pushstring(L, Text("ASSERTIONS_ENABLED_BUILD"));
    lua_pushstring(L, kVersion);
    lua_pushstring(L, kBuild);
    lua_pushstring(L, kBuildDate);
    return 5;
}

int Script_GetLocale(lua_State* L) {
    lua_pushstring(L, LocaleCode(int32_t(CURRENT_LANGUAGE)));
    return 1;
}

int Script_SetCurrentScreen(lua_State* L) {
    // lua_isstring accepts numbers as well, so SetCurrentScreen(5) passes the check and asks for
    // the screen "5".
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCurrentScreen(\"screen\")");
    }
    CGlueMgr::UpdateCurrentScreen(lua_tostring(L, 1));
    // Comes after the screen change so that reads started by it are part of the wait.
    AsyncFileReadWaitAll();
    return 0;
}

int Script_QuitGame(lua_State*) {
    CGlueMgr::QuitGame();
    return 0;
}

// The music file is a script's choice: a name inside the data folder and
// the archives only.
int Script_PlayGlueMusic(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: PlayGlueMusic(\"filename\")");
    }
    const char* file = lua_tostring(L, 1);
    // A refused name raises no script error and leaves the music as it is.
    if (FrameXML_SafeFileName(file)) {
        SndInterfaceSetGlueMusic(file);
    }
    return 0;
}

int Script_StopGlueMusic(lua_State*) {
    SndInterfaceStopGlueMusic(0.3f);
    return 0;
}

int Script_LaunchURL(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: LaunchURL(\"URL\")");
    }
    OsLaunchURL(lua_tostring(L, 1));
    return 0;
}

int Script_GetLastAccountName(lua_State* L) {
    char name[64] = {};
    // Whatever a failed load left in the buffer is dropped, so the script gets an empty string and
    // not nil.
    if (!QRegLoadString(kRegistryKey, "AccountName", 0, name, sizeof name)) {
        name[0] = '\0';
    }
    lua_pushstring(L, name);
    return 1;
}

int Script_ShowTOSNotice(lua_State* L) {
    FrameScript_PushFlag(L, CGlueMgr::m_rereadTOS != 0);
    return 1;
}

int Script_TOSRead(lua_State* L) {
    FrameScript_PushFlag(L, CGlueMgr::m_readTOS != 0);
    return 1;
}

int Script_TOSAccepted(lua_State* L) {
    FrameScript_PushFlag(L, CGlueMgr::m_acceptedTOS != 0);
    return 1;
}

int Script_AcceptTOS(lua_State*) {
    CGlueMgr::AcceptTOS();
    return 0;
}

int Script_DefaultServerLogin(lua_State* L) {
    // Stricter than lua_isstring: a password given as the number 1234 is refused, while "1234" is
    // taken.
    if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
        FrameScript_DisplayError(L, "Usage: DefaultServerLogin(\"accountName\", \"password\")");
    }
    CGlueMgr::LoginServerLogin(lua_tostring(L, 1), lua_tostring(L, 2));
    return 0;
}

int Script_StatusDialogClick(lua_State*) {
    CGlueMgr::StatusDialogClick();
    return 0;
}

int Script_GetServerName(lua_State* L) {
    lua_pushstring(L, RealmName());
    return 1;
}

int Script_DisconnectFromServer(lua_State*) {
    if (GlueServices().isConnected()) {
        // Set before disconnect() so that code run during that call already sees the disconnect as
        // a requested one.
        CGlueMgr::m_disconnectPending = 1;
        GlueServices().disconnect();
    }
    GlueServices().logoff();
    return 0;
}

int Script_IsConnectedToServer(lua_State* L) {
    FrameScript_PushFlag(L, GlueServices().isConnected());
    return 1;
}

int Script_GetRealmList(lua_State* L) {
    // Stays 0 for a missing argument or one of another type. A string gives only 0 or 1, while a
    // number is passed on as its integer value.
    int show = 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // A number no int holds shows nothing.
        int64_t whole = 0;
        show = FrameScript_ToInteger(lua_tonumber(L, 1), INT32_MIN, INT32_MAX, &whole) ? int(whole) : 0;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        show = StringToBOOL(lua_tostring(L, 1)) ? 1 : 0;
    }
    CGlueMgr::GetRealmList(show);
    return 0;
}

int Script_CancelRealmListQuery(lua_State*) {
    CGlueMgr::CancelRealmListQuery();
    return 0;
}

int Script_GetNumRealms(lua_State* L) {
    lua_pushnumber(L, GlueServices().getRealmListCount());
    return 1;
}

// The realm at a 1-based script index; null past either end.
const REALM_INFO* RealmAt(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    // Read on each call, as the list can change between two script calls. A count of zero or less
    // leaves an empty range, so no index is accepted.
    const int count = GlueServices().getRealmListCount();
    uint32_t index = 0;
    if (!FrameScript_ToIndex(lua_tonumber(L, 1), count > 0 ? uint32_t(count) : 0u, &index)) {
        return nullptr;
    }
    // Scripts count from 1 and the services from 0: with three realms, index 3 reads entry 2,
    // while 0 and 4 have already returned null.
    return GlueServices().getRealmInfoByIndex(int(index) - 1);
}

int Script_GetRealmInfo(lua_State* L) {
    const REALM_INFO* realm = RealmAt(L, "Usage: GetRealmInfo(index)");
    // An index outside the list still yields five results, so a script that unpacks them finds
    // each in its usual place.
    if (realm == nullptr) {
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnil(L);
        return 5;
    }
    lua_pushnumber(L, realm->type);
    lua_pushstring(L, realm->name);
    lua_pushnumber(L, realm->value);
    FrameScript_PushFlag(L, (realm->flags & 1) != 0);
    FrameScript_PushFlag(L, QStrCmpI(realm->name, RealmName()) == 0);
    return 5;
}

int Script_ChangeRealm(lua_State* L) {
    const REALM_INFO* realm = RealmAt(L, "Usage: ChangeRealm(index)");
    if (realm != nullptr) {
        CGlueMgr::ChangeRealm(realm);
    }
    return 0;
}

int Script_EnterWorld(lua_State*) {
    CGlueMgr::EnterWorld();
    return 0;
}

// The script call itself returns nothing; the outcome arrives here and goes on to the glue
// manager.
void ScreenshotDone(int success) { CGlueMgr::HandleScreenshot(success); }

int Script_Screenshot(lua_State*) {
    ScrnScreenshot(ScreenshotDone);
    return 0;
}

int Script_PatchDownloadProgress(lua_State* L) {
    lua_pushnumber(L, CGlueMgr::m_patchPercent);
    return 1;
}

int Script_PatchDownloadCancel(lua_State*) {
    CGlueMgr::PatchDownloadCancel();
    return 0;
}

int Script_PatchDownloadApply(lua_State*) {
    CGlueMgr::PatchDownloadApply();
    return 0;
}

int Script_StartMovie(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
        FrameScript_DisplayError(L, "Usage: StartMovie(\"movie\", \"movieFrame\")");
    }
    if (CGlueMgr::StartMovie(lua_tostring(L, 1), lua_tostring(L, 2))) {
        lua_pushnumber(L, 1);
    } else {
        // Failure has to be nil, because Lua treats the number 0 as true.
        lua_pushnil(L);
    }
    return 1;
}

// Registering and unregistering both walk this table, so a new row is covered by both.
const FrameScript_Method kFunctions[] = {
    {"GetBuildInfo", Script_GetBuildInfo},
    {"GetLocale", Script_GetLocale},
    {"SetCurrentScreen", Script_SetCurrentScreen},
    {"QuitGame", Script_QuitGame},
    {"PlayGlueMusic", Script_PlayGlueMusic},
    {"StopGlueMusic", Script_StopGlueMusic},
    {"LaunchURL", Script_LaunchURL},
    {"GetLastAccountName", Script_GetLastAccountName},
    {"ShowTOSNotice", Script_ShowTOSNotice},
    {"TOSRead", Script_TOSRead},
    {"TOSAccepted", Script_TOSAccepted},
    {"AcceptTOS", Script_AcceptTOS},
    {"DefaultServerLogin", Script_DefaultServerLogin},
    {"StatusDialogClick", Script_StatusDialogClick},
    {"GetServerName", Script_GetServerName},
    {"DisconnectFromServer", Script_DisconnectFromServer},
    {"IsConnectedToServer", Script_IsConnectedToServer},
    {"GetRealmList", Script_GetRealmList},
    {"CancelRealmListQuery", Script_CancelRealmListQuery},
    {"GetNumRealms", Script_GetNumRealms},
    {"GetRealmInfo", Script_GetRealmInfo},
    {"ChangeRealm", Script_ChangeRealm},
    {"EnterWorld", Script_EnterWorld},
    {"Screenshot", Script_Screenshot},
    {"PatchDownloadProgress", Script_PatchDownloadProgress},
    {"PatchDownloadCancel", Script_PatchDownloadCancel},
    {"PatchDownloadApply", Script_PatchDownloadApply},
    {"StartMovie", Script_StartMovie},
};

}  // namespace

/// Once at client start-up, before the glue manager.
void GlueScriptEventsInitialize() {
    // Copies pointers only; they refer to string literals, which live as long as the program.
    // Running it again changes nothing.
    for (uint32_t i = 0; i < NUM_GLUE_EVENTS; ++i) {
        s_eventNames[i] = kEventNames[i];
    }
}

const char* const* GlueScriptEventNames() {
    // Fills the names on demand, so a caller that comes before the start-up call still gets a
    // complete table.
    if (s_eventNames[0] == nullptr) {
        GlueScriptEventsInitialize();
    }
    return s_eventNames;
}

void GlueScriptEventsRegisterFunctions() {
    // Nothing is remembered when there is no context: the call must be repeated once one exists.
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_RegisterFunction(row.name, row.method);
    }
    GlueAddOnsRegisterFunctions();
}

void GlueScriptEventsUnregisterFunctions() {
    // Has to run while the context still exists, otherwise neither these functions nor the add-on
    // ones are removed.
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_UnregisterFunction(row.name);
    }
    GlueAddOnsUnregisterFunctions();
}

namespace {
// The status text the scripts were last told, while no other glue event has
// come since: the idle pass reports the services' status on every pass, and
// an unchanged text is not signalled again (each signal runs the status
// dialog's handler). Any other event, a suspended glue or another script
// state forgets it, since its handlers may have changed the dialog.
struct SHOWNSTATUS {
    // Null means that no text is remembered. Forgetting clears only this pointer, and the old text
    // stays behind unused.
    lua_State* context = nullptr;
    std::string text;
};
SHOWNSTATUS s_shownStatus;

// False when the scripts already show this status text.
bool StatusChanged(GLUEEVENT event, const char* text) {
    // Callers have passed EventsUp first, so a context exists here and cannot match the null that
    // stands for "forgotten".
    lua_State* context = FrameScript_GetContext();
    if (event != GLUE_UPDATE_STATUS_DIALOG) {
        s_shownStatus.context = nullptr;
        return true;
    }
    // Example: "Connecting" sent twice is signalled once; after a CLOSE_STATUS_DIALOG event the
    // same text is signalled again.
    if (s_shownStatus.context == context && s_shownStatus.text == text) {
        return false;
    }
    // Stored before the caller signals: if a handler raises another glue event meanwhile, that
    // event's forgetting is not overwritten afterwards.
    s_shownStatus.context = context;
    s_shownStatus.text = text;
    return true;
}
}  // namespace

void GlueSignalEvent(GLUEEVENT event) {
    if (!EventsUp()) {
        s_shownStatus.context = nullptr;
        return;
    }
    // Cleared before the signal, so a status text sent from within a handler stays remembered.
    s_shownStatus.context = nullptr;
    FrameScript_SignalEvent(event);
}

void GlueSignalEvent(GLUEEVENT event, const char* format, ...) {
    if (!EventsUp()) {
        // The event is dropped, not queued for later.
        s_shownStatus.context = nullptr;
        return;
    }
    // The event table's formatter takes one argument per conversion; the
    // callers' formats are the program's own.
    va_list args;
    va_start(args, format);
    // The format decides which type is read from the argument list, so callers must use exactly
    // "%d", "%s" or "%s%s".
    if (QStrCmp(format, "%d") == 0) {
        int value = va_arg(args, int);
        s_shownStatus.context = nullptr;
        FrameScript_SignalEvent(event, "%d", value);
        va_end(args);
        return;
    }
    const char* a = va_arg(args, const char*);
    // In "%s" the third character is the terminator, in "%s%s" it is the second percent sign.
    if (format[2] == '\0') {
        // A null text is compared as an empty one, since std::string cannot take a null pointer;
        // the signal itself still gets the original pointer.
        if (StatusChanged(event, a != nullptr ? a : "")) {
            FrameScript_SignalEvent(event, "%s", a);
        }
    } else {
        const char* b = va_arg(args, const char*);
        // The two-string form skips the repeat check and is signalled each time, whatever the
        // event.
        s_shownStatus.context = nullptr;
        FrameScript_SignalEvent(event, "%s%s", a, b);
    }
    va_end(args);
}
