#include "base/InstanceId.h"

// ---------------------------------------------------------------------------
// CInstanceIdNode

/// An unregistered instance: no id, unlinked.
CInstanceIdNode::CInstanceIdNode() : m_id(0) {}

/// Leaves the stripe list; the destroyer holds the stripe exclusive.
CInstanceIdNode::~CInstanceIdNode() { m_link.Unlink(); }

/// The instance's id; 0 before it is registered.
uint32_t CInstanceIdNode::Id() const { return m_id; }

/// Stores the id.
void CInstanceIdNode::SetId(uint32_t id) { m_id = id; }

// ---------------------------------------------------------------------------
// CInstanceIdTable

/// An empty table with `stripes` stripes (1 to 8).
CInstanceIdTable::CInstanceIdTable(uint32_t stripes)
    : m_lastId(0), m_wrapped(0), m_stripes(stripes < 1 ? 1 : (stripes > kMaxStripes ? kMaxStripes : stripes)) {}

/// The lists unlink their instances (freeing none), then the locks go.
CInstanceIdTable::~CInstanceIdTable() {}

/// True when a live instance holds `id`; takes its stripe shared.
bool CInstanceIdTable::IsTaken(uint32_t id) {
    uint32_t stripe = id % m_stripes;
    m_rwLocks[stripe].Enter(0);
    bool taken = false;
    for (CInstanceIdNode* n = m_lists[stripe].Head(); n != nullptr; n = m_lists[stripe].Next(n)) {
        if (n->Id() == id) {
            taken = true;
            break;
        }
    }
    m_rwLocks[stripe].Leave(0);
    return taken;
}

/// Registers an instance that has no id under a new one; returns its id.
/// Ids count up from 1; once the counter has wrapped, ids still held by
/// live instances are skipped, and 0 is never issued.
uint32_t CInstanceIdTable::Insert(CInstanceIdNode* instance) {
    if (instance == nullptr) {
        return 0;
    }
    if (instance->Id() != 0) {
        return instance->Id();
    }
    TQScopedLock<decltype(m_critSect)> lock(m_critSect);
    uint32_t id;
    for (;;) {
        id = ++m_lastId;
        if (id == 0) {
            m_wrapped = 1;
            continue;
        }
        if (m_wrapped && IsTaken(id)) {
            continue;
        }
        break;
    }
    instance->SetId(id);
    uint32_t stripe = id % m_stripes;
    m_rwLocks[stripe].Enter(1);
    m_lists[stripe].LinkNode(instance, LINK_BEFORE, nullptr);
    m_rwLocks[stripe].Leave(1);
    return id;
}

/// Finds the instance with `id` and keeps its stripe locked (exclusive when
/// asked) until Unlock of the token; null and token -1 when there is none.
CInstanceIdNode* CInstanceIdTable::Lock(uint32_t id, int exclusive, int32_t* token) {
    if (token != nullptr) {
        *token = INSTANCEID_NO_LOCK;
    }
    if (id == 0) {
        return nullptr;
    }
    uint32_t stripe = id % m_stripes;
    m_rwLocks[stripe].Enter(exclusive);
    for (CInstanceIdNode* n = m_lists[stripe].Head(); n != nullptr; n = m_lists[stripe].Next(n)) {
        if (n->Id() == id) {
            if (token != nullptr) {
                *token = static_cast<int32_t>(stripe) + (exclusive ? INSTANCEID_EXCLUSIVE : 0);
            } else {
                // Without a token the caller could never unlock.
                m_rwLocks[stripe].Leave(exclusive);
            }
            return n;
        }
    }
    m_rwLocks[stripe].Leave(exclusive);
    return nullptr;
}

/// Releases the stripe lock a token names; nothing for -1.
void CInstanceIdTable::Unlock(int32_t token) {
    if (token < 0) {
        return;
    }
    uint32_t stripe = static_cast<uint32_t>(token) % INSTANCEID_EXCLUSIVE;
    if (stripe >= m_stripes) {
        return;
    }
    m_rwLocks[stripe].Leave(token >= INSTANCEID_EXCLUSIVE);
}

/// Sets the counter; used by tests to start it just below the wrap.
void CInstanceIdTable::SetLastId(uint32_t lastId) {
    TQScopedLock<decltype(m_critSect)> lock(m_critSect);
    m_lastId = lastId;
}
