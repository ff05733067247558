// The binary model format for model building: the chunk cursor, records
// read through the reader's own chunk decoders, and the geoset chunk decoded
// in place.

#include "base/Quarn.h"
#include "model/mdl/MDLBinary.h"
#include "model/mdl/MDLReader.h"

// A false return leaves both the chunk and the cursor as they were, so a repeated call ends the
// same way. With 20 bytes of image and a first payload of 12, 0 + 8 + 12 = 20 is accepted and m_at
// becomes 20; the next call would need 28 and stops.
bool CMdlChunkCursor::Next(MDLBINCHUNK* chunk) {
    if (m_image == nullptr || m_at + 8 > m_size) {
        return false;
    }
    uint32_t bytes = QLoadU32(m_image + m_at + 4);
    // The sum is taken in 64 bits: a stored size of 0xFFFFFFFF would wrap in 32 bits and pass for
    // a small one.
    if (m_at + 8 + uint64_t(bytes) > m_size) {
        return false;
    }
    chunk->tag = QLoadU32(m_image + m_at);
    chunk->data = m_image + m_at + 8;
    chunk->size = bytes;
    m_at += 8 + uint64_t(bytes);
    return true;
}

// The walk writes each chunk it passes into the caller's chunk, so after a false return that holds
// the last one walked, not a match.
bool MDLBinFindChunk(const uint8_t* image, uint32_t size, uint32_t tag, MDLBINCHUNK* chunk) {
    CMdlChunkCursor cursor(image, size);
    while (cursor.Next(chunk)) {
        if (chunk->tag == tag) {
            return true;
        }
    }
    return false;
}

uint32_t MDLBinChunkCount(const uint8_t* image, uint32_t size, uint32_t tag) {
    MDLBINCHUNK chunk;
    return MDLBinFindChunk(image, size, tag, &chunk) ? MDLBinChunkCount(chunk) : 0;
}

uint32_t MDLBinChunkCount(const MDLBINCHUNK& chunk) { return chunk.size >= 4 ? QLoadU32(chunk.data) : 0; }

// ---------------------------------------------------------------------------
// Records

bool MDLBinReadRecord(const uint8_t* image, uint32_t size, std::initializer_list<uint32_t> tags, MDLDATA* record,
                      CStatus* status, bool* tracksInOrder) {
    auto wanted = [&](uint32_t tag) {
        for (uint32_t t : tags) {
            if (t == tag) {
                return true;
            }
        }
        return false;
    };
    CMDLStatus sink(status);
    MDLBINCHUNK chunk;
    if (!wanted(QFourCCLE("GEOS"))) {
        // Only the count: the animation indexes its geoset animations by it.
        uint32_t geosets = MDLBinChunkCount(image, size, QFourCCLE("GEOS"));
        // The cap keeps a damaged count word from sizing the array: 0x20000 becomes 0x10000.
        record->m_geosets.SetCount(geosets < 0x10000u ? geosets : 0x10000u);
    }
    if (MDLBinFindChunk(image, size, QFourCCLE("VERS"), &chunk) && chunk.size == 4) {
        CMsgBuffer buf(chunk.data, chunk.size);
        MDL::ReadBinVersion(buf, chunk.size, record, sink);
    }
    CMdlChunkCursor cursor(image, size);
    bool ok = true;
    // A failed decoder ends the loop with chunk still on its section, and the report below takes
    // the name from there.
    while (ok && cursor.Next(&chunk)) {
        if (chunk.size == 0 || chunk.tag == QFourCCLE("VERS") || !wanted(chunk.tag)) {
            continue;
        }
        // Each chunk gets a buffer of its own, so the track readers measure their keys against
        // this payload and not against the rest of the image.
        CMsgBuffer buf(chunk.data, chunk.size);
        buf.KeepKeysInImage();
        ok = MDL::CallBinReadHandler(chunk.tag, buf, chunk.size, record, sink) && !buf.Overrun();
        record->m_imageKeyBytes += buf.ImageKeyBytes();
        record->m_imageTracks += buf.ImageTracks();
    }
    // Object ids are resolved once, after the walk, when the objects of all listed chunks are in
    // the record; a failed walk skips it.
    ok = ok && ReadObjectPtrs(record, sink) != 0;
    if (!ok && status->GetHighestSeverity() < STATUS_FATAL) {
        // What the reader only warns of still fails a build.
        const char t[5] = {char(chunk.tag), char(chunk.tag >> 8), char(chunk.tag >> 16), char(chunk.tag >> 24), 0};
        // The low byte of the tag is its first character, so 0x454E4F42 prints as BONE.
        status->Add(STATUS_FATAL, "Damaged %s section.\n", t);
    }
    if (tracksInOrder != nullptr) {
        *tracksInOrder = !sink.tracksOutOfOrder;
    }
    return ok;
}

// GEOS is not in the list, so the record gets only the geoset count.
bool MDLBinReadRecord(const uint8_t* image, uint32_t size, MDLDATA* record, CStatus* status, bool* tracksInOrder) {
    return MDLBinReadRecord(
        image, size,
        {QFourCCLE("VERS"), QFourCCLE("MODL"), QFourCCLE("SEQS"), QFourCCLE("GLBS"), QFourCCLE("MTLS"),
         QFourCCLE("TEXS"), QFourCCLE("TXAN"), QFourCCLE("GEOA"), QFourCCLE("BONE"), QFourCCLE("LITE"),
         QFourCCLE("HELP"), QFourCCLE("ATCH"), QFourCCLE("PREM"), QFourCCLE("PRE2"), QFourCCLE("CAMS"),
         QFourCCLE("EVTS"), QFourCCLE("HTST"), QFourCCLE("RIBB")},
        record, status, tracksInOrder);
}

// ---------------------------------------------------------------------------
// Geosets in place

namespace {

constexpr uint32_t kGeosetHeader = 64;

// Bytes of one geoset's data block: vertices, batches, and the index list
// padded to a multiple of 16 bytes.
uint64_t DataBlockSize(uint32_t vertices, uint32_t batches, uint32_t indices) {
    // Eight 2-byte indices fill 16 bytes, so the index count is rounded up to eights. 4 vertices,
    // 1 batch and 9 indices take 192 + 16 + 32 = 240 bytes.
    return uint64_t(vertices) * MDL_BIN_VERTEX_BYTES + uint64_t(batches) * MDL_BIN_BATCH_BYTES +
           (uint64_t(indices) + 7) / 8 * 16;
}

C3Vector LoadVector(const uint8_t* p) { return C3Vector(QLoadF32(p), QLoadF32(p + 4), QLoadF32(p + 8)); }

}  // namespace

bool CMdlBinGeosets::Open(const uint8_t* payload, uint32_t size) {
    m_count = 0;
    m_next = 0;
    if (size < 4) {
        return false;
    }
    uint32_t count = QLoadU32(payload);
    // All headers must lie inside the payload before Counts reads from them; size - 4 cannot wrap
    // after the test above.
    if (uint64_t(count) * kGeosetHeader > size - 4) {
        return false;
    }
    m_headers = payload + 4;
    m_count = count;
    uint64_t data = 0;
    for (uint32_t g = 0; g < count; ++g) {
        uint32_t v = 0, b = 0, i = 0;
        Counts(g, &v, &b, &i);
        data += DataBlockSize(v, b, i);
    }
    uint64_t used = 4 + uint64_t(count) * kGeosetHeader + data;
    // Fewer bytes than the payload holds are accepted, and Used() tells how many. On failure the
    // count goes back to 0, so Next yields nothing.
    if (used > size) {
        m_count = 0;
        return false;
    }
    m_data = m_headers + uint64_t(count) * kGeosetHeader;
    m_used = uint32_t(used);
    return true;
}

// g is not checked here and must be below the count; Open sets m_headers before its first call.
void CMdlBinGeosets::Counts(uint32_t g, uint32_t* vertices, uint32_t* batches, uint32_t* indices) const {
    const uint8_t* h = m_headers + uint64_t(g) * kGeosetHeader;
    *vertices = QLoadU32(h + 36);
    *batches = QLoadU32(h + 44);
    *indices = QLoadU32(h + 52);
}

bool CMdlBinGeosets::Next(MDLBINGEOSET* geoset) {
    if (m_next >= m_count) {
        return false;
    }
    const uint8_t* h = m_headers + uint64_t(m_next) * kGeosetHeader;
    geoset->materialId = QLoadU32(h);
    geoset->center = LoadVector(h + 4);
    geoset->radius = QLoadF32(h + 16);
    geoset->selectionGroup = QLoadU32(h + 20);
    geoset->colorIndex = QLoadU32(h + 24);
    geoset->flags = QLoadU32(h + 28);
    Counts(m_next, &geoset->numVertices, &geoset->numBatches, &geoset->numIndices);
    geoset->data = m_data;
    // The same formula as in Open, so the walk stays inside the bytes measured there. Blocks have
    // no stored offsets, hence geosets can only be reached in order.
    m_data += DataBlockSize(geoset->numVertices, geoset->numBatches, geoset->numIndices);
    ++m_next;
    return true;
}
