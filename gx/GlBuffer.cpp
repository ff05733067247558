#include <cstring>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/GxInternal.h"

namespace {

const GLenum s_gxBufUsageToGlUsage[GxPoolUsages_Last] = {GL_STATIC_DRAW_ARB, GL_DYNAMIC_DRAW_ARB, GL_STREAM_DRAW_ARB};
const GLenum s_gxBufTargetToGlTarget[GxPoolTargets_Last] = {GL_ARRAY_BUFFER_ARB, GL_ELEMENT_ARRAY_BUFFER_ARB};
const CGxDeviceOpenGl::EDeviceState s_gxBufTargetToDs[GxPoolTargets_Last] = {CGxDeviceOpenGl::Ds_ArrayBuffer,
                                                                             CGxDeviceOpenGl::Ds_ElementArrayBuffer};

}  // namespace

// A ring of small buffer objects in power-of-two size classes: every
// streamed write goes to the next slot of its class, which the hardware is
// no longer reading.
class CGxVboBroker {
public:
    static constexpr uint32_t kClasses = 25;
    static constexpr uint32_t kSlotsPerClass = 1200;

    //                  interface
    CGxVboBroker(CGxDeviceOpenGl* device, GLenum target, uint32_t maxBytesLg2);
    ~CGxVboBroker();
    uint32_t Select(uint32_t size);
    uint32_t GetLastSelectedVbo() const;
    uint32_t LastSelectedBytes() const;

    GLenum m_target;
    uint32_t mMaxBytesLg2;

private:
    void CreateClass(uint32_t k);

    CGxDeviceOpenGl* m_device;
    uint64_t m_createdBytes = 0;
    uint32_t m_rowCount[kClasses] = {};
    uint32_t m_rowCursor[kClasses] = {};
    uint32_t* m_slots[kClasses] = {};
    uint32_t mLastSelectedVbo = 0xFFFFFFFFu;
    uint32_t m_lastSelectedRow = 12;
    uint32_t m_selections = 0;
};

/// Sizes every class; a class's slots are created when it is first selected,
/// so a device start creates no buffer objects, and classes never used cost
/// nothing. The total printed is what all classes hold once created.
CGxVboBroker::CGxVboBroker(CGxDeviceOpenGl* device, GLenum target, uint32_t maxBytesLg2)
    : m_target(target), mMaxBytesLg2(maxBytesLg2), m_device(device) {
    GX_ASSERT(mMaxBytesLg2 < 24, "mMaxBytesLg2 < 24");
    uint64_t total = 0;
    for (uint32_t k = 12; k <= mMaxBytesLg2 && k < kClasses; ++k) {
        uint32_t rows = k == 12 ? kSlotsPerClass : (kSlotsPerClass >> (k - 10));
        GX_ASSERT(rows >= 1, "rowcount >= 1");
        m_rowCount[k] = rows;
        m_rowCursor[k] = rows - 1;
        total += uint64_t(rows) << k;
    }
    CGxDevice::DbgPrintf("VBO KB total = %d", int(total >> 10));
}

/// Names the slots of one class and leaves the target unbound. A slot gets
/// its stream storage of the class size from the lock that first hands it
/// out (every lock gives it fresh storage before mapping), so the driver
/// allocates nothing for slots the ring has not reached yet.
void CGxVboBroker::CreateClass(uint32_t k) {
    CGxDeviceOpenGl::EDeviceState ds =
        m_target == GL_ARRAY_BUFFER_ARB ? CGxDeviceOpenGl::Ds_ArrayBuffer : CGxDeviceOpenGl::Ds_ElementArrayBuffer;
    uint32_t rows = m_rowCount[k];
    m_slots[k] = new uint32_t[rows];
    GXGL(GenBuffersARB)(GLsizei(rows), m_slots[k]);
    uint32_t bytes = 1u << k;
    m_createdBytes += uint64_t(rows) * bytes;
    CGxDevice::DbgPrintf("VBO broker created %d slots at size %d => %d bytes on row, %d running total", int(rows),
                         int(bytes), int(rows * bytes), int(m_createdBytes));
    m_device->DsSet(ds, 0);
}

/// Deletes every slot.
CGxVboBroker::~CGxVboBroker() {
    for (uint32_t k = 0; k < kClasses; ++k) {
        if (m_slots[k] != nullptr) {
            GXGL(DeleteBuffersARB)(GLsizei(m_rowCount[k]), m_slots[k]);
            delete[] m_slots[k];
        }
    }
}

/// Hands out the next slot of the class that holds `size` bytes.
uint32_t CGxVboBroker::Select(uint32_t size) {
    uint32_t row = 1;
    while (row < 31 && (1u << row) < size) {
        ++row;
    }
    GX_ASSERT(row <= mMaxBytesLg2, "row <= mMaxBytesLg2");
    if (row > mMaxBytesLg2) {
        return 0xFFFFFFFFu;
    }
    row = row < 12 ? 12 : row;
    if (m_slots[row] == nullptr) {
        CreateClass(row);
    }
    m_rowCursor[row] = (m_rowCursor[row] + 1) % m_rowCount[row];
    mLastSelectedVbo = m_slots[row][m_rowCursor[row]];
    m_lastSelectedRow = row;
    m_selections += 1;
    GX_ASSERT(mLastSelectedVbo != 0xFFFFFFFFu, "mLastSelectedVbo != 0xFFFFFFFF");
    return mLastSelectedVbo;
}

/// The slot handed out last.
uint32_t CGxVboBroker::GetLastSelectedVbo() const {
    GX_ASSERT(mLastSelectedVbo != 0xFFFFFFFFu, "mLastSelectedVbo != 0xFFFFFFFF");
    return mLastSelectedVbo;
}

/// The storage size of the slot handed out last (its class size).
uint32_t CGxVboBroker::LastSelectedBytes() const { return 1u << m_lastSelectedRow; }

/// Whether the pool's storage is a broker.
bool CGxDeviceOpenGl::PoolIsBrokered(const CGxPool* pool) const {
    return glARBVertexBufferObject && m_vboEnabled && m_poolBroker[pool->m_target][pool->m_usage];
}

/// Whether the pool's storage is one buffer object.
bool CGxDeviceOpenGl::PoolIsVbo(const CGxPool* pool) const {
    return glARBVertexBufferObject && m_vboEnabled && !m_poolBroker[pool->m_target][pool->m_usage] &&
           m_poolVbo[pool->m_target][pool->m_usage];
}

/// Makes the pool's storage by the policy table.
void CGxDeviceOpenGl::CreatePoolAPI(CGxPool* pool) {
    GX_ASSERT(pool->m_apiSpecific == 0, "pool->m_apiSpecific == 0");
    if (PoolIsBrokered(pool)) {
        uint32_t lg2 = pool->m_target == GxPoolTarget_Vertex ? 20 : 17;
        CGxVboBroker* broker = new CGxVboBroker(this, s_gxBufTargetToGlTarget[pool->m_target], lg2);
        pool->m_apiSpecific = reinterpret_cast<uintptr_t>(broker);
    } else if (PoolIsVbo(pool)) {
        GLuint name = 0;
        GXGL(GenBuffersARB)(1, &name);
        if (name == 0) {
            DbgPrintf("CGxDeviceOpenGl::CreatePoolAPI(): glGenBuffersARB() failed!\n");
            return;
        }
        pool->m_apiSpecific = name;
        DsSet(s_gxBufTargetToDs[pool->m_target], name);
        GXGL(BufferDataARB)
        (s_gxBufTargetToGlTarget[pool->m_target], pool->m_size, nullptr, s_gxBufUsageToGlUsage[pool->m_usage]);
    } else {
        uint8_t* block = new uint8_t[pool->m_size ? pool->m_size : 1];
        std::memset(block, 0, pool->m_size);
        pool->m_apiSpecific = reinterpret_cast<uintptr_t>(block);
    }
}

/// Releases the pool's storage; its buffers must be filled again.
void CGxDeviceOpenGl::DestroyPoolAPI(CGxPool* pool) {
    pool->Invalidate();
    if (pool->m_apiSpecific == 0) {
        return;
    }
    EDeviceState ds = s_gxBufTargetToDs[pool->m_target];
    if (PoolIsBrokered(pool)) {
        DsSet(ds, 0);
        delete reinterpret_cast<CGxVboBroker*>(pool->m_apiSpecific);
    } else if (PoolIsVbo(pool)) {
        DsSet(ds, 0);
        GLuint name = GLuint(pool->m_apiSpecific);
        GXGL(DeleteBuffersARB)(1, &name);
    } else {
        delete[] reinterpret_cast<uint8_t*>(pool->m_apiSpecific);
    }
    pool->m_apiSpecific = 0;
}

/// Releases every pool's storage (context removal).
void CGxDeviceOpenGl::DeviceDestroyPoolAPI() {
    for (CGxPool* pool = m_poolList.Head(); pool != nullptr; pool = m_poolList.Next(pool)) {
        DestroyPoolAPI(pool);
    }
}

/// Releases the storage, then the pool.
void CGxDeviceOpenGl::PoolDestroy(CGxPool* pool) {
    if (m_glWindow != nullptr) {
        DestroyPoolAPI(pool);
    } else if (pool->m_apiSpecific != 0 && !PoolIsBrokered(pool) && !PoolIsVbo(pool)) {
        delete[] reinterpret_cast<uint8_t*>(pool->m_apiSpecific);
        pool->m_apiSpecific = 0;
    }
    CGxDevice::PoolDestroy(pool);
}

/// New storage of the new size; the old contents are not kept.
void CGxDeviceOpenGl::PoolSizeSet(CGxPool* pool, uint32_t bytes) {
    GX_ASSERT(!PoolIsBrokered(pool), "!brokered pool resize");
    if (pool->m_apiSpecific != 0) {
        if (PoolIsVbo(pool)) {
            DsSet(s_gxBufTargetToDs[pool->m_target], uint32_t(pool->m_apiSpecific));
            GXGL(BufferDataARB)
            (s_gxBufTargetToGlTarget[pool->m_target], bytes, nullptr, s_gxBufUsageToGlUsage[pool->m_usage]);
        } else {
            delete[] reinterpret_cast<uint8_t*>(pool->m_apiSpecific);
            uint8_t* block = new uint8_t[bytes ? bytes : 1];
            std::memset(block, 0, bytes);
            pool->m_apiSpecific = reinterpret_cast<uintptr_t>(block);
        }
    } else {
        DbgPrintf("CGxDeviceOpenGl::PoolSizeSet Tried to free NULL\n");
    }
    pool->Invalidate();
    pool->m_size = bytes;
}

/// A writable pointer to the buffer's first byte.
void* CGxDeviceOpenGl::BufLock(CGxBuf* buf) {
    CGxDevice::BufLock(buf);
    CGxPool* pool = buf->m_pool;
    EGxPoolTarget target = pool->m_target;
    if (pool->m_apiSpecific == 0) {
        CreatePoolAPI(pool);
    }
    GLenum glTarget = s_gxBufTargetToGlTarget[target];
    if (pool->m_apiSpecific == 0 || m_glWindow == nullptr) {
        pool->m_mem = m_emergencyMem[target].Lock(buf->m_size);
        return pool->m_mem;
    }
    if (PoolIsBrokered(pool)) {
        GX_ASSERT(pool->m_usage == GxPoolUsage_Stream, "pool->m_usage == GxPoolUsage_Stream");
        CGxVboBroker* broker = reinterpret_cast<CGxVboBroker*>(pool->m_apiSpecific);
        uint32_t slot = broker->Select(buf->m_size);
        if (slot == 0xFFFFFFFFu) {
            pool->m_mem = m_emergencyMem[target].Lock(buf->m_size);
            return pool->m_mem;
        }
        DsSet(s_gxBufTargetToDs[target], slot);
        // Orphan the slot (same name, same class size) before mapping: the
        // driver then hands out recycled storage instead of the slot's own
        // pages, which sit cold after a trip round the ring and cost the
        // driver allocations and faults on every lock. The ring order and
        // the slot sizes are unchanged.
        GXGL(BufferDataARB)(glTarget, GLsizeiptr(broker->LastSelectedBytes()), nullptr, GL_STREAM_DRAW_ARB);
        pool->m_mem = GXGL(MapBufferARB)(glTarget, GL_WRITE_ONLY_ARB);
        GX_ASSERT(pool->m_mem != nullptr, "pool->m_mem != 0");
        buf->m_base = 0;
        if (pool->m_mem == nullptr) {
            pool->m_mem = m_emergencyMem[target].Lock(buf->m_size);
        }
        return pool->m_mem;
    }
    if (PoolIsVbo(pool)) {
        DsSet(s_gxBufTargetToDs[target], uint32_t(pool->m_apiSpecific));
        if (pool->m_usage == GxPoolUsage_Stream) {
            GXGL(BufferDataARB)(glTarget, buf->m_size, nullptr, GL_STREAM_DRAW_ARB);
            void* mem = GXGL(MapBufferARB)(glTarget, GL_WRITE_ONLY_ARB);
            buf->m_base = 0;
            pool->m_mem = mem != nullptr ? mem : m_emergencyMem[target].Lock(buf->m_size);
            return pool->m_mem;
        }
        void* mem = GXGL(MapBufferARB)(glTarget, GL_WRITE_ONLY_ARB);
        if (mem == nullptr) {
            pool->m_mem = m_emergencyMem[target].Lock(buf->m_size);
            return pool->m_mem;
        }
        pool->m_mem = mem;
        return static_cast<uint8_t*>(mem) + buf->m_base;
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(pool->m_apiSpecific);
    if (pool->m_usage == GxPoolUsage_Stream) {
        buf->m_base = 0;
    }
    // The caller writes m_size bytes: they must lie inside the pool's block.
    if (uint64_t(buf->m_base) + buf->m_size > pool->m_size) {
        pool->m_mem = m_emergencyMem[target].Lock(buf->m_size);
        return pool->m_mem;
    }
    pool->m_mem = block;
    return block + buf->m_base;
}

/// Ends a lock; a write that went to the emergency block is lost.
int CGxDeviceOpenGl::BufUnlock(CGxBuf* buf, uint32_t bytes) {
    CGxDevice::BufUnlock(buf, bytes);
    CGxPool* pool = buf->m_pool;
    EGxPoolTarget target = pool->m_target;
    if (m_emergencyMem[target].Locked()) {
        m_emergencyMem[target].Unlock();
        buf->m_intact = 0;
        if (pool->m_apiSpecific != 0 && m_glWindow != nullptr && (PoolIsVbo(pool) || PoolIsBrokered(pool))) {
            // A mapping attempt that failed leaves nothing to unmap.
        }
    } else if (m_glWindow != nullptr && (PoolIsBrokered(pool) || PoolIsVbo(pool))) {
        if (PoolIsVbo(pool)) {
            GX_ASSERT(DsGet(s_gxBufTargetToDs[target]) == uint32_t(pool->m_apiSpecific),
                      "DsGet(s_gxBufTargetToDs[pool->m_target]) == (uint)pool->m_apiSpecific");
        }
        buf->m_intact = GXGL(UnmapBufferARB)(s_gxBufTargetToGlTarget[target]) ? 1 : 0;
    } else {
        buf->m_intact = 1;
    }
    pool->m_mem = nullptr;
    return buf->m_intact;
}

/// Copies bytes into the buffer's storage.
void CGxDeviceOpenGl::BufData(CGxBuf* buf, const void* data, uint32_t size, uint32_t offset) {
    CGxDevice::BufData(buf, data, size, offset);
    CGxPool* pool = buf->m_pool;
    if (size > buf->m_size || size > pool->m_size) {
        return;
    }
    if (pool->m_apiSpecific == 0) {
        CreatePoolAPI(pool);
    }
    if (pool->m_apiSpecific == 0 || m_glWindow == nullptr) {
        buf->m_intact = 0;
        return;
    }
    EGxPoolTarget target = pool->m_target;
    GLenum glTarget = s_gxBufTargetToGlTarget[target];
    buf->m_intact = 1;
    if (PoolIsBrokered(pool)) {
        CGxVboBroker* broker = reinterpret_cast<CGxVboBroker*>(pool->m_apiSpecific);
        GX_ASSERT(offset == 0, "offset == 0");
        uint32_t slot = broker->Select(size);
        if (slot == 0xFFFFFFFFu) {
            buf->m_intact = 0;
            return;
        }
        DsSet(s_gxBufTargetToDs[target], slot);
        // A slot gets its storage when it is handed out (see BufLock): a
        // copy into one the ring has not locked yet would find none.
        GXGL(BufferDataARB)(glTarget, GLsizeiptr(broker->LastSelectedBytes()), nullptr, GL_STREAM_DRAW_ARB);
        GXGL(BufferSubDataARB)(glTarget, 0, size, data);
        buf->m_base = 0;
        return;
    }
    if (PoolIsVbo(pool)) {
        DsSet(s_gxBufTargetToDs[target], uint32_t(pool->m_apiSpecific));
        if (pool->m_usage == GxPoolUsage_Stream) {
            GXGL(BufferDataARB)(glTarget, size, data, GL_STREAM_DRAW_ARB);
            buf->m_base = 0;
        } else if (size == pool->m_size) {
            GXGL(BufferDataARB)(glTarget, size, data, s_gxBufUsageToGlUsage[pool->m_usage]);
        } else {
            GXGL(BufferSubDataARB)(glTarget, GLintptr(offset) + buf->m_base, size, data);
        }
        return;
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(pool->m_apiSpecific);
    if (pool->m_usage == GxPoolUsage_Stream) {
        buf->m_base = 0;
    }
    // The copy stays inside the pool's block whatever base the caller set.
    if (uint64_t(buf->m_base) + offset + size > pool->m_size) {
        buf->m_intact = 0;
        return;
    }
    std::memcpy(block + buf->m_base + offset, data, size);
}

// The broker's last slot, for the vertex and index setup.
uint32_t GxBrokerLastSelected(const CGxPool* pool) {
    return reinterpret_cast<const CGxVboBroker*>(pool->m_apiSpecific)->GetLastSelectedVbo();
}
