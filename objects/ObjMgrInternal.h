#ifndef OBJECTS_OBJMGRINTERNAL_H
#define OBJECTS_OBJMGRINTERNAL_H

// The object manager's record and the steps its files share. For objects/
// alone.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Memory.h"
#include "base/ObjectHeap.h"
#include "objects/ObjMgr.h"

class ClientConnection;

using OBJECTTABLE = TQHashTable<CGObject_C, CHashKeyGUID>;

// What an update needs of an active object, read off its slot in the
// index: the field block, the saved area, the type id, whether the
// object's changes take the general walk of handlers, and the slot itself.
// An update of an ordinary object then reaches its fields without reading
// the object itself, or any line but its slot.
enum : uint8_t {
    ACTIVEINFO_GENERAL = 0x1,  // the active player, an odd type id or an odd record
    ACTIVEINFO_OWN = 0x2,      // the object holds handlers of its own
};
struct CActiveInfo {
    uint32_t* fields;  // null for an object of the general walk
    uint32_t* saved;
    uint32_t slot;
    uint8_t typeId;
    uint8_t flags;
    uint32_t* Saved() const { return saved; }
};

// Where an ordinary record of a type keeps its field block (bytes from the
// object) and its saved area (words from the field block).
struct CActiveLayout {
    uint32_t fieldsAt;
    uint32_t savedWords;
};

// A table of the index: `size` entries of zero bytes, filled once (a zero
// entry is a free slot). A large index is allocated whole for the objects a
// message makes; a fill of the allocator's own followed by a fill with free
// slots wrote it twice. A table of a large page or more is mapped in large
// pages (zero as it comes), so that lookups spread over a whole world's
// slots seldom wait on a page walk.
template <class T>
class CActiveTable {
public:
    CActiveTable() = default;
    CActiveTable(const CActiveTable&) = delete;
    CActiveTable& operator=(const CActiveTable&) = delete;
    ~CActiveTable() { Free(); }
    // Replaces the entries by `size` zero entries.
    void Make(uint32_t size) {
        Free();
        const uint64_t bytes = uint64_t(size) * sizeof(T);
        if (bytes > UINT32_MAX) {
            QMemOutOfMemory(UINT32_MAX, "ObjMgr", __LINE__);
            return;
        }
        if (bytes >= OBJECTALLOC_LARGE_PAGE) {
            m_data = static_cast<T*>(ObjectAllocMapTable(size_t(bytes)));
            m_mapped = m_data != nullptr;
        }
        if (m_data == nullptr) {
            m_data = static_cast<T*>(QMemAlloc(uint32_t(bytes), "ObjMgr", __LINE__, QMEM_ZERO));
        }
        m_size = m_data != nullptr ? size : 0;
    }
    void Free() {
        if (m_mapped) {
            ObjectAllocUnmapTable(m_data, size_t(m_size) * sizeof(T));
        } else if (m_data != nullptr) {
            QMemFree(m_data, "ObjMgr", __LINE__, 0);
        }
        m_data = nullptr;
        m_size = 0;
        m_mapped = false;
    }
    void Swap(CActiveTable& other) {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_mapped, other.m_mapped);
    }
    uint32_t Size() const { return m_size; }
    T* Data() const { return m_data; }
    T& operator[](size_t i) const { return m_data[i]; }

private:
    T* m_data = nullptr;
    uint32_t m_size = 0;
    bool m_mapped = false;  // a large-page mapping
};

// A flat index of the active table for lookups by GUID: open addressing
// with linear probing, at most half full (a lookup mostly ends at its home
// slot), each slot holding the GUID it is compared with and its object.
// GUID 0 marks a free slot (no object has it), whose object is null: a
// lookup of GUID 0 ends at a free slot and gives null without a test of its
// own, and an empty index probes two free slots of its own.
// The home slot comes from the GUID's low word alone: the server counts
// objects there, while the high word is shared by whole kinds of objects.
// The object's word carries its CActiveInfo in the top byte (user-space
// addresses leave it clear): the type id and the flags. An ordinary record
// keeps its fields and saved area where its type's layout says, so the
// rest of the info follows from the address; a record that does not is of
// the general walk. A slot stays 16 bytes, and a lookup with the info or
// without reads one line.
// Beside the slots lies a bit per slot, for the message being applied: a
// block that changes an object marks its slot, so a later block of the same
// object knows the message changed it before.
class CActiveIndex {
public:
    //                  interface
    CActiveIndex() = default;
    // Not copied: the lookup's slot pointer points into the index's own table.
    CActiveIndex(const CActiveIndex&) = delete;
    CActiveIndex& operator=(const CActiveIndex&) = delete;
    CGObject_C* Find(uint64_t guid) const;
    // The same with the object's info (left as it was when the GUID is not
    // active).
    CGObject_C* Find(uint64_t guid, CActiveInfo* info) const;
    // Asks early for the slot a Find of the GUID starts at.
    void Prefetch(uint64_t guid) const;
    void Insert(uint64_t guid, CGObject_C* object);
    // Makes room for `count` entries in all, so that inserting up to that
    // many rehashes nothing (a message that makes many objects asks first).
    void Reserve(uint32_t count);
    void Remove(uint64_t guid);
    void Clear();
    uint32_t Count() const { return m_count; }
    // Marks whether an active object holds handlers of its own.
    void SetOwnHandlers(uint64_t guid, bool own);
    // Grows with every removal: an object found while it stays the same is
    // still active.
    uint32_t Removals() const { return m_removals; }
    // Clears the marks of changed objects (a message begins).
    void ClearChanged();
    // Marks the object of a slot (as Find gave it) changed; whether it was.
    bool MarkChanged(uint32_t slot);
    // Sets the layout of ordinary records of a type.
    static void SetLayout(uint32_t typeId, uint32_t fieldsAt, uint32_t savedWords);

private:
    struct Slot {
        uint64_t guid;
        uintptr_t entry;  // the object, its type id and flags in the top byte
    };
    static constexpr uint32_t kTagShift = 56;
    static constexpr uintptr_t kAddressMask = (uintptr_t(1) << kTagShift) - 1;
    static constexpr uint32_t kTypeBits = 3;
    static CGObject_C* ObjectOf(uintptr_t entry) { return reinterpret_cast<CGObject_C*>(entry & kAddressMask); }
    static uintptr_t EntryOf(CGObject_C* object);
    uint32_t Home(uint64_t guid) const;
    // The slot of a GUID, or -1.
    int64_t SlotOf(uint64_t guid) const;
    // Puts an entry in its place; its slot.
    uint32_t Place(const Slot& slot);
    // Moves every entry into a table of `size` slots (a power of two).
    void Rehash(uint32_t size);
    bool IsChanged(uint32_t slot) const { return (m_changed[slot / 64] >> (slot % 64)) & 1u; }
    void SetChanged(uint32_t slot, bool changed);

    // The two free slots an empty index probes (its home is 0 or 1).
    static const Slot s_noSlots[2];
    static CActiveLayout s_layout[NUM_CLIENT_OBJECT_TYPES];

    // What a lookup reads: the slots (those of m_slots, or s_noSlots), the
    // mask and the shift.
    const Slot* m_data = s_noSlots;
    uint32_t m_mask = 1;
    uint32_t m_shift = 63;
    uint32_t m_count = 0;
    uint32_t m_removals = 0;
    CActiveTable<Slot> m_slots;
    CActiveTable<uint64_t> m_changed;  // a bit per slot
};

// The lookup is on every block's path: here, to be inlined there.
inline uint32_t CActiveIndex::Home(uint64_t guid) const {
    return uint32_t((uint64_t(uint32_t(guid)) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

inline int64_t CActiveIndex::SlotOf(uint64_t guid) const {
    if (m_count == 0 || guid == 0) {
        return -1;
    }
    for (uint32_t i = Home(guid);; i = (i + 1) & m_mask) {
        const Slot& slot = m_data[i];
        if (slot.guid == guid) {
            return i;
        }
        if (slot.guid == 0) {
            return -1;
        }
    }
}

inline CGObject_C* CActiveIndex::Find(uint64_t guid) const {
    for (uint32_t i = Home(guid);; i = (i + 1) & m_mask) {
        const Slot& slot = m_data[i];
        if (slot.guid == guid) {
            return ObjectOf(slot.entry);
        }
        if (slot.guid == 0) {
            return nullptr;
        }
    }
}

inline CGObject_C* CActiveIndex::Find(uint64_t guid, CActiveInfo* info) const {
    const int64_t i = SlotOf(guid);
    if (i < 0) {
        return nullptr;
    }
    const uintptr_t entry = m_data[i].entry;
    const uint32_t tag = uint32_t(entry >> kTagShift);
    const uint32_t typeId = tag & ((1u << kTypeBits) - 1);
    CGObject_C* object = ObjectOf(entry);
    info->slot = uint32_t(i);
    info->typeId = uint8_t(typeId);
    info->flags = uint8_t(tag >> kTypeBits);
    if ((info->flags & ACTIVEINFO_GENERAL) != 0) {
        info->fields = nullptr;
        info->saved = nullptr;
    } else {
        const CActiveLayout& layout = s_layout[typeId];
        info->fields = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(object) + layout.fieldsAt);
        info->saved = info->fields + layout.savedWords;
    }
    return object;
}

inline void CActiveIndex::Prefetch(uint64_t guid) const { ObjPrefetch(&m_data[Home(guid)]); }

inline bool CActiveIndex::MarkChanged(uint32_t slot) {
    uint64_t& word = m_changed[slot / 64];
    const uint64_t bit = uint64_t(1) << (slot % 64);
    const bool was = (word & bit) != 0;
    word |= bit;
    return was;
}

using OBJECTLIST = TQExplicitList<CGObject_C, QLIST_OFFSET_UNSET>;

// The active table is the flat index for lookups and a list of the active
// objects in the order they became active (linked through the node link the
// waiting table uses while an object waits): growing it rehashes only the
// index, and no record is touched but the one that joins. The GUID being
// updated comes first, beside the index: the guarded lookup reads both.
struct ClntObjMgr {
    uint64_t updatingGuid = 0;
    CActiveIndex activeIndex;
    OBJECTLIST activeOrder;
    OBJECTTABLE waiting;
    OBJECTLIST waitingLists[NUM_CLIENT_OBJECT_TYPES];  // index = type id; 0 unused
    OBJECTLIST visible;
    OBJECTLIST reenabled;
    uint64_t activePlayer = 0;
    PLAYER_TYPE playerType = PLAYER_NORMAL;
    uint32_t mapId = 0;
    ClientConnection* connection = nullptr;
    void* movementGlobals = nullptr;
    void* userData = nullptr;
    // Out-of-range requests made while pass 3 runs wait for its end.
    TQGrowableArray<uint64_t> deferredOutOfRange;
    bool inPass3 = false;
    // Active objects waiting as disable pending: while there are none, a
    // lookup for an update need not touch the object's flags.
    uint32_t disablePending = 0;
};

extern ClntObjMgr* s_curMgr;

// Lifetime steps.
inline CGObject_C* ObjMgrFind(ClntObjMgr* mgr, uint64_t guid) { return mgr->activeIndex.Find(guid); }
CGObject_C* ObjMgrFindWaiting(ClntObjMgr* mgr, uint64_t guid);
// The object an update block names: active (no longer disable pending), or
// brought back from the waiting table (`cameBack`); null when neither.
CGObject_C* GetWaitingUpdateObject(uint64_t guid, bool* cameBack);
// Clears an active object's disable pending mark.
inline void ClearDisablePending(ClntObjMgr* mgr, CGObject_C* object) {
    if (mgr->disablePending != 0 && object->IsDisablePending()) {
        object->SetDisablePending(false);
        --mgr->disablePending;
    }
}
inline CGObject_C* GetUpdateObject(uint64_t guid, bool* cameBack) {
    *cameBack = false;
    if (CGObject_C* object = ObjMgrFind(s_curMgr, guid)) {
        ClearDisablePending(s_curMgr, object);
        return object;
    }
    return GetWaitingUpdateObject(guid, cameBack);
}
// A record allocated for a new object, before its class is built.
struct NEWOBJECTRECORD {
    uint8_t* record = nullptr;
    uint32_t handle = 0;
    bool general = false;
    uint32_t fieldCount = 0;
    CGObjectStorage storage;
};
// Allocates, places the storage and sets the type; false when the heap is full.
bool AllocateNewObject(uint64_t guid, uint32_t typeId, NEWOBJECTRECORD& out);
CGObject_C* InitObject(uint32_t time, NEWOBJECTRECORD& rec, const CClientObjCreate& create);
void FillSavedFromFields(const uint32_t* fields, uint32_t* saved, uint32_t typeId, uint32_t fieldCount);
void InsertActive(CGObject_C* object);
void DestroyObject(CGObject_C* object);
// Takes an object off the visible list or its type's waiting list. Every
// object leaves those lists here (its destructor too), so a walk of the
// visible list by direct pointers knows when a callback changed it.
void ObjMgrUnlinkListed(CGObject_C* object);
void RunPostInit(CGObject_C* object, uint32_t time, const CClientObjCreate& create);
void CreateMessage(uint32_t typeId);
void InRangeMessage(uint64_t guid);

// The field count of an object's block (the active player's is the longest).
uint32_t ObjectFieldCountOf(const CGObject_C* object);

// Field-change handlers.
// Saves the previous values of every watched range of an object (before a
// values part that is not a creation is applied).
void SavePreviousValues(CGObject_C* object, uint32_t fieldCount);
// The same for any object, with the check whether it has handlers; returns
// the object's field count. `planType`, when given, receives the type id
// when the object has its type's field count and no handlers of its own,
// else NUM_CLIENT_OBJECT_TYPES.
uint32_t PrepareForValues(CGObject_C* object, uint32_t* planType = nullptr);
// Calls the handlers of the watched ranges touched by a mask (or all of
// them for a full update); mask may be null for a full update.
void CallMirrorHandlersForObject(CGObject_C* object, const uint32_t* mask, uint32_t maskWords, bool fullUpdate);
// The same for a values part of a checked message, its mask of at most 27
// words read where it lies.
void CallMirrorHandlersForMaskBytes(CGObject_C* object, const uint8_t* maskBytes, uint32_t maskWords);
// The same for an object pass 2 applied (its GUID, the type id PrepareForValues
// gave and its field and saved areas kept since); the object is read only
// when some object holds handlers of its own or a handler changes the
// registrations.
void CallMirrorHandlersForNote(CGObject_C* object, uint64_t guid, uint32_t planType, const uint32_t* fields,
                               const uint32_t* saved, const uint8_t* maskBytes, uint32_t maskWords);
// A type's watched words, for a copy that keeps their previous values by
// itself: their mask (MAX_UPDATE_MASK_WORDS words) and, by word, the byte
// offset of each one's saved copy; and the type's field count.
struct WATCHEDWORDS {
    const uint32_t* watch;
    const uint16_t* savedAt;
    uint32_t fieldCount;
};
// The watched words of a type id when its type handlers all watch one whole
// word each (so a copy can keep their previous values), else null. Valid
// until the registrations change.
const WATCHEDWORDS* TypeWatchedWords(uint32_t typeId);
// Grows with every change of the handler registrations (type or object).
uint32_t MirrorHandlerEpoch();
// The handler walk of a values part whose copy kept the previous values of
// the watched words it named and noted in `changed` (bit k for the k-th of
// them) which took a new value; for an object of its type's table with no
// handlers of its own, while the registrations are what they were then.
void CallNotedMirrorHandlers(CGObject_C* object, uint64_t guid, uint32_t typeId, const uint32_t* fields,
                             const uint32_t* saved, const uint8_t* maskBytes, uint32_t maskWords, uint64_t changed);
// Ends an object's handler lists (their records are the caller's).
void FreeMirrorHandlerLists(CGObject_C* object);
// Whether an object has any handler that could see a change.
bool ObjectHasMirrorHandlers(const CGObject_C* object);
void DestroyTypeMirrorHandlers();

#endif
