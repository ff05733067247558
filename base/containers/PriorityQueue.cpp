#include "base/containers/PriorityQueue.h"

// ---------------------------------------------------------------------------
// CQBasePriority

// Creates an unqueued entry.
CQBasePriority::CQBasePriority() : m_queue(nullptr), m_index(0) {}

// Creates an unqueued entry: a copy never shares its original's place.
CQBasePriority::CQBasePriority(const CQBasePriority&) : m_queue(nullptr), m_index(0) {}

// Assigning an entry keeps it where it is.
CQBasePriority& CQBasePriority::operator=(const CQBasePriority&) { return *this; }

// Takes a queued entry's object out of its queue.
CQBasePriority::~CQBasePriority() {
    if (m_queue != nullptr) {
        m_queue->Remove(m_index);
    }
}

// Removes the entry's object from its queue, if queued.
void CQBasePriority::Unlink() {
    if (m_queue != nullptr) {
        m_queue->Remove(m_index);
    }
}

// Moves a queued entry's object to where its changed key belongs.
void CQBasePriority::Relink() {
    CQBasePriorityQueue* queue = m_queue;
    if (queue != nullptr) {
        void* object = queue->Ptr()[m_index];
        queue->Remove(m_index);
        queue->Enqueue(object);
    }
}

// Returns the queue holding the entry, or null.
CQBasePriorityQueue* CQBasePriority::Queue() const { return m_queue; }

// Returns the position of the entry's object in its queue (0 when unqueued).
uint32_t CQBasePriority::Index() const { return m_index; }

// ---------------------------------------------------------------------------
// CQBasePriorityQueue

// Creates an empty queue whose objects hold their entry at `linkOffset`.
CQBasePriorityQueue::CQBasePriorityQueue(int32_t linkOffset) : m_linkOffset(linkOffset) {}

// Leaves every object still queued unqueued, so that no entry points at a
// queue that is gone.
CQBasePriorityQueue::~CQBasePriorityQueue() {
    for (uint32_t i = 0; i < m_count; ++i) {
        UnsetLink(i);
    }
}

// Inserts the object; it never climbs past an object with an equal key.
void CQBasePriorityQueue::Enqueue(void* object) {
    uint32_t i = m_count;
    GrowToFit(i, 0);
    if (m_count != i + 1) {
        return;
    }
    SiftUp(object, i);
}

// Removes and returns the object due first, or null when the queue is empty.
void* CQBasePriorityQueue::Dequeue() {
    if (m_count == 0) {
        return nullptr;
    }
    void* result = m_data[0];
    UnsetLink(0);
    void* last = m_data[m_count - 1];
    SetCount(m_count - 1);
    if (m_count != 0) {
        SiftDown(last, 0);
    }
    return result;
}

// Removes the object at a position: the last object takes its place and
// sifts down, or up when it comes before its new parent (an object taken
// from another branch may), so the heap stays ordered. A position past the
// end is reported and ignored.
void CQBasePriorityQueue::Remove(uint32_t index) {
    if (index >= m_count) {
        CheckArrayBounds(index);
        return;
    }
    UnsetLink(index);
    void* last = m_data[m_count - 1];
    SetCount(m_count - 1);
    if (index != m_count && SiftDown(last, index) == index) {
        SiftUp(last, index);
    }
}

// Places `object` at `index` or above it, moving later-due parents down; it
// stops below a parent with an equal key.
void CQBasePriorityQueue::SiftUp(void* object, uint32_t index) {
    const CQBasePriority* entry = Link(object);
    uint32_t i = index;
    while (i > 0) {
        uint32_t p = Parent(i);
        if (Compare(Link(m_data[p]), entry)) {
            break;
        }
        m_data[i] = m_data[p];
        SetLink(i);
        i = p;
    }
    m_data[i] = object;
    SetLink(i);
}

// Places `object` at `index` or below it, moving earlier-due children up;
// between equal children the second is taken. Returns its final position.
uint32_t CQBasePriorityQueue::SiftDown(void* object, uint32_t index) {
    uint32_t n = m_count;
    uint32_t i = index;
    if (n == 1) {
        i = 0;
    } else {
        const CQBasePriority* entry = Link(object);
        uint32_t lastParent = Parent(n - 1);
        while (i <= lastParent) {
            uint32_t c = Child(i);
            if (c + 1 < n && Compare(Link(m_data[c + 1]), Link(m_data[c]))) {
                ++c;
            }
            if (Compare(entry, Link(m_data[c]))) {
                break;
            }
            m_data[i] = m_data[c];
            SetLink(i);
            i = c;
        }
    }
    m_data[i] = object;
    SetLink(i);
    return i;
}
