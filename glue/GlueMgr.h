#ifndef GLUE_GLUEMGR_H
#define GLUE_GLUEMGR_H

// The login and character screens: the glue manager that builds the glue
// interface and drives every request its scripts make of the login and world
// servers through one idle state machine; the glue script functions and
// events; the character-selection and character-creation screens; the
// loading screen; the patch download and apply; the glue's add-on list.
// Code outside glue/ includes this header only.
//
// Everything runs on the main thread except CGlueMgr::LoginServerResult and
// CGlueMgr::LogConnectionStatus, which the login link may call on its
// network threads.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "math/Math.h"
#include "net/NetClient.h"

class CSimpleTop;
class CSimpleModel;
class CSizeEvent;
struct HMODEL__;

// What the glue needs of the client shell above it, filled at start-up.
struct GLUEIMPORTS {
    // Enters the world on a map at a position (ClientInitializeGame).
    bool (*initializeGame)(uint32_t mapId, const NVeltrax::C3Vector& position);
    // Leaves the world (ClientDestroyGame): return to the character screen,
    // rebuild the glue, show the world-entry error.
    void (*destroyGame)(int toCharacterSelection, int resume, int idle);
};
void GlueSetImports(const GLUEIMPORTS* imports);

// The client services as the glue manager calls them. The default table is
// the network's own; a test may put another in its place (null restores).
struct GLUESERVICES {
    int (*logon)(const char* account, const char* password);
    void (*logoff)();
    int (*connect)();
    void (*accountLogin)(const char* account, const char* password, int region, uint32_t locale);
    bool (*isConnected)();
    bool (*disconnect)();
    int (*getCharacterList)();
    int (*enumerateCharacters)(CHARACTERENUMPROC fcn, void* user);
    int (*characterCreate)(const CHARACTER_CREATE_INFO& info);
    int (*characterDelete)(uint64_t guid);
    int (*characterLogin)(uint64_t guid, uint32_t map, const float* position);
    bool (*pollStatus)(ZYNCS_OPS& op, const char*& text, int& result, int& code);
    const char* (*getErrorToken)(int code);
    void (*cancel)();
    void (*cleanup)();
    bool (*validDisconnect)(ClientConnection* client);
    void (*disconnected)();
    const char* (*getAccountName)();
    int (*getRealmList)();
    int (*getRealmListCount)();
    const REALM_INFO* (*getRealmInfoByIndex)(int index);
    int (*selectRealm)(const char* name, int unused);
};
void GlueSetServices(const GLUESERVICES* services);
const GLUESERVICES& GlueServices();

// Glue script events, slot = value.
enum GLUEEVENT : uint32_t {
    GLUE_SET_GLUE_SCREEN = 0,
    GLUE_START_GLUE_MUSIC,
    GLUE_DISCONNECTED_FROM_SERVER,
    GLUE_OPEN_STATUS_DIALOG,
    GLUE_UPDATE_STATUS_DIALOG,
    GLUE_CLOSE_STATUS_DIALOG,
    GLUE_CHARACTER_LIST_UPDATE,
    GLUE_UPDATE_SELECTED_CHARACTER,
    GLUE_OPEN_REALM_LIST,
    GLUE_UPDATE_SELECTED_RACE,
    GLUE_SELECT_LAST_CHARACTER,
    GLUE_GLUE_SCREENSHOT_SUCCEEDED,
    GLUE_GLUE_SCREENSHOT_FAILED,
    GLUE_PATCH_UPDATE_PROGRESS,
    GLUE_PATCH_DOWNLOADED,
    NUM_GLUE_EVENTS
};

//                      interface: glue script functions and events
void GlueScriptEventsInitialize();
void GlueScriptEventsRegisterFunctions();
void GlueScriptEventsUnregisterFunctions();
const char* const* GlueScriptEventNames();
// The add-on rows of the glue table, and the glue's list of add-on names.
void GlueAddOnsRegisterFunctions();
void GlueAddOnsUnregisterFunctions();
void GlueAddOnsClear();
// Fires a glue event while the glue screens stand; nothing otherwise.
void GlueSignalEvent(GLUEEVENT event);
void GlueSignalEvent(GLUEEVENT event, const char* format, ...) __attribute__((format(printf, 2, 3)));

class CGlueMgr {
public:
    //                  interface
    static void Initialize();
    static void Shutdown();
    static void Resume(int flag);
    static int Idle(const void* data, void* param);
    static void SetScreen(const char* screen);
    static void UpdateCurrentScreen(const char* screen);
    static void QuitGame();
    static void AcceptTOS();
    static void LoginServerLogin(const char* account, const char* password);
    static void LoginServerResult(int32_t state, int32_t result, const char* message);
    static void DisplayLoginStatus();
    static void StatusDialogClick();
    static void GetRealmList(int showDialog);
    static void CancelRealmListQuery();
    static void ChangeRealm(const REALM_INFO* realm);
    static void GetCharacterList();
    static void CreateCharacter(const CHARACTER_CREATE_INFO* info);
    static void DeleteCharacter(uint64_t guid);
    static void EnterWorld();
    static void UpdateWaitQueue(uint32_t position);
    static void ClearQueueStats();
    static int NetDisconnectHandler(ClientConnection* connection, void* param);
    static int HandleDisplaySizeChanged(const CSizeEvent& event);
    static void HandleScreenshot(int success);
    // Nonzero when the movie started on the frame.
    static int StartMovie(const char* movie, const char* frameName);
    static void LogConnectionStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void PatchDownloadStart();
    static void PatchDownloadIdle();
    static void PatchDownloadFeed(const uint8_t* bytes, uint32_t count);
    static void PatchDownloadCancel();
    static void PatchDownloadApply();
    static int PatchDownloadExecutePrepatch(HQARCHIVE archive);
    static int PatchDownloadExtractCommand(HQARCHIVE archive, const char* name, bool executable);
    static void PatchFailed(int32_t code, uint32_t detail);
    // What the game's teardown does for the glue (the end of
    // ClientDestroyGame): rebuild, the world-entry error state, the screen.
    static void GameDestroyed(int toCharacterSelection, int resume, int idle);
    // The network's imports that the glue answers, written into a table.
    static void FillNetImports(NETIMPORTS* imports);

    // Drains the pending connection-status lines to the console.
    static void DrainConnectionStatus();
    static void Suspend();

    static int32_t m_initialized;
    static int32_t m_suspended;
    static int32_t m_reload;
    static uint32_t m_idleState;
    static int32_t m_reconnect;
    static int32_t m_disconnectPending;
    static int32_t m_lastLoginState;
    static int32_t m_lastLoginResult;
    static int32_t m_acceptedTOS;
    static int32_t m_readTOS;
    static int32_t m_rereadTOS;
    static char m_accountName[64];
    static int32_t m_locale;
    static int32_t m_region;
    static char m_currentScreen[64];
    static HMODEL__* m_cursorModel;
    static CSimpleTop* m_simpleTop;
    static const CHARACTER_INFO* m_characterInfo;
    static uint64_t m_enteringGuid;
    static float m_aspect;
    static int32_t m_screenWidth;
    static int32_t m_screenHeight;
    static int32_t m_estimatedWaitTime;
    static uint32_t m_queuePosition[3];
    static uint32_t m_queueTime[3];
    static float m_patchPercent;
    static int32_t m_patchLastUpdate;
    static int32_t m_patchStartTime;

    // The login link's report, published as one value: the state in the
    // high word, the result in the low word; the authenticated flag is set
    // with release order after the session data are stored.
    static std::atomic<uint64_t> m_loginReport;
    static std::atomic<uint8_t> m_authenticated;
    static int32_t LoginState();
    static int32_t LoginResult();
};

//                      interface: the patch's command list
enum GLUEPATCHKIND : uint32_t { GLUEPATCH_EXTRACT = 0, GLUEPATCH_EXECUTE = 1 };
struct GLUEPATCHCOMMAND {
    GLUEPATCHKIND kind = GLUEPATCH_EXTRACT;
    // extract: the archive's name of the file; execute: the program and its
    // arguments.
    std::vector<std::string> arguments;
};
bool GluePatchParseList(const char* text, uint32_t size, std::vector<GLUEPATCHCOMMAND>& commands);
bool GluePatchVerify(const char* path);
// The bare file name the current patch is downloaded to and applied from.
const char* GluePatchFileName();

//                      interface: the character-selection screen
// One entry of the selection list.
class CCharacterComponent;

struct CharacterSelectionDisplay {
    CHARACTER_INFO info;
    CCharacterComponent* component = nullptr;  // made the first time the character is shown
    HMODEL__* petModel = nullptr;
    uint8_t dressPending = 1;
};

// The pet's scale on the stand: the display's scale unless the pet family's
// scale for its level is larger. A family whose minimum and maximum levels
// are equal gives its minimum scale.
float CharacterSelectionPetScale(float displayScale, float minScale, int32_t minLevel, float maxScale, int32_t maxLevel,
                                 uint32_t level);

constexpr uint32_t MAX_CHARACTERS_PER_REALM = 10;

class CCharacterSelection {
public:
    static void Initialize();
    static void Shutdown();
    static void OnGetCharacterList();
    static void UpdateCharacterList();
    static void EnumerateCharactersCallback(const CHARACTER_INFO* info, void* param);
    static void SelectCharacter(int32_t index);
    static void ShowCharacter();
    static void RenderPrep();
    static void ClearCharacterModel();
    static void ClearPetModel();
    static void ClearList();
    static uint32_t Count();
    static CharacterSelectionDisplay* Entry(int32_t index);

    static void InitExhaustionAnims();

    static std::vector<CharacterSelectionDisplay> m_characterList;
    static int32_t m_selectionIndex;
    static CSimpleModel* m_modelFrame;
    static int32_t m_mostRested;
    static int32_t m_mostExhausted;
    static HMODEL__* m_sleepModel;
};

void CharSelectRegisterScriptFunctions();
void CharSelectUnregisterScriptFunctions();

//                      interface: the character-creation screen
struct ComponentData;

// The looks the creation screen cycles through (the script counts them from 1).
enum CHAR_CUSTOMIZATION_TYPE : int32_t {
    CHAR_CUSTOMIZE_SKIN = 0,
    CHAR_CUSTOMIZE_FACE = 1,
    CHAR_CUSTOMIZE_HAIR_STYLE = 2,
    CHAR_CUSTOMIZE_HAIR_COLOR = 3,
    CHAR_CUSTOMIZE_FACIAL_HAIR = 4,
    NUM_CHAR_CUSTOMIZATION_TYPES = 5,
};

class CCharacterCreation {
public:
    static void Initialize();
    static void Shutdown();
    static void SetCharCustomizeModel(const char* file);
    static void ResetCharCustomizeInfo();
    static bool CreateComponent(ComponentData& data, bool link);
    static void CalcClasses(int32_t race);
    static void Dress();
    static void SetSelectedRace(uint32_t index);
    static void SetSelectedSex(uint32_t sex);
    // A 1-based index into the class list.
    static void SetSelectedClass(int32_t index);
    static void CycleCharCustomization(CHAR_CUSTOMIZATION_TYPE kind, int32_t delta);
    static void RandomizeCharCustomization();
    static void CreateCharacter(const char* name);
    // A random race of the list, sex and looks.
    static void GetRandomData(ComponentData& data);
    // The designed character's race and sex (those of the last record made
    // while no character stands).
    static int32_t Race();
    static int32_t Sex();
    static uint32_t RaceCount();
    static uint32_t ClassCount();

    static int32_t m_raceIndex;
    static int32_t m_selectedClassID;
    static float m_charFacing;
    static CCharacterComponent* m_character;
    static CSimpleModel* m_charCustomizeFrame;
    static int32_t m_designRace;
    static int32_t m_designSex;
};

void CharacterCreateRegisterScriptFunctions();
void CharacterCreateUnregisterScriptFunctions();

//                      interface: the loading screen
void LoadingScreenInitialize();
void LoadingScreenShutdown();
void LoadingScreenEnable(int32_t mapId);
// A world transfer announced while riding a transport, and a transport's
// crossing into a leg on another map: the ship's route on the world map
// when the player rides that transport and the route is known, else the
// destination's background.
void LoadingScreenEnableShip(uint32_t entry, int32_t legMapId, int32_t destinationMapId);
void LoadingScreenEnableShipLeg(uint32_t entry, uint32_t leg);
void LoadingScreenPaint(void* param, const RECTF* rect, const RECTF* visible, float elapsed);
bool LoadingScreenShowingRoute();
// The route of a path's leg (false, and no route, when it has none); its
// vertices: 8 of the two markers, then 4 per dot.
bool LoadingScreenShowRoute(int32_t path, int32_t leg);
uint32_t LoadingScreenRouteVertexCount();
bool LoadingScreenRouteVertex(uint32_t i, NVeltrax::C3Vector* pos, NVeltrax::C2Vector* tex);
void LoadingScreenDisable();
bool LoadingScreenDrawing();
void LoadingScreenSetTransparent(bool transparent);
void LoadingScreenWorldCallback(float fraction, void* param);
void LoadingScreenAsyncCallback(float fraction, void* param);
void LoadingScreenXMLCallback(float fraction, void* param);
float LoadingScreenProgress();
// The legs of a taxi path that stay on one map, from a walk of the path
// nodes made on the first question: a leg's first and last node ids.
uint32_t LoadingScreenPathLegCount(uint32_t path);
bool LoadingScreenPathLeg(uint32_t path, uint32_t leg, int32_t* first, int32_t* last);
int32_t LoadingScreenMapId();

#endif
