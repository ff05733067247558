// Spell proc effects: what a spell-visual kit does to the unit itself while
// its aura or channel lasts (tint, glow, scale, frozen animation, weapon
// trails, chain lightning, a fishing line), and the one-shot procedures of a
// kit (eclipse, lightning, flash). Each persistent procedure is a pooled
// record in the unit's list of its kind; a handler per kind reacts to adding,
// removing, re-enabling and the per-frame update.

#include <cmath>
#include <cstring>
#include <new>

#include "base/DataAllocator.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

// Both fades are in milliseconds. A scale record added at 1000 reaches its full factor at 1200;
// one removed at 5000 eases out until 5400 and is freed by the first update after that.
constexpr uint32_t kScaleFadeIn = 200;
constexpr uint32_t kScaleFadeOut = 400;
// Bounds for the product of the scale records. MountedScale is multiplied in afterwards, so
// m_scaleModifier itself can lie outside them.
constexpr float kScaleMin = 0.75f;
constexpr float kScaleMax = 2.0f;
constexpr float kPi = 3.14159265f;

// Whether a kind has a handler; kinds without one keep no records.
bool HasHandler(int32_t kind) {
    // A kind listed here needs a case in Dispatch as well. Without one its records would be linked
    // but never set up or removed by a handler; a kind missing here would never reach its handler
    // from a kit.
    switch (kind) {
        case SPELL_PROCEDURE_CHAINEFFECT:
        case SPELL_PROCEDURE_COLOR:
        case SPELL_PROCEDURE_SCALE:
        case SPELL_PROCEDURE_EMISSIVE:
        case SPELL_PROCEDURE_WEAPONTRAIL:
        case SPELL_PROCEDURE_FISHINGLINE:
        case SPELL_PROCEDURE_FREEZEANIM: return true;
        default: return false;
    }
}

// The handler of a kind.
void Dispatch(CGUnit_C& unit, int32_t kind, SPELLPROC_ACTION action, const SpellVisualKitRec* kit,
              SPELLEFFECTDESC* desc, int32_t spell, int32_t procIndex) {
    switch (kind) {
        case SPELL_PROCEDURE_CHAINEFFECT: unit.SpellProcChainHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_COLOR: unit.SpellProcColorHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_SCALE: unit.SpellProcScaleHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_EMISSIVE: unit.SpellProcEmissiveHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_WEAPONTRAIL: unit.SpellProcWeaponTrailHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_FISHINGLINE: unit.SpellProcFishingLineHandler(action, kit, desc, spell, procIndex); break;
        case SPELL_PROCEDURE_FREEZEANIM: unit.SpellProcFreezeHandler(action, kit, desc, spell, procIndex); break;
        default: break;
    }
}

// The bits are built as 1u << kind and narrowed to uint16_t, so a kind of 16 or more would lose
// its bit and its list would get no updates.
static_assert(NUM_SPELL_PROCEDURES <= 16, "a kind per bit of m_spellProcKinds");

CDataAllocator& DescPool() {
    static CDataAllocator pool(sizeof(SPELLEFFECTDESC), 100);
    return pool;
}

SPELLEFFECTDESC* NewDesc() {
    void* raw = DescPool().GetData(0, __FILE__, __LINE__);
    // The fill comes before placement new, so it cannot overwrite what the constructor sets. The
    // values of the procedure itself are written later, by the handler's add branch.
    std::memset(raw, 0xEE, sizeof(SPELLEFFECTDESC));
    return new (raw) SPELLEFFECTDESC;
}

// Releases the bolts through the import and empties the slots. A slot becomes null even when no
// import is set, so a second call finds nothing to do.
void ClearLightning(SPELLEFFECTDESC* desc) {
    for (void*& bolt : desc->lightning) {
        if (bolt != nullptr && UnitEffectImports().clearLightning != nullptr) {
            UnitEffectImports().clearLightning(bolt);
        }
        bolt = nullptr;
    }
}

// Clears the record's lightning, takes it out of its list and returns it to the pool.
void FreeDesc(SPELLEFFECTLIST& list, SPELLEFFECTDESC* desc) {
    // The order matters: the bolts and the list links are read from the record, so both are dealt
    // with before the destructor runs and the memory is overwritten. PutData comes last, as the
    // pool may hand the block out again.
    ClearLightning(desc);
    list.UnlinkNode(desc);
    desc->~SPELLEFFECTDESC();
    std::memset(static_cast<void*>(desc), 0xDD, sizeof *desc);
    DescPool().PutData(desc, __FILE__, __LINE__);
}

// Whether a is after b on the wrapping millisecond clock.
bool After(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

// A colour parameter: the integer 0xRRGGBB it holds, opaque.
CImVector ColorParam(float v) { return CImVector((QSaturate<uint32_t>(v) & 0x00FFFFFFu) | 0xFF000000u); }

// A byte parameter: clamped to 0..255 and floored.
int32_t ByteParam(float v) {
    // The negated comparison also catches NaN, which v < 0 would let through to the integer
    // conversion below.
    if (!(v >= 0.0f)) {
        return 0;
    }
    // 254.9 gives 254 and 255.5 floors to 255; anything from 255.999 up, infinity included, is cut
    // off before the conversion could overflow.
    return v >= 255.999f ? 255 : int32_t(std::floor(v));
}

// Milliseconds from a parameter in seconds, truncated; negative counts as 0.
uint32_t MsParam(float seconds) { return QSaturate<uint32_t>(double(seconds) * 1000.0); }

// A deadline that is never 0 (0 means "not ending").
uint32_t Deadline(uint32_t t) { return t == 0 ? 1 : t; }

// The fade weight of a record now: fading in, pulsing, fading out; 0..1.
float DescWeight(const SPELLEFFECTDESC& d, uint32_t now) {
    // The parts multiply, so a record removed while still fading in is weighted by both fades.
    // With 100 of 200 ms faded in and 40 of 400 ms faded out, the weight is 0.5 * 0.9 = 0.45.
    float w = 1.0f;
    // Equal times mean no fade-in, and testing that first avoids a division by zero. The signed
    // differences keep the ratio right when the clock wraps.
    if (d.fadeInEnd != d.start && !After(now, d.fadeInEnd)) {
        w = float(int32_t(now - d.start)) / float(int32_t(d.fadeInEnd - d.start));
    }
    // pulse is half a period in milliseconds. At 500 the weight starts at 1, is 0.5 after 250 ms,
    // 0 after 500 ms and 1 again after 1000 ms.
    if (d.pulse != 0.0f) {
        w *= 0.5f + 0.5f * std::cos(float(int32_t(now - d.start)) / d.pulse * kPi);
    }
    // end is 0 until removal and equals fadeOutStart when the fade has no length. In the second
    // case the weight is left as it is until ExpireDescs frees the record.
    if (d.end != d.fadeOutStart && d.end != 0 && After(now, d.fadeOutStart)) {
        w *= 1.0f - float(int32_t(now - d.fadeOutStart)) / float(int32_t(d.end - d.fadeOutStart));
    }
    // Past end the fade-out factor turns negative and is brought back to 0 here; NaN takes the
    // same way out.
    if (!(w >= 0.0f)) {
        return 0.0f;
    }
    return w > 1.0f ? 1.0f : w;
}

// Evaluates a curve from y = 1 at w = 0 to y = s at w = 1, with both inner points at height b * s.
// w is a share of the arc length, not an x position. For s = 1.5 and b = 1.1 the inner points lie
// at 1.65, which pulls the curve above 1.5 before it settles.
float BezierY(float a, float b, float c, float s, float w) {
    const C3Vector points[4] = {C3Vector(0.0f, 1.0f, 0.0f), C3Vector(a, b * s, 0.0f), C3Vector(c, b * s, 0.0f),
                                C3Vector(1.0f, s, 0.0f)};
    C3Spline_Bezier3 spline;
    spline.SetPoints(points, 4);
    C3Vector out;
    spline.Pos(w, out, C3Spline::Eval_Arclength);
    return out.y;
}

// One scale record's factor now: eased in with an overshoot, out with an undershoot.
float GetSpellEffectDescScale(const SPELLEFFECTDESC& d, uint32_t now) {
    // NaN and infinity count as 1; otherwise one such record would spoil the product of the whole
    // list.
    const float s = std::isfinite(d.scale) ? d.scale : 1.0f;
    const float w = DescWeight(d, now);
    if (d.fadeInEnd != d.start && After(d.fadeInEnd, now)) {
        return BezierY(0.1f, 1.1f, 0.2f, s, w);
    }
    // The weight falls to 0 here, so the curve is run backwards and ends at 1. For s = 1.5 the
    // inner points lie at 0.875 * 1.5 = 1.3125.
    if (d.end != d.fadeOutStart && d.end != 0 && After(now, d.fadeOutStart)) {
        return BezierY(0.25f, 0.875f, 0.5f, s, w);
    }
    return s;
}

// The product of the scale records, clamped; 1 without any.
float GetDesiredRenderScale(const SPELLEFFECTLIST& list, uint32_t now) {
    if (list.Head() == nullptr) {
        return 1.0f;
    }
    float scale = 1.0f;
    for (const SPELLEFFECTDESC* d = list.Head(); d != nullptr; d = list.Next(d)) {
        scale *= GetSpellEffectDescScale(*d, now);
    }
    // Two records of 1.5 multiply to 2.25 and are cut to 2. The negated test sends NaN to the
    // lower bound.
    if (!(scale >= kScaleMin)) {
        return kScaleMin;
    }
    return scale > kScaleMax ? kScaleMax : scale;
}

// Frees the records whose fade has ended.
void ExpireDescs(SPELLEFFECTLIST& list, uint32_t now) {
    // The next record is fetched first, since FreeDesc unlinks and overwrites the current one. A
    // record is kept while now equals end and goes once the clock is past it.
    for (SPELLEFFECTDESC* d = list.Head(); d != nullptr;) {
        SPELLEFFECTDESC* next = list.Next(d);
        if (d->end != 0 && After(now, d->end)) {
            FreeDesc(list, d);
        }
        d = next;
    }
}

// Reads the i-th of a kit's four procedures. The kind is written even when the answer is false, so
// callers use it only on true; true means that it has a handler and may index m_spellProcEffects.
bool KitKind(const SpellVisualKitRec* kit, int32_t i, int32_t* kind) {
    if (kit == nullptr || i < 0 || i >= 4) {
        return false;
    }
    *kind = kit->m_charProc[i];
    return HasHandler(*kind);
}

}  // namespace

/// Applies a kit's procedures for an aura slot (-1: the channel spell).
void CGUnit_C::AddSpellProcAuraEffect(int32_t slot, const SpellVisualKitRec* kit) {
    if (kit == nullptr) {
        return;
    }
    if (slot == -1) {
        // A unit has one channel kit. The old one is removed before the field is overwritten,
        // because the removal finds its kit through that field.
        if (m_channelProcKit != nullptr) {
            RemoveSpellProcAuraEffect(-1);
        }
        m_channelProcKit = kit;
    }
    int32_t spell = 0;
    if (slot == -1) {
        spell = int32_t(m_unit[UNIT_CHANNEL_SPELL]);
    } else if (slot >= 0 && uint32_t(slot) < UNIT_AURA_SLOTS) {
        spell = int32_t(m_unit[UNIT_FIELD_AURA + uint32_t(slot)]);
    }
    // One-shots come first: their lightning reads m_chainSpellTargets, which the chain handler
    // empties when its record is added in the loop below.
    MaybeAddSpellProcOneShotEffects(spell, kit);
    for (int32_t i = 0; i < 4; ++i) {
        int32_t kind = 0;
        if (!KitKind(kit, i, &kind)) {
            continue;
        }
        SPELLEFFECTDESC* desc = NewDesc();
        desc->procIndex = i;
        desc->auraSlot = slot;
        // The record goes to the tail, so Tail() is the newest one in ApplyColorProcTint. It must
        // be linked before the dispatch: the freeze handler compares it with the head to tell
        // whether it is the first.
        m_spellProcEffects[kind].LinkNode(desc, LINK_BEFORE, nullptr);
        m_spellProcKinds |= uint16_t(1u << kind);
        NoteColorProcs();
        Dispatch(*this, kind, SPELLPROC_ADD, kit, desc, spell, i);
    }
}

/// Removes the procedures of an aura slot (-1: the channel); the slot's
/// kit animation goes back to standing.
void CGUnit_C::RemoveSpellProcAuraEffect(int32_t slot) {
    const SpellVisualKitRec* kit = nullptr;
    if (slot == -1) {
        // The local copy carries the kit on while the field is emptied, so a second removal of the
        // channel finds no kit and does nothing.
        kit = m_channelProcKit;
        m_channelProcKit = nullptr;
    } else if (slot >= 0 && uint32_t(slot) < UNIT_AURA_SLOTS) {
        kit = AuraKit(uint32_t(slot));
        m_auraEffects[slot] = nullptr;
        if (kit != nullptr && kit->m_AnimID != 0) {
            if (IsAnimationId(kit->m_AnimID)) {
                for (int b = 0; b < 4; ++b) {
                    if (m_currentAnims[b] == kit->m_AnimID) {
                        m_currentAnims[b] = 0;
                    }
                }
            }
            PlayMovementAnim();
        }
    }
    if (kit != nullptr) {
        RemoveSpellEffectProcDesc(kit, slot);
    }
}

/// Sends "remove" to every live record of the kit's procedures in a slot.
void CGUnit_C::RemoveSpellEffectProcDesc(const SpellVisualKitRec* kit, int32_t slot) {
    for (int32_t i = 0; i < 4; ++i) {
        int32_t kind = 0;
        if (!KitKind(kit, i, &kind)) {
            continue;
        }
        SPELLEFFECTLIST& list = m_spellProcEffects[kind];
        for (SPELLEFFECTDESC* d = list.Head(); d != nullptr;) {
            SPELLEFFECTDESC* next = list.Next(d);
            // A nonzero end marks a record that is already fading out. Skipping it keeps a second
            // removal from restarting the fade. The handler may free d at once, which is why the
            // next record was taken beforehand.
            if (d->auraSlot == slot && d->procIndex == i && d->end == 0) {
                Dispatch(*this, kind, SPELLPROC_REMOVE, kit, d, 0, i);
            }
            d = next;
        }
    }
}

/// The kit's procedures that act once: eclipse, lightning, flash.
void CGUnit_C::MaybeAddSpellProcOneShotEffects(int32_t spell, const SpellVisualKitRec* kit) {
    if (kit == nullptr) {
        return;
    }
    const UNITEFFECTIMPORTS& imports = UnitEffectImports();
    for (int32_t i = 0; i < 4; ++i) {
        switch (kit->m_charProc[i]) {
            case SPELL_PROCEDURE_ECLIPSE:
                if (imports.eclipse != nullptr) {
                    imports.eclipse(ColorParam(kit->m_charParamZero[i]), kit->m_charParamOne[i], spell);
                }
                break;
            case SPELL_PROCEDURE_LIGHTNING:
                if (imports.getLightning != nullptr) {
                    // No output array is passed, so no record keeps these bolts; the chain
                    // handler, in contrast, stores up to three in its own.
                    imports.getLightning(this, ByteParam(kit->m_charParamZero[i]), ByteParam(kit->m_charParamOne[i]),
                                         false, spell, m_chainSpellTargets.Ptr(), m_chainSpellTargets.Count(), nullptr,
                                         0);
                }
                break;
            case SPELL_PROCEDURE_FLASH:
                m_flashStart = Deadline(EventGetTime());
                m_flashColor = ColorParam(kit->m_charParamZero[i]).value;
                m_flashDuration = MsParam(kit->m_charParamTwo[i]);
                break;
            default: break;
        }
    }
}

/// Keeps the targets of the unit's chain spell until its lightning is made.
void CGUnit_C::MaybeSaveChainSpellTargets(int32_t spell, const uint64_t* targets, uint32_t count) {
    // The spell id is kept beside the targets so that the chain handler can tell whether they
    // belong to the spell being added. The old targets go first, so a null or empty list leaves
    // none behind.
    m_chainSpell = spell;
    m_chainSpellTargets.SetCount(0);
    if (count > UNIT_MAX_CHAIN_TARGETS) {
        count = UNIT_MAX_CHAIN_TARGETS;  // the spell message's list, bounded
    }
    if (targets != nullptr && count != 0) {
        m_chainSpellTargets.Add(count, targets);
    }
}

void CGUnit_C::SpellProcChainHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                     int32_t spell, int32_t procIndex) {
    if (desc == nullptr) {
        return;
    }
    if (action == SPELLPROC_ADD) {
        desc->end = 0;
        const uint64_t* targets = nullptr;
        uint32_t count = 0;
        uint64_t channelTarget = GetUnitGUID(UNIT_FIELD_CHANNEL_OBJECT);
        // Saved targets win when they belong to this spell; otherwise the channel spell falls back
        // to its one channel object. With neither, count stays 0 and the record lives on without
        // lightning.
        if (spell == m_chainSpell && m_chainSpellTargets.Count() != 0) {
            targets = m_chainSpellTargets.Ptr();
            count = m_chainSpellTargets.Count();
        } else if (spell == int32_t(m_unit[UNIT_CHANNEL_SPELL]) && channelTarget != 0) {
            targets = &channelTarget;
            count = 1;
        }
        if (count != 0 && kit != nullptr && UnitEffectImports().getLightning != nullptr) {
            // A slot that the import leaves unfilled must be null, because ClearLightning releases
            // whatever is not.
            for (void*& bolt : desc->lightning) {
                bolt = nullptr;
            }
            UnitEffectImports().getLightning(
                this, ByteParam(kit->m_charParamZero[procIndex]), ByteParam(kit->m_charParamOne[procIndex]),
                ByteParam(kit->m_charParamTwo[procIndex]) != 0, spell, targets, count, desc->lightning, 3);
        }
        // The targets are dropped after each add, used or not, so a later chain procedure cannot
        // pick them up.
        m_chainSpellTargets.Clear();
    } else if (action == SPELLPROC_REMOVE) {
        FreeDesc(m_spellProcEffects[SPELL_PROCEDURE_CHAINEFFECT], desc);
    }
}

// Keeps the tint records that ApplyColorProcTint blends from. Removal only sets a deadline: the
// record stays linked while it fades, and a later update frees it.
void CGUnit_C::SpellProcColorHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                     int32_t, int32_t procIndex) {
    const uint32_t now = EventGetTime();
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_COLOR];
    if (action == SPELLPROC_ADD && desc != nullptr && kit != nullptr) {
        desc->color = ColorParam(kit->m_charParamZero[procIndex]);
        desc->start = desc->fadeInEnd = now;
        const float pulses = kit->m_charParamOne[procIndex];
        // Two pulses give 1000 / 2 = 500 ms from full weight to none. Zero, NaN and infinity mean
        // a steady tint.
        desc->pulse = (pulses != 0.0f && std::isfinite(pulses)) ? 1000.0f / pulses : 0.0f;
        desc->fadeOutStart = desc->end = 0;
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        desc->fadeOutStart = now;
        // A parameter of 0.5 fades for 500 ms. With 0, or without a kit, the deadline is now, and
        // the first update with a later clock frees the record.
        desc->end = Deadline(now + (kit != nullptr ? MsParam(kit->m_charParamTwo[procIndex]) : 0));
    } else if (action == SPELLPROC_REENABLE || action == SPELLPROC_UPDATE) {
        ExpireDescs(list, now);
        NoteColorProcs();
    }
}

void CGUnit_C::SpellProcScaleHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                     int32_t, int32_t procIndex) {
    const uint32_t now = EventGetTime();
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_SCALE];
    if (action == SPELLPROC_ADD && desc != nullptr && kit != nullptr) {
        desc->start = now;
        desc->fadeInEnd = now + kScaleFadeIn;
        desc->fadeOutStart = desc->end = 0;
        desc->pulse = 0.0f;
        desc->scale = kit->m_charParamZero[procIndex];
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        desc->fadeOutStart = now;
        desc->end = Deadline(now + kScaleFadeOut);
    } else if (action == SPELLPROC_REENABLE) {
        m_scaleModifier = GetDesiredRenderScale(list, now) * MountedScale();
    } else if (action == SPELLPROC_UPDATE) {
        // Every frame with scale records, not only when one expires: the
        // eased factor is what the unit is drawn with.
        ExpireDescs(list, now);
        // Expiry must come first: when the last record goes, the product is 1 and the modifier
        // falls back to MountedScale alone. No later update would put it right, as
        // UpdateUnitEffects skips an empty list.
        m_scaleModifier = GetDesiredRenderScale(list, now) * MountedScale();
    }
}

void CGUnit_C::SpellProcEmissiveHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                        int32_t, int32_t procIndex) {
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_EMISSIVE];
    if (action == SPELLPROC_ADD && desc != nullptr && kit != nullptr) {
        // The colour is kept in the record so that removal subtracts exactly what was added here.
        desc->color = ColorParam(kit->m_charParamZero[procIndex]);
        AddEmissiveColor(desc->color);
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        // The colour is read before FreeDesc, which overwrites the record.
        RemoveEmissiveColor(desc->color);
        FreeDesc(list, desc);
    } else if (action == SPELLPROC_UPDATE) {
        ExpireDescs(list, EventGetTime());
    }
}

void CGUnit_C::SpellProcWeaponTrailHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                           int32_t, int32_t procIndex) {
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_WEAPONTRAIL];
    if (action == SPELLPROC_ADD && desc != nullptr && kit != nullptr) {
        // The alpha is masked, not clamped: 300 becomes 44.
        const uint32_t alpha = QSaturate<uint32_t>(kit->m_charParamThree[procIndex]) & 0xFFu;
        desc->color = CImVector((QSaturate<uint32_t>(kit->m_charParamZero[procIndex]) & 0x00FFFFFFu) | (alpha << 24));
        for (HMODEL__* trail : m_weaponTrails) {
            if (trail != nullptr) {
                WeaponTrailSetDrawing(reinterpret_cast<WTOBJECT*>(trail), desc->color,
                                      QSaturate<int32_t>(kit->m_charParamOne[procIndex]),
                                      QSaturate<uint32_t>(kit->m_charParamTwo[procIndex]));
            }
        }
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        FreeDesc(list, desc);
        // The records share the unit's trails, so drawing is switched off only when no record is
        // left.
        if (list.Head() == nullptr) {
            for (HMODEL__* trail : m_weaponTrails) {
                if (trail != nullptr) {
                    WeaponTrailDisableDrawing(reinterpret_cast<WTOBJECT*>(trail));
                }
            }
        }
    } else if (action == SPELLPROC_UPDATE) {
        ExpireDescs(list, EventGetTime());
    }
}

void CGUnit_C::SpellProcFishingLineHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                           int32_t, int32_t procIndex) {
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_FISHINGLINE];
    const UNITEFFECTIMPORTS& imports = UnitEffectImports();
    if (action == SPELLPROC_ADD && kit != nullptr) {
        // The records share one line: a second add leaves the present one alone, and it is
        // destroyed with the last record.
        if (m_fishingLine == nullptr && imports.fishingLineCreate != nullptr) {
            m_fishingLine = imports.fishingLineCreate(kit, GetUnitGUID(UNIT_FIELD_CHANNEL_OBJECT), GetGUID(),
                                                      ColorParam(kit->m_charParamZero[procIndex]));
        }
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        FreeDesc(list, desc);
        if (list.Head() == nullptr && m_fishingLine != nullptr) {
            if (imports.fishingLineDestroy != nullptr) {
                imports.fishingLineDestroy(m_fishingLine);
            }
            m_fishingLine = nullptr;
        }
    }
}

void CGUnit_C::SpellProcFreezeHandler(SPELLPROC_ACTION action, const SpellVisualKitRec*, SPELLEFFECTDESC* desc, int32_t,
                                      int32_t) {
    SPELLEFFECTLIST& list = m_spellProcEffects[SPELL_PROCEDURE_FREEZEANIM];
    if (action == SPELLPROC_ADD && desc != nullptr) {
        desc->end = 0;
        // Only the first record pauses the model; the pause then lasts until the list is empty, so
        // the end of one of two overlapping auras does not release it.
        if (list.Head() == desc && m_model != nullptr) {
            ModelPauseTime(m_model, 1, 0);
        }
    } else if (action == SPELLPROC_REMOVE && desc != nullptr) {
        FreeDesc(list, desc);
        if (list.Head() == nullptr) {
            if (m_model != nullptr) {
                ModelPauseTime(m_model, 0, 0);
            }
            PlayMovementAnim();
        }
    }
}

namespace {

// The model's emissive colour from the unit's totals, each channel capped at 255.
void ApplyEmissive(CGUnit_C& unit) {
    // The handle obtained here is given back by HandleClose below; the early return has none to
    // give back.
    HMODEL__* model = unit.GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    uint32_t c = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const int32_t v = unit.m_currentEmissive[i];
        c |= uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)) << (16 - 8 * i);
    }
    ModelSetEmissiveColor(model, CImVector(c), 0);
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
}

}  // namespace

// The totals stay uncapped, and only the colour sent to the model is cut to 255. Two glows of red
// 200 total 400 and show 255; when one goes, 400 - 200 leaves the right 200, where a capped total
// would leave 55.
void CGUnit_C::AddEmissiveColor(CImVector color) {
    m_currentEmissive[0] += color.r();
    m_currentEmissive[1] += color.g();
    m_currentEmissive[2] += color.b();
    ApplyEmissive(*this);
}

/// Takes a colour away from the emissive totals; a total never goes below 0.
void CGUnit_C::RemoveEmissiveColor(CImVector color) {
    const uint8_t rgb[3] = {color.r(), color.g(), color.b()};
    for (int i = 0; i < 3; ++i) {
        m_currentEmissive[i] -= rgb[i];
        if (m_currentEmissive[i] < 0) {
            m_currentEmissive[i] = 0;
        }
    }
    ApplyEmissive(*this);
}

/// c tinted toward the newest colour proc by its fade weight.
CImVector CGUnit_C::ApplyColorProcTint(CImVector c, uint32_t now) const {
    // Only the newest record tints; an older one shows again once the newer has been freed.
    const SPELLEFFECTDESC* newest = m_spellProcEffects[SPELL_PROCEDURE_COLOR].Tail();
    if (newest == nullptr) {
        return c;
    }
    float weight = 255.0f * DescWeight(*newest, now);
    if (weight > 255.999f) {
        weight = 255.999f;
    }
    return CImVector::Blend255RGB(c, newest->color, uint8_t(std::floor(weight)));
}

/// Per frame: every kind in use gets its update. The kinds' bits spare a
/// unit without procedures a look at each list; a kind whose list has
/// emptied loses its bit here.
void CGUnit_C::UpdateUnitEffects(uint32_t) {
    // The loop ends as soon as no bit is left. A list emptied by its own update keeps its bit
    // until the next call, which clears it without a dispatch.
    for (int32_t kind = 0; kind < NUM_SPELL_PROCEDURES && m_spellProcKinds != 0; ++kind) {
        if (!(m_spellProcKinds & (1u << kind))) {
            continue;
        }
        if (m_spellProcEffects[kind].Head() == nullptr) {
            m_spellProcKinds &= uint16_t(~(1u << kind));
        } else if (HasHandler(kind)) {
            Dispatch(*this, kind, SPELLPROC_UPDATE, nullptr, nullptr, 0, 0);
        }
    }
}

// The time passed on is not used: the handlers that need a clock read EventGetTime themselves.
void CGUnit_C::PreRender(uint32_t time, float) { UpdateUnitEffects(time); }

/// Back in range: every kind in use hears of it.
void CGUnit_C::ReenableSpellProcEffects() {
    for (int32_t kind = 0; kind < NUM_SPELL_PROCEDURES; ++kind) {
        // A bit can outlast its list until the next update, so the head is tested too.
        if ((m_spellProcKinds & (1u << kind)) && HasHandler(kind) && m_spellProcEffects[kind].Head() != nullptr) {
            Dispatch(*this, kind, SPELLPROC_REENABLE, nullptr, nullptr, 0, 0);
        }
    }
}

/// Frees every record, the fishing line and the chain targets of the unit.
void CGUnit_C::ClearSpellProcEffects() {
    for (SPELLEFFECTLIST& list : m_spellProcEffects) {
        // FreeDesc unlinks the head, which is what moves the loop on. The records go at once, with
        // no remove action and no fade.
        while (SPELLEFFECTDESC* d = list.Head()) {
            FreeDesc(list, d);
        }
    }
    if (m_fishingLine != nullptr) {
        if (UnitEffectImports().fishingLineDestroy != nullptr) {
            UnitEffectImports().fishingLineDestroy(m_fishingLine);
        }
        m_fishingLine = nullptr;
    }
    m_spellProcKinds = 0;
    m_chainSpellTargets.Clear();
    m_channelProcKit = nullptr;
    for (int i = 0; i < 3; ++i) {
        m_currentEmissive[i] = 0;
    }
    NoteColorProcs();
}

/// The procedure pool's records go back at the end of the game.
void UnitProcEffectsShutdown() { DescPool().Clear(__FILE__, __LINE__); }
