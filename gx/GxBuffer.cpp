#include "gx/CGxDevice.h"
#include "gx/GxInternal.h"

/// Clears the valid flag of every buffer of the pool.
void CGxPool::Invalidate() {
    for (CGxBuf* buf = m_bufList.Head(); buf != nullptr; buf = m_bufList.Next(buf)) {
        buf->m_valid = 0;
    }
}

/// Locks the grow-only block for `size` bytes.
void* EmergencyMem::Lock(uint32_t size) {
    GX_ASSERT(!m_locked, "!locked");
    CGxDevice::DbgPrintf("EmergencyMem::Lock(): %d\n", int(size));
    if (m_bytes.Count() < size) {
        m_bytes.SetCount(size);
    }
    m_locked = true;
    return m_bytes.Ptr();
}

/// Releases the block; what was written there is dropped.
void EmergencyMem::Unlock() {
    GX_ASSERT(m_locked, "locked");
    m_locked = false;
}

/// A linked pool without storage.
CGxPool* CGxDevice::PoolCreate(EGxPoolTarget target, EGxPoolUsage usage, uint32_t size) {
    CGxPool* pool = new CGxPool;
    pool->m_target = target;
    pool->m_usage = usage;
    pool->m_size = size;
    m_poolList.LinkNode(pool, LINK_BEFORE, nullptr);
    return pool;
}

/// Unlinks and frees a pool that has no buffers left.
void CGxDevice::PoolDestroy(CGxPool* pool) {
    GX_ASSERT(pool->m_bufList.Head() == nullptr, "pool->m_bufList.IsEmpty()");
    m_poolList.UnlinkNode(pool);
    delete pool;
}

/// A buffer of the pool, invalid and intact.
CGxBuf* CGxDevice::BufCreate(CGxPool* pool, uint32_t itemSize, uint32_t itemCount, uint32_t base) {
    CGxBuf* buf = new CGxBuf;
    buf->m_pool = pool;
    buf->m_itemSize = itemSize;
    buf->m_itemCount = itemCount;
    buf->m_size = itemSize * itemCount;
    buf->m_base = base;
    buf->m_valid = 0;
    buf->m_intact = 1;
    pool->m_bufList.LinkNode(buf, LINK_BEFORE, nullptr);
    return buf;
}

/// Unlinks and frees a buffer; it stops being a source of the next draw.
void CGxDevice::BufDestroy(CGxBuf* buf) {
    buf->m_pool->m_bufList.UnlinkNode(buf);
    for (uint32_t i = 0; i < GxVAs_Last; ++i) {
        if (m_primVertexBuf[i] == buf) {
            m_primVertexBuf[i] = nullptr;
            m_primVertexDirty |= 1u << i;
        }
    }
    if (m_primIndexBuf == buf) {
        m_primIndexBuf = nullptr;
        m_primIndexDirty = 1;
    }
    delete buf;
}

/// The target's stream buffer, resized and invalid.
CGxBuf* CGxDevice::BufStream(EGxPoolTarget target, uint32_t itemSize, uint32_t itemCount) {
    CGxBuf* buf = m_streamBufs[target];
    buf->m_itemSize = itemSize;
    buf->m_itemCount = itemCount;
    buf->m_size = itemSize * itemCount;
    buf->m_valid = 0;
    return buf;
}

/// New item size and count; the buffer must be filled again.
void CGxDevice::BufSizeSet(CGxBuf* buf, uint32_t itemSize, uint32_t itemCount) {
    buf->m_itemSize = itemSize;
    buf->m_itemCount = itemCount;
    buf->m_size = itemSize * itemCount;
    buf->m_valid = 0;
}

/// Records the target's one locked buffer.
void* CGxDevice::BufLock(CGxBuf* buf) {
    EGxPoolTarget target = buf->m_pool->m_target;
    GX_ASSERT(m_bufLocked[target] == nullptr, "m_bufLocked[buf->m_pool->m_target] == 0");
    m_bufLocked[target] = buf;
    buf->m_modified = 1;
    return nullptr;
}

/// Ends the lock and counts the bytes written.
int CGxDevice::BufUnlock(CGxBuf* buf, uint32_t bytes) {
    EGxPoolTarget target = buf->m_pool->m_target;
    GX_ASSERT(m_bufLocked[target] == buf, "m_bufLocked[buf->m_pool->m_target] == buf");
    m_bufLocked[target] = nullptr;
    m_perfCounting[GxPerf_BufferBytes] += bytes != 0 ? bytes : buf->m_size;
    return 1;
}

/// Checks that the copy stays within the buffer and its pool.
void CGxDevice::BufData(CGxBuf* buf, const void* /*data*/, uint32_t size, uint32_t /*offset*/) {
    GX_ASSERT(size <= buf->m_size && size <= buf->m_pool->m_size, "size <= buf->m_size && size <= buf->m_pool->m_size");
    buf->m_modified = 1;
    m_perfCounting[GxPerf_BufferBytes] += size;
}

/// The two stream pools, vertex first.
void CGxDevice::DeviceCreatePools() {
    m_streamPools[GxPoolTarget_Vertex] = PoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Stream, kStreamPoolSizeVertex);
    m_streamPools[GxPoolTarget_Index] = PoolCreate(GxPoolTarget_Index, GxPoolUsage_Stream, kStreamPoolSizeIndex);
}

/// The stream buffer of each stream pool.
void CGxDevice::DeviceCreateStreamBufs() {
    for (uint32_t t = 0; t < GxPoolTargets_Last; ++t) {
        m_streamBufs[t] = BufCreate(m_streamPools[t], 0, 0, 0);
    }
}

/// Destroys the stream buffers, vertex first.
void CGxDevice::DeviceDestroyStreamBufs() {
    for (uint32_t t = 0; t < GxPoolTargets_Last; ++t) {
        if (m_streamBufs[t] != nullptr) {
            CGxBuf* buf = m_streamBufs[t];
            m_streamBufs[t] = nullptr;
            BufDestroy(buf);
        }
    }
}
