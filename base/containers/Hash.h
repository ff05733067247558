#ifndef BASE_CONTAINERS_HASH_H
#define BASE_CONTAINERS_HASH_H

// Intrusive hash tables. The element type T derives from TQHashObject<T, KEY>,
// so one allocation holds the table's bookkeeping and the element. The caller
// computes the 32-bit hash (string keys: QStrHashHT) and the table keeps it in
// the node: the slot is the hash's low bits, growth relinks without
// rehashing, and lookups compare hashes before keys.
//
// Each slot holds an intrusive list of its nodes, and a node list holds every
// node in insertion order for iteration. A table has no slots until its first
// insertion, then 4; a fullness counter fed by the slot lengths met at
// insertion doubles the slots when it passes 13, up to 8192. From 8192 slots
// on the table grows with its node count instead, keeping at most about one
// node per slot: a count of insertions less deletions says when to look, and
// a count of the node list (which also sees nodes that unlinked themselves)
// decides. One slot's length alone never grows it past 8192.
//
// Tables have no lock; their owners guard them. Only Delete and Clear free
// nodes; the destructor and Destroy unlink and free none.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/containers/Array.h"
#include "base/containers/List.h"

// ---------------------------------------------------------------------------
// Key types. Each offers equality against a stored key (or a text) and an
// assignment; keys of other subsystems follow the same pattern.

// Its own copy of the key text, compared ignoring letter case.
class HASHKEY_STRI {
public:
    //                  interface
    HASHKEY_STRI();
    HASHKEY_STRI(const HASHKEY_STRI& source);
    ~HASHKEY_STRI();
    HASHKEY_STRI& operator=(const char* text);
    HASHKEY_STRI& operator=(const HASHKEY_STRI& source);
    bool operator==(const char* text) const;
    const char* GetString() const;

private:
    char* m_str;
};

// Its own copy of the key text, compared case-sensitively.
class HASHKEY_STR {
public:
    //                  interface
    HASHKEY_STR();
    HASHKEY_STR(const HASHKEY_STR& source);
    ~HASHKEY_STR();
    HASHKEY_STR& operator=(const char* text);
    HASHKEY_STR& operator=(const HASHKEY_STR& source);
    bool operator==(const char* text) const;
    const char* GetString() const;

private:
    char* m_str;
};

// The caller's text pointer itself, which must outlive the node; compared by
// pointer first, then ignoring letter case.
class HASHKEY_CONSTSTRI {
public:
    //                  interface
    HASHKEY_CONSTSTRI();
    HASHKEY_CONSTSTRI& operator=(const char* text);
    bool operator==(const char* text) const;
    const char* GetString() const;

private:
    const char* m_str;
};

// A 32-bit value.
class HASHKEY_DWORD {
public:
    //                  interface
    HASHKEY_DWORD(uint32_t value = 0);
    bool operator==(const HASHKEY_DWORD& other) const;
    uint32_t GetValue() const;

private:
    uint32_t m_value;
};

// A pointer.
class HASHKEY_PTR {
public:
    //                  interface
    HASHKEY_PTR(void* pointer = nullptr);
    bool operator==(const HASHKEY_PTR& other) const;
    void* GetPtr() const;

private:
    void* m_pointer;
};

// One 64-bit GUID: equal when both 32-bit words are; its hash value is the
// low word (GuidHash).
class CHashKeyGUID {
public:
    //                  interface
    CHashKeyGUID() = default;
    explicit CHashKeyGUID(uint64_t guid)
        : m_low(static_cast<uint32_t>(guid)), m_high(static_cast<uint32_t>(guid >> 32)) {}
    bool operator==(const CHashKeyGUID& other) const { return m_low == other.m_low && m_high == other.m_high; }
    uint64_t GetGUID() const { return (static_cast<uint64_t>(m_high) << 32) | m_low; }
    static uint32_t GuidHash(uint64_t guid) { return static_cast<uint32_t>(guid); }

private:
    uint32_t m_low = 0;
    uint32_t m_high = 0;
};

// Nothing: the integer id is the hash itself.
class HASHKEY_INT {
public:
    //                  interface
    bool operator==(const HASHKEY_INT&) const { return true; }
};

// Nothing: the hash alone identifies the node.
class HASHKEY_NONE {
public:
    //                  interface
    bool operator==(const HASHKEY_NONE&) const { return true; }
};

// ---------------------------------------------------------------------------

// Node base of a hash-table element: the hash, the slot link, the node link
// and the key. The element's own fields follow.
template <class T, class KEY>
class TQHashObject {
public:
    //                  interface
    TQHashObject();
    ~TQHashObject();
    KEY GetKey() const;

    uint32_t m_hash;       // the hash the node was inserted with
    TQLink<T> m_slotLink;  // its slot's list (a reuse table's recycle list)
    TQLink<T> m_nodeLink;  // the table's node list
    KEY m_key;
};

template <class T, class KEY>
class TQHashTable {
public:
    using SlotList = TQExplicitList<T, QLIST_OFFSET_UNSET>;
    // Keys that are texts: the operations on a bare text exist only for them.
    static constexpr bool kTextKey = std::is_assignable_v<KEY&, const char*>;

    //                  interface
    TQHashTable();
    TQHashTable(const TQHashTable&) = delete;
    TQHashTable& operator=(const TQHashTable&) = delete;
    virtual ~TQHashTable();
    virtual void InternalDelete(T* node);
    virtual T* InternalNew(SlotList* slot, uint32_t extrabytes, uint32_t flags);
    virtual void Destroy();
    bool Initialized() const;
    void Initialize();
    uint32_t ComputeSlot(uint32_t hash) const;
    int32_t GetLinkOffset() const;
    template <class K>
    T* New(uint32_t hash, const K& key, uint32_t extrabytes = 0, uint32_t flags = 0);
    // Text forms: only for tables whose key holds a text.
    T* New(const char* text, uint32_t extrabytes = 0, uint32_t flags = 0);
    T* InternalNewNode(uint32_t hash, uint32_t extrabytes, uint32_t flags);
    template <class K>
    void Insert(T* node, uint32_t hash, const K& key);
    void InternalLinkNode(T* node, uint32_t hash);
    template <class K>
    T* Ptr(uint32_t hash, const K& key) const;
    T* Ptr(const char* text) const;
    void Delete(T* node);
    void Clear();
    void InternalClear(uint32_t flag);
    bool MonitorFullness(uint32_t slot);
    uint32_t GrowListArray(uint32_t count);
    TQHashTable* NonConst() const;

    // Iteration in insertion order, and the state the growth rule works on.
    T* Head() const;
    T* Next(const T* node) const;
    const SlotList& NodeList() const;
    const SlotList& Slot(uint32_t slot) const;
    uint32_t SlotCount() const;
    uint32_t Fullness() const;

protected:
    // The slot a hash lands in, setting the table up and growing it as the
    // fullness counter decides for one insertion.
    SlotList* PrepareInsert(uint32_t hash);
    void UnlinkEverything();
    static int32_t NodeLinkOffset();

    // The most slots: the slot array stays a fixed small size whatever a
    // table holds, and past it slot lists simply get longer.
    static constexpr uint32_t kFullnessSlots = 8192;

    SlotList m_nodeList;  // every node, in insertion order
    uint32_t m_fullness;
    TQGrowableArray<SlotList> m_slotArray;  // one list per slot
    uint32_t m_slotMask;                    // slots - 1; 0xFFFFFFFF before set-up
};

// A table that keeps deleted nodes on a recycle list, most recently deleted
// first, and hands them out again as they were instead of allocating.
template <class T, class KEY>
class TQHashTableReuse : public TQHashTable<T, KEY> {
public:
    using SlotList = typename TQHashTable<T, KEY>::SlotList;

    //                  interface
    TQHashTableReuse();
    ~TQHashTableReuse() override;
    void InternalDelete(T* node) override;
    T* InternalNew(SlotList* slot, uint32_t extrabytes, uint32_t flags) override;
    void Destroy() override;
    void Destructor();

private:
    SlotList m_recycled;
};

// ---------------------------------------------------------------------------
// Key types

namespace QHashInternal {

// A key's own copy of the text (null for null).
inline char* CopyKeyText(const char* text) { return text != nullptr ? QStrDupA(text, "stpl", 2184) : nullptr; }

// Frees a key's copy (null does nothing).
inline void FreeKeyText(char* text) {
    if (text != nullptr) {
        QMemFree(text, "stpl", 2194, 0);
    }
}

// Makes *held a copy of the text, freeing the one it had; the very pointer
// already held changes nothing.
inline void AssignKeyText(char** held, const char* text) {
    if (text != *held) {
        if (*held != nullptr) {
            QMemFree(*held, "stpl", 2209, 0);
        }
        *held = text != nullptr ? QStrDupA(text, "stpl", 2210) : nullptr;
    }
}

}  // namespace QHashInternal

// Creates an empty key (a null text).
inline HASHKEY_STRI::HASHKEY_STRI() : m_str(nullptr) {}

// Duplicates the source's text.
inline HASHKEY_STRI::HASHKEY_STRI(const HASHKEY_STRI& source) : m_str(QHashInternal::CopyKeyText(source.m_str)) {}

// Frees the copy.
inline HASHKEY_STRI::~HASHKEY_STRI() { QHashInternal::FreeKeyText(m_str); }

// Holds a copy of the text; the very pointer already held changes nothing.
inline HASHKEY_STRI& HASHKEY_STRI::operator=(const char* text) {
    QHashInternal::AssignKeyText(&m_str, text);
    return *this;
}

// Holds a copy of the source's text.
inline HASHKEY_STRI& HASHKEY_STRI::operator=(const HASHKEY_STRI& source) { return operator=(source.m_str); }

namespace QHashInternal {

// QStrCmpI(a, b, QSTR_UNBOUNDED) == 0 for two valid texts, inline: lookups
// compare a key on every hash match. Letters fold as ASCII, as the C
// library's comparison does in the client's locale.
inline bool EqualNoCase(const char* a, const char* b) {
    // Most lookups spell the name as it was stored: the plain comparison is
    // far cheaper and decides those at once.
    if (std::strcmp(a, b) == 0) {
        return true;
    }
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        unsigned cx = *x;
        unsigned cy = *y;
        if (cx != cy) {
            cx += (cx - 'A' < 26u) ? 32u : 0u;
            cy += (cy - 'A' < 26u) ? 32u : 0u;
            if (cx != cy) {
                return false;
            }
        }
        if (cx == 0) {
            return true;
        }
    }
}

}  // namespace QHashInternal

// True when the text equals the key ignoring letter case.
inline bool HASHKEY_STRI::operator==(const char* text) const {
    if (m_str == nullptr || text == nullptr) {
        return QStrCmpI(m_str, text, QSTR_UNBOUNDED) == 0;  // reports the null text
    }
    return QHashInternal::EqualNoCase(m_str, text);
}

// Returns the key's text (null while empty).
inline const char* HASHKEY_STRI::GetString() const { return m_str; }

// Creates an empty key (a null text).
inline HASHKEY_STR::HASHKEY_STR() : m_str(nullptr) {}

// Duplicates the source's text.
inline HASHKEY_STR::HASHKEY_STR(const HASHKEY_STR& source) : m_str(QHashInternal::CopyKeyText(source.m_str)) {}

// Frees the copy.
inline HASHKEY_STR::~HASHKEY_STR() { QHashInternal::FreeKeyText(m_str); }

// Holds a copy of the text; the very pointer already held changes nothing.
inline HASHKEY_STR& HASHKEY_STR::operator=(const char* text) {
    QHashInternal::AssignKeyText(&m_str, text);
    return *this;
}

// Holds a copy of the source's text.
inline HASHKEY_STR& HASHKEY_STR::operator=(const HASHKEY_STR& source) { return operator=(source.m_str); }

// True when the text equals the key exactly.
inline bool HASHKEY_STR::operator==(const char* text) const { return QStrCmp(m_str, text, QSTR_UNBOUNDED) == 0; }

// Returns the key's text (null while empty).
inline const char* HASHKEY_STR::GetString() const { return m_str; }

// Creates an empty key (a null text).
inline HASHKEY_CONSTSTRI::HASHKEY_CONSTSTRI() : m_str(nullptr) {}

// Stores the caller's pointer.
inline HASHKEY_CONSTSTRI& HASHKEY_CONSTSTRI::operator=(const char* text) {
    m_str = text;
    return *this;
}

// True for the very pointer stored, else when the texts match ignoring case.
inline bool HASHKEY_CONSTSTRI::operator==(const char* text) const {
    if (text == m_str) {
        return true;
    }
    if (m_str == nullptr || text == nullptr) {
        return QStrCmpI(m_str, text, QSTR_UNBOUNDED) == 0;  // reports the null text
    }
    return QHashInternal::EqualNoCase(m_str, text);
}

// Returns the stored pointer.
inline const char* HASHKEY_CONSTSTRI::GetString() const { return m_str; }

// Creates a key of the value.
inline HASHKEY_DWORD::HASHKEY_DWORD(uint32_t value) : m_value(value) {}

// True when the values are equal.
inline bool HASHKEY_DWORD::operator==(const HASHKEY_DWORD& other) const { return m_value == other.m_value; }

// Returns the value.
inline uint32_t HASHKEY_DWORD::GetValue() const { return m_value; }

// Creates a key of the pointer.
inline HASHKEY_PTR::HASHKEY_PTR(void* pointer) : m_pointer(pointer) {}

// True when the pointers are equal.
inline bool HASHKEY_PTR::operator==(const HASHKEY_PTR& other) const { return m_pointer == other.m_pointer; }

// Returns the pointer.
inline void* HASHKEY_PTR::GetPtr() const { return m_pointer; }

// ---------------------------------------------------------------------------
// TQHashObject

// Creates a node with both links unlinked and an empty key.
template <class T, class KEY>
inline TQHashObject<T, KEY>::TQHashObject() : m_hash(0) {}

// Unlinks the node link, then the slot link.
template <class T, class KEY>
inline TQHashObject<T, KEY>::~TQHashObject() {
    m_nodeLink.Unlink();
    m_slotLink.Unlink();
}

// Returns a copy of the key (string keys duplicate their text).
template <class T, class KEY>
inline KEY TQHashObject<T, KEY>::GetKey() const {
    return m_key;
}

// ---------------------------------------------------------------------------
// TQHashTable

// Creates a table with no slots.
template <class T, class KEY>
TQHashTable<T, KEY>::TQHashTable() : m_fullness(0), m_slotMask(0xFFFFFFFFu) {
    m_nodeList.ChangeLinkOffset(NodeLinkOffset());
}

// Unlinks every node; frees none.
template <class T, class KEY>
TQHashTable<T, KEY>::~TQHashTable() {
    InternalClear(1);
}

// Destroys and frees one node.
template <class T, class KEY>
void TQHashTable<T, KEY>::InternalDelete(T* node) {
    node->T::~T();
    QMemFree(node, "", -2, 0);
}

// Allocates a zero-filled node (plus `extrabytes`), constructs it and links it
// at the head of the slot list; hash and key are the caller's to set.
template <class T, class KEY>
T* TQHashTable<T, KEY>::InternalNew(SlotList* slot, uint32_t extrabytes, uint32_t flags) {
    void* memory = QMemAlloc(static_cast<uint32_t>(sizeof(T)) + extrabytes, "", -2, flags | QMEM_ZERO);
    if (memory == nullptr) {
        return nullptr;
    }
    T* node = new (memory) T();
    slot->LinkNode(node, LINK_AFTER, nullptr);
    return node;
}

// Unlinks every node, frees the slots and returns to not initialised.
template <class T, class KEY>
void TQHashTable<T, KEY>::Destroy() {
    UnlinkEverything();
    m_slotMask = 0xFFFFFFFFu;
    m_slotArray.Clear();
}

// True once the table has slots.
template <class T, class KEY>
inline bool TQHashTable<T, KEY>::Initialized() const {
    return m_slotMask != 0xFFFFFFFFu;
}

// Sets up 4 empty slots.
template <class T, class KEY>
void TQHashTable<T, KEY>::Initialize() {
    m_slotMask = 3;
    m_slotArray.SetCount(4);
    for (uint32_t i = 0; i < 4; ++i) {
        m_slotArray.Ptr()[i].ChangeLinkOffset(GetLinkOffset());
    }
}

// Returns the slot index of a hash.
template <class T, class KEY>
inline uint32_t TQHashTable<T, KEY>::ComputeSlot(uint32_t hash) const {
    return hash & m_slotMask;
}

// Returns the place of the slot link within T.
template <class T, class KEY>
inline int32_t TQHashTable<T, KEY>::GetLinkOffset() const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return static_cast<int32_t>(offsetof(T, m_slotLink));
#pragma GCC diagnostic pop
}

// Creates a node at the head of its slot and the tail of the node list, and
// stores its hash and key. Duplicates are not looked for.
template <class T, class KEY>
template <class K>
T* TQHashTable<T, KEY>::New(uint32_t hash, const K& key, uint32_t extrabytes, uint32_t flags) {
    T* node = InternalNewNode(hash, extrabytes, flags);
    if (node != nullptr) {
        node->m_hash = hash;
        node->m_key = key;
    }
    return node;
}

// Creates a node keyed by a text, hashed with QStrHashHT.
template <class T, class KEY>
T* TQHashTable<T, KEY>::New(const char* text, uint32_t extrabytes, uint32_t flags) {
    static_assert(kTextKey, "New(text) needs a table keyed by text");
    uint32_t hash = QStrHashHT(text);
    T* node = InternalNewNode(hash, extrabytes, flags);
    if (node != nullptr) {
        node->m_hash = hash;
        node->m_key = text;
    }
    return node;
}

// Creates and links a node without storing its hash and key.
template <class T, class KEY>
T* TQHashTable<T, KEY>::InternalNewNode(uint32_t hash, uint32_t extrabytes, uint32_t flags) {
    SlotList* slot = PrepareInsert(hash);
    T* node = InternalNew(slot, extrabytes, flags);
    if (node != nullptr) {
        m_nodeList.LinkNode(node, LINK_BEFORE, nullptr);
    }
    return node;
}

// Links a node the caller made at the tail of its slot and of the node list
// and stores its hash and key; a node linked elsewhere moves.
template <class T, class KEY>
template <class K>
void TQHashTable<T, KEY>::Insert(T* node, uint32_t hash, const K& key) {
    InternalLinkNode(node, hash);
    node->m_hash = hash;
    node->m_key = key;
}

// Insert without storing the hash and key.
template <class T, class KEY>
void TQHashTable<T, KEY>::InternalLinkNode(T* node, uint32_t hash) {
    SlotList* slot = PrepareInsert(hash);
    slot->LinkNode(node, LINK_BEFORE, nullptr);
    m_nodeList.LinkNode(node, LINK_BEFORE, nullptr);
}

// Returns the first node of the hash's slot with that hash and key, or null.
template <class T, class KEY>
template <class K>
T* TQHashTable<T, KEY>::Ptr(uint32_t hash, const K& key) const {
    if (!Initialized()) {
        return nullptr;
    }
    const SlotList& slot = m_slotArray.Ptr()[hash & m_slotMask];
    for (T* node = slot.Head(); node != nullptr; node = node->m_slotLink.Next()) {
        if (node->m_hash == hash && node->m_key == key) {
            return node;
        }
    }
    return nullptr;
}

// Returns the node keyed by a text, or null; hashes only when set up.
template <class T, class KEY>
T* TQHashTable<T, KEY>::Ptr(const char* text) const {
    static_assert(kTextKey, "Ptr(text) needs a table keyed by text");
    if (!Initialized()) {
        return nullptr;
    }
    return Ptr(QStrHashHT(text), text);
}

// Unlinks and deletes one node.
template <class T, class KEY>
void TQHashTable<T, KEY>::Delete(T* node) {
    if (node->m_slotLink.IsLinked()) {
        node->m_slotLink.Unlink();
        node->m_nodeLink.Unlink();
    }
    InternalDelete(node);
}

// Deletes every node; the slots stay.
template <class T, class KEY>
inline void TQHashTable<T, KEY>::Clear() {
    InternalClear(0);
}

// Flag 0: deletes every node; otherwise unlinks every node and frees none.
// The slots stay either way and the fullness counter restarts.
template <class T, class KEY>
void TQHashTable<T, KEY>::InternalClear(uint32_t flag) {
    if (flag != 0) {
        UnlinkEverything();
        return;
    }
    m_fullness = 0;
    m_nodeList.UnlinkAll();
    uint32_t slots = m_slotArray.Count();
    for (uint32_t i = 0; i < slots; ++i) {
        SlotList& slot = m_slotArray.Ptr()[i];
        while (T* node = slot.Head()) {
            InternalDelete(node);
        }
    }
}

// Feeds one insertion into slot `slot` to the fullness counter and doubles the
// slots once it passes 13, up to 8192 slots; true when the table grew.
template <class T, class KEY>
bool TQHashTable<T, KEY>::MonitorFullness(uint32_t slot) {
    if (m_slotMask >= kFullnessSlots - 1) {
        return false;
    }
    m_fullness = m_fullness <= 3 ? 0 : m_fullness - 3;
    const SlotList& list = m_slotArray.Ptr()[slot];
    for (T* node = list.Head(); node != nullptr; node = node->m_slotLink.Next()) {
        if (++m_fullness > 13) {
            m_fullness = 0;
            GrowListArray((m_slotMask + 1) * 2);
            return true;
        }
    }
    return false;
}

// Resizes to `count` slots and relinks every node by its stored hash; nodes
// that end up together keep their order. Returns the new slot count.
template <class T, class KEY>
uint32_t TQHashTable<T, KEY>::GrowListArray(uint32_t count) {
    SlotList parked;
    parked.ChangeLinkOffset(GetLinkOffset());
    uint32_t slots = m_slotArray.Count();
    for (uint32_t i = 0; i < slots; ++i) {
        SlotList& slot = m_slotArray.Ptr()[i];
        while (T* node = slot.Head()) {
            parked.LinkNode(node, LINK_BEFORE, nullptr);
        }
    }
    // Every slot is empty now: moving the slot heads keeps no nodes.
    m_slotArray.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_slotArray.Ptr()[i].ChangeLinkOffset(GetLinkOffset());
    }
    m_slotMask = count - 1;
    while (T* node = parked.Head()) {
        m_slotArray.Ptr()[node->m_hash & m_slotMask].LinkNode(node, LINK_BEFORE, nullptr);
    }
    return count;
}

// Returns the table without const, for lookups that share code.
template <class T, class KEY>
inline TQHashTable<T, KEY>* TQHashTable<T, KEY>::NonConst() const {
    return const_cast<TQHashTable*>(this);
}

// Returns the first node in insertion order, or null.
template <class T, class KEY>
inline T* TQHashTable<T, KEY>::Head() const {
    return m_nodeList.Head();
}

// Returns the node inserted after `node`, or null.
template <class T, class KEY>
inline T* TQHashTable<T, KEY>::Next(const T* node) const {
    return node->m_nodeLink.Next();
}

// Returns the list of every node, in insertion order.
template <class T, class KEY>
inline const typename TQHashTable<T, KEY>::SlotList& TQHashTable<T, KEY>::NodeList() const {
    return m_nodeList;
}

// Returns one slot's list (the index is checked as array indexes are).
template <class T, class KEY>
inline const typename TQHashTable<T, KEY>::SlotList& TQHashTable<T, KEY>::Slot(uint32_t slot) const {
    return m_slotArray[slot];
}

// Returns the number of slots: 0 before set-up, else a power of two.
template <class T, class KEY>
inline uint32_t TQHashTable<T, KEY>::SlotCount() const {
    return m_slotArray.Count();
}

// Returns the fullness counter.
template <class T, class KEY>
inline uint32_t TQHashTable<T, KEY>::Fullness() const {
    return m_fullness;
}

// Sets the table up when needed, runs the fullness check, and returns the
// list of the hash's slot.
template <class T, class KEY>
typename TQHashTable<T, KEY>::SlotList* TQHashTable<T, KEY>::PrepareInsert(uint32_t hash) {
    if (!Initialized()) {
        Initialize();
    }
    MonitorFullness(ComputeSlot(hash));
    return m_slotArray.Ptr() + ComputeSlot(hash);
}

// Unlinks every node from the node list and the slots; frees none.
template <class T, class KEY>
void TQHashTable<T, KEY>::UnlinkEverything() {
    m_fullness = 0;
    m_nodeList.UnlinkAll();
    uint32_t slots = m_slotArray.Count();
    for (uint32_t i = 0; i < slots; ++i) {
        m_slotArray.Ptr()[i].UnlinkAll();
    }
}

// Returns the place of the node link within T.
template <class T, class KEY>
inline int32_t TQHashTable<T, KEY>::NodeLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return static_cast<int32_t>(offsetof(T, m_nodeLink));
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------------------
// TQHashTableReuse

// Creates a table with no slots and an empty recycle list.
template <class T, class KEY>
TQHashTableReuse<T, KEY>::TQHashTableReuse() {
    m_recycled.ChangeLinkOffset(this->GetLinkOffset());
}

// Frees every recycled node; live nodes are only unlinked.
template <class T, class KEY>
TQHashTableReuse<T, KEY>::~TQHashTableReuse() {
    Destructor();
}

// Takes the node out of the node list and parks it, element and key intact,
// at the head of the recycle list.
template <class T, class KEY>
void TQHashTableReuse<T, KEY>::InternalDelete(T* node) {
    node->m_nodeLink.Unlink();
    m_recycled.LinkNode(node, LINK_AFTER, nullptr);
}

// Hands out the most recently deleted node as it was, or a new zero-filled
// one, at the head of the slot list. Extra bytes are not supported.
template <class T, class KEY>
T* TQHashTableReuse<T, KEY>::InternalNew(SlotList* slot, uint32_t extrabytes, uint32_t /*flags*/) {
    if (extrabytes != 0) {
        QErrDisplayError(QERR_ASSERTION, "stpl", 2743, "!extrabytes", false, 1);
        return nullptr;
    }
    T* node = m_recycled.Head();
    if (node == nullptr) {
        void* memory = QMemAlloc(static_cast<uint32_t>(sizeof(T)), "", -2, QMEM_ZERO);
        if (memory == nullptr) {
            return nullptr;
        }
        node = new (memory) T();
    }
    slot->LinkNode(node, LINK_AFTER, nullptr);
    return node;
}

// Recycles every live node, then frees every recycled one; the slots stay.
template <class T, class KEY>
void TQHashTableReuse<T, KEY>::Destroy() {
    this->InternalClear(0);
    Destructor();
}

// Frees every recycled node.
template <class T, class KEY>
void TQHashTableReuse<T, KEY>::Destructor() {
    while (T* node = m_recycled.Head()) {
        node->T::~T();
        QMemFree(node, "", -2, 0);
    }
}

#endif
