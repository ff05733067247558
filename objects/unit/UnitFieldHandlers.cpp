// The unit's field-change handlers: health (death and revival), unit flags,
// visibility, NPC flags and quest-giver icons, dynamic flags and the
// channelled spell; and their registration for every unit.

#include <cstring>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/combat/CombatLog.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/PlayerNames.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"

namespace {

constexpr float kLowHealth = 0.2f;

// Script events the handlers raise, by slot; the unit ones for every unit
// token naming the unit.
enum : uint32_t {
    EVENT_UNIT_HEALTH = 14,
    EVENT_UNIT_FACTION = 27,
    EVENT_UNIT_AURA = 39,
    EVENT_UNIT_PVP_UPDATE = 160,
    EVENT_PLAYER_REGEN_DISABLED = 167,
    EVENT_PLAYER_REGEN_ENABLED = 168,
    EVENT_PLAYER_ALIVE = 244,
    EVENT_LOCALPLAYER_PET_RENAMED = 301,
    EVENT_PET_ATTACK_START = 304,
    EVENT_PET_ATTACK_STOP = 305,
};
constexpr uint32_t kTutorialLootable = 6;
constexpr uint32_t kTutorialPvP = 31;
// A channel of this kind (second attribute word) keeps the caster on its
// target: the auto-interaction tracks it.
constexpr uint32_t kSpellAttrExTrackTarget = 0x4000;

void SendGUID(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id).Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

constexpr int32_t kSpellFailedTargetsDead = 81;

bool IsActive(const CGUnit_C& unit) { return unit.GetGUID() == ClntObjMgrGetActivePlayer(); }

// The action bar and the spell book check again which spells may be cast.
void RefreshUsability() {
    GameUIRefresh(GAMEUIREFRESH_ACTIONBAR_SELECTION);
    GameUIRefresh(GAMEUIREFRESH_SPELLBOOK_SELECTION);
}

// Whether the active player controls the unit: its charmer, or its summoner
// while nobody charms it.
bool ControlledByActivePlayer(const CGUnit_C& unit) {
    uint64_t controller = unit.GetUnitGUID(UNIT_FIELD_CHARMEDBY);
    if (controller == 0) {
        controller = unit.GetUnitGUID(UNIT_FIELD_SUMMONEDBY);
    }
    return controller != 0 && controller == ClntObjMgrGetActivePlayer();
}

// The name colour and the faction event of the unit's summon and charm.
void RefreshControlledFactions(const CGUnit_C& unit) {
    for (uint32_t field : {uint32_t(UNIT_FIELD_SUMMON), uint32_t(UNIT_FIELD_CHARM)}) {
        const uint64_t guid = unit.GetUnitGUID(field);
        if (guid == 0) {
            continue;
        }
        if (CGUnit_C* other = UnitFromGUID(guid)) {
            other->UpdateUnitNameColor();
        }
        GameUISendUnitSignal(guid, EVENT_UNIT_FACTION);
    }
}

// Visible-object walker: the name colour of every other player's unit.
int PVPStatusUpdateProc(uint64_t guid, void* param) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit != nullptr && unit != param && unit->IsPlayerControlled()) {
        unit->UpdateUnitNameColor();
    }
    return 1;
}

uint32_t Previous32(const void* previous) {
    uint32_t v = 0;
    std::memcpy(&v, previous, 4);
    return v;
}

uint8_t Previous8(const void* previous) {
    uint8_t v = 0;
    std::memcpy(&v, previous, 1);
    return v;
}

// The interaction icon models, loaded at module start.
struct InteractIcon {
    HMODEL__* model;
    const char* file;
};
InteractIcon s_interactIconModelInfo[INTERACTICON_NUMITEMS] = {
    {nullptr, nullptr},
    {nullptr, "Interface\\Buttons\\TalkToMe.mdx"},
    {nullptr, "Interface\\Buttons\\TalkToMeQuestion_Grey.mdx"},
    {nullptr, "Interface\\Buttons\\TalkToMeGrey.mdx"},
    {nullptr, "Interface\\Buttons\\TalkToMeGreen.mdx"},
    {nullptr, "Interface\\Buttons\\TalkToMeBlue.mdx"},
    {nullptr, "Interface\\Buttons\\TalkToMeQuestionMark.mdx"},
};
// The icon of each quest-giver status.
constexpr uint32_t s_questStatusIcons[QUEST_GIVER_NUMITEMS] = {0, 3, 0, 2, 1, 6};

// The icon of a status; a status past the table (a malformed one) has none.
uint32_t StatusIcon(int32_t status) {
    return (status >= 0 && status < int32_t(QUEST_GIVER_NUMITEMS)) ? s_questStatusIcons[status] : 0;
}

// One registration of the unit's handlers.
struct UnitHandlerRow {
    uint32_t block;
    uint32_t offset;  // bytes within the block
    uint32_t length;
    MIRRORHANDLER handler;
    HANDLER_PRIORITY priority;
};

}  // namespace

/// Loads (1) or releases (0) the interaction icon models; a client
/// without a graphics device (a headless one) shows none. The icons have
/// their own two sequences (unlit, lit), not a unit's animation list, and
/// a file that fails shows the default model; their messages go nowhere.
void ClearQuestIconHandles(int load) {
    static const char* const kIconSequences[] = {"stand", "StandHigh"};
    load = load && g_theGxDevicePtr != nullptr;
    for (InteractIcon& icon : s_interactIconModelInfo) {
        if (icon.model != nullptr) {
            HandleClose(reinterpret_cast<HOBJECT__*>(icon.model));
            icon.model = nullptr;
        }
        if (load && icon.file != nullptr) {
            CModelCreate create = {};
            create.loadFlags = MODEL_LOAD_DEFAULT_MODEL | MODEL_LOAD_ANIM_BLENDING | MODEL_LOAD_SEQUENCE_NAMES;
            create.sequenceNames = kIconSequences;
            create.numSequenceNames = 2;
            CStatus unreported;
            icon.model = ModelCreate(icon.file, &create, &unreported);
        }
    }
}

/// Shows an interaction icon over the unit's head (0 shows none).
void CGUnit_C::UpdateInteractIcon(INTERACTICONTYPE icon) {
    HMODEL__* character = GetCharacterModel();
    if (m_interactIcon != nullptr) {
        if (character != nullptr) {
            ModelRemoveLink(character, 18, m_interactIcon);
            ModelRemoveLink(character, 29, m_interactIcon);
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(m_interactIcon));
        m_interactIcon = nullptr;
    }
    if (icon != INTERACTICON_NONE && icon < INTERACTICON_NUMITEMS && s_interactIconModelInfo[icon].model != nullptr &&
        character != nullptr) {
        m_interactIcon = ModelDuplicate(s_interactIconModelInfo[icon].model, 0);
        if (m_interactIcon != nullptr) {
            // The icon shows its lit sequence while the unit's name shows.
            ModelSetSequence(m_interactIcon, ShouldRenderUnitName(uint32_t(PlayerNameGetUnitNameMode())) ? 1u : 0u, 0);
            bool onMount = (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) && !(m_displayFlags & UNITSTATE_NO_LINK_29);
            ModelAddLink(character, onMount ? 29 : 18, m_interactIcon, 1.0f);
        }
    }
    if (character != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(character));
    }
}

/// A quest-giver status: the icon changes when the status's icon does; a
/// status past the table shows no icon.
void CGUnit_C::UpdateInteractIcon(QUEST_GIVER_STATUS status) {
    uint32_t icon = StatusIcon(int32_t(status));
    if (icon != StatusIcon(m_questGiverStatus)) {
        UpdateInteractIcon(INTERACTICONTYPE(icon));
    }
    m_questGiverStatus = int32_t(status) < int32_t(QUEST_GIVER_NUMITEMS) ? int32_t(status) : 0;
}

/// Low-health state: below a fifth of the maximum (a maximum of 0 reads as
/// full health), alive, not a ghost, with a blood record.
void UnitUpdateLowHealth(CGUnit_C& unit) {
    int32_t health = int32_t(unit.m_unit[UNIT_FIELD_HEALTH]);
    uint32_t maxHealth = unit.m_unit[UNIT_FIELD_MAXHEALTH];
    float ratio = maxHealth != 0 ? float(health) / float(maxHealth) : 1.0f;
    if (ratio < kLowHealth && !unit.IsDeadOrGhost() && unit.m_bloodRec != nullptr) {
        unit.m_displayFlags |= UNITSTATE_BADLY_WOUNDED;
    } else {
        unit.m_displayFlags &= ~uint32_t(UNITSTATE_BADLY_WOUNDED);
    }
}

/// Health: the low-health state, the death when it falls to 0 or below,
/// the revival when it rises above.
int UnitHealthUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    int32_t before = int32_t(Previous32(previous));
    int32_t now = int32_t(unit->m_unit[UNIT_FIELD_HEALTH]);
    unit->UpdateUnitNameColor();
    UnitUpdateLowHealth(*unit);
    unit->m_displayedHealth = now;
    GameUISendUnitSignal(guid, EVENT_UNIT_HEALTH);
    if (now < before) {
        unit->TriggerDamageFeedback();
    }
    const bool activeMover = guid == CGUnit_C::m_activeMover;
    if (now <= 0 && before > 0) {
        if (activeMover) {
            GameUIInputUpdatePlayer(EventGetTime(), 1);
        }
        unit->OnDeath();
        unit->m_combat.attackTarget = 0;
        unit->OnDeathAnimate();
        unit->CancelSpellFizzleTimer();
        if (unit->m_castingSpell != 0) {
            unit->SetCastingSpell(0, false);
        }
        // A spell waiting to land on the unit has lost its target.
        if (GameUIModalSpellTarget() == guid) {
            GameUICancelSpell(1, 1, kSpellFailedTargetsDead);
        }
        if (guid == GameUILockedTarget()) {
            GameUITarget(0, 0);
            GameUICancelAutoRepeat();
        }
        unit->ClearTrackingTarget(false, false);
    } else if (now > 0 && before <= 0) {
        if (activeMover) {
            GameUIInputUpdatePlayer(EventGetTime(), 1);
        }
        unit->m_displayFlags &= ~uint32_t(UNITSTATE_TURN_TO_VICTIM);
        unit->m_renderFlags &= ~uint32_t(UNITRENDER_DEATH_ANIM_PLAYED | UNITRENDER_DEATH_ANIM_ENDED);
        unit->StartCreatureLoopSound();
        unit->m_queuedAnim = -1;
        for (int i = 0; i < 4; ++i) {
            unit->m_currentAnims[i] = 0;
        }
        unit->PlayMovementAnim();
        if (IsActive(*unit)) {
            unit->RefreshQuestStatus();
            GameUIUnlockAllItems();
            GameUISignalEvent(EVENT_PLAYER_ALIVE);
        }
    }
    return 1;
}

/// The unit's reaction to changed unit flags.
void CGUnit_C::OnFlagChanged(uint32_t previous) {
    uint32_t flags = m_unit[UNIT_FIELD_FLAGS];
    uint32_t changed = previous ^ flags;
    bool alive = int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0;
    if ((changed & 0x400) && alive && GetGUID() != ClntObjMgrGetActivePlayer()) {
        if (IsLooting() && !(flags & 0x10000000)) {
            PlayAnimation(50);
        } else if (m_currentAnims[0] == 50) {
            // The looting pose runs backwards to its start.
            PlayAnimation(50);
            if (m_model != nullptr) {
                ModelSetTimeScale(m_model, -1.0f, 0);
                ModelForceCurrentSequenceTime(m_model, 0x7FFFFFFF, 0);
            }
        }
    }
    const bool active = IsActive(*this);
    if (active && (changed & (0x4 | 0x400000 | 0x800000))) {
        const bool controlled = IsClientControlled();
        GameUIOnClientControlChanged(controlled ? 1 : 0);
        if (controlled) {
            SetActiveMover(GetGUID());
        }
    }
    if (active && (changed & 0x40000)) {
        GameUIInputUpdatePlayer(EventGetTime(), 1);
    }
    if (active && (changed & 0x20000)) {
        RefreshUsability();
    }
    if (changed & 0x200000) {
        OnDisarmChanged();
    }
    if (changed & 0x4000) {
        GameUISendUnitSignal(GetGUID(), EVENT_UNIT_HEALTH);
        if (flags & 0x4000) {
            CGUnit_C* player = GetGUID() == GameUILockedTarget() ? UnitFromGUID(ClntObjMgrGetActivePlayer()) : nullptr;
            if (player != nullptr && player->CombatModeOn()) {
                player->CombatModeLeave();
            }
            KillCreatureLoopSound();
            KillSpellLoopedSound(-1);
            PlayUnitSound(4, 0);
            if (!UnitAnimIsDeathPose(UnitRootAnim(*this))) {
                PlayAnimation((m_move.m_moveFlags & MOVEFLAG_SWIMMING) ? 131 : 1);
                m_queuedAnim = -1;
            }
            OnDeathShown();
        } else if (alive) {
            StartCreatureLoopSound();
            for (int i = 0; i < 4; ++i) {
                if (m_currentAnims[i] >= 0 && UnitAnimIsDeathPose(uint32_t(m_currentAnims[i]))) {
                    m_currentAnims[i] = 0;
                }
            }
            PlayMovementAnim();
        }
    }
    if (changed & 0x80) {
        UpdateUnitNameColor();
        GameUISendUnitSignal(GetGUID(), EVENT_UNIT_FACTION);
    }
    if (changed & 0x1000) {
        UpdateUnitNameColor();
        GameUISendUnitSignal(GetGUID(), EVENT_UNIT_PVP_UPDATE);
        GameUISendUnitSignal(GetGUID(), EVENT_UNIT_FACTION);
        RefreshControlledFactions(*this);
        if (active) {
            if (flags & 0x1000) {
                GameUITriggerTutorial(kTutorialPvP);
            }
            ClntObjMgrEnumVisibleObjects(PVPStatusUpdateProc, this);
        }
    }
    if (active && (changed & 0x80000)) {
        RefreshUsability();
        GameUISignalEvent((flags & 0x80000) ? EVENT_PLAYER_REGEN_DISABLED : EVENT_PLAYER_REGEN_ENABLED);
    }
    if ((changed & 0x800) && ControlledByActivePlayer(*this)) {
        GameUISignalEvent((flags & 0x800) ? EVENT_PET_ATTACK_START : EVENT_PET_ATTACK_STOP);
    }
    if (active && (changed & 0x100000)) {
        if ((flags & 0x100000) != 0) {
            ClearTrackingTarget(false, false);
        } else {
            GameUIChatZoneUpdate();
        }
    }
    if (changed & 0x4000000) {
        GameUIUnitTooltipUpdate(GetGUID());
    }
    if (changed & 0x8000000) {
        GameUISendUnitSignal(GetGUID(), EVENT_UNIT_AURA);
    }
    if (changed & 0x40000000) {
        OnSheatheChanged();
    }
}

int UnitFlagUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid); unit != nullptr && previous != nullptr) {
        unit->OnFlagChanged(Previous32(previous));
    }
    return 1;
}

int UnitVisFlagUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    uint8_t changed = Previous8(previous) ^ FieldByte(unit->m_unit, UNIT_FIELD_BYTES_1, 3);
    if (changed & 0x2) {
        unit->PlayMovementAnim();
    }
    if (changed & 0x3) {
        unit->DoFade(unit->GetDisplayOpacity(), 1000);
        unit->UpdateUnitNameText();
    }
    if ((changed & 0x2) && IsActive(*unit)) {
        RefreshUsability();
    }
    return 1;
}

/// A pet's loyalty rose or fell: its two effects and the combat log's line.
int PetLoyaltyUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    const bool gain = FieldByte(unit->m_unit, UNIT_FIELD_BYTES_1, 1) > Previous8(previous);
    const UNITEFFECT base = gain ? UNITEFFECT_LOYALTY_UP_BASE : UNITEFFECT_LOYALTY_DOWN_BASE;
    const UNITEFFECT head = gain ? UNITEFFECT_LOYALTY_UP_HEAD : UNITEFFECT_LOYALTY_DOWN_HEAD;
    UnitEffectOneShotByEffect(base, guid, nullptr, 0.0f, 1.0f, false);
    UnitEffectOneShotByEffect(head, guid, nullptr, 0.0f, 1.0f, false);
    UnitCombatLogPetLoyalty(gain);
    return 1;
}

/// NPC flags: the quest-giver and flight-master icons go with their flags.
void CGUnit_C::NPCFlagChanged(uint32_t previous) {
    uint32_t changed = previous ^ m_unit[UNIT_NPC_FLAGS];
    const uint32_t flags = m_unit[UNIT_NPC_FLAGS];
    const CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer());
    if ((changed & 0x1) && !(flags & 0x1) && GameUIGossipNpc() == GetGUID()) {
        GameUISetGossip(0);
    }
    if (changed & 0x2) {
        if (StatusIcon(m_questGiverStatus) != 0) {
            UpdateInteractIcon(INTERACTICON_NONE);
        }
        m_questGiverStatus = 0;
        if ((flags & 0x2) && player != nullptr) {
            SendGUID(CMSG_QUESTGIVER_STATUS_QUERY, GetGUID());
        }
        if (!(flags & 0x2) && GetGUID() != 0) {
            if (CGUnit_C* active = UnitFromGUID(ClntObjMgrGetActivePlayer())) {
                active->OnQuestGiverGone(GetGUID());
            }
        }
    }
    if (changed & 0x8) {
        if (m_interactIcon != nullptr) {
            UpdateInteractIcon(INTERACTICON_NONE);
        }
        if ((flags & 0x8) && player != nullptr && UnitReaction(player) >= 2) {
            SendGUID(CMSG_TAXINODE_STATUS_QUERY, GetGUID());
        }
        // A unit that stops being a flight master closes its flight map.
        if (!(flags & 0x8) && GetGUID() != 0 && GameUITaxiMapUnit() == GetGUID()) {
            GameUICloseTaxiMap();
        }
    }
    if ((changed & 0x80) && !(flags & 0x80) && GameUIBanker() == GetGUID()) {
        GameUISetBanker(0);
    }
    // A trainer that stops training closes the trainer window open on it.
    if ((changed & 0x10) && (m_unit[UNIT_NPC_FLAGS] & 0x10) == 0 && GetGUID() != 0 &&
        GameUIInteractTarget() == GetGUID()) {
        GameUISetTrainer(0, 0);
    }
}

int NPCFlagsHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid); unit != nullptr && previous != nullptr) {
        unit->NPCFlagChanged(Previous32(previous));
    }
    return 1;
}

/// Lootable marks the unit for the loot sparkle, or takes it away.
int DynamicFlagsChangeHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr) {
        return 1;
    }
    uint32_t flags = unit->m_unit[UNIT_DYNAMIC_FLAGS];
    if ((Previous32(previous) ^ flags) & 0x1) {
        unit->m_displayFlags = (flags & 0x1) ? (unit->m_displayFlags | UNITSTATE_LOOT_ART)
                                             : (unit->m_displayFlags & ~uint32_t(UNITSTATE_LOOT_ART));
        if (flags & 0x1) {
            GameUITriggerTutorial(kTutorialLootable);
        } else {
            UnitEffectRemoveLootArt(guid);
        }
    }
    return 1;
}

/// A channelled spell starts its loop animation; its end returns the unit
/// to moving or standing.
void CGUnit_C::OnChannelSpellChanged(uint32_t previous) {
    // unit effects: the previous channel's models and procs go
    if (previous != 0) {
        for (int32_t a = 0; a < NUM_UNITEFFECTATTACHPOINTS; ++a) {
            const UNITATTACHMENT& slot = m_attachments[a];
            if ((slot.model != nullptr || slot.worldObject != nullptr) && slot.kind == previous) {
                RemoveAuraVisual(UNITEFFECTATTACHPPOINT(a));
            }
        }
        RemoveSpellProcAuraEffect(-1);
    }
    if (m_unit[UNIT_CHANNEL_SPELL] != 0) {
        InitializeChannelVisuals();
        return;
    }
    if (m_castAnim >= 1 && IsAnimationId(m_castAnim)) {
        for (int i = 0; i < 4; ++i) {
            if (m_currentAnims[i] == m_castAnim) {
                m_currentAnims[i] = 0;
            }
        }
    }
    PlayMovementAnim();
    if (IsActivePlayer() && TrackType() == 1) {
        const SpellRec* spell = g_spellDB.GetRecord(int32_t(previous));
        if (spell != nullptr && (uint32_t(spell->m_AttributesEx) & kSpellAttrExTrackTarget)) {
            ClearTrackingTarget(false, false);
        }
    }
    RefreshAuraVisuals();
    KillSpellLoopedSound(int32_t(previous));
}

/// The channel's animation from the spell's channel kit.
void CGUnit_C::InitializeChannelVisuals() {
    const SpellRec* spell = g_spellDB.GetRecord(int32_t(m_unit[UNIT_CHANNEL_SPELL]));
    if (spell == nullptr) {
        return;
    }
    if (CanAutoInteract() && IsActivePlayer() && (uint32_t(spell->m_AttributesEx) & kSpellAttrExTrackTarget)) {
        for (uint32_t i = 0; i < m_chainSpellTargets.Count(); ++i) {
            if (m_chainSpellTargets[i] != GetGUID()) {
                SetTrackingTarget(m_chainSpellTargets[i], 1);
                break;
            }
        }
    }
    const SpellVisualRec* visual = spell != nullptr ? g_spellVisualDB.GetRecord(spell->m_SpellVisualID) : nullptr;
    const SpellVisualKitRec* kit = visual != nullptr ? g_spellVisualKitDB.GetRecord(visual->m_ChannelKit) : nullptr;
    // unit effects: the channel kit's procs and models
    if (kit != nullptr) {
        AddSpellProcAuraEffect(-1, kit);
        const int32_t points[7][2] = {
            {UNITEFFECT_ATTACHBASE, kit->m_EffectPoint0},      {UNITEFFECT_ATTACHNONE, kit->m_EffectPoint4},
            {UNITEFFECT_ATTACHHEAD, kit->m_EffectPoint1},      {UNITEFFECT_ATTACHLEFTHAND, kit->m_EffectPoint2},
            {UNITEFFECT_ATTACHRIGHTHAND, kit->m_EffectPoint3}, {UNITEFFECT_ATTACHCHEST, kit->m_EffectPoint6},
            {UNITEFFECT_ATTACHBREATH, kit->m_EffectPoint5}};
        for (const auto& p : points) {
            MaybeAttachAura(UNITEFFECTATTACHPPOINT(p[0]), uint32_t(p[1]), uint32_t(spell->m_ID),
                            spell->m_VisualPriority);
        }
        PlaySpellLoopedSound(kit->m_SoundID, spell->m_ID);
    }
    if (kit != nullptr && IsAnimationId(kit->m_AnimID)) {
        m_castAnim = kit->m_AnimID;
        PlayAnimation(uint32_t(kit->m_AnimID));
    }
}

int ChannelSpellChangeHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid); unit != nullptr && previous != nullptr) {
        unit->OnChannelSpellChanged(Previous32(previous));
    }
    return 1;
}

/// The display id changed: the display is rebuilt, and its model's
/// sequence ends reach the unit.
int DisplayIDUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        unit->UpdateDisplayInfo();
        UnitInstallAnimEnd(*unit);
    }
    return 1;
}

/// Every model the unit shows as its body reports its sequence ends.
void UnitInstallAnimEnd(CGUnit_C& unit) {
    if (HMODEL__* model = unit.GetCharacterModel()) {
        ModelSetSeqFinishedHandler(model, CGUnit_C::SequenceEndHandler, &unit);
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

/// Entry s of the virtual item displays changed: the unit wears the item.
int VirtualItemMirrorHandler(uint64_t guid, uint32_t offset, uint32_t, const void*, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit != nullptr && offset >= 4 * UNIT_VIRTUAL_ITEM_SLOT_DISPLAY) {
        unit->OnVirtualItemChanged((offset - 4 * UNIT_VIRTUAL_ITEM_SLOT_DISPLAY) / 4);
    }
    return 1;
}

/// A new level: the level-up effect, the player's own reaction and the
/// name plate's level.
int UnitLevelUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || previous == nullptr || Previous32(previous) == unit->m_unit[UNIT_FIELD_LEVEL]) {
        return 1;
    }
    UnitEffectOneShotByEffect(UNITEFFECT_LEVEL_UP, guid, nullptr, 0.0f, 1.0f, false);
    unit->OnLevelChange();
    GameUINamePlateUpdateLevel(guid);
    return 1;
}

/// A creature's entry changed: its record (and so its name) is asked for.
int UnitModeUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr || object->GetType() != (TYPE_OBJECT | TYPE_UNIT)) {
        return 1;
    }
    auto* unit = static_cast<CGUnit_C*>(object);
    const int32_t entry = int32_t(unit->m_objectData[OBJECT_FIELD_ENTRY]);
    if (CreatureStats_C* stats = g_creatureDBCache.GetRecord(entry, guid, CGUnit_C::CreatureQueryCallback, nullptr)) {
        unit->m_creatureStats = stats;
        unit->UpdateUnitNameText();
        if (PlayerNameImports().unitNameUpdate != nullptr) {
            PlayerNameImports().unitNameUpdate(guid);
        }
    }
    return 1;
}

/// A new faction: the name colours of the unit, its summon and its charm.
int UnitFactionUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        unit->UpdateUnitNameColor();
        RefreshControlledFactions(*unit);
    }
    return 1;
}

/// A new charmer or summoner: the name is made again in its new colour.
int UnitCharmedUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    if (CGUnit_C* unit = UnitFromGUID(guid)) {
        unit->UpdateUnitNameText();
        unit->UpdateUnitNameColor();
        GameUISendUnitSignal(guid, EVENT_UNIT_FACTION);
    }
    return 1;
}

/// A pet was renamed: its cached name goes and is asked for again.
int PetNameChangeHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr) {
        return 1;
    }
    if (const uint32_t petNumber = unit->m_unit[UNIT_FIELD_PETNUMBER]; petNumber != 0) {
        g_petNameCache.Invalidate(int32_t(petNumber));
    }
    unit->GetUnitName();
    if (ControlledByActivePlayer(*unit)) {
        GameUISignalEvent(EVENT_LOCALPLAYER_PET_RENAMED);
    }
    return 1;
}

/// A new target: the head turns toward it, or the strafe twist is renewed;
/// the active player follows its local target instead.
int TargetMirrorHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit != nullptr && !unit->IsActivePlayer()) {
        unit->UpdateTargetFacing();
    }
    return 1;
}

namespace {

// Every unit's handlers, in registration order; the aura words (one
// registration each) come after the virtual items.
const UnitHandlerRow kUnitHandlers[] = {
    {ID_UNIT, 4 * UNIT_FIELD_TARGET, 8, TargetMirrorHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_VIRTUAL_ITEM_SLOT_DISPLAY, 4, VirtualItemMirrorHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * (UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 1), 4, VirtualItemMirrorHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * (UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 2), 4, VirtualItemMirrorHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, UnitLevelUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_OBJECT, 4 * OBJECT_FIELD_ENTRY, 4, UnitModeUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, UnitHealthUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, UnitFlagUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_BYTES_1 + 3, 1, UnitVisFlagUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_BYTES_1 + 1, 1, PetLoyaltyUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_MOUNTDISPLAYID, 4, MountDisplayIDUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_FACTIONTEMPLATE, 4, UnitFactionUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_CHARMEDBY, 16, UnitCharmedUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_DISPLAYID, 4, DisplayIDUpdateHandler, HANDLER_PRIORITY_HIGH},
    {ID_UNIT, 4 * UNIT_FIELD_BYTES_1, 1, StandStateUpdateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_NPC_FLAGS, 4, NPCFlagsHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_NPC_EMOTESTATE, 4, EmoteStateHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_FIELD_PET_NAME_TIMESTAMP, 4, PetNameChangeHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_DYNAMIC_FLAGS, 4, DynamicFlagsChangeHandler, HANDLER_PRIORITY_LOW},
    {ID_UNIT, 4 * UNIT_CHANNEL_SPELL, 4, ChannelSpellChangeHandler, HANDLER_PRIORITY_LOW},
};

}  // namespace

/// Registers the unit's field-change handlers for every unit.
void MirrorHandlerInitialize() {
    constexpr size_t kBeforeAuras = 4;  // the target and the three virtual items
    size_t i = 0;
    for (const UnitHandlerRow& row : kUnitHandlers) {
        if (i++ == kBeforeAuras) {
            // aura visuals: one registration per aura word
            for (uint32_t slot = 0; slot < UNIT_AURA_SLOTS; ++slot) {
                ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * (UNIT_FIELD_AURA + slot), 4, AuraMirrorHandler, nullptr,
                                               HANDLER_PRIORITY_HIGH);
            }
        }
        ClntObjMgrSetTypeMirrorHandler(row.block, row.offset, row.length, row.handler, nullptr, row.priority);
    }
}

void MirrorHandlerShutdown() {
    for (const UnitHandlerRow& row : kUnitHandlers) {
        ClntObjMgrUnsetTypeMirrorHandler(row.block, row.offset, row.handler, nullptr);
    }
    for (uint32_t slot = 0; slot < UNIT_AURA_SLOTS; ++slot) {
        ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * (UNIT_FIELD_AURA + slot), AuraMirrorHandler, nullptr);
    }
}
