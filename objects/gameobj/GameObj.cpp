// CGGameObject_C: what every game object shares (its record from the
// game-object cache, world matrix and collision box, lock rules, the four
// messages that address game objects, one-shot requests) and the forwarding
// of its operations to the type behaviour.

#include "objects/gameobj/GameObj.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/gameobj/GameObjTransport.h"
#include "objects/GameUI.h"
#include "objects/items/Item_C.h"
#include "objects/ObjMessages.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "screen/Screen.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kStateOffset = 4 * GAMEOBJECT_STATE;
// The spell effects that open locks: by lock type, and by a key item.
constexpr int32_t kEffectOpenLock = 33;
constexpr int32_t kEffectOpenLockItem = 59;

void GameObjectStatsCallback(int32_t, const uint64_t& guid, void*, bool found) {
    CGGameObject_C* object = GameObjectPtr(guid);
    if (object == nullptr || !found) {
        return;
    }
    if (GameObjectStats_C* stats = g_gameObjectDBCache.GetRecord(int32_t(object->GetFields()[OBJECT_FIELD_ENTRY]))) {
        object->TakeStats(stats);
    }
}

void AnimEventCallback(const char* name, const C3Vector& position, void* param, uint32_t data) {
    auto* object = static_cast<CGGameObject_C*>(param);
    if (object != nullptr && object->m_baseObj != nullptr && name != nullptr) {
        object->m_baseObj->HandleAnimEvent(name, position, data);
    }
}

int AnimFinishedCallback(uint32_t, void* param) {
    auto* object = static_cast<CGGameObject_C*>(param);
    if (object != nullptr && object->m_baseObj != nullptr) {
        object->m_baseObj->HandleAnimFinished();
    }
    return 1;
}

int OnUpdateState(uint64_t guid, uint32_t, uint32_t, const void* previous, void*) {
    CGGameObject_C* object = GameObjectPtr(guid);
    if (object != nullptr && object->m_baseObj != nullptr) {
        int32_t old = 0;
        std::memcpy(&old, previous, 4);
        object->m_baseObj->UpdateState(old, int32_t(object->GetState()));
    }
    return 1;
}

// The GUID a game-object message begins with; false when it is cut short.
bool ReadGuid(CDataStore* msg, uint64_t& guid) {
    if (msg == nullptr) {
        return false;
    }
    msg->Get(guid);
    return !msg->IsOverrun();
}

}  // namespace

/// The game object of a GUID; null when the GUID names no object or one of
/// another kind (a message naming a unit is ignored).
CGGameObject_C* GameObjectPtr(uint64_t guid) {
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr || object->GetTypeID() != ID_GAMEOBJECT) {
        return nullptr;
    }
    return static_cast<CGGameObject_C*>(object);
}

/// The tracker's walk to a game object ends in using it, when it can be
/// used now.
void GameObjectUseOnArrival(uint64_t guid) {
    if (CGGameObject_C* object = GameObjectPtr(guid)) {
        int32_t error = 0;
        if (object->m_baseObj->CanUse() && object->m_baseObj->CanUseNow(&error, nullptr)) {
            object->m_baseObj->Use(ClntObjMgrGetActivePlayer());
        }
    }
}

CGUnit_C* GameObjectActivePlayer() { return UnitFromGUID(ClntObjMgrGetActivePlayer()); }

// ---------------------------------------------------------------------------
// Lifetime

/// Position and facing from the create block; the behaviour of its type.
CGGameObject_C::CGGameObject_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : TGObjectBlock(time, create, storage) {
    if (create != nullptr) {
        const CMovementStatus& s = create->move.status;
        if (MovePlaceUsable(s.position)) {
            std::memcpy(&m_block[GAMEOBJECT_POS_X], &s.position.x, 4);
            std::memcpy(&m_block[GAMEOBJECT_POS_Y], &s.position.y, 4);
            std::memcpy(&m_block[GAMEOBJECT_POS_Z], &s.position.z, 4);
        }
        float facing = std::isfinite(s.facing) ? s.facing : 0.0f;
        std::memcpy(&m_block[GAMEOBJECT_FACING], &facing, 4);
        if (create->flags & 0x02) {
            m_timeOffset = create->time - time;
        }
    }
    m_baseObj = GameObjectMakeBehaviour(this, GetGameObjectType());
    // Models are built for a graphics device; a client without one shows none.
    if (g_theGxDevicePtr != nullptr) {
        CreateModel(0);
    }
}

/// Forgets the pending record request, the behaviour (never the shared
/// one) and the transports list.
CGGameObject_C::~CGGameObject_C() {
    if (m_stats == nullptr && m_statsRequested) {
        g_gameObjectDBCache.CancelCallback(int32_t(m_objectData[OBJECT_FIELD_ENTRY]), GameObjectStatsCallback, this);
    }
    if (m_baseObj != CGGameObject_C_Type_Null::Shared()) {
        delete m_baseObj;
    }
    m_baseObj = nullptr;
    m_transportLink.Unlink();
}

/// Hidden (the manager shows a new object once it is in its tables) until
/// the record is there; matrix and box; the record at once or when it arrives.
void CGGameObject_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    TGObjectBlock::PostInit(time, create);
    ClntObjMgrHideObject(GetGUID());
    UpdateMatrix();
    m_statsRequested = true;
    if (GameObjectStats_C* stats = g_gameObjectDBCache.GetRecord(int32_t(m_objectData[OBJECT_FIELD_ENTRY]), GetGUID(),
                                                                 GameObjectStatsCallback, this)) {
        TakeStats(stats);
    }
}

/// The record steps: shown with its model, model callbacks, the behaviour's PostInit.
void CGGameObject_C::TakeStats(GameObjectStats_C* stats) {
    m_stats = stats;
    if (m_model != nullptr) {
        ClntObjMgrShowObject(GetGUID());
        AddWorldObject();
        ModelSetEventCallback(m_model, AnimEventCallback, this, 0);
        ModelSetSeqFinishedHandler(m_model, AnimFinishedCallback, this);
    }
    m_baseObj->PostInit();
}

namespace {

const OBJMESSAGEROW kGameObjectMessages[] = {
    {SMSG_PAGETEXT, PageTextHandler},
    {SMSG_GAMEOBJECT_SPAWN_ANIM, SpawnAnimHandler},
    {SMSG_GAMEOBJECT_CUSTOM_ANIM, CustomAnimHandler},
    {SMSG_GAMEOBJECT_DESPAWN_ANIM, DespawnAnimHandler},
};

}  // namespace

/// The four messages (with a world connection) and the state handler.
void CGGameObject_C::Initialize() {
    if (ClientServices_GetCurrent() != nullptr) {
        ObjMessagesSet(kGameObjectMessages);
    }
    ClntObjMgrSetTypeMirrorHandler(ID_GAMEOBJECT, kStateOffset, 4, OnUpdateState, nullptr, HANDLER_PRIORITY_LOW);
}

void CGGameObject_C::Shutdown() {
    if (ClientServices_GetCurrent() != nullptr) {
        ObjMessagesClear(kGameObjectMessages);
    }
    ClntObjMgrUnsetTypeMirrorHandler(ID_GAMEOBJECT, kStateOffset, OnUpdateState, nullptr);
}

/// Out of range: the behaviour lets go (passengers, world object, its lock).
void CGGameObject_C::Disable() {
    if (m_stats != nullptr) {
        m_baseObj->Disable();
    } else if (m_statsRequested) {
        g_gameObjectDBCache.CancelCallback(int32_t(m_objectData[OBJECT_FIELD_ENTRY]), GameObjectStatsCallback, this);
        m_statsRequested = false;
    }
    GameUIRegisterFadeoutModel(GetGUID(), m_model, m_alpha);
    TGObjectBlock::Disable();
}

void CGGameObject_C::Reenable() {
    TGObjectBlock::Reenable();
    if (m_stats != nullptr) {
        m_baseObj->Reenable();
        if (m_model != nullptr) {
            AddWorldObject();
        }
    } else {
        ClntObjMgrHideObject(GetGUID());
    }
}

void CGGameObject_C::PostReenable() {
    TGObjectBlock::PostReenable();
    if (m_stats != nullptr) {
        m_baseObj->PostReenable();
        return;
    }
    m_statsRequested = true;
    if (GameObjectStats_C* stats = g_gameObjectDBCache.GetRecord(int32_t(m_objectData[OBJECT_FIELD_ENTRY]), GetGUID(),
                                                                 GameObjectStatsCallback, this)) {
        TakeStats(stats);
    }
}

// ---------------------------------------------------------------------------
// Place, model and matrix

/// The GAMEOBJECT place as the server wrote it, kept on a map: a component
/// that is not a number reads 0, one beyond any map the map's limit.
C3Vector CGGameObject_C::GetFieldPosition() const {
    auto onMap = [](float v) {
        if (!std::isfinite(v)) {
            return 0.0f;
        }
        return v > MOVE_COORD_LIMIT ? MOVE_COORD_LIMIT : (v < -MOVE_COORD_LIMIT ? -MOVE_COORD_LIMIT : v);
    };
    return C3Vector(onMap(FieldFloat(m_block, GAMEOBJECT_POS_X)), onMap(FieldFloat(m_block, GAMEOBJECT_POS_Y)),
                    onMap(FieldFloat(m_block, GAMEOBJECT_POS_Z)));
}

/// GAMEOBJECT_FACING; one that is not a number reads 0.
float CGGameObject_C::GetFieldFacing() const {
    float f = FieldFloat(m_block, GAMEOBJECT_FACING);
    return std::isfinite(f) && std::fabs(f) <= 1.0e4f ? f : 0.0f;
}

/// The behaviour's place; the fields for the shared behaviour, which has no owner.
C3Vector CGGameObject_C::GetPosition() const {
    return m_baseObj != nullptr && m_baseObj->m_owner == this ? m_baseObj->GetPosition() : GetFieldPosition();
}

float CGGameObject_C::GetFacing() const {
    return m_baseObj != nullptr && m_baseObj->m_owner == this ? m_baseObj->GetFacing() : GetFieldFacing();
}

/// None for the map-object types and display 0; "NoName" for a display
/// without a row.
const char* CGGameObject_C::GetModelFileName() const {
    uint32_t type = GetGameObjectType();
    uint32_t display = m_block[GAMEOBJECT_DISPLAYID];
    if (type == GAMEOBJECT_TYPE_TRANSPORT || type == GAMEOBJECT_TYPE_MAP_OBJECT ||
        type == GAMEOBJECT_TYPE_MO_TRANSPORT || display == 0) {
        return nullptr;
    }
    const GameObjectDisplayInfoRec* rec = g_gameObjectDisplayInfoDB.GetRecord(int32_t(display));
    if (rec == nullptr || rec->m_ModelName == nullptr) {
        SysMsgPrintf(SYSMSG_FATAL, SYSMSG_CAT_WORLD, "NOOBJECTFILENAME|%d|%d|Game", int32_t(display),
                     int32_t(m_objectData[OBJECT_FIELD_ENTRY]));
        return "NoName";
    }
    return rec->m_ModelName;
}

/// Translation by the place, rotation by GAMEOBJECT_ROTATION, the object's
/// scale; the box of the loaded model's collision extents.
void CGGameObject_C::UpdateMatrix() {
    C44Matrix m;
    m.Translate(GetPosition());
    C4Quaternion q(FieldFloat(m_block, GAMEOBJECT_ROTATION), FieldFloat(m_block, GAMEOBJECT_ROTATION + 1),
                   FieldFloat(m_block, GAMEOBJECT_ROTATION + 2), FieldFloat(m_block, GAMEOBJECT_ROTATION + 3));
    float qq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (std::isfinite(qq) && qq > 1.0e-6f) {
        m.Rotate(q);
    }
    float scale = GetScale();
    if (std::isfinite(scale) && scale != 0.0f) {
        m.Scale(scale);
    }
    m_matrix = m;
    CAaBox local;
    if (m_model != nullptr && IsObjectModelLoaded()) {
        ModelGetCollisionExtents(m_model, &local);
    }
    CWorldMath::TransformAABox(m_matrix, local, m_collideExtents);
}

/// Once the model is complete: matrix, solidity, the behaviour learns the
/// model's animations, a waiting one-shot starts.
int CGGameObject_C::UpdateModelLoadStatus() {
    if (m_stats == nullptr || !TGObjectBlock::UpdateModelLoadStatus()) {
        return 0;
    }
    UpdateMatrix();
    if (m_baseObj->CanBeSolid()) {
        const CAaBox& b = m_collideExtents;
        m_solidCollidable = b.b.x < b.t.x && b.b.y < b.t.y && b.b.z < b.t.z;
    }
    m_baseObj->ModelJustLoaded();
    if (m_pendingOneShot != 0 && IsObjectModelLoaded()) {
        int32_t code = m_pendingOneShot;
        m_pendingOneShot = 0;
        RequestOneShot(code);
    }
    return 1;
}

/// Starts a one-shot now, or keeps it (replacing an earlier one) until the
/// model has loaded.
void CGGameObject_C::RequestOneShot(int32_t code) {
    if (code < 1 || code > 6) {
        return;
    }
    if (m_model == nullptr || !IsObjectModelLoaded() || m_stats == nullptr) {
        m_pendingOneShot = code;
        return;
    }
    uint32_t state = code == 1 ? 0u : (code == 6 ? 12u : uint32_t(8 + code - 2));
    m_baseObj->ActivateOneShotAnim(state);
}

// ---------------------------------------------------------------------------
// Record and properties

int32_t CGGameObject_C::GetPropertyValue(uint32_t index) const {
    if (m_stats == nullptr) {
        return 0;
    }
    return m_stats->GetDataValue(index);
}

int32_t CGGameObject_C::GetPropValue(uint32_t prop) const {
    int p = CGameObjectDef::GetPropNum(int(GetGameObjectType()), int(prop));
    return p >= 0 && p <= 9 ? GetPropertyValue(uint32_t(p)) : 0;
}

const char* CGGameObject_C::GetName() const {
    return m_stats != nullptr && m_stats->m_name[0] != nullptr ? m_stats->m_name[0] : "";
}

const void* CGGameObject_C::GetLockRec() const {
    int32_t lock = GetPropValue(GO_PROP_LOCK);
    return lock != 0 ? g_lockDB.GetRecord(lock) : nullptr;
}

bool CGGameObject_C::IsValidOpenAction(int32_t action) const {
    uint32_t state = GetState();
    switch (action) {
        case 0: return state == GO_STATE_READY && !(GetFlags() & GO_FLAG_LOCKED);
        case 1: return state == GO_STATE_READY && (GetFlags() & GO_FLAG_LOCKED);
        case 2: return state == GO_STATE_ACTIVE;
        case 3: return state == GO_STATE_READY;
        case 4: return state == GO_STATE_DESTROYED;
        default: return state != GO_STATE_DESTROYED;
    }
}

namespace {
bool OpensByOpeningSpell(const LockRec& lock, uint32_t i, int32_t level, CGGameObject_C::LOCKINFO& out);
}  // namespace

/// Whether the active player cannot open the lock.
bool CGGameObject_C::IsLocked() const { return IsLocked(nullptr); }

/// Whether the active player cannot open the lock: a key item in the bags
/// or an opening spell of enough skill opens it; what opens it (or the last
/// opening spell tried) goes to the info.
bool CGGameObject_C::IsLocked(LOCKINFO* info) const {
    LOCKINFO none;
    LOCKINFO& out = info != nullptr ? *info : none;
    out = LOCKINFO{};
    uint64_t playerGuid = ClntObjMgrGetActivePlayer();
    CGObject_C* player = playerGuid != 0 ? ClntObjMgrObjectPtr(playerGuid, __FILE__, __LINE__) : nullptr;
    const auto* lock = static_cast<const LockRec*>(GetLockRec());
    if (player == nullptr || lock == nullptr || !player->IsA(TYPE_PLAYER)) {
        return false;
    }
    const CGBag_C& bag = static_cast<CGPlayer_C*>(player)->m_inventory;
    bool locked = false;
    for (uint32_t i = 0; i < 4; ++i) {
        switch (lock->m_Type[i]) {
            case 0: break;
            case 1:
                if (IsValidOpenAction(lock->m_Action[i])) {
                    // The bags the player carries, the bank left out.
                    if (CGItem_C* key = bag.FindItemOfType(lock->m_Index[i], 0)) {
                        out.spell = key->GetUseSpell();
                        out.item = key->GetGUID();
                        out.entry = int32_t(i);
                        return false;
                    }
                }
                locked = true;
                break;
            case 2:
                if (IsValidOpenAction(lock->m_Action[i]) &&
                    OpensByOpeningSpell(*lock, i, int32_t(m_block[GAMEOBJECT_LEVEL]), out)) {
                    return false;
                }
                locked = true;
                break;
            default: break;
        }
    }
    return locked;
}

namespace {

/// Tries the player's opening spells on entry i of a lock type: the first
/// open-lock effect of that lock type whose skill reaches the need opens it.
bool OpensByOpeningSpell(const LockRec& lock, uint32_t i, int32_t level, CGGameObject_C::LOCKINFO& out) {
    uint32_t count = 0;
    const int32_t* spells = GameUIUnlockSpells(&count);
    for (uint32_t n = 0; spells != nullptr && n < count; ++n) {
        const SpellRec* rec = g_spellDB.GetRecord(spells[n]);
        if (rec == nullptr) {
            continue;
        }
        for (uint32_t e = 0; e < 3; ++e) {
            if (rec->m_Effect[e] != kEffectOpenLock || rec->m_EffectMiscValue[e] != lock.m_Index[i]) {
                continue;
            }
            int64_t required = lock.m_Skill[i] != 0 ? lock.m_Skill[i] : 5 * int64_t(level);
            out.spell = spells[n];
            out.skill = GameUISpellMinPoints(spells[n], e);
            out.required = int32_t(std::clamp<int64_t>(required, INT32_MIN, INT32_MAX));
            if (out.skill >= out.required) {
                out.entry = int32_t(i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

/// An open-lock spell of a lock type the lock has, or a key spell cast from
/// an item the lock takes.
bool CGGameObject_C::IsValidTargetForSpell(int32_t spell, uint64_t item) const {
    const auto* lock = static_cast<const LockRec*>(GetLockRec());
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (lock == nullptr || rec == nullptr) {
        return false;
    }
    CGObject_C* key = item != 0 ? ClntObjMgrObjectPtr(item, __FILE__, __LINE__) : nullptr;
    for (uint32_t e = 0; e < 3; ++e) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (!IsValidOpenAction(lock->m_Action[i])) {
                continue;
            }
            if (rec->m_Effect[e] == kEffectOpenLock && lock->m_Type[i] == 2 &&
                lock->m_Index[i] == rec->m_EffectMiscValue[e]) {
                return true;
            }
            if (rec->m_Effect[e] == kEffectOpenLockItem && key != nullptr && key->IsA(TYPE_ITEM) &&
                lock->m_Type[i] == 1 && lock->m_Index[i] == int32_t(key->GetFields()[OBJECT_FIELD_ENTRY])) {
                return true;
            }
        }
    }
    return false;
}

bool CGGameObject_C::CanUse() const { return m_baseObj->CanUse(); }
int32_t CGGameObject_C::CanChangeCursor() const { return m_baseObj->CanChangeCursor(); }
void CGGameObject_C::StartInteraction() { m_baseObj->StartInteraction(); }
void CGGameObject_C::CloseInteraction() { m_baseObj->CloseInteraction(); }
bool CGGameObject_C::FloatingTooltip() const { return GetPropValue(GO_PROP_FLOATING_TOOLTIP) != 0; }

int32_t CGGameObject_C::ObjectReaction(const CGUnit_C* unit) const {
    const int32_t faction = int32_t(m_block[GAMEOBJECT_FACTION]);
    return faction != 0 ? CGUnit_C::UnitReaction(faction, unit, -1) : 3;
}
int32_t CGGameObject_C::GetPageTextID() const { return GetPropValue(GO_PROP_PAGE_TEXT); }
int32_t CGGameObject_C::GetPageTextLanguage() const { return GetPropValue(GO_PROP_PAGE_LANGUAGE); }
int32_t CGGameObject_C::GetPageTextMaterial() const { return GetPropValue(GO_PROP_PAGE_MATERIAL); }
C3Vector CGGameObject_C::GetCurrentMoveVector() const { return m_baseObj->GetCurrentMoveVector(); }
bool CGGameObject_C::IsPointInside(const C3Vector& point) const { return m_baseObj->IsPointInside(point); }
bool CGGameObject_C::IsSolidSelectable() const { return m_solidCollidable || m_baseObj->CanHighlight(); }

bool CGGameObject_C::IsSolidCollidable(uint32_t flags) const {
    if (GetGameObjectType() == GAMEOBJECT_TYPE_DOOR && (flags & 0x8000)) {
        return false;
    }
    return m_solidCollidable;
}

void CGGameObject_C::ObjectPostAnimate(const C44Matrix&, const C3Vector&, const C3Vector&) {
    if (m_model != nullptr) {
        ModelShowCollision(m_model, (CWorld::enables & WORLD_ENABLE_SHOW_COLLISION) ? 1 : 0);
    }
}

void CGGameObject_C::UpdateDisplay(uint32_t time) {
    m_baseObj->UpdateDisplay(time);
    if (m_worldObject != nullptr) {
        CWorld::TickObject(m_worldObject);
    }
}

/// The world frame's use action: use it when it can be used now, else show
/// why not (walking into range waits for the tracker's game-object setter).
bool CGGameObject_C::OnRightClick() {
    if (!m_baseObj->CanUse()) {
        return false;
    }
    int32_t error = 0;
    float range = 0.0f;
    if (m_baseObj->CanUseNow(&error, &range)) {
        return m_baseObj->Use(ClntObjMgrGetActivePlayer());
    }
    // Too far: the player walks there and uses it on arrival.
    if (error == int32_t(GERR_USE_TOO_FAR)) {
        CGObject_C* player = ClntObjMgrObjectPtr(ClntObjMgrGetActivePlayer(), __FILE__, __LINE__);
        if (player != nullptr && player->IsA(TYPE_UNIT) &&
            static_cast<CGUnit_C*>(player)->SetTrackingGameObj(GetGUID(), range)) {
            return true;
        }
    }
    GameUIDisplayError(uint32_t(error));
    return false;
}

// ---------------------------------------------------------------------------
// Messages

int PageTextHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    if (ReadGuid(msg, guid) && GameObjectPtr(guid) != nullptr) {
        GameUISetItemText(guid, 0);
    }
    return 1;
}

int SpawnAnimHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    if (ReadGuid(msg, guid)) {
        if (CGGameObject_C* object = GameObjectPtr(guid)) {
            object->RequestOneShot(1);
        }
    }
    return 1;
}

int CustomAnimHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    uint32_t index = 0;
    if (!ReadGuid(msg, guid)) {
        return 1;
    }
    msg->Get(index);
    if (msg->IsOverrun() || index >= 4) {
        return 1;
    }
    if (CGGameObject_C* object = GameObjectPtr(guid)) {
        object->RequestOneShot(int32_t(index) + 2);
    }
    return 1;
}

int DespawnAnimHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    if (ReadGuid(msg, guid)) {
        if (CGGameObject_C* object = GameObjectPtr(guid)) {
            object->RequestOneShot(6);
        }
    }
    return 1;
}
