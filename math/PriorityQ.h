#ifndef MATH_PRIORITYQ_H
#define MATH_PRIORITYQ_H

// A growable table with a fixed growth step, and the priority queue of the
// render and light passes over it: a binary heap stored from element 1
// (element 0 is a placeholder), the element with the largest key on top.
// Keys compare through the key type's operator<; an element that ties with
// its parent goes above it, so among equal keys the newest comes out first.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace NVeltrax {

// Initial capacity and growth step of a table.
struct CDynParms {
    uint32_t initial = 0;
    uint32_t step = 0;
};

template <class T>
class CDynTable {
public:
    //                  interface
    explicit CDynTable(const CDynParms& parms) : m_parms(parms) {
        m_items.reserve(parms.initial);
        m_capacity = parms.initial;
    }
    // Appends an element; false when the table is full and may not grow.
    bool Add(const T& item) {
        if (m_items.size() == m_capacity) {
            if (m_parms.step == 0) {
                return false;
            }
            uint32_t shortfall = uint32_t(m_items.size()) + 1 - m_capacity;
            m_capacity += m_parms.step > shortfall ? m_parms.step : shortfall;
            m_items.reserve(m_capacity);
        }
        m_items.push_back(item);
        return true;
    }
    void RemoveLast() { m_items.pop_back(); }
    void Clear() { m_items.clear(); }
    uint32_t Count() const { return uint32_t(m_items.size()); }
    uint32_t Capacity() const { return m_capacity; }
    T& operator[](uint32_t i) { return m_items[i]; }
    const T& operator[](uint32_t i) const { return m_items[i]; }

private:
    CDynParms m_parms;
    uint32_t m_capacity = 0;
    std::vector<T> m_items;
};

// T is the element (the key type B itself, or a pointer to it).
template <class T, class B>
class CPriorityQ {
public:
    //                  interface
    explicit CPriorityQ(const CDynParms& parms) : m_table(parms) { m_table.Add(T{}); }
    bool IsEmpty() const { return m_table.Count() <= 1; }
    uint32_t Count() const { return m_table.Count() - 1; }
    // Inserts an element; false when the table is full and may not grow.
    bool Enqueue(const T& item) {
        if (!m_table.Add(item)) {
            return false;
        }
        uint32_t i = m_table.Count() - 1;
        while (i > 1 && !(Key(m_table[i]) < Key(m_table[i / 2]))) {
            std::swap(m_table[i], m_table[i / 2]);
            i /= 2;
        }
        return true;
    }
    // Removes and returns the top element (T{} when empty).
    T Dequeue() {
        if (IsEmpty()) {
            return T{};
        }
        T top = m_table[1];
        m_table[1] = m_table[m_table.Count() - 1];
        m_table.RemoveLast();
        uint32_t count = m_table.Count();
        uint32_t i = 1;
        while (2 * i < count) {
            uint32_t child = 2 * i;
            if (child + 1 < count && !(Key(m_table[child + 1]) < Key(m_table[child]))) {
                ++child;
            }
            if (!(Key(m_table[i]) < Key(m_table[child]))) {
                break;
            }
            std::swap(m_table[i], m_table[child]);
            i = child;
        }
        return top;
    }
    void Clear() {
        m_table.Clear();
        m_table.Add(T{});
    }

private:
    static const B& Key(const T& item) {
        if constexpr (std::is_pointer_v<T>) {
            return *item;
        } else {
            return item;
        }
    }

    CDynTable<T> m_table;
};

}  // namespace NVeltrax

#endif
