#ifndef OBJECTS_PLAYERNAMES_H
#define OBJECTS_PLAYERNAMES_H

// Names above heads: each unit with a model carries one name record (an
// HPLAYERNAME handle) with its name, guild and title lines, drawn facing the
// camera at the model's name pivot, and up to four floating world texts
// rising from the same place. The record hooks into the unit's model as a
// custom geoset, so the model drawing calls it back with the pivot's world
// matrix each frame the model is drawn.
//
// What the module needs of the layers above (the game interface, the world
// frame, the name plate frames) comes through one imports table the game
// interface fills when it starts; a missing entry takes the default its
// comment names.

#include <cstdint>

#include "base/Handle.h"
#include "base/containers/List.h"
#include "math/Math.h"
#include "world/World.h"

class CGUnit_C;
class CGxString;
struct HPLAYERNAME__;
struct HMODEL__;

struct UNITNAMEIMPORTS {
    // A unit's name changed (the game interface refreshes its frames).
    void (*unitNameUpdate)(uint64_t guid) = nullptr;
    // The localised text of a key (default: the built-in texts below).
    const char* (*getText)(const char* key) = nullptr;
    // The value of a script variable, or null (default: the install's font
    // for "UNIT_NAME_FONT").
    const char* (*getGlobal)(const char* name) = nullptr;
    // The "summoned by" line of a unit's tooltip into a buffer (default: none).
    void (*summonedByString)(const CGUnit_C* unit, char* buffer, uint32_t size) = nullptr;
    // The GUID of the object the active camera follows (default:
    // CGPlayer_C::GetCameraTarget).
    uint64_t (*cameraTarget)() = nullptr;
    // Normalised screen coordinates of a world position through the world
    // frame's camera (default: the scene camera's projection).
    bool (*screenCoordinates)(const NVeltrax::C3Vector& position, NVeltrax::C2Vector& out) = nullptr;
    // Where a name plate's anchor stands: interface units of a world position
    // through the world frame's camera, held on the screen (default: the
    // normalised coordinates above times the screen's size, held on it).
    NVeltrax::C2Vector (*plateScreenCoordinates)(const NVeltrax::C3Vector& position) = nullptr;
    // The name plate frames (the world frame's): made with the world
    // frame as parent, bound to a unit, shown or hidden, their level display
    // refreshed, placed with their top centre at a screen point (screen
    // units, from the world frame's bottom left), their size, their cursor
    // event switched off or on, and destroyed when the game ends. Without a
    // maker plates have no frame.
    void* (*plateCreate)() = nullptr;
    void (*plateBind)(void* frame, uint64_t guid) = nullptr;
    void (*plateShow)(void* frame, bool show) = nullptr;
    void (*plateUpdateLevel)(void* frame) = nullptr;
    void (*platePlace)(void* frame, float x, float y) = nullptr;
    void (*plateSize)(void* frame, float& width, float& height) = nullptr;
    void (*plateDisableEvent)(void* frame, bool disable) = nullptr;
    void (*plateDestroy)(void* frame) = nullptr;
};

// Line bits of the two show masks.
enum : uint32_t {
    UNITNAME_NAME = 0x1,
    UNITNAME_GUILD = 0x2,
    UNITNAME_TITLE = 0x4,
    UNITNAME_OWNER = 0x8,
};
// Record flags.
enum : uint32_t {
    PLAYERNAME_REBUILD = 0x1,
    PLAYERNAME_RECOLOR = 0x2,
    PLAYERNAME_TEXTS_HIDDEN = 0x4,
    PLAYERNAME_SHOWN = 0x8,
};
constexpr uint32_t PLAYERNAME_WORLDTEXTS = 4;

class PLAYERNAMEDESC : public CHandleObject {
public:
    ~PLAYERNAMEDESC() override;
    const char* GetObjectName() override { return "HPLAYERNAME"; }
    void Render(const NVeltrax::C44Matrix& pivotMatrix);
    void UpdateWorldPos();

    TQLink<PLAYERNAMEDESC> m_link;
    CGxString* m_nameString = nullptr;
    int32_t m_customGeoset = -1;
    NVeltrax::CImVector m_color{0xFFE3C436u};
    uint32_t m_lastUpdateMs = 0;
    NVeltrax::C3Vector m_position;
    CGUnit_C* m_unitPtr = nullptr;
    uint32_t m_flags = PLAYERNAME_REBUILD | PLAYERNAME_RECOLOR;
    uint32_t m_lastFrame = 0;
    HWORLDTEXT__* m_worldText[PLAYERNAME_WORLDTEXTS] = {};
    float m_heightOffset = 0.0f;
    // The model the custom geoset was added to (a reference of our own).
    HMODEL__* m_model = nullptr;
    // The text's world placement at its last draw, for tests.
    NVeltrax::C44Matrix m_textMatrix;
};
using PLAYERNAMELIST = TQList<PLAYERNAMEDESC>;

// A name plate: bound to one unit while in use, kept for reuse after.
struct NAMEPLATE {
    TQLink<NAMEPLATE> m_link;
    uint64_t unit = 0;
    NVeltrax::C2Vector screenPos;  // the anchor, interface (screen) units
    bool bound = false;
    void* frame = nullptr;      // the world frame's plate, when it makes them
    NVeltrax::C2Vector placed;  // top centre laid out, screen units
};
using NAMEPLATELIST = TQList<NAMEPLATE>;
// The plates in use in layout order, and those kept for reuse.
NAMEPLATELIST& NamePlateActiveList();
NAMEPLATELIST& NamePlateFreeList();

//                      interface
// Copies the table; null clears it.
void PlayerNameSetImports(const UNITNAMEIMPORTS* imports);
const UNITNAMEIMPORTS& PlayerNameImports();
// Appends a text to a buffer of a size, cut to fit.
void PlayerNameAppend(char* buffer, const char* text, uint32_t size);
// A localised text through the imports, or its built-in form.
const char* PlayerNameText(const char* key);
void PlayerNameInitialize();
void PlayerNameShutdown();
NVeltrax::C3Vector PlayerNamePivot(HMODEL__* model, uint32_t object);
HPLAYERNAME__* PlayerNameCreate(CGUnit_C* unit);
void PlayerNameClose(HPLAYERNAME__*& handle);
void PlayerNameCreateText(HPLAYERNAME__* handle, WORLDTEXTTYPE type, const char* text,
                          const NVeltrax::CImVector* color);
void PlayerNameTriggerNameRegenerate(HPLAYERNAME__* handle);
void PlayerNameTriggerColorUpdate(HPLAYERNAME__* handle);
void PlayerNameChangeLocation(HPLAYERNAME__* handle, const NVeltrax::C3Vector& position);
void PlayerNameUpdateWorldText(HPLAYERNAME__* handle);
void PlayerNameUpdateEarly();
void PlayerNameUpdateLate();
void PlayerNameRenderWorldText();
int PlayerNameGetUnitNameMode();
void PlayerNameRenderCallback(HMODEL__* model, const NVeltrax::C44Matrix& pivotMatrix, void* record);
void PlayerNameGuildCallback(int32_t guildId, const uint64_t& guid, void* userArg, bool success);
uint32_t PlayerNamePlayerMask();
uint32_t PlayerNameUnitMask();
uint32_t PlayerNameFrameStamp();
PLAYERNAMELIST& PlayerNameList();
inline PLAYERNAMEDESC* PlayerNameRecord(HPLAYERNAME__* handle) {
    return static_cast<PLAYERNAMEDESC*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}


#endif
