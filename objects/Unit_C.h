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
    NVeltrax::C3Vector  GetPosition() const override { return m_move.GetWorldPosition(); }
    float               GetFacing() const override { return m_move.GetWorldFacing(); }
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

    //                  interface: local movement (movelocal). The hooks the
    //                  input control calls on the active mover, the movement
    //                  messages with their heartbeat, and the unit side of
    //                  the applied move events.
    void                OnMoveStartLocal(uint32_t time, int forward);
    void                OnMoveStopLocal(uint32_t time);
    void                OnStrafeStartLocal(uint32_t time, int left);
    void                OnStrafeStopLocal(uint32_t time);
    void                OnTurnStartLocal(uint32_t time, int left);
    void                OnTurnStopLocal(uint32_t time);
    void                OnPitchStartLocal(uint32_t time, int up);
    void                OnPitchStopLocal(uint32_t time);
    void                OnSetPitchLocal(uint32_t time, float pitch);
    void                OnSetRawFacingLocal(uint32_t time, float facing);
    void                OnJumpLocal(uint32_t time);
    void                ToggleRunModeLocal(uint32_t time);
    void                OnMovementInitiated(bool cancelTracking, bool facingOnly);
    void                OnTurnRateChangeCheat(uint32_t time, float rate);
    void                OnAllSpeedChangeCheat(uint32_t time, float speed);
    // Sends the unit's status under a movement message id (below 634).
    void                SendMovementUpdate(uint32_t time, uint32_t msgId);
    static void         SetActiveMover(uint64_t guid);
    // The 500 ms heartbeat timer's handler; re-arms itself.
    static int          MoveHeartBeatHandler(const void* data, void* param);
    // The running heartbeat timer (0 none), and its end.
    static uint32_t     HeartBeatTimer();
    static void         StopHeartBeat();
    bool                IsClientControlled() const;
    bool                IsActivePlayer() const;
    bool                IsMounted() const { return int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0; }
    void                ProcessLocalMoveEvent(uint32_t time, uint32_t msgId, int send);
    void                UpdateMovementAnimation(uint32_t msgId);
    void                HandleMovementMessage(uint32_t msgId);
    void                OnPendingMoveStateChange(uint32_t msgId, uint32_t time);
    void                OnCollideFalling(uint32_t time);
    void                UpdateActiveMoverFallState(uint32_t time, int send);
    void                OnCollideFallLand(uint32_t time, uint32_t flagsBefore, int jumped);
    void                UpdateSwimmingStatus(uint32_t time, int inLiquid, float depth);
    // What a landing after falling a distance predicts for the unit.
    enum FallOutcome { FALL_SOFT = 0, FALL_HARD = 1, FALL_DEATH = 2 };
    FallOutcome         PredictFallLanding(float distance, uint32_t moveFlags) const;
    // The guard every movement message's time passes: never before the last.
    static uint32_t     GuardMoveSendTime(uint32_t time);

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
    // Local movement (movelocal): the animation the last movement change
    // asked for.
    int32_t             m_moveAnim = -1;
    // unit movement messages: the path of the last monster move, for its display
    NVeltrax::C3Vector  m_monsterMoveStart;
    TQGrowableArray<NVeltrax::C3Vector> m_debugPath;
    uint32_t            m_debugPathControlPoints = 0;

    //                  unit movement messages
    // Registers and clears the world server's movement message handlers.
    static void         InitializeMovementMessages();
    static void         ShutdownMovementMessages();
    // Hands a movement message (its body after the id) to the handler its id
    // has; 0 for ids that are not movement messages.
    static int          DispatchMovementMessage(uint32_t msgId, uint32_t time, CDataStore* msg);
    // A movement event for this unit; 1 when the id is one of its own.
    int                 OnMoveEvent(uint32_t msgId, uint32_t time, CDataStore* msg);
    // A server path (the monster move after its GUID); false when refused.
    bool                OnMonsterMove(CDataStore* msg);
    // A forced change of this client's own unit.
    void                OnForceMoveChange(uint32_t time, uint32_t msgId, CDataStore* msg);
    // facing and tracking: the last four raw facing steps, newest first
    float               m_facingDeltas[4] = {};

    //                  facing and tracking (one tracker for the whole client)
    enum TRACKTYPE : int32_t {
        TRACK_CAST = 0, TRACK_CHANNEL = 1, TRACK_FOLLOW = 2, TRACK_COMBAT = 3, TRACK_POSITION = 4,
        TRACK_INTERACT = 5, TRACK_LOOT = 6, TRACK_SPELL_RANGE = 7, TRACK_SPELL_OBJECT = 8,
        TRACK_SPELL_POSITION = 9, TRACK_GAMEOBJECT = 10, TRACKTYPE_NUMTRACKTYPES = 11, TRACK_NONE = 12,
    };
    // What the tracker hands to the modules above it on arrival (null: not
    // there yet); the game's start fills them.
    struct TRACKACTIONS {
        void (*interact)(uint64_t unit) = nullptr;
        void (*loot)(uint64_t unit) = nullptr;
        void (*castSpell)(int32_t spell, uint64_t item, uint64_t target) = nullptr;
        void (*autoTrackComplete)(int32_t spell) = nullptr;
        void (*useGameObject)(uint64_t object) = nullptr;
        void (*displayError)(int32_t error) = nullptr;
    };
    static TRACKACTIONS s_trackActions;
    void                UpdateSmoothFacing();
    void                SetSmoothFacing(float facing);
    float               GetSmoothFacing() const;
    bool                SetTrackingTarget(uint64_t guid, int32_t kind);
    bool                SetTrackingSpellObject(uint64_t guid, float range, int32_t spell, uint64_t item,
                                               int32_t kind);
    bool                SetTrackingSpellPos(int32_t spell, const NVeltrax::C3Vector& pos, float range);
    bool                SetTrackingPosition(const NVeltrax::C3Vector& pos);
    void                ClearTrackingTarget(bool face, bool noLockout);
    bool                IsTracking(uint32_t kindMask) const;
    bool                IsAutoTracking() const;
    static bool         CanAutoInteract();
    // Once a frame while the active mover tracks: turns and walks it; the
    // arrival's result, else 0.
    int                 HandleFollowTarget();
    bool                ValidateTrackingTarget(NVeltrax::C3Vector& pos, float& distSq) const;
    int                 HandleTrackingMoveThreshold();
    // Runs the first pending arrival action and clears it.
    static void         HandlePendingTrackEvents();
    static int32_t      TrackType();
    // The tracker is moving the unit itself (its moves do not end it).
    static bool         TrackerBusy();
    // The tracker back to rest (a new game, tests).
    static void         ResetTracker();
};

//                      interface: the unit side of movement (movelocal), by GUID
void        ProcessLocalMoveEvent(uint32_t time, uint64_t guid, uint32_t msgId, int send);
void        OnPendingMoveStateChange(uint64_t guid, uint32_t msgId, uint32_t time);
void        OnCollideFalling(uint64_t guid, uint32_t time);
void        OnCollideFallLand(uint64_t guid, uint32_t time, uint32_t flagsBefore, int jumped);
void        OnMoveUpdate(uint64_t guid, uint32_t time);

#endif
