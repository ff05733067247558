// The game interface's life: start at game entry, the interface built and
// torn down (also as a reload), the active player followed into and out of
// the world, the idle watch of script memory, the display size, the mouse
// filters and the interface's own world messages.
//
// Each sequence is a table of named steps; a row without a function is the
// place of a module another library brings.

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/models/Models.h"
#include "gameui/panels/character/LootButton.h"
#include "gameui/panels/character/PanelCharacter.h"
#include "gameui/panels/groups/PanelPetition.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/panels/groups/Groups.h"
#include "gameui/requests/Requests.h"
#include "gx/Gx.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"
#include "worldframe/maps/Minimap.h"
#include "worldframe/maps/MinimapFrame.h"

namespace gameui {

// Runs the interface through three nested lifetimes: the game, the built frames, and the time in
// the world. Each has a start and an end method that walks a table of steps in row order, guarded
// by a flag so that a repeated call does nothing. Idle watches script memory and carries out a
// reload as Shutdown followed by Initialize, whose own steps leave and enter the world when there
// is an active player. All of it shares the one state object returned here, which is built on
// first use.
GAMEUISTATE& State() {
    static GAMEUISTATE s_state;
    return s_state;
}

// A clock set through SetClock wins over the system's. The value is 32 bits of milliseconds and
// wraps, so compare two times by their signed difference, as Idle does.
uint32_t Now() { return State().clock != nullptr ? State().clock() : OsGetAsyncTimeMsPrecise(); }

// A hook set through SetSounds replaces the sound library's call; the two are not both made. The
// vocal and item sounds below follow the same rule.
void PlayInterfaceSound(const char* name) {
    if (State().sounds.interfaceSound != nullptr) {
        State().sounds.interfaceSound(name);
    } else {
        SndInterfacePlayInterfaceSound(name);
    }
}

void PlayVocalSound(int32_t sex, int32_t vocal) {
    if (State().sounds.vocalSound != nullptr) {
        State().sounds.vocalSound(sex, vocal);
    } else {
        SndInterfacePlayVocalUISound(sex, vocal);
    }
}

void PlayItemSound(uint32_t kind, int32_t displayId) {
    if (State().sounds.itemSound != nullptr) {
        State().sounds.itemSound(kind, displayId);
    } else {
        SndInterfacePlayItemSound(kind, displayId, false);
    }
}

// Entries set through SetPeers work like the sound hooks: a filled one takes the call, an empty
// one leaves it to the linked library.
void AddChatLine(const char* text, uint32_t chatType) {
    if (State().peers.addChatMessage != nullptr) {
        State().peers.addChatMessage(text, chatType);
    } else {
        ChatAddObjectMessage(text, chatType, 0, 0, nullptr);
    }
}

// EnterWorld passes the active player's GUID here, and LeaveWorld passes 0 to let go of it.
void SetCameraTarget(uint64_t guid) {
    if (State().peers.setCameraTarget != nullptr) {
        State().peers.setCameraTarget(guid);
    } else {
        WorldFrameSetCameraTarget(guid);
    }
}

// Sends a message whose whole body is one GUID. The id has to go in first, and Finalize closes the
// message before it is sent.
void SendGuidMessage(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id);
    msg.Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

}  // namespace gameui

using namespace gameui;

namespace {

// Compared for equality with the number the interface data reports, so the two have to change
// together.
constexpr uint32_t kCodeInterfaceVersion = 26;
// lua_getgccount counts in kilobytes, so this is 32 MB.
constexpr uint32_t kMemoryLimitKB = 32768;
// How long script memory may stay over the limit, after the scripts are warned, before the client
// is asked to close.
constexpr uint32_t kMemoryGraceMs = 15000;
// Both the upper bound of the "targetNearestDistance" check and the number printed when a value is
// refused.
constexpr float kTargetNearestMax = 50.0f;
// Registering and clearing the handlers both loop over this list, so an id added here is covered
// at both ends.
const uint32_t kGameUIMessages[] = {0x214, 0x267, 0x22E, 0x22D, 0x275, 0x276};

// Called with the sequence and step name just before a step runs; null, the default, turns tracing
// off.
void (*s_trace)(const char*, const char*) = nullptr;

// The function is a plain pointer, so the lambdas in the tables cannot capture anything: steps
// reach their data through State() or s_load. The name serves the trace and does not select what
// runs.
struct GAMEUISTEP {
    const char* name;
    void (*run)();
};

// N is deduced from the array, so a table can grow without a count to maintain. Rows run strictly
// in order, and nothing stops the sequence if a step fails, because steps return no result.
template <uint32_t N>
void RunSteps(const char* sequence, const GAMEUISTEP (&steps)[N]) {
    for (const GAMEUISTEP& step : steps) {
        if (step.run == nullptr) {
            // Skipped before the trace call, so a row without a function, such as
            // "CGTaxiMap::InitializeGame", does not show up in a trace.
            continue;
        }
        if (s_trace != nullptr) {
            s_trace(sequence, step.name);
        }
        step.run();
    }
}

// The condition is passed as text for the message and is not evaluated; the caller has already
// found it false.
void Fatal(int line, const char* condition) { QErrDisplayError(QERR_ASSERTION, "GameUI", line, condition, false, 1); }

// The window's size in pixels; 1024 x 768 without a device (a headless
// client still lays its interface out).
void WindowPixels(int32_t* width, int32_t* height) {
    *width = 1024;
    *height = 768;
    // The defaults are already written, so leaving here still gives the caller a usable size.
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    CRect rect;
    GxCapsScreenSize(rect);
    int32_t w = int32_t(rect.maxx - rect.minx);
    int32_t h = int32_t(rect.maxy - rect.miny);
    // A zero or negative size keeps 1024 x 768, which also spares ApplyWindowSize a division by a
    // zero height.
    if (w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// The interface's frames go before the root: every frame without a parent
// takes its children with it.
void DestroySimpleTop() {
    CSimpleTop::DestroyWithFrames(State().m_simpleTop);
    // Cleared so that GetSimpleTop and WriteLayout see null rather than the destroyed root.
    State().m_simpleTop = nullptr;
}

// The account folder "XVR\Account\<account>", false without an account name
// or with one unfit to be a folder.
bool AccountFolder(char* out, uint32_t size) {
    const char* account = ClientServices_GetAccountName();
    // The name becomes part of a path, so it is checked before the path is built. A null name is
    // refused here too.
    if (!GameUINameIsPathPart(account)) {
        return false;
    }
    QStrFormat(out, size, "XVR\\Account\\%s", account);
    return true;
}

// Runs after the frame and add-on files, so saved values come on top of what their scripts set,
// and before VARIABLES_LOADED is signalled. No usable account, no file or a failed read leaves the
// script state untouched.
void ReadSavedVariables() {
    char folder[OS_PATH_CHARS];
    if (!AccountFolder(folder, sizeof folder)) {
        return;
    }
    if (!OsDirectoryExists(folder)) {
        OsCreateDirectory(folder, 1);
    }
    char path[OS_PATH_CHARS];
    QStrFormat(path, sizeof path, "%s\\SavedVariables.lua", folder);
    HOSFILE__* file = OsCreateFile(path, OS_GENERIC_READ, 0, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0);
    if (file == nullptr) {
        return;
    }
    uint32_t size = OsGetFileSize(file);
    // The extra zero byte ends the text and gives even an empty file a real buffer. The size
    // passed on below does not count it.
    std::vector<char> text(size_t(size) + 1, 0);
    uint32_t read = 0;
    // An empty file counts as read without a call. A short read is refused, so a file cut off in
    // the middle is not handed to the scripts.
    bool ok = size == 0 || (OsReadFile(file, text.data(), size, &read) && read == size);
    // Closed before the result is looked at, so both outcomes release the handle.
    OsCloseFile(file);
    if (ok) {
        SavedVariablesRead(FrameScript_GetContext(), text.data(), size, "SavedVariables.lua");
    }
}

// "script": the rest of the line runs as a chunk named by its own text.
int ScriptCommand(const char*, const char* arguments) {
    // A bare "script" with nothing after it is accepted and does nothing.
    if (arguments != nullptr && arguments[0] != 0) {
        FrameScript_Execute(arguments, arguments);
    }
    return 1;
}

// "scaleui": a positive number becomes the interface's scale.
int ScaleUICommand(const char*, const char* arguments) {
    // A missing argument counts as 0, which the test below refuses along with negative numbers.
    // The scale lasts until HandleDisplaySizeChanged sees a new size and sets its own.
    float scale = arguments != nullptr ? QStrToFloat(arguments) : 0.0f;
    if (scale > 0.0f && State().m_UISimpleParent != nullptr) {
        State().m_UISimpleParent->SetLayoutScale(scale, false);
    }
    return 1;
}

// The caller makes sure the log is open. The status is only read, so it remains the caller's to
// delete.
void WriteLoadLog(HQLOG__* log, const CStatus& status) {
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        QLogWriteText(log, e->text != nullptr ? e->text : "");
    }
}

// --- the sequences ----------------------------------------------------------

const GAMEUISTEP kInitializeGame[] = {
    {"SoundInterfaceAddSuppressUISoundCount", [] { SoundInterfaceAddSuppressUISoundCount(); }},
    {"ClientServices_SetMessageHandler",
     [] {
         // One handler serves all the ids and tells them apart by the message id, so it needs no
         // context pointer.
         for (uint32_t id : kGameUIMessages) {
             ClientServices_SetMessageHandler(id, CGGameUI::OnGameUIEvent, nullptr);
         }
     }},
    {"run worldexec.xvr", [] { ConsoleCommandExecute("run worldexec.xvr", 0); }},
    {"PortraitInitialize", PortraitInitialize},
    {"CGChat::InitializeGame", CGChat::InitializeGame},
    {"CGPartyInfo::InitializeGame", CGPartyInfo::InitializeGame},
    {"CGSpellBook::InitializeGame", CGSpellBook::InitializeGame},
    {"CGActionBar::InitializeGame", CGActionBar::InitializeGame},
    {"CGBuffBar::InitializeGame", CGBuffBar::InitializeGame},
    {"CGLootInfo::InitializeGame", CGLootInfo::InitializeGame},
    {"CGItemText::InitializeGame", CGItemText::InitializeGame},
    {"CGGossipInfo::InitializeGame", CGGossipInfo::InitializeGame},
    {"CGQuestLog::InitializeGame", CGQuestLog::InitializeGame},
    {"CGTaxiMap::InitializeGame", nullptr},
    {"CGClassTrainer::InitializeGame", nullptr},
    {"CGPetInfo::InitializeGame", CGPetInfo::InitializeGame},
    {"CGWorldMap::InitializeGame", CGWorldMap::InitializeGame},
    {"CGReputationInfo::InitializeGame", CGReputationInfo::InitializeGame},
    {"CGDuelInfo::InitializeGame", CGDuelInfo::InitializeGame},
    {"CGTutorial::InitializeGame", CGTutorial::InitializeGame},
    {"CGSkillInfo::InitializeGame", CGSkillInfo::InitializeGame},
    {"CGGuildInfo::InitializeGame", CGGuildInfo::InitializeGame},
    {"CGMailInfo::InitializeGame", CGMailInfo::InitializeGame},
    {"CGBattlefieldInfo::InitializeGame", CGBattlefieldInfo::InitializeGame},
    {"CGAuctionHouse::InitializeGame", CGAuctionHouse::InitializeGame},
    {"CGStableInfo::InitializeGame", CGStableInfo::InitializeGame},
    {"m_hasControl",
     [] {
         // Set directly instead of through OnClientControlChanged, so no PLAYER_CONTROL_GAINED
         // event goes out. It stands before Initialize, so interface scripts already find the
         // player in control when they load.
         State().m_hasControl = 1;
         CinematicsInitializeGame();
     }},
    {"Initialize", [] { CGGameUI::Initialize(); }},
    {"SoundInterfaceSubSuppressUISoundCount", [] { SoundInterfaceSubSuppressUISoundCount(); }},
};

// The interface is shut down before the modules, so leaving the world and saving still find the
// modules' data. The suppression count raised in the first row has to be lowered in the last, or
// interface sounds would stay suppressed. Script memory is flushed after the modules have ended.
const GAMEUISTEP kShutdownGame[] = {
    {"SoundInterfaceAddSuppressUISoundCount", [] { SoundInterfaceAddSuppressUISoundCount(); }},
    {"Shutdown", [] { CGGameUI::Shutdown(); }},
    {"PortraitShutdown", PortraitShutdown},
    {"CGChat::ShutdownGame", CGChat::ShutdownGame},
    {"CGPartyInfo::ShutdownGame", CGPartyInfo::ShutdownGame},
    {"CGSpellBook::ShutdownGame", CGSpellBook::ShutdownGame},
    {"CGActionBar::ShutdownGame", CGActionBar::ShutdownGame},
    {"CGBuffBar::ShutdownGame", CGBuffBar::ShutdownGame},
    {"CGLootInfo::ShutdownGame", nullptr},
    {"CGItemText::ShutdownGame", CGItemText::ShutdownGame},
    {"CGGossipInfo::ShutdownGame", CGGossipInfo::ShutdownGame},
    {"CGQuestLog::ShutdownGame", CGQuestLog::ShutdownGame},
    {"CGTaxiMap::ShutdownGame", nullptr},
    {"CGClassTrainer::ShutdownGame", CGClassTrainer::ShutdownGame},
    {"CGTradeSkillInfo::ShutdownGame", CGTradeSkillInfo::ShutdownGame},
    {"CGPetInfo::ShutdownGame", CGPetInfo::ShutdownGame},
    {"CGCraftInfo::ShutdownGame", CGCraftInfo::ShutdownGame},
    {"CGWorldMap::ShutdownGame", CGWorldMap::ShutdownGame},
    {"CGReputationInfo::ShutdownGame", CGReputationInfo::ShutdownGame},
    {"CGDuelInfo::ShutdownGame", CGDuelInfo::ShutdownGame},
    {"CGTutorial::ShutdownGame", CGTutorial::ShutdownGame},
    {"CGSkillInfo::ShutdownGame", CGSkillInfo::ShutdownGame},
    {"CGGuildInfo::ShutdownGame", CGGuildInfo::ShutdownGame},
    {"CGMailInfo::ShutdownGame", CGMailInfo::ShutdownGame},
    {"CGBattlefieldInfo::ShutdownGame", CGBattlefieldInfo::ShutdownGame},
    {"CGTalentInfo::ShutdownGame", CGTalentInfo::ShutdownGame},
    {"CGAuctionHouse::ShutdownGame", CGAuctionHouse::ShutdownGame},
    {"CGStableInfo::ShutdownGame", CGStableInfo::ShutdownGame},
    {"FrameScript_Flush", [] { FrameScript_Flush(); }},
    {"m_zoneText", ZoneTextReset},
    {"ClientServices_ClearMessageHandler",
     [] {
         // Uses the same list as the registering step, so no handler from that step is left behind
         // after the game ends.
         for (uint32_t id : kGameUIMessages) {
             ClientServices_ClearMessageHandler(id);
         }
     }},
    {"SoundInterfaceSubSuppressUISoundCount", [] { SoundInterfaceSubSuppressUISoundCount(); }},
};

// What one interface load reports, for the steps that open and write it.
struct LOADRUN {
    // Null means that no log is open, either outside a load or because the file could not be
    // created.
    HQLOG__* log = nullptr;
    // Owned here: OpenLoadLog creates it, the loaders add to it, and CloseLoadLog deletes it.
    CStatus* status = nullptr;
};
// Steps take no arguments, so the load's log and status pass between them through this variable.
// It holds something only between OpenLoadLog and CloseLoadLog.
LOADRUN s_load;

// Part of Initialize, so it runs again on a reload and stores the pointers in the shared state
// anew.
void RegisterCVars() {
    GAMEUISTATE& s = State();
    s.s_statusBarCVar = CVar::Register("statusBarText", nullptr, 0, "0", nullptr, CATEGORY_DEFAULT, false, nullptr);
    s.s_assistAttackCVar = CVar::Register("assistAttack", nullptr, 0, "0", nullptr, CATEGORY_DEFAULT, false, nullptr);
    s.s_minimapZoomCVar = CVar::Register("minimapZoom", nullptr, 0, "3", nullptr, CATEGORY_DEFAULT, false, nullptr);
    s.s_minimapInsideZoomCVar =
        CVar::Register("minimapInsideZoom", nullptr, 0, "3", nullptr, CATEGORY_DEFAULT, false, nullptr);
    s.s_combatLogCVar = CVar::Register("combatLogOn", nullptr, 0, "1", nullptr, CATEGORY_DEFAULT, false, nullptr);
    char distance[32];
    // Gives "20.000000" as the default, which lies inside the 1 to 50 that the callback accepts.
    std::snprintf(distance, sizeof distance, "%f", 20.0);
    s.s_targetNearestDistance =
        CVar::Register("targetNearestDistance", nullptr, 0, distance, CGGameUI::SetTargetNearestDistanceCallback,
                       CATEGORY_DEFAULT, false, nullptr);
    s.unitNameRenderMode = CVar::Register(
        "UnitNameRenderMode",
        "sets unitname mode (0=none,1=lockedunits/lockedplayers, 2=playersalways+lockedunits, 3=all units always", 0,
        "2", nullptr, CATEGORY_GRAPHICS, false, nullptr);
}

// The shared state holds the root until DestroySimpleTop. This has to come before the cursor step,
// which sets the cursor on the root without a null check.
void CreateSimpleTop() {
    CSimpleTop* top = new CSimpleTop();
    top->m_mouseDownFilter = CGGameUI::FilterMouseDown;
    top->m_displaySizeCallback = CGGameUI::HandleDisplaySizeChanged;
    State().m_simpleTop = top;
}

// Stands ahead of the frame XML, so a mismatch is reported before the errors that loading
// unsuitable data could cause.
void CheckInterfaceVersion() {
    if (GetDataInterfaceVersion() != kCodeInterfaceVersion) {
        Fatal(__LINE__, "GetDataInterfaceVersion() == GetCodeInterfaceVersion()");
    }
}

void OpenLoadLog() {
    OsCreateDirectory("Logs", 1);
    const char* name = "Logs\\FrameXML.log";
    // Cleared before the attempt and again after a failure, so CloseLoadLog can rely on null
    // meaning that there is no log.
    s_load.log = nullptr;
    if (!QLogCreate(name, 0, &s_load.log)) {
        s_load.log = nullptr;
        SysMsgPrintf(SYSMSG_WARNING, "Error, cannot create ZYNClient log file \"%s\"!", name);
    }
    // Made even when the log could not be opened, because the loaders are handed this pointer
    // either way.
    s_load.status = new CStatus();
}

void LoadFrameXML() {
    // The callback stands only for this one load. Taking it away afterwards keeps it out of the
    // add-on loading, which uses the same frame loader.
    FrameXML_RegisterLoadProgressCallback(State().peers.frameLoadProgress, nullptr);
    FrameXML_CreateFrames("Interface\\FrameXML\\FrameXML.toc", s_load.status);
    FrameXML_RegisterLoadProgressCallback(nullptr, nullptr);
}

void LoadAddOnFiles() {
    // Static because its address is handed over, so the table must outlive this call.
    static const ADDONIMPORTS imports = {GameUILoadAddOnBindings, FrameXML_CreateFrames};
    AddOnSetImports(&imports);
    InitializeAddOns();
    // Add-ons write into the same status as the interface's own files, so their messages end up in
    // the one load log.
    LoadAddOns(s_load.status);
    ShutdownAddOns(false);
    FrameXML_FreeHashNodes();
}

void FindNamedFrames() {
    // Both frames come from the loaded XML, so the lookup has to follow LoadFrameXML. The pointers
    // are borrowed: the frames belong to the tree under the root, and the last Shutdown step
    // clears them.
    State().m_UISimpleParent = SimpleFrameRegistryGetEntry("UIParent", 0);
    State().m_gameTooltip = SimpleFrameRegistryGetEntry("GameTooltip", 0);
    if (State().m_UISimpleParent == nullptr) {
        Fatal(__LINE__, "m_UISimpleParent");
    }
    if (State().m_gameTooltip == nullptr) {
        Fatal(__LINE__, "m_gameTooltip");
    }
    // Undone by the last step of Shutdown, which sets the parent back to null.
    FrameLayoutSetParentFrame(State().m_UISimpleParent);
}

// Feeds the window's size through the same path as a later resize, once UIParent is known and can
// be scaled.
void ApplyWindowSize() {
    int32_t w = 0;
    int32_t h = 0;
    WindowPixels(&w, &h);
    // The starting value that HandleDisplaySizeChanged compares its own aspect with. That one
    // comes from the settings, so the two can differ.
    State().m_aspect = float(w) / float(h);
    // With zeros here the "same size as before" test in HandleDisplaySizeChanged cannot hold, so
    // the size is applied even when a reload finds the window unchanged.
    State().m_screenWidth = 0;
    State().m_screenHeight = 0;
    CSizeEvent event;
    event.w = w;
    event.h = h;
    CGGameUI::HandleDisplaySizeChanged(event);
}

// All messages are written in one go at the end of the load. The status is deleted even when there
// was no log to write them to.
void CloseLoadLog() {
    if (s_load.log != nullptr) {
        WriteLoadLog(s_load.log, *s_load.status);
        QLogClose(s_load.log);
        s_load.log = nullptr;
    }
    delete s_load.status;
    s_load.status = nullptr;
}

// The order carries the dependencies. The root, script functions and events exist before the frame
// XML is loaded, saved variables are read before VARIABLES_LOADED, and UIParent is found before
// the window size scales it. The log closes last, after the steps that add to the status.
const GAMEUISTEP kInitialize[] = {
    {"CVar::Register", RegisterCVars},
    {"GxCapsScreenSize", nullptr},
    {"CSimpleTop", CreateSimpleTop},
    {"CursorInitialize",
     [] {
         CursorInitialize();
         // Both halves must be ready by now: the root from the previous step and the cursor model
         // from the call above.
         State().m_simpleTop->SetCursor(CursorGetModel());
     }},
    {"FrameScript_Flush", [] { FrameScript_Flush(); }},
    {"FrameScript_LoadTextTables", [] { FrameScript_LoadTextTables("Interface\\FrameXML\\GlobalStrings.lua"); }},
    {"LoadScriptFunctions", LoadScriptFunctions},
    {"FrameScript_CreateEvents", [] { FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS); }},
    {"CGUIBindings::Initialize",
     [] {
         CGUIBindings::Initialize("Interface\\FrameXML\\Bindings.xml", nullptr);
         if (CGUIBindings::GetActive() == nullptr) {
             Fatal(__LINE__, "CGUIBindings::GetActive()");
         }
         CGUIBindings::LoadBindings();
     }},
    {"CGUIMacros::Initialize",
     [] {
         CGUIMacros::Initialize();
         CGUIMacros::LoadMacros();
     }},
    {"GetDataInterfaceVersion", CheckInterfaceVersion},
    {"QLogCreate", OpenLoadLog},
    {"FrameXML_CreateFrames", LoadFrameXML},
    {"LoadAddOns", LoadAddOnFiles},
    {"SavedVariables.lua", ReadSavedVariables},
    {"VARIABLES_LOADED", [] { FrameScript_SignalEvent(EVENT_VARIABLES_LOADED); }},
    {"LoadAccountData", [] { LoadAccountData(3, LoadPlacedFrames, State().m_simpleTop); }},
    {"CGChat::LoadChatSettings", CGChat::LoadChatSettings},
    {"SimpleFrameRegistryGetEntry", FindNamedFrames},
    {"HandleDisplaySizeChanged", ApplyWindowSize},
    {"ConsoleCommandRegister",
     [] {
         ConsoleCommandRegister("script", ScriptCommand, CATEGORY_DEFAULT, nullptr);
         ConsoleCommandRegister("scaleui", ScaleUICommand, CATEGORY_DEFAULT, nullptr);
     }},
    {"m_reloadUI",
     [] {
         // ApplyWindowSize may just have asked for a reload. A 1280 x 1024 window starts at 1.25,
         // and the default 4:3 gives 1.333, a difference above 0.001. Cleared here, that request
         // does not make the first idle event build everything again.
         State().m_reloadUI = false;
         State().m_areaID = 0;
         State().m_restStartTime = 0;
         CorpseInitialize();
     }},
    {"EventRegister", [] { EventRegister(EVENT_ID_IDLE, CGGameUI::Idle); }},
    {"EnterWorld",
     [] {
         // On a reload inside the world the active player is already there, so the new interface
         // is bound to the world at once. Without a player this step does nothing.
         if (ActivePlayer() != nullptr) {
             CGGameUI::EnterWorld();
         }
     }},
    {"QLogClose", CloseLoadLog},
};

void WriteLayout() {
    // There is no root to take a layout from if none was created or it is already destroyed.
    if (State().m_simpleTop != nullptr) {
        // The number 3 and the root match the LoadAccountData step of Initialize; change them
        // together or the layout will not be read back.
        SaveAccountData(3, SavePlacedFrames, State().m_simpleTop);
    }
}

// Whatever needs living frames or script variables comes before "~CSimpleTop": leaving the world,
// clearing the target, cancelling a trade, and writing the variables and the layout. Script
// functions and console commands go after the frames that may use them.
const GAMEUISTEP kShutdown[] = {
    {"LeaveWorld",
     [] {
         // Leaving does nothing by itself when the interface was not bound to the world, so this
         // pairs with the step in Initialize.
         if (ActivePlayer() != nullptr) {
             CGGameUI::LeaveWorld();
         }
     }},
    {"Target", [] { CGGameUI::Target(0, 0); }},
    {"Trade_C_CancelTrade", GameUICancelTrade},
    {"SaveSavedVariables",
     [] {
         // Written first and cleared second; the other way round there would be nothing left to
         // save.
         CGGameUI::SaveSavedVariables();
         CGGameUI::ClearSavedVariables();
     }},
    {"SaveAccountData", WriteLayout},
    {"~CSimpleTop", DestroySimpleTop},
    {"CursorDestroy", CursorDestroy},
    {"UnloadScriptFunctions", UnloadScriptFunctions},
    {"ConsoleCommandUnregister",
     [] {
         ConsoleCommandUnregister("script");
         ConsoleCommandUnregister("scaleui");
     }},
    {"CGUIBindings::Shutdown", [] { CGUIBindings::Shutdown(); }},
    {"CGUIMacros::Shutdown", CGUIMacros::Shutdown},
    {"EventUnregister", [] { EventUnregister(EVENT_ID_IDLE, CGGameUI::Idle); }},
    {"m_UISimpleParent",
     [] {
         // The frames went with the root, so the borrowed pointers are emptied for the null checks
         // in ScaleUICommand and HandleDisplaySizeChanged.
         State().m_UISimpleParent = nullptr;
         State().m_gameTooltip = nullptr;
         FrameLayoutSetParentFrame(nullptr);
     }},
};

void PrepareActivePlayer() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        Fatal(__LINE__, "player");
        return;
    }
    // A player whose model is not there (its data missing) enters without
    // the wait: the world shows it once the model comes.
    if (HMODEL__* model = player->GetCharacterModel()) {
        // The wait comes first so that the component prepares a model that is loaded. A player may
        // also have no component, and then only the wait happens.
        ModelWaitForLoad(model, 1);
        if (CCharacterComponent* component = player->GetCharComponent()) {
            component->RenderPrep(1);
        }
        // The model's reference was ours: the player keeps its own.
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

void SetCameraToPlayer() { SetCameraTarget(ClntObjMgrGetActivePlayer()); }

// Runs after the steps that forget the old corpse and reset its minimap mark, so an answer fills
// in a fresh state. The two checks are independent of each other.
void AskCorpseIfGhost() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    if (player->IsGhost()) {
        CDataStore msg;
        // The cast makes Put write an unsigned 32-bit id. OnGameUIEvent hands messages with this
        // same id to CorpseOnQueryResponse.
        msg.Put(uint32_t(0x214));
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    // Health is compared as a signed number, so a negative value counts as dead just as 0 does.
    if (int32_t(player->GetUnitField(UNIT_FIELD_HEALTH)) <= 0) {
        player->HandleRepopRequest();
    }
}

// The model and camera are set up first. PLAYER_ENTERING_WORLD is signalled before the modules'
// own EnterWorld steps, so its script handlers run while those modules are not yet bound; moving
// the row changes what scripts see. The corpse is forgotten before it is asked for.
const GAMEUISTEP kEnterWorld[] = {
    {"ModelWaitForLoad", PrepareActivePlayer},
    {"CGWorldFrame::SetCameraTarget", SetCameraToPlayer},
    {"CGInputControl::Reset",
     [] {
         // No input control may be active yet, and then there is nothing to reset.
         if (CGInputControl* control = CGInputControl::GetActive()) {
             control->Reset();
         }
     }},
    {"FrameScript_MemoryCleanup", [] { FrameScript_MemoryCleanup(1); }},
    {"PLAYER_ENTERING_WORLD", [] { FrameScript_SignalEvent(EVENT_PLAYER_ENTERING_WORLD); }},
    {"CGMinimapFrame::Initialize", [] { CGMinimapFrame::Initialize(int32_t(ClntObjMgrGetMapID())); }},
    {"CGChat::EnterWorld", CGChat::EnterWorld},
    {"CGCharacterInfo::EnterWorld", CGCharacterInfo::EnterWorld},
    {"CGActionBar::EnterWorld", CGActionBar::EnterWorld},
    {"CGBuffBar::EnterWorld", CGBuffBar::EnterWorld},
    {"CGLootInfo::EnterWorld", nullptr},
    {"CGContainerInfo::EnterWorld", CGContainerInfo::EnterWorld},
    {"CGItemText::EnterWorld", nullptr},
    {"CGGossipInfo::EnterWorld", nullptr},
    {"CGQuestInfo::EnterWorld", CGQuestInfo::EnterWorld},
    {"CGQuestLog::EnterWorld", CGQuestLog::EnterWorld},
    {"CGTaxiMap::EnterWorld", nullptr},
    {"CGClassTrainer::EnterWorld", CGClassTrainer::EnterWorld},
    {"CGMerchantInfo::EnterWorld", CGMerchantInfo::EnterWorld},
    {"CGTradeInfo::EnterWorld", CGTradeInfo::EnterWorld},
    {"CGBankInfo::EnterWorld", CGBankInfo::EnterWorld},
    {"CGTradeSkillInfo::EnterWorld", CGTradeSkillInfo::EnterWorld},
    {"CGCraftInfo::EnterWorld", CGCraftInfo::EnterWorld},
    {"CGPetInfo::EnterWorld", CGPetInfo::EnterWorld},
    {"CGWorldMap::EnterWorld", CGWorldMap::EnterWorld},
    {"CGReputationInfo::EnterWorld", CGReputationInfo::EnterWorld},
    {"CGTabardCreationFrame::EnterWorld", CGTabardCreationFrame::EnterWorld},
    {"CGGuildRegistrar::EnterWorld", CGGuildRegistrar::EnterWorld},
    {"CGPartyInfo::EnterWorld", CGPartyInfo::EnterWorld},
    {"CGPetitionInfo::EnterWorld", CGPetitionInfo::EnterWorld},
    {"CGSkillInfo::EnterWorld", CGSkillInfo::EnterWorld},
    {"CGMailInfo::EnterWorld", CGMailInfo::EnterWorld},
    {"CGBattlefieldInfo::EnterWorld", CGBattlefieldInfo::EnterWorld},
    {"CGTalentInfo::EnterWorld", CGTalentInfo::EnterWorld},
    {"CGAuctionHouse::EnterWorld", CGAuctionHouse::EnterWorld},
    {"CGStableInfo::EnterWorld", CGStableInfo::EnterWorld},
    {"CGUnit_C::RegisterScript", [] { CGUnitRegisterScript(ClntObjMgrGetActivePlayer()); }},
    {"m_corpseMapID", CorpseForget},
    {"MinimapSetCorpsePOI", [] { MinimapSetCorpsePOI(0.0f, 0.0f); }},
    {"CMSG_0x214", AskCorpseIfGhost},
    {"CGTutorial::TriggerTutorial", [] { CGTutorial::TriggerTutorial(TUTORIAL_ENTER_WORLD); }},
    {"EnableFadingScreen", CinematicsEnterWorld},
};

// The player's script registration goes first, then the modules, and only then does
// PLAYER_LEAVING_WORLD reach the scripts, which therefore find the modules already unbound. The
// camera is released after the event. Sounds stay suppressed from the first row to the last, so
// closing panels is quiet.
const GAMEUISTEP kLeaveWorld[] = {
    {"SoundInterfaceAddSuppressUISoundCount", [] { SoundInterfaceAddSuppressUISoundCount(); }},
    {"CGUnit_C::UnregisterScript", [] { CGUnitUnregisterScript(ClntObjMgrGetActivePlayer()); }},
    {"CGMinimapFrame::Shutdown", CGMinimapFrame::Shutdown},
    {"CGChat::LeaveWorld", CGChat::LeaveWorld},
    {"CGCharacterInfo::LeaveWorld", CGCharacterInfo::LeaveWorld},
    {"CGBuffBar::LeaveWorld", CGBuffBar::LeaveWorld},
    {"CGLootInfo::LeaveWorld", CGLootInfo::LeaveWorld},
    {"CGContainerInfo::LeaveWorld", CGContainerInfo::LeaveWorld},
    {"CGItemText::LeaveWorld", CGItemText::LeaveWorld},
    {"CGGossipInfo::LeaveWorld", CGGossipInfo::LeaveWorld},
    {"CGQuestInfo::LeaveWorld", CGQuestInfo::LeaveWorld},
    {"CGQuestLog::LeaveWorld", CGQuestLog::LeaveWorld},
    {"CGTaxiMap::LeaveWorld", nullptr},
    {"CGClassTrainer::LeaveWorld", CGClassTrainer::LeaveWorld},
    {"CGMerchantInfo::LeaveWorld", CGMerchantInfo::LeaveWorld},
    {"CGTradeInfo::LeaveWorld", CGTradeInfo::LeaveWorld},
    {"CGBankInfo::LeaveWorld", CGBankInfo::LeaveWorld},
    {"CGTradeSkillInfo::LeaveWorld", CGTradeSkillInfo::LeaveWorld},
    {"CGPetInfo::LeaveWorld", CGPetInfo::LeaveWorld},
    {"CGWorldMap::LeaveWorld", CGWorldMap::LeaveWorld},
    {"CGReputationInfo::LeaveWorld", nullptr},
    {"CGTabardCreationFrame::LeaveWorld", CGTabardCreationFrame::LeaveWorld},
    {"CGGuildRegistrar::LeaveWorld", CGGuildRegistrar::LeaveWorld},
    {"CGPartyInfo::LeaveWorld", CGPartyInfo::LeaveWorld},
    {"CGPetitionInfo::LeaveWorld", CGPetitionInfo::LeaveWorld},
    {"CGSkillInfo::LeaveWorld", nullptr},
    {"CGMailInfo::LeaveWorld", CGMailInfo::LeaveWorld},
    {"CGBattlefieldInfo::LeaveWorld", CGBattlefieldInfo::LeaveWorld},
    {"CGAuctionHouse::LeaveWorld", CGAuctionHouse::LeaveWorld},
    {"CGStableInfo::LeaveWorld", CGStableInfo::LeaveWorld},
    {"CGGameUI::CloseInteraction", [] { CGGameUI::CloseInteraction(); }},
    {"PLAYER_LEAVING_WORLD", [] { FrameScript_SignalEvent(EVENT_PLAYER_LEAVING_WORLD); }},
    {"CGWorldFrame::SetCameraTarget", [] { SetCameraTarget(0); }},
    {"SoundInterfaceSubSuppressUISoundCount", [] { SoundInterfaceSubSuppressUISoundCount(); }},
};

// The frame kinds of the game, by the libraries that bring them.
struct FACTORYROW {
    // The name under which the frame loader is given the factory, so it has to match the spelling
    // used in the frame XML.
    const char* name;
    FRAMEFACTORY factory;
};
const FACTORYROW kFrameFactories[] = {
    {"WorldFrame", CGWorldFrame::Create},        {"GameTooltip", CGTooltip::Create},
    {"Minimap", CGMinimapFrame::Create},         {"PlayerModel", CGCharacterModelBase::Create},
    {"TabardModel", CGTabardModelFrame::Create}, {"LootButton", CLootButton::Create},
};

}  // namespace

/// Registers the game's frame kinds with the frame loader, once at start-up.
void CGGameUI::RegisterFrameFactories() {
    // Has to happen before Initialize loads the frame XML, because the loader needs these kinds to
    // create such frames. No sequence here calls it.
    for (const FACTORYROW& row : kFrameFactories) {
        if (row.factory != nullptr) {
            FrameXML_RegisterFactory(row.name, row.factory);
        }
    }
}

/// Starts the interface for a game: its messages, the world's console
/// script, the modules and the interface itself.
void CGGameUI::InitializeGame() {
    // A second start without a ShutdownGame in between would register handlers and initialize
    // modules twice.
    if (State().gameStarted) {
        return;
    }
    State().gameStarted = true;
    // The objects' calls come here only while an interface can stand: a
    // client run without its script host keeps whatever table it set.
    SettingsReset();
    // Remembered rather than asked again at the end, so ShutdownGame clears the import tables
    // exactly when this call filled them, even if the script host has gone by then.
    State().importsFilled = FrameScript_HasContext();
    if (State().importsFilled) {
        GameUIFillImports();
        GameUIFillLibraryImports();
        GameUIFillModuleSeams();
    }
    RunSteps("InitializeGame", kInitializeGame);
}

/// Ends the interface of the game.
void CGGameUI::ShutdownGame() {
    if (!State().gameStarted) {
        return;
    }
    // The steps run while the imports are still in place, because closing modules may call through
    // them. The resets follow, and the imports are cleared last, in the reverse of the order in
    // which they were filled.
    RunSteps("ShutdownGame", kShutdownGame);
    TargetingReset();
    CursorContentsReset();
    ItemPushReset();
    ItemCastsReset();
    CinematicsReset();
    if (State().importsFilled) {
        GameUIClearModuleSeams();
        GameUIClearLibraryImports();
        GameUIClearImports();
        State().importsFilled = false;
    }
    State().gameStarted = false;
}

/// Builds the whole scripted interface.
/// Without a script host (a client run without its interface engine) no
/// interface is built.
void CGGameUI::Initialize() {
    // Returning without setting the flag means that Shutdown and EnterWorld do nothing later
    // either.
    if (State().initialized || !FrameScript_HasContext()) {
        return;
    }
    // Set before the steps run because the "EnterWorld" row calls EnterWorld, which refuses to
    // work until this is true.
    State().initialized = true;
    RunSteps("Initialize", kInitialize);
}

/// Tears the interface down, writing its saved variables and layout.
void CGGameUI::Shutdown() {
    if (!State().initialized) {
        return;
    }
    RunSteps("Shutdown", kShutdown);
    // Cleared after the steps, so code that asks IsInitialized, such as the signalling of player
    // events, still works while the interface is coming down.
    State().initialized = false;
}

/// Binds the interface to the world; nothing when it already is.
void CGGameUI::EnterWorld() {
    if (State().s_inWorld || !State().initialized) {
        return;
    }
    // Set before the steps, so a step that leads back here finds the world already entered and
    // does not start the sequence again.
    State().s_inWorld = true;
    RunSteps("EnterWorld", kEnterWorld);
}

/// Unbinds the interface from the world; nothing unless it is bound.
void CGGameUI::LeaveWorld() {
    if (!State().s_inWorld) {
        return;
    }
    // Cleared before the steps for the same reason: a nested call returns at once, and IsInWorld
    // is already false while the modules unbind.
    State().s_inWorld = false;
    RunSteps("LeaveWorld", kLeaveWorld);
}

/// The idle watch: script memory, then a pending reload; returns 1.
int CGGameUI::Idle(const void*, void*) {
    if (FrameScript_HasContext()) {
        lua_State* L = FrameScript_GetContext();
        // Over the limit a collection is forced first, and the count is read again below, so
        // garbage alone does not start the countdown.
        if (uint32_t(lua_getgccount(L)) > kMemoryLimitKB) {
            FrameScript_MemoryCleanup(1);
        }
        GAMEUISTATE& s = State();
        if (uint32_t(lua_getgccount(L)) <= kMemoryLimitKB) {
            // Falling back under the limit cancels the countdown; the next excess brings a new
            // warning and the full 15 seconds.
            s.s_memoryWarningDeadline = 0;
        } else {
            uint32_t now = Now();
            if (s.s_memoryWarningDeadline == 0) {
                // 0 means that no countdown runs, so the lowest bit is forced on to keep a real
                // deadline from being 0. At 1000 ms the deadline is 16000, stored as 16001; the
                // cost is at most one millisecond.
                s.s_memoryWarningDeadline = (now + kMemoryGraceMs) | 1u;
                // Signalled once per countdown, because the deadline is no longer 0 on the next
                // idle event.
                FrameScript_SignalEvent(EVENT_MEMORY_EXHAUSTED);
            } else if (int32_t(now - s.s_memoryWarningDeadline) >= 0) {
                // Reached when the grace time has run out with memory still over the limit. The
                // signed difference holds across the clock's wrap: a deadline of 0xFFFFFFF1 and a
                // time of 5 give 20, which is past it.
                EventPostClose();
            }
        }
    }
    UpdateInteractTarget();
    UpdateCorpseDistance();
    // Reloads are carried out here because a request can come from a script or callback of the
    // very interface that is to be destroyed. Shutdown saves the variables and layout, and
    // Initialize reads them back and clears the request.
    if (State().m_reloadUI) {
        Shutdown();
        Initialize();
    }
    return 1;
}

/// Asks for a reload on the next idle event.
void CGGameUI::Reload() { State().m_reloadUI = true; }

/// Applies a display size: texture filtering, the aspect, the scale; an
/// aspect change reloads the interface.
int CGGameUI::HandleDisplaySizeChanged(const CSizeEvent& event) {
    GAMEUISTATE& s = State();
    // A repeated size is ignored. A stored size of 0 never matches, which is how ApplyWindowSize
    // forces the first pass.
    if (s.m_screenWidth > 0 && s.m_screenHeight > 0 && s.m_screenWidth == event.w && s.m_screenHeight == event.h) {
        return 1;
    }
    s.m_screenWidth = event.w;
    s.m_screenHeight = event.h;
    CSimpleTexture::UpdateFilterMode(uint32_t(event.w), uint32_t(event.h));
    // The aspect stays 4:3 whatever the window's shape, unless "widescreen" is on and
    // "gxResolution" can be read.
    int32_t aw = 4;
    int32_t ah = 3;
    CVar* widescreen = CVar::Lookup("widescreen");
    CVar* resolution = CVar::Lookup("gxResolution");
    if (widescreen != nullptr && widescreen->GetInt() != 0 && resolution != nullptr) {
        int32_t w = 0;
        int32_t h = 0;
        char sep = 0;
        // The separator may be any character, so "1280x800" is read as 1280 and 800, an aspect of
        // 1.6. Zero or negative parts are refused, which keeps the division below valid.
        if (std::sscanf(resolution->GetString(), "%d%c%d", &w, &sep, &h) == 3 && w > 0 && h > 0) {
            aw = w;
            ah = h;
        }
    }
    float aspect = float(aw) / float(ah);
    CoordinateSetAspectRatio(aspect);
    // The interface is laid out for 768 lines: a height of 1024 gives a scale of 0.75, while 600
    // stays at 1.0 instead of being enlarged.
    float scale = event.h > 768 ? 768.0f / float(event.h) : 1.0f;
    if (3.0f * aspect < 4.0f) {
        // On a display narrower than 4:3 the width is the tighter limit, so the smaller scale
        // wins. With an aspect of 1.25 this is 0.9375: it replaces 1.0 at 512 lines, but at 1024
        // lines the 0.75 from the height stays.
        float narrow = 768.0f * aspect / 1024.0f;
        scale = narrow < scale ? narrow : scale;
    }
    if (s.m_UISimpleParent != nullptr) {
        s.m_UISimpleParent->SetLayoutScale(scale, true);
    }
    float diff = aspect - s.m_aspect;
    // The tolerance absorbs rounding. Going from 1024 x 768 to 1600 x 1200 only rescales, while
    // 4:3 to 1.6 differs by about 0.267 and reloads.
    if (diff >= 0.001f || diff <= -0.001f) {
        s.m_aspect = aspect;
        // Only requested, since this runs as a callback of the root that a reload destroys; Idle
        // does the work later.
        s.m_reloadUI = true;
    }
    return 1;
}

/// A right press while the cursor holds something (or a gift is being
/// wrapped) empties the cursor and is consumed.
int CGGameUI::FilterMouseDown(const CMouseEvent& event) {
    if (event.data.button != MOUSE_BUTTON_RIGHT) {
        return 0;
    }
    uint64_t item = 0;
    uint64_t container = 0;
    int32_t slot = 0;
    int32_t itemId = 0;
    // Only the returned kind of cursor content matters; the four values are there because the call
    // fills them.
    if (GameUIGetCursorItem(&item, &container, &slot, &itemId) != CURSOR_EMPTY || CGPlayer_C::IsGiftWrapping()) {
        CursorClear(1);
        return 1;
    }
    return 0;
}

/// A right press on the world cancels a spell's targeting (a world object
/// being placed turns instead) and ends a gift wrapping; always 0, so the world frame goes on to the
/// click's binding.
int CGGameUI::HandleMouseDown(const CMouseEvent& event) {
    // While a world object is being placed, the press must turn it and keep the targeting alive;
    // for other targeting spells it means giving up.
    if (event.data.button == MOUSE_BUTTON_RIGHT && Spell_C_IsTargeting()) {
        if (Spell_C_WorldObjectHousing()) {
            Spell_C_WorldObjectRotate();
        } else {
            Spell_C_StopTargeting();
        }
    }
    // Tested apart from the targeting above, so one press can end both.
    if (event.data.button == MOUSE_BUTTON_RIGHT && CGPlayer_C::IsGiftWrapping()) {
        CursorClear(1);
    }
    return 0;
}

// Returns 0 like HandleMouseDown; releases need no work here.
int CGGameUI::HandleMouseUp(const CMouseEvent&) { return 0; }

/// The interface's world messages: the corpse, its reclaim delay and sounds.
int CGGameUI::OnGameUIEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    GAMEUISTATE& s = State();
    switch (msgId) {
        case 0x214: CorpseOnQueryResponse(msg); break;
        case 0x267: CorpseOnReclaimDelay(msg); break;
        case 0x275: {
            int32_t id = 0;
            msg->Get(id);
            // Checked after the read, so a message too short for its id plays nothing instead of a
            // sound with a made-up number.
            if (!msg->IsOverrun()) {
                if (s.sounds.soundId != nullptr) {
                    s.sounds.soundId(id);
                } else {
                    SndInterfacePlaySound(id);
                }
            }
            break;
        }
        case 0x276: {
            int32_t id = 0;
            uint64_t guid = 0;
            msg->Get(id);
            msg->Get(guid);
            // The object lookup needs a current object manager, the same condition ObjectOf tests
            // before it asks.
            if (msg->IsOverrun() || ClntObjMgrGetCurrent() == nullptr) {
                break;
            }
            // A sound tied to an object the client does not know is dropped, because there is no
            // position to play it at.
            if (CGObject_C* object = OBJECT_PTR(guid)) {
                // The hook receives only the id, so the position reaches the sound library but not
                // the hook.
                if (s.sounds.soundId != nullptr) {
                    s.sounds.soundId(id);
                } else {
                    SndInterfacePlaySound(id, object->GetPosition(), -1, 1.0f);
                }
            }
            break;
        }
        default: break;
    }
    // Returned for ids without a case as well.
    return 1;
}

/// "targetNearestDistance" takes only values from 1 to 50.
bool CGGameUI::SetTargetNearestDistanceCallback(CVar*, const char*, const char* newValue, void*) {
    // A null value counts as 0 and is refused like any other number out of range: 1 and 50 pass,
    // 0.5 and 50.5 do not. Returning false tells the setting that the value was not accepted.
    float value = newValue != nullptr ? QStrToFloat(newValue) : 0.0f;
    if (value >= 1.0f && value <= kTargetNearestMax) {
        return true;
    }
    ConsolePrintf("TargetNearestDistance must be between 1 and %f", double(kTargetNearestMax));
    return false;
}

// The table is copied, so the caller's may go away afterwards. Null puts back an empty table, and
// with it the linked libraries.
void CGGameUI::SetPeers(const GAMEUIPEERS* peers) { State().peers = peers != nullptr ? *peers : GAMEUIPEERS(); }

const GAMEUIPEERS& CGGameUI::Peers() { return State().peers; }

// Copied like the peers; null empties all four hooks, so sounds go to the sound library again.
void CGGameUI::SetSounds(const GAMEUISOUNDS* sounds) {
    State().sounds = sounds != nullptr ? *sounds : GAMEUISOUNDS{nullptr, nullptr, nullptr, nullptr};
}

// Kept outside the shared state; passing null stops the trace.
void CGGameUI::SetStepTrace(void (*trace)(const char*, const char*)) { s_trace = trace; }

// Null goes back to the system's clock. Changing clocks during a memory countdown would compare
// times from two different sources.
void CGGameUI::SetClock(uint32_t (*clock)()) { State().clock = clock; }

bool CGGameUI::IsInWorld() { return State().s_inWorld; }

bool CGGameUI::IsInitialized() { return State().initialized; }

bool CGGameUI::ReloadPending() { return State().m_reloadUI; }

// Null before the root is created and again after Shutdown has destroyed it.
CSimpleTop* CGGameUI::GetSimpleTop() { return State().m_simpleTop; }

// Null until the loaded files have been searched for "UIParent", so callers have to check it.
CSimpleFrame* CGGameUI::GetUIParent() { return State().m_UISimpleParent; }

/// A name fit to be one folder of an account path.
bool GameUINameIsPathPart(const char* name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..", while a single
    // dot passes.
    if (name == nullptr || name[0] == 0 || std::strstr(name, "..") != nullptr) {
        return false;
    }
    for (const char* p = name; *p != 0; ++p) {
        // Made unsigned so that bytes from 0x80 up, as in UTF-8 letters, do not turn negative and
        // fail the control character test.
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') {
            return false;
        }
    }
    return true;
}
