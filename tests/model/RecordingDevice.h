// A graphics device that draws nothing and records every draw: the batch,
// the render-state stack depth, the states that decide how it blends and
// lights, the world transform, and the bytes of the vertex and index
// sources; and how often a vertex buffer was filled. Installed as the current device for the life of the object.
#pragma once

#include <map>
#include <vector>

#include "gx/Gx.h"

namespace modeltest {

// A snapshot of one batch at the moment of its draw. The bytes are copied, so later writes to the
// buffers don't alter an earlier record.
struct DrawRecord {
    CGxBatch batch;
    uint32_t stackDepth = 0;
    int32_t blend = 0;
    int32_t lighting = 0;
    int32_t depthWrite = 0;
    CImVector fogColor;
    CImVector diffuse;
    int32_t fogging = 0;
    int32_t depthTest = 0;
    int32_t culling = 0;
    int32_t normalize = 0;
    int32_t texGen0 = 0;
    float lodBias0 = 0.0f;
    int32_t texTransform0 = 0;
    C44Matrix tex0;
    C44Matrix world;
    // Stride of the bytes below. It stays 0, with no vertices, when no position buffer is bound or
    // the bound one was never locked through this device.
    uint32_t vertexSize = 0;
    // Copied from the start of the buffer, so vertex k begins at k * vertexSize.
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// BufLock hands out plain memory kept per buffer, and PrimRender reads that memory back for the
// record. Devices must be destroyed in the reverse order of their creation, because the destructor
// puts back the pointer saved by the constructor without checking which device is current.
class RecordingDevice : public CGxDevice {
public:
    RecordingDevice() {
        m_previous = g_theGxDevicePtr;
        // Installed before the pools and stream buffers are created, so that code reaching the
        // device through the global pointer meets this one.
        g_theGxDevicePtr = this;
        m_caps.m_colorFormat = 0;
        DeviceCreatePools();
        DeviceCreateStreamBufs();
    }
    ~RecordingDevice() override {
        // Done while this device is still the current one; the previous pointer comes back only
        // afterwards.
        DeviceDestroyStreamBufs();
        g_theGxDevicePtr = m_previous;
    }

    void IRsSendToHw(EGxRenderState) override {}
    void ISetShaderParamList(CGxShader*, uint32_t, int) override {}
    void* DeviceWindow() override { return nullptr; }
    void DeviceReadPixels(CiRect&, TQGrowableArray<CImVector>&) override {}
    void DeviceReadDepths(CiRect&, TQGrowableArray<float>&) override {}
    void DeviceWM(uint32_t, long, long) override {}
    // In y-first order this is a window 800 wide and 600 high.
    void CapsWindowSize(CRect& r) override { r = CRect(0.0f, 0.0f, 600.0f, 800.0f); }
    void CapsWindowSizeInScreenCoords(CRect& r) override { CapsWindowSize(r); }
    int CapsIsWindowVisible() override { return 1; }
    void PoolSizeSet(CGxPool* pool, uint32_t bytes) override { pool->m_size = bytes; }
    int DevicePlayMovie(const char*, void*) override { return 0; }

    void* BufLock(CGxBuf* buf) override {
        CGxDevice::BufLock(buf);
        if (buf->m_pool != nullptr && buf->m_pool->m_target == GxPoolTarget_Vertex) {
            ++vertexLocks;
        }
        std::vector<uint8_t>& m = m_memory[buf];
        // The larger of the buffer's stated size and its item size times item count, so a writer
        // filling all the items stays within the memory.
        uint32_t want =
            buf->m_size > buf->m_itemSize * buf->m_itemCount ? buf->m_size : buf->m_itemSize * buf->m_itemCount;
        // The memory only grows and keeps its contents between locks. Growing may move it, so a
        // pointer from an earlier lock of the same buffer can't be kept.
        if (m.size() < want) {
            m.resize(want);
        }
        return m.data();
    }

    void PrimRender(const CGxBatch* batches, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            DrawRecord r;
            r.batch = batches[i];
            r.stackDepth = GxRsStackOffset();
            GxRsGet(GxRs_BlendingMode, r.blend);
            GxRsGet(GxRs_Lighting, r.lighting);
            GxRsGet(GxRs_DepthWrite, r.depthWrite);
            GxRsGet(GxRs_FogColor, r.fogColor);
            GxRsGet(GxRs_MatDiffuse, r.diffuse);
            GxRsGet(GxRs_Fogging, r.fogging);
            GxRsGet(GxRs_DepthTest, r.depthTest);
            GxRsGet(GxRs_Culling, r.culling);
            GxRsGet(GxRs_NormalizeNormals, r.normalize);
            GxRsGet(GxRs_TexGen0, r.texGen0);
            GxRsGet(GxRs_TexLodBias0, r.lodBias0);
            GxRsGet(GxRs_TexTransform0, r.texTransform0);
            GxXform(GxXform_Tex0, r.tex0);
            GxXform(GxXform_World, r.world);
            CGxBuf* vb = m_primVertexBuf[GxVA_Position];
            // The count check keeps the lookup below from adding an empty entry for a buffer that
            // was never locked.
            if (vb != nullptr && m_memory.count(vb)) {
                r.vertexSize = vb->m_itemSize;
                const std::vector<uint8_t>& m = m_memory[vb];
                // m_maxIndex is inclusive, hence the + 1: a highest index of 2 copies three
                // vertices. The copy is cut at the end of the memory.
                size_t bytes = size_t(batches[i].m_maxIndex + 1) * vb->m_itemSize;
                r.vertices.assign(m.begin(), m.begin() + std::min(bytes, m.size()));
            }
            CGxBuf* ib = m_primIndexBuf;
            if (ib != nullptr && m_memory.count(ib)) {
                const std::vector<uint8_t>& m = m_memory[ib];
                size_t first = batches[i].m_start;
                // m_start counts 16-bit indices, not bytes: index 6 occupies bytes 12 and 13, and
                // both must lie inside the memory.
                for (size_t k = 0; k < batches[i].m_count && (first + k) * 2 + 1 < m.size(); ++k) {
                    uint16_t v;
                    std::memcpy(&v, &m[(first + k) * 2], 2);
                    r.indices.push_back(v);
                }
            }
            draws.push_back(std::move(r));
        }
        CGxDevice::PrimRender(batches, count);
    }

    // Grows with each batch until the test clears it.
    std::vector<DrawRecord> draws;
    uint32_t vertexLocks = 0;  // vertex buffers filled, stream or not

private:
    CGxDevice* m_previous = nullptr;
    std::map<CGxBuf*, std::vector<uint8_t>> m_memory;
};

}  // namespace modeltest
