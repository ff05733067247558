#ifndef SPELLS_SPELLS_H
#define SPELLS_SPELLS_H

// The active player's spells: cast requests and targeting, the cast
// messages and the server's answers, failure reports and cancels, spell
// values with the player's modifiers, reagents and equipment, the spell
// histories with their cooldowns, the skill-line ability table and the
// spell visuals. Code outside spells/ includes this header only.
//
// Everything here runs on the main thread. Spell ids that come from the
// server or a script are looked up before use: an id without a record does
// nothing (a query answers its neutral value).

#include <cstdint>

#include "objects/Objects.h"

class CDataStore;
struct SkillLineAbilityRec;
struct SkillRaceClassInfoRec;
struct SpellAuraNamesRec;
class CMapBaseObj;

// ---- the cast record and its target block ----

// Kinds of target: in a cast record, which target fields are set; in the
// needed-targets mask, which kinds the spell still waits for.
enum SpellCastTargets : uint16_t {
    TARGET_FLAG_UNIT = 0x0002,
    TARGET_FLAG_PARTY = 0x0008,
    TARGET_FLAG_ITEM = 0x0010,
    TARGET_FLAG_SOURCE_LOCATION = 0x0020,
    TARGET_FLAG_DEST_LOCATION = 0x0040,
    TARGET_FLAG_ENEMY = 0x0080,
    TARGET_FLAG_FRIEND = 0x0100,
    TARGET_FLAG_DEAD = 0x0400,
    TARGET_FLAG_OBJECT = 0x0800,
    TARGET_FLAG_TRADE_ITEM = 0x1000,
    TARGET_FLAG_STRING = 0x2000,
    TARGET_FLAG_OBJECT_OR_ITEM = 0x4000,
    TARGET_FLAG_CORPSE = 0x8000,
};
constexpr uint32_t SPELL_STRING_TARGET_SIZE = 128;

// One cast. A new record is all zero.
struct SpellCast {
    uint64_t casterSource = 0;  // the item that casts, or the caster itself
    uint64_t caster = 0;
    int32_t spell = 0;
    uint16_t targetFlags = 0;
    uint64_t unitTarget = 0;  // a unit, game object or corpse
    uint64_t itemTarget = 0;  // an item, or the trade slot number
    NVeltrax::C3Vector source{};
    NVeltrax::C3Vector destination{};
    char text[SPELL_STRING_TARGET_SIZE] = {};
};

// Appends the target block; reads one, false when the block is cut short
// (the fields read so far stay set).
void SpellPutCastTargets(const SpellCast& cast, CDataStore& msg);
bool SpellGetCastTargets(SpellCast& cast, CDataStore& msg);

// ---- messages ----
enum SPELLMSG : uint32_t {
    CMSG_USE_ITEM = 0xab,
    SMSG_ITEM_COOLDOWN = 0xb0,
    CMSG_CAST_SPELL = 0x12c,
    CMSG_CANCEL_CAST = 0x12d,
    SMSG_CAST_RESULT = 0x12e,
    SMSG_SPELL_START = 0x12f,
    SMSG_SPELL_GO = 0x130,
    SMSG_SPELL_FAILURE = 0x131,
    SMSG_SPELL_COOLDOWN = 0x132,
    SMSG_COOLDOWN_EVENT = 0x133,
    CMSG_CANCEL_AURA = 0x134,
    SMSG_PET_CAST_FAILED = 0x136,
    SMSG_CHANNEL_START = 0x137,
    SMSG_CHANNEL_UPDATE = 0x138,
    CMSG_CANCEL_CHANNELLING = 0x139,
    SMSG_PET_TAME_FAILURE = 0x171,
    SMSG_CLEAR_COOLDOWN = 0x1dc,
    SMSG_COOLDOWN_CHEAT = 0x1df,
    SMSG_SPELL_DELAYED = 0x1e0,
    SMSG_ADD_DYNAMIC_TARGET = 0x1ee,
    SMSG_PLAY_SPELL_VISUAL_KIT = 0x1f1,
    SMSG_SET_FLAT_SPELL_MODIFIER = 0x264,
    SMSG_SET_PCT_SPELL_MODIFIER = 0x265,
    CMSG_CANCEL_AUTO_REPEAT_SPELL = 0x26b,
};

// Runs the spell module's handler of a server message, as the network's
// dispatch would; 0 for an id that is none of the module's.
int Spell_C_HandleMessage(uint32_t msgId, uint32_t time, CDataStore* msg);

// Script event slots the spells fire.
enum SPELLEVENT : uint32_t {
    SPELLEVENT_CAST_START = 307,
    SPELLEVENT_CAST_STOP = 308,
    SPELLEVENT_CAST_FAILED = 309,
    SPELLEVENT_CAST_INTERRUPTED = 310,
    SPELLEVENT_CAST_DELAYED = 311,
    SPELLEVENT_CHANNEL_START = 312,
    SPELLEVENT_CHANNEL_UPDATE = 313,
    SPELLEVENT_UPDATE_SHAPESHIFT_FORMS = 359,
    SPELLEVENT_START_AUTOREPEAT = 400,
    SPELLEVENT_STOP_AUTOREPEAT = 401,
};

// ---- what the spells need of the game interface above them ----
// GAMEUIIMPORTS serves the script events, errors, texts, the locked target,
// the cursor mode and the selection refreshes; this table holds the rest.
// Every entry may be null and then does nothing (a query answers none).
enum SPELLREFRESH : uint32_t {
    SPELLREFRESH_COOLDOWNS = 0x1,  // action bar and spell book cooldowns
    SPELLREFRESH_USABLE = 0x2,     // action bar and spell book usability
    SPELLREFRESH_BAGS = 0x4,       // the bag windows' cooldowns
    SPELLREFRESH_PET = 0x8,        // the pet bar's cooldowns
};
struct SPELLUIIMPORTS {
    void (*refresh)(uint32_t what) = nullptr;  // SPELLREFRESH bits
    void (*cursorModelSetSequence)(int32_t sequence) = nullptr;
    // The pet the pet bar shows (default none).
    uint64_t (*petGuid)() = nullptr;
    // The craft window for a craft kind; the trade-skill window for a skill line.
    void (*setCraftType)(int32_t kind) = nullptr;
    void (*setSkillLine)(int32_t skillLine) = nullptr;
    // Whether the trading partner offers an item in trade slot 6.
    bool (*tradeTargetItem)() = nullptr;
    // The text of the last game error shown (default empty).
    const char* (*lastErrorString)() = nullptr;
    // A camera shake on the world frame's active camera.
    void (*addCameraShake)(int32_t shake, const NVeltrax::C3Vector& position) = nullptr;
    // What the unit's spell checks ask of the spell book and the game clock:
    // the known-spell bits (bit n of byte n / 8 is spell n) and their count,
    // the pet's spell list, and the clock's minute of the day (false
    // without a clock).
    const uint8_t* (*knownSpellBits)(uint32_t* bitCount) = nullptr;
    const int32_t* (*petSpells)() = nullptr;
    bool (*gameMinutesOfDay)(int32_t* minutes) = nullptr;
};
// Copies the table; null clears it.
void SpellUISetImports(const SPELLUIIMPORTS* imports);
const SPELLUIIMPORTS& SpellUIImports();

// ---- casting state and cast requests ----
void Spell_C_Initialize();
void Spell_C_Destroy();
int Spell_C_CastSpell(int32_t spell, CGItem_C* item, uint64_t target);
bool Spell_C_TargetSpell(CGUnit_C* caster, const SpellRec* spell, uint64_t target);
void SendCast(SpellCast& cast, bool silent);
int32_t Spell_C_GetModalSpell();
const uint64_t& Spell_C_GetModalItem();
bool Spell_C_IsModal();
int32_t Spell_C_GetAutoRepeatingSpell();
const uint64_t& Spell_C_GetCurrentCaster();
const uint64_t& Spell_C_GetCurrentTarget();
// The pending cast record (targeting reads and fills it).
SpellCast& Spell_C_CurrentCast();
// Stores the text a text-target spell waits for and runs the target
// resolution again; false when no spell waits for a text.
bool Spell_C_SetStringTarget(const char* text);

// ---- targeting ----
bool Spell_C_IsTargeting();
int32_t Spell_C_GetTargettingSpell();
uint16_t Spell_C_GetTargetingFlags();
bool Spell_C_CanTargetTerrain();
bool Spell_C_CanTargetObjects();
bool Spell_C_CanTargetUnits();
bool Spell_C_CanTargetMe();
bool Spell_C_CanTargetParty();
bool Spell_C_CanTargetFriends();
bool Spell_C_CanTargetEnemies();
bool Spell_C_CanTargetDead();
bool Spell_C_CanTargetCorpses();
bool Spell_C_CanTargetItems();
bool Spell_C_WaitingForStringInput();
// Whether the targeting takes that game object (one whose lock answers to
// the cast's spell or source item) or that corpse.
bool Spell_C_CanTargetObject(CGObject_C* object);
bool Spell_C_CanTargetCorpse(CGObject_C* object);
// The placement model of an object-summoning spell being aimed, or null.
CMapBaseObj* Spell_C_WorldObjectCursor();
bool Spell_C_HandleSpriteRay(uint64_t guid, bool checkRange);
bool Spell_C_HandleSpriteClick(CGObject_C* object);
bool Spell_C_HandleTerrainRay(const NVeltrax::C3Vector& point, bool checkRange);
bool Spell_C_HandleTerrainClick(const NVeltrax::C3Vector& point);
bool Spell_C_TargetTradeItem();
void Spell_C_StopTargeting();
bool RangeCheckSelected(CGPlayer_C* player, const SpellRec* spell, const uint64_t& item);
void Spell_C_AutoTrackComplete(int32_t spell);
bool Spell_C_WorldObjectHousing();
float Spell_C_WorldObjectFacing();
void Spell_C_WorldObjectRotate();

// ---- failure reasons and cancelling ----
enum SPELL_FAILED_REASON : uint8_t {
    SPELL_FAILED_BAD_IMPLICIT_TARGETS = 6,
    SPELL_FAILED_BAD_TARGETS = 7,
    SPELL_FAILED_CASTER_AURASTATE = 12,
    SPELL_FAILED_CASTER_DEAD = 13,
    SPELL_FAILED_DONT_REPORT = 16,
    SPELL_FAILED_EQUIPPED_ITEM = 17,
    SPELL_FAILED_EQUIPPED_ITEM_CLASS = 18,
    SPELL_FAILED_ERROR = 19,
    SPELL_FAILED_INTERRUPTED = 24,
    SPELL_FAILED_INTERRUPTED_COMBAT = 25,
    SPELL_FAILED_MAINHAND_EMPTY = 34,
    SPELL_FAILED_NEED_AMMO = 36,
    SPELL_FAILED_NEED_EXOTIC_AMMO = 38,
    SPELL_FAILED_NOT_READY = 46,
    SPELL_FAILED_NO_COMBO_POINTS = 55,
    SPELL_FAILED_NO_POWER = 61,
    SPELL_FAILED_ONLY_SHAPESHIFT = 68,
    SPELL_FAILED_OUT_OF_RANGE = 71,
    SPELL_FAILED_REAGENTS = 73,
    SPELL_FAILED_REQUIRES_SPELL_FOCUS = 74,
    SPELL_FAILED_SPELL_IN_PROGRESS = 77,
    SPELL_FAILED_TOO_CLOSE = 98,
    SPELL_FAILED_TOTEMS = 100,
    NUM_SPELL_FAILED_REASONS = 106,
};
// The reason's text key ("SPELL_FAILED_UNKNOWN" from 106 on).
const char* GetStringReason(uint8_t reason);
void Spell_C_SpellFailed(int32_t spell, uint8_t reason, int32_t a, int32_t b);
void SpellMissingItemCallback(int32_t itemId, const uint64_t& guid, void* param, bool found);
void Spell_C_CancelSpell(bool report, bool tellServer, uint8_t reason);
void Spell_C_CancelChannelSpell(int32_t spell);
void Spell_C_CancelAutoRepeat();
void Spell_C_CancelCombatSpell();
void Spell_C_CancelAura(int32_t spell);

// ---- spell values and modifiers ----
bool GetSpellModifiers(const SpellRec* spell, uint32_t kind, int32_t& flat, float& multiplier);
void Spell_C_ModifySpellValue(const SpellRec* spell, int32_t& value, uint32_t kind);
void Spell_C_ModifySpellValue(const SpellRec* spell, float& value, uint32_t kind);
// Writes one cell of the flat (pct false) or percentage table; a bit of 32
// or more or a kind of 19 or more is dropped.
void Spell_C_SetSpellModifier(bool pct, uint32_t bit, uint32_t kind, int32_t value);
void Spell_C_ClearSpellModifiers();
int32_t Spell_C_GetSpellLevel(int32_t spell, int pet);
void Spell_C_GetMinMaxPoints(const SpellRec* spell, uint32_t effect, int32_t& minimum, int32_t& maximum, uint32_t level,
                             int pet, int noModifiers);
int32_t Spell_C_GetDuration(const SpellRec* spell, bool pet, bool noModifiers);
int32_t Spell_C_GetCastTime(int32_t spell, int pet);
int32_t Spell_C_GetManaCost(int32_t spell, int pet);
int32_t Spell_C_GetManaCostPerSecond(int32_t spell, int pet);
void Spell_C_GetMinMaxRange(int32_t spell, float& minimum, float& maximum);
// The area radius of the spell being aimed; 0 without one.
float Spell_C_GetSpellRadius();
bool IsShapeshiftSpell(const SpellRec* spell);
bool SpellInitiatesCombat(const SpellRec* spell);
bool Spell_C_CancelsStun(const SpellRec* spell);
bool Spell_C_CancelsSilence(const SpellRec* spell);
bool Spell_C_CancelsPacify(const SpellRec* spell);
bool Spell_C_CancelsFear(const SpellRec* spell);
bool Spell_C_CancelsConfuse(const SpellRec* spell);
void Spell_C_PetTameFailure(uint8_t reason);

// ---- reagents and equipped items ----
bool Spell_C_HaveSpellTokens(CGPlayer_C* player, const SpellRec* spell, bool report);
bool Spell_C_HaveEquippedSpellItems(CGPlayer_C* player, const SpellRec* spell, bool report);

// ---- spell histories and cooldowns ----
class SpellHistory;
constexpr uint32_t SPELL_HISTORY_PLAYER = 0;
constexpr uint32_t SPELL_HISTORY_PET = 1;
SpellHistory& Spell_C_History(uint32_t index);
class SpellHistory {
public:
    //                  interface
    SpellHistory() = default;
    ~SpellHistory();
    SpellHistory(const SpellHistory&) = delete;
    SpellHistory& operator=(const SpellHistory&) = delete;
    void AddHistory(int32_t spell, int32_t item, uint32_t start, uint32_t duration, int32_t category,
                    uint32_t categoryStart, uint32_t categoryDuration, bool onHold, int32_t sharedGroup,
                    uint32_t sharedCooldown);
    bool GetCooldown(int32_t spell, int32_t item, uint32_t* duration, uint32_t* start, int* enabled) const;
    bool IsOnHold(int32_t spell, int32_t item) const;
    void RemoveHold(int32_t spell, uint32_t time, bool remove);
    void GarbageCollect(uint32_t now);
    void ClearHistory();
    // Clears the shared cast cooldown of the spell's entries; true when one changed.
    bool ClearSharedCooldown(int32_t spell);
    uint32_t ActiveCount() const;

private:
    struct Entry;
    void Free(Entry* entry);
    Entry* m_active = nullptr;  // oldest first
    Entry* m_activeTail = nullptr;
    Entry* m_free = nullptr;
};
bool Spell_C_GetSpellCooldown(int32_t spell, uint32_t history, uint32_t* duration, uint32_t* start, int* enabled);
bool Spell_C_GetItemCooldown(int32_t itemId, uint32_t* duration, uint32_t* start, int* enabled);
bool Spell_C_NeedsCooldownEvent(int32_t itemId);
bool Spell_C_NeedsCooldownEvent(const SpellRec* spell, uint32_t history);
void Spell_C_SetCooldownLeft(int32_t spell, int32_t item, int32_t category, int32_t left, int32_t categoryLeft,
                             bool onHold, uint32_t history);
void Spell_C_ClearCooldowns();
void Spell_C_ClearCooldowns(uint32_t history);
void ModifyCategoryRecovery(int32_t& recovery, const SpellRec* spell, bool noModifiers);
// The shared cast cooldown of a cast just sent; the record of a confirmed
// cast (spell go); the undo of a failed cast's shared cooldown.
void SpellHistoryCastSent(const SpellRec* spell, uint32_t now);
void SpellHistoryCastConfirmed(CGUnit_C* caster, const SpellRec* spell, uint64_t source, uint32_t now);
void SpellHistoryCastFailed(int32_t spell, uint8_t reason);

// ---- skill-line spell table ----
void SpellTableInitialize();
void SpellTableDestroy();
const SkillLineAbilityRec* SpellTableLookupAbility(uint32_t race, uint32_t classId, uint32_t spell);
const SkillLineAbilityRec* SpellTableLookupPetAbility(int32_t skillLine, uint32_t spell);
const SkillRaceClassInfoRec* SpellTableLookupInfo(uint32_t race, uint32_t classId, int32_t skillLine);
int32_t SpellTableGetSkillLineStepCost(const SkillRaceClassInfoRec* info, int32_t step);
int32_t SpellTableGetSkillLineRankCost(const SkillRaceClassInfoRec* info, int32_t rank);

// ---- spell visuals ----
void SpellVisualsInitialize();
void SpellVisualsShutdown();
void SpellVisualsHandleCastStart(int32_t spell, const SpellCast& cast, CGUnit_C* caster, uint32_t timeout);
void SpellVisualsHandleCastStop(int32_t spell, CGUnit_C* caster, uint8_t stopKind, uint8_t reason);
void SpellVisualsHandleSpellStart(int32_t spell, const SpellCast& cast, CGGameObject_C* caster, const uint64_t* guids,
                                  uint32_t count, bool noPointImpact, bool hitList);
void SpellVisualsHandleSpellStartHits(const SpellRec* spell, const SpellCast& cast, CGUnit_C* caster,
                                      const uint64_t* hits, uint32_t count, int32_t ammoDisplay, int32_t ammoType,
                                      uint16_t castFlags);
void SpellVisualsHandleSpellStartMisses(const SpellRec* spell, const SpellCast& cast, CGUnit_C* caster,
                                        const uint64_t* misses, MISS_REASON* reasons, uint32_t count,
                                        int32_t ammoDisplay, int32_t ammoType, uint16_t castFlags);
void SpellVisualsPlayCameraShakeID(int32_t id, const NVeltrax::C3Vector& position);
void SpellCameraShakeCallback(const char* text, const NVeltrax::C3Vector& position, uint32_t time);
void SpellSoundEffectCallback(const char* text, const NVeltrax::C3Vector& position, uint32_t time);
void SpellVisualsTick();
void SpellVisualsRender();
// The aura names by aura type (null out of range or before start-up).
const SpellAuraNamesRec* SpellVisualsAuraName(uint32_t auraType);
// Point impacts waiting for their missile's time of flight.
uint32_t SpellVisualsPendingImpacts();

// ---- chain lightning ----
// Strands of bolts from the caster along the targets (at most three
// strands; one unless kept strands are stored in `out`). A kept strand
// shows while its ends exist until SpellVisualClearLightning. The
// attachment kind places the bolt ends on units; 0 makes nothing.
void SpellVisualGetLightning(CGUnit_C* caster, int32_t chainEffect, int32_t strands, bool kept, int32_t attachment,
                             const uint64_t* targets, uint32_t count, void** out, uint32_t capacity);
void SpellVisualClearLightning(void* strand);
NVeltrax::C3Vector GetSpellChainEffectSource(CGUnit_C* caster);
uint32_t SpellVisualsLightningCount();

// ---- falling-shard areas ----
struct KorvestaObject;
// An area dropping copies of shard model 0 to 5 over a circle, `rate` a
// second; null for another model number.
KorvestaObject* SpellVisualsKorvestaCreate(const NVeltrax::C3Vector& centre, float radius, int32_t unused,
                                           uint32_t modelNumber, float rate);
// Lets the area go (it ends once its shards have) and clears the pointer.
void SpellVisualsKorvestaDestroy(KorvestaObject*& area);
uint32_t SpellVisualsShardAreaCount();
uint32_t SpellVisualsShardCount(const KorvestaObject* area);
// Where an area's shard `index` (in spawn order) stands and the world time
// (ms) at which it begins to play; false past the area's last shard.
bool SpellVisualsShardAt(const KorvestaObject* area, uint32_t index, NVeltrax::C3Vector* position, uint32_t* start);

// ---- the eclipse and the fishing line ----
constexpr uint32_t SPELL_FISHING_LINE_POINTS = 201;
// A fade ratio outside 0 to 1 (it comes from a kit's values) is clamped.
void SpellVisualsHandleEclipse(NVeltrax::CImVector color, float fadeRatio, int32_t spell);
// Sets the scene's eclipse for now; the strength set, or -1 while none runs.
float SpellVisualsEclipseUpdate(uint32_t now);
void* SpellVisualsFishingLineCreate(const SpellVisualKitRec* kit, uint64_t bobber, uint64_t caster,
                                    NVeltrax::CImVector color);
void SpellVisualsFishingLineDestroy(void* line);
uint32_t SpellVisualsFishingLineCount();
void SpellVisualsFishingLinePoints(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b,
                                   NVeltrax::C3Vector* points);
void SpellVisualsRenderFishingLine(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b, NVeltrax::CImVector color);

#endif
