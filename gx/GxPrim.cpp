/*
 * Carries geometry from callers to the device. Format tables say where each attribute sits in a
 * vertex; the facade copies caller arrays into stream buffers by those tables, and the device
 * records the source of each attribute and marks what must be sent again. Immediate mode gathers
 * vertices between PrimBegin and PrimEnd, then takes the same lock-and-draw path. The locked
 * vertex count, primitive and index count are shared by the whole file, so vertices must be locked
 * before a draw and a later lock replaces an earlier one.
 */
#include <cstring>

#include "gx/Gx.h"
#include "gx/GxInternal.h"

namespace {

// Zero cannot serve as the marker, since position sits at offset 0 in every format.
constexpr int32_t F = -1;  // attribute absent

// In the same row order as the offset table below. Each size is the last attribute's offset plus
// its length, as in PBNT2: 40 + 8 = 48. A change to one table needs the same change in the other.
const uint32_t s_vertexSize[GxVertexBufferFormats_Last] = {12, 24, 28, 32, 36, 40, 44, 16, 24, 32, 20, 28, 48};

// Byte offset of each attribute (position, blend weight, blend indices,
// normal, colour, texture 0..7) in each format.
const int32_t s_vertexAttribOffset[GxVertexBufferFormats_Last][GxVAs_Last] = {
    {0, F, F, F, F, F, F, F, F, F, F, F, F},       // P
    {0, F, F, 12, F, F, F, F, F, F, F, F, F},      // PN
    {0, F, F, 12, 24, F, F, F, F, F, F, F, F},     // PNC
    {0, F, F, 12, F, 24, F, F, F, F, F, F, F},     // PNT
    {0, F, F, 12, 24, 28, F, F, F, F, F, F, F},    // PNCT
    {0, F, F, 12, F, 24, 32, F, F, F, F, F, F},    // PNT2
    {0, F, F, 12, 24, 28, 36, F, F, F, F, F, F},   // PNCT2
    {0, F, F, F, 12, F, F, F, F, F, F, F, F},      // PC
    {0, F, F, F, 12, 16, F, F, F, F, F, F, F},     // PCT
    {0, F, F, F, 12, 16, 24, F, F, F, F, F, F},    // PCT2
    {0, F, F, F, F, 12, F, F, F, F, F, F, F},      // PT
    {0, F, F, F, F, 12, 20, F, F, F, F, F, F},     // PT2
    {0, 12, 16, 20, F, 32, 40, F, F, F, F, F, F},  // PBNT2
};

// Byte length by attribute type. PrimRender masks the type with 3, which keeps the index inside
// these four entries.
const uint32_t s_vaTypeBytes[4] = {4, 8, 12, 4};

// Element type of an attribute.
EGxVAType AttribType(uint32_t attrib) {
    // These types must agree with the gaps in the offset table: 12 bytes for position and normal,
    // 4 for blend data and colour, 8 for a texture coordinate.
    switch (attrib) {
        case GxVA_Position:
        case GxVA_Normal: return GxVAType_Float3;
        case GxVA_BlendWeight:
        case GxVA_BlendIndices:
        case GxVA_Color0: return GxVAType_UByte4;
        default: return GxVAType_Float2;
    }
}

// The descriptors of one format (built on first use).
struct FormatDescs {
    // Packed from the front; entries from count onward are not filled in.
    CGxVADesc descs[GxVAs_Last];
    uint32_t count;
};

const FormatDescs& Descs(EGxVertexBufferFormat vbf) {
    // The first call builds the table for all formats, and later calls just index it. The storage
    // is static, so the returned reference stays valid.
    static FormatDescs s_descs[GxVertexBufferFormats_Last];
    static bool s_built = false;
    if (!s_built) {
        for (uint32_t f = 0; f < GxVertexBufferFormats_Last; ++f) {
            s_descs[f].count = 0;
            for (uint32_t a = 0; a < GxVAs_Last; ++a) {
                if (s_vertexAttribOffset[f][a] == F) {
                    continue;
                }
                // Absent attributes take no entry, so PNT yields three descriptors (position,
                // normal, texture 0), each with stride 32.
                CGxVADesc& d = s_descs[f].descs[s_descs[f].count++];
                d.attrib = EGxVertexAttrib(a);
                d.type = AttribType(a);
                d.offset = uint32_t(s_vertexAttribOffset[f][a]);
                d.stride = s_vertexSize[f];
            }
        }
        s_built = true;
    }
    return s_descs[vbf];
}

// The locked-pointer state of the facade.
uint32_t s_lockedVertexCount = 0;
// GxPrimLockIndexPtr sets this together with the index count, and the draw call without arguments
// reads both.
EGxPrim s_lockedPrim = GxPrim_Points;
uint32_t s_lockedIndexCount = 0;

// Primitives are indices / divisor - subtrahend. With 3 and 0, 36 indices make 12 primitives; with
// 1 and 2 they make 34.
const uint32_t s_primDivisor[GxPrims_Last] = {1, 2, 1, 3, 1, 1};
const uint32_t s_primSubtrahend[GxPrims_Last] = {0, 0, 1, 0, 2, 2};

}  // namespace

/// Vertex size of a format.
uint32_t GxVertexSize(EGxVertexBufferFormat format) {
    // No format has size 0, so the failure value cannot be mistaken for a real one.
    GX_APPCHECK_R(format < GxVertexBufferFormats_Last, "format < GxVertexBufferFormats_Last", 0);
    return s_vertexSize[format];
}

/// Offset of an attribute that the format has.
uint32_t GxVertexAttribOffset(EGxVertexBufferFormat format, EGxVertexAttrib attrib) {
    QASSERT(format < GxVertexBufferFormats_Last);
    QASSERT(attrib < GxVAs_Last);
    // Asking for an attribute the format lacks is a caller error, as its -1 would come back as
    // 0xFFFFFFFF. GxVertexAttribMask tells which attributes are present.
    GX_ASSERT(s_vertexAttribOffset[format][attrib] != F, "s_vertexAttribOffset[format][attrib] != F");
    return uint32_t(s_vertexAttribOffset[format][attrib]);
}

/// Attribute mask of a format (bit n = attribute n).
uint32_t GxVertexAttribMask(EGxVertexBufferFormat format) {
    // PNT has attributes 0, 3 and 5, which gives 1 + 8 + 32 = 0x29.
    uint32_t mask = 0;
    for (uint32_t a = 0; a < GxVAs_Last; ++a) {
        if (s_vertexAttribOffset[format][a] != F) {
            mask |= 1u << a;
        }
    }
    return mask;
}

/// Primitives drawn by `indexCount` indices of a kind.
uint32_t GxPrimCount(EGxPrim prim, uint32_t indexCount) {
    uint32_t n = s_primDivisor[prim] == 1 ? indexCount : indexCount / s_primDivisor[prim];
    // The comparison keeps the unsigned subtraction from wrapping: one index with subtrahend 2
    // gives 0 primitives.
    return n > s_primSubtrahend[prim] ? n - s_primSubtrahend[prim] : 0;
}

// ---------------------------------------------------------------------------
// Device: sources and bookkeeping
// ---------------------------------------------------------------------------

/// Records a buffer as the source of the descriptors' attributes.
void CGxDevice::PrimVertexPtr(CGxBuf* buf, const CGxVADesc* descs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const CGxVADesc& d = descs[i];
        CGxVADesc& cur = m_primVertexDesc[d.attrib];
        // Binding the same unmodified buffer with the same layout marks nothing, so repeated calls
        // cause no resend. Attributes without a descriptor keep their earlier source; the
        // attribute mask decides whether they are used.
        if (buf->m_modified || m_primVertexBuf[d.attrib] != buf || cur.type != d.type || cur.offset != d.offset ||
            cur.stride != d.stride) {
            m_primVertexDirty |= 1u << d.attrib;
        }
        m_primVertexBuf[d.attrib] = buf;
        cur = d;
    }
    // Cleared after the loop, because every attribute has to see the flag. Clearing it inside
    // would mark just the first one dirty.
    buf->m_modified = 0;
}

/// Stores the attribute mask; changed bits need their arrays re-sent.
void CGxDevice::PrimVertexMask(uint32_t mask) {
    // The exclusive or picks attributes switched on as well as off: going from 0x09 to 0x29 marks
    // 0x20. Bits already dirty stay set.
    m_primVertexDirty |= mask ^ m_primVertexMask;
    m_primVertexMask = mask;
}

/// Records the index source.
void CGxDevice::PrimIndexPtr(CGxBuf* buf) {
    // The buffer must start on a whole item. With 2-byte items a base of 6 passes, while 7 fails
    // because 7 / 2 * 2 is 6.
    GX_ASSERT((buf->m_base / buf->m_itemSize) * buf->m_itemSize == buf->m_base,
              "(buf->m_base / buf->m_itemSize) * buf->m_itemSize == buf->m_base");
    // A buffer already bound is marked again only if its contents were modified since.
    if (buf->m_modified || m_primIndexBuf != buf) {
        buf->m_modified = 0;
        m_primIndexBuf = buf;
        m_primIndexDirty = 1;
    }
}

/// Counts the batches' primitives, indices and vertices.
void CGxDevice::PrimRender(const CGxBatch* batches, uint32_t count) {
    // Both stream targets must be unlocked before a draw.
    GX_ASSERT(m_bufLocked[GxPoolTarget_Vertex] == nullptr, "m_bufLocked[GxPoolTarget_Vertex] == 0");
    GX_ASSERT(m_bufLocked[GxPoolTarget_Index] == nullptr, "m_bufLocked[GxPoolTarget_Index] == 0");
    uint32_t vertexSize = 0;
    // Adds the sizes of the enabled attributes instead of taking the stride, so data in the buffer
    // that the mask leaves out is not counted.
    for (uint32_t a = 0; a < GxVAs_Last; ++a) {
        if (m_primVertexMask & (1u << a)) {
            vertexSize += s_vaTypeBytes[m_primVertexDesc[a].type & 3];
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const CGxBatch& b = batches[i];
        m_perfCounting[GxPerf_Primitives] += GxPrimCount(b.m_primType, b.m_count);
        // Indices are 16-bit, hence two bytes each.
        m_perfCounting[GxPerf_IndexBytes] += 2u * b.m_count;
        m_perfCounting[GxPerf_VertexBytes] += vertexSize * uint32_t(b.m_maxIndex - b.m_minIndex);
    }
    m_perfCounting[GxPerf_Batches] += count;
}

/// The base point size does nothing.
void CGxDevice::PrimPointSize(float) {}

/// The base line width does nothing.
void CGxDevice::PrimLineWidth(float) {}

// ---------------------------------------------------------------------------
// Immediate mode
// ---------------------------------------------------------------------------

/// Opens a run of immediate vertices.
void CGxDevice::PrimBegin(EGxPrim prim) {
    GX_ASSERT(m_inBeginEnd == 0, "m_inBeginEnd == 0");
    m_primType = prim;
    m_inBeginEnd = 1;
    // Drops the vertices of the previous run. The current normal, colour and texture coordinates
    // are not reset and carry over into the new run.
    m_primPositions.SetCount(0);
    m_primNormals.SetCount(0);
    m_primColors.SetCount(0);
    m_primIndices.SetCount(0);
    for (uint32_t u = 0; u < m_caps.m_numTmus && u < 8; ++u) {
        m_primTexCoords[u].SetCount(0);
    }
}

/// Sets the current texture coordinate of a unit.
void CGxDevice::PrimTexCoord(uint32_t unit, const C2Vector& coord) {
    // Units from 8 up are ignored without a report, since eight coordinates are kept.
    if (unit < 8) {
        m_primTexCoord[unit] = coord;
    }
}

/// Sets the current normal.
void CGxDevice::PrimNormal(const C3Vector& normal) { m_primNormal = normal; }

/// Sets the current colour.
void CGxDevice::PrimColor(const CImVector& color) { m_primColor = color; }

/// Appends a vertex carrying every current attribute.
void CGxDevice::PrimVertex(const C3Vector& position) {
    *m_primIndices.New() = uint16_t(m_primPositions.Count());
    *m_primPositions.New() = position;
    // Each unit in use gets one entry per vertex, so these arrays stay as long as the position
    // array. The copy made from PrimEnd reads them all with the same count.
    for (uint32_t u = 0; u < m_caps.m_numTmus && u < 8; ++u) {
        *m_primTexCoords[u].New() = m_primTexCoord[u];
    }
    *m_primNormals.New() = m_primNormal;
    *m_primColors.New() = m_primColor;
}

/// Closes the run and draws it through the stream buffers.
void CGxDevice::PrimEnd() {
    GX_ASSERT(m_inBeginEnd == 1, "m_inBeginEnd == 1");
    // Cleared before the test for an empty run, so that a run without vertices still lets the next
    // PrimBegin pass its assertion.
    m_inBeginEnd = 0;
    uint32_t n = m_primPositions.Count();
    if (n == 0) {
        return;
    }
    // With two or more units the run is stored as PNCT2, with exactly one as PNCT. Coordinates
    // gathered for units 2 and up are not passed on.
    const C2Vector* tex1 = m_caps.m_numTmus > 1 ? m_primTexCoords[1].Ptr() : nullptr;
    // The strides are those of tightly packed arrays. Going through the lock calls replaces
    // whatever vertices and indices the caller had locked before.
    GxPrimLockVertexPtrs(n, m_primPositions.Ptr(), 12, m_primNormals.Ptr(), 12, m_primColors.Ptr(), 4, nullptr, 0,
                         m_primTexCoords[0].Ptr(), 8, tex1, 8);
    GxPrimLockIndexPtr(m_primType, m_primIndices.Count(), m_primIndices.Ptr());
    GxPrimDrawElements();
}

// ---------------------------------------------------------------------------
// Facade
// ---------------------------------------------------------------------------

/// Makes a buffer the source of every attribute of a format.
void GxPrimVertexPtr(CGxBuf* buf, EGxVertexBufferFormat format) {
    QASSERT(buf);
    GX_ASSERT(format < GxVertexBufferFormats_Last, "vbf < GxVertexBufferFormats_Last");
    GX_ASSERT(buf->m_itemSize, "buf->m_itemSize");
    GX_ASSERT(buf->m_itemCount, "buf->m_itemCount");
    const FormatDescs& d = Descs(format);
    // The first call marks attributes whose source changed, the second those switched on or off.
    // Attributes outside the format are masked out.
    g_theGxDevicePtr->PrimVertexPtr(buf, d.descs, d.count);
    g_theGxDevicePtr->PrimVertexMask(GxVertexAttribMask(format));
}

/// Copies caller arrays into the vertex stream buffer and makes it the source.
void GxPrimVertexPtr(uint32_t count, const C3Vector* pos, uint32_t posStride, const C3Vector* normals,
                     uint32_t normalStride, const CImVector* colors, uint32_t colorStride, const C2Vector* tex0,
                     uint32_t tex0Stride, const C2Vector* tex1, uint32_t tex1Stride) {
    GX_ASSERT(count > 0, "count > 0");
    GX_ASSERT(count <= Gx_MaxVertices, "count <= Gx_MaxVertices");
    GX_ASSERT(pos != nullptr, "pos");
    // Repeats the assertions as a plain test, for when their report returns. The earlier vertex
    // source then stays bound.
    if (count == 0 || count > Gx_MaxVertices || pos == nullptr) {
        return;
    }
    // One bit per optional array: normals 1, colours 2, texture 0 is 4, texture 1 is 8. Normals
    // with texture 0 make 5, which selects PNT.
    int key = (normals ? 1 : 0) | (colors ? 2 : 0) | (tex0 ? 4 : 0) | (tex1 ? 8 : 0);
    EGxVertexBufferFormat format;
    switch (key) {
        case 0: format = GxVBF_P; break;
        case 1: format = GxVBF_PN; break;
        case 3: format = GxVBF_PNC; break;
        case 5: format = GxVBF_PNT; break;
        case 7: format = GxVBF_PNCT; break;
        case 13: format = GxVBF_PNT2; break;
        case 15: format = GxVBF_PNCT2; break;
        case 2: format = GxVBF_PC; break;
        case 6: format = GxVBF_PCT; break;
        case 14: format = GxVBF_PCT2; break;
        case 4: format = GxVBF_PT; break;
        case 12: format = GxVBF_PT2; break;
        // Keys 8 to 11 land here: a second texture set without the first has no format. Nothing is
        // copied or bound.
        default: GX_ASSERT(false, "!\"GxPrimVertexPtr(): unhandled vertex format\""); return;
    }
    uint32_t size = s_vertexSize[format];
    const int32_t* offs = s_vertexAttribOffset[format];
    CGxBuf* buf = GxBufStream(GxPoolTarget_Vertex, size, count);
    uint8_t* dst = static_cast<uint8_t*>(GxBufLock(buf));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pos);
    const uint8_t* n = reinterpret_cast<const uint8_t*>(normals);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(colors);
    const uint8_t* t0 = reinterpret_cast<const uint8_t*>(tex0);
    const uint8_t* t1 = reinterpret_cast<const uint8_t*>(tex1);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* v = dst + size_t(i) * size;
        // Copying bytes puts no alignment demand on the caller's arrays, and each array steps by
        // its own stride. A stride of 0 repeats the first element for every vertex.
        std::memcpy(v, p + size_t(i) * posStride, 12);
        if (n != nullptr) {
            std::memcpy(v + offs[GxVA_Normal], n + size_t(i) * normalStride, 12);
        }
        if (c != nullptr) {
            // Colours pass through GxDevFormatColor2 on the way, unlike the other attributes,
            // which are copied byte for byte.
            CImVector in;
            std::memcpy(&in.value, c + size_t(i) * colorStride, 4);
            CImVector out = GxDevFormatColor2(in);
            std::memcpy(v + offs[GxVA_Color0], &out.value, 4);
        }
        if (t0 != nullptr) {
            std::memcpy(v + offs[GxVA_TexCoord0], t0 + size_t(i) * tex0Stride, 8);
        }
        if (t1 != nullptr) {
            std::memcpy(v + offs[GxVA_TexCoord1], t1 + size_t(i) * tex1Stride, 8);
        }
    }
    // The length is in bytes: 100 PNCT vertices make 3600. Binding follows as the last step, when
    // the data is complete.
    GxBufUnlock(buf, count * size);
    GxBufValidate(buf);
    GxPrimVertexPtr(buf, format);
}

/// Makes a buffer of 16-bit indices the index source.
void GxPrimIndexPtr(CGxBuf* buf) {
    GX_ASSERT(buf->m_itemSize, "buf->m_itemSize");
    GX_ASSERT(buf->m_itemCount, "buf->m_itemCount");
    g_theGxDevicePtr->PrimIndexPtr(buf);
}

/// Copies indices into the index stream buffer and makes it the source.
void GxPrimIndexPtr(uint32_t count, const uint16_t* indices) {
    GX_ASSERT(count > 0, "count > 0");
    GX_ASSERT(count <= Gx_MaxIndices, "count <= Gx_MaxIndices");
    GX_ASSERT(indices != nullptr, "indices");
    // As with the vertices, rejected input leaves the previous index source bound.
    if (count == 0 || count > Gx_MaxIndices || indices == nullptr) {
        return;
    }
    CGxBuf* buf = GxBufStream(GxPoolTarget_Index, 2, count);
    // The size is given in bytes, so 36 indices pass 72.
    GxBufData(buf, indices, count * 2, 0);
    GxBufValidate(buf);
    g_theGxDevicePtr->PrimIndexPtr(buf);
}

/// Renders up to two batches.
void GxPrimRender(const CGxBatch* batches, uint32_t count) {
    GX_ASSERT(batches != nullptr, "batches");
    GX_ASSERT(count <= Gx_MaxBatchCount, "count <= Gx_MaxBatchCount");
    g_theGxDevicePtr->PrimRender(batches, count);
}

/// Renders one batch.
void GxPrimRender(const CGxBatch* batch) {
    GX_ASSERT(batch != nullptr, "batches");
    g_theGxDevicePtr->PrimRender(batch, 1);
}

/// Copies arrays into the stream buffer and remembers the vertex count.
void GxPrimLockVertexPtrs(uint32_t count, const C3Vector* pos, uint32_t posStride, const C3Vector* normals,
                          uint32_t normalStride, const CImVector* colors, uint32_t colorStride, const uint8_t* bone,
                          uint32_t /*boneStride*/, const C2Vector* tex0, uint32_t tex0Stride, const C2Vector* tex1,
                          uint32_t tex1Stride) {
    // None of the formats chosen by the copy has blend attributes, so bone data has nowhere to go
    // and its stride is unused.
    GX_ASSERT(bone == nullptr, "bone == 0");
    s_lockedVertexCount = count;
    GxPrimVertexPtr(count, pos, posStride, normals, normalStride, colors, colorStride, tex0, tex0Stride, tex1,
                    tex1Stride);
}

/// Nothing to release.
void GxPrimUnlockVertexPtrs() {}

/// Copies indices and remembers the primitive and index count.
void GxPrimLockIndexPtr(EGxPrim prim, uint32_t count, const uint16_t* indices) {
    GX_ASSERT(indices != nullptr, "indices");
    // Kept for GxPrimDrawElements(), which takes no arguments and builds its batch from these.
    s_lockedPrim = prim;
    s_lockedIndexCount = count;
    GxPrimIndexPtr(count, indices);
}

/// Nothing to release.
void GxPrimUnlockIndexPtr() {}

/// Draws the locked vertices with the locked indices.
void GxPrimDrawElements() {
    // Without this test, count - 1 would wrap to the largest unsigned value.
    if (s_lockedVertexCount == 0) {
        return;
    }
    // The index range covers all locked vertices: 24 of them give 0 to 23. The locked state
    // survives the draw, so a second call draws the same again.
    CGxBatch batch(s_lockedPrim, 0, s_lockedIndexCount, 0, s_lockedVertexCount - 1);
    GxPrimRender(&batch, 1);
}

/// Draws the locked vertices with the given indices.
void GxPrimDrawElements(EGxPrim prim, uint32_t count, const uint16_t* indices) {
    if (s_lockedVertexCount == 0) {
        return;
    }
    // Binds new indices but leaves the remembered primitive and index count alone. Call
    // GxPrimLockIndexPtr again before the next draw without arguments.
    GxPrimIndexPtr(count, indices);
    CGxBatch batch(prim, 0, count, 0, s_lockedVertexCount - 1);
    GxPrimRender(&batch, 1);
}

/// Immediate mode.
void GxPrimBegin(EGxPrim prim) { g_theGxDevicePtr->PrimBegin(prim); }

void GxPrimEnd() { g_theGxDevicePtr->PrimEnd(); }

// Normal, colour and texture coordinates must be set before this call, because the vertex takes
// the values current at that moment.
void GxPrimVertex(const C3Vector& position) { g_theGxDevicePtr->PrimVertex(position); }

void GxPrimTexCoord(uint32_t unit, const C2Vector& coord) { g_theGxDevicePtr->PrimTexCoord(unit, coord); }

// Stays in force for all following vertices until set again, as do the colour and the texture
// coordinates.
void GxPrimNormal(const C3Vector& normal) { g_theGxDevicePtr->PrimNormal(normal); }

void GxPrimColor(const CImVector& color) { g_theGxDevicePtr->PrimColor(color); }

void GxPrimPointSize(float size) { g_theGxDevicePtr->PrimPointSize(size); }

void GxPrimLineWidth(float width) { g_theGxDevicePtr->PrimLineWidth(width); }
