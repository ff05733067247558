// Binary model files: geosets (GEOS) and geoset animations (GEOA).

#include "base/Quarn.h"
#include <cstring>

#include "model/mdl/MDLBinary.h"
#include "model/mdl/MDLReader.h"

namespace {

// A record geoset from its place in the image (its second texture
// coordinates and its colour index are the fast path's alone).
void CopyGeoset(const MDLBINGEOSET& src, MDLGEOSETSECTION& geoset) {
    geoset.m_materialId = src.materialId;
    const C3Vector& c = src.center;
    float r = src.radius;
    geoset.m_bounds.m_boundsRadius = r;
    // The box is derived from the bounding sphere and not from the vertices. Center (1, 2, 3) with
    // radius 2 gives (-1, 0, 1) to (3, 4, 5).
    geoset.m_bounds.m_minimumExtent = C3Vector(c.x - r, c.y - r, c.z - r);
    geoset.m_bounds.m_maximumExtent = C3Vector(c.x + r, c.y + r, c.z + r);
    geoset.m_selectionGroup = src.selectionGroup;
    geoset.m_flags = src.flags;
    uint32_t n = src.numVertices;
    // The per-vertex arrays all get the same length, because entry i in each of them describes the
    // same vertex.
    geoset.m_vertices.SetCount(n);
    geoset.m_normals.SetCount(n);
    geoset.m_boneIndices.SetCount(n);
    geoset.m_boneWeights.SetCount(n);
    geoset.m_texCoordSets.SetCount(1);
    geoset.m_texCoordSets[0].SetCount(n);
    geoset.m_batches.SetCount(src.numBatches);
    geoset.m_indices.SetCount(src.numIndices);
    for (uint32_t i = 0; i < n; ++i) {
        MDLBINVERTEX v;
        src.Vertex(i, &v);
        geoset.m_vertices[i] = v.position;
        // The four weight bytes, and below them the four bone bytes, are copied into one element
        // each with their order in memory unchanged.
        std::memcpy(&geoset.m_boneWeights[i], v.weights, 4);
        std::memcpy(&geoset.m_boneIndices[i], v.bones, 4);
        geoset.m_normals[i] = v.normal;
        geoset.m_texCoordSets[0][i] = v.texCoords[0];
    }
    for (uint32_t i = 0; i < src.numBatches; ++i) {
        geoset.m_batches[i] = src.Batch(i);
    }
    for (uint32_t i = 0; i < src.numIndices; ++i) {
        geoset.m_indices[i] = src.Index(i);
    }
}

}  // namespace

// Replaces any geosets already in the record. The section is read in place from the buffer, whose
// position moves only at the end.
int MDL::ReadBinGeosets(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    data->m_geosets.Clear();
    CMdlBinGeosets geosets;
    // The size is tested against the bytes left before Open is given the pointer, so a size that
    // is too large is refused before the section is read.
    if (size > buf.Bytes() || !geosets.Open(buf.Here(), size)) {
        status.FatalOverran("Geoset", -1);
        return 0;
    }
    data->m_geosets.Reserve(geosets.Count(), 0);
    MDLBINGEOSET geoset;
    while (geosets.Next(&geoset)) {
        CopyGeoset(geoset, *data->m_geosets.New());
    }
    // Moves on by what the geosets took up, which need not be the size passed in.
    buf.Skip(geosets.Used());
    return 1;
}

namespace {

int IReadBinGeosetAnim(CMsgBuffer& buf, MDLGEOSETANIMSECTION& anim, uint32_t& count, CMDLStatus& status) {
    // The fixed part is seven 4-byte values: size, geoset id, alpha, three colour parts and flags.
    // Testing for all 28 bytes at once lets the reads below go unchecked.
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
    // The colour parts are passed in reverse of their file order: 0.1, 0.2, 0.3 in the file become
    // C3Color(0.3, 0.2, 0.1).
    anim.m_color = C3Color(c2, c1, c0);
    anim.m_flags = buf.GetUint();
    // The record's own size includes these 28 bytes, so the count starts there. The key readers
    // below add to the same variable through the capture.
    uint32_t used = 28;
    int ok = ReadBinBlocks(buf, inclusive, used, "GeosetAnim keys", false, status, [&](uint32_t tag) {
        if (tag == QFourCCLE("KGAO")) {
            return ReadBinFloatKeyFrames(anim.m_alphaKeys, buf, used);
        }
        if (tag == QFourCCLE("KGAC")) {
            return ReadBinFloatKeyFrames(anim.m_colorKeys, buf, used);
        }
        // Tells ReadBinBlocks that the tag is neither of the two key tracks handled here.
        return -1;
    });
    if (!ok) {
        return 0;
    }
    // The caller's count moves only when the whole record has been read.
    count += used;
    return 1;
}

}  // namespace

// Adds to the animations already in the record, where ReadBinGeosets clears first. Animations read
// before a failure stay in the record.
int MDL::ReadBinGeosetAnim(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size < 4) {
        status.FatalOverran("GeosetAnim", -1);
        return 0;
    }
    uint32_t hint = buf.GetUint();
    // The stored count only guides the reservation. A record takes at least 28 bytes, so size / 28
    // caps it: with size 60 and a count of 1000, room for 2 is reserved.
    data->m_geosetAnims.Reserve(hint < size / 28 ? hint : size / 28, 0);
    uint32_t used = 4;
    // The section size ends the loop, not the stored count. The count starts at 4 for the word
    // just read.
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
        // A record that runs past the section is an error, so a good section ends with used
        // exactly equal to size.
        if (used > size) {
            status.FatalOverran("GeosetAnim", -1);
            return 0;
        }
    }
    return 1;
}
