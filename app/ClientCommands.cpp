// The client's console commands: the client group and the client's console
// variables, registered once at start-up, and the game group, which exists
// while a game is loaded. The game commands are debugging aids that print
// local state or ask the world server, whose answers the client's world
// messages print.

#include "app/ClientCommands.h"

#include <cmath>
#include <cstdint>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "glue/GlueMgr.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "worldframe/WorldFrame.h"

namespace {

// Facings are held in radians and typed or printed in degrees: these factors convert each way, so
// 1.5708 radians prints as about 90.
constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;
constexpr COLOR_T kWarningColor = 4;
constexpr COLOR_T kErrorColor = 3;
// Only port and setrawpos split at commas. For worldport a comma is part of the token, so "1,2" is
// one token there and two here.
const char kPortSeparators[] = "\t\r\n\" ,";
const char kWorldportSeparators[] = "\t\r\n\" ";

// The game interface's locked target and the object under the mouse.
uint64_t LockedTarget() { return CGGameUI::GetLockedTarget(); }
uint64_t TrackedObject() { return CGGameUI::GetCurrentObjectTrack(); }

CGObject_C* ActivePlayer() {
    uint64_t guid = ClntObjMgrGetActivePlayer();
    // The manager is tested before OBJECT_PTR runs, so an object is looked up only with a player
    // guid and a current object manager. Callers treat null as no player in the world.
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

// The message is the id, then the 64-bit guid, closed by Finalize before it is sent. The guid is
// not looked at here, so a 0 goes out as 0.
void SendGuid(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id);
    msg.Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Same layout as SendGuid with a signed 32-bit value after the guid; the order of the Put calls is
// the order on the wire.
void SendGuidInt(uint32_t id, uint64_t guid, int32_t value) {
    CDataStore msg;
    msg.Put(id);
    msg.Put(guid);
    msg.Put(value);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// --- the client group --------------------------------------------------------

int CCommand_Mem(const char*, const char*) { return 1; }

int CCommand_ReloadUI(const char*, const char*) {
    CGlueMgr::m_reload = 1;
    CGGameUI::Reload();
    return 1;
}

// One handler serves three commands. The command name picks the report type, compared without
// regard to case, so the table's "Bug" matches "bug" here.
int CCommand_Bug(const char* command, const char* arguments) {
    uint32_t type;
    if (QStrCmpI(command, "bug") == 0) {
        type = 0;
    } else if (QStrCmpI(command, "suggestion") == 0) {
        type = 1;
    } else if (QStrCmpI(command, "note") == 0) {
        type = 2;
    } else {
        // A name that matches none of the three sends no report and prints nothing, yet counts as
        // done.
        return 1;
    }
    if (ClientServices_Report(type, arguments != nullptr ? arguments : "", "")) {
        ConsoleWriteA("%s submitted", COLOR_T(0), command);
    } else {
        ConsoleWriteA("%s submission failed", COLOR_T(0), command);
    }
    return 1;
}

// --- the client's console variables -------------------------------------------

bool On(const char* value) { return value != nullptr && QStrToInt(value) != 0; }

// Only prints the new state; returning true lets the change stand. A null value, or one that
// parses to 0, counts as off.
bool DebugTargetInfoChanged(CVar*, const char*, const char* value, void*) {
    ConsoleWrite(On(value) ? "Debug target tooltips enabled" : "Debug target tooltips disabled", COLOR_T(0));
    return true;
}

bool ShowGUIDsChanged(CVar*, const char*, const char* value, void*) {
    ConsoleWrite(On(value) ? "GUID tooltips enabled" : "GUID tooltips disabled", COLOR_T(0));
    return true;
}

// The desktop's own ramp, or the ramp of "Gamma" (1.0 before it exists).
// Without a device (a start-up before the window) there is nothing to set.
bool DesktopGammaChanged(CVar*, const char*, const char* value, void*) {
    if (g_theGxDevicePtr == nullptr) {
        return true;
    }
    if (On(value)) {
        CGxGammaRamp ramp;
        GxDevSystemGammaRamp(ramp);
        GxDevSetGamma(ramp);
    } else {
        // Looked up by name on each change, because this variable is registered before "Gamma" and
        // its callback may run while that one does not exist.
        const CVar* gamma = CVar::LookupRegistered("Gamma");
        GxDevSetGamma(gamma != nullptr ? gamma->GetFloat() : 1.0f);
    }
    return true;
}

// The device's gamma, while the desktop's ramp is not asked for. The value
// comes from the settings file: one that is no positive finite number is
// refused with a console line, and the old one stays.
bool GammaChanged(CVar*, const char*, const char* value, void*) {
    // A null value becomes 0 and is refused by the next test along with real zeros.
    const float gamma = value != nullptr ? QStrToFloat(value) : 0.0f;
    // The test is written as a negation so that NaN is refused too: NaN > 0 is false. Infinity
    // passes the first half and is stopped by isfinite.
    if (!(gamma > 0.0f && std::isfinite(gamma))) {
        ConsoleWriteA("%s is not valid, valid values are above 0", COLOR_T(0), value != nullptr ? value : "");
        return false;
    }
    // The device changes only when "DesktopGamma" is registered and 0. Otherwise the new value is
    // still accepted, and DesktopGammaChanged reads it when the desktop ramp is switched off.
    const CVar* desktop = CVar::LookupRegistered("DesktopGamma");
    if (g_theGxDevicePtr != nullptr && desktop != nullptr && desktop->GetInt() == 0) {
        GxDevSetGamma(gamma);
    }
    return true;
}

// The chat's filter follows the variable both ways, for the life of the process.
bool ProfanityFilterCallback(CVar*, const char*, const char* newValue, void*) {
    const bool on = QStrToInt(newValue) != 0;
    CGChat::SetFilterChat(on);
    ConsoleWriteA(on ? "Profanity filter enabled" : "Profanity filter disabled", COLOR_T(0));
    return true;
}

// One row of kVariables. The help text may be null, and so may the callback, for variables such as
// "realmName" that nothing here needs to follow.
struct VARIABLE {
    const char* name;
    const char* help;
    const char* value;
    CATEGORY category;
    CVARHANDLER changed;
};
// The client's variables after the system messages' five, in the order
// their callbacks expect ("DesktopGamma" before "Gamma").
const VARIABLE kVariables[] = {
    {"debugTargetInfo", "Toggle debug target tooltips on or off", "0", CATEGORY_DEBUG, DebugTargetInfoChanged},
    {"showGUIDs", "Toggle debug GUID tooltips on or off", "0", CATEGORY_DEBUG, ShowGUIDsChanged},
    {"DesktopGamma", nullptr, "0", CATEGORY_GRAPHICS, DesktopGammaChanged},
    {"Gamma", nullptr, "1.0", CATEGORY_GRAPHICS, GammaChanged},
    {"realmName", "Last realm connected to", "No Server Selected", CATEGORY_NET, nullptr},
    {"realmAddress", "Address of last realm", "127.0.0.1:3724", CATEGORY_NET, nullptr},
    {"readTOS", "Status of the TOS", "0", CATEGORY_GAME, nullptr},
    {"profanityFilter", "Toggle profanity filter", "1", CATEGORY_GAME, ProfanityFilterCallback},
};

// --- the game group ----------------------------------------------------------

int CCommand_Loc(const char*, const char*) {
    // Prints nothing itself; the position is printed when the server's answer reaches
    // ReceiveObjectPosition. CCommand_DLoc prints the client's own idea of it instead.
    SendGuid(4, ClntObjMgrGetActivePlayer());
    return 1;
}

int CCommand_DLoc(const char*, const char*) {
    if (CGObject_C* player = ActivePlayer()) {
        NVeltrax::C3Vector p = player->GetPosition();
        ConsoleWriteA("%g, %g, %g", COLOR_T(0), double(p.x), double(p.y), double(p.z));
    }
    return 1;
}

int CCommand_Facing(const char*, const char*) {
    SendGuid(6, ClntObjMgrGetActivePlayer());
    return 1;
}

int CCommand_DFacing(const char*, const char*) {
    if (CGObject_C* player = ActivePlayer()) {
        // A facing of 3.14159 radians prints as about 180 degrees.
        ConsoleWriteA("%g degrees", COLOR_T(0), double(player->GetFacing() * kDegrees));
    }
    return 1;
}

// The model the bounds and blending commands work on: the tracked object's,
// else the active player's.
HMODEL__* CommandModel() {
    // A tracked guid that no longer yields an object falls through to the player, just as no
    // tracked object does.
    CGObject_C* object = TrackedObject() != 0 ? OBJECT_PTR(TrackedObject()) : nullptr;
    if (object == nullptr) {
        object = ActivePlayer();
    }
    return object != nullptr ? object->m_model : nullptr;
}

int CCommand_ShowBounds(const char*, const char*) {
    HMODEL__* model = CommandModel();
    if (model == nullptr) {
        return 0;
    }
    // The model itself is asked for its state and no flag is kept here, so the toggle stays right
    // when the command is used on one object and then on another.
    if (ModelIsShowingBoundingSphere(model)) {
        ModelHideBounds(model);
    } else {
        ModelShowBoundingSphere(model);
    }
    return 1;
}

int CCommand_ShowHitTest(const char*, const char*) {
    HMODEL__* model = CommandModel();
    if (model == nullptr) {
        return 0;
    }
    if (ModelIsShowingHitTestGeometry(model)) {
        ModelHideHitTestGeometry(model);
    } else {
        ModelShowHitTestGeometry(model);
    }
    return 1;
}

int CCommand_ToggleAnimBlending(const char*, const char*) {
    HMODEL__* model = CommandModel();
    if (model == nullptr) {
        return 0;
    }
    // Read before the switch, since both the new setting and the line printed are derived from the
    // old state.
    bool blending = ModelUsesBlending(model) != 0;
    ModelEnableAnimBlending(model, blending ? 0 : 1);
    ConsoleWrite(blending ? "Motion blending disabled" : "Motion blending enabled", COLOR_T(0));
    return 1;
}

int CCommand_TargetLoc(const char*, const char*) {
    CGObject_C* player = ActivePlayer();
    if (player == nullptr) {
        return 1;
    }
    uint64_t guid = LockedTarget();
    // A guid can be locked while the client has no object for it; both cases end in the same error
    // line and nothing is sent.
    CGObject_C* target = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    if (target == nullptr) {
        ConsoleWrite("Error, no unit targeted!", COLOR_T(0));
        return 1;
    }
    NVeltrax::C3Vector p = target->GetPosition();
    NVeltrax::C3Vector me = player->GetPosition();
    float dx = p.x - me.x, dy = p.y - me.y, dz = p.z - me.z;
    // Straight-line distance in three dimensions: differences of 3, 4 and 12 print a distance of
    // 13.
    ConsoleWriteA("%016llX: Local Pos: %g, %g, %g, facing: %g distance: %g", COLOR_T(0), (unsigned long long)guid,
                  double(p.x), double(p.y), double(p.z), double(target->GetFacing() * kDegrees),
                  double(std::sqrt(dx * dx + dy * dy + dz * dz)));
    // After the local values, the server is asked about the same guid with the ids that loc and
    // facing use, so its view can be compared with the line above.
    SendGuid(4, guid);
    SendGuid(6, guid);
    return 1;
}

// The world's coordinate range: 17066.666 minus a coordinate lies in
// [0, 34133.332).
bool InWorld(float v) {
    // The range is half open: 17066.666 gives 0 and is inside, -17066.666 gives 34133.332 and is
    // outside. NaN fails both comparisons and is outside as well.
    float d = 17066.666f - v;
    return d >= 0.0f && d < 34133.332f;
}

// Shared by port and setrawpos. Text that starts with a digit or a minus sign is read as x y [z]
// [facing] and sent under coordinatesId; other text is sent whole as a string under id 9, which
// only port may do.
int PortOrRawPos(const char* command, const char* arguments, uint32_t coordinatesId) {
    CGObject_C* player = ActivePlayer();
    if (player == nullptr) {
        return 1;
    }
    const char* rest = arguments != nullptr ? arguments : "";
    // Only the first character decides, so "-12 40" is coordinates, while a leading space, dot or
    // plus sign makes the text a string.
    if ((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '-') {
        char token[64];
        const char* cursor = rest;
        // Defaults for what is not typed: z is 0, not the player's height, and the facing is the
        // player's own, already in radians.
        float values[4] = {0.0f, 0.0f, 0.0f, player->GetFacing()};
        for (int i = 0; i < 4; ++i) {
            QStrTokenize(&cursor, token, sizeof token, kPortSeparators, nullptr);
            if (token[0] == '\0') {
                // x and y are required, so "100" alone returns 0. After them, an empty token ends
                // the reading and the defaults stand.
                if (i < 2) {
                    return 0;
                }
                break;
            }
            // Only the fourth number is an angle and typed in degrees: 90 becomes about 1.5708.
            values[i] = QStrToFloat(token) * (i == 3 ? kRadians : 1.0f);
            // Checked once, as soon as both x and y are in; z has no range check. Nothing has been
            // sent yet, so leaving here has no effect on the player.
            if (i == 1 && (!InWorld(values[0]) || !InWorld(values[1]))) {
                ConsoleWrite("Coordinates out of range\n", COLOR_T(0));
                return 1;
            }
        }
        CDataStore msg;
        msg.Put(coordinatesId);
        msg.Put(values[0], values[1], values[2], values[3]);
        msg.Finalize();
        ClientServices_Send(&msg);
        return 1;
    }
    // setrawpos takes coordinates only. This test must stay ahead of the string message below,
    // which is port's alone.
    if (QStrCmpI(command, "setrawpos") == 0) {
        return 0;
    }
    CDataStore msg;
    msg.Put(uint32_t(9));
    msg.PutString(rest);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

// The command name is passed on as well as the id, because PortOrRawPos needs it to turn down text
// for setrawpos.
int CCommand_Teleport(const char* command, const char* arguments) { return PortOrRawPos(command, arguments, 198); }
int CCommand_SetRawPos(const char* command, const char* arguments) { return PortOrRawPos(command, arguments, 225); }

int CCommand_WorldTeleport(const char*, const char* arguments) {
    CGObject_C* player = ActivePlayer();
    if (player == nullptr) {
        return 1;
    }
    NVeltrax::C3Vector p = player->GetPosition();
    // Every value not typed keeps the player's own, unlike port's z of 0: "worldport 1 10 20"
    // sends map 1, x 10, y 20 and the present height and facing.
    float values[4] = {p.x, p.y, p.z, player->GetFacing()};
    const char* cursor = arguments != nullptr ? arguments : "";
    char token[64];
    QStrTokenize(&cursor, token, sizeof token, kWorldportSeparators, nullptr);
    if (token[0] == '\0') {
        ConsoleWrite("Usage: worldport <continentID> [x y z] [facing]", kWarningColor);
        return 0;
    }
    uint32_t mapId = QStrToUnsigned(token);
    // Up to four more tokens are read, in the order x, y, z, facing, and the first empty one stops
    // it; tokens after the fourth are ignored.
    for (int i = 0; i < 4; ++i) {
        QStrTokenize(&cursor, token, sizeof token, kWorldportSeparators, nullptr);
        if (token[0] == '\0') {
            break;
        }
        values[i] = QStrToFloat(token) * (i == 3 ? kRadians : 1.0f);
    }
    // The map id must have a record in the client's own map table, or nothing is sent.
    if (g_mapDB.GetRecord(int32_t(mapId)) == nullptr) {
        ConsoleWriteA("Bad world number: %i\n", kErrorColor, int(mapId));
        return 0;
    }
    CDataStore msg;
    msg.Put(uint32_t(8));
    // The precise time goes between the message id and the map id; the position and the facing in
    // radians come last.
    msg.Put(OsGetAsyncTimeMsPrecise());
    msg.Put(mapId);
    msg.Put(values[0], values[1], values[2], values[3]);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

int CCommand_DrawLog(const char*, const char*) {
    // The toggle's result is the state after the call, so it picks the line to print.
    ConsoleWrite(
        ModelRenderSceneLogToggle("RenderLog.txt") ? "Model render logging started" : "Model render logging stopped",
        COLOR_T(0));
    return 1;
}

int CCommand_AnimLog(const char*, const char*) {
    ConsoleWrite(
        ModelAnimateLogToggle("AnimLog.txt") ? "Model animation logging started" : "Model animation logging stopped",
        COLOR_T(0));
    return 1;
}

int CCommand_TogglePlayer(const char*, const char*) {
    // Without a world frame nothing is toggled or printed, and the command still counts as done.
    if (CGWorldFrame::s_currentWorldFrame != nullptr) {
        Player_C_TogglePlayerRender();
        ConsoleWrite(Player_C_GetPlayerRender() != 0 ? "player visible" : "player hidden", COLOR_T(0));
    }
    return 1;
}

int CCommand_Played(const char*, const char*) {
    CDataStore msg;
    // The request is the id alone. PlayedTimeHandler prints the answer and signals it to the
    // interface.
    msg.Put(uint32_t(458));
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

int CCommand_LootMethod(const char*, const char* arguments) {
    uint32_t method;
    uint64_t guid = 0;
    // Only the first letter counts, in either case: "f" and "freeforall" both give 0. A missing or
    // unknown word prints the choices and sends nothing.
    switch (arguments != nullptr ? arguments[0] : '\0') {
        case 'F':
        case 'f': method = 0; break;
        case 'R':
        case 'r': method = 1; break;
        case 'M':
        case 'm':
            method = 2;
            // Only this method names someone. The other two send a guid of 0, as the message has
            // the field in all cases.
            guid = LockedTarget();
            break;
        default: ConsoleWrite("Valid lootMethods are freeforall, roundrobin, and master", COLOR_T(0)); return 1;
    }
    CDataStore msg;
    msg.Put(uint32_t(122));
    msg.Put(method);
    msg.Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

// A missing argument counts as 0.
int32_t IntArgument(const char* arguments) { return arguments != nullptr ? QStrToInt(arguments) : 0; }

int CCommand_SetAmmo(const char*, const char* arguments) {
    CDataStore msg;
    msg.Put(uint32_t(614));
    msg.Put(IntArgument(arguments));
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

int CCommand_StableList(const char*, const char*) {
    SendGuid(621, LockedTarget());
    return 1;
}
int CCommand_StablePet(const char*, const char*) {
    SendGuid(622, LockedTarget());
    return 1;
}
int CCommand_UnstablePet(const char*, const char* arguments) {
    // The typed number follows the locked target's guid; without an argument it is 0.
    SendGuidInt(623, LockedTarget(), IntArgument(arguments));
    return 1;
}
int CCommand_BuyStableSlot(const char*, const char*) {
    SendGuid(624, LockedTarget());
    return 1;
}
int CCommand_StableRevive(const char*, const char*) {
    SendGuid(626, LockedTarget());
    return 1;
}
int CCommand_StableSwap(const char*, const char* arguments) {
    SendGuidInt(627, LockedTarget(), IntArgument(arguments));
    return 1;
}

// The sound mixer's table of inputs, on standard output.
int CCommand_Mixer(const char*, const char*) {
    SoundDumpMixer();
    return 1;
}

// One row of a command table; installing and removing both walk the tables, so a command is added
// by adding a row.
struct COMMAND {
    const char* name;
    CONSOLECOMMANDHANDLER handler;
    CATEGORY category;
};

// The last three rows share a handler that knows them by name. A row renamed here needs the same
// change in CCommand_Bug, or the command does nothing.
const COMMAND kClientCommands[] = {
    {"mem", CCommand_Mem, CATEGORY_DEBUG},  {"reloadUI", CCommand_ReloadUI, CATEGORY_GRAPHICS},
    {"Bug", CCommand_Bug, CATEGORY_DEBUG},  {"Suggestion", CCommand_Bug, CATEGORY_DEBUG},
    {"Note", CCommand_Bug, CATEGORY_DEBUG},
};

// A name also listed in kKeptAfterGame must be spelled alike in both places, letter case included.
const COMMAND kGameCommands[] = {
    {"loc", CCommand_Loc, CATEGORY_DEBUG},
    {"dloc", CCommand_DLoc, CATEGORY_DEBUG},
    {"facing", CCommand_Facing, CATEGORY_DEBUG},
    {"dfacing", CCommand_DFacing, CATEGORY_DEBUG},
    {"showbounds", CCommand_ShowBounds, CATEGORY_DEBUG},
    {"showhittest", CCommand_ShowHitTest, CATEGORY_DEBUG},
    {"tloc", CCommand_TargetLoc, CATEGORY_DEBUG},
    {"port", CCommand_Teleport, CATEGORY_DEBUG},
    {"setrawpos", CCommand_SetRawPos, CATEGORY_DEBUG},
    {"worldport", CCommand_WorldTeleport, CATEGORY_DEBUG},
    {"drawlog", CCommand_DrawLog, CATEGORY_DEBUG},
    {"animlog", CCommand_AnimLog, CATEGORY_DEBUG},
    {"showplayer", CCommand_TogglePlayer, CATEGORY_GRAPHICS},
    {"motionBlend", CCommand_ToggleAnimBlending, CATEGORY_GRAPHICS},
    {"played", CCommand_Played, CATEGORY_GAME},
    {"lootMethod", CCommand_LootMethod, CATEGORY_GAME},
    {"setammo", CCommand_SetAmmo, CATEGORY_GAME},
    {"stablelist", CCommand_StableList, CATEGORY_GAME},
    {"stablepet", CCommand_StablePet, CATEGORY_GAME},
    {"unstablepet", CCommand_UnstablePet, CATEGORY_GAME},
    {"buystableslot", CCommand_BuyStableSlot, CATEGORY_GAME},
    {"stablerevive", CCommand_StableRevive, CATEGORY_GAME},
    {"stableswap", CCommand_StableSwap, CATEGORY_GAME},
    {"mixer", CCommand_Mixer, CATEGORY_SOUND},
};

// Left registered when the game is left: a later game entry finds them.
const char* const kKeptAfterGame[] = {"setrawpos", "buystableslot", "mixer"};

bool KeptAfterGame(const char* name) {
    for (const char* kept : kKeptAfterGame) {
        // An exact comparison, unlike the case-blind one the handlers use on command names.
        if (QStrCmp(kept, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void ClientRegisterConsoleCommands() {
    for (const COMMAND& c : kClientCommands) {
        ConsoleCommandRegister(c.name, c.handler, c.category, nullptr);
    }
    SysMsgRegisterConsoleVariables();
    for (const VARIABLE& v : kVariables) {
        // A variable that is already registered is left as it is, with its value and callback.
        if (CVar::LookupRegistered(v.name) == nullptr) {
            CVar::Register(v.name, v.help, 0, v.value, v.changed, v.category, false, nullptr);
        }
    }
}

// Takes back the client commands only; the console variables stay registered.
void ClientUnregisterConsoleCommands() {
    for (const COMMAND& c : kClientCommands) {
        ConsoleCommandUnregister(c.name);
    }
}

// Runs as a step of game entry, before the world message handlers that print the answers are set.
void InstallGameConsoleCommands() {
    for (const COMMAND& c : kGameCommands) {
        ConsoleCommandRegister(c.name, c.handler, c.category, nullptr);
    }
}

// Runs early in game exit, before the object manager and the units the commands work on are taken
// down. setrawpos stays callable afterwards and relies on ActivePlayer's null checks.
void UninstallGameConsoleCommands() {
    for (const COMMAND& c : kGameCommands) {
        if (!KeptAfterGame(c.name)) {
            ConsoleCommandUnregister(c.name);
        }
    }
}
