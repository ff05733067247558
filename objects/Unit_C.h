#ifndef OBJECTS_UNIT_C_H
#define OBJECTS_UNIT_C_H

// CGUnit_C: creatures, pets and the base of every player. It holds the
// unit's field words, its per-word handler lists and its movement record;
// the display, animation, sound, effect and combat modules that the unit
// drives join this one class as they are built (their members are in the
// table below already, at their initial values).

#include <cstdint>

#include "objects/Object_C.h"

struct CreatureStats_C;
struct CreatureDisplayInfoRec;
struct CreatureModelDataRec;
struct FactionTemplateRec;

// The melee combat state of a unit.
struct CCombat {
    uint64_t    attackTarget = 0;

    //                  interface
    void        SetClientInitData(const CClientObjCreate& create) { attackTarget = create.attackTarget; }
};

// One attachment slot: an effect model linked to the character model, or a
// world object.
struct UNITATTACHMENT {
    uint32_t    kind = 0;
    uint32_t    id = 0;
    HMODEL__*   model = nullptr;
    CMapEntity* worldObject = nullptr;
};

constexpr uint32_t UNIT_ATTACHMENT_SLOTS = 12;
constexpr uint32_t UNIT_AURA_SLOTS = 56;
constexpr uint32_t UNIT_SPELL_EFFECT_KINDS = 14;

// Unit state flags.
enum : uint32_t {
    UNITSTATE_TURN_TO_VICTIM = 0x1, UNITSTATE_ROUND_SAVED = 0x2, UNITSTATE_BADLY_WOUNDED = 0x8,
    UNITSTATE_TEMP_CHAR_MODEL = 0x10, UNITSTATE_LOOT_ART = 0x40,
};

// Unit reaction: what the reaction rules ask of the game UI and the
// reputation panel, handed over by the layer that owns them. Every entry may
// be null: nobody is a party member, every standing counts as 0 (neutral)
// and no faction is at war.
struct UNITREACTIONIMPORTS {
    bool        (*isPartyMember)(uint64_t guid);
    // Reaction 0 to 6 from the active player's standing with a faction.
    int32_t     (*getFactionStandingReaction)(int32_t factionId);
    bool        (*isAtWar)(int32_t factionId);
};

// Unit reaction: copies the table; null clears it.
void        UnitReactionSetImports(const UNITREACTIONIMPORTS* imports);

class CGUnit_C : public CGObject_C {
public:
    //                  interface
                        CGUnit_C(uint32_t time, const CClientObjCreate* create,
                                 const CGObjectStorage& storage);
                        ~CGUnit_C();
    void                PostInit(uint32_t time, const CClientObjCreate& create);
    // A create block for a unit that exists already.
    void                SetClientInitData(uint32_t time, const CClientObjCreate& create, bool activePlayer);
    // A movement block.
    void                UpdateMoveInfo(uint32_t time, const CClientMoveUpdate& update);
    void                UpdateWorldObject() override;
    void                Disable() override;
    NVeltrax::C3Vector  GetPosition() const override { return m_move.GetPosition(); }
    float               GetFacing() const override { return m_move.GetFacing(); }
    float               GetDisplayFacing() const { return m_displayFacing; }
    const char*         GetModelFileName() const override;

    uint32_t            GetUnitField(uint32_t index) const { return m_unit[index]; }
    uint64_t            GetUnitGUID(uint32_t index) const { return FieldGUID(m_unit, index); }
    uint64_t            GetCharmedBy() const { return GetUnitGUID(UNIT_FIELD_CHARMEDBY); }
    uint64_t            GetCreatedBy() const { return GetUnitGUID(UNIT_FIELD_CREATEDBY); }
    uint64_t            GetOwnerGUID() const;
    uint32_t            GetUnitFlags() const { return m_unit[UNIT_FIELD_FLAGS]; }
    bool                IsPossessed() const { return GetUnitFlags() & 0x01000000; }
    bool                IsClientLocked() const;
    bool                IsDisconnected() const { return GetUnitFlags() & 0x1; }
    bool                IsSpawning() const { return GetUnitFlags() & 0x2; }

    // The unit this client moves itself (0 none).
    static uint64_t     m_activeMover;

    // Unit reaction and relations (UnitReaction.cpp). Reactions run 0 to 6:
    // 1 or less hostile, 3 neutral, 4 or more friendly. "other" is never null.
    static int32_t      UnitReaction(const FactionTemplateRec* source, const FactionTemplateRec* destination);
    int32_t             UnitReaction(const CGUnit_C* other) const;
    // A template toward a unit (game objects); the last argument is unused (-1).
    static int32_t      UnitReaction(int32_t factionTemplate, const CGUnit_C* unit, int32_t unused);
    bool                CanAttack(const CGUnit_C* other) const;
    bool                CanAssist(const CGUnit_C* other) const;
    bool                CanAssist(const CGCorpse_C* corpse) const;
    bool                CanCooperate(const CGUnit_C* other) const;
    bool                CanInteract(const CGUnit_C* other) const;
    bool                IsUnitInGroup(const CGUnit_C* other) const;
    bool                IsPlayerControlled() const { return GetUnitFlags() & 0x8; }
    // The controller's object (null when the controller GUID names nothing
    // live), or this unit without a controller.
    const CGObject_C*   GetOwnerObject() const;
    // The faction template row of the controller when it is a live unit, else
    // this unit's own; null without a row.
    const FactionTemplateRec* GetEffectiveFactionTemplate() const;

    //                  members, in declaration order
    uint32_t*           m_unit;
    uint32_t*           m_unitSaved;
    CMovementData       m_move;
    MIRRORHANDLERLIST   m_unitHandlers[UNIT_BLOCK_WORDS];
    float               m_lastLiquidDepth = 0.0f;
    uint32_t            m_customAttackSound = 0xFFFFFFFFu;
    NVeltrax::C3Vector  m_customAttackSoundPos;
    uint32_t            m_splashSoundID = 0;
    CreatureStats_C*    m_creatureStats = nullptr;
    const CreatureDisplayInfoRec* m_displayInfo = nullptr;
    const void*         m_displayInfoExtra = nullptr;
    const CreatureModelDataRec* m_modelData = nullptr;
    const void*         m_soundData = nullptr;
    const void*         m_mountSoundData = nullptr;
    const void*         m_bloodRec = nullptr;
    UNITATTACHMENT      m_attachments[UNIT_ATTACHMENT_SLOTS];
    void*               m_auraEffects[UNIT_AURA_SLOTS] = {};
    HMODEL__*           m_tempCharModel = nullptr;
    int32_t             m_localStandState = -1;
    int32_t             m_emoteQueue[4][2] = {};
    HMODEL__*           m_interactIcon = nullptr;
    uint32_t            m_bloodPool = 0;
    CCombat             m_combat;
    int32_t             m_attackRoundSchools[5] = {-1, -1, -1, -1, -1};
    uint32_t            m_stateFlags = 0;
    uint32_t            m_animFlags = 0;
    int32_t             m_modelValue = -1;
    int32_t             m_groundType = -1;
    float               m_walkAnimScale = 10.0f / 36.0f;
    float               m_runAnimScale = 10.0f / 36.0f;
    float               m_modelScaleValue = 1.0f;
    int32_t             m_auraState = -1;
    float               m_lastSentFacing = -10.0f;
    float               m_lastSentPitch = 3.4028235e38f;
    uint32_t            m_rippleState = 0;
    int32_t             m_xpGain[2] = {};
    int32_t             m_castingSpell = 0;
    uint32_t            m_scriptRegistered = 0;
    float               m_displayFacing;
    float               m_smoothFacing = 0.0f;
    float               m_facingTarget[2] = {};
    uint32_t            m_deathTime = 0;
    uint64_t            m_localTarget = 0;
    uint32_t            m_spellFizzleTimer = 0;
    int32_t             m_questGiverStatus = 0;
    NVeltrax::C3Vector  m_moveDestination;
    int32_t             m_displayedHealth = 0;
    float               m_selectionScale = 0.0f;
    HMODEL__*           m_rangedModel = nullptr;
    uint32_t            m_ammoDisplay = 0;
    void*               m_component = nullptr;
    HMODEL__*           m_weaponTrails[2] = {};
    uint8_t             m_sheathed = 0;
    int32_t             m_chainSpell = 0;
    int32_t             m_currentAnims[5] = {0, 0, 0, 0, -1};
    int32_t             m_standAnim = -1;
    uint32_t            m_rangedStandTime = 0;
    int32_t             m_rangedStandAnim = -1;
    int32_t             m_bowStringVibrate = -1;
    int32_t             m_nativeDisplayID = 0;
    void*               m_namePlate = nullptr;
};

#endif
