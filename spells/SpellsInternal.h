#ifndef SPELLS_SPELLSINTERNAL_H
#define SPELLS_SPELLSINTERNAL_H

// For spells/ alone: the casting module's state in one record, and the small
// helpers every file of the folder shares.

#include "db/ClientDB.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"

class CMapBaseObj;

namespace spellsinternal {

struct SpellState {
    SpellCast currentCast;
    uint16_t targetingFlags = 0;
    int32_t modalSpell = 0;
    uint64_t modalItem = 0;
    int32_t prevModalSpell = 0;
    uint64_t prevModalItem = 0;
    bool castIsModal = false;
    int32_t autoRepeatingSpell = 0;
    char stringTarget[SPELL_STRING_TARGET_SIZE] = {};
    CMapBaseObj* spellWorldModel = nullptr;
    bool worldObjectHousing = false;
    float worldObjectFacing = 0.0f;
};
extern SpellState s_spell;
extern SPELLUIIMPORTS s_ui;

// A spell record by id (null for an unknown id).
inline const SpellRec* SpellOf(int32_t id) { return id > 0 ? g_spellDB.GetRecord(id) : nullptr; }
// Attribute tests of a record.
inline bool OnNextSwing(const SpellRec* s) { return s != nullptr && (s->m_Attributes & (0x4u | 0x400u)) != 0; }

CGPlayer_C* ActivePlayer();
template <class T>
inline T* ObjectOf(uint64_t guid, uint32_t typeMask) {
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(typeMask) ? static_cast<T*>(object) : nullptr;
}
inline CGUnit_C* UnitOf(uint64_t guid) { return ObjectOf<CGUnit_C>(guid, TYPE_UNIT); }

// A message of the world server's protocol: the id, then the fields.
void SendSpellMessage(uint32_t id, int32_t spell);
void SendMessage(CDataStore& msg);
void RefreshSelections();
void Refresh(uint32_t what);
float DistanceSq(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b);
void DeletePlacementModel();
void PreparePlacementModel();

// The chain-lightning strands and the lightning manager that shows their
// bolts (SpellLightning.cpp): made at start-up, gone at shut-down; a tick
// advances the strands at NOW and the manager by SECONDS.
void ChainLightningInitialize();
void ChainLightningShutdown();
void ChainLightningTick(uint32_t now, float seconds);
void ChainLightningRender();

// The eclipse and the fishing lines (SpellVisualObjects.cpp).
void VisualObjectsInitialize();
void VisualObjectsShutdown();
void VisualObjectsTick(uint32_t now);
void VisualObjectsRender();
// Whether a fishing line between these objects is drawn this frame: the
// bobber is there with its model loaded, and the caster is a unit playing
// its fishing loop.
bool FishingLineShows(uint64_t bobber, uint64_t caster);

// The falling-shard areas (SpellShards.cpp).
void ShardsTick();
void ShardsShutdown();

// The server's cast messages (SpellMessages.cpp), the cooldown messages
// (SpellHistory.cpp), the modifier and pet-tame messages (SpellValues.cpp),
// the visual kit message (SpellVisuals.cpp).
int CastResultHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellStartHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellFailedHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int PetSpellFailedHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellDelayed(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellChannelStart(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellChannelUpdate(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellAddDynamicTarget(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpellCooldownHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int ItemCooldownHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int CooldownEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int CooldownCheat(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int PetTameFailure(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SetSpellModifier(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int PlaySpellVisualKit(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

}  // namespace spellsinternal

#endif
