#ifndef GAMEUI_GAMEUI_H
#define GAMEUI_GAMEUI_H

// The in-game interface: its life from game entry to game end, the script
// state it builds and tears down (script functions, events, the interface
// files and add-ons, saved variables, the frame layout), the unit tokens and
// unit events, the game errors and the target. Code outside gameui/
// includes this header only.
//
// Inside gameui/, a room includes the core's headers, the rooms on floors below its own and the named
// seams (the panel rooms' Seam headers), never a room beside or above it; scripts/rooms checks the floors.
//
// Everything runs on the main thread.

#include <cstdarg>
#include <cstdint>

#include "base/Quarn.h"
#include "gameui/macros/Macros.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/settings/Tutorials.h"
#include "gameui/bindings/KeyBindings.h"
#include "gameui/chat/Chat.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/tooltips/Tooltip.h"

struct lua_State;
class CVar;
class CDataStore;
class CSimpleTop;
class CSimpleFrame;
class CMouseEvent;
class CSizeEvent;
class CGUnit_C;
struct ATTACKROUNDINFO;
struct CTerrainClickEvent;

constexpr uint32_t NUM_SCRIPT_EVENTS = 458;
constexpr uint32_t NUM_UNIT_EVENT_SLOTS = 158;
constexpr uint32_t GERR_NUM_TYPES = 372;
constexpr uint32_t GAMEUI_TOKEN_CHARS = 32;
// Every token can name one unit at once: player, pet, target, a party
// token, npc and mouseover.
constexpr uint32_t GAMEUI_MAX_TOKENS = 6;

// The events this library fires by slot.
enum : uint32_t {
    EVENT_UNIT_INVENTORY_CHANGED = 164,
    EVENT_PLAYER_XP_UPDATE = 166,
    EVENT_PLAYER_TARGET_CHANGED = 172,
    EVENT_UI_ERROR_MESSAGE = 201,
    EVENT_UI_INFO_MESSAGE = 202,
    EVENT_PLAYER_ENTERING_WORLD = 242,
    EVENT_PLAYER_LEAVING_WORLD = 243,
    EVENT_CORPSE_IN_RANGE = 369,
    EVENT_CORPSE_OUT_OF_RANGE = 370,
    EVENT_VARIABLES_LOADED = 398,
    EVENT_MEMORY_EXHAUSTED = 399,
};

// One row of a game error's table: the key of its text, how it shows
// (0 chat line, 1 info message, 2 error message, 3 console), its interface
// sound ("NONE" for none), its spoken sound (68 for none) and the chat type
// of a chat row.
struct GAME_ERROR_INFO {
    const char* key;
    int32_t display;
    const char* sound;
    int32_t vocal;
    uint32_t chatType;
};

// One row of a script function table.
struct GAMEUISCRIPTFUNCTION {
    const char* name;
    int (*function)(lua_State* L);
};

// The sounds the interface plays; tests put their own recorder here. Null
// entries play through the sound library.
struct GAMEUISOUNDS {
    void (*interfaceSound)(const char* name);
    void (*vocalSound)(int32_t sex, int32_t vocal);
    void (*soundId)(int32_t id);
    void (*itemSound)(uint32_t kind, int32_t displayId);
};

// What the game interface needs from the shell above it; tests put their
// own recorders in the first two. A null chat line goes to chat, a null
// camera target to the world frame's camera; the other null entries do
// nothing.
struct GAMEUIPEERS {
    void (*addChatMessage)(const char* text, uint32_t chatType) = nullptr;
    // The world frame follows an object with its camera (0: the player).
    void (*setCameraTarget)(uint64_t guid) = nullptr;
    // The loading screen's progress while the interface's frames load.
    void (*frameLoadProgress)(float fraction, void* param) = nullptr;
    // The game clock's hour and minute.
    void (*gameTime)(int32_t* hour, int32_t* minute) = nullptr;
    // The game clock for the world's day and night: its minute of the day,
    // the day's progression (0 to 1) and the days since the epoch; false
    // while no server has set it.
    bool (*gameClock)(int32_t* minuteOfDay, float* dayProgression, float* daysSinceEpoch) = nullptr;
    // The sound script functions the shell keeps, registered again in
    // every fresh script state of the interface.
    void (*registerSoundScriptFunctions)() = nullptr;
    void (*unregisterSoundScriptFunctions)() = nullptr;
    // The loading screen lets the world show through (transport) or goes.
    void (*loadingScreenSetTransparent)(int transparent) = nullptr;
    void (*loadingScreenDisable)() = nullptr;
    bool (*loadingScreenDrawing)() = nullptr;
};

// The trade protocol's calls, handed over by the trade module (null rows:
// no trade).
struct GAMEUITRADE {
    void (*initiateTrade)(uint64_t guid, int useCursor) = nullptr;
    void (*beginTrade)() = nullptr;
    void (*cancelTrade)() = nullptr;
    uint64_t (*tradingPlayer)() = nullptr;  // the partner of the open trade, 0: none
    void (*addCursorItem)() = nullptr;      // the cursor's contents into the open trade
};

class CGGameUI {
public:
    //                  interface: life cycle
    static void RegisterFrameFactories();
    static void InitializeGame();
    static void ShutdownGame();
    static void Initialize();
    static void Shutdown();
    static void EnterWorld();
    static void LeaveWorld();
    static int Idle(const void* data, void* param);
    static void Reload();
    static int HandleDisplaySizeChanged(const CSizeEvent& event);
    static int FilterMouseDown(const CMouseEvent& event);
    static int HandleMouseDown(const CMouseEvent& event);
    static int HandleMouseUp(const CMouseEvent& event);
    static int OnGameUIEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static bool SetTargetNearestDistanceCallback(CVar* var, const char* oldValue, const char* newValue, void* param);
    static void SetPeers(const GAMEUIPEERS* peers);
    static const GAMEUIPEERS& Peers();
    static void SetTrade(const GAMEUITRADE* trade);
    // Every step of the life cycle's sequences ("InitializeGame",
    // "Initialize", "EnterWorld"...) as it runs; null stops the trace.
    static void SetStepTrace(void (*trace)(const char* sequence, const char* step));
    // The millisecond clock the interface's timers read (null: the
    // client's precise clock); tests start it just below the wrap.
    static void SetClock(uint32_t (*clock)());
    static void SetSounds(const GAMEUISOUNDS* sounds);
    static bool IsInWorld();
    static bool IsInitialized();
    static bool ReloadPending();
    static CSimpleTop* GetSimpleTop();
    static CSimpleFrame* GetUIParent();

    //                  interface: game errors
    // The type's message with the values its text formats, through the
    // checked formatter: a conversion the values do not fit writes nothing.
    static void DisplayErrorArgs(uint32_t type, const QSTRARG* args, uint32_t count);
    template <typename... T>
    static void DisplayError(uint32_t type, const T&... args);
    static const char* GetLastErrorString();
    static const GAME_ERROR_INFO* GetErrorInfo(uint32_t type);

    //                  interface: targeting
    static void Target(uint64_t guid, int cycling);
    static void ClearTarget(uint64_t guid, int notify);
    static void TargetNearestEnemy(int reverse);
    static uint64_t ClosestObjectMatch(const char* name, uint32_t typeMask);
    static void AssistByName(const char* name);
    static void FollowByName(const char* name);
    static uint64_t GetLockedTarget();
    static uint64_t GetLastEnemyTarget();
    static uint64_t GetInteractTarget();
    static float GetInteractMaxDist();
    static uint64_t GetCurrentObjectTrack();
    static void SetCurrentObjectTrack(uint64_t guid);

    //                  interface: clicks into the world and interaction
    static int HandleWorldClick(uint32_t button);
    static int HandleTerrainClick(const CTerrainClickEvent& event);
    static int HandleSpriteClick(uint64_t guid, uint32_t button, float x, float y);
    static int OnSpriteLeftClick(uint64_t guid, float x, float y);
    static void NamePlateClicked(uint64_t guid, uint32_t button);
    static void HandleObjectTrackChange(uint64_t guid, uint64_t previous);
    // The main tooltip shows a unit that changed again.
    static void UnitTooltipUpdate(uint64_t guid);
    static void SetInteractTarget(uint64_t guid, float maxDistanceSq);
    static void ClearInteractTarget(uint64_t guid);
    static void CloseInteraction();
    static void UpdateInteractTarget();
    // The party member 0 to 3 (Party information's slots; 0 for none).
    static uint64_t GetPartyMember(uint32_t index);
    static bool IsPartyMember(uint64_t guid);

    //                  interface: the party (the player code's entries)
    static void AddPartyMember(uint64_t guid, int connected);
    static void RemoveAllPartyMembers();
    static void SetPartyLeader(uint64_t guid);
    static void SetLootMethod(uint32_t method, uint64_t master);
    static void EnablePartyMember(uint64_t guid, int enable);

    //                  interface: combat feedback and zone text
    static void ShowCombatFeedbackAttackRoundInfo(const ATTACKROUNDINFO& round);
    static void ShowCombatFeedback(uint64_t guid, int32_t amount, int32_t school, uint32_t flags);
    static void ShowHealingFeedback(uint64_t guid, int32_t amount);
    static void ShowCombatFeedbackEnvDmg(uint32_t kind, int32_t amount);
    static void ShowSpellMissFeedback(uint64_t guid, uint32_t reason);
    static void NewZoneFeedback(int32_t areaId, const char* zone, const char* subZone, const char* realZone,
                                int indoors);
    static void SetMinimapZoneText(const char* text);
    // The zone and sub-zone texts of the last zone report ("" when none).
    static const char* GetZoneText();
    static const char* GetSubZoneText();

    //                  interface: death and the corpse
    static void SetActiveCorpse(uint64_t guid);
    static void UpdateCorpseLocation();
    static void UpdateCorpseDistance();
    static void GetCorpseLocation(int32_t* mapId, float position[3]);
    static void SetRepopTimeLeft(uint32_t milliseconds);
    static void OpenResurrectRequest(const char* name);

    //                  interface: invitations
    static void OpenPartyInvite(const char* inviter);
    static void CancelPartyInvite();
    static void OpenGuildInvite(const char* inviter, const char* guild);

    //                  interface: item pushes
    static void OnItemPush(uint64_t player, uint32_t bagSlot, int32_t itemId, int32_t extra, uint32_t randomProperty,
                           int32_t pushed, int32_t announce);

    //                  interface: item locks
    static void LockItem(uint64_t item);
    static void UnlockItem(uint64_t item);
    static bool IsItemLocked(uint64_t item);
    // Drops a lock without telling the scripts (UnlockAllItems tells once).
    static void ReleaseItemLock(uint64_t item);
    static void UnlockAllItems();

    //                  interface: items and the spell waiting for a target
    static void CastItemSpell(uint64_t item);
    static void CastTradeItemSpell();

    //                  interface: the active player
    static void OnClientControlChanged(int hasControl);
    static void ClearClientControls();
    static void UpdateActivePlayer();
    static void ResetCamera(uint64_t guid);
    static void UnitNameUpdate(uint64_t guid);
    // A unit's look changed: its portrait is made again once its model has
    // loaded (UNIT_PORTRAIT_UPDATE and UNIT_MODEL_CHANGED then fire).
    static void UnitModelUpdate(uint64_t guid);
    static bool HasControl();
    // The cursor model is not / is drawn (while the mouse turns the view).
    static void HideCursor();
    static void ShowCursor();
    static void SetRestStartTime(uint32_t seconds);

    //                  interface: cinematics
    static void StartCinematic(int32_t id);

    //                  interface: saved variables
    static void RegisterSavedVariable(const char* name);
    static void SaveSavedVariables();
    static void ClearSavedVariables();
};

//                      interface: script function tables
void LoadScriptFunctions();
void UnloadScriptFunctions();
void GameUIRegisterScriptFunctions();
void GameUIUnregisterScriptFunctions();
void ScriptEventsRegisterFunctions();
void ScriptEventsUnregisterFunctions();

//                      interface: script events and unit events
void ScriptEventsInitialize();
const char* const* ScriptEventsNames();
// The unit's watch by the interface: the first reference installs its
// field-change handlers (and fires its events once), the last removes them.
void CGUnitRegisterScript(uint64_t guid);
void CGUnitUnregisterScript(uint64_t guid);
// A watched unit left range (0) or came back (1).
void CGUnitScriptInRange(uint64_t guid, int inRange);
uint32_t CGUnitScriptReferences(uint64_t guid);
void ScriptEventsRegisterUnit(CGUnit_C* unit);
void ScriptEventsUnregisterUnit(CGUnit_C* unit);
void ScriptEventsUnregisterAllUnits();
void Script_SendUnitSignal(const uint64_t& guid, int slot);

//                      interface: unit tokens
CGUnit_C* Script_GetUnitFromName(const char* token);
uint64_t Script_GetGUIDFromName(const char* token);
// The tokens that name the GUID now, in static storage (overwritten by the
// next call); null with count 0 for GUID 0 or without an active player.
char** Script_GetNamesFromGUID(const uint64_t& guid, uint32_t& count);

//                      interface: saved variables
// Runs the text of a saved-variables file: the chunk may only assign
// values (it runs with no functions in reach and a bounded number of
// steps); what it assigned becomes the script globals. False when it did
// not compile or did not finish.
bool SavedVariablesRead(lua_State* L, const char* text, uint32_t size, const char* chunkName);
// Writes the globals of the names (in order) as a saved-variables text.
void SavedVariablesWrite(lua_State* L, const char* const* names, uint32_t count,
                         void (*out)(const char* bytes, uint32_t size, void* param), void* param);

//                      interface: the objects' imports
void GameUIFillImports();
void GameUIClearImports();
// The tables of the world frame, the spells, chat and the unit names.
void GameUIFillLibraryImports();
void GameUIClearLibraryImports();
// The seams between the interface's own modules (the action bar's macros and
// panels, the macro table's hooks).
void GameUIFillModuleSeams();
void GameUIClearModuleSeams();

//                      interface: what scripts may run on the console
bool GameUIIsProtectedSetting(const char* name);
bool GameUIConsoleLineAllowed(const char* line);

//                      interface: path parts
// A name fit to be one folder of an account path: no separators, no "..",
// no control characters, not empty.
bool GameUINameIsPathPart(const char* name);

// ---------------------------------------------------------------------------

template <typename... T>
void CGGameUI::DisplayError(uint32_t type, const T&... args) {
    const QSTRARG table[] = {QStrArg(args)..., QStrArg(0)};
    DisplayErrorArgs(type, table, sizeof...(T));
}

#endif
