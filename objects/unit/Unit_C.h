#ifndef OBJECTS_UNIT_C_H
#define OBJECTS_UNIT_C_H

// CGUnit_C: creatures, pets and the base of every player. It holds the
// unit's field words, its per-word handler lists and its movement record;
// the display, animation, sound, effect and combat modules that the unit
// drives join this one class as they are built (their members are in the
// table below already, at their initial values).

#include <cstdint>
#include <vector>

#include "objects/Object_C.h"
#include "objects/effects/UnitEffectRecords.h"
#include "sound/Sound.h"

class CreatureStats_C;
struct SkillLineAbilityRec;
class CGItem_C;
struct HPLAYERNAME__;
struct NAMEPLATE;
struct CreatureDisplayInfoRec;
struct CreatureModelDataRec;
struct FactionTemplateRec;
struct AnimationDataRec;
struct CreatureDisplayInfoExtraRec;
struct ItemDisplayInfoRec;
class CCharacterComponent;
struct ComponentData;
class CGCorpse_C;
struct CreatureSoundDataRec;
struct SpellCastTimesRec;
class CGUnit_C;

// ---- unit sounds and animation events ----
// Unit sound types; NUM_UNITSOUNDTYPES of them.
enum UNITSOUNDTYPE : uint32_t {
    UNITSOUND_FOOTSTEP = 8,
    UNITSOUND_WING = 10,
    UNITSOUND_WING_GLIDE = 13,
    NUM_UNITSOUNDTYPES = 16
};
// The calls of the unit code into the sound interface (the interface itself
// unless a caller puts others in, as the tests do with a recorder).
struct UNITSOUNDCALLS {
    bool (*playSoundCategory)(SOUNDCATEGORIES category, int32_t soundId, const NVeltrax::C3Vector& position,
                              int32_t fileIndex, float volumeScale);
    bool (*playSound)(int32_t soundId, const NVeltrax::C3Vector& position, int32_t fileIndex, float volumeScale);
    void (*playFoley)(int32_t material, const NVeltrax::C3Vector& position);
    void (*playFootstep)(int32_t footstepSet, const NVeltrax::C3Vector& position, uint32_t terrainType, bool splashing,
                         bool large);
    void (*playSheathe)(const VirtualItemInfo* item, bool sheathed, const NVeltrax::C3Vector& position);
    int32_t (*sharedRegister)(int32_t soundId, const NVeltrax::C3Vector& position);
    void (*sharedUnregister)(int32_t handle);
    // A shared loop follows its unit.
    bool (*sharedSetPos)(int32_t handle, const NVeltrax::C3Vector& position);
    // A spell's sound at its unit; a looping entry asked to loop is left to
    // the unit's own looped sound.
    SPELLSOUNDRESULT (*playSpellSound)(int32_t soundId, const NVeltrax::C3Vector* position, bool looped);
};
// A player of one-shot unit effects (dust, spray, breath, the mount's
// poof): by effect kind, or (byId) by effect id.
using UNITONESHOTEFFECT = void (*)(CGUnit_C* unit, int32_t effect, bool byId, const NVeltrax::C3Vector* position,
                                   float facing, float scale, bool mounted);

// The melee combat state of a unit.
struct CCombat {
    uint64_t attackTarget = 0;

    //                  interface
    void SetClientInitData(const CClientObjCreate& create) { attackTarget = create.attackTarget; }
    // melee combat state (UnitMelee.cpp): what the client asked the server
    // for, so that it does not ask twice
    uint32_t attackSent = 0;
    uint32_t attackStopSent = 0;
    uint64_t IsAttacking() const { return attackTarget; }
    void SetAttackSent(uint64_t guid) {
        attackTarget = guid;
        attackSent = 1;
    }
    // melee combat messages: the attack target the server confirmed
    void SetAttacking(uint64_t victim);
};

// One attachment slot: an effect model linked to the character model, or a
// world object.
struct UNITATTACHMENT {
    uint32_t kind = 0;
    uint32_t id = 0;
    HMODEL__* model = nullptr;
    CMapEntity* worldObject = nullptr;
};

constexpr uint32_t UNIT_ATTACHMENT_SLOTS = 12;
constexpr uint32_t UNIT_AURA_SLOTS = 56;
constexpr uint32_t UNIT_SPELL_EFFECT_KINDS = 14;

// Unit state flags.
enum : uint32_t {
    UNITSTATE_TURN_TO_VICTIM = 0x1,
    UNITSTATE_ROUND_SAVED = 0x2,
    UNITSTATE_BADLY_WOUNDED = 0x8,
    UNITSTATE_TEMP_CHAR_MODEL = 0x10,
    UNITSTATE_LOOT_ART = 0x40,
};

// Unit animation: the largest animation id, the four anim bones (whole
// body, upper body, right arm, left arm) and the bits of the unit's flag
// words it reads and writes (m_displayFlags and m_renderFlags).
constexpr uint32_t MAXID_ANIMATIONDATAENUM = 169;
// Whether a number from a record or a message names an animation.
constexpr bool IsAnimationId(int64_t id) { return id >= 0 && id <= int64_t(MAXID_ANIMATIONDATAENUM); }
enum ANIMBONE : int { ANIMBONE_ROOT = 0, ANIMBONE_UPPER = 1, ANIMBONE_ARM_R = 2, ANIMBONE_ARM_L = 3, ANIMBONE_ANY = 4 };
constexpr uint32_t UNIT_NUMSTANDSTATES = 9;
// The chair heights among the stand states, set only by the server.
constexpr uint32_t UNIT_FIRSTCHAIRSIT = 4;
constexpr uint32_t UNIT_LASTCHAIRSIT = 6;
// bow strings: the shot string's release time when none is running.
constexpr uint32_t BOWSTRING_NO_RELEASE = 0xFFFFFFFFu;
enum : uint32_t {
    UNITSTATE_BOW_DRAWN = 0x4,
    UNITSTATE_LOCKED_TARGET = 0x400,
    UNITRENDER_DEATH_ANIM_PLAYED = 0x8,
    UNITRENDER_PRE_ANIMATED = 0x10,
    UNITRENDER_DRAWN_LAST_FRAME = 0x20,
    UNITRENDER_DEATH_ANIM_ENDED = 0x40,
    UNITRENDER_MOVE_SUPPRESSED = 0x100,
};
// The frame steps of a unit that may have work (CGUnit_C::m_frameWork).
enum : uint8_t { UNITFRAME_BLOOD_SPLATS = 0x1, UNITFRAME_EMOTES = 0x2 };
// Interaction icons over a unit's head, and the quest-giver statuses that
// choose them; the talk gestures.
enum INTERACTICONTYPE : uint32_t { INTERACTICON_NONE = 0, INTERACTICON_NUMITEMS = 7 };
enum QUEST_GIVER_STATUS : uint32_t { QUEST_GIVER_NUMITEMS = 6 };
constexpr uint32_t TALKANIM_NUMTALKANIMS = 5;
enum : uint32_t { UNITSTATE_NO_LINK_29 = 0x100 };
// The mount model's link point the rider sits at.
constexpr uint32_t ATTACH_MOUNTMAIN = 0;
// One timed emote of a unit's queue.
struct QUESTGIVEREMOTENODE {
    uint32_t delay;
    uint32_t emote;
};

// Unit reaction: what the reaction rules ask of the reputation panel,
// handed over by the layer that owns it (party members are the game
// interface's, GameUIIsPartyMember). Every entry may be null: every standing
// counts as 0 (neutral) and no faction is at war.
struct UNITREACTIONIMPORTS {
    // Reaction 0 to 6 from the active player's standing with a faction.
    int32_t (*getFactionStandingReaction)(int32_t factionId);
    bool (*isAtWar)(int32_t factionId);
};

// Unit reaction: copies the table; null clears it.
void UnitReactionSetImports(const UNITREACTIONIMPORTS* imports);
const UNITREACTIONIMPORTS& UnitReactionImports();

// ---- melee (UnitMelee.cpp) ----
// The active player's combat mode, which the melee's combat-mode timer ends
// and runs again (defined with the player's combat; nothing without an
// active player).
void PlayerCombatModeLeave();
void PlayerCombatModeResetTimer();

// ---- tracking arrivals (Tracking.cpp) ----
// The active player's step at the end of a walk: talking to the unit it
// walked up to, looting the corpse (defined with the player's services;
// nothing without an active player).
void PlayerInteractOnArrival(uint64_t unit);
void PlayerLootOnArrival(uint64_t unit);

// ---- melee combat messages (UnitMeleeMessages.cpp) ----
// What a melee round did to its victim.
enum VICTIMSTATES : uint32_t {
    VICTIMSTATE_MISS = 0,
    VICTIMSTATE_HIT = 1,
    VICTIMSTATE_DODGE = 2,
    VICTIMSTATE_PARRY = 3,
    VICTIMSTATE_INTERRUPT = 4,
    VICTIMSTATE_BLOCK = 5,
    VICTIMSTATE_EVADE = 6,
    VICTIMSTATE_IMMUNE = 7,
    VICTIMSTATE_DEFLECT = 8,
    NUM_VICTIMSTATES = 9,
};
// Hit info bits of a round read by the melee code.
enum : uint32_t {
    HITINFO_MISSED = 0x1,
    HITINFO_HIT_REACTION = 0x2,
    HITINFO_CRITICAL = 0x8,
    HITINFO_OFFHAND = 0x200,
    HITINFO_NO_SWING = 0x1000,
    HITINFO_EXTENDED = 0x2000,
};
// Set on a victim whose next wound sound also plays the weapon's impact.
enum : uint32_t { UNITSTATE_IMPACT_SOUND_DUE = 0x200 };
constexpr uint32_t ATTACKROUND_PARTS = 5;

// One melee round as the server reports it.
struct ATTACKROUNDINFO {
    uint64_t attacker = 0;
    uint64_t victim = 0;
    uint32_t hitInfo = 0;
    int32_t totalDamage = 0;
    int32_t school[ATTACKROUND_PARTS] = {-1, -1, -1, -1, -1};
    float minimum[ATTACKROUND_PARTS] = {};
    float maximum[ATTACKROUND_PARTS] = {};
    float damage[ATTACKROUND_PARTS] = {};
    int32_t damageWhole[ATTACKROUND_PARTS] = {};
    int32_t absorbed[ATTACKROUND_PARTS] = {};
    uint32_t newVictimState = 0;
    uint32_t stateValues[3] = {};
    int32_t blocked = 0;
    uint32_t extension = 0;
    float outcome[8] = {};
    float multiplier = 0.0f;
    uint32_t roundNumber = 0;

    //          interface
    // Reads a round and adjusts its victim state to what the victim can
    // show. False, with the round not to be used, when the body is cut
    // short, a GUID is 0 or the victim is the attacker; parts past the five
    // the round holds are read past.
    bool Unpack(CDataStore& msg);
};
// A parry without a drawn weapon and a block without an off-hand item are
// deflections; a null victim changes nothing.
void AdjustAttackRoundInfoVictimState(ATTACKROUNDINFO& round, const CGUnit_C* victim);
// The melee combat messages (321 to 328, 506): their handler, registered
// with the unit module's other handlers and cleared at its end.
int OnUnitCombatEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
void UnitCombatClientInitialize();
void UnitCombatClientShutdown();

class CGUnit_C : public CGObject_C {
public:
    //                  interface
    CGUnit_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGUnit_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    // A create block for a unit that exists already.
    void SetClientInitData(uint32_t time, const CClientObjCreate& create, bool activePlayer);
    // A movement block.
    void UpdateMoveInfo(uint32_t time, const CClientMoveUpdate& update);
    void UpdateWorldObject() override;
    // Out of range and back (UnitLifetime.cpp): Disable parks the unit,
    // Reenable and PostReenable bring back its display, sounds, facing,
    // status queries and script watch.
    void Disable() override;
    void Reenable() override;
    void PostReenable() override;
    // The GUID the unit targets locally (the active player's own choice).
    virtual uint64_t GetLocalTarget() const { return m_localTarget; }
    // The head turns toward the target (GetLocalTarget for the active
    // player, else UNIT_FIELD_TARGET), or the strafe twist is renewed.
    void UpdateTargetFacing();
    void LookAtTarget(const CGUnit_C* target);
    // Sends message 316 with the new local target and (face) turns toward it.
    void SetLocalTarget(uint64_t guid, bool face = true);
    // The quest-giver (384) and taxi (424) status queries the NPC flags ask for.
    void QueryNpcStatus();
    // The quest-giver status query alone (with an active player).
    void QueryQuestGiverStatus();
    // The interface's script watch of the unit (its unit events): one more
    // reference, one fewer; callers pair the two.
    void RegisterScript();
    void UnregisterScript();
    // A bot client's hook for a unit leaving range: nothing here.
    void BotClientLoseTarget() const {}
    // A unit stands where its mover does, whatever its subtype: final, so a
    // unit's own per-frame asks make no virtual call.
    NVeltrax::C3Vector GetPosition() const final { return m_move.GetWorldPosition(); }
    float GetFacing() const override { return m_move.GetWorldFacing(); }
    // The body's facing in the world's frame (kept in the transport's).
    float GetDisplayFacing() const;
    // The body is drawn at its display facing.
    float GetRenderFacing() const override { return GetDisplayFacing(); }
    const char* GetModelFileName() const override;
    // Comes into view with the 2 s fade unless unit flag 0x2 or stealth says not.
    bool ShouldFadeIn() const override;

    uint32_t GetUnitField(uint32_t index) const { return m_unit[index]; }
    uint64_t GetUnitGUID(uint32_t index) const { return FieldGUID(m_unit, index); }
    uint64_t GetCharmedBy() const { return GetUnitGUID(UNIT_FIELD_CHARMEDBY); }
    uint64_t GetCreatedBy() const { return GetUnitGUID(UNIT_FIELD_CREATEDBY); }
    uint64_t GetOwnerGUID() const;
    uint32_t GetUnitFlags() const { return m_unit[UNIT_FIELD_FLAGS]; }
    bool IsPossessed() const { return GetUnitFlags() & 0x01000000; }
    bool IsClientLocked() const;
    bool IsDisconnected() const { return GetUnitFlags() & 0x1; }
    bool IsSpawning() const { return GetUnitFlags() & 0x2; }

    // The unit this client moves itself (0 none).
    static uint64_t m_activeMover;
    // Name plates are shown (NamePlateShow).
    static inline bool s_namePlatesShown = false;

    //                  interface: animation selection, stand states, mounts and anim ends (unit animation)
    // Plays an animation on an anim bone (ANIMBONE_ANY: the animation's own
    // bone, every bone eligible); 1 when some bone started it.
    int PlayAnimation(uint32_t anim, int bone = ANIMBONE_ANY);
    uint32_t GetFallbackAnim(HMODEL__* model, uint32_t anim) const;
    int SetWholeBodyAnim(HMODEL__* model, uint32_t anim, int priority);
    int SetBoneAnimation(HMODEL__* model, int bone, uint32_t anim, int* matchBone);
    void OnSequenceChanged(uint32_t anim);
    void PlayMovementAnim();
    void PlayStandAnimation();
    bool ClearAnimation(uint32_t anim);
    void ClearRangedStandAnimation();
    bool AnimSuppressesMovement() const;
    uint32_t GetStandState() const;
    bool IsDeadOrGhost() const;
    bool IsMounted() const { return int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0; }
    bool IsLooting() const;
    void OnSpecialMountAnim();
    // The spell-proc kinds in use take their per-frame update.
    void PreRender(uint32_t time, float elapsed) override;
    void PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer) override;
    using CGObject_C::PreAnimate;
    HMODEL__* GetCharacterModel() override;
    // A copy of the character model of the caller's own (null without one),
    // for pictures of the unit outside the world (portraits, model frames).
    HMODEL__* DuplicateCharacterModel(uint32_t options);
    void ChangeStandState(uint32_t standState);
    void UpdateStandStateAnimation(uint32_t previous);
    void PlaySitStandStateAnim();
    void PlayDeadAnim();
    void PlayDeathAnim();
    void OnDeathAnimate();
    void CreateUnitMount();
    void DestroyUnitMount();
    void StartSheathSeq();
    HMODEL__* GetRangedWeaponModel();
    void SetRangedWeaponPullAnim(uint32_t pullMs);
    void SetEmoteQueue(const QUESTGIVEREMOTENODE* nodes, uint32_t count);
    void ProcessEmoteQueue();
    void PlayEmoteAnim(uint32_t emote);
    // The end of a sequence of one of the unit's models.
    void GenericAnimEndHandler(uint32_t anim);
    bool AnimEndedMatchBones(uint32_t anim, uint32_t mask);
    // The sequence-end handler every model of a unit gets (the unit as param).
    static int SequenceEndHandler(uint32_t anim, void* unit);

    //                  interface: field-change reactions, module start and queries (unit animation)
    void OnFlagChanged(uint32_t previous);
    void NPCFlagChanged(uint32_t previous);
    void OnChannelSpellChanged(uint32_t previous);
    void InitializeChannelVisuals();
    void UpdateInteractIcon(INTERACTICONTYPE icon);
    void UpdateInteractIcon(QUEST_GIVER_STATUS status);
    void RequestTalkEmote(uint32_t talkAnim);
    uint32_t GetFactionTemplate() const;
    bool GetPVPEnabled() const;
    // Whether the unit gains experience (every player does).
    virtual bool CanGainXP() const;
    virtual uint32_t GetImpactType() const;
    // The description of the item the unit defends with (class, subclass,
    // material in bytes 0 to 2); a creature has none.
    virtual const uint32_t* GetDefendingItem() const { return nullptr; }
    static void ClientInitialize();
    // The module's start with each game (its messages go on the world
    // connection, which must exist) and its end, which takes all of it off.
    static void Initialize();
    static void Shutdown();
    static void PostShutdown();
    static void NamePlateShow(bool show);
    // Asked by every unit's frame, so read here rather than called.
    static bool NamePlatesShown() { return s_namePlatesShown; }
    static int32_t GetEnvironmentalDamageKit(uint32_t type);

    //                  interface: display and artwork (unit display module)
    // The display chain of UNIT_FIELD_DISPLAYID (first display row for an id
    // without one) and, for creatures, the creature record.
    void RefreshDataPointers();
    // The display-id field changed: rebuilds the artwork when the new display
    // names another model or sound record.
    void UpdateDisplayInfo();
    void CleanupUnitArtwork();
    void ReinitializeUnitArtwork();
    // The footprint members from the model data (kept when there is none).
    void CopyFootprintFromModelData();
    // The active camera that follows the unit is set on it again.
    void ResetCameraIfFollowed() const;
    void InitializeComponent();
    void InitializeComponentItems();
    // Puts the unit's items on its component and hands: a creature's items
    // of its extra record and its hand items; a player's worn items.
    virtual void EquipAllItems();
    // Per-frame display work of a unit, once a frame from the world frame;
    // UpdateAllDisplays: that pass for drivers without a world frame.
    void UpdateDisplay(uint32_t now);
    void UpdateLookAt();
    static void UpdateAllDisplays(uint32_t now);
    // Opacity of the display (255 without one), a third while stealthed.
    uint8_t GetDisplayOpacity() const;
    CCharacterComponent* GetCharComponent() const { return static_cast<CCharacterComponent*>(m_component); }
    const CreatureDisplayInfoExtraRec* GetDisplayInfoExtra() const {
        return static_cast<const CreatureDisplayInfoExtraRec*>(m_displayInfoExtra);
    }
    static void CreatureQueryCallback(int32_t id, const uint64_t& guid, void* userData, bool success);

    //                  interface: rendering (unit display module)
    void GetWorldMatrix(NVeltrax::C44Matrix* out) override;
    void UpdateRenderFacing(uint32_t now);
    void UpdateDisplayFacing(uint32_t now);
    void UpdateVertexColor(uint32_t now);
    // The tint has nothing to do: no flash, no colour proc, the model white.
    bool VertexColorSettled() const {
        return m_flashStart == 0 && !m_colorProcs && (m_lastVertexColor & 0xFFFFFF) == 0xFFFFFF;
    }
    // m_colorProcs from the colour procs' list, after every change of it.
    void NoteColorProcs() { m_colorProcs = m_spellProcEffects[SPELL_PROCEDURE_COLOR].Head() != nullptr; }
    // Always 1; the circle colour by reaction, death and the owner rules.
    int GetSelectionHighlightColor(NVeltrax::CImVector* out) const;
    void CheckRendering();
    // False while bit 0x1 asks for a ready body texture that is not.
    bool ShouldRender(uint32_t flags) override;

    //                  interface: the selection circle (unit display module)
    // The locked target's circle under the unit, as wide as its body and
    // coloured by GetSelectionHighlightColor.
    void RenderTargetSelection() override;

    //                  interface: equipment display (unit display module)
    // The item description of virtual slot 0 (main hand), 1 (off hand) or 2
    // (ranged), or null; unless ignoreDisarm, a disarmed unit's weapon hand
    // shows none.
    virtual const uint32_t* GetVirtualItem(uint32_t slot, bool ignoreDisarm) const;
    // The display id of a virtual slot, 0 for none.
    virtual uint32_t GetVirtualItemDisplayID(uint32_t slot) const;
    const ItemDisplayInfoRec* GetVirtualItemDisplayRec(uint32_t slot) const;
    void UpdateHandItem(uint32_t slot, bool fromSheath);
    void UpdateWeaponVisibility();
    void ShowRangedEquipment(HMODEL__* model);
    void ClearRangedEquipment();
    void OnVirtualItemChanged(uint32_t slot);
    void SetAmmoDisplay(int32_t displayId, uint32_t kind);
    //                  interface: local movement (movelocal). The hooks the
    //                  input control calls on the active mover, the movement
    //                  messages with their heartbeat, and the unit side of
    //                  the applied move events.
    void OnMoveStartLocal(uint32_t time, int forward);
    void OnMoveStopLocal(uint32_t time);
    void OnStrafeStartLocal(uint32_t time, int left);
    void OnStrafeStopLocal(uint32_t time);
    void OnTurnStartLocal(uint32_t time, int left);
    void OnTurnStopLocal(uint32_t time);
    void OnPitchStartLocal(uint32_t time, int up);
    void OnPitchStopLocal(uint32_t time);
    void OnSetPitchLocal(uint32_t time, float pitch);
    void OnSetRawFacingLocal(uint32_t time, float facing);
    void OnJumpLocal(uint32_t time);
    void ToggleRunModeLocal(uint32_t time);
    void OnMovementInitiated(bool cancelTracking, bool facingOnly);
    void OnTurnRateChangeCheat(uint32_t time, float rate);
    void OnAllSpeedChangeCheat(uint32_t time, float speed);
    // Sends the unit's status under a movement message id (below 634).
    void SendMovementUpdate(uint32_t time, uint32_t msgId);
    static void SetActiveMover(uint64_t guid);
    // The 500 ms heartbeat timer's handler; re-arms itself.
    static int MoveHeartBeatHandler(const void* data, void* param);
    // The running heartbeat timer (0 none), and its end.
    static uint32_t HeartBeatTimer();
    static void StopHeartBeat();
    bool IsClientControlled() const;
    bool IsActivePlayer() const;
    void ProcessLocalMoveEvent(uint32_t time, uint32_t msgId, int send);
    void UpdateMovementAnimation(uint32_t msgId);
    void HandleMovementMessage(uint32_t msgId);
    void OnPendingMoveStateChange(uint32_t msgId, uint32_t time);
    void OnCollideFalling(uint32_t time);
    void UpdateActiveMoverFallState(uint32_t time, int send);
    void OnCollideFallLand(uint32_t time, uint32_t flagsBefore, int jumped);
    void UpdateSwimmingStatus(uint32_t time, int inLiquid, float depth);
    // What a landing after falling a distance predicts for the unit.
    enum FallOutcome { FALL_SOFT = 0, FALL_HARD = 1, FALL_DEATH = 2 };
    FallOutcome PredictFallLanding(float distance, uint32_t moveFlags) const;
    // The guard every movement message's time passes: never before the last.
    static uint32_t GuardMoveSendTime(uint32_t time);
    //                  unit queries; a player answers the
    //                  spell and status questions with its own (Player_C.h)
    // A creature's rank in a spell: 5 x its level, capped by the spell's
    // top level, never below 0; 0 for a spell the tables do not know.
    virtual int32_t GetSpellRank(int32_t spell) const;
    // The spell's casting time in ms at the unit's rank and cast speed.
    virtual int32_t GetSpellCastingTime(int32_t spell) const;
    // A casting time of the times record at a rank and cast speed (ms).
    static int64_t CastTimeByRank(const SpellCastTimesRec& times, int32_t rank, int32_t castSpeed);
    // The skill line the spell belongs to for this unit (0 none).
    int32_t GetSpellSkillLine(int32_t spell) const;
    // The classification of the creature record (0 without one).
    int32_t GetCreatureClassification() const;
    // In a true shapeshift form: a form (UNIT_FIELD_BYTES_1 byte 2) whose
    // record's flags lack bit 0x1; no form, a stance (the bit set) or a form
    // the tables do not know is none.
    bool IsShapeShifted() const;
    // The status texts before the name (empty but for players).
    virtual void GetAFKText(char* buffer, uint32_t size) const;
    virtual void GetDNDText(char* buffer, uint32_t size) const;
    virtual void GetGMText(char* buffer, uint32_t size) const;
    //                  the player's own steps in the unit's work: a unit
    //                  does nothing and answers 0; the player overrides them
    //                  (Player_C.h)
    // Whether an animation request other than "Stop" plays as asked, with
    // no fallback for a model that lacks it.
    virtual bool KeepsRequestedAnim() const { return false; }
    // Whether the main hand's weapon leaves the off hand empty: a creature's
    // two-handed weapon does; a player's worn items answer for themselves.
    virtual bool MainHandHidesOffHand() const;
    // The quiver worn in a bag slot shows beside a drawn bow, and comes off
    // with the ranged weapon (the player's; a unit wears none).
    virtual void ShowQuiver(HMODEL__* /*model*/) {}
    virtual void ClearQuiver() {}
    // Whether the unit turns toward its target while it stands idle.
    virtual bool FacesTargetWhenIdle() const { return true; }
    // A player's ghost; a unit is never one.
    virtual bool IsGhost() const { return false; }
    // A quest giver stopped giving quests: the active player's dialog open on
    // it ends.
    virtual void OnQuestGiverGone(uint64_t /*giver*/) {}
    // The race, sex, skin, face and hair a character model without an extra
    // display record takes from the unit's own fields; false without them.
    virtual bool GetComponentAppearance(ComponentData* /*data*/) const { return false; }
    // A hand item (virtual slot 0 or 1) went onto the model at a link: the
    // player's item shows its enchantment there.
    virtual void UpdateObjComponentVisuals(int32_t /*link*/, uint32_t /*slot*/) {}
    virtual void OnDeath() {}
    virtual void OnDeathShown() {}
    virtual void OnLevelChange() {}
    // Whether a change of the stand-state byte runs OnStandStateChanged: the
    // active player's does; a unit has no reactions to it.
    virtual bool ReactsToStandState() const { return false; }
    virtual void OnStandStateChanged(uint32_t, uint32_t) {}
    virtual void OnMount() {}
    virtual void OnDismount() {}
    virtual void CombatModeLeave() {}
    // The active player's combat mode is on.
    virtual bool CombatModeOn() const { return false; }
    // The quest givers' status icons are asked again (the active player revived).
    virtual void RefreshQuestStatus() {}
    virtual void ProcessDeferredSpellFeedback() {}
    // The swing the held spell feedback waited for has struck: it shows now
    // (the active player's).
    virtual void OnSwingFeedbackDue() {}
    // A word of the player's own block (0 for a unit, and for the words only
    // the active player sees, on another player).
    virtual uint32_t GetPlayerField(uint32_t) const { return 0; }
    // Whether the unit may mount where it stands: a unit always may; the
    // player asks the world.
    virtual int CanBeMounted() const { return 1; }
    // The rider's scale on a mount (the player's race's; 1 for creatures).
    virtual float GetMountScale() const { return 1.0f; }
    // What the spell effects' render scale is multiplied by: the mount
    // scale while a mount shows, else 1.
    float MountedScale() const;
    virtual void HandleSpellEventSound() {}
    // The guild line of the name above the head; 1 when it was written.
    virtual int UpdatePlayerGuildNameText(char*, uint32_t, int) const { return 0; }
    // The unit whose loot window the player has open (0 none).
    virtual uint64_t UnitBeingLooted() const { return 0; }
    // The squared distance from this client's player at which it has walked
    // into reach of a victim to fight (loot false) or a corpse to loot; only
    // the player has a reach.
    virtual float PlayerReachSq(bool /*loot*/, uint64_t /*victim*/) const { return 0.0f; }
    // The melee messages' steps of the player's own: its auto-attack began
    // or ended, its round was reported, it was struck, and the server's
    // refusals of its swing.
    virtual void OnAttackStart() {}
    virtual void OnAttackStop() {}
    virtual void OnAttackerStateChange(const ATTACKROUNDINFO&) {}
    virtual void UnitHit(VICTIMSTATES, uint64_t /*attacker*/) {}
    virtual void OnBadAttackPosition() {}
    virtual void OnBadAttackFacing() {}
    virtual void OnNotStanding() {}
    virtual void OnBadAttackTarget() {}
    //                  movement animations
    // Twists a strafing body toward its way; undoes the twist otherwise.
    void UpdateStrafeRotation();
    // Every bone holding the root animation lets it go.
    void ReleaseRootAnim();
    // The splash of wading into or out of water, at a place.
    void PlaySplashSound(const NVeltrax::C3Vector& position);

    //                  interface: reaction and relations (unit reaction)
    // Reactions run 0 to 6:
    // 1 or less hostile, 3 neutral, 4 or more friendly. "other" is never null.
    static int32_t UnitReaction(const FactionTemplateRec* source, const FactionTemplateRec* destination);
    int32_t UnitReaction(const CGUnit_C* other) const;
    // A template toward a unit (game objects); the last argument is unused (-1).
    static int32_t UnitReaction(int32_t factionTemplate, const CGUnit_C* unit, int32_t unused);
    bool CanAttack(const CGUnit_C* other) const;
    bool CanAssist(const CGUnit_C* other) const;
    bool CanAssist(const CGCorpse_C* corpse) const;
    bool CanCooperate(const CGUnit_C* other) const;
    bool CanInteract(const CGUnit_C* other) const;
    bool IsUnitInGroup(const CGUnit_C* other) const;
    bool IsPlayerControlled() const { return GetUnitFlags() & 0x8; }
    // The controller's object (null when the controller GUID names nothing
    // live), or this unit without a controller.
    const CGObject_C* GetOwnerObject() const;
    // The faction template row of the controller when it is a live unit, else
    // this unit's own; null without a row.
    const FactionTemplateRec* GetEffectiveFactionTemplate() const;

    //                  members, in declaration order
    // First, with the base object's fade at its end, what the frame of
    // every unit reads, in 76 bytes (two cache lines at most, where the
    // record lies): the GUID it compares with the locked target's and the
    // active player's, the render and display flags, the tint (the flash
    // and the last colour, UnitRender.cpp), whether it has blood splats or
    // queued emotes, the ripple's next time and the mover's transport and
    // place (the first of CMovement).
    // The GUID again (it never changes), so that the frame leaves the base
    // object's first lines alone.
    const uint64_t m_frameGUID;
    uint32_t m_renderFlags = 0;
    uint32_t m_displayFlags = 0;
    uint32_t m_flashStart = 0;
    uint32_t m_lastVertexColor = 0xFFFFFFFFu;
    // Whether the colour procs' list (m_spellProcEffects) holds any, kept by
    // NoteColorProcs so that the frame reads it here.
    bool m_colorProcs = false;
    // UNITFRAME_* bits: set where the frame's splat or emote step gets work
    // (QueueBloodSplat, SetEmoteQueue), cleared by the frame once it finds
    // none left. A new unit's queue, all zero, is looked at once.
    uint8_t m_frameWork = UNITFRAME_EMOTES;
    // A bit per kind of spell proc whose list (m_spellProcEffects) may hold
    // records, so that the frame's proc step reads the lists in use alone.
    uint16_t m_spellProcKinds = 0;
    uint32_t m_nextRippleTime = 0;
    // The field words, which an animation change reads first.
    uint32_t* m_unit;
    CMovement m_move;
    uint32_t* m_unitSaved;
    // Then what every animation change reads (unit animation, UnitAnim.cpp):
    // the anim bones' animations, the queued, mount and bow-load state, the
    // local stand state, the combat and ranged idles, and what waits for the
    // next sequence (the missiles' release, the pending and deferred impact
    // kits of the unit spell effects).
    int32_t m_currentAnims[5] = {0, 0, 0, 0, -1};
    int32_t m_queuedAnim = -1;
    int32_t m_mountAnim = -1;
    uint32_t m_loadBowStart = 0xFFFFFFFFu;
    uint32_t m_loadBowDuration = 0;
    int32_t m_localStandState = -1;
    int32_t m_combatStandAnim = -1;
    uint32_t m_rangedStandTime = 0;
    int32_t m_rangedStandAnim = -1;
    int32_t m_pendingMissileSound = 0;
    int32_t m_pendingMissileShake = 0;
    IMPACTEFFECTLIST m_pendingImpacts;
    TQGrowableArray<DEFERREDPROCIMPACT> m_deferredProcImpacts;
    TQGrowableArray<MISSILESTRUCT> m_missiles;
    // The blood splats waiting for their time (UnitBlood.cpp) and the emote
    // queue (UnitStand.cpp); m_frameWork says whether the frame looks.
    BLOODSPLATLIST m_bloodSplats;
    // {time, emote id} slots; the first id is -1 while the queue is idle.
    int32_t m_emoteQueue[4][2] = {{0, -1}, {0, 0}, {0, 0}, {0, 0}};
    float m_lastLiquidDepth = 0.0f;
    uint32_t m_customAttackSound = 0xFFFFFFFFu;
    NVeltrax::C3Vector m_customAttackSoundPos;
    uint32_t m_splashSoundID = 0;
    CreatureStats_C* m_creatureStats = nullptr;
    const CreatureDisplayInfoRec* m_displayInfo = nullptr;
    const void* m_displayInfoExtra = nullptr;
    const CreatureModelDataRec* m_modelData = nullptr;
    const void* m_soundData = nullptr;
    const void* m_mountSoundData = nullptr;
    const void* m_bloodRec = nullptr;
    UNITATTACHMENT m_attachments[UNIT_ATTACHMENT_SLOTS];
    void* m_auraEffects[UNIT_AURA_SLOTS] = {};
    HMODEL__* m_tempCharModel = nullptr;
    HMODEL__* m_interactIcon = nullptr;
    uint32_t m_bloodPool = 0;
    CCombat m_combat;
    int32_t m_attackRoundSchools[5] = {-1, -1, -1, -1, -1};
    uint32_t m_stateFlags = 0;
    uint32_t m_animFlags = 0;
    int32_t m_groundType = -1;
    int32_t m_auraState = -1;
    float m_lastSentFacing = -10.0f;
    float m_lastSentPitch = 3.4028235e38f;
    uint32_t m_rippleState = 0;
    int32_t m_xpGain[2] = {};
    int32_t m_castingSpell = 0;
    uint32_t m_scriptRegistered = 0;
    float m_displayFacing;
    float m_smoothFacing = 0.0f;
    float m_attackStopFacing = 0.0f;  // toward the last victim while UNITSTATE_TURN_TO_VICTIM is set
    uint32_t m_deathTime = 0;
    uint64_t m_localTarget = 0;
    uint32_t m_spellFizzleTimer = 0;
    int32_t m_questGiverStatus = 0;
    NVeltrax::C3Vector m_moveDestination;
    int32_t m_displayedHealth = 0;
    float m_selectionScale = 0.0f;
    HMODEL__* m_rangedModel = nullptr;
    uint32_t m_ammoDisplay = 0;
    void* m_component = nullptr;
    HMODEL__* m_weaponTrails[2] = {};
    uint8_t m_sheathed = 0;
    int32_t m_chainSpell = 0;
    int32_t m_bowStringVibrate = -1;
    int32_t m_nativeDisplayID = 0;
    void* m_namePlate = nullptr;
    // unit display module
    // footprint of the model data (texture id, extents in yards, scale)
    int32_t m_footprintTexture = -1;
    NVeltrax::C2Vector m_footprintSize{10.0f / 36.0f, 10.0f / 36.0f};
    float m_footprintScale = 1.0f;
    int32_t m_sizeClass = 0;
    uint32_t m_turnStopTime = 0;
    uint32_t m_flashColor = 0xFFFFFFFFu;
    uint32_t m_flashDuration = 0;
    float m_selectionRadius = 0.0f;
    // unit names and name plates
    HPLAYERNAME__* m_playerName = nullptr;
    uint32_t m_petNameAskedStamp = 0;  // the pet-name time stamp last asked again for
    bool m_petNameAsked = false;
    // interaction on click
    uint32_t m_deathAnimEndTime = 0;  // when the death animation ended

    // unit animation
    int32_t m_castAnim = -1;
    int32_t m_mountFootprintTexture = 0;
    float m_mountFootprintSize[2] = {};
    // unit sounds and animation events
    int32_t m_creatureLoopSound = 0;
    uint32_t m_bowReleaseTime = BOWSTRING_NO_RELEASE;
    // movement animations (UnitLocalMove.cpp): a stored one-shot animation
    int32_t m_oneShotAnim = -1;        // -1 none
    uint32_t m_oneShotAnimEnd = 0;     // its end time; 0 once it has played
    int32_t m_oneShotFollowAnim = -1;  // what plays after it, -1 none

    // ---- unit sounds and animation events (UnitSound.cpp, UnitAnimEvents.cpp) ----
    // The model callback of a unit's models (user data: the unit).
    static void AnimEventCallback(const char* name, const NVeltrax::C3Vector& position, void* unit, uint32_t param);
    // Installs AnimEventCallback on a model of the unit (its own, its mount).
    void InstallAnimEvents(HMODEL__* model);
    void HandleAnimEvent(const char* name, const NVeltrax::C3Vector& position, uint32_t param);
    void HandleFootfallAnimEvent(const NVeltrax::C3Vector& position);
    void FootstepAnimEventHit(const NVeltrax::C3Vector& position, bool left);
    bool IsSplashing(const NVeltrax::C3Vector& position) const;
    // Size class 0 to 4 (a table value out of range is clamped).
    int32_t GetUnitSize() const;
    // 0 each frame, 201 on entering water; at the event clock's time or at
    // `now`.
    void CreateRipple(int32_t kind);
    void CreateRipple(int32_t kind, uint32_t now);
    // The ripple itself, once the unit stands in liquid of a type and level.
    void CreateRippleInLiquid(int32_t kind, uint32_t type, float level, uint32_t now);
    // A ripple is due at `now` (a next time of 0 is due at once).
    bool RippleDue(uint32_t now) const { return m_nextRippleTime == 0 || int32_t(now - m_nextRippleTime) >= 0; }
    // The breath effect kind, or -1.
    int32_t DetermineBreathEffect() const;
    // Plays the unit's sound of a kind; force skips the kind's chance.
    virtual void PlayUnitSound(uint32_t soundType, int force);
    // The common steps of a kind's sound: footsteps never play here, a draw
    // of 0 to 100 above the chance keeps a sound not forced silent, then the
    // kind's timer and the unit's sound data decide; it plays in the
    // category at the place.
    void PlayKindSound(uint32_t soundType, int force, uint32_t chance, SOUNDCATEGORIES category,
                       const NVeltrax::C3Vector& at);
    const CreatureSoundDataRec* GetSoundData() const;
    virtual void PlayFoleySound();
    void HandlePlayStandSound(uint32_t code, const char* name);
    void StartCreatureLoopSound();
    void KillCreatureLoopSound();
    void CheckLoopSound();
    void PlayDeathThud();
    bool GetWeaponSwingType(bool mainHand, int32_t* type) const;
    // The displayed item of slot 0 (main hand), 1 (off hand) or 2 (ranged);
    // false when the slot shows nothing.
    bool GetVirtualItemInfo(uint32_t slot, VirtualItemInfo* out) const;
    // The liquid at the unit's position: its type and level.
    bool QueryUnitLiquid(uint32_t* type, float* level) const;
    // The speed the unit moves at now (0 standing).
    float GetCurrentSpeed() const;

    //                  unit names and name plates (UnitNames.cpp)
    // The display name (never null): a player's from the name cache, a pet's
    // from the pet-name cache while its time stamp matches, else the
    // creature record's.
    virtual const char* GetUnitName();
    // The creature record's name; "Unknown Being" while none is known.
    const char* GetCreatureName() const;
    static void NameQueryCallback(int32_t id, const uint64_t& guid, void* userData, bool success);
    const char* GetUnitTitle() const;
    int32_t GetCreatureType() const;
    int32_t GetCreatureFamily() const;
    int32_t GetCreaturePetPersonality() const;
    void UpdateUnitNameText();
    // Advances the floating texts of the unit's name record.
    void UpdateUnitNameWorldText();
    void UpdateUnitNameColor();
    void UpdatePlayerName();
    void PlayerNameVisibilityChanged(bool visible);
    // Whether the name shows over the head in a name mode (0 none, 1 the
    // locked target, 2 also players, 3 all).
    virtual bool ShouldRenderUnitName(uint32_t mode) const;
    // Appends the name lines the masks ask for (the first mask for the
    // active player, the second for any other unit); returns the line count.
    virtual uint32_t UpdateUnitNameString(uint32_t playerMask, uint32_t unitMask, char* buffer, uint32_t size) const;
    int UpdateModelLoadStatus() override;
    // Each frame for a drawn unit: its plate while near the camera's target.
    virtual void NamePlateUpdate();
    void NamePlateAddOrUpdate();
    NVeltrax::C2Vector CalculateScreenSortOrder() const;
    void NamePlateRelease();
    NAMEPLATE* GetNamePlate() const { return static_cast<NAMEPLATE*>(m_namePlate); }
    static void NamePlateSetResortAll(bool resort);
    static void NamePlateUpdateLevels(bool update);
    static void NamePlateDisableCursorEvent(bool disable);
    static void UnitNameplatesReposition();
    // Whether a layout of the plates was asked for since the last one.
    static bool NamePlateLayoutPending();
    // Frees the plates kept for reuse.
    static void NamePlateShutdown();

    //                  interaction on click (UnitInteract.cpp)
    void OnRightClick();
    bool CanHighlight() const;
    bool CanBeLooted(uint32_t now) const;
    // The skill a skinner needs for a creature of a level.
    static int32_t SkinningRequiredSkill(int32_t level);
    // unit movement messages: the path of the last monster move, for its display
    NVeltrax::C3Vector m_monsterMoveStart;
    TQGrowableArray<NVeltrax::C3Vector> m_debugPath;
    // points below it are drawn as spheres, the rest (a flyer's curve) as a line
    uint32_t m_debugPathControlPoints = 0;
    void AddDebugCurve(const NVeltrax::C3Vector& here, const NVeltrax::C3Vector* points, uint32_t count);

    //                  unit movement messages
    // Registers and clears the world server's movement message handlers
    // (the module's start and end do).
    static void InitializeMovementMessages();
    static void ShutdownMovementMessages();
    // Hands a movement message (its body after the id) to the handler its id
    // has; 0 for ids that are not movement messages.
    static int DispatchMovementMessage(uint32_t msgId, uint32_t time, CDataStore* msg);
    // A movement event for this unit; 1 when the id is one of its own.
    int OnMoveEvent(uint32_t msgId, uint32_t time, CDataStore* msg);
    // A server path (the monster move after its GUID); false when refused.
    bool OnMonsterMove(CDataStore* msg);
    // A forced change of this client's own unit.
    void OnForceMoveChange(uint32_t time, uint32_t msgId, CDataStore* msg);
    // facing and tracking: the last four raw facing steps, newest first
    float m_facingDeltas[4] = {};

    //                  facing and tracking (one tracker for the whole client)
    enum TRACKTYPE : int32_t {
        TRACK_CAST = 0,
        TRACK_CHANNEL = 1,
        TRACK_FOLLOW = 2,
        TRACK_COMBAT = 3,
        TRACK_POSITION = 4,
        TRACK_INTERACT = 5,
        TRACK_LOOT = 6,
        TRACK_SPELL_RANGE = 7,
        TRACK_SPELL_OBJECT = 8,
        TRACK_SPELL_POSITION = 9,
        TRACK_GAMEOBJECT = 10,
        TRACKTYPE_NUMTRACKTYPES = 11,
        TRACK_NONE = 12,
    };
    // now: the display clock of UpdateDisplayFacing (the turn stop time).
    void UpdateSmoothFacing(uint32_t now = 0);
    void SetSmoothFacing(float facing);
    float GetSmoothFacing() const;
    // A facing of the transport's frame (the unit's own facings) in the world's.
    float WorldFacing(float local) const;
    bool SetTrackingTarget(uint64_t guid, int32_t kind);
    bool SetTrackingSpellObject(uint64_t guid, float range, int32_t spell, uint64_t item, int32_t kind);
    bool SetTrackingSpellPos(int32_t spell, const NVeltrax::C3Vector& pos, float range);
    bool SetTrackingGameObj(uint64_t guid, float range);
    bool SetTrackingPosition(const NVeltrax::C3Vector& pos);
    void ClearTrackingTarget(bool face, bool noLockout);
    bool IsTracking(uint32_t kindMask) const;
    bool IsAutoTracking() const;
    static bool CanAutoInteract();
    // Once a frame while the active mover tracks: turns and walks it; the
    // arrival's result, else 0.
    int HandleFollowTarget();
    bool ValidateTrackingTarget(NVeltrax::C3Vector& pos, float& distSq) const;
    int HandleTrackingMoveThreshold();
    // Runs the first pending arrival action and clears it.
    static void HandlePendingTrackEvents();
    static int32_t TrackType();
    // Where the tracker walks to (the place of a place kind).
    static NVeltrax::C3Vector TrackPosition();
    // The pulsing ground circle under a tracked place (kinds 4 and 9).
    void UpdateAutoTrackCursor(uint32_t now);
    // The last monster move's start and points on the ground ("DebugTargetPath").
    void RenderDebugPathing();
    void RenderDebugSpline();
    // The locked target's pulsing red (green channel 0 to 127) and the pulse
    // step of PreAnimate.
    static uint32_t LockedTargetColor();
    void UpdateLockedTargetPulse(uint32_t now);
    // The tracker is moving the unit itself (its moves do not end it).
    static bool TrackerBusy();
    // The tracker back to rest (a new game, tests).
    static void ResetTracker();

    //                  melee combat messages (UnitMeleeMessages.cpp)
    // The swing animation a round asks of this unit as its attacker, -1 none.
    int32_t GetCombatSwingAnim(const ATTACKROUNDINFO& round) const;
    void PlayCombatAnim(const ATTACKROUNDINFO& round);
    // Keeps a round until its victim's reaction is played (null: nothing).
    void SaveAttackRoundInfo(const ATTACKROUNDINFO* round);
    void OnAttackStop(uint64_t victim, int turnFlag);
    // melee combat messages: the last round this unit swung
    ATTACKROUNDINFO m_attackRound;

    //                  casting visuals (UnitCast.cpp)
    void SetCastingSpell(int32_t spell, bool letAnimFinish);
    void StartSpellFizzleTimer(int32_t spell, uint32_t ms);
    void StopSpellFizzleTimer(int32_t spell, uint8_t stopReason);
    // The timer holds the unit itself: it goes before the unit is destroyed,
    // leaves range or dies.
    void CancelSpellFizzleTimer();
    static int SpellFizzleTimer(const void* data, void* unit);
    void PendingPrecastInterrupt(int32_t spell);
    void PlayCastVisual(bool precast, int32_t spell, const SpellVisualKitRec* kit);
    void PlayCastAnim(bool precast, const SpellVisualKitRec* kit);
    bool IsPlayingCastAnim() const;
    void PlaySpellLoopedSound(int32_t soundId, int32_t spell);
    void KillSpellLoopedSound(int32_t spell);
    static void SpellCancelled(int32_t spell);
    const SpellVisualRec* GetAppropriateSpellVisual(const SpellRec* spell, SpellVisualRec& out) const;
    // The spell of the running tracking, and the end of the cast its
    // arrival would start (facing and tracking).
    static int32_t TrackSpell();
    static void ClearPendingTrackCast();

    //                  impact kits (UnitImpact.cpp)
    void SetImpactKitEffect(int32_t spell, CGUnit_C* victim, const SpellVisualKitRec* kit, int immediate);
    void SaveImpactEffect(uint64_t victim, const SpellVisualKitRec* kit, int32_t spell);
    void CheckPendingImpactKit();
    void CheckProcImpactKitEffects();
    void PlayImpactKit(int32_t spell, const SpellVisualKitRec* kit, bool playAnim);
    void PlayWoundAnim();
    void PlayParryAnim();
    bool IsInMelee() const;
    MISS_REASON AdjustVictimState(MISS_REASON reason) const;
    // The attacker's combat events ("$CAH", "$AH0".."$AH3", "$DTH", "$BWP",
    // "$CPP", "$CSS"); code is the first four characters as one word.
    void HandleCombatAnimEvent(const char* name, uint32_t code, const NVeltrax::C3Vector& position, uint32_t param);
    //                  victim feedback (UnitImpact.cpp)
    void CheckPendingVictimFeedback();
    void PlayCombatVictimAnim(const ATTACKROUNDINFO& round);
    void PlayCombatVictimSound(const ATTACKROUNDINFO& round);
    void PlayParrySound(bool block, const ATTACKROUNDINFO& round, const NVeltrax::C3Vector& position) const;
    void PlayImpactSound(uint64_t attacker, bool critical, uint32_t hand) const;
    void SetCustomAttackSound(int32_t soundId, const NVeltrax::C3Vector& position);
    // The hand's (0 main, 1 off) weapon entry, null without a drawn weapon.
    const uint32_t* GetAttackingWeapon(uint32_t hand) const;
    const uint32_t* GetParryingItem(bool block) const;

    //                  missiles (Missile.cpp)
    void CheckPendingMissileRelease(const NVeltrax::C3Vector* position);

    //                  unit spell effects: storage and release (UnitSpellEffects.cpp)
    MISSILESTRUCT* StoreSpellMissileEffect(uint64_t target, const NVeltrax::C3Vector& destination, float speed,
                                           int32_t ammoDisplayId, int32_t ammoVariant, const SpellVisualRec* visual,
                                           bool hit, MISS_REASON missReason, int32_t spell);
    void SetProcImpactKitEffect(int32_t spell, uint64_t target, const SpellVisualKitRec* kit);
    void FreePendingImpactKit();
    void SetRangedStandAnim();
    bool IsInRangedAnim() const;
    // Whether the unit plays "FishingLoop" (134), the pose its fishing line
    // hangs from.
    bool PlayingFishingLoop() const { return m_currentAnims[1] == 134; }
    void SpellDelayed(int32_t delay);

    // unit spell effects: casts, impacts and missiles (fxcast)
    int32_t m_pendingPrecastSpell = 0;
    int32_t m_loopedSoundSpell = 0;
    int32_t m_loopedSoundHandle = 0;

    // ---- unit effects: spell procs, aura visuals, melee state (UnitProcEffects.cpp, UnitAuras.cpp,
    //      UnitMelee.cpp, UnitOneShot.cpp) ----
    // Every spell-proc kind in use hears that the unit is back.
    void ReenableSpellProcEffects();
    void MaybeTriggerLootEffect(bool force);
    // Per-frame work of the unit's effects: proc updates and expiry.
    void UpdateUnitEffects(uint32_t now);
    void AddSpellProcAuraEffect(int32_t slot, const SpellVisualKitRec* kit);
    void RemoveSpellProcAuraEffect(int32_t slot);
    void RemoveSpellEffectProcDesc(const SpellVisualKitRec* kit, int32_t slot);
    void MaybeAddSpellProcOneShotEffects(int32_t spell, const SpellVisualKitRec* kit);
    void MaybeSaveChainSpellTargets(int32_t spell, const uint64_t* targets, uint32_t count);
    void SpellProcChainHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                               int32_t spell, int32_t procIndex);
    void SpellProcColorHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                               int32_t spell, int32_t procIndex);
    void SpellProcScaleHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                               int32_t spell, int32_t procIndex);
    void SpellProcEmissiveHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                  int32_t spell, int32_t procIndex);
    void SpellProcWeaponTrailHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                     int32_t spell, int32_t procIndex);
    void SpellProcFishingLineHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                     int32_t spell, int32_t procIndex);
    void SpellProcFreezeHandler(SPELLPROC_ACTION action, const SpellVisualKitRec* kit, SPELLEFFECTDESC* desc,
                                int32_t spell, int32_t procIndex);
    void AddEmissiveColor(NVeltrax::CImVector color);
    void RemoveEmissiveColor(NVeltrax::CImVector color);
    // The tint of the newest colour proc over c (c unchanged without one).
    NVeltrax::CImVector ApplyColorProcTint(NVeltrax::CImVector c, uint32_t now) const;
    // Frees every proc record, fishing line and lightning the unit holds.
    void ClearSpellProcEffects();
    void AddAuraEffect(uint32_t slot);
    void RemoveAuraEffect(uint32_t slot, int32_t spell);
    void RefreshAuraVisuals();
    void MaybeAttachAura(UNITEFFECTATTACHPPOINT attach, uint32_t effect, uint32_t spell, int32_t priority);
    void RemoveAuraVisual(UNITEFFECTATTACHPPOINT attach);
    // The aura models of the attach points go onto a new character model
    // (the rider's after dismounting, a rebuilt display's): each restarts
    // its first sequence there.
    void RelinkAttachedAuras(HMODEL__* charModel);
    // The kit applied for an aura slot (m_auraEffects), null none.
    const SpellVisualKitRec* AuraKit(uint32_t slot) const;
    void AttackUnit(CGUnit_C* victim);
    void StopAttack();
    void OnCombatModeTimer();
    void UpdateCombatStandAnim(bool force);
    SPELLEFFECTLIST m_spellProcEffects[NUM_SPELL_PROCEDURES];
    const SpellVisualKitRec* m_channelProcKit = nullptr;
    int32_t m_currentEmissive[3] = {};
    void* m_fishingLine = nullptr;
    TQGrowableArray<uint64_t> m_chainSpellTargets;  // the targets of m_chainSpell
    int32_t m_auraAnimSlot = -1;
    const SpellRec* m_pendingDisplaySpell = nullptr;

    //                  combat log (CombatLog.cpp, CombatLogHandlers.cpp)
    // Floating "XP: n" text over the unit's name.
    void AddWorldXPGainText(int32_t experience);
    // Keeps an experience gain to be shown with the unit's death.
    void StoreXPGain(int32_t experience, int32_t base);
    // Shows a kept gain (the death animation has started) and forgets it.
    void MaybeShowPlayerXPGained();

    //                  weapon trails of the hands (UnitEquipment.cpp)
    // Once the attachments have loaded, each hand without a trail gets one
    // on the item model it holds.
    int UpdateAttachmentLoadStatus() override;
    // A new trail for hand 0 or 1 on the item model at that hand's link of
    // the given model (none when nothing is held); clearing closes it.
    void SetWeaponTrail(HMODEL__* model, uint32_t slot);
    void ClearWeaponTrail(uint32_t slot);
    //                  floating combat text and blood (UnitWorldText.cpp, UnitBlood.cpp)
    // The name plate's damage flash.
    void TriggerDamageFeedback();
    // The floating text of a round over its victim (this unit).
    void ShowWorldText(const ATTACKROUNDINFO* round);
    // A miss text over this unit, by kind or by the reason it missed (the
    // reason the unit can show); byPlayer: the active player's own blow,
    // else its pet's; melee: a swing, else a spell.
    void AddWorldText(bool byPlayer, WORLDTEXTMISSTYPE type, bool melee);
    void AddWorldText(bool byPlayer, MISS_REASON reason, bool melee);
    // Damage numbers over this unit (nothing for 0).
    void AddWorldDamageText(bool byPlayer, uint32_t amount, bool melee);
    void AddWorldCritText(bool byPlayer, uint32_t amount, bool melee);
    // The blood record of the violence level, or null.
    const UnitBloodRec* GetBloodRecord() const;
    // The spurt seen from where the attacker stands (heavier: the stronger one).
    void ShowBloodSpurt(CGUnit_C* attacker, int heavier);
    void QueueBloodSplat(BLOODSPURTLOCATION location);
    // Returns the splats whose time has come (once a frame).
    void ExpireBloodSplats(uint32_t now);
    // Paces the blood pool of a badly wounded unit (m_bloodPool: its next time).
    void HandleBloodPool(uint32_t now);
    // Plays the visual kit of an environmental damage type (below 6).
    void PlayEnvironmentalDamageKit(uint32_t type);
    //                  bow strings (UnitBowString.cpp)
    // The post-animation of the frame, given the camera position: the bow
    // string while the upper body loads, holds or shoots a bow.
    void PostAnimate(const NVeltrax::C3Vector& cameraPos);
    // Reads the string's ends, pull point and hand from the ranged weapon
    // and the unit's model (relative to `origin`, the camera) and queues
    // the string.
    void DrawBowString(const NVeltrax::C3Vector& origin);
    // Queues the string from the points read (model space) with world matrix
    // `world`: straight, bent to the hand, or a shot's vibration.
    void QueueBowString(const NVeltrax::C44Matrix& world, const BOWSTRINGPOINTS& points);
    // A released string's vibration for one second; false when none is due.
    bool HandleBowStringVibrate(const NVeltrax::C44Matrix& world, const NVeltrax::C3Vector& top,
                                const NVeltrax::C3Vector& bottom, const NVeltrax::C3Vector& pull);
    //                  disarm and sheathe changes of the unit flags (UnitEquipment.cpp)
    // The disarm flag changed: a disarmed unit's weapon leaves the hand (one
    // worn on the back stays there).
    void OnDisarmChanged();
    // The sheathe flag changed: the weapons go to their sheaths or come out,
    // through the sheathe animation where the model has one.
    void OnSheatheChanged();
    //                  spell usability checks (UnitSpellChecks.cpp)
    // True when the unit may cast the spell now (from the item when given);
    // otherwise the first failed condition has been reported and false.
    bool CheckAndReportSpellInhibitFlags(const SpellRec* spell, CGItem_C* item);
    // True when the unit's shapeshift form allows the spell; else false with
    // the reason.
    bool CheckShapeshiftRules(const SpellRec* spell, uint32_t* reason) const;
    // The active player by its known-spell bits, the player's pet by its
    // spell list; any other unit knows nothing.
    bool IsSpellKnown(int32_t spell) const;
    // The ability row of a spell for this unit, or null.
    const SkillLineAbilityRec* LookupAbility(int32_t spell) const;
    // Whether the unit knows a higher rank that replaces the spell.
    bool IsSpellSuperceded(int32_t spell) const;
};


// combat log: the unit's death line waits for its experience line (m_displayFlags).
enum : uint32_t { UNITDISPLAY_XP_PENDING = 0x80 };

// What a right click on a unit needs of the layers above (the pet's
// orders, the spell book's skinning); a missing entry does nothing. The
// units' reactions and attack tests, the player's own actions and the game
// errors are called directly.
struct UNITINTERACTIMPORTS {
    void (*petAttack)(uint64_t target) = nullptr;
    // The skinning spell the active player knows (0 none), the player's
    // skill from it and its name.
    int32_t (*skinningSpell)() = nullptr;
    int32_t (*skinningSkill)(int32_t spell) = nullptr;
    const char* (*spellName)(int32_t spell) = nullptr;
};
// Copies the table; null clears it.
void UnitInteractSetImports(const UNITINTERACTIMPORTS* imports);
const UNITINTERACTIMPORTS& UnitInteractImports();

// What the unit module's start and end call in the spells, a layer above:
// the game's start fills it before CGUnit_C::Initialize. A null entry does
// nothing (the spells then start on their own, as a test's may).
struct UNITMODULEIMPORTS {
    void (*spellInitialize)() = nullptr;
    void (*spellDestroy)() = nullptr;
};
// Copies the table; null clears it.
void UnitModuleSetImports(const UNITMODULEIMPORTS* imports);
const UNITMODULEIMPORTS& UnitModuleImports();

// The unit module's field-change handlers, interaction icon models and
// talk emotes (unit animation).
void MirrorHandlerInitialize();
void MirrorHandlerShutdown();
void ClearQuestIconHandles(int load);
// The low-health bit (UNITSTATE_BADLY_WOUNDED) by the unit's health now.
void UnitUpdateLowHealth(CGUnit_C& unit);
void InitTalkEmotes();
void ViolenceLevelsShutdown();
// violence level: the level the blood effects may show (0 to 2).
int32_t ViolenceGetLevel();

//                      interface: the unit's animation, for the other rooms
// The unit of a GUID, or null (defined with the unit's animation).
CGUnit_C* UnitFromGUID(uint64_t guid);
// The bow animations of the upper body: shooting, loading and holding.
constexpr int32_t ANIM_ATTACK_BOW = 46, ANIM_LOAD_BOW = 105, ANIM_HOLD_BOW = 109;
bool UnitAnimIsBow(int32_t anim);
// The ranged poses: loading, holding and shooting a bow, gun or crossbow,
// and throwing (46, 49, 105 to 107, 109 to 112).
bool UnitAnimIsRanged(int32_t anim);

//                      interface: what the unit asks of the player module
// far sight: an object that came into range takes the focus when the
// active player's far-sight field names it (defined with far sight).
void FarSightCheckFocus(CGObject_C* object);
// The right click's actions of the active player (defined with the player's
// interaction): the unit it possesses (0: none), talking to an NPC, looting a
// corpse, and attacking a unit.
uint64_t PlayerPossessedUnit();
void PlayerHandleInteraction(CGUnit_C* unit, int autoInteract);
void PlayerLootUnit(uint64_t unit, int autoInteract);
void PlayerCombatModeEnter(uint64_t target);

//                      interface: unit sounds
// The sound tables of the unit module (death thuds, the per-type cooldowns,
// "FootstepSounds"); built at every start of the unit module.
void UnitSoundInitialize();
void UnitSoundShutdown();
// Whether a sound type may play now; pushes its cooldown on either way.
bool CheckUnitSoundTimer(uint32_t soundType);
int32_t GetSoundID(const CreatureSoundDataRec* record, uint32_t soundType);
// The death-thud sound of a size class on a terrain sound (in liquid or on dry ground).
int32_t UnitDeathThudSound(int32_t sizeClass, uint32_t terrainSound, bool inLiquid);
void UnitSoundSetCalls(const UNITSOUNDCALLS* calls);  // null: the sound interface
const UNITSOUNDCALLS& UnitSoundCalls();
// A one-shot unit effect, played by the unit effects (defined with them)
// while they run; before their start and after their end nothing plays.
void UnitPlayOneShotEffect(CGUnit_C* unit, int32_t effect, bool byId, const NVeltrax::C3Vector* position, float facing,
                           float scale, bool mounted);
// A test's recorder hears the one-shot effects in place of the unit
// effects; null gives them back.
void UnitSetOneShotEffect(UNITONESHOTEFFECT recorder);
// The player one-shot effects go to now: the recorder, else the unit
// effects' own while they run, else null (none).
UNITONESHOTEFFECT UnitOneShotEffect();

// Sends message 319 (attack) or 320 (stop).
void UnitSendAttack(uint64_t target);
void UnitSendAttackStop();

#endif
