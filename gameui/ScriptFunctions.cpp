// The script function tables: the game interface's own functions, those of
// the script-events module, and the order in which every module's table is
// registered with the script host and removed again. A row without a
// function is the place of a module another library brings.

#include <lua.hpp>

#include <cstdint>
#include <cstring>

#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "gameui/models/Models.h"
#include "gameui/panels/character/PanelCharacter.h"
#include "gameui/panels/groups/PanelPetition.h"
#include "gameui/panels/character/LootButton.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/panels/groups/Groups.h"
#include "objects/Objects.h"
#include "sound/Sound.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace gameui;

namespace gameui {
// Each module's table comes as a pair: an array of unknown size and its row count. Since the size
// is not visible here, sizeof cannot be applied to these arrays, and a loop over one must stop at
// its count. They are not registered directly: FunctionOf searches them by name to fill the null
// rows of the tables below.
extern const GAMEUISCRIPTFUNCTION kTargetingFunctions[];
extern const uint32_t kTargetingFunctionCount;
extern const GAMEUISCRIPTFUNCTION kWorldClickFunctions[];
extern const uint32_t kWorldClickFunctionCount;
extern const GAMEUISCRIPTFUNCTION kCursorFunctions[];
extern const uint32_t kCursorFunctionCount;
extern const GAMEUISCRIPTFUNCTION kCursorItemFunctions[];
extern const uint32_t kCursorItemFunctionCount;
extern const GAMEUISCRIPTFUNCTION kItemCastFunctions[];
extern const uint32_t kItemCastFunctionCount;
extern const GAMEUISCRIPTFUNCTION kTradeFunctions[];
extern const uint32_t kTradeFunctionCount;
extern const GAMEUISCRIPTFUNCTION kPlayerStateFunctions[];
extern const uint32_t kPlayerStateFunctionCount;
extern const GAMEUISCRIPTFUNCTION kSettingsFunctions[];
extern const uint32_t kSettingsFunctionCount;
extern const GAMEUISCRIPTFUNCTION kZoneFunctions[];
extern const uint32_t kZoneFunctionCount;
extern const GAMEUISCRIPTFUNCTION kQueryFunctions[];
extern const uint32_t kQueryFunctionCount;
extern const GAMEUISCRIPTFUNCTION kRequestFunctions[];
extern const uint32_t kRequestFunctionCount;
extern const GAMEUISCRIPTFUNCTION kCorpseFunctions[];
extern const uint32_t kCorpseFunctionCount;
extern const GAMEUISCRIPTFUNCTION kInviteFunctions[];
extern const uint32_t kInviteFunctionCount;
extern const GAMEUISCRIPTFUNCTION kCinematicFunctions[];
extern const uint32_t kCinematicFunctionCount;
extern const GAMEUISCRIPTFUNCTION kUnitScriptFunctions[];
extern const uint32_t kUnitScriptFunctionCount;
extern const GAMEUISCRIPTFUNCTION kPortraitFunctions[];
extern const uint32_t kPortraitFunctionCount;
extern const GAMEUISCRIPTFUNCTION kPartyGameUIFunctions[];
extern const uint32_t kPartyGameUIFunctionCount;
}  // namespace gameui

namespace {

// Console commands and settings scripts may not reach: the account and its
// password, the realm list and the server names, and the commands that read
// or write files of the settings folder.
const char* const kProtectedCommands[] = {"run", "new", "append", "end", "type", "dirxvr"};
// These names are matched in two places: as the first argument of the commands in
// kSettingCommands, and as the command word itself, since a setting can also be set by using its
// name as a command.
const char* const kProtectedSettings[] = {"accountName", "accountList", "password",  "realmList",
                                          "realmName",   "realm",       "patchlist", "ErrorFileLog"};
// Commands whose first argument names a setting. GameUIConsoleLineAllowed looks at the argument
// only for commands in this list, so another command that takes a setting name needs an entry here
// for its argument to be checked.
const char* const kSettingCommands[] = {"set", "cvar_reset", "cvar_default"};

// Linear search that ignores letter case, so "REALMLIST" matches "realmList". Only whole words
// match: "realmLis" does not. The word must not be null; callers test for that first.
bool InList(const char* word, const char* const* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (QStrCmpI(word, list[i]) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

/// Whether a setting is out of the scripts' reach.
bool GameUIIsProtectedSetting(const char* name) {
    // A null name counts as not protected, and the test also keeps null away from the string
    // compare. The row count comes from the array's size, so a new entry is covered without any
    // other change.
    return name != nullptr && InList(name, kProtectedSettings, sizeof kProtectedSettings / sizeof *kProtectedSettings);
}

/// Whether a console line may be run for a script: the command the console
/// hands it to (by its first word, or "run" for any other line) is not one
/// that touches files, and it sets no protected setting (by "set" and its
/// kin, or by the setting's own name as the command).
bool GameUIConsoleLineAllowed(const char* line) {
    // A null line is refused rather than allowed, so a caller that gets true always holds a real
    // string.
    if (line == nullptr) {
        return false;
    }
    const char* arguments = nullptr;
    // Yields the command that will take the line and sets arguments to the text for it. Judging by
    // this result instead of by the raw first word is what brings lines that fall to "run" under
    // the check.
    const char* command = ConsoleCommandTakingLine(line, &arguments);
    // With no command to take the line there is nothing to compare, so it is allowed. Returning
    // here also keeps the null command out of InList.
    if (command == nullptr) {
        return true;
    }
    // The command is tested against both lists, as the word may itself be a setting. If "password
    // x" resolves to the command "password", it passes the command list but is refused by the
    // settings list.
    if (InList(command, kProtectedCommands, sizeof kProtectedCommands / sizeof *kProtectedCommands) ||
        GameUIIsProtectedSetting(command)) {
        return false;
    }
    // Example: for "set realmList x" the command is "set" and the first argument is "realmList",
    // which is protected, so the result is false. With "set" and a setting outside the list the
    // result is true.
    if (InList(command, kSettingCommands, sizeof kSettingCommands / sizeof *kSettingCommands)) {
        char setting[128];
        // The tokenizer moves the pointer it is given, so it works on a copy. Only the first word,
        // ended by a space or a tab, is taken; the value after it plays no part in the decision.
        const char* cursor = arguments;
        QStrTokenize(&cursor, setting, sizeof setting, " \t", nullptr);
        return !GameUIIsProtectedSetting(setting);
    }
    return true;
}

namespace {

// Both getter and setter: without a number argument it only reports the level, with one it also
// changes it. The result is the level from before the call, so a script can keep it and restore it
// later.
int Script_FrameXML_Debug(lua_State* L) {
    // Read before the setter runs; reading it afterwards would return the new level instead of the
    // previous one.
    int level = FrameXML_GetDebugLevel();
    int64_t next = 0;
    // The type test is strict: a numeric string such as "2" is a string to lua_type and leaves the
    // level alone. The conversion is bounded to 32 bits, so the cast to int below loses nothing.
    if (lua_type(L, 1) == LUA_TNUMBER && FrameScript_ToInteger(lua_tonumber(L, 1), INT32_MIN, INT32_MAX, &next)) {
        FrameXML_SetDebugLevel(int(next));
    }
    lua_pushnumber(L, level);
    return 1;
}

int Script_ReloadUI(lua_State*) {
    CGGameUI::Reload();
    return 0;
}

// SetLayoutMode([mode]): while the mode is not 0, Control or Alt with a
// press moves or sizes the frame under the mouse.
// A number that is no integer (NaN, beyond 32 bits) changes nothing.
int Script_SetLayoutMode(lua_State* L) {
    // Anything that is not a number, including a missing argument, nil or the string "0", counts
    // as 1 and switches the mode on. Only a real number can switch it off: SetLayoutMode(0) stores
    // 0, SetLayoutMode() stores 1.
    double number = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) : 1.0;
    int64_t mode = 0;
    // Without a top-level frame object there is nowhere to store the mode, and the call quietly
    // does nothing. The instance is tested first, so the store below never goes through a null
    // pointer.
    if (CSimpleTop::s_instance != nullptr && FrameScript_ToInteger(number, INT32_MIN, INT32_MAX, &mode)) {
        CSimpleTop::s_instance->m_layoutMode = int32_t(mode);
    }
    return 0;
}

// lua_isstring also accepts numbers, which lua_tostring then turns into text. For other types
// luaL_error leaves the function by raising a Lua error, so the registration below is reached only
// with a string.
int Script_RegisterForSave(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: RegisterSavedVariable(\"variable\")");
    }
    CGGameUI::RegisterSavedVariable(lua_tostring(L, 1));
    return 0;
}

// Returns one formatted string, not three numbers. A script that needs the coordinates separately
// has to split the text at the commas.
int Script_GetCurrentPosition(lua_State* L) {
    uint64_t guid = ClntObjMgrGetActivePlayer();
    // A guid of 0 means there is no active player, and the object lookup is made only while an
    // object manager is current. If either is missing, player stays null and the script gets an
    // empty string instead of an error.
    CGObject_C* player = guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
    if (player == nullptr) {
        lua_pushstring(L, "");
        return 1;
    }
    NVeltrax::C3Vector p = player->GetPosition();
    char text[96];
    // Two decimals for each axis: a position of (1.5, -20, 3.256) becomes "1.50, -20.00, 3.26".
    QStrFormat(text, sizeof text, "%.2f, %.2f, %.2f", double(p.x), double(p.y), double(p.z));
    lua_pushstring(L, text);
    return 1;
}

int Script_GetTime(lua_State* L) {
    // The milliseconds are converted to double before the division, which keeps the fraction:
    // 12345 ms is returned as 12.345 seconds. An integer division would give 12.
    lua_pushnumber(L, double(OsGetAsyncTimeMsPrecise()) / 1000.0);
    return 1;
}

// Always returns two values, hour then minute, so a script can write "local h, m = GetGameTime()"
// without checking for nil.
int Script_GetGameTime(lua_State* L) {
    int32_t hour = 0;
    int32_t minute = 0;
    // The clock is reached through an optional callback. While it is not set, both values keep
    // their initial 0, which a script cannot tell apart from midnight.
    if (State().peers.gameTime != nullptr) {
        State().peers.gameTime(&hour, &minute);
    }
    lua_pushnumber(L, hour);
    lua_pushnumber(L, minute);
    return 2;
}

// Runs a console line for a script; a line that touches the protected
// commands or settings is refused with a script error.
int Script_TogglePlayerBounds(lua_State*) {
    CGPlayer_C::TogglePlayerBounds();
    return 0;
}

// Passes a script's line to the console after GameUIConsoleLineAllowed has approved it. A
// non-string argument or a refused line ends in a Lua error, which the calling script can catch
// with pcall.
int Script_ConsoleExec(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: ConsoleExec(\"console_command\")");
    }
    // The text belongs to Lua and stays valid while the argument is on the stack. The same pointer
    // is checked and then executed, so the line that runs is the line that was approved.
    const char* line = lua_tostring(L, 1);
    if (!GameUIConsoleLineAllowed(line)) {
        // luaL_error does not return, and the refusal depends on that: there is no return
        // statement between it and the execution below.
        luaL_error(L, "ConsoleExec: that command is not available to scripts");
    }
    ConsoleCommandExecute(line, 0);
    return 0;
}

// Rows with a function are registered as they stand. For a null row FunctionOf looks the name up
// in the module tables, so the spelling must match the module's row exactly, including case. A
// name found nowhere is skipped and stays undefined for scripts. Rows are registered from top to
// bottom.
const GAMEUISCRIPTFUNCTION kGameUIFunctions[] = {
    {"FrameXML_Debug", Script_FrameXML_Debug},
    {"ReloadUI", Script_ReloadUI},
    {"RegisterForSave", Script_RegisterForSave},
    {"SetLayoutMode", Script_SetLayoutMode},
    {"IsShiftKeyDown", nullptr},
    {"IsControlKeyDown", nullptr},
    {"IsAltKeyDown", nullptr},
    {"SetConsoleKey", Script_SetConsoleKey},
    {"Screenshot", nullptr},
    {"GetFramerate", nullptr},
    {"TogglePerformanceDisplay", nullptr},
    {"TogglePerformanceValues", nullptr},
    {"ResetPerformanceValues", nullptr},
    {"GetDebugStats", nullptr},
    {"RegisterCVar", nullptr},
    {"GetCVar", nullptr},
    {"SetCVar", nullptr},
    {"SetCVarDefault", nullptr},
    {"GetWorldDetail", nullptr},
    {"SetWorldDetail", nullptr},
    {"GetWaterDetail", nullptr},
    {"SetWaterDetail", nullptr},
    {"GetFarclip", nullptr},
    {"SetFarclip", nullptr},
    {"GetTerrainMip", nullptr},
    {"SetTerrainMip", nullptr},
    {"GetDoodadAnim", nullptr},
    {"SetDoodadAnim", nullptr},
    {"GetTexLodBias", nullptr},
    {"SetTexLodBias", nullptr},
    {"GetGamma", nullptr},
    {"SetGamma", nullptr},
    {"ToggleTris", nullptr},
    {"TogglePortals", nullptr},
    {"ToggleCollision", nullptr},
    {"ToggleCollisionDisplay", nullptr},
    {"TogglePlayerBounds", Script_TogglePlayerBounds},
    {"Logout", nullptr},
    {"Quit", nullptr},
    {"ShowNameplates", nullptr},
    {"HideNameplates", nullptr},
    {"SetCursor", nullptr},
    {"CursorHasItem", nullptr},
    {"CursorHasSpell", nullptr},
    {"CursorHasMoney", nullptr},
    {"EquipCursorItem", nullptr},
    {"DeleteCursorItem", nullptr},
    {"EquipPendingItem", nullptr},
    {"CancelPendingEquip", nullptr},
    {"TargetUnit", nullptr},          // targeting
    {"TargetUnitsPet", nullptr},      // targeting
    {"TargetNearestEnemy", nullptr},  // targeting
    {"TargetLastEnemy", nullptr},     // targeting
    {"AttackTarget", nullptr},        // targeting
    {"AssistUnit", nullptr},          // targeting
    {"AssistByName", nullptr},        // targeting
    {"TargetByName", nullptr},        // targeting
    {"FollowUnit", nullptr},          // targeting
    {"FollowByName", nullptr},        // targeting
    {"ClearTarget", nullptr},         // targeting
    {"AutoEquipCursorItem", nullptr},
    {"ToggleSheath", nullptr},
    {"GetZoneText", nullptr},
    {"GetSubZoneText", nullptr},
    {"GetMinimapZoneText", nullptr},
    {"InitiateTrade", nullptr},
    {"NotifyInspect", nullptr},
    {"InviteToParty", nullptr},
    {"InviteByName", nullptr},
    {"UninviteFromParty", nullptr},
    {"UninviteByName", nullptr},
    {"PromoteToPartyLeader", nullptr},
    {"PromoteByName", nullptr},
    {"RequestTimePlayed", nullptr},
    {"RepopMe", nullptr},
    {"AcceptResurrect", nullptr},
    {"DeclineResurrect", nullptr},
    {"ResurrectHasSickness", nullptr},
    {"BeginTrade", nullptr},
    {"CancelTrade", nullptr},
    {"AcceptGroup", nullptr},
    {"DeclineGroup", nullptr},
    {"AcceptGuild", nullptr},
    {"DeclineGuild", nullptr},
    {"CancelLogout", nullptr},
    {"ForceLogout", nullptr},
    {"ForceQuit", nullptr},
    {"ReportBug", nullptr},
    {"ReportSuggestion", nullptr},
    {"ReportNote", nullptr},
    {"GetCursorMoney", nullptr},
    {"DropCursorMoney", nullptr},
    {"PickupPlayerMoney", nullptr},
    {"ShowInspectCursor", nullptr},
    {"ResetCursor", nullptr},
    {"HasSoulstone", nullptr},
    {"UseSoulstone", nullptr},
    {"GuildInviteByName", nullptr},
    {"GuildUninviteByName", nullptr},
    {"GuildPromoteByName", nullptr},
    {"GuildDemoteByName", nullptr},
    {"GuildSetLeaderByName", nullptr},
    {"GuildSetMOTD", nullptr},
    {"GuildLeave", nullptr},
    {"GuildDisband", nullptr},
    {"GuildInfo", nullptr},
    {"GuildRoster", nullptr},
    {"GetScreenWidth", nullptr},
    {"GetScreenHeight", nullptr},
    {"GetDamageBonusStat", nullptr},
    {"GetReleaseTimeRemaining", nullptr},
    {"GetCorpseRecoveryDelay", nullptr},
    {"SplitMoney", nullptr},
    {"GetDate", nullptr},
    {"GetBuildVersion", nullptr},
    {"GetCurrentPosition", Script_GetCurrentPosition},
    {"GetCursorPosition", nullptr},
    {"GetNetStats", nullptr},
    {"SitOrStand", nullptr},
    {"StopCinematic", nullptr},
    {"RunScript", nullptr},
    {"CheckInteractDistance", nullptr},
    {"GetScreenResolutions", nullptr},
    {"GetCurrentResolution", nullptr},
    {"SetScreenResolution", nullptr},
    {"Stuck", nullptr},
    {"RandomRoll", nullptr},
    {"OpeningCinematic", nullptr},
    {"InCinematic", nullptr},
    {"IsMacClient", nullptr},
    {"GetGMTicket", nullptr},
    {"NewGMTicket", nullptr},
    {"UpdateGMTicket", nullptr},
    {"DeleteGMTicket", nullptr},
    {"GetGMStatus", nullptr},
    {"AcceptXPLoss", nullptr},
    {"RetrieveCorpse", nullptr},
    {"ReplaceEnchant", nullptr},
    {"ReplaceTradeEnchant", nullptr},
    {"NotWhileDeadError", nullptr},
    {"GetRestState", nullptr},
    {"GetXPExhaustion", nullptr},
    {"GetTimeToWellRested", nullptr},
    {"ReadFile", nullptr},
    {"DeleteFile", nullptr},
    {"AppendToFile", nullptr},
    {"GMRequestPlayerInfo", nullptr},
    {"GetCoinIcon", nullptr},
    {"GetZonePVPInfo", nullptr},
    {"EnablePVP", nullptr},
    {"ConfirmBindOnUse", nullptr},
    {"SetPortraitToTexture", nullptr},
    {"GetLocale", nullptr},
    {"GetGMTicketCategories", nullptr},
};
// Stops the build when a row is added or dropped without changing this number, so an accidental
// edit of the long list does not go unnoticed.
static_assert(sizeof kGameUIFunctions / sizeof kGameUIFunctions[0] == 154);

// Registered together with kUnitFunctions by ScriptEventsRegisterFunctions. These rows carry their
// own functions, so the lookup in the module tables is not needed for them.
const GAMEUISCRIPTFUNCTION kScriptEventsFunctions[] = {
    {"GetTime", Script_GetTime},
    {"GetGameTime", Script_GetGameTime},
    {"ConsoleExec", Script_ConsoleExec},
};

// The unit functions, the unit script functions' library fills them.
const GAMEUISCRIPTFUNCTION kUnitFunctions[] = {
    {"UnitExists", nullptr},
    {"UnitIsUnit", nullptr},
    {"UnitIsPlayer", nullptr},
    {"UnitIsPartyLeader", nullptr},
    {"UnitInParty", nullptr},
    {"UnitPlayerControlled", nullptr},
    {"UnitIsPVP", nullptr},
    {"UnitFactionGroup", nullptr},
    {"UnitReaction", nullptr},
    {"UnitIsEnemy", nullptr},
    {"UnitIsFriend", nullptr},
    {"UnitCanCooperate", nullptr},
    {"UnitCanAssist", nullptr},
    {"UnitCanAttack", nullptr},
    {"UnitIsCharmed", nullptr},
    {"UnitIsPlusMob", nullptr},
    {"UnitClassification", nullptr},
    {"UnitName", nullptr},
    {"UnitXP", nullptr},
    {"UnitXPMax", nullptr},
    {"UnitHealth", nullptr},
    {"UnitHealthMax", nullptr},
    {"UnitMana", nullptr},
    {"UnitManaMax", nullptr},
    {"UnitPowerType", nullptr},
    {"UnitIsDead", nullptr},
    {"UnitIsGhost", nullptr},
    {"UnitIsDeadOrGhost", nullptr},
    {"UnitIsConnected", nullptr},
    {"UnitSex", nullptr},
    {"UnitLevel", nullptr},
    {"GetMoney", nullptr},
    {"UnitRace", nullptr},
    {"UnitClass", nullptr},
    {"UnitResistance", nullptr},
    {"UnitStat", nullptr},
    {"UnitAttackBothHands", nullptr},
    {"UnitDamage", nullptr},
    {"UnitAttackSpeed", nullptr},
    {"UnitAttackPower", nullptr},
    {"UnitDefense", nullptr},
    {"UnitArmor", nullptr},
    {"UnitCharacterPoints", nullptr},
    {"UnitBuff", nullptr},
    {"UnitDebuff", nullptr},
    {"UnitIsTapped", nullptr},
    {"UnitIsTappedByPlayer", nullptr},
    {"UnitIsTrivial", nullptr},
    {"SetPortraitTexture", nullptr},
    {"HasFullControl", nullptr},
    {"GetComboPoints", nullptr},
    {"IsInGuild", nullptr},
    {"IsGuildLeader", nullptr},
    {"IsResting", nullptr},
    {"GetDodgeChance", nullptr},
    {"GetBlockChance", nullptr},
    {"GetParryChance", nullptr},
    {"UnitCreatureType", nullptr},
    {"UnitCreatureFamily", nullptr},
    {"UnitFacing", nullptr},
};
// The same guard as for the table above: the number has to change together with the rows.
static_assert(sizeof kUnitFunctions / sizeof kUnitFunctions[0] == 60);

// The modules whose functions stand in the null rows of the tables.
struct MODULEFUNCTIONS {
    // First row of the module's table. The table is not copied, only pointed to.
    const GAMEUISCRIPTFUNCTION* rows;
    // Held as an address and read at lookup time, so building this list does not depend on a value
    // defined elsewhere having been set up already.
    const uint32_t* count;
};
// The search order of FunctionOf: if two modules have a row of the same name, the one listed
// earlier wins. A module missing from this list cannot fill null rows, and its names would be
// skipped without a message.
const MODULEFUNCTIONS kOwnRowModules[] = {
    {kTargetingFunctions, &kTargetingFunctionCount},
    {kWorldClickFunctions, &kWorldClickFunctionCount},
    {kCursorFunctions, &kCursorFunctionCount},
    {kCursorItemFunctions, &kCursorItemFunctionCount},
    {kItemCastFunctions, &kItemCastFunctionCount},
    {kTradeFunctions, &kTradeFunctionCount},
    {kPlayerStateFunctions, &kPlayerStateFunctionCount},
    {kSettingsFunctions, &kSettingsFunctionCount},
    {kZoneFunctions, &kZoneFunctionCount},
    {kQueryFunctions, &kQueryFunctionCount},
    {kRequestFunctions, &kRequestFunctionCount},
    {kCorpseFunctions, &kCorpseFunctionCount},
    {kInviteFunctions, &kInviteFunctionCount},
    {kCinematicFunctions, &kCinematicFunctionCount},
    {kUnitScriptFunctions, &kUnitScriptFunctionCount},
    {kPortraitFunctions, &kPortraitFunctionCount},
    {kPartyGameUIFunctions, &kPartyGameUIFunctionCount},
};

// Finds the function behind a row: its own if it has one, otherwise that of the first module row
// with the same name. "ReloadUI" returns at once, while "TargetUnit" has a null function and is
// searched for. Register and Unregister both rely on it, so they agree on which rows count.
lua_CFunction FunctionOf(const GAMEUISCRIPTFUNCTION& row) {
    if (row.function != nullptr) {
        return row.function;
    }
    for (const MODULEFUNCTIONS& module : kOwnRowModules) {
        for (uint32_t i = 0; i < *module.count; ++i) {
            // Unlike the console checks this compare is case-sensitive, as names are in Lua.
            if (std::strcmp(module.rows[i].name, row.name) == 0) {
                // The first match ends the search even if that row's function is null; later
                // modules are then not consulted.
                return module.rows[i].function;
            }
        }
    }
    // Null tells the callers to leave the row out; it is not an error.
    return nullptr;
}

// Takes the table by reference to an array, so the loop covers exactly its rows and no count has
// to be passed. An array of unknown size, such as the module tables declared at the top, cannot be
// passed here.
template <uint32_t N>
void Register(const GAMEUISCRIPTFUNCTION (&rows)[N]) {
    for (const GAMEUISCRIPTFUNCTION& row : rows) {
        // A row that resolves to nothing is not handed to the script host, so no name is
        // registered with a null function.
        if (lua_CFunction function = FunctionOf(row)) {
            FrameScript_RegisterFunction(row.name, function);
        }
    }
}

// Mirror of Register: it resolves each row again and removes only names that Register would have
// added. This works without a record of what was registered because the tables are const and give
// the same answer both times.
template <uint32_t N>
void Unregister(const GAMEUISCRIPTFUNCTION (&rows)[N]) {
    for (const GAMEUISCRIPTFUNCTION& row : rows) {
        if (FunctionOf(row) != nullptr) {
            FrameScript_UnregisterFunction(row.name);
        }
    }
}

// The player's voice macro by its name; an unknown name is the kind past the
// last, which the player does not send.
int Script_PlayVocalCategory(lua_State* L) {
    // Accepts strings and numbers, as lua_isstring does; other types raise a Lua error and never
    // reach the player.
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: PlayVocalCategory(\"category\")");
        return 0;
    }
    // With no active player the call does nothing and raises no error, so scripts may call it at
    // any time.
    if (CGPlayer_C* player = ActivePlayer()) {
        player->PlayMacroSound(SoundVocalMacroKind(lua_tostring(L, 1)));
    }
    return 0;
}

// One step of loading or unloading. A module normally needs a row in both kModuleRegister and
// kModuleUnregister; a module with a row only in the first must be removed by hand in
// UnloadScriptFunctions.
struct MODULEROW {
    // A label for the reader of the table: RunModules goes by the function pointer alone.
    const char* name;
    // A plain function pointer without arguments. Static member functions fit directly, and so do
    // lambdas, as long as they capture nothing.
    void (*run)();
};

// Every module's table, in registration order.
const MODULEROW kModuleRegister[] = {
    {"UIBindingsRegisterScriptFunctions", UIBindingsRegisterScriptFunctions},
    {"UIMacrosRegisterScriptFunctions", UIMacrosRegisterScriptFunctions},
    {"InputControlRegisterScriptFunctions", InputControlRegisterScriptFunctions},
    {"CameraRegisterScriptFunctions", CameraRegisterScriptFunctions},
    {"SoundRegisterScriptFunctions",
     [] {
         // The sound functions come through an optional callback. The test sits inside the lambda,
         // so it is made when the row is run, not when the table is built; a callback set after
         // start-up but before loading is still used.
         if (State().peers.registerSoundScriptFunctions != nullptr) {
             State().peers.registerSoundScriptFunctions();
         }
     }},
    {"SpellRegisterScriptFunctions", SpellRegisterScriptFunctions},
    {"ScriptEventsRegisterFunctions", ScriptEventsRegisterFunctions},
    {"ActionBarRegisterScriptFunctions", ActionBarRegisterScriptFunctions},
    {"BuffBarRegisterScriptFunctions", BuffBarRegisterScriptFunctions},
    {"PartyInfoRegisterScriptFunctions", PartyInfoRegisterScriptFunctions},
    {"ChatRegisterScriptFunctions", ChatRegisterScriptFunctions},
    {"SpellBookRegisterScriptFunctions", SpellBookRegisterScriptFunctions},
    {"CharacterInfoRegisterScriptFunctions", CGCharacterInfo::RegisterScriptFunctions},
    {"LootInfoRegisterScriptFunctions", CGLootInfo::RegisterScriptFunctions},
    {"ItemTextRegisterScriptFunctions", CGItemText::RegisterScriptFunctions},
    {"GossipInfoRegisterScriptFunctions", CGGossipInfo::RegisterScriptFunctions},
    {"QuestInfoRegisterScriptFunctions", CGQuestInfo::RegisterScriptFunctions},
    {"QuestLogRegisterScriptFunctions", CGQuestLog::RegisterScriptFunctions},
    {"CGTaxiMap::RegisterScriptFunctions", CGTaxiMap::RegisterScriptFunctions},
    {"ClassTrainerRegisterScriptFunctions", CGClassTrainer::RegisterScriptFunctions},
    {"TradeSkillRegisterScriptFunctions", CGTradeSkillInfo::RegisterScriptFunctions},
    {"MerchantRegisterScriptFunctions", CGMerchantInfo::RegisterScriptFunctions},
    {"TradeInfoRegisterScriptFunctions", CGTradeInfo::RegisterScriptFunctions},
    {"ContainerRegisterScriptFunctions", CGContainerInfo::RegisterScriptFunctions},
    {"BankRegisterScriptFunctions", CGBankInfo::RegisterScriptFunctions},
    {"FriendList::RegisterScriptFunctions", FriendList::RegisterScriptFunctions},
    {"PetInfoRegisterScriptFunctions", CGPetInfo::RegisterScriptFunctions},
    {"CraftInfoRegisterScriptFunctions", CGCraftInfo::RegisterScriptFunctions},
    {"WorldMapRegisterScriptFunctions", WorldMapRegisterScriptFunctions},
    {"ReputationInfoRegisterScriptFunctions", CGReputationInfo::RegisterScriptFunctions},
    {"SndInterfaceRegisterVocalScriptFunctions",
     [] {
         // Two registrations share this row: the vocal table and the single function
         // PlayVocalCategory. Neither has a row in kModuleUnregister, so UnloadScriptFunctions
         // removes both itself.
         SndInterfaceRegisterVocalScriptFunctions();
         FrameScript_RegisterFunction("PlayVocalCategory", Script_PlayVocalCategory);
     }},
    {"TabardCreationRegisterScriptFunctions", CGTabardCreationFrame::RegisterScriptFunctions},
    {"GuildRegistrarRegisterScriptFunctions", CGGuildRegistrar::RegisterScriptFunctions},
    {"DuelInfoRegisterScriptFunctions", CGDuelInfo::RegisterScriptFunctions},
    {"TutorialRegisterScriptFunctions", TutorialRegisterScriptFunctions},
    {"PetitionInfoRegisterScriptFunctions", CGPetitionInfo::RegisterScriptFunctions},
    {"SkillInfoRegisterScriptFunctions", CGSkillInfo::RegisterScriptFunctions},
    {"GuildInfoRegisterScriptFunctions", GuildInfoRegisterScriptFunctions},
    {"MailInfoRegisterScriptFunctions", CGMailInfo::RegisterScriptFunctions},
    {"BattlefieldInfoRegisterScriptFunctions", CGBattlefieldInfo::RegisterScriptFunctions},
    {"TalentInfoRegisterScriptFunctions", CGTalentInfo::RegisterScriptFunctions},
    {"AuctionHouseRegisterScriptFunctions", CGAuctionHouse::RegisterScriptFunctions},
    {"StableInfoRegisterScriptFunctions", CGStableInfo::RegisterScriptFunctions},
};

// The tables removed after the game interface's own, in registration
// order (the tabard and vocal tables go first, before the methods).
const MODULEROW kModuleUnregister[] = {
    {"UIBindingsUnegisterScriptFunctions", UIBindingsUnegisterScriptFunctions},
    {"UIMacrosUnegisterScriptFunctions", UIMacrosUnegisterScriptFunctions},
    {"InputControlUnregisterScriptFunctions", InputControlUnregisterScriptFunctions},
    {"CameraUnregisterScriptFunctions", CameraUnregisterScriptFunctions},
    {"SoundUnregisterScriptFunctions",
     [] {
         // The removal callback is tested separately from the registration one, so a peer that
         // supplies only one of them causes no null call.
         if (State().peers.unregisterSoundScriptFunctions != nullptr) {
             State().peers.unregisterSoundScriptFunctions();
         }
     }},
    {"SpellUnregisterScriptFunctions", SpellUnregisterScriptFunctions},
    {"ScriptEventsUnregisterFunctions", ScriptEventsUnregisterFunctions},
    {"ActionBarUnregisterScriptFunctions", ActionBarUnregisterScriptFunctions},
    {"BuffBarUnregisterScriptFunctions", BuffBarUnregisterScriptFunctions},
    {"PartyInfoUnregisterScriptFunctions", PartyInfoUnregisterScriptFunctions},
    {"ChatUnregisterScriptFunctions", ChatUnregisterScriptFunctions},
    {"SpellBookUnregisterScriptFunctions", SpellBookUnregisterScriptFunctions},
    {"CharacterInfoUnregisterScriptFunctions", CGCharacterInfo::UnregisterScriptFunctions},
    {"LootInfoUnregisterScriptFunctions", CGLootInfo::UnregisterScriptFunctions},
    {"ItemTextUnregisterScriptFunctions", CGItemText::UnregisterScriptFunctions},
    {"GossipInfoUnregisterScriptFunctions", CGGossipInfo::UnregisterScriptFunctions},
    {"QuestInfoUnregisterScriptFunctions", CGQuestInfo::UnregisterScriptFunctions},
    {"QuestLogUnregisterScriptFunctions", CGQuestLog::UnregisterScriptFunctions},
    {"CGTaxiMap::UnregisterScriptFunctions", CGTaxiMap::UnregisterScriptFunctions},
    {"ClassTrainerUnregisterScriptFunctions", CGClassTrainer::UnregisterScriptFunctions},
    {"TradeSkillUnregisterScriptFunctions", CGTradeSkillInfo::UnregisterScriptFunctions},
    {"MerchantUnregisterScriptFunctions", CGMerchantInfo::UnregisterScriptFunctions},
    {"TradeInfoUnregisterScriptFunctions", CGTradeInfo::UnregisterScriptFunctions},
    {"ContainerUnregisterScriptFunctions", CGContainerInfo::UnregisterScriptFunctions},
    {"BankUnregisterScriptFunctions", CGBankInfo::UnregisterScriptFunctions},
    {"FriendList::UnregisterScriptFunctions", FriendList::UnregisterScriptFunctions},
    {"PetInfoUnregisterScriptFunctions", CGPetInfo::UnregisterScriptFunctions},
    {"CraftInfoUnregisterScriptFunctions", CGCraftInfo::UnregisterScriptFunctions},
    {"WorldMapUnregisterScriptFunctions", WorldMapUnregisterScriptFunctions},
    {"ReputationInfoUnregisterScriptFunctions", CGReputationInfo::UnregisterScriptFunctions},
    {"GuildRegistrarUnregisterScriptFunctions", CGGuildRegistrar::UnregisterScriptFunctions},
    {"DuelInfoUnregisterScriptFunctions", CGDuelInfo::UnregisterScriptFunctions},
    {"TutorialUnregisterScriptFunctions", TutorialUnregisterScriptFunctions},
    {"PetitionInfoUnregisterScriptFunctions", CGPetitionInfo::UnregisterScriptFunctions},
    {"SkillInfoUnregisterScriptFunctions", CGSkillInfo::UnregisterScriptFunctions},
    {"GuildInfoUnregisterScriptFunctions", GuildInfoUnregisterScriptFunctions},
    {"MailInfoUnregisterScriptFunctions", CGMailInfo::UnregisterScriptFunctions},
    {"BattlefieldInfoUnregisterScriptFunctions", CGBattlefieldInfo::UnregisterScriptFunctions},
    {"TalentInfoUnregisterScriptFunctions", CGTalentInfo::UnregisterScriptFunctions},
    {"AuctionHouseUnregisterScriptFunctions", CGAuctionHouse::UnregisterScriptFunctions},
    {"StableInfoUnregisterScriptFunctions", CGStableInfo::UnregisterScriptFunctions},
};

// Runs the steps strictly in table order, so the order of the rows is the order of registration or
// removal. A row with a null function is passed over.
template <uint32_t N>
void RunModules(const MODULEROW (&rows)[N]) {
    for (const MODULEROW& row : rows) {
        if (row.run != nullptr) {
            row.run();
        }
    }
}

}  // namespace

// Covers only the interface's own table; LoadScriptFunctions calls it before the module tables are
// run.
void GameUIRegisterScriptFunctions() { Register(kGameUIFunctions); }

void GameUIUnregisterScriptFunctions() { Unregister(kGameUIFunctions); }

// Reached through its row in kModuleRegister, so LoadScriptFunctions does not call it by name. It
// registers two tables, and the removal below must name the same two.
void ScriptEventsRegisterFunctions() {
    Register(kScriptEventsFunctions);
    Register(kUnitFunctions);
}

// Reached through its row in kModuleUnregister. A table added to the registering function has to
// be added here too, or its names would stay registered after unloading.
void ScriptEventsUnregisterFunctions() {
    Unregister(kScriptEventsFunctions);
    Unregister(kUnitFunctions);
}

/// Registers every script method and function table of the interface, right
/// after the script state was reset. The frame kinds of the tooltip, the
/// minimap, the model frames and the loot button add their methods here.
void LoadScriptFunctions() {
    // Loading has three stages: the methods of the frame kinds, the interface's own function
    // table, then the modules in row order. A frame kind added here needs its counterpart in
    // UnloadScriptFunctions.
    RegisterSimpleFrameScriptMethods();
    CGTooltip::RegisterScriptMethods();
    CGMinimapFrame::RegisterScriptMethods();
    CGCharacterModelBase::RegisterScriptMethods();
    CGTabardModelFrame::RegisterScriptMethods();
    CLootButton::RegisterScriptMethods();
    GameUIRegisterScriptFunctions();
    RunModules(kModuleRegister);
}

/// Removes them again, before the interface's state goes.
void UnloadScriptFunctions() {
    // The tabard and vocal tables are registered by rows of kModuleRegister but have none in
    // kModuleUnregister. These direct calls are their only removal here, so dropping one would
    // leave its functions registered.
    CGTabardCreationFrame::UnregisterScriptFunctions();
    SndInterfaceUnregisterVocalScriptFunctions();
    // Undoes the extra registration made in the vocal row's lambda, which is separate from the
    // vocal table removed just above.
    FrameScript_UnregisterFunction("PlayVocalCategory");
    UnregisterSimpleFrameScriptMethods();
    CGTooltip::UnregisterScriptMethods();
    CGMinimapFrame::UnregisterScriptMethods();
    CGCharacterModelBase::UnregisterScriptMethods();
    CGTabardModelFrame::UnregisterScriptMethods();
    CLootButton::UnregisterScriptMethods();
    // From here the order is that of loading, not its reverse: the interface's own functions go
    // first, then the modules from the first row to the last.
    GameUIUnregisterScriptFunctions();
    RunModules(kModuleUnregister);
}
