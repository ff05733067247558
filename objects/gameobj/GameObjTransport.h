#ifndef OBJECTS_GAMEOBJTRANSPORT_H
#define OBJECTS_GAMEOBJTRANSPORT_H

// The game objects that are map objects rather than models: a building
// (type 14), a lift moving along a loop of key frames (type 11) and a ship
// travelling a taxi path (type 15). The moving ones carry passengers, whose
// movement records hold their place in the transport's frame
// (objects/movement/Movement.h, the passenger block).

#include <cstdint>

#include "db/ClientDB.h"
#include "objects/gameobj/GameObj.h"
#include "objects/gameobj/GameObjShipPath.h"
#include "objects/movement/Movement.h"

using PASSENGERLIST = TQExplicitList<CMovement, QLIST_OFFSET_UNSET>;

class CGGameObject_C_Type_MapObj : public CGGameObject_C_TypeBase {
public:
    //                  interface
    using CGGameObject_C_TypeBase::CGGameObject_C_TypeBase;
    ~CGGameObject_C_Type_MapObj() override;
    bool CanBeSolid() override { return false; }
    bool CanHighlight() override { return false; }
    bool CanUse() override { return false; }
    CMapBaseObj* GetMapObjectTransportID() override { return m_worldObject; }
    void PostInit() override;
    void Disable() override;
    void PostReenable() override;

    CMapBaseObj* m_worldObject = nullptr;

protected:
    // The placement of the owner's display (sequence names for a ship).
    void CreateWorldObj(const char** names, uint32_t nameCount, uint64_t guid);
    void DeleteWorldObj();
    bool WorldObjLoaded() const;
};

// What the two moving types share: the passengers and the transports list.
class CGGameObject_C_Type_Moving : public CGGameObject_C_Type_MapObj {
public:
    //                  interface
    explicit CGGameObject_C_Type_Moving(CGGameObject_C* owner);
    ~CGGameObject_C_Type_Moving() override;
    bool IsPointInside(const NVeltrax::C3Vector& point) override;
    void Disable() override;
    const PASSENGERLIST& Passengers() const { return m_passengers; }

    PASSENGERLIST m_passengers;

protected:
    void LinkPassenger(CMovement* mover);
    void DropPassengers();
    void DropPassengersFalling();
    // Each passenger's unit follows the transport; waiting ones are released
    // once the world object has loaded (and `release` allows it).
    void MovePassengers(bool release);
};

class CGGameObject_C_Type_Transport : public CGGameObject_C_Type_Moving {
public:
    //                  interface
    explicit CGGameObject_C_Type_Transport(CGGameObject_C* owner);
    ~CGGameObject_C_Type_Transport() override;
    void PostInit() override;
    void PostReenable() override;
    NVeltrax::C3Vector GetPosition() override { return m_position; }
    void AddPassenger(CMovement* mover) override;
    NVeltrax::C3Vector GetCurrentMoveVector() override { return m_direction * m_speed; }
    void UpdateMovement(uint32_t time, float seconds) override;
    // The key-frame offset at a client time, rotated by GAMEOBJECT_ROTATION.
    NVeltrax::C3Vector GetMovement(uint32_t time);
    bool HasKeys() const { return m_numKeys >= 2; }

    const TransportAnimationRec* m_keys = nullptr;
    int32_t m_firstKeyRow = -1;
    uint32_t m_numKeys = 0;
    uint32_t m_keyCursor = 0;
    NVeltrax::C3Vector m_position;
    float m_speed = 0.0f;
    NVeltrax::C3Vector m_direction{0.0f, 0.0f, 1.0f};

private:
    const TransportAnimationRec* Key(uint32_t i) const;
};

class CGGameObject_C_Type_MapObjTransport : public CGGameObject_C_Type_Moving {
public:
    //                  interface
    explicit CGGameObject_C_Type_MapObjTransport(CGGameObject_C* owner);
    ~CGGameObject_C_Type_MapObjTransport() override;
    void PostInit() override;
    void PostReenable() override;
    NVeltrax::C3Vector GetPosition() override { return m_position; }
    float GetFacing() override { return m_facing; }
    void AddPassenger(CMovement* mover) override;
    void UpdateMovement(uint32_t time, float seconds) override;
    static int SequenceFinishedHandler(uint32_t sequence, void* model);

    ShipPath<ZynClientDB<TaxiPathNodeRec>> m_path;
    NVeltrax::C3Vector m_position;
    float m_facing = 0.0f;
    uint32_t m_lastSequence = 4;
    uint32_t m_lastLeg = 0;
    bool m_handlerSet = false;
    // The move state of the last update (SHIP_MOVE_STATE).
    uint32_t m_moveState = SHIP_MOVE_STOPPED;
    // How many times a leg change showed the loading screen.
    uint32_t m_legPreloads = 0;
};

// The loading screen a ship's crossing into a leg shows while the world
// around its rider loads (the login screens fill it; null: none).
struct SHIPLEGSCREEN {
    void (*show)(uint32_t entry, uint32_t leg) = nullptr;
    void (*hide)() = nullptr;
};
void TransportSetLegScreen(const SHIPLEGSCREEN* screen);

#endif
