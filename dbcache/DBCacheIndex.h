#ifndef DBCACHE_DBCACHEINDEX_H
#define DBCACHE_DBCACHEINDEX_H

// The lookup side of a server-data cache: an open-addressed table from a key
// to the entry that holds it. A lookup reads one slot, rarely a few
// neighbours, where the entries' own slot chains would be walked node by
// node through memory the lookup does not otherwise need. Key 0 marks a
// free slot: no cache stores key 0. Removal shifts the following run back,
// so a cache that keeps asking and forgetting leaves no dead slots behind.
//
// The slots hold at most half their count, and grow by doubling.

#include <cstdint>
#include <vector>

template <class K, class E>
class DBCACHEINDEX {
public:
    //                  interface
    E* Find(K key) const;
    void Insert(K key, E* entry);
    void Erase(K key, const E* entry);
    uint32_t Count() const { return m_used; }

private:
    struct SLOT {
        K key;
        E* entry;
    };
    static constexpr uint32_t kFirstSlots = 16;

    uint32_t Home(K key) const {
        return uint32_t((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void Grow();

    std::vector<SLOT> m_slots;  // a power of two of them, or none
    uint32_t m_used = 0;
    uint32_t m_shift = 64;
};

/// Returns the entry of the key, or null (always for key 0).
template <class K, class E>
E* DBCACHEINDEX<K, E>::Find(K key) const {
    if (key == 0 || m_used == 0) {
        return nullptr;
    }
    const uint32_t mask = uint32_t(m_slots.size()) - 1;
    for (uint32_t at = Home(key);; at = (at + 1) & mask) {
        const SLOT& slot = m_slots[at];
        if (slot.key == key) {
            return slot.entry;
        }
        if (slot.key == 0) {
            return nullptr;
        }
    }
}

/// Adds a key the index does not hold yet; key 0 is never added.
template <class K, class E>
void DBCACHEINDEX<K, E>::Insert(K key, E* entry) {
    if (key == 0) {
        return;
    }
    if (2 * (m_used + 1) > m_slots.size()) {
        Grow();
    }
    const uint32_t mask = uint32_t(m_slots.size()) - 1;
    uint32_t at = Home(key);
    while (m_slots[at].key != 0 && m_slots[at].key != key) {
        at = (at + 1) & mask;
    }
    if (m_slots[at].key == 0) {
        ++m_used;
    }
    m_slots[at] = SLOT{key, entry};
}

/// Takes the key out when it leads to that entry; a later entry of the same
/// key keeps its slot.
template <class K, class E>
void DBCACHEINDEX<K, E>::Erase(K key, const E* entry) {
    if (key == 0 || m_used == 0) {
        return;
    }
    const uint32_t mask = uint32_t(m_slots.size()) - 1;
    uint32_t hole = Home(key);
    while (m_slots[hole].key != key) {
        if (m_slots[hole].key == 0) {
            return;
        }
        hole = (hole + 1) & mask;
    }
    if (m_slots[hole].entry != entry) {
        return;
    }
    --m_used;
    // Each later key of the run moves into the hole unless its home lies
    // cyclically after the hole (it would then be found before reaching it).
    for (uint32_t at = (hole + 1) & mask; m_slots[at].key != 0; at = (at + 1) & mask) {
        const uint32_t home = Home(m_slots[at].key);
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            m_slots[hole] = m_slots[at];
            hole = at;
        }
    }
    m_slots[hole] = SLOT{0, nullptr};
}

// Doubles the slots (or makes the first ones) and places every key again.
template <class K, class E>
void DBCACHEINDEX<K, E>::Grow() {
    std::vector<SLOT> old;
    old.swap(m_slots);
    const uint32_t count = old.empty() ? kFirstSlots : uint32_t(old.size()) * 2;
    m_slots.assign(count, SLOT{0, nullptr});
    m_shift = 64;
    for (uint32_t n = count; n > 1; n >>= 1) {
        --m_shift;
    }
    const uint32_t mask = count - 1;
    for (const SLOT& slot : old) {
        if (slot.key == 0) {
            continue;
        }
        uint32_t at = Home(slot.key);
        while (m_slots[at].key != 0) {
            at = (at + 1) & mask;
        }
        m_slots[at] = slot;
    }
}

#endif
