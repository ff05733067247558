// Aura visuals: the state kit of each aura's spell visual hangs models on
// the unit's attach points (or places one in the world under it), plays its
// sound and animation and applies its procedures. One model per attach
// point: auras compete by their spell's visual priority, and a model with a
// decay sequence plays it before it goes.

#include <cstring>
#include <new>

#include "base/DataAllocator.h"
#include "db/ClientDB.h"
#include "model/IModel.h"
#include "objects/combat/CombatLog.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "screen/SysMsg.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr int32_t kAuraKindTelescope = 76;
constexpr uint32_t kDecaySequence = 2;

// A removed aura model playing its decay.
struct AURADECAY {
    TQLink<AURADECAY> m_link;
    int32_t spell = 0;
    int32_t effect = 0;
    HMODEL__* model = nullptr;
    CMapDoodadDef* placement = nullptr;
    uint64_t unit = 0;
    int32_t attach = 0;
    bool finished = false;  // its decay ended; freed by the next pass
};

struct AuraState {
    CDataAllocator pool{sizeof(AURADECAY), 100};
    TQList<AURADECAY> decays;
};
AuraState s_aura;

// The attach points an aura kit fills, in the order they are tried, with
// the kit's effect of each.
struct KitPoint {
    UNITEFFECTATTACHPPOINT attach;
    int32_t SpellVisualKitRec::*effect;
};
const KitPoint kKitPoints[] = {
    {UNITEFFECT_ATTACHBASE, &SpellVisualKitRec::m_EffectPoint0},
    {UNITEFFECT_ATTACHNONE, &SpellVisualKitRec::m_EffectPoint4},
    {UNITEFFECT_ATTACHHEAD, &SpellVisualKitRec::m_EffectPoint1},
    {UNITEFFECT_ATTACHLEFTHAND, &SpellVisualKitRec::m_EffectPoint2},
    {UNITEFFECT_ATTACHRIGHTHAND, &SpellVisualKitRec::m_EffectPoint3},
    {UNITEFFECT_ATTACHCHEST, &SpellVisualKitRec::m_EffectPoint6},
    {UNITEFFECT_ATTACHBREATH, &SpellVisualKitRec::m_EffectPoint5},
};

CMapDoodadDef* Placement(const UNITATTACHMENT& slot) { return reinterpret_cast<CMapDoodadDef*>(slot.worldObject); }

void RemovePlacement(CMapDoodadDef*& placement) {
    if (placement != nullptr) {
        CWorld::RemoveObject(reinterpret_cast<CMapBaseObj*>(placement));
        placement = nullptr;
    }
}

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

int32_t Priority(int32_t spell) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    return rec != nullptr ? rec->m_VisualPriority : 0;
}

// Takes the decay off the unit's character model, then frees it.
void FreeDecay(AURADECAY* decay) {
    if (decay->model != nullptr && decay->placement == nullptr) {
        if (CGUnit_C* unit = UnitFromGUID(decay->unit)) {
            int32_t link = UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(decay->attach));
            HMODEL__* charModel = unit->GetCharacterModel();
            if (charModel != nullptr && link != ATTACH_NONE) {
                ModelRemoveLink(charModel, uint32_t(link), decay->model);
            }
            CloseModel(charModel);
        }
    }
    if (decay->model != nullptr) {
        ModelSetSeqFinishedHandler(decay->model, kDecaySequence, nullptr, nullptr);
    }
    RemovePlacement(decay->placement);
    CloseModel(decay->model);
    s_aura.decays.UnlinkNode(decay);
    decay->~AURADECAY();
    std::memset(static_cast<void*>(decay), 0xDD, sizeof *decay);
    s_aura.pool.PutData(decay, __FILE__, __LINE__);
}

/// The end of an aura model's start: random fidgets of its second sequence.
int OnFirstAuraSequenceFinished(uint32_t, void* model) {
    if (model != nullptr) {
        ModelSetRandomSequenceFidget(static_cast<HMODEL__*>(model), 1, 0);
    }
    return 1;
}

/// The end of a decay: the record is freed by the next pass (the model is
/// still being animated here).
int OnAuraDecayFinished(uint32_t, void* param) {
    if (AURADECAY* decay = static_cast<AURADECAY*>(param)) {
        decay->finished = true;
    }
    return 0;
}

bool SpellChangesShape(const SpellRec* spell) {
    return spell != nullptr && UnitEffectImports().isShapeshiftSpell != nullptr &&
           UnitEffectImports().isShapeshiftSpell(spell);
}

// The active player's camera telescope from a spell's telescope effects.
void ApplyTelescope(const CGUnit_C& unit, const SpellRec* spell, bool on) {
    if (spell == nullptr || unit.GetGUID() != ClntObjMgrGetActivePlayer() ||
        UnitEffectImports().setTelescope == nullptr) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (spell->m_EffectAura[i] == kAuraKindTelescope) {
            UnitEffectImports().setTelescope(on ? float(spell->m_EffectMiscValue[i]) : 0.0f);
        }
    }
}

}  // namespace

const SpellVisualKitRec* CGUnit_C::AuraKit(uint32_t slot) const {
    return slot < UNIT_AURA_SLOTS ? static_cast<const SpellVisualKitRec*>(m_auraEffects[slot]) : nullptr;
}

/// An aura word changed: the old spell's visuals go, the new one's come,
/// and the attach points are chosen again.
int AuraMirrorHandler(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr || offset < 4 * UNIT_FIELD_AURA ||
        offset >= 4 * (UNIT_FIELD_AURA + UNIT_AURA_SLOTS)) {
        return 1;
    }
    const uint32_t slot = (offset - 4 * UNIT_FIELD_AURA) / 4;
    int32_t before = 0;
    std::memcpy(&before, previous, 4);
    const int32_t now = int32_t(unit->m_unit[UNIT_FIELD_AURA + slot]);
    if (before != 0) {
        unit->RemoveAuraEffect(slot, before);
        if (now == 0) {
            UnitCombatLogAuraAddedOrRemoved(unit, before, false, int32_t(slot));
            unit->RefreshAuraVisuals();
            if (const SpellRec* rec = g_spellDB.GetRecord(before); SpellChangesShape(rec)) {
                unit->m_pendingDisplaySpell = rec;
            }
        }
    }
    if (now == 0) {
        return 1;
    }
    if (const SpellRec* rec = g_spellDB.GetRecord(now); SpellChangesShape(rec)) {
        unit->m_pendingDisplaySpell = rec;
    }
    unit->AddAuraEffect(slot);
    UnitCombatLogAuraAddedOrRemoved(unit, now, true, int32_t(slot));
    unit->RefreshAuraVisuals();
    return 1;
}

/// Applies the visuals of a slot's aura; a spell or visual without a record
/// is reported and skipped.
void CGUnit_C::AddAuraEffect(uint32_t slot) {
    if (slot >= UNIT_AURA_SLOTS || m_auraEffects[slot] != nullptr) {
        return;
    }
    const int32_t spellId = int32_t(m_unit[UNIT_FIELD_AURA + slot]);
    if (spellId == 0) {
        return;
    }
    const SpellRec* spell = g_spellDB.GetRecord(spellId);
    if (spell == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "NOSPELLIDFOUND|%d", spellId);
        return;
    }
    ApplyTelescope(*this, spell, true);
    const SpellVisualRec* visual = g_spellVisualDB.GetRecord(spell->m_SpellVisualID);
    if (visual == nullptr) {
        SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_WORLD, "SPELLVISUALIDNOTFOUND|%d", spell->m_SpellVisualID);
        return;
    }
    const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_StateKit);
    if (kit == nullptr) {
        return;
    }
    m_auraEffects[slot] = const_cast<SpellVisualKitRec*>(kit);
    if (kit->m_SoundID != 0 && UnitSoundCalls().playSound != nullptr) {
        UnitSoundCalls().playSound(kit->m_SoundID, GetPosition(), -1, 1.0f);
    }
    for (const KitPoint& p : kKitPoints) {
        MaybeAttachAura(p.attach, uint32_t(kit->*p.effect), uint32_t(spellId), spell->m_VisualPriority);
    }
    AddSpellProcAuraEffect(int32_t(slot), kit);
    if (IsAnimationId(kit->m_AnimID)) {
        const SpellRec* current = m_auraAnimSlot >= 0
                                      ? g_spellDB.GetRecord(int32_t(m_unit[UNIT_FIELD_AURA + uint32_t(m_auraAnimSlot)]))
                                      : nullptr;
        if (m_auraAnimSlot == -1 || current == nullptr || spell->m_VisualPriority > current->m_VisualPriority) {
            m_auraAnimSlot = int32_t(slot);
            PlayAnimation(uint32_t(kit->m_AnimID), ANIMBONE_ANY);
        }
    }
}

/// Removes the visuals of a spell in a slot.
void CGUnit_C::RemoveAuraEffect(uint32_t slot, int32_t spell) {
    RemoveSpellProcAuraEffect(int32_t(slot));
    for (int32_t a = 0; a < NUM_UNITEFFECTATTACHPOINTS; ++a) {
        const UNITATTACHMENT& at = m_attachments[a];
        if ((at.model != nullptr || at.worldObject != nullptr) && int32_t(at.kind) == spell) {
            RemoveAuraVisual(UNITEFFECTATTACHPPOINT(a));
        }
    }
    ApplyTelescope(*this, g_spellDB.GetRecord(spell), false);
}

/// Chooses again, by priority, which aura shows on each attach point (the
/// earlier slot wins among equals) and which plays its animation.
void CGUnit_C::RefreshAuraVisuals() {
    struct Winner {
        int32_t effect = 0;
        int32_t spell = 0;
        int32_t priority = 0;
        bool found = false;
    };
    Winner winners[NUM_UNITEFFECTATTACHPOINTS];
    int32_t lastSlot = -1;
    int32_t animSlot = -1;
    for (uint32_t slot = 0; slot < UNIT_AURA_SLOTS; ++slot) {
        const SpellVisualKitRec* kit = AuraKit(slot);
        const int32_t spellId = int32_t(m_unit[UNIT_FIELD_AURA + slot]);
        const SpellRec* spell = kit != nullptr ? g_spellDB.GetRecord(spellId) : nullptr;
        if (spell == nullptr) {
            continue;
        }
        const int32_t priority = spell->m_VisualPriority;
        if (priority >= 0) {
            lastSlot = int32_t(slot);
            if (IsAnimationId(kit->m_AnimID)) {
                animSlot = int32_t(slot);
            }
        }
        for (const KitPoint& p : kKitPoints) {
            const int32_t effect = kit->*p.effect;
            Winner& w = winners[p.attach];
            if (effect > 0 && (!w.found || priority > w.priority)) {
                w = {effect, spellId, priority, true};
            }
        }
    }
    if (animSlot == -1 || m_auraAnimSlot != lastSlot) {
        m_auraAnimSlot = -1;
    }
    if (lastSlot == -1) {
        return;
    }
    for (const KitPoint& p : kKitPoints) {
        const Winner& w = winners[p.attach];
        if (w.found) {
            MaybeAttachAura(p.attach, uint32_t(w.effect), uint32_t(w.spell), w.priority);
        }
    }
    if (animSlot != -1) {
        m_auraAnimSlot = animSlot;
        if (const SpellVisualKitRec* kit = AuraKit(uint32_t(animSlot))) {
            PlayAnimation(uint32_t(kit->m_AnimID), ANIMBONE_ANY);
        }
    }
}

/// Puts an aura model on an attach point unless the same spell or a
/// higher-priority one shows there (nothing without a model for it).
void CGUnit_C::MaybeAttachAura(UNITEFFECTATTACHPPOINT attach, uint32_t effect, uint32_t spell, int32_t priority) {
    if (attach < 0 || attach >= NUM_UNITEFFECTATTACHPOINTS) {
        return;
    }
    // An aura without a model for this point does not compete for it: the
    // model another aura shows there stays.
    const SpellVisualEffectNameRec* rec = g_spellVisualEffectNameDB.GetRecord(int32_t(effect));
    if (rec == nullptr) {
        return;
    }
    UNITATTACHMENT& slot = m_attachments[attach];
    if (slot.model != nullptr || slot.worldObject != nullptr) {
        if (slot.kind == spell || Priority(int32_t(slot.kind)) > priority) {
            return;
        }
        RemoveAuraVisual(attach);
    }
    if (attach == UNITEFFECT_ATTACHNONE) {
        if (CMapDoodadDef* placement = UnitEffectCreateWorldModelAura(rec, GetPosition(), GetFacing())) {
            slot.worldObject = reinterpret_cast<CMapEntity*>(placement);
            slot.kind = spell;
            slot.id = effect;
        }
        return;
    }
    HMODEL__* model = UnitEffectCreateAuraModel(rec);
    HMODEL__* charModel = GetCharacterModel();
    const int32_t link = UnitEffectGetLinkPointFromAttachment(attach);
    if (model != nullptr && charModel != nullptr && link != ATTACH_NONE &&
        ModelAddLink(charModel, uint32_t(link), model, 1.0f)) {
        slot.model = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(model)));
        ModelSetSeqFinishedHandler(slot.model, 0, OnFirstAuraSequenceFinished, slot.model);
        slot.kind = spell;
        slot.id = effect;
    }
    CloseModel(charModel);
    CloseModel(model);
}

void CGUnit_C::RelinkAttachedAuras(HMODEL__* charModel) {
    if (charModel == nullptr) {
        return;
    }
    for (int32_t a = 0; a < NUM_UNITEFFECTATTACHPOINTS; ++a) {
        UNITATTACHMENT& slot = m_attachments[a];
        // A slot holds a world model or an attached one, never both: a
        // world model stays where the world has it.
        if (slot.model == nullptr || slot.worldObject != nullptr || !ModelHasSequenceId(slot.model, 0)) {
            continue;
        }
        const int32_t link = UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(a));
        if (link == ATTACH_NONE || !ModelAddLink(charModel, uint32_t(link), slot.model, 1.0f)) {
            continue;
        }
        ModelSetSequence(slot.model, 0, 0);
        ModelSetSeqFinishedHandler(slot.model, 0, OnFirstAuraSequenceFinished, slot.model);
    }
}

/// Takes the aura model off an attach point; one that has a decay
/// sequence plays it first.
void CGUnit_C::RemoveAuraVisual(UNITEFFECTATTACHPPOINT attach) {
    if (attach < 0 || attach >= NUM_UNITEFFECTATTACHPOINTS) {
        return;
    }
    UNITATTACHMENT& slot = m_attachments[attach];
    if (slot.model == nullptr && slot.worldObject == nullptr) {
        return;
    }
    HMODEL__* model = slot.model;
    if (model != nullptr && ModelIsLoaded(model, 1) && ModelHasSequenceId(model, kDecaySequence)) {
        void* raw = s_aura.pool.GetData(0, __FILE__, __LINE__);
        std::memset(raw, 0xEE, sizeof(AURADECAY));
        AURADECAY* decay = new (raw) AURADECAY;
        decay->spell = int32_t(slot.kind);
        decay->effect = int32_t(slot.id);
        decay->model = model;
        decay->placement = Placement(slot);
        decay->unit = GetGUID();
        decay->attach = attach;
        s_aura.decays.LinkNode(decay, LINK_BEFORE, nullptr);
        ModelSetSequence(model, kDecaySequence, 0);
        ModelSetSeqFinishedHandler(model, kDecaySequence, OnAuraDecayFinished, decay);
    } else {
        if (model != nullptr) {
            HMODEL__* charModel = GetCharacterModel();
            const int32_t link = UnitEffectGetLinkPointFromAttachment(attach);
            if (charModel == nullptr || link == ATTACH_NONE || !ModelRemoveLink(charModel, uint32_t(link), model)) {
                SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "UNITMISSINGCONNECTION|%d|%d",
                             int32_t(GetFields()[OBJECT_FIELD_ENTRY]), link);
            }
            CloseModel(charModel);
            CloseModel(model);
        }
        CMapDoodadDef* placement = Placement(slot);
        RemovePlacement(placement);
    }
    slot = UNITATTACHMENT();
}

/// Frees the decays that ended, and with a unit GUID (0: every unit) ends
/// that unit's decays at once.
void UnitAuraDecaysFinish(uint64_t guid) {
    for (AURADECAY* d = s_aura.decays.Head(); d != nullptr;) {
        AURADECAY* next = s_aura.decays.Next(d);
        if (d->finished || guid == 0 || d->unit == guid) {
            FreeDecay(d);
        }
        d = next;
    }
    if (guid == 0) {
        s_aura.pool.Clear(__FILE__, __LINE__);
    }
}

/// The decays that ended since the last pass.
void UnitAuraDecaysSweep() {
    for (AURADECAY* d = s_aura.decays.Head(); d != nullptr;) {
        AURADECAY* next = s_aura.decays.Next(d);
        if (d->finished) {
            FreeDecay(d);
        }
        d = next;
    }
}

/// Takes every aura visual off the unit (its decays end at once).
void UnitAuraClear(CGUnit_C& unit) {
    for (int32_t a = 0; a < NUM_UNITEFFECTATTACHPOINTS; ++a) {
        UNITATTACHMENT& slot = unit.m_attachments[a];
        if (slot.model != nullptr) {
            HMODEL__* charModel = unit.GetCharacterModel();
            const int32_t link = UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(a));
            if (charModel != nullptr && link != ATTACH_NONE) {
                ModelRemoveLink(charModel, uint32_t(link), slot.model);
            }
            CloseModel(charModel);
            CloseModel(slot.model);
        }
        CMapDoodadDef* placement = Placement(slot);
        RemovePlacement(placement);
        slot = UNITATTACHMENT();
    }
    for (void*& kit : unit.m_auraEffects) {
        kit = nullptr;
    }
    unit.m_auraAnimSlot = -1;
    for (AURADECAY* d = s_aura.decays.Head(); d != nullptr;) {
        AURADECAY* next = s_aura.decays.Next(d);
        if (d->unit == unit.GetGUID()) {
            FreeDecay(d);
        }
        d = next;
    }
}
