#ifndef MODEL_MDL_MDLBINARY_H
#define MODEL_MDL_MDLBINARY_H

// The binary model format as model building sees it, for model/ alone: the
// one chunk cursor, the reader's chunk decoders run over an image into a
// record (key tracks left in the image), and the geoset chunk decoded in
// place. Every byte layout lives in model/mdl/; the builders never load a
// field of the image themselves.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "base/Bytes.h"
#include "model/MDLTypes.h"

class CStatus;

//                      interface: chunks
// One chunk of an image: its tag, its payload and the payload's size.
struct MDLBINCHUNK {
    uint32_t tag = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Walks the chunks of an image (after its magic) in file order; the walk
// ends at the first chunk that would pass the image's end.
class CMdlChunkCursor {
public:
    CMdlChunkCursor(const uint8_t* image, uint32_t size) : m_image(image), m_size(size) {}
    bool Next(MDLBINCHUNK* chunk);

private:
    const uint8_t* m_image;
    uint32_t m_size;
    uint64_t m_at = 0;
};

// Bytes of the model chunk, of one texture record and of one pivot point.
constexpr uint32_t MDL_BIN_MODEL_BYTES = 373;
constexpr uint32_t MDL_BIN_TEXTURE_BYTES = 268;
constexpr uint32_t MDL_BIN_PIVOT_BYTES = 12;

// The first chunk of `tag`; false when the image has none.
bool MDLBinFindChunk(const uint8_t* image, uint32_t size, uint32_t tag, MDLBINCHUNK* chunk);
// The count word a list chunk begins with; 0 when the chunk is missing or short.
uint32_t MDLBinChunkCount(const uint8_t* image, uint32_t size, uint32_t tag);
uint32_t MDLBinChunkCount(const MDLBINCHUNK& chunk);

//                      interface: records
// Reads the chunks of an image whose tags are listed (the version first,
// wherever it stands, since layouts follow it) into a record, in file order,
// with the reader's decoders; object ids are numbered in reading order and
// resolved. Key tracks stay in the image, which must outlive the record.
// Without the geoset chunk among the tags the record still gets the geoset
// count. A damaged chunk fails the read with a fatal report.
// `tracksInOrder`, when given, tells whether every record held its key
// tracks in their order.
bool MDLBinReadRecord(const uint8_t* image, uint32_t size, std::initializer_list<uint32_t> tags, MDLDATA* record,
                      CStatus* status, bool* tracksInOrder = nullptr);
// The same for every chunk but geosets and collision.
bool MDLBinReadRecord(const uint8_t* image, uint32_t size, MDLDATA* record, CStatus* status,
                      bool* tracksInOrder = nullptr);

//                      interface: key tracks left in the image
// A stored key: its time, then one value, or three with tangents.
inline int32_t MDLBinKeyTime(const uint8_t* key) { return QLoadI32(key); }
// `count` floats of a stored value.
inline void MDLBinKeyFloats(const uint8_t* value, float* out, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = QLoadF32(value + 4 * k);
    }
}
// A stored compressed rotation: its low and high words.
inline void MDLBinKeyQuat(const uint8_t* value, uint32_t* low, uint32_t* high) {
    *low = QLoadU32(value);
    *high = QLoadU32(value + 4);
}
// A stored integer value.
inline uint32_t MDLBinKeyUint(const uint8_t* value) { return QLoadU32(value); }
// `count` stored keys of `keyBytes` each into records laid out as they are
// stored (a 32-bit time, then 32-bit values): on this little-endian host the
// stored bytes are the values, so the keys are one copy.
inline void MDLBinCopyKeys(const uint8_t* keys, uint32_t count, uint32_t keyBytes, uint8_t* out) {
    static_assert(std::endian::native == std::endian::little, "stored keys are little-endian");
    if (count != 0) {
        std::memcpy(out, keys, size_t(count) * keyBytes);
    }
}

//                      interface: geosets in place
// Bytes of a stored vertex and of a stored batch.
constexpr uint32_t MDL_BIN_VERTEX_BYTES = 48;
constexpr uint32_t MDL_BIN_BATCH_BYTES = 16;

// A vertex as the file keeps it.
struct MDLBINVERTEX {
    C3Vector position;
    uint8_t weights[4];
    uint8_t bones[4];
    C3Vector normal;
    C2Vector texCoords[2];
};

// One geoset's header, with its data block still in the image.
struct MDLBINGEOSET {
    uint32_t materialId = 0;
    C3Vector center;
    float radius = 0.0f;
    uint32_t selectionGroup = 0;
    uint32_t colorIndex = 0;
    uint32_t flags = 0;
    uint32_t numVertices = 0;
    uint32_t numBatches = 0;
    uint32_t numIndices = 0;
    const uint8_t* data = nullptr;

    // Decodes vertex v into a record with the members of MDLBINVERTEX
    // (the stored vertex itself, or a builder's own vertex record).
    template <class VERTEX>
    void Vertex(uint32_t v, VERTEX* out) const;
    // Decodes every vertex into `out`, records laid out member for member as
    // MDLBINVERTEX is: on this little-endian host the stored bytes are the
    // values, so the whole list is one copy.
    template <class VERTEX>
    void Vertices(VERTEX* out) const;
    MDLBATCH Batch(uint32_t b) const;
    uint16_t Index(uint32_t i) const;
};

// The geoset chunk: opened whole (every header's counts checked against the
// payload before anything is read from them), then walked geoset by geoset.
template <class VERTEX>
inline void MDLBINGEOSET::Vertex(uint32_t v, VERTEX* out) const {
    const uint8_t* p = data + size_t(v) * MDL_BIN_VERTEX_BYTES;
    out->position = C3Vector(QLoadF32(p), QLoadF32(p + 4), QLoadF32(p + 8));
    std::memcpy(out->weights, p + 12, 4);
    std::memcpy(out->bones, p + 16, 4);
    out->normal = C3Vector(QLoadF32(p + 20), QLoadF32(p + 24), QLoadF32(p + 28));
    out->texCoords[0] = C2Vector(QLoadF32(p + 32), QLoadF32(p + 36));
    out->texCoords[1] = C2Vector(QLoadF32(p + 40), QLoadF32(p + 44));
}

template <class VERTEX>
inline void MDLBINGEOSET::Vertices(VERTEX* out) const {
    static_assert(std::endian::native == std::endian::little, "stored floats are little-endian");
    static_assert(sizeof(VERTEX) == MDL_BIN_VERTEX_BYTES && offsetof(VERTEX, position) == 0 &&
                      offsetof(VERTEX, weights) == 12 && offsetof(VERTEX, bones) == 16 &&
                      offsetof(VERTEX, normal) == 20 && offsetof(VERTEX, texCoords) == 32,
                  "the vertex record is laid out as a stored vertex");
    if (numVertices != 0) {
        std::memcpy(static_cast<void*>(out), data, size_t(numVertices) * MDL_BIN_VERTEX_BYTES);
    }
}

inline MDLBATCH MDLBINGEOSET::Batch(uint32_t b) const {
    const uint8_t* p = data + size_t(numVertices) * MDL_BIN_VERTEX_BYTES + size_t(b) * MDL_BIN_BATCH_BYTES;
    MDLBATCH batch;
    batch.m_primitiveType = QLoadI32(p);
    batch.m_firstIndex = QLoadU32(p + 4);
    batch.m_indexCount = QLoadU16(p + 8);
    batch.m_minVertex = QLoadU16(p + 10);
    batch.m_maxVertex = QLoadU16(p + 12);
    batch.m_reserved = 0;
    return batch;
}

inline uint16_t MDLBINGEOSET::Index(uint32_t i) const {
    return QLoadU16(data + size_t(numVertices) * MDL_BIN_VERTEX_BYTES + size_t(numBatches) * MDL_BIN_BATCH_BYTES +
                    size_t(i) * 2);
}

class CMdlBinGeosets {
public:
    // False for a payload that cannot hold its geosets.
    bool Open(const uint8_t* payload, uint32_t size);
    uint32_t Count() const { return m_count; }
    // Bytes of the chunk the geosets take, headers and data blocks.
    uint32_t Used() const { return m_used; }
    // Each header's counts in turn, before any data is read.
    void Counts(uint32_t g, uint32_t* vertices, uint32_t* batches, uint32_t* indices) const;
    // The next geoset; false after the last.
    bool Next(MDLBINGEOSET* geoset);

private:
    const uint8_t* m_headers = nullptr;
    const uint8_t* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_used = 0;
    uint32_t m_next = 0;
};

#endif
