// The object manager: managers, lookups, visibility and locks, and the
// lifetime of objects (typed heaps, storage, construction by type, leaving
// and coming back into range, destruction).

#include "objects/ObjMgrInternal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/items/Container_C.h"
#include "objects/appearance/Corpse_C.h"
#include "objects/gameobj/DynamicObject_C.h"
#include "objects/player/Player_C.h"
#include "screen/Screen.h"

ClntObjMgr* s_curMgr = nullptr;

namespace {

uint32_t s_heaps[NUM_CLIENT_OBJECT_TYPES];
bool s_heapsMade = false;
bool s_refusedLogged = false;

constexpr uint32_t Align8(uint32_t n) { return (n + 7u) & ~7u; }

uint32_t ClassSize(uint32_t typeId) {
    switch (typeId) {
        case ID_ITEM: return sizeof(CGItem_C);
        case ID_CONTAINER: return sizeof(CGContainer_C);
        case ID_UNIT: return sizeof(CGUnit_C);
        case ID_PLAYER: return sizeof(CGPlayer_C);
        case ID_GAMEOBJECT: return sizeof(CGGameObject_C);
        case ID_DYNAMICOBJECT: return sizeof(CGDynamicObject_C);
        case ID_CORPSE: return sizeof(CGCorpse_C);
        default: return sizeof(CGObject_C);
    }
}

// Bytes of a record: the class, the field block, the saved area and, for the
// active player, the extension area.
uint32_t RecordSize(uint32_t typeId, bool activePlayer) {
    uint32_t mask = ObjectTypeMask(typeId);
    uint32_t size = Align8(ClassSize(typeId)) +
                    Align8(4 * (ObjectFieldCount(mask, activePlayer) + ObjectSavedCount(typeId, activePlayer)));
    if (activePlayer) {
        size += PLAYER_LOCAL_WORDS * sizeof(MIRRORHANDLERLIST);
    }
    return size;
}

// A heap block holds its records and a word per record after them in one
// allocation. A heap's first blocks (its first 2 MB; the later ones lie one
// after another in the heap's regions) the allocator maps whole pages at a
// time, each block below the one before. With an unlucky record size the records of
// successive blocks start at only a few lines of the cache's set period
// (64 KB for a 1 MB 16-way cache): the same fields of objects of different
// blocks then fall into the same sets, and an update of many objects misses
// far more than its bytes call for. The record size grows by 8-byte steps,
// by at most two pages a block, to the one whose first blocks spread their
// record starts most evenly over the period.
constexpr uint64_t kPage = 4096;
constexpr uint64_t kSetPeriod = 65536;
constexpr uint32_t kCacheLine = 64;

// The most records of a heap's first 16 blocks that start on one line of
// the set period.
uint32_t RecordCrowding(uint32_t size, uint32_t perBlock) {
    constexpr uint64_t kAllocHeader = 16;
    const uint64_t bytes = uint64_t(size) * perBlock + 4u * uint64_t(perBlock) + kAllocHeader;
    const uint64_t span = (bytes + kPage - 1) / kPage * kPage;
    std::vector<uint16_t> counts(kSetPeriod / kCacheLine, 0);
    uint32_t worst = 0;
    for (uint64_t block = 0; block < 16; ++block) {
        const uint64_t base = kSetPeriod - block * span % kSetPeriod;
        for (uint64_t i = 0; i < perBlock; ++i) {
            const uint64_t line = (base + i * size) % kSetPeriod / kCacheLine;
            worst = std::max<uint32_t>(worst, ++counts[line]);
        }
    }
    return worst;
}

uint32_t SpreadRecordSize(uint32_t size, uint32_t perBlock) {
    uint32_t best = size;
    uint32_t bestCrowding = RecordCrowding(size, perBlock);
    for (uint32_t padded = size + 8; padded <= size + 2 * kPage / perBlock; padded += 8) {
        const uint32_t crowding = RecordCrowding(padded, perBlock);
        if (crowding < bestCrowding) {
            best = padded;
            bestCrowding = crowding;
        }
    }
    return best;
}

// The system messages of creating, remembering and forgetting, by type id.
const char* const kCreating[NUM_CLIENT_OBJECT_TYPES] = {
    "Creating object", "Creating item",        "Creating container",      "Creating unit",
    "Creating player", "Creating game object", "Creating dynamic object", "Creating corpse"};
const char* const kRemembering[NUM_CLIENT_OBJECT_TYPES] = {
    "Remembering object", "Remembering item",        "Remembering container",      "Remembering unit",
    "Remembering player", "Remembering game object", "Remembering dynamic object", "Remembering corpse"};
const char* const kForgetting[NUM_CLIENT_OBJECT_TYPES] = {
    "Forgetting object", "Forgetting item",        "Forgetting container",      "Forgetting unit",
    "Forgetting player", "Forgetting game object", "Forgetting dynamic object", "Forgetting corpse"};

void TypeMessage(const char* const (&texts)[NUM_CLIENT_OBJECT_TYPES], uint32_t typeId) {
    SysMsgAdd(texts[typeId < NUM_CLIENT_OBJECT_TYPES ? typeId : 0], SYSMSG_INFO, SYSMSG_CAT_OBJECTS);
}

void OutOfRangeMessage(CGObject_C* object) { TypeMessage(kForgetting, ObjectTypeIdFromMask(object->GetType())); }

void UnlinkFromTable(CGObject_C* object) {
    object->m_slotLink.Unlink();
    object->m_nodeLink.Unlink();
}

uint32_t CountTable(const OBJECTTABLE& table) {
    uint32_t n = 0;
    for (CGObject_C* o = table.Head(); o != nullptr; o = table.Next(o)) {
        ++n;
    }
    return n;
}

int ObjUsageCommand(const char*, const char*) {
    if (s_curMgr == nullptr) {
        return 1;
    }
    ConsoleWrite("Object manager list status:", COLOR_T(7));
    ConsoleWriteA("    Active objects:              %u objects (%u visible)", COLOR_T(7), ClntObjMgrActiveCount(),
                  ClntObjMgrVisibleCount());
    ConsoleWriteA("    Objects waiting to be freed: %u objects", COLOR_T(7), ClntObjMgrWaitingCount());
    return 1;
}

void SetupLists(ClntObjMgr* mgr) {
    int32_t listOffset = OBJ_LINK_OFFSET(CGObject_C, m_listLink);
    for (OBJECTLIST& list : mgr->waitingLists) {
        list.ChangeLinkOffset(listOffset);
    }
    mgr->visible.ChangeLinkOffset(listOffset);
    mgr->activeOrder.ChangeLinkOffset(OBJ_LINK_OFFSET(CGObject_C, m_nodeLink));
    mgr->reenabled.ChangeLinkOffset(OBJ_LINK_OFFSET(CGObject_C, m_reenableLink));
}

// The manager's messages. They go on the manager's own connection, which a
// manager may lack and which need not be the current one.
const OBJMESSAGEROW kObjMgrMessages[] = {
    {SMSG_UPDATE_OBJECT, ObjectUpdateHandler},
    {SMSG_COMPRESSED_UPDATE_OBJECT, ObjectCompressedUpdateHandler},
    {SMSG_DESTROY_OBJECT, OnObjectDestroy},
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared state and managers

/// Creates the typed heaps once per run, builds the descriptor tables and
/// registers "ObjUsage".
void ClntObjMgrInitializeShared() {
    // A run of the object manager reports its first refused lookup.
    s_refusedLogged = false;
    if (!s_heapsMade) {
        static const char* const kHeapNames[NUM_CLIENT_OBJECT_TYPES] = {
            "",           "CGItem_C",       "CGContainer_C",     "CGUnit_C",
            "CGPlayer_C", "CGGameObject_C", "CGDynamicObject_C", "CGCorpse_C"};
        static const uint32_t kPerBlock[NUM_CLIENT_OBJECT_TYPES] = {0, 256, 32, 64, 64, 64, 32, 32};
        for (uint32_t t = ID_ITEM; t < NUM_CLIENT_OBJECT_TYPES; ++t) {
            s_heaps[t] =
                ObjectAllocAddHeap(SpreadRecordSize(RecordSize(t, false), kPerBlock[t]), kPerBlock[t], kHeapNames[t]);
            CActiveIndex::SetLayout(t, Align8(ClassSize(t)), ObjectFieldCount(ObjectTypeMask(t), false));
        }
        s_heapsMade = true;
    }
    MirrorInitialize();
    ConsoleCommandRegister("ObjUsage", ObjUsageCommand, CATEGORY(4), nullptr);
    // The network makes a connection's manager current around its messages.
    NETIMPORTS imports = NetImports();
    imports.objMgrGetCurrent = [] { return static_cast<void*>(ClntObjMgrGetCurrent()); };
    // Putting back "no manager" leaves the client services' connection as it
    // is: the login screens keep using it after the game was left.
    imports.objMgrSetCurrent = [](void* mgr) {
        if (mgr != nullptr) {
            ClntObjMgrSetCurrent(static_cast<ClntObjMgr*>(mgr));
        } else {
            s_curMgr = nullptr;
        }
    };
    NetSetImports(&imports);
}

/// Frees the type handlers and unregisters "ObjUsage"; the heaps stay.
void ClntObjMgrDestroyShared() {
    DestroyTypeMirrorHandlers();
    ConsoleCommandUnregister("ObjUsage");
}

/// A new manager with empty tables; not made current.
ClntObjMgr* ClntObjMgrCreate(PLAYER_TYPE playerType, void* userData) {
    ClntObjMgr* mgr = new ClntObjMgr;
    SetupLists(mgr);
    mgr->playerType = playerType;
    mgr->userData = userData;
    return mgr;
}

/// Makes a manager current, and its connection the current one.
void ClntObjMgrSetCurrent(ClntObjMgr* mgr) {
    s_curMgr = mgr;
    ClientServices_SetCurrent(mgr != nullptr ? mgr->connection : nullptr);
}

ClntObjMgr* ClntObjMgrGetCurrent() { return s_curMgr; }

/// Gives the current manager its connection.
void ClntObjMgrSetNet(ClientConnection* connection) {
    QASSERT(s_curMgr);
    s_curMgr->connection = connection;
    ClientServices_SetCurrent(connection);
}

/// Registers the object messages on the current manager's connection.
void ClntObjMgrInitialize() {
    QASSERT(s_curMgr);
    if (ClientConnection* c = s_curMgr->connection) {
        ObjMessagesSet(*c, kObjMgrMessages);
    }
}

/// Destroys every object of the current manager (active ones without
/// Disable) and clears the object message handlers.
void ClntObjMgrDestroy() {
    ClntObjMgr* mgr = s_curMgr;
    QASSERT(mgr);
    mgr->activeIndex.Clear();
    while (CGObject_C* object = mgr->activeOrder.Head()) {
        UnlinkFromTable(object);
        ObjMgrUnlinkListed(object);
        object->m_reenableLink.Unlink();
        ClearObjectMirrorHandlers(object);
        DestroyObject(object);
    }
    while (CGObject_C* object = mgr->waiting.Head()) {
        UnlinkFromTable(object);
        ObjMgrUnlinkListed(object);
        DestroyObject(object);
    }
    mgr->activePlayer = 0;
    mgr->deferredOutOfRange.Clear();
    if (ClientConnection* c = mgr->connection) {
        ObjMessagesClear(*c, kObjMgrMessages);
    }
}

/// Frees a manager; its connection forgets it.
void ClntObjMgrDestruct(ClntObjMgr* mgr) {
    if (mgr == nullptr) {
        return;
    }
    if (mgr == s_curMgr) {
        s_curMgr = nullptr;
    }
    if (mgr->connection != nullptr) {
        mgr->connection->SetObjMgr(nullptr);
    }
    mgr->waiting.Destroy();
    delete mgr;
}

// ---------------------------------------------------------------------------
// The current manager

bool ClntObjMgrIsFirstPass(uint64_t guid) {
    uint32_t kind = uint32_t(guid >> 32) & 0xF0000000u;
    return kind == 0x60000000u || kind == 0x80000000u;
}

// ---------------------------------------------------------------------------
// The flat index of the active table

const CActiveIndex::Slot CActiveIndex::s_noSlots[2] = {{0, 0}, {0, 0}};
CActiveLayout CActiveIndex::s_layout[NUM_CLIENT_OBJECT_TYPES];

void CActiveIndex::SetLayout(uint32_t typeId, uint32_t fieldsAt, uint32_t savedWords) {
    if (typeId < NUM_CLIENT_OBJECT_TYPES) {
        s_layout[typeId] = CActiveLayout{fieldsAt, savedWords};
    }
}

/// The word of an object entering the index: its address, and its type id
/// and flags in the top byte. An object whose record is not laid out as its
/// type's ordinary records are (or whose type id is odd, or the active
/// player) takes the general walk.
uintptr_t CActiveIndex::EntryOf(CGObject_C* object) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    QASSERT((address & ~kAddressMask) == 0);
    const uint32_t typeId = object->GetTypeID();
    uint32_t flags = 0;
    if (typeId >= NUM_CLIENT_OBJECT_TYPES ||
        (typeId == ID_PLAYER && static_cast<CGPlayer_C*>(object)->IsActivePlayer())) {
        flags |= ACTIVEINFO_GENERAL;
    } else {
        const CActiveLayout& layout = s_layout[typeId];
        const uint8_t* fields = reinterpret_cast<const uint8_t*>(object) + layout.fieldsAt;
        if (layout.fieldsAt == 0 || reinterpret_cast<const uint8_t*>(object->m_objectData) != fields ||
            object->m_savedData != object->m_objectData + layout.savedWords) {
            flags |= ACTIVEINFO_GENERAL;
        }
    }
    if (object->m_objHandlerCount != 0) {
        flags |= ACTIVEINFO_OWN;
    }
    const uintptr_t tag = uintptr_t((typeId & ((1u << kTypeBits) - 1)) | (flags << kTypeBits));
    return (address & kAddressMask) | (tag << kTagShift);
}

void CActiveIndex::SetChanged(uint32_t slot, bool changed) {
    const uint64_t bit = uint64_t(1) << (slot % 64);
    m_changed[slot / 64] = changed ? m_changed[slot / 64] | bit : m_changed[slot / 64] & ~bit;
}

void CActiveIndex::Rehash(uint32_t size) {
    CActiveTable<Slot> old;
    CActiveTable<uint64_t> oldChanged;
    old.Swap(m_slots);
    oldChanged.Swap(m_changed);
    const uint32_t words = (size + 63) / 64;
    m_slots.Make(size);
    m_changed.Make(words);
    if (m_slots.Size() != size || m_changed.Size() != words) {
        // Out of memory (whose report returned): the old tables stay.
        m_slots.Swap(old);
        m_changed.Swap(oldChanged);
        return;
    }
    m_data = m_slots.Data();
    m_mask = size - 1;
    m_shift = 64 - uint32_t(__builtin_ctz(size));
    m_count = 0;
    // The entries land at random in the new table: the slots of those a
    // few entries on are asked for while each one is placed. Their marks
    // of a change go with them.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < old.Size(); ++i) {
        if (i + kAhead < old.Size() && old[i + kAhead].guid != 0) {
            Prefetch(old[i + kAhead].guid);
        }
        if (old[i].guid != 0) {
            const uint32_t at = Place(old[i]);
            if ((oldChanged[i / 64] >> (i % 64)) & 1u) {
                SetChanged(at, true);
            }
        }
    }
}

/// Puts an entry in its place (the GUID's own slot when it is there).
uint32_t CActiveIndex::Place(const Slot& slot) {
    uint32_t i = Home(slot.guid);
    while (m_slots[i].guid != 0 && m_slots[i].guid != slot.guid) {
        i = (i + 1) & m_mask;
    }
    if (m_slots[i].guid == 0) {
        ++m_count;
    }
    m_slots[i] = slot;
    return i;
}

void CActiveIndex::Insert(uint64_t guid, CGObject_C* object) {
    if (guid == 0) {
        return;
    }
    if (2 * (uint64_t(m_count) + 1) > uint64_t(m_slots.Size())) {
        Rehash(m_slots.Size() == 0 ? 64 : m_slots.Size() * 2);
        if (uint64_t(m_count) + 1 >= uint64_t(m_slots.Size())) {
            return;  // no memory for a larger table and no free slot (the report returned)
        }
    }
    Place(Slot{guid, EntryOf(object)});
}

void CActiveIndex::Reserve(uint32_t count) {
    if (count == 0) {
        return;
    }
    uint64_t size = m_slots.Size() == 0 ? 64 : m_slots.Size();
    while (2 * uint64_t(count) > size) {
        size *= 2;
    }
    if (size != m_slots.Size() && size <= (uint64_t(1) << 31)) {
        Rehash(uint32_t(size));
    }
}

/// Removes a GUID, shifting back the entries of its probe run (with their
/// marks of a change).
void CActiveIndex::Remove(uint64_t guid) {
    if (m_count == 0 || guid == 0) {
        return;
    }
    uint32_t i = Home(guid);
    while (m_slots[i].guid != guid) {
        if (m_slots[i].guid == 0) {
            return;
        }
        i = (i + 1) & m_mask;
    }
    --m_count;
    ++m_removals;
    for (uint32_t j = (i + 1) & m_mask; m_slots[j].guid != 0; j = (j + 1) & m_mask) {
        uint32_t home = Home(m_slots[j].guid);
        // Move j into the hole at i when its home does not lie in (i, j].
        bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            SetChanged(i, IsChanged(j));
            i = j;
        }
    }
    m_slots[i] = Slot{0, 0};
    SetChanged(i, false);
}

void CActiveIndex::Clear() {
    ++m_removals;
    m_slots.Free();
    m_changed.Free();
    m_data = s_noSlots;
    m_count = 0;
    m_mask = 1;
    m_shift = 63;
}

void CActiveIndex::ClearChanged() {
    if (m_changed.Size() != 0) {
        std::memset(m_changed.Data(), 0, sizeof(uint64_t) * m_changed.Size());
    }
}

void CActiveIndex::SetOwnHandlers(uint64_t guid, bool own) {
    const int64_t i = SlotOf(guid);
    if (i >= 0) {
        const uintptr_t bit = uintptr_t(ACTIVEINFO_OWN) << (kTagShift + kTypeBits);
        uintptr_t& entry = m_slots[size_t(i)].entry;
        entry = own ? entry | bit : entry & ~bit;
    }
}

CGObject_C* ObjMgrFindWaiting(ClntObjMgr* mgr, uint64_t guid) {
    return mgr->waiting.Ptr(CHashKeyGUID::GuidHash(guid), CHashKeyGUID(guid));
}

namespace {

// The lookup while an update is applied: only the object being updated and
// the first-pass objects are reached. A refused lookup is a fault of the
// client's code, but a server's message can lead to one (a passenger's
// block naming a transport of the second pass): it is reported on the
// console, once, and gives null; it never ends the client.
[[gnu::noinline]] CGObject_C* UpdatingObjectPtr(ClntObjMgr* mgr, uint64_t guid, const char* file, int line) {
    bool allowed = mgr != nullptr && (mgr->updatingGuid == 0 || guid == 0 || guid == mgr->updatingGuid ||
                                      (!ClntObjMgrIsFirstPass(mgr->updatingGuid) && ClntObjMgrIsFirstPass(guid)));
    if (!allowed) {
        if (!s_refusedLogged) {
            s_refusedLogged = true;
            ConsoleWriteA("Illegal client GUID derefence at %s:%d!", COLOR_T(3), file ? file : "?", line);
        }
        return nullptr;
    }
    return guid == 0 ? nullptr : ObjMgrFind(mgr, guid);
}

}  // namespace

/// The guarded lookup: while an object's block is applied only that object
/// and the first-pass objects are reached. A refused lookup is reported once
/// per run and gives null. Outside an update it is the index's probe alone.
CGObject_C* ClntObjMgrObjectPtr(uint64_t guid, const char* file, int line) {
    ClntObjMgr* mgr = s_curMgr;
    if (mgr != nullptr && mgr->updatingGuid == 0) {
        return ObjMgrFind(mgr, guid);
    }
    return UpdatingObjectPtr(mgr, guid, file, line);
}

void ClntObjMgrPrefetch(uint64_t guid) {
    if (s_curMgr != nullptr) {
        s_curMgr->activeIndex.Prefetch(guid);
    }
}

uint64_t ClntObjMgrGetActivePlayer() { return s_curMgr != nullptr ? s_curMgr->activePlayer : 0; }

PLAYER_TYPE ClntObjMgrGetPlayerType() {
    QASSERT(s_curMgr);
    return s_curMgr->playerType;
}

uint32_t ClntObjMgrGetMapID() {
    QASSERT(s_curMgr);
    return s_curMgr->mapId;
}

void ClntObjMgrSetMapID(uint32_t mapId) {
    QASSERT(s_curMgr);
    s_curMgr->mapId = mapId;
}

void* ClntObjMgrGetMovementGlobals() { return s_curMgr != nullptr ? s_curMgr->movementGlobals : nullptr; }

void ClntObjMgrSetMovementGlobals(void* globals) {
    if (s_curMgr != nullptr) {
        s_curMgr->movementGlobals = globals;
    }
}

namespace {

// Objects taken off the visible or a waiting list, ever: a walk that sees
// the count unchanged over a callback knows every object it holds is alive
// and where it was.
uint32_t s_listUnlinks = 0;

// An active object whose list link is set is on the visible list (the
// waiting lists hold only waiting ones).
CGObject_C* VisibleByGuid(ClntObjMgr* mgr, uint64_t guid) {
    CGObject_C* object = guid != 0 ? ObjMgrFind(mgr, guid) : nullptr;
    return object != nullptr && object->m_listLink.IsLinked() ? object : nullptr;
}

}  // namespace

void ObjMgrUnlinkListed(CGObject_C* object) {
    if (object->m_listLink.IsLinked()) {
        ++s_listUnlinks;
    }
    object->m_listLink.Unlink();
}


/// Calls proc for each shown object in list order; 0 as soon as one says 0.
/// The next object is taken after the callback, which may hide, send out of
/// range or destroy any object: from the one called while it stays shown,
/// else from the one that followed it before the call, else the walk ends.
/// While a callback takes no object off a list, the next object is the one
/// after the called one, with no lookup; after one that did, it is found by
/// GUID.
int ClntObjMgrEnumVisibleObjectPtrs(OBJECTPTRENUMPROC proc, void* param) {
    ClntObjMgr* mgr = s_curMgr;
    QASSERT(mgr);
    CGObject_C* object = mgr->visible.Head();
    while (object != nullptr) {
        const uint32_t unlinks = s_listUnlinks;
        const uint64_t guid = object->GetGUID();
        CGObject_C* following = mgr->visible.Next(object);
        const uint64_t followingGuid = following != nullptr ? following->GetGUID() : 0;
        if (!proc(object, param)) {
            return 0;
        }
        if (s_listUnlinks == unlinks) {
            object = mgr->visible.Next(object);
        } else if (CGObject_C* called = VisibleByGuid(mgr, guid)) {
            object = mgr->visible.Next(called);
        } else {
            object = VisibleByGuid(mgr, followingGuid);
        }
    }
    return 1;
}

/// The same walk handing each callback the object's GUID.
int ClntObjMgrEnumVisibleObjects(OBJECTENUMPROC proc, void* param) {
    struct ByGuid {
        OBJECTENUMPROC proc;
        void* param;
    } byGuid{proc, param};
    return ClntObjMgrEnumVisibleObjectPtrs(
        [](CGObject_C* object, void* p) {
            const auto* call = static_cast<const ByGuid*>(p);
            return call->proc(object->GetGUID(), call->param);
        },
        &byGuid);
}

void ClntObjMgrShowObject(uint64_t guid) {
    QASSERT(s_curMgr);
    CGObject_C* object = ObjMgrFind(s_curMgr, guid);
    if (object != nullptr && !object->m_listLink.IsLinked()) {
        s_curMgr->visible.LinkNode(object, LINK_BEFORE, nullptr);
    }
}

void ClntObjMgrHideObject(uint64_t guid) {
    QASSERT(s_curMgr);
    CGObject_C* object = ObjMgrFind(s_curMgr, guid);
    if (object != nullptr && object->m_listLink.IsLinked()) {
        ObjMgrUnlinkListed(object);
    }
}

void ClntObjMgrLockObject(uint64_t guid) {
    if (s_curMgr == nullptr) {
        return;
    }
    if (CGObject_C* object = ObjMgrFind(s_curMgr, guid)) {
        object->SetObjectLocked(true);
    }
}

/// Unlocks an object; one whose leaving range waited leaves now.
void ClntObjMgrUnlockObject(uint64_t guid) {
    if (s_curMgr == nullptr) {
        return;
    }
    CGObject_C* object = ObjMgrFind(s_curMgr, guid);
    if (object == nullptr) {
        return;
    }
    QASSERT(object->IsObjectLocked());
    object->SetObjectLocked(false);
    if (object->IsDisablePending()) {
        object->SetDisablePending(false);
        if (s_curMgr->disablePending != 0) {
            --s_curMgr->disablePending;
        }
        ClntObjMgrObjectOutOfRange(guid);
    }
}

bool ClntObjMgrIsValid(int) { return s_curMgr != nullptr; }

void ClntObjMgrPrepareForCrashLog() {
    if (s_curMgr != nullptr) {
        s_curMgr->updatingGuid = 0;
    }
}

uint32_t ClntObjMgrActiveCount() { return s_curMgr != nullptr ? s_curMgr->activeIndex.Count() : 0; }

uint32_t ClntObjMgrVisibleCount() {
    uint32_t n = 0;
    if (s_curMgr != nullptr) {
        for (CGObject_C* o = s_curMgr->visible.Head(); o != nullptr; o = s_curMgr->visible.Next(o)) {
            ++n;
        }
    }
    return n;
}

uint32_t ClntObjMgrWaitingCount() { return s_curMgr != nullptr ? CountTable(s_curMgr->waiting) : 0; }

bool ClntObjMgrIsWaiting(uint64_t guid) { return s_curMgr != nullptr && ObjMgrFindWaiting(s_curMgr, guid) != nullptr; }

// ---------------------------------------------------------------------------
// Lifetime

void CreateMessage(uint32_t typeId) { TypeMessage(kCreating, typeId); }

void InRangeMessage(uint64_t guid) {
    if (guid == 0 || s_curMgr == nullptr) {
        return;
    }
    if (CGObject_C* object = ObjMgrFind(s_curMgr, guid)) {
        TypeMessage(kRemembering, ObjectTypeIdFromMask(object->GetType()));
    }
}

/// Memory for a new object with its storage placed and cleared and its type
/// set; the active player's record comes from the general heap. Frees the
/// oldest waiting object of the type first. False when the heap is full.
bool AllocateNewObject(uint64_t guid, uint32_t typeId, NEWOBJECTRECORD& out) {
    ClntObjMgr* mgr = s_curMgr;
    if (typeId < ID_ITEM || typeId >= NUM_CLIENT_OBJECT_TYPES) {
        return false;
    }
    bool active = typeId == ID_PLAYER && guid == mgr->activePlayer;
    uint8_t* record = nullptr;
    uint32_t handle = 0;
    if (active) {
        record = static_cast<uint8_t*>(QMemAlloc(RecordSize(ID_PLAYER, true), "ObjMgr", __LINE__, 0));
    } else {
        if (CGObject_C* oldest = mgr->waitingLists[typeId].Head()) {
            UnlinkFromTable(oldest);
            ObjMgrUnlinkListed(oldest);
            DestroyObject(oldest);
        }
        if (!ObjectAlloc(s_heaps[typeId], &handle)) {
            return false;
        }
        record = static_cast<uint8_t*>(ObjectPtr(s_heaps[typeId], handle));
    }
    if (record == nullptr) {
        return false;
    }
    uint32_t fieldCount = ObjectFieldCount(ObjectTypeMask(typeId), active);
    uint32_t savedCount = ObjectSavedCount(typeId, active);
    out.record = record;
    out.handle = handle;
    out.general = active;
    out.storage.typeId = typeId;
    out.storage.fields = reinterpret_cast<uint32_t*>(record + Align8(ClassSize(typeId)));
    out.storage.saved = out.storage.fields + fieldCount;
    out.storage.extension = active ? reinterpret_cast<MIRRORHANDLERLIST*>(record + Align8(ClassSize(typeId)) +
                                                                          Align8(4 * (fieldCount + savedCount)))
                                   : nullptr;
    out.fieldCount = fieldCount;
    std::memset(out.storage.fields, 0, 4 * fieldCount);
    CGObject_C::SetTypeID(out.storage.fields, typeId);
    return true;
}

/// Builds the class of the type over the record; the field block already
/// holds the create block's values, and the saved area starts as a copy of
/// them so the first handlers see real previous values.
CGObject_C* InitObject(uint32_t time, NEWOBJECTRECORD& rec, const CClientObjCreate& create) {
    FillSavedFromFields(rec.storage.fields, rec.storage.saved, rec.storage.typeId, rec.fieldCount);
    uint8_t* record = rec.record;
    CGObject_C* object = nullptr;
    switch (rec.storage.typeId) {
        case ID_ITEM: object = new (record) CGItem_C(time, &create, rec.storage); break;
        case ID_CONTAINER: object = new (record) CGContainer_C(time, &create, rec.storage); break;
        case ID_UNIT: object = new (record) CGUnit_C(time, &create, rec.storage); break;
        case ID_PLAYER: object = new (record) CGPlayer_C(time, &create, rec.storage); break;
        case ID_GAMEOBJECT: object = new (record) CGGameObject_C(time, &create, rec.storage); break;
        case ID_DYNAMICOBJECT: object = new (record) CGDynamicObject_C(time, &create, rec.storage); break;
        default: object = new (record) CGCorpse_C(time, &create, rec.storage); break;
    }
    object->m_heapHandle = rec.handle;
    object->m_generalHeap = rec.general;
    return object;
}

namespace {

// Per type (and for the active player) the field words that keep a
// previous value, with their slots, in word order.
struct SavedMap {
    std::vector<std::pair<uint16_t, uint16_t>> pairs;  // (field word, slot)
    uint32_t savedCount = 0;
};

const SavedMap& SavedMapOf(uint32_t typeId, bool active) {
    static SavedMap maps[NUM_CLIENT_OBJECT_TYPES][2];
    static bool built[NUM_CLIENT_OBJECT_TYPES][2];
    SavedMap& map = maps[typeId][active ? 1 : 0];
    if (!built[typeId][active ? 1 : 0]) {
        uint32_t mask = ObjectTypeMask(typeId);
        uint32_t fieldCount = ObjectFieldCount(mask, active);
        map.savedCount = ObjectSavedCount(typeId, active);
        for (uint32_t block = ID_OBJECT; block < NUM_CLIENT_OBJECT_TYPES; block = IncTypeId(mask, block)) {
            uint32_t start = BlockStartWord(block);
            for (uint32_t i = 0; start + i < fieldCount && i < BlockWords(block); ++i) {
                int32_t index = BlockSavedIndex(block, i);
                uint32_t slot = BlockSavedBase(block) + uint32_t(index);
                if (index >= 0 && slot < map.savedCount) {
                    map.pairs.emplace_back(uint16_t(start + i), uint16_t(slot));
                }
            }
        }
        built[typeId][active ? 1 : 0] = true;
    }
    return map;
}

}  // namespace

/// Copies every saved word of a field block into its slot.
void FillSavedFromFields(const uint32_t* fields, uint32_t* saved, uint32_t typeId, uint32_t fieldCount) {
    const SavedMap& map = SavedMapOf(typeId, fieldCount == ACTIVE_PLAYER_FIELD_COUNT);
    std::memset(saved, 0, 4 * map.savedCount);
    for (const auto& [word, slot] : map.pairs) {
        saved[slot] = fields[word];
    }
}

/// Inserts a new object into the active table and shows it.
void InsertActive(CGObject_C* object) {
    uint64_t guid = object->GetGUID();
    s_curMgr->activeIndex.Insert(guid, object);
    s_curMgr->activeOrder.LinkNode(object, LINK_BEFORE, nullptr);
    s_curMgr->visible.LinkNode(object, LINK_BEFORE, nullptr);
}

/// Runs the destructor of the object's type and frees its record where it
/// was allocated.
void DestroyObject(CGObject_C* object) {
    uint32_t typeId = object->GetTypeID();
    uint32_t handle = object->m_heapHandle;
    bool general = object->m_generalHeap;
    switch (typeId) {
        case ID_ITEM: static_cast<CGItem_C*>(object)->CGItem_C::~CGItem_C(); break;
        case ID_CONTAINER: static_cast<CGContainer_C*>(object)->CGContainer_C::~CGContainer_C(); break;
        case ID_UNIT: static_cast<CGUnit_C*>(object)->CGUnit_C::~CGUnit_C(); break;
        case ID_PLAYER: static_cast<CGPlayer_C*>(object)->CGPlayer_C::~CGPlayer_C(); break;
        case ID_GAMEOBJECT: static_cast<CGGameObject_C*>(object)->CGGameObject_C::~CGGameObject_C(); break;
        case ID_DYNAMICOBJECT: static_cast<CGDynamicObject_C*>(object)->CGDynamicObject_C::~CGDynamicObject_C(); break;
        case ID_CORPSE: static_cast<CGCorpse_C*>(object)->CGCorpse_C::~CGCorpse_C(); break;
        default: object->CGObject_C::~CGObject_C(); break;
    }
    if (general) {
        QMemFree(object, "ObjMgr", __LINE__, 0);
    } else {
        ObjectFree(s_heaps[typeId], handle);
    }
}

/// The PostInit of the object's own class.
void RunPostInit(CGObject_C* object, uint32_t time, const CClientObjCreate& create) {
    switch (object->GetTypeID()) {
        case ID_UNIT: static_cast<CGUnit_C*>(object)->PostInit(time, create); break;
        case ID_PLAYER: static_cast<CGPlayer_C*>(object)->PostInit(time, create); break;
        case ID_GAMEOBJECT: static_cast<CGGameObject_C*>(object)->PostInit(time, create); break;
        case ID_ITEM:
        case ID_CONTAINER: static_cast<CGItem_C*>(object)->PostInit(time, create); break;
        case ID_DYNAMICOBJECT: static_cast<CGDynamicObject_C*>(object)->PostInit(time, create); break;
        case ID_CORPSE: static_cast<CGCorpse_C*>(object)->PostInit(time, create); break;
        default: object->PostInit(time, create); break;
    }
}

/// The object of a GUID for an update that is not active: a waiting one
/// brought back (shown again and queued for PostReenable).
CGObject_C* GetWaitingUpdateObject(uint64_t guid, bool* cameBack) {
    ClntObjMgr* mgr = s_curMgr;
    CGObject_C* object = ObjMgrFindWaiting(mgr, guid);
    if (object == nullptr) {
        return nullptr;
    }
    UnlinkFromTable(object);
    ObjMgrUnlinkListed(object);
    mgr->activeIndex.Insert(guid, object);
    mgr->activeOrder.LinkNode(object, LINK_BEFORE, nullptr);
    mgr->visible.LinkNode(object, LINK_BEFORE, nullptr);
    mgr->reenabled.LinkNode(object, LINK_BEFORE, nullptr);
    *cameBack = true;
    return object;
}

/// Takes an active object out of range: disabled, its object handlers
/// freed, remembered in the waiting table. A locked object only becomes
/// disable pending; during pass 3 of an update the step waits for its end.
void ClntObjMgrObjectOutOfRange(uint64_t guid) {
    ClntObjMgr* mgr = s_curMgr;
    if (mgr == nullptr) {
        return;
    }
    CGObject_C* object = ObjMgrFind(mgr, guid);
    if (object == nullptr) {
        return;
    }
    if (object->IsObjectLocked()) {
        if (!object->IsDisablePending()) {
            object->SetDisablePending(true);
            ++mgr->disablePending;
        }
        return;
    }
    if (mgr->inPass3) {
        *mgr->deferredOutOfRange.New() = guid;
        return;
    }
    OutOfRangeMessage(object);
    object->Disable();
    ClearObjectMirrorHandlers(object);
    UnlinkFromTable(object);
    mgr->activeIndex.Remove(guid);
    ObjMgrUnlinkListed(object);
    object->m_reenableLink.Unlink();
    mgr->waiting.Insert(object, CHashKeyGUID::GuidHash(guid), CHashKeyGUID(guid));
    uint32_t typeId = object->GetTypeID();
    mgr->waitingLists[typeId].LinkNode(object, LINK_BEFORE, nullptr);
}

/// Brings a waiting object back outside an update message.
void ClntObjMgrObjectInRange(uint64_t guid) {
    if (s_curMgr == nullptr) {
        return;
    }
    bool cameBack = false;
    CGObject_C* object = GetUpdateObject(guid, &cameBack);
    if (object != nullptr && cameBack) {
        object->Reenable();
        InRangeMessage(guid);
    }
}
