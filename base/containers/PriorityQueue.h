#ifndef BASE_CONTAINERS_PRIORITYQUEUE_H
#define BASE_CONTAINERS_PRIORITYQUEUE_H

// Binary heaps of objects whose queue entries know where they sit. A
// queueable object embeds a CQBasePriority (in practice a TQTimerPriority
// keyed by a due time); the queue stores pointers to the objects and reaches
// each entry at a fixed offset. Since every entry records its queue and
// position, an object leaves or moves without a search, and destroying a
// queued object takes it out of its queue.
//
// Queues have no lock; their users guard every operation, re-keying and
// destroying queued objects included. A queue never deletes its objects.

#include <cstdint>
#include <type_traits>

#include "base/containers/Array.h"

class CQBasePriorityQueue;

// The queue entry embedded in a queueable object.
class CQBasePriority {
public:
    //                  interface
    CQBasePriority();
    CQBasePriority(const CQBasePriority&);             // a copy starts unqueued
    CQBasePriority& operator=(const CQBasePriority&);  // keeps this entry's place
    virtual ~CQBasePriority();
    // True when this entry must come out no later than `other`.
    virtual bool Compare(const CQBasePriority* other) const = 0;
    void Unlink();
    void Relink();
    CQBasePriorityQueue* Queue() const;
    uint32_t Index() const;

private:
    friend class CQBasePriorityQueue;

    CQBasePriorityQueue* m_queue;  // the queue holding the entry; null if none
    uint32_t m_index;              // position of the object in that queue
};

// An entry keyed by a due time on a wrapping clock: times compare by their
// signed difference, so order holds across the wrap while two times are less
// than half the clock's range apart. Instantiated for 32-bit millisecond times.
template <class T>
class TQTimerPriority : public CQBasePriority {
    static_assert(std::is_unsigned_v<T>, "timer keys are unsigned clock values");

public:
    //                  interface
    TQTimerPriority();
    ~TQTimerPriority() override;
    void Set(T time);
    bool Compare(const CQBasePriority* other) const override;
    T Time() const;

private:
    T m_time;  // due time
};

// The heap: element 0 is the object due first; the children of position i
// are at 2i + 1 and 2i + 2.
class CQBasePriorityQueue : public TQGrowableArray<void*> {
public:
    //                  interface
    explicit CQBasePriorityQueue(int32_t linkOffset);
    CQBasePriorityQueue(const CQBasePriorityQueue&) = delete;
    CQBasePriorityQueue& operator=(const CQBasePriorityQueue&) = delete;
    ~CQBasePriorityQueue() override;
    void Enqueue(void* object);
    void* Dequeue();
    void Remove(uint32_t index);
    CQBasePriority* Link(const void* object) const;
    CQBasePriority* Link(uint32_t index) const;
    bool Compare(const CQBasePriority* a, const CQBasePriority* b) const;
    uint32_t Parent(uint32_t index) const;
    uint32_t Child(uint32_t index) const;
    void SetLink(uint32_t index);
    void UnsetLink(uint32_t index);

private:
    void SiftUp(void* object, uint32_t index);
    uint32_t SiftDown(void* object, uint32_t index);

    int32_t m_linkOffset;  // place of the entry inside every object
};

// A queue of objects of type T.
template <class T>
class TQPriorityQueue : public CQBasePriorityQueue {
public:
    //                  interface
    explicit TQPriorityQueue(int32_t linkOffset);
    void Enqueue(T* object);
    T* Dequeue();
};

// ---------------------------------------------------------------------------
// TQTimerPriority

// Creates an unqueued entry due at time 0.
template <class T>
inline TQTimerPriority<T>::TQTimerPriority() : m_time(0) {}

// Takes the entry out of its queue.
template <class T>
inline TQTimerPriority<T>::~TQTimerPriority() {
    Unlink();
}

// Gives the entry a new due time; a queued entry moves to where it belongs.
template <class T>
void TQTimerPriority<T>::Set(T time) {
    if (time == m_time) {
        return;
    }
    m_time = time;
    CQBasePriorityQueue* queue = Queue();
    if (queue != nullptr) {
        uint32_t index = Index();
        void* object = queue->Ptr()[index];
        queue->Remove(index);
        queue->Enqueue(object);
    }
}

// True when this entry is due no later than the other (wrap-safe).
template <class T>
inline bool TQTimerPriority<T>::Compare(const CQBasePriority* other) const {
    T difference = static_cast<T>(m_time - static_cast<const TQTimerPriority*>(other)->m_time);
    return static_cast<std::make_signed_t<T>>(difference) <= 0;
}

// Returns the due time.
template <class T>
inline T TQTimerPriority<T>::Time() const {
    return m_time;
}

// ---------------------------------------------------------------------------
// CQBasePriorityQueue: the steps every sift takes, inline because they run
// for each level of the heap.

// Returns the entry inside an object.
inline CQBasePriority* CQBasePriorityQueue::Link(const void* object) const {
    return reinterpret_cast<CQBasePriority*>(const_cast<char*>(static_cast<const char*>(object)) + m_linkOffset);
}

// Returns the entry of the object at a checked position.
inline CQBasePriority* CQBasePriorityQueue::Link(uint32_t index) const { return Link((*this)[index]); }

// True when `a` must come out no later than `b`, by a's own comparison.
inline bool CQBasePriorityQueue::Compare(const CQBasePriority* a, const CQBasePriority* b) const {
    return a->Compare(b);
}

// Returns the parent position.
inline uint32_t CQBasePriorityQueue::Parent(uint32_t index) const { return (index - 1) / 2; }

// Returns the first child position.
inline uint32_t CQBasePriorityQueue::Child(uint32_t index) const { return 2 * index + 1; }

// Records in the entry at a position that it sits there in this queue.
inline void CQBasePriorityQueue::SetLink(uint32_t index) {
    CQBasePriority* entry = Link(index);
    entry->m_queue = this;
    entry->m_index = index;
}

// Marks the entry at a position as not queued.
inline void CQBasePriorityQueue::UnsetLink(uint32_t index) {
    CQBasePriority* entry = Link(index);
    entry->m_queue = nullptr;
    entry->m_index = 0;
}

// ---------------------------------------------------------------------------
// TQPriorityQueue

// Creates an empty queue whose objects hold their entry at `linkOffset`.
template <class T>
inline TQPriorityQueue<T>::TQPriorityQueue(int32_t linkOffset) : CQBasePriorityQueue(linkOffset) {}

// Inserts the object.
template <class T>
inline void TQPriorityQueue<T>::Enqueue(T* object) {
    CQBasePriorityQueue::Enqueue(object);
}

// Removes and returns the object due first, or null when empty.
template <class T>
inline T* TQPriorityQueue<T>::Dequeue() {
    return static_cast<T*>(CQBasePriorityQueue::Dequeue());
}

#endif
