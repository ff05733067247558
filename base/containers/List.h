#ifndef BASE_CONTAINERS_LIST_H
#define BASE_CONTAINERS_LIST_H

// Intrusive doubly linked lists. A node carries its own TQLink, so a list
// never allocates per element, a node leaves its list in constant time from
// the node alone, and one node can sit in several lists through several links.
//
// A link's next field holds the next node itself, or the end marker: the
// address of the list's terminator link with bit 0 set. From the end marker a
// link reaches its list's terminator without a back pointer, which is why list
// heads and links must lie on even addresses.
//
// Lists have no lock; their owners guard them. Destroying a list unlinks its
// nodes and frees none: an owner of the nodes' memory calls Clear first.

#include <cstdint>
#include <new>

#include "base/Error.h"
#include "base/Memory.h"

// Placement of LinkNode and NewNode (0 leaves a NewNode unlinked).
enum : uint32_t {
    LINK_AFTER = 1,   // right after `relative`; with no relative, at the head
    LINK_BEFORE = 2,  // right before `relative`; with no relative, at the tail
};

// Link offset of a TQExplicitList whose offset has not been set yet: the
// freed-memory pattern 0xDDDDDDDD read as a signed number.
constexpr int32_t QLIST_OFFSET_UNSET = -572662307;

// True for a stored next value that ends a list: null or bit 0 set.
template <class T>
inline bool LIST_IS_TERM(const T* p) {
    return p == nullptr || (reinterpret_cast<uintptr_t>(p) & 1u) != 0;
}

template <class T, class TGetLink>
class TQList;

template <class T>
class TQLink {
public:
    //                  interface
    TQLink();
    TQLink(const TQLink&);             // a copy starts unlinked
    TQLink& operator=(const TQLink&);  // keeps this link's own place
    ~TQLink();
    TQLink* Unlink();
    bool IsLinked() const;
    T* Next() const;
    T* RawNext() const;
    TQLink* NextLink(int32_t linkOffset) const;
    TQLink* PrevLink() const;

private:
    template <class, class>
    friend class TQList;

    static uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

    TQLink* m_prev;  // previous link (or the terminator); null while unlinked
    T* m_next;       // next node itself, or the end marker; null while unlinked
};

// Base of a node whose link is its first member; lists of such nodes use the
// default TQGetLink policy.
template <class T>
class TQLinkedNode {
public:
    //                  interface
    T* Next() const;

    TQLink<T> m_link;
};

// Link policy of TQList: the link is the node's member `m_link` (a
// TQLinkedNode base provides it). The list learns the member's place from the
// first node it links.
template <class T>
struct TQGetLink {
    static constexpr bool kExplicit = false;
    static TQLink<T>* Link(T* node, int32_t /*linkOffset*/) { return &node->m_link; }
};

// Link policy of TQList: the link lies at node + the list's link offset.
template <class T>
struct TQGetExplicitLink {
    static constexpr bool kExplicit = true;
    static TQLink<T>* Link(T* node, int32_t linkOffset) {
        return reinterpret_cast<TQLink<T>*>(reinterpret_cast<char*>(node) + linkOffset);
    }
};

// The list head: a link offset and a terminator link that stands before the
// first and after the last node. A null node argument stands for the
// terminator wherever a method finds a link.
template <class T, class TGetLink = TQGetLink<T>>
class TQList {
public:
    //                  interface
    TQList();
    TQList(const TQList& source);  // an empty list with the same link offset
    TQList& operator=(const TQList&) = delete;
    ~TQList();
    TQLink<T>* Link(T* node);
    const TQLink<T>* Link(const T* node) const;
    T* Head() const;
    T* Tail() const;
    T* Next(const T* node) const;
    T* RawNext(const T* node) const;
    void LinkNode(T* node, uint32_t linktype, T* relative);
    void UnlinkNode(T* node);
    T* NewNode(uint32_t linktype, uint32_t extrabytes, uint32_t flags);
    T* DeleteNode(T* node);
    void UnlinkAll();
    void Clear();
    void ChangeLinkOffset(int32_t offset);
    int32_t LinkOffset() const;

protected:
    explicit TQList(int32_t linkOffset);

private:
    void ResetTerminator();
    T* EndMarker() const;

    int32_t m_linkOffset;
    TQLink<T> m_terminator;
};

// A list of nodes linked through the link at `offset` bytes into the node;
// QLIST_OFFSET_UNSET leaves the offset to a later ChangeLinkOffset.
template <class T, int32_t offset>
class TQExplicitList : public TQList<T, TQGetExplicitLink<T>> {
public:
    //                  interface
    TQExplicitList();
    TQExplicitList(const TQExplicitList& source);  // empty, with the same offset
    TQExplicitList& operator=(const TQExplicitList&) = delete;
};

// ---------------------------------------------------------------------------
// TQLink

// Creates an unlinked link.
template <class T>
inline TQLink<T>::TQLink() : m_prev(nullptr), m_next(nullptr) {}

// Creates an unlinked link: a node's copy never shares its original's place.
template <class T>
inline TQLink<T>::TQLink(const TQLink&) : m_prev(nullptr), m_next(nullptr) {}

// Assigning a node keeps the link where it is.
template <class T>
inline TQLink<T>& TQLink<T>::operator=(const TQLink&) {
    return *this;
}

// Takes the link out of whatever list holds it.
template <class T>
inline TQLink<T>::~TQLink() {
    Unlink();
}

// Bridges the neighbours when linked; the link ends unlinked. Returns the link.
template <class T>
inline TQLink<T>* TQLink<T>::Unlink() {
    if (m_prev != nullptr) {
        NextLink(-1)->m_prev = m_prev;
        m_prev->m_next = m_next;
        m_prev = nullptr;
        m_next = nullptr;
    }
    return this;
}

// True while the link is in a list.
template <class T>
inline bool TQLink<T>::IsLinked() const {
    return m_next != nullptr;
}

// Returns the next node, or null at the end of the list or when unlinked.
template <class T>
inline T* TQLink<T>::Next() const {
    return LIST_IS_TERM(m_next) ? nullptr : m_next;
}

// Returns the stored next value, end marker included.
template <class T>
inline T* TQLink<T>::RawNext() const {
    return m_next;
}

// Returns the next node's link: the terminator at the end, else next + the
// offset, or with a negative offset next + this link's own place in its node.
template <class T>
inline TQLink<T>* TQLink<T>::NextLink(int32_t linkOffset) const {
    uintptr_t next = Addr(m_next);
    if ((next & 1u) != 0) {
        return reinterpret_cast<TQLink*>(next & ~uintptr_t(1));
    }
    if (linkOffset >= 0) {
        return reinterpret_cast<TQLink*>(next + static_cast<uintptr_t>(linkOffset));
    }
    return reinterpret_cast<TQLink*>(next + (Addr(this) - Addr(m_prev->m_next)));
}

// Returns the previous link (the terminator for a head node), or null.
template <class T>
inline TQLink<T>* TQLink<T>::PrevLink() const {
    return m_prev;
}

// ---------------------------------------------------------------------------
// TQLinkedNode

// Returns the next node, or null at the end.
template <class T>
inline T* TQLinkedNode<T>::Next() const {
    return m_link.Next();
}

// ---------------------------------------------------------------------------
// TQList

// Creates an empty list.
template <class T, class TGetLink>
inline TQList<T, TGetLink>::TQList() : m_linkOffset(0) {
    ResetTerminator();
}

// Creates an empty list with the given link offset.
template <class T, class TGetLink>
inline TQList<T, TGetLink>::TQList(int32_t linkOffset) : m_linkOffset(linkOffset) {
    ResetTerminator();
}

// Creates an empty list with the source's link offset; nodes are never shared.
template <class T, class TGetLink>
inline TQList<T, TGetLink>::TQList(const TQList& source) : m_linkOffset(source.m_linkOffset) {
    ResetTerminator();
}

// Unlinks every node (none is freed), then the terminator itself.
template <class T, class TGetLink>
inline TQList<T, TGetLink>::~TQList() {
    UnlinkAll();
    m_terminator.m_prev = nullptr;
    m_terminator.m_next = nullptr;
}

// Returns the node's link, or the terminator for null.
template <class T, class TGetLink>
inline TQLink<T>* TQList<T, TGetLink>::Link(T* node) {
    return node == nullptr ? &m_terminator : TGetLink::Link(node, m_linkOffset);
}

// Returns the node's link, or the terminator for null.
template <class T, class TGetLink>
inline const TQLink<T>* TQList<T, TGetLink>::Link(const T* node) const {
    return node == nullptr ? &m_terminator : TGetLink::Link(const_cast<T*>(node), m_linkOffset);
}

// Returns the first node, or null when the list is empty.
template <class T, class TGetLink>
inline T* TQList<T, TGetLink>::Head() const {
    return m_terminator.Next();
}

// Returns the last node, or null when the list is empty.
template <class T, class TGetLink>
inline T* TQList<T, TGetLink>::Tail() const {
    const TQLink<T>* last = m_terminator.m_prev;
    if (last == nullptr || last == &m_terminator) {
        return nullptr;
    }
    return last->m_prev->m_next;
}

// Returns the node after `node` (the head for null), or null at the end.
template <class T, class TGetLink>
inline T* TQList<T, TGetLink>::Next(const T* node) const {
    return Link(node)->Next();
}

// Returns the stored next value of the node's link, end marker included.
template <class T, class TGetLink>
inline T* TQList<T, TGetLink>::RawNext(const T* node) const {
    return Link(node)->m_next;
}

// Links `node` after or before `relative` (the terminator for null); a node
// already in a list, this one or another, moves. Any other linktype is fatal.
template <class T, class TGetLink>
void TQList<T, TGetLink>::LinkNode(T* node, uint32_t linktype, T* relative) {
    if (linktype != LINK_AFTER && linktype != LINK_BEFORE) {
        QErrPrepareAppFatal("stpl", 1620);
        QErrDisplayAppFatal("Invalid case: %s=%u", "linktype", linktype);
        return;
    }
    TQLink<T>* link = Link(node);
    if constexpr (!TGetLink::kExplicit) {
        m_linkOffset = static_cast<int32_t>(TQLink<T>::Addr(link) - TQLink<T>::Addr(node));
    }
    if (link->m_prev != nullptr) {
        link->Unlink();
    }
    TQLink<T>* rel = Link(relative);
    if (linktype == LINK_AFTER) {
        link->m_prev = rel;
        link->m_next = rel->m_next;
        rel->NextLink(m_linkOffset)->m_prev = link;
        rel->m_next = node;
    } else {
        TQLink<T>* prev = rel->m_prev;
        link->m_prev = prev;
        link->m_next = prev->m_next;
        prev->m_next = node;
        rel->m_prev = link;
    }
}

// Unlinks the node's link if it is linked; the node stays allocated.
template <class T, class TGetLink>
inline void TQList<T, TGetLink>::UnlinkNode(T* node) {
    Link(node)->Unlink();
}

// Allocates and constructs a zero-filled node of T plus `extrabytes`; links it
// at the head (1) or the tail (2), or not at all (0). Returns the node.
template <class T, class TGetLink>
T* TQList<T, TGetLink>::NewNode(uint32_t linktype, uint32_t extrabytes, uint32_t flags) {
    void* memory = QMemAlloc(static_cast<uint32_t>(sizeof(T)) + extrabytes, "", -2, flags | QMEM_ZERO);
    if (memory == nullptr) {
        return nullptr;
    }
    T* node = new (memory) T();
    if (linktype != 0) {
        LinkNode(node, linktype, nullptr);
    }
    return node;
}

// Destroys and frees the node (its destructor unlinks it); returns the node
// that followed it, or null when it was the last one.
template <class T, class TGetLink>
T* TQList<T, TGetLink>::DeleteNode(T* node) {
    T* next = RawNext(node);
    node->~T();
    QMemFree(node, "", -2, 0);
    return LIST_IS_TERM(next) ? nullptr : next;
}

// Unlinks every node, head first, freeing none.
template <class T, class TGetLink>
void TQList<T, TGetLink>::UnlinkAll() {
    for (;;) {
        T* node = m_terminator.m_next;
        if (LIST_IS_TERM(node)) {
            break;
        }
        TGetLink::Link(node, m_linkOffset)->Unlink();
    }
}

// Deletes every node, head first, as DeleteNode does.
template <class T, class TGetLink>
void TQList<T, TGetLink>::Clear() {
    while (T* node = Head()) {
        DeleteNode(node);
    }
}

// With a new offset, unlinks every node through the old one and starts empty;
// with the current offset, nothing changes.
template <class T, class TGetLink>
void TQList<T, TGetLink>::ChangeLinkOffset(int32_t offset) {
    if (offset == m_linkOffset) {
        return;
    }
    UnlinkAll();
    m_linkOffset = offset;
    ResetTerminator();
}

// Returns the byte offset of the nodes' link inside a node.
template <class T, class TGetLink>
inline int32_t TQList<T, TGetLink>::LinkOffset() const {
    return m_linkOffset;
}

// Makes the terminator the empty list's: prev is itself, next its end marker.
template <class T, class TGetLink>
inline void TQList<T, TGetLink>::ResetTerminator() {
    m_terminator.m_prev = &m_terminator;
    m_terminator.m_next = EndMarker();
}

// Returns the terminator's address with bit 0 set.
template <class T, class TGetLink>
inline T* TQList<T, TGetLink>::EndMarker() const {
    return reinterpret_cast<T*>(TQLink<T>::Addr(&m_terminator) | 1u);
}

// ---------------------------------------------------------------------------
// TQExplicitList

// Creates an empty list with the template's link offset.
template <class T, int32_t offset>
inline TQExplicitList<T, offset>::TQExplicitList() : TQList<T, TQGetExplicitLink<T>>(offset) {}

// Creates an empty list with the source's link offset.
template <class T, int32_t offset>
inline TQExplicitList<T, offset>::TQExplicitList(const TQExplicitList& source)
    : TQList<T, TQGetExplicitLink<T>>(source) {}

#endif
