#ifndef OBJECTS_GAMEOBJ_H
#define OBJECTS_GAMEOBJ_H

// Game objects: the type definitions (which properties each game-object
// type carries in its record's ten data values) and the behaviour object
// every game object owns, one class per type: use rules, cursor, what
// happens on use, the animation of GAMEOBJECT_STATE and one-shot
// animations, and for the moving types their motion and passengers
// (objects/gameobj/GameObjTransport.h). CGGameObject_C itself is in Object_C.h.

#include <cstdint>

#include "math/Math.h"
#include "objects/ObjMessages.h"
#include "objects/Object_C.h"

class CMapBaseObj;
class CMovement;
class CGUnit_C;

// Game-object types (GAMEOBJECT_TYPE_ID).
enum GAMEOBJECT_TYPE : uint32_t {
    GAMEOBJECT_TYPE_DOOR = 0,
    GAMEOBJECT_TYPE_BUTTON = 1,
    GAMEOBJECT_TYPE_QUESTGIVER = 2,
    GAMEOBJECT_TYPE_CHEST = 3,
    GAMEOBJECT_TYPE_BINDER = 4,
    GAMEOBJECT_TYPE_GENERIC = 5,
    GAMEOBJECT_TYPE_TRAP = 6,
    GAMEOBJECT_TYPE_CHAIR = 7,
    GAMEOBJECT_TYPE_SPELL_FOCUS = 8,
    GAMEOBJECT_TYPE_TEXT = 9,
    GAMEOBJECT_TYPE_GOOBER = 10,
    GAMEOBJECT_TYPE_TRANSPORT = 11,
    GAMEOBJECT_TYPE_AREADAMAGE = 12,
    GAMEOBJECT_TYPE_CAMERA = 13,
    GAMEOBJECT_TYPE_MAP_OBJECT = 14,
    GAMEOBJECT_TYPE_MO_TRANSPORT = 15,
    GAMEOBJECT_TYPE_DUEL_ARBITER = 16,
    GAMEOBJECT_TYPE_FISHINGNODE = 17,
    GAMEOBJECT_TYPE_RITUAL = 18,
    GAMEOBJECT_TYPE_MAILBOX = 19,
    GAMEOBJECT_TYPE_AUCTIONHOUSE = 20,
    GAMEOBJECT_TYPE_GUARDPOST = 21,
    NUM_GAMEOBJECT_TYPE = 22,
};
enum GAMEOBJECT_STATE : uint32_t {
    GO_STATE_ACTIVE = 0,
    GO_STATE_READY = 1,
    GO_STATE_DESTROYED = 2,
};
// GAMEOBJECT_FLAGS bits.
enum : uint32_t {
    GO_FLAG_IN_USE = 0x01,
    GO_FLAG_LOCKED = 0x02,
    GO_FLAG_INTERACT_COND = 0x04,
    GO_FLAG_TRANSPORT = 0x08,
    GO_FLAG_NOT_SELECTABLE = 0x10,
};
// Property ids the client reads.
enum : uint32_t {
    GO_PROP_START_OPEN = 1,
    GO_PROP_AUTO_CLOSE = 3,
    GO_PROP_LOCK = 4,
    GO_PROP_CHAIR_SLOTS = 11,
    GO_PROP_PAGE_TEXT = 15,
    GO_PROP_PAGE_LANGUAGE = 16,
    GO_PROP_PAGE_MATERIAL = 17,
    GO_PROP_HIGHLIGHT = 18,
    GO_PROP_FLOATING_TOOLTIP = 19,
    GO_PROP_INTERACT_ANIM = 22,
    GO_PROP_TAXI_PATH = 35,
    GO_PROP_MOVE_SPEED = 36,
    GO_PROP_ACCEL_RATE = 43,
    NUM_PROP = 47,
};
// Game errors of the use rules.
enum : int32_t {
    GERR_PLAYER_DEAD = 116,
    GERR_CHEST_IN_USE = 210,
    GERR_USE_CANT_OPEN = 211,
    GERR_USE_LOCKED = 212,
    GERR_DOOR_LOCKED = 213,
    GERR_BUTTON_LOCKED = 214,
    GERR_USE_TOO_FAR = 218,
    GERR_USE_OBJECT_MOVING = 220,
    GERR_USE_DESTROYED = 222,
    // keys and opening spells
    GERR_USE_LOCKED_WITH_ITEM = 215,
    GERR_USE_LOCKED_WITH_SPELL = 216,
    GERR_USE_LOCKED_WITH_SPELL_KNOWN = 217,
    GERR_USE_CANT_IMMUNE = 345,
};
// Cursor rows.
enum : int32_t {
    GO_CURSOR_INTERACT = 4,
    GO_CURSOR_INSPECT = 6,
    GO_CURSOR_MAIL = 14,
    GO_CURSOR_UNABLE_INTERACT = 19,
    GO_CURSOR_UNABLE_INSPECT = 21,
    GO_CURSOR_UNABLE_MAIL = 29,
    GO_CURSOR_NONE = 31,
};
constexpr uint32_t MAX_CHAIR_SLOTS = 5;
// Animation states of the animated types; 13 and above are not states.
constexpr uint32_t GO_ANIM_STATES = 13;
// The game-object sequence names, by animation id, are the first
// OBJECT_GAMEOBJECT_SEQUENCES entries of g_animationNames.

// The property lists of the types.
class CGameObjectDef {
public:
    //                  interface
    // The place of a property in a type's data values; -1 when the type or
    // the property is out of range or the type does not carry it.
    static int GetPropNum(int type, int prop);
    static const char* GetTypeName(int type);
};

class CGGameObject_C_TypeBase {
public:
    //                  interface
    explicit CGGameObject_C_TypeBase(CGGameObject_C* owner);
    virtual ~CGGameObject_C_TypeBase();
    CGGameObject_C_TypeBase(const CGGameObject_C_TypeBase&) = delete;
    CGGameObject_C_TypeBase& operator=(const CGGameObject_C_TypeBase&) = delete;
    virtual bool CanBeSolid();
    virtual bool CanHighlight();
    virtual int32_t CanChangeCursor();
    virtual bool CanUse();
    // error and range may be null.
    virtual bool CanUseNow(int32_t* error, float* range);
    virtual bool Use(uint64_t user);
    virtual void UpdateState(int32_t oldState, int32_t newState);
    virtual void HandleAnimEvent(const char* name, const NVeltrax::C3Vector& position, uint32_t data);
    virtual void HandleAnimFinished();
    virtual void ActivateOneShotAnim(uint32_t state);
    virtual const char* DebugStatus();
    virtual NVeltrax::C3Vector GetPosition();
    virtual float GetFacing();
    virtual void AddPassenger(CMovement* mover);
    virtual NVeltrax::C3Vector GetCurrentMoveVector();
    virtual bool IsPointInside(const NVeltrax::C3Vector& point);
    virtual CMapBaseObj* GetMapObjectTransportID();
    virtual void PostInit();
    virtual void Reenable();
    virtual void Disable();
    virtual void PostReenable();
    virtual void UpdateMovement(uint32_t time, float seconds);
    virtual void ModelJustLoaded();
    virtual void UpdateDisplay(uint32_t time);
    virtual void StartInteraction();
    virtual void CloseInteraction();
    // Forgets the model the behaviour knew (the owner's model is replaced).
    virtual void ModelChanged();
    // Tells the player why the lock stays shut (opening spells, movement2).
    void TellWhyLocked(const CGGameObject_C::LOCKINFO& info) const;

    CGGameObject_C* m_owner;
    int32_t m_lockedError = GERR_USE_LOCKED;
    float m_useRange = 5.0f;
};

// The thirteen-state animation machine of GAMEOBJECT_STATE and the one-shots.
class CGGameObject_C_TypeAnimated : public CGGameObject_C_TypeBase {
public:
    //                  interface
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    ~CGGameObject_C_TypeAnimated() override;
    void UpdateState(int32_t oldState, int32_t newState) override;
    void PostInit() override;
    void HandleAnimFinished() override;
    void ActivateOneShotAnim(uint32_t state) override;
    void ModelJustLoaded() override;
    void ModelChanged() override;
    void Disable() override;
    const char* DebugStatus() override;
    void HandleAnimEvent(const char* name, const NVeltrax::C3Vector& position, uint32_t data) override;
    void UpdateDisplay(uint32_t time) override;
    virtual void UpdateAnimState(uint32_t state);
    // Whether this behaviour holds the owner's object lock for a one-shot.
    bool HoldsOneShotLock() const { return m_oneShotLock; }

    uint32_t m_animState = 0;
    uint16_t m_substitute = 0;   // bit n: state n plays its substitute
    int32_t m_loopSound = 0;     // shared loop handle
    uint32_t m_animPresent = 0;  // bit n: the model has state n's animation
    bool m_oneShotLock = false;
    // The animation last started and its time scale (0xFFFFFFFF none).
    uint32_t m_playedAnim = 0xFFFFFFFFu;
    float m_playedScale = 1.0f;

protected:
    bool SetSequence();
    void ReleaseOneShotLock();
    // A display-row sound at a place: once, or as the loop sound.
    void PlayDisplaySound(int32_t soundId, const NVeltrax::C3Vector& position);
    void StopLoopSound();
    uint32_t SteadyState(uint32_t goState, uint32_t fallback) const;
};

class CGGameObject_C_Type_Door : public CGGameObject_C_TypeAnimated {
public:
    explicit CGGameObject_C_Type_Door(CGGameObject_C* owner);
    bool CanUseNow(int32_t* error, float* range) override;
    void UpdateAnimState(uint32_t state) override;
};

class CGGameObject_C_Type_QuestGiver : public CGGameObject_C_TypeAnimated {
public:
    explicit CGGameObject_C_Type_QuestGiver(CGGameObject_C* owner);
    void StartInteraction() override;
    void CloseInteraction() override;
};

class CGGameObject_C_Type_Text : public CGGameObject_C_TypeAnimated {
public:
    explicit CGGameObject_C_Type_Text(CGGameObject_C* owner);
    void PostInit() override;
    int32_t CanChangeCursor() override;
    bool Use(uint64_t user) override;
    void StartInteraction() override;
    void CloseInteraction() override;
};

class CGGameObject_C_Type_Chair : public CGGameObject_C_TypeBase {
public:
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    void PostInit() override;
    bool CanUseNow(int32_t* error, float* range) override;
    // Seats from property 11, kept within 1 to MAX_CHAIR_SLOTS.
    uint32_t SeatCount() const;

    NVeltrax::C3Vector m_seatPoints[MAX_CHAIR_SLOTS];
    uint32_t m_seats = 0;
};

class CGGameObject_C_Type_FishingNode : public CGGameObject_C_TypeAnimated {
public:
    explicit CGGameObject_C_Type_FishingNode(CGGameObject_C* owner);
    bool CanUse() override;
};

class CGGameObject_C_Type_Mailbox : public CGGameObject_C_TypeAnimated {
public:
    using CGGameObject_C_TypeAnimated::CGGameObject_C_TypeAnimated;
    int32_t CanChangeCursor() override;
    bool Use(uint64_t user) override;
    void StartInteraction() override;
};

// Types that only change a few rules.
class CGGameObject_C_Type_Generic : public CGGameObject_C_TypeBase {
public:
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    bool CanUse() override { return false; }
    bool CanHighlight() override;
};

// Not usable, always highlighted (spell focus, duel flag).
class CGGameObject_C_Type_Showpiece : public CGGameObject_C_TypeAnimated {
public:
    using CGGameObject_C_TypeAnimated::CGGameObject_C_TypeAnimated;
    bool CanUse() override { return false; }
    bool CanHighlight() override { return true; }
};

class CGGameObject_C_Type_Ritual : public CGGameObject_C_TypeAnimated {
public:
    using CGGameObject_C_TypeAnimated::CGGameObject_C_TypeAnimated;
    bool CanUseNow(int32_t*, float*) override { return true; }
};

class CGGameObject_C_Type_AuctionHouse : public CGGameObject_C_TypeBase {
public:
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    bool CanUse() override { return false; }
};

// The one shared behaviour of unknown types.
class CGGameObject_C_Type_Null : public CGGameObject_C_TypeBase {
public:
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    bool CanUse() override { return false; }
    bool CanUseNow(int32_t*, float*) override { return false; }
    const char* DebugStatus() override { return "Unknown Object Type"; }
    static CGGameObject_C_Type_Null* Shared();
};

//                      interface: module
// The behaviour of a type for its owner (the shared Null for unknown types,
// with a warning).
CGGameObject_C_TypeBase* GameObjectMakeBehaviour(CGGameObject_C* owner, uint32_t type);
// Message handlers (a GUID that names no game object is ignored).
int PageTextHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int SpawnAnimHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int CustomAnimHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int DespawnAnimHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
// The game object of a GUID, or null when it names none or another kind.
CGGameObject_C* GameObjectPtr(uint64_t guid);
// The active player's unit, or null.
CGUnit_C* GameObjectActivePlayer();
// The end of the tracker's walk to a game object: the active player uses it
// when it can now (a GUID that names no game object is ignored).
void GameObjectUseOnArrival(uint64_t guid);

#endif
