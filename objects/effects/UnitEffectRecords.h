#ifndef OBJECTS_EFFECTS_UNITEFFECTRECORDS_H
#define OBJECTS_EFFECTS_UNITEFFECTRECORDS_H

// The unit effects' records and tables: one-shot effects, spell procs and
// aura visuals, the casts, impacts and missiles a unit holds, floating combat
// text and blood, bow strings; what they import from above; and the effects
// modules' interface. The unit holds these records (Unit_C.h includes this
// header for its members); the effects/ files work on them.

#include <cstdint>
#include <vector>

#include "base/Quarn.h"
#include "math/Math.h"

class CGObject_C;
class CGUnit_C;
struct ATTACKROUNDINFO;
struct HMODEL__;

// ---- unit effects: one-shot effects, spell procs, aura visuals, melee state ----
struct SpellRec;
struct SpellVisualKitRec;
struct SpellVisualEffectNameRec;
class CMapDoodadDef;

// Where an effect hangs on a unit; UNITEFFECT_ATTACHNONE stands in the world.
enum UNITEFFECTATTACHPPOINT : int32_t {
    UNITEFFECT_ATTACHBASE = 0,
    UNITEFFECT_ATTACHHEAD = 1,
    UNITEFFECT_ATTACHLEFTHAND = 2,
    UNITEFFECT_ATTACHRIGHTHAND = 3,
    UNITEFFECT_ATTACHNONE = 4,
    UNITEFFECT_ATTACHBREATH = 5,
    UNITEFFECT_ATTACHCHEST = 6,
    UNITEFFECT_ATTACHSPECIAL1 = 7,
    UNITEFFECT_ATTACHSPECIAL2 = 8,
    UNITEFFECT_ATTACHSPECIAL3 = 9,
    UNITEFFECT_ATTACHSHOULDERS = 10,
    UNITEFFECT_ATTACHCHESTLOW = 11,
    NUM_UNITEFFECTATTACHPOINTS = 12,
};
// The effects the client plays by name ("HARDCODED ..." effect records).
enum UNITEFFECT : int32_t {
    UNITEFFECT_WATER_RUN_SPRAY = 0,
    UNITEFFECT_WATER_WALK_SPRAY = 1,
    UNITEFFECT_BREATH_UNDERWATER = 2,
    UNITEFFECT_BREATH_COLD = 3,
    UNITEFFECT_LOOT_ART = 4,
    UNITEFFECT_LEVEL_UP = 5,
    UNITEFFECT_MOUNT_POOF = 6,
    UNITEFFECT_INEBRIATED_BUBBLES = 7,
    UNITEFFECT_LOYALTY_UP_BASE = 8,
    UNITEFFECT_LOYALTY_UP_HEAD = 9,
    UNITEFFECT_LOYALTY_DOWN_BASE = 10,
    UNITEFFECT_LOYALTY_DOWN_HEAD = 11,
    UNITEFFECT_NUMEFFECTS = 12,
};
constexpr int32_t ATTACH_NONE = -1;
constexpr uint32_t NUM_ATTACH_SLOTS = 36;
// Attached one-shot effects one object may hold at once; more are dropped.
constexpr uint32_t UNITEFFECT_MAX_ATTACHED = 32;

// Spell-kit procedures: the kinds, and what a kind's handler is told.
enum SPELL_PROCEDURE : int32_t {
    SPELL_PROCEDURE_CHAINEFFECT = 0,
    SPELL_PROCEDURE_COLOR = 1,
    SPELL_PROCEDURE_SCALE = 2,
    SPELL_PROCEDURE_EMISSIVE = 5,
    SPELL_PROCEDURE_ECLIPSE = 6,
    SPELL_PROCEDURE_WEAPONTRAIL = 8,
    SPELL_PROCEDURE_FISHINGLINE = 10,
    SPELL_PROCEDURE_FREEZEANIM = 11,
    SPELL_PROCEDURE_LIGHTNING = 12,
    SPELL_PROCEDURE_FLASH = 13,
    NUM_SPELL_PROCEDURES = 14,
};
enum SPELLPROC_ACTION : int32_t {
    SPELLPROC_ADD = 0,
    SPELLPROC_REMOVE = 1,
    SPELLPROC_REENABLE = 2,
    SPELLPROC_UPDATE = 3,
};
// One persistent procedure of an applied kit (pooled).
struct SPELLEFFECTDESC {
    TQLink<SPELLEFFECTDESC> m_link;
    NVeltrax::CImVector color;
    float scale = 1.0f;
    uint32_t start = 0;
    uint32_t fadeInEnd = 0;
    uint32_t fadeOutStart = 0;  // 0: not ending
    uint32_t end = 0;           // 0: not ending
    float pulse = 0.0f;         // ms; 0 none
    void* lightning[3] = {};
    int32_t procIndex = 0;
    int32_t auraSlot = -1;  // -1: the channel spell
};
using SPELLEFFECTLIST = TQList<SPELLEFFECTDESC>;

// What the unit effects need of the spell visuals above the objects. The
// spells fill it, whole, when they start and clear it when they stop; every
// entry may be null (no lightning, no fishing line, no eclipse).
struct UNITEFFECTSPELLIMPORTS {
    // Bolts from a caster to targets; up to max handles kept when out is given.
    void (*getLightning)(CGUnit_C* caster, int32_t effect, int32_t bolts, bool flag, int32_t spell,
                         const uint64_t* targets, uint32_t count, void** out, uint32_t max) = nullptr;
    void (*clearLightning)(void* lightning) = nullptr;
    void* (*fishingLineCreate)(const SpellVisualKitRec* kit, uint64_t bobber, uint64_t caster,
                               NVeltrax::CImVector color) = nullptr;
    void (*fishingLineDestroy)(void* line) = nullptr;
    void (*eclipse)(NVeltrax::CImVector color, float amount, int32_t spell) = nullptr;
    // Whether a spell starts combat (default: it does).
    bool (*spellInitiatesCombat)(const SpellRec* spell) = nullptr;
    // Whether a spell changes its caster's shape (default: no).
    bool (*isShapeshiftSpell)(const SpellRec* spell) = nullptr;
    // A kit's, a missile's or a death thud's camera shake at a place (the
    // shake table sits with the spell visuals; default: no shake).
    void (*playCameraShake)(uint32_t shakeId, const NVeltrax::C3Vector& position) = nullptr;
};
// What they need of the camera. The world frame fills it, whole, while it is
// the current frame; a null entry means no camera target or no telescope.
struct UNITEFFECTCAMERAIMPORTS {
    // The point standalone effects are ranked by: the camera's target, else the camera.
    bool (*cameraReference)(NVeltrax::C3Vector* out) = nullptr;
    void (*setTelescope)(float value) = nullptr;
};
// Both tables as the effects read them. Each has one filler, so neither
// start nor stop of one layer touches the other's entries.
struct UNITEFFECTIMPORTS : UNITEFFECTSPELLIMPORTS, UNITEFFECTCAMERAIMPORTS {};
// Each copies its own table; null clears it.
void UnitEffectSetSpellImports(const UNITEFFECTSPELLIMPORTS* imports);
void UnitEffectSetCameraImports(const UNITEFFECTCAMERAIMPORTS* imports);
// Copies both tables at once, for a driver that stands in for both layers
// (a test, a fuzzer); null clears both.
void UnitEffectSetImports(const UNITEFFECTIMPORTS* imports);
const UNITEFFECTIMPORTS& UnitEffectImports();

// ---- unit spell effects: what a unit holds of its casts, impacts and missiles ----
struct SpellVisualRec;
// Why an attack or spell missed.
enum MISS_REASON : uint32_t {
    MISS_NONE = 0,
    MISS_MISS = 1,
    MISS_RESIST = 2,
    MISS_IMMUNE = 3,
    MISS_EVADE = 4,
    MISS_DODGE = 5,
    MISS_PARRY = 6,
    MISS_BLOCK = 7,
    MISS_TEMPIMMUNE = 8,
    MISS_DEFLECT = 9,
};
// A spell's impact kit that waits on its caster for the caster's impact event.
struct IMPACTEFFECTDESC {
    TQLink<IMPACTEFFECTDESC> m_link;
    uint64_t victim;
    uint64_t caster;
    const SpellVisualKitRec* impactKit;
    int32_t spell;
};
using IMPACTEFFECTLIST = TQList<IMPACTEFFECTDESC>;
// An impact kit the spell code stored for a proc; it becomes a pending
// impact at the unit's next sequence change.
struct DEFERREDPROCIMPACT {
    int32_t spell;
    uint64_t target;
    const SpellVisualKitRec* kit;
};
// One missile waiting on its caster for the release of the cast.
struct MISSILESTRUCT {
    CGObject_C* source;
    int32_t spell;
    uint64_t target;           // 0: fly to the destination
    NVeltrax::C3Vector start;  // set at the release
    NVeltrax::C3Vector destination;
    float speed;            // yards per second
    int32_t ammoDisplayId;  // 0: the model handed to the launch flies
    int32_t ammoVariant;
    int32_t missileModel;  // effect-name id
    int32_t impactKit;
    int32_t motionMode;  // 0 flies 0.3 above the ground, 1 slides on it
    uint8_t hit;
    MISS_REASON missReason;
    int32_t loopingSound;
};
// The calls of the cast, impact and missile code into the one-shot effects
// and the proc effects: the one-shot module's own unless a caller puts
// others in (as the tests do with a recorder).
struct UNITEFFECTCALLS {
    void (*playOneShotEffect)(CGObject_C* object, int32_t effectId, UNITEFFECTATTACHPPOINT point, int32_t spell,
                              bool removeAtEnd);
    void (*clearSpellPrecast)(const uint64_t& guid, int32_t spell);
    void (*addSpellProcOneShotEffects)(CGUnit_C* unit, int32_t spell, const SpellVisualKitRec* kit);
};
// Copies the table; null restores the one-shot module's calls.
void UnitEffectSetCalls(const UNITEFFECTCALLS* calls);
const UNITEFFECTCALLS& UnitEffectCalls();

// ---- floating combat text and blood (UnitWorldText.cpp, UnitBlood.cpp) ----
struct UnitBloodRec;
// The miss texts of the floating combat text.
enum WORLDTEXTMISSTYPE : uint32_t {
    WORLDTEXTMISS_EVADE = 0,
    WORLDTEXTMISS_DODGE = 1,
    WORLDTEXTMISS_PARRY = 2,
    WORLDTEXTMISS_BLOCK = 3,
    WORLDTEXTMISS_DEFLECT = 4,
    WORLDTEXTMISS_IMMUNE = 5,
    WORLDTEXTMISS_TEMPIMMUNE = 6,
    WORLDTEXTMISS_MISS = 7,
    WORLDTEXTMISS_RESIST = 8,
    WORLDTEXTMISS_ABSORB = 9,
    WORLDTEXTMISS_NUMTYPES = 10,
};
// Where a blood spurt is seen from: the victim's front or its back.
enum BLOODSPURTLOCATION : uint32_t { BLOODSPURT_FRONT = 0, BLOODSPURT_BEHIND = 1 };
// A blood splat waiting for its time (from a shared free list).
struct BLOODSPLATNODE {
    TQLink<BLOODSPLATNODE> m_link;
    uint32_t due = 0;
    NVeltrax::C3Vector position;
};
using BLOODSPLATLIST = TQList<BLOODSPLATNODE>;
// Splats one unit keeps waiting at most; more are dropped.
constexpr uint32_t UNIT_MAX_BLOOD_SPLATS = 64;
// Whether the interface shows a round's feedback (its portrait and text).
bool ShouldShowFeedback(const ATTACKROUNDINFO& round);
// Frees the shared splat free list (the unit module's end) and gives a
// unit's waiting splats back to it.
void UnitBloodShutdown();
void UnitBloodRelease(BLOODSPLATLIST& splats);
// Plays a spell visual kit on a unit as an impact (no spell procs).
void SpellVisualsPlayKit(CGUnit_C* unit, int32_t kitId);

// bow strings: the points of a bow read from the models, in the unit's
// model space (a missing one is false).
struct BOWSTRINGPOINTS {
    NVeltrax::C3Vector top, bottom, pull, hand;
    bool hasPull = false;
    bool hasHand = false;
};
// bow strings: a vertex of a vibrating string.
struct BOWSTRINGVIBRATE {
    NVeltrax::C3Vector position;
    NVeltrax::CImVector color;
};

//                      interface: unit spell effects (UnitSpellEffects.cpp, Missile.cpp)
// The twelve hard-coded effect records by name from the effect-name table
// (a later row of the same name wins; a missing one is reported and left
// null), into the caller's 12 slots.
void LoadUnitEffectNames(const SpellVisualEffectNameRec** out);
// The unit module's end, after the objects are gone: the impact pool.
void UnitSpellEffectsShutdown();
// Clears the links and looks of a copied unit model (portraits).
void ClearSpecialEffects(HMODEL__* model);
// Missiles: a launch, the aim of a spell's missile, and the frame's move
// and draw (camera position and target; nothing without them).
void UnitEffectAddMissile(const MISSILESTRUCT& request, HMODEL__* reuse);
uint32_t GetMissileTargetLocation(uint64_t caster, int32_t spell);
bool GetMissileTargetPosition(CGObject_C* target, uint32_t location, NVeltrax::C3Vector& out);
void RenderMissiles(const NVeltrax::C3Vector* cameraPos, const NVeltrax::C3Vector* cameraTarget);
// The frame's missiles at the world scene's camera (the module's update).
void UnitEffectRenderMissiles();
// The flying missiles, oldest first (debug displays and tests).
struct MISSILEINFO {
    NVeltrax::C3Vector position;
    NVeltrax::C3Vector targetPosition;
    uint32_t flightTime;
    float facing;
    float pitch;
    int32_t motionMode;
    const HMODEL__* model;
};
uint32_t UnitEffectMissileCount();
bool UnitEffectGetMissile(uint32_t index, MISSILEINFO* out);
//                      interface: unit effects (one-shot effects, aura visuals)
void UnitEffectsInitialize();
void UnitEffectsShutdown();
// Per frame: frees the effects whose sequences ended, then moves and draws
// the missiles seen from a camera (the world frame's, in its render); the
// form without one takes the world scene's camera of the last update.
void UnitEffectUpdate(const NVeltrax::C3Vector& cameraPos, const NVeltrax::C3Vector& cameraTarget);
void UnitEffectUpdate();
// A camera shake at a place, through the spell visuals' shake table (no
// shake while they are not running): a kit's, a missile's, a step's.
void UnitEffectPlayCameraShake(uint32_t shakeId, const NVeltrax::C3Vector& position);
// Load flags added to every effect model (tests load at once).
void UnitEffectSetModelLoadFlags(uint32_t extra);
// Empties the proc record pool once no unit is left.
void UnitProcEffectsShutdown();
int32_t UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT attach);
void UnitEffectOneShot(const SpellVisualEffectNameRec* effect, CGObject_C* object, UNITEFFECTATTACHPPOINT attach,
                       int32_t spell, bool removeAtEnd, bool ownModel);
void UnitEffectOneShot(const SpellVisualEffectNameRec* effect, const NVeltrax::C3Vector& position,
                       const uint64_t* targets, uint32_t targetCount, float facing, float scale);
void UnitEffectOneShotByID(int32_t id, const uint64_t& guid, const NVeltrax::C3Vector* position, float facing,
                           float scale, bool ownModel);
void UnitEffectOneShotByEffect(int32_t effect, const uint64_t& guid, const NVeltrax::C3Vector* position, float facing,
                               float scale, bool ownModel);
void PlayOneShotEffect(CGObject_C* object, int32_t id, UNITEFFECTATTACHPPOINT attach, int32_t spell, bool removeAtEnd);
void UnitEffectClearSpellPrecast(const uint64_t& guid, int32_t spell);
void UnitEffectClear(CGObject_C* object);
void UnitEffectAddLootArt(const uint64_t& guid);
void UnitEffectRemoveLootArt(const uint64_t& guid);
void DecorateEffectFilename(const char* name, char* buffer, uint32_t size);
// Loads a spell's effect models into the model cache, and those of the
// spells its effects trigger (each spell once, 4 levels at most); returns
// the number of spells whose visuals were loaded.
uint32_t UnitEffectPreloadSpellEffects(int32_t spell);
// The record of a hard-coded effect (null when the table lacks it).
const SpellVisualEffectNameRec* UnitEffectRecord(int32_t effect);
// Live counts: standalone effects, an object's attached effects.
uint32_t UnitEffectStandaloneCount();
// The positions of the live standalone effects, oldest first; their count.
uint32_t UnitEffectStandalonePositions(NVeltrax::C3Vector* out, uint32_t max);
uint32_t UnitEffectAttachedCount(uint64_t guid);
HMODEL__* UnitEffectCreateAuraModel(const SpellVisualEffectNameRec* effect);
CMapDoodadDef* UnitEffectCreateWorldModelAura(const SpellVisualEffectNameRec* effect,
                                              const NVeltrax::C3Vector& position, float facing);
// Ends every decaying aura model of a unit (0: of every unit) at once.
void UnitAuraDecaysFinish(uint64_t guid);
// Per frame: frees the aura decays that ended.
void UnitAuraDecaysSweep();
// Takes every aura visual and kit off a unit.
void UnitAuraClear(CGUnit_C& unit);
// The field-change handler of UNIT_FIELD_AURA.
int AuraMirrorHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void*);
// bow strings: every string of the frame in one draw of lines, every
// vibration in one draw of triangles, relative to the camera `origin`; each
// empties its queue. The queues, for tests.
void CGUnit_C_RenderBowStrings(const NVeltrax::C3Vector& origin);
void CGUnit_C_RenderBowStringVibrations(const NVeltrax::C3Vector& origin);
const std::vector<NVeltrax::C3Vector>& BowStringVerts();
const std::vector<uint16_t>& BowStringIndices();
const std::vector<BOWSTRINGVIBRATE>& BowVibrateVerts();
const std::vector<uint16_t>& BowVibrateIndices();

#endif
