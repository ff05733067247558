// VBBList: lends map-object groups contiguous blocks of one fixed device
// pool. The block list tiles the pool exactly, in address order; a block is
// free or owned by one group's block pointer, and two free blocks are never
// neighbours. A request takes the first free block larger than it; when
// none fits, the smallest lent block is taken back while it is no larger
// than the request, and a request that still cannot be met (or one as large
// as the pool) gets nothing: the group is then drawn from its own arrays.

#include "gx/Gx.h"
#include "map/CMapObj.h"

VBBList CMapObjGroup::vertexVBList;
VBBList CMapObjGroup::indexVBList;
int CMapObjGroup::rDrawSharedLiquidToggle = 0;
int CMapObjGroup::rDrawSharedLiquidFirst = 0;

/// Creates the pool and one free block that covers it.
void VBBList::Initialize(uint32_t target, uint32_t usage, uint32_t size) {
    QASSERT(!m_first && size > 1);
    m_size = size;
    if (m_withDevice) {
        m_pool = GxPoolCreate(EGxPoolTarget(target), EGxPoolUsage(usage), size);
    }
    m_first = AllocBlock();
    m_first->base = 0;
    m_first->size = size;
    SetBuf(m_first, 0, 1, size - 1);
}

VBBList::Block* VBBList::AllocBlock() {
    Block* b = m_spare;
    if (b) {
        m_spare = b->next;
    } else {
        b = new Block{};
        if (m_withDevice && m_pool) {
            b->buf = GxBufCreate(m_pool, 1, 1, 0);
        }
    }
    b->prev = b->next = nullptr;
    b->clientPtr = nullptr;
    b->ttl = 0.0f;
    return b;
}

void VBBList::SetBuf(Block* b, uint32_t base, uint32_t itemSize, uint32_t itemCount) {
    if (!b->buf) {
        return;
    }
    // Shrink first, so the buffer never reaches past the pool while it moves.
    GxBufSizeSet(b->buf, itemSize, 0);
    GxBufBaseSet(b->buf, base);
    GxBufSizeSet(b->buf, itemSize, itemCount);
    GxBufInvalidate(b->buf);
}

/// Lends a block of itemCount items (one item more is kept, so that the
/// start can move up to a multiple of the item size), or leaves *owner null.
void VBBList::AllocVBB(Block** owner, uint32_t itemSize, uint32_t itemCount) {
    QASSERT(owner && m_first);
    *owner = nullptr;
    uint64_t need64 = uint64_t(itemSize) * (uint64_t(itemCount) + 1);
    if (itemSize == 0 || need64 >= m_size) {
        return;  // can never fit
    }
    const uint32_t need = uint32_t(need64);
    for (;;) {
        Block* smallest = nullptr;
        for (Block* b = m_first; b; b = b->next) {
            if (!b->clientPtr) {
                if (b->size > need) {
                    AssignBlock(b, owner, itemSize, itemCount, need);
                    return;
                }
            } else if (!smallest || b->size < smallest->size) {
                smallest = b;
            }
        }
        if (!smallest || smallest->size > need) {
            return;  // evicting would not make room
        }
        FreeVBB(smallest);
    }
}

void VBBList::AssignBlock(Block* f, Block** owner, uint32_t itemSize, uint32_t itemCount, uint32_t need) {
    Block* rest = AllocBlock();
    rest->base = f->base + need;
    rest->size = f->size - need;
    rest->prev = f;
    rest->next = f->next;
    if (f->next) {
        f->next->prev = rest;
    }
    f->next = rest;
    SetBuf(rest, rest->base, 1, rest->size - 1);
    f->size = need;
    uint32_t aligned = (f->base + itemSize - 1) / itemSize * itemSize;
    SetBuf(f, aligned, itemSize, itemCount);
    f->clientPtr = owner;
    *owner = f;
    QASSERT(Validate());
}

/// Returns a block, merged with its free neighbours; null is ignored.
void VBBList::FreeVBB(Block* block) {
    if (!block) {
        return;
    }
    auto absorb = [this, block](Block* other) {
        if (other == block->prev) {
            block->base = other->base;
            block->prev = other->prev;
            if (other->prev) {
                other->prev->next = block;
            } else {
                m_first = block;
            }
        } else {
            block->next = other->next;
            if (other->next) {
                other->next->prev = block;
            }
        }
        block->size += other->size;
        other->next = m_spare;
        other->prev = nullptr;
        m_spare = other;
    };
    if (block->prev && !block->prev->clientPtr) {
        absorb(block->prev);
    }
    if (block->next && !block->next->clientPtr) {
        absorb(block->next);
    }
    SetBuf(block, block->base, 1, block->size - 1);
    if (block->clientPtr) {
        *block->clientPtr = nullptr;
    }
    block->clientPtr = nullptr;
    block->ttl = 0.0f;
    QASSERT(Validate());
}

/// The list tiles the pool and keeps no two free blocks side by side.
bool VBBList::Validate() const {
    uint32_t next = 0;
    uint64_t total = 0;
    for (const Block* b = m_first; b; b = b->next) {
        if (b->Base() != next) {
            return false;
        }
        if (!b->clientPtr) {
            if (b->next && !b->next->clientPtr) {
                return false;
            }
            if (b->prev && !b->prev->clientPtr) {
                return false;
            }
        }
        next = b->base + b->size;
        total += b->size;
    }
    return total == m_size;
}

uint32_t VBBList::BlockCount() const {
    uint32_t n = 0;
    for (const Block* b = m_first; b; b = b->next) {
        ++n;
    }
    return n;
}

/// Destroys every block record, its device buffer and the pool. Blocks
/// still lent are taken back first (their owners' pointers become null).
void VBBList::Destroy() {
    for (Block* b = m_first; b;) {
        Block* next = b->next;
        if (b->clientPtr) {
            *b->clientPtr = nullptr;
        }
        if (b->buf) {
            GxBufDestroy(b->buf);
        }
        delete b;
        b = next;
    }
    for (Block* b = m_spare; b;) {
        Block* next = b->next;
        if (b->buf) {
            GxBufDestroy(b->buf);
        }
        delete b;
        b = next;
    }
    m_first = m_spare = nullptr;
    if (m_pool) {
        GxPoolDestroy(m_pool);
        m_pool = nullptr;
    }
    m_size = 0;
}
