// The unit module's start and end with each game, its console variables,
// the talk emotes, and the unit's answers to the queries of the other
// modules.

#include "db/ClientDB.h"
#include "events/Events.h"
#include "objects/ObjMgr.h"
#include "objects/unit/PlayerNames.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"

namespace {

// The talk emote of each talk animation, from the emote table.
const EmotesRec* s_talkEmotes[TALKANIM_NUMTALKANIMS] = {};
// The visual kit of each environmental damage type.
int32_t s_environmentalKits[6] = {};
// The spells' start and end, which the layer above hands over.
UNITMODULEIMPORTS s_moduleImports;

}  // namespace

/// The talk emote table: the first emote in table order with a talk bit
/// wins its talk animation; an emote with several counts for the lowest.
void InitTalkEmotes() {
    static const uint32_t kTalkBits[TALKANIM_NUMTALKANIMS] = {0x8, 0x10, 0x20, 0x40, 0x100};
    for (const EmotesRec*& slot : s_talkEmotes) {
        slot = nullptr;
    }
    for (int32_t row = g_emotesDB.GetNumRecords() - 1; row >= 0; --row) {
        const EmotesRec* rec = g_emotesDB.GetRecordByIndex(row);
        for (uint32_t talk = 0; talk < TALKANIM_NUMTALKANIMS; ++talk) {
            if (rec->m_Flags & kTalkBits[talk]) {
                s_talkEmotes[talk] = rec;
                break;
            }
        }
    }
}

/// The unit speaks: its talk gesture, unless it swims or sleeps.
void CGUnit_C::RequestTalkEmote(uint32_t talkAnim) {
    if (talkAnim >= TALKANIM_NUMTALKANIMS || s_talkEmotes[talkAnim] == nullptr ||
        (m_move.m_moveFlags & MOVEFLAG_SWIMMING) || GetStandState() == 3) {
        return;
    }
    if (const EmotesRec* rec = g_emotesDB.GetRecord(s_talkEmotes[talkAnim]->m_ID)) {
        PlayAnimation(uint32_t(rec->m_AnimID));
    }
}

/// The module's console variables, registered when the game starts.
void CGUnit_C::ClientInitialize() {
    CVar::Register("PetMeleeDamage", "Toggle display of in-world pet melee damage feedback", 0, "1", nullptr, 4, false,
                   nullptr);
    CVar::Register("PetSpellDamage", "Toggle display of in-world pet spell damage feedback", 0, "1", nullptr, 4, false,
                   nullptr);
    CVar::Register("AutoInteract", "Toggles auto-move to interact target", 0, "0", nullptr, 4, false, nullptr);
    CVar::Register("PetNamePlates", "Toggles showing nameplates for your pets, guardians, and totems", 0, "1", nullptr,
                   4, false, nullptr);
}

void UnitModuleSetImports(const UNITMODULEIMPORTS* imports) {
    s_moduleImports = imports != nullptr ? *imports : UNITMODULEIMPORTS();
}

const UNITMODULEIMPORTS& UnitModuleImports() { return s_moduleImports; }

/// The module's start with each game, before any unit exists: its movement
/// messages first, then its parts in order (the spells among them, from the
/// layer above), then its console variables and a fresh walking state.
/// The messages go on the world connection, which must exist.
void CGUnit_C::Initialize() {
    InitializeMovementMessages();
    UnitSoundInitialize();
    if (s_moduleImports.spellInitialize != nullptr) {
        s_moduleImports.spellInitialize();
    }
    UnitEffectsInitialize();
    UnitCombatClientInitialize();
    MirrorHandlerInitialize();
    ShadowInit();
    ClearQuestIconHandles(1);
    InitTalkEmotes();
    CVar::Register("ShowBreath", "Toggle display of unit/player breath", 0, "1", nullptr, 1, false, nullptr);
    for (int32_t& kit : s_environmentalKits) {
        kit = 0;
    }
    for (int32_t row = g_environmentalDamageDB.GetNumRecords() - 1; row >= 0; --row) {
        const EnvironmentalDamageRec* rec = g_environmentalDamageDB.GetRecordByIndex(row);
        if (rec->m_EnumID >= 0 && rec->m_EnumID < 6) {
            s_environmentalKits[rec->m_EnumID] = rec->m_VisualKitID;
        }
    }
    // No walk toward a target and no action waiting for its end.
    ResetTracker();
    NamePlateShow(false);
    m_activeMover = 0;
    CVar::Register("showfootprintparticles", "toggles rendering of footprint particles", 1, "1", nullptr, 1, false,
                   nullptr);
}

/// The module's end, before the objects are destroyed: everything its
/// start put on the connection comes off, so the next game starts it anew.
void CGUnit_C::Shutdown() {
    ShutdownMovementMessages();
    UnitSoundShutdown();
    if (s_moduleImports.spellDestroy != nullptr) {
        s_moduleImports.spellDestroy();
    }
    UnitCombatClientShutdown();
    MirrorHandlerShutdown();
    ShadowDestroy();
    ClearQuestIconHandles(0);
    // The aura decays end now; the one-shot effects on objects go with
    // their objects, and the rest of the effects after them.
    UnitAuraDecaysFinish(0);
}

/// After the objects are gone.
void CGUnit_C::PostShutdown() {
    UnitBloodShutdown();
    UnitEffectsShutdown();
    UnitProcEffectsShutdown();
    UnitSpellEffectsShutdown();
    for (const EmotesRec*& slot : s_talkEmotes) {
        slot = nullptr;
    }
}

void ViolenceLevelsShutdown() {}

/// "violenceLevel" within the cap of the client's language: language 0
/// allows 2, every other (those past the table too) allows 1.
int32_t ViolenceGetLevel() {
    static const int32_t kLanguageCaps[8] = {2, 1, 1, 1, 1, 1, 1, 1};
    const int32_t cap = CURRENT_LANGUAGE < 8 ? kLanguageCaps[CURRENT_LANGUAGE] : 1;
    const CVar* var = CVar::Lookup("violenceLevel");
    int32_t level = var != nullptr ? var->GetInt() : 2;
    if (level > cap) {
        level = cap;
    }
    return level < 0 ? 0 : level;
}

int32_t CGUnit_C::GetEnvironmentalDamageKit(uint32_t type) { return type < 6 ? s_environmentalKits[type] : 0; }

/// The faction of the unit's owner when the owner is here, else its own.
uint32_t CGUnit_C::GetFactionTemplate() const {
    if (const CGUnit_C* owner = UnitFromGUID(GetOwnerGUID())) {
        return owner->m_unit[UNIT_FIELD_FACTIONTEMPLATE];
    }
    return m_unit[UNIT_FIELD_FACTIONTEMPLATE];
}

bool CGUnit_C::GetPVPEnabled() const {
    if (m_unit[UNIT_FIELD_FLAGS] & 0x100) {
        return false;
    }
    const CGUnit_C* owner = UnitFromGUID(GetOwnerGUID());
    return ((owner != nullptr ? owner : this)->m_unit[UNIT_FIELD_FLAGS] & 0x1000) != 0;
}

/// A pet gains experience only as the charm of an active hunter.
bool CGUnit_C::CanGainXP() const {
    uint64_t activeGuid = ClntObjMgrGetActivePlayer();
    const CGUnit_C* active = UnitFromGUID(activeGuid);
    if (m_unit[UNIT_FIELD_PETNUMBER] == 0 || active == nullptr) {
        return false;
    }
    uint64_t charm = active->GetUnitGUID(UNIT_FIELD_CHARM);
    if (charm == 0) {
        charm = active->GetUnitGUID(UNIT_FIELD_SUMMON);
    }
    return charm == GetGUID() && FieldByte(active->m_unit, UNIT_FIELD_BYTES_0, 1) == 3;
}

/// The impact kind of the unit's sound record.
uint32_t CGUnit_C::GetImpactType() const {
    static const uint32_t kImpacts[4] = {0, 8, 7, 9};
    const CreatureSoundDataRec* sound = static_cast<const CreatureSoundDataRec*>(m_soundData);
    if (sound == nullptr) {
        return 0;
    }
    int32_t kind = sound->m_CreatureImpactType;
    return (kind >= 0 && kind < 4) ? kImpacts[kind] : 0;
}
