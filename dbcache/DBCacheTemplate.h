#ifndef DBCACHE_DBCACHETEMPLATE_H
#define DBCACHE_DBCACHETEMPLATE_H

// The server-data cache: records the world server sends on request, keyed by
// a 32-bit id or a 64-bit GUID. A lookup answers from memory, or queues the
// caller's callback and sends one query for the key; the reply handlers feed
// the answers in and every waiting callback is called, in queue order. Seven
// instances also keep their records in a file of the ZDB folder between runs.
//
// Contracts the callers rely on:
// - A record pointer from GetRecord stays readable until Clear: a not-found
//   answer or an Invalidate for a valid record takes it out of the table
//   (the next lookup asks again) but parks its memory until Clear.
// - Each callback record is taken off its entry before it is called, so a
//   callback may cancel other callbacks, invalidate or deny its own entry, or
//   ask again; the entry stays allocated until the pass ends.
// - A reply read by AddItems that runs past its end is never stored as
//   valid: a pending entry is answered not found, a valid one keeps its old
//   record. The handlers that build their own record (name, guild, quest,
//   pet name, petition) keep it once its name or id is read; fields past
//   the end keep their starting values.
// - Queries that went out while there was no world connection are sent
//   again once one exists (ResendPending).
//
// Main thread only; no locks.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/Quarn.h"
#include "dbcache/DBCacheFile.h"
#include "dbcache/DBCacheIndex.h"
#include "net/CDataStore.h"

// Called when a queried record arrives (found) or the server has none.
// The GUID reference is valid during the call only.
using DBCACHECALLBACKFN = void (*)(int32_t id, const uint64_t& guid, void* userData, bool found);

// One queued callback.
struct DBCACHECALLBACK : public TQLinkedNode<DBCACHECALLBACK> {
    DBCACHECALLBACKFN m_callback;
    uint64_t m_guid;   // the GUID the requester passed
    void* m_userData;  // passed back unchanged
};

// One cache entry: the record inside it, its key and state, and its callbacks.
template <class T, class K, class KEY>
class DBCACHEHASH : public TQHashObject<DBCACHEHASH<T, K, KEY>, KEY> {
public:
    ~DBCACHEHASH() { ClearCallbacks(); }

    // Frees every waiting callback.
    void ClearCallbacks() {
        m_callbacks.Clear();
        m_waiterCount = 0;
    }
    // Takes a callback off the waiting list (the caller frees it).
    void Forget(DBCACHECALLBACK*) { --m_waiterCount; }

    T m_record;
    K m_id;
    bool m_valid;                         // holds data from the server or the file
    TQList<DBCACHECALLBACK> m_callbacks;  // waiting for the reply, in queue order
    bool m_temporary;                     // not written to the file
    bool m_querySent;                     // the query went out on a live connection
    bool m_removed;                       // out of the table, freed when the pass ends
    bool m_discard;                       // freed (not parked) when the pass ends
    uint32_t m_busy;                      // callback passes running on this entry
    uint64_t m_queryGuid;                 // the first requester's GUID, for a resend
    uint32_t m_waiterCount;               // callbacks on m_callbacks
};

// Sends a finished query; true when a world connection took it.
bool DBCacheSendQuery(CDataStore& msg);

template <class T, class K, class KEY>
class DBCache : public TQHashTable<DBCACHEHASH<T, K, KEY>, KEY> {
public:
    using Entry = DBCACHEHASH<T, K, KEY>;
    using Base = TQHashTable<Entry, KEY>;
    static constexpr uint32_t kKeyBytes = sizeof(K);

    //                  interface
    DBCache(uint32_t fileTag, const char* fileName, uint32_t queryMessage, uint32_t queryMessage2, bool queryHasGuid,
            bool keepFile);
    ~DBCache() override;

    T* GetRecord(K key, const uint64_t& guid = 0, DBCACHECALLBACKFN callback = nullptr, void* userData = nullptr);
    void AddItems(CDataStore& msg, bool single);
    void AddItem(const T& record, K key);
    void AddItem(T&& record, K key);
    void DenyItem(K key);
    void RejectItem(K key);
    void Invalidate(K key);
    void CancelCallback(K key, DBCACHECALLBACKFN callback, void* userData);
    void SetTemporary(K key);
    void VerifyCache(void* player, DBCACHECALLBACKFN callback, void* userData);
    void Clear();
    void Load();
    bool Save();
    // Sends again every pending query that did not reach a live connection;
    // Forget marks every pending query undelivered (the connection went).
    void ResendPending();
    void ForgetQueries();

    // State for callers and tests.
    uint32_t Count() const;
    bool IsPending(K key) const;
    // Callbacks still waiting for the key's reply.
    uint32_t WaiterCount(K key) const;
    uint32_t FileTag() const { return m_fileTag; }
    const char* FileName() const { return m_fileName; }
    uint32_t QueryMessage() const { return m_queryMessage; }
    uint32_t QueryMessage2() const { return m_queryMessage2; }
    bool KeepsFile() const { return m_keepFile; }

private:
    static uint32_t Hash(K key) { return static_cast<uint32_t>(key); }
    static KEY MakeKey(K key) {
        if constexpr (std::is_same_v<KEY, HASHKEY_INT>) {
            (void)key;
            return KEY();
        } else {
            return KEY(key);
        }
    }
    Entry* Find(K key) const { return m_index.Find(key); }
    Entry* NewEntry(K key);
    [[gnu::noinline]] void Ask(Entry* e, K key, const uint64_t& guid, DBCACHECALLBACKFN callback, void* userData);
    void Reserve(const uint8_t* data, uint32_t size);
    void Queue(Entry* e, DBCACHECALLBACKFN callback, const uint64_t& guid, void* userData);
    void SendQuery(Entry* e);
    void Store(Entry* e, K key);
    void RunCallbacks(Entry* e, bool found);
    void Remove(Entry* e, bool discard);
    void EndPass(Entry* e);
    void NotFound(K key);
    static void PutKey(CDataStore& msg, K key) {
        if constexpr (sizeof(K) == 8) {
            msg.Put(static_cast<uint64_t>(key));
        } else {
            msg.Put(static_cast<uint32_t>(key));
        }
    }

    uint32_t m_fileTag;
    const char* m_fileName;
    uint32_t m_queryMessage;
    uint32_t m_queryMessage2;
    bool m_queryHasGuid;
    bool m_keepFile;
    // Every entry in the table by its key, for lookups; the table itself
    // keeps the insertion order that saving and the resend walk follow.
    DBCACHEINDEX<K, Entry> m_index;
    // Valid records taken out of the table while others may still point at
    // them; freed by Clear.
    TQExplicitList<Entry, QLIST_OFFSET_UNSET> m_parked;
};

// ---------------------------------------------------------------------------

template <class T, class K, class KEY>
DBCache<T, K, KEY>::DBCache(uint32_t fileTag, const char* fileName, uint32_t queryMessage, uint32_t queryMessage2,
                            bool queryHasGuid, bool keepFile)
    : m_fileTag(fileTag),
      m_fileName(fileName),
      m_queryMessage(queryMessage),
      m_queryMessage2(queryMessage2),
      m_queryHasGuid(queryHasGuid),
      m_keepFile(keepFile) {
    m_parked.ChangeLinkOffset(this->GetLinkOffset());
}

// Frees every entry. The file is written by the destroy step, not here.
template <class T, class K, class KEY>
DBCache<T, K, KEY>::~DBCache() {
    Clear();
}

/// Returns the valid record of the key, or null. A miss with a callback
/// queues it (every ask, an identical one too, is answered once) and, for a
/// new key, sends the query. Key 0 returns null at once.
template <class T, class K, class KEY>
T* DBCache<T, K, KEY>::GetRecord(K key, const uint64_t& guid, DBCACHECALLBACKFN callback, void* userData) {
    if (key == 0) {
        return nullptr;
    }
    Entry* e = Find(key);
    if (e != nullptr && e->m_valid) {
        return &e->m_record;
    }
    if (callback != nullptr) {
        Ask(e, key, guid, callback, userData);
    }
    return nullptr;
}

// A miss with a callback: queued on the pending entry, or on a new one whose
// query goes out. Kept out of line, so that the hit path stays short where
// it is inlined.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Ask(Entry* e, K key, const uint64_t& guid, DBCACHECALLBACKFN callback, void* userData) {
    if (e != nullptr) {
        Queue(e, callback, guid, userData);
        return;
    }
    e = NewEntry(key);
    Queue(e, callback, guid, userData);
    e->m_queryGuid = guid;
    SendQuery(e);
}

/// Reads one reply: a u8 count unless single, then per record a u32 id (bit
/// 31: not found, nothing follows) and the record. Stops at the first group
/// that runs past the end of the message.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::AddItems(CDataStore& msg, bool single) {
    uint32_t count = 1;
    if (!single) {
        uint8_t byteCount = 0;
        msg.Get(byteCount);
        count = msg.IsOverrun() ? 0 : byteCount;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        msg.Get(id);
        if (msg.IsOverrun()) {
            return;
        }
        K key = static_cast<K>(static_cast<int32_t>(id & 0x7FFFFFFFu));
        if ((id & 0x80000000u) != 0) {
            NotFound(key);
            continue;
        }
        T record{};
        record.Unpack(msg);
        if (msg.IsOverrun()) {
            RejectItem(key);
            return;
        }
        AddItem(std::move(record), key);
    }
}

/// Stores a copy of a record built by a reply handler (records without
/// strings of their own), then completes the key's callbacks.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::AddItem(const T& record, K key) {
    T copy(record);
    AddItem(std::move(copy), key);
}

/// Stores the record under the key (key 0, the file's end marker, is never
/// stored), then completes the key's callbacks with found = true.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::AddItem(T&& record, K key) {
    if (key == 0) {
        return;
    }
    Entry* e = Find(key);
    if (e == nullptr) {
        e = NewEntry(key);
    }
    e->m_record = std::move(record);
    Store(e, key);
}

/// The server has no record for the key: the callbacks are called with found
/// = false while the entry is still in the table, then it is removed.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::DenyItem(K key) {
    Entry* e = Find(key);
    if (e == nullptr) {
        return;
    }
    ++e->m_busy;
    RunCallbacks(e, false);
    Remove(e, false);
    EndPass(e);
}

/// A malformed reply for the key: a pending entry is answered not found, a
/// valid record stays as it was.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::RejectItem(K key) {
    Entry* e = Find(key);
    if (e != nullptr && !e->m_valid) {
        DenyItem(key);
    }
}

/// Forgets a record so that the next lookup asks again; a pending entry is
/// denied.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Invalidate(K key) {
    Entry* e = Find(key);
    if (e == nullptr) {
        return;
    }
    if (!e->m_valid) {
        DenyItem(key);
        return;
    }
    ++e->m_busy;
    Remove(e, false);
    EndPass(e);
}

/// Removes every queued callback of the key with that function and user data.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::CancelCallback(K key, DBCACHECALLBACKFN callback, void* userData) {
    Entry* e = Find(key);
    if (e == nullptr) {
        return;
    }
    DBCACHECALLBACK* cb = e->m_callbacks.Head();
    while (cb != nullptr) {
        if (cb->m_callback == callback && cb->m_userData == userData) {
            e->Forget(cb);
            cb = e->m_callbacks.DeleteNode(cb);
        } else {
            cb = e->m_callbacks.Next(cb);
        }
    }
}

/// Keeps an existing entry out of the file.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::SetTemporary(K key) {
    if (Entry* e = Find(key)) {
        e->m_temporary = true;
    }
}

/// A check of the cache against a player's data; there is nothing to check.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::VerifyCache(void* /*player*/, DBCACHECALLBACKFN /*callback*/, void* /*userData*/) {}

/// Removes every entry without calling its callbacks; entries inside a
/// callback pass are freed when it ends.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Clear() {
    while (Entry* e = this->Head()) {
        Remove(e, true);
    }
    while (Entry* e = m_parked.Head()) {
        this->Delete(e);
    }
}

/// Reads the cache file, if the cache keeps one. A missing file or a header
/// of another tag, build, record size or version loads nothing; a damaged
/// record area empties the whole cache (the next save rewrites the file).
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Load() {
    if (!m_keepFile) {
        return;
    }
    DBCacheFileImage image;
    if (!DBCacheReadFile(m_fileName, image)) {
        return;
    }
    if (!DBCacheCheckHeader(image, m_fileTag, T::kFileRecordSize, T::kFileVersion)) {
        return;
    }
    const uint8_t* data = image.Data();
    const uint32_t size = image.Size();
    uint32_t pos = DBCACHE_HEADER_SIZE;
    Reserve(data, size);
    for (;;) {
        if (size - pos < kKeyBytes + 4) {
            Clear();
            return;
        }
        K key;
        if constexpr (sizeof(K) == 8) {
            key = static_cast<K>(QLoadU64(data + pos));
        } else {
            key = static_cast<K>(QLoadI32(data + pos));
        }
        uint32_t length = QLoadU32(data + pos + kKeyBytes);
        pos += kKeyBytes + 4;
        if (key == 0) {
            return;
        }
        if (length > DBCACHE_MAX_RECORD_BYTES || size - pos < length) {
            Clear();
            return;
        }
        CDataStore rec;
        rec.Wrap(data + pos, length);
        Entry* e = Find(key);
        if (e == nullptr) {
            e = NewEntry(key);
            e->m_record.Unpack(rec);
        } else {
            T record{};
            record.Unpack(rec);
            e->m_record = std::move(record);
        }
        if (rec.IsOverrun()) {
            Clear();
            return;
        }
        Store(e, key);
        pos += length;
    }
}

/// Gives a large file's records the table's most slots at once, counted by
/// hopping over their lengths: growing one doubling at a time would relink
/// every record loaded so far at each step. Small files leave the table to
/// its own growth rule.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Reserve(const uint8_t* data, uint32_t size) {
    uint32_t records = this->Count();
    for (uint32_t at = DBCACHE_HEADER_SIZE; size - at >= kKeyBytes + 4;) {
        uint32_t length = QLoadU32(data + at + kKeyBytes);
        bool last = (sizeof(K) == 8 ? QLoadU64(data + at) : uint64_t(QLoadU32(data + at))) == 0;
        at += kKeyBytes + 4;
        if (last || length > DBCACHE_MAX_RECORD_BYTES || size - at < length) {
            break;
        }
        at += length;
        ++records;
    }
    if (records <= this->kFullnessSlots) {
        return;
    }
    // The table's most slots; past them its slot lists get longer.
    const uint32_t slots = this->kFullnessSlots;
    if (!this->Initialized()) {
        this->Initialize();
    }
    if (slots > this->SlotCount()) {
        this->GrowListArray(slots);
    }
}

/// Writes every valid, non-temporary record in insertion order through a
/// temporary file renamed over the old one; false (and a system message)
/// when the file cannot be written. A cache without a file writes nothing.
template <class T, class K, class KEY>
bool DBCache<T, K, KEY>::Save() {
    if (!m_keepFile) {
        return true;
    }
    DBCacheFileWriter file;
    if (!file.Open(m_fileName)) {
        return false;
    }
    // Records are packed into one store that goes to the file whenever it
    // holds more than DBCACHE_WRITE_CHUNK bytes.
    CDataStore out;
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    out.Put(m_fileTag).Put(DBCACHE_BUILD).Put(T::kFileRecordSize).Put(T::kFileVersion);
    for (Entry* e = this->Head(); e != nullptr; e = this->Next(e)) {
        if (!e->m_valid || e->m_temporary) {
            continue;
        }
        PutKey(out, e->m_id);
        uint32_t lengthPos = out.Size();
        out.Put(uint32_t(0));
        e->m_record.Pack(out);
        out.Set(lengthPos, out.Size() - lengthPos - 4);
        if (out.Size() > DBCACHE_WRITE_CHUNK) {
            out.GetBufferParams(&bytes, &count, nullptr);
            file.Write(bytes, count);
            out.Reset();
        }
    }
    PutKey(out, 0);
    out.Put(uint32_t(0));
    out.GetBufferParams(&bytes, &count, nullptr);
    file.Write(bytes, count);
    return file.Commit();
}

/// Sends the query of every pending entry whose query never reached a live
/// connection.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::ResendPending() {
    for (Entry* e = this->Head(); e != nullptr; e = this->Next(e)) {
        if (!e->m_valid && !e->m_querySent) {
            SendQuery(e);
        }
    }
}

/// Marks every pending query undelivered: its answer will not come.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::ForgetQueries() {
    for (Entry* e = this->Head(); e != nullptr; e = this->Next(e)) {
        if (!e->m_valid) {
            e->m_querySent = false;
        }
    }
}

/// The number of entries in the table, pending ones included.
template <class T, class K, class KEY>
uint32_t DBCache<T, K, KEY>::Count() const {
    uint32_t count = 0;
    for (Entry* e = this->Head(); e != nullptr; e = this->Next(e)) {
        ++count;
    }
    return count;
}

/// True while the key has an entry waiting for its reply.
template <class T, class K, class KEY>
bool DBCache<T, K, KEY>::IsPending(K key) const {
    Entry* e = Find(key);
    return e != nullptr && !e->m_valid;
}

template <class T, class K, class KEY>
uint32_t DBCache<T, K, KEY>::WaiterCount(K key) const {
    Entry* e = Find(key);
    return e != nullptr ? e->m_waiterCount : 0;
}

// Makes a pending entry for the key (zero-filled record).
template <class T, class K, class KEY>
typename DBCache<T, K, KEY>::Entry* DBCache<T, K, KEY>::NewEntry(K key) {
    Entry* e = this->New(Hash(key), MakeKey(key));
    if (e == nullptr) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("out of memory for a cache entry");
        return nullptr;
    }
    e->m_id = key;
    m_index.Insert(key, e);
    return e;
}

// Appends a callback at the end of the entry's queue.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Queue(Entry* e, DBCACHECALLBACKFN callback, const uint64_t& guid, void* userData) {
    ++e->m_waiterCount;
    DBCACHECALLBACK* cb = e->m_callbacks.NewNode(LINK_BEFORE, 0, 0);
    cb->m_callback = callback;
    cb->m_guid = guid;
    cb->m_userData = userData;
}

// Query: u32 message id, the key, and the first requester's GUID when the
// instance sends one.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::SendQuery(Entry* e) {
    CDataStoreCache<32> msg;
    msg.Put(m_queryMessage);
    PutKey(msg, e->m_id);
    if (m_queryHasGuid) {
        msg.Put(e->m_queryGuid);
    }
    msg.Finalize();
    e->m_querySent = DBCacheSendQuery(msg);
}

// Marks the entry's record valid and completes its callbacks.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Store(Entry* e, K key) {
    e->m_valid = true;
    e->m_id = key;
    ++e->m_busy;
    RunCallbacks(e, true);
    EndPass(e);
}

// Calls the queued callbacks in order, each taken off the list first; those
// queued during the pass are reached too.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::RunCallbacks(Entry* e, bool found) {
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(e->m_id));
    while (DBCACHECALLBACK* cb = e->m_callbacks.Head()) {
        e->Forget(cb);
        e->m_callbacks.UnlinkNode(cb);
        cb->m_callback(id, cb->m_guid, cb->m_userData, found);
        cb->~DBCACHECALLBACK();
        QMemFree(cb, "", -2, 0);
    }
}

// Takes the entry out of the table; frees it now unless a pass runs on it.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::Remove(Entry* e, bool discard) {
    if (!e->m_removed) {
        m_index.Erase(e->m_id, e);
        e->m_slotLink.Unlink();
        e->m_nodeLink.Unlink();
        e->m_removed = true;
    }
    e->m_discard = e->m_discard || discard;
    if (e->m_busy == 0) {
        ++e->m_busy;
        EndPass(e);
    }
}

// Ends one pass over the entry; the last pass of a removed entry frees it,
// or parks a valid record that others may still point to.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::EndPass(Entry* e) {
    if (--e->m_busy != 0 || !e->m_removed) {
        return;
    }
    if (e->m_valid && !e->m_discard) {
        e->ClearCallbacks();
        m_parked.LinkNode(e, LINK_BEFORE, nullptr);
    } else {
        this->Delete(e);
    }
}

// A not-found group of a reply: the entry leaves the table first, then its
// callbacks are called with found = false.
template <class T, class K, class KEY>
void DBCache<T, K, KEY>::NotFound(K key) {
    Entry* e = Find(key);
    if (e == nullptr) {
        return;
    }
    ++e->m_busy;
    Remove(e, false);
    RunCallbacks(e, false);
    EndPass(e);
}

#endif
