// Binary model files: geosets (GEOS) and geoset animations (GEOA).

#include "base/Quarn.h"
#include "model/mdl/MDLReader.h"

namespace {

struct GeosetCounts {
    uint32_t vertices;
    uint32_t batches;
    uint32_t indices;
};

// Bytes of one geoset's data block: vertices, batches, indices and the
// padding of the index list to a multiple of 16 bytes.
uint64_t DataBlockSize(const GeosetCounts& c) {
    uint64_t indices = (uint64_t(c.indices) + 7) / 8 * 8;
    return uint64_t(c.vertices) * 48 + uint64_t(c.batches) * 16 + indices * 2;
}

void ReadBinGeosetHeader(CMsgBuffer& buf, MDLGEOSETSECTION& geoset, GeosetCounts& counts) {
    geoset.m_materialId = buf.GetUint();
    C3Vector center = GetVector(buf);
    float radius = buf.GetFloat();
    geoset.m_bounds.m_boundsRadius = radius;
    geoset.m_bounds.m_minimumExtent = C3Vector(center.x - radius, center.y - radius, center.z - radius);
    geoset.m_bounds.m_maximumExtent = C3Vector(center.x + radius, center.y + radius, center.z + radius);
    geoset.m_selectionGroup = buf.GetUint();
    buf.GetUint();  // colour index, kept by the fast path only
    geoset.m_flags = buf.GetUint();
    buf.GetUint();
    counts.vertices = buf.GetUint();
    buf.GetUint();
    counts.batches = buf.GetUint();
    buf.GetUint();
    counts.indices = buf.GetUint();
    buf.GetUint();
    buf.GetUint();
}

void SizeGeoset(MDLGEOSETSECTION& geoset, const GeosetCounts& c) {
    geoset.m_vertices.SetCount(c.vertices);
    geoset.m_normals.SetCount(c.vertices);
    geoset.m_boneIndices.SetCount(c.vertices);
    geoset.m_boneWeights.SetCount(c.vertices);
    geoset.m_texCoordSets.SetCount(1);
    geoset.m_texCoordSets[0].SetCount(c.vertices);
    geoset.m_batches.SetCount(c.batches);
    geoset.m_indices.SetCount(c.indices);
}

void ReadBinGeosetData(CMsgBuffer& buf, MDLGEOSETSECTION& geoset, const GeosetCounts& c) {
    C2Vector* uv = geoset.m_texCoordSets[0].Ptr();
    for (uint32_t i = 0; i < c.vertices; ++i) {
        geoset.m_vertices[i] = GetVector(buf);
        buf.GetData(&geoset.m_boneWeights[i], 4);
        buf.GetData(&geoset.m_boneIndices[i], 4);
        geoset.m_normals[i] = GetVector(buf);
        uv[i].x = buf.GetFloat();
        uv[i].y = buf.GetFloat();
        buf.GetFloat();
        buf.GetFloat();
    }
    for (uint32_t i = 0; i < c.batches; ++i) {
        MDLBATCH& batch = geoset.m_batches[i];
        batch.m_primitiveType = buf.GetInt();
        batch.m_firstIndex = buf.GetUint();
        batch.m_indexCount = buf.GetWord();
        batch.m_minVertex = buf.GetWord();
        batch.m_maxVertex = buf.GetWord();
        buf.GetWord();
        batch.m_reserved = 0;
    }
    for (uint32_t i = 0; i < c.indices; ++i) {
        geoset.m_indices[i] = buf.GetWord();
    }
    for (uint32_t i = c.indices; i % 8 != 0; ++i) {
        buf.GetWord();
    }
}

}  // namespace

int MDL::ReadBinGeosets(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size < 4) {
        status.FatalOverran("Geoset", -1);
        return 0;
    }
    const uint8_t* start = buf.Here();
    uint32_t count = buf.GetUint();
    data->m_geosets.Clear();
    if (uint64_t(count) * 64 > size - 4) {
        status.FatalOverran("Geoset", -1);
        return 0;
    }
    // Every header's counts are checked against the chunk before anything is
    // sized from them.
    TQGrowableArray<GeosetCounts> counts;
    counts.SetCount(count);
    uint64_t dataBytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* header = start + 4 + 64 * i;
        counts[i] = {QLoadU32(header + 36), QLoadU32(header + 44), QLoadU32(header + 52)};
        dataBytes += DataBlockSize(counts[i]);
    }
    if (4 + uint64_t(count) * 64 + dataBytes > size) {
        status.FatalOverran("Geoset", -1);
        return 0;
    }
    data->m_geosets.Reserve(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        MDLGEOSETSECTION* geoset = data->m_geosets.New();
        GeosetCounts ignored;
        ReadBinGeosetHeader(buf, *geoset, ignored);
        SizeGeoset(*geoset, counts[i]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        ReadBinGeosetData(buf, data->m_geosets[i], counts[i]);
    }
    return buf.Overrun() ? 0 : 1;
}

namespace {

int IReadBinGeosetAnim(CMsgBuffer& buf, MDLGEOSETANIMSECTION& anim, uint32_t& count,
                       CMDLStatus& status) {
    if (buf.Bytes() < 28) {
        buf.MarkOverrun();
        status.FatalOverran("GeosetAnim keys", -1);
        return 0;
    }
    uint32_t inclusive = buf.GetUint();
    anim.m_geosetId = buf.GetUint();
    anim.m_alpha = buf.GetFloat();
    float c0 = buf.GetFloat();
    float c1 = buf.GetFloat();
    float c2 = buf.GetFloat();
    anim.m_color = C3Color(c2, c1, c0);
    anim.m_flags = buf.GetUint();
    uint32_t used = 28;
    int ok = ReadBinBlocks(buf, inclusive, used, "GeosetAnim keys", false, status, [&](uint32_t tag) {
        if (tag == QFourCCLE("KGAO")) {
            return ReadBinFloatKeyFrames(anim.m_alphaKeys, buf, used);
        }
        if (tag == QFourCCLE("KGAC")) {
            return ReadBinFloatKeyFrames(anim.m_colorKeys, buf, used);
        }
        return -1;
    });
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

}  // namespace

int MDL::ReadBinGeosetAnim(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size < 4) {
        status.FatalOverran("GeosetAnim", -1);
        return 0;
    }
    uint32_t hint = buf.GetUint();
    data->m_geosetAnims.Reserve(hint < size / 28 ? hint : size / 28, 0);
    uint32_t used = 4;
    while (used < size) {
        MDLGEOSETANIMSECTION* anim = data->m_geosetAnims.New();
        if (anim == nullptr) {
            status.FatalFlunked("GeosetAnim", -1);
            return 0;
        }
        if (!IReadBinGeosetAnim(buf, *anim, used, status)) {
            status.Add(STATUS_ERROR, "Error reading Geoset anim section.\n");
            return 0;
        }
        if (used > size) {
            status.FatalOverran("GeosetAnim", -1);
            return 0;
        }
    }
    return 1;
}
