#ifndef MAP_MAPFORMAT_H
#define MAP_MAPFORMAT_H

// The map's file records: chunk tags, the whole-map tile entry, the tile
// file's chunk index, placements, layers and the chunk header, with their
// byte offsets. Files are little-endian; a tag is four characters stored as a
// little-endian word (MVER is the bytes R, E, V, M). Records are read and
// written only through the byte helpers: nothing here is cast onto a buffer.

#include <cstdint>

#include "base/Bytes.h"

// A four-character tag as the number a file stores little-endian.
namespace MapTags {
constexpr uint32_t MVER = QFourCC("MVER");
constexpr uint32_t MPHD = QFourCC("MPHD");
constexpr uint32_t MAIN = QFourCC("MAIN");
constexpr uint32_t MWMO = QFourCC("MWMO");
constexpr uint32_t MODF = QFourCC("MODF");
constexpr uint32_t MHDR = QFourCC("MHDR");
constexpr uint32_t MCIN = QFourCC("MCIN");
constexpr uint32_t MTEX = QFourCC("MTEX");
constexpr uint32_t MMDX = QFourCC("MMDX");
constexpr uint32_t MMID = QFourCC("MMID");
constexpr uint32_t MWID = QFourCC("MWID");
constexpr uint32_t MDDF = QFourCC("MDDF");
constexpr uint32_t MCNK = QFourCC("MCNK");
constexpr uint32_t MCVT = QFourCC("MCVT");
constexpr uint32_t MCNR = QFourCC("MCNR");
constexpr uint32_t MCLY = QFourCC("MCLY");
constexpr uint32_t MCRF = QFourCC("MCRF");
constexpr uint32_t MCSH = QFourCC("MCSH");
constexpr uint32_t MCAL = QFourCC("MCAL");
constexpr uint32_t MCLQ = QFourCC("MCLQ");
constexpr uint32_t MCSE = QFourCC("MCSE");
constexpr uint32_t MAOF = QFourCC("MAOF");
constexpr uint32_t MARE = QFourCC("MARE");
}  // namespace MapTags

// One chunk of a file image: its tag, the payload size its header declares,
// the offset of its header, and how many bytes of the image follow the
// header (`room`). A chunk is whole when its payload fits the image.
struct MapChunkRef {
    uint32_t tag = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    const uint8_t* data = nullptr;
    uint32_t room = 0;

    bool Whole() const { return size <= room; }
    // The payload bytes the image holds: the declared size, cut at its end.
    uint32_t Avail() const { return size < room ? size : room; }
};

// How the chunk expected at the cursor was found.
enum MAPCHUNKFOUND {
    MAPCHUNK_FOUND,      // the tag asked for, whole
    MAPCHUNK_END,        // no chunk header left in the image
    MAPCHUNK_OTHER_TAG,  // a header of another tag
    MAPCHUNK_OVERRUN,    // the tag asked for, its payload past the image end
};

// The one walk over the chunks of a map file image (tag and size, both
// little-endian words, then the payload). Tile files name their chunks by
// offset (At); map-object and whole-map files lay them end to end (Next,
// Expect, Find). Nothing is read outside the image.
class MapChunkCursor {
public:
    //                  interface
    MapChunkCursor(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

    // The chunk whose header lies at `offset`; false when the header does
    // not fit the image. The payload may still overrun: see Whole().
    bool At(uint32_t offset, MapChunkRef& out) const;
    // The whole chunk at the cursor, of any tag, and moves past it; false
    // at the end or on a chunk that overruns (the cursor stays).
    bool Next(MapChunkRef& out);
    // The chunk at the cursor when it carries `tag` and is whole, and
    // moves past it; otherwise the cursor stays.
    MAPCHUNKFOUND Expect(uint32_t tag, MapChunkRef& out);
    // Walks from the cursor to the first chunk of `tag` and moves past it;
    // false at the end or on a chunk that overruns before it.
    bool Find(uint32_t tag, MapChunkRef& out);
    void Seek(uint32_t pos) { m_pos = pos; }
    uint32_t Pos() const { return m_pos; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_pos = 0;
};

// A tag as four printable characters for reports ('?' for any other byte).
struct MapTagText {
    explicit MapTagText(uint32_t tag) {
        for (int i = 0; i < 4; ++i) {
            char c = char(tag >> (24 - 8 * i));
            text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        text[4] = 0;
    }
    char text[5];
};

inline bool MapChunkCursor::At(uint32_t offset, MapChunkRef& out) const {
    if (offset > m_size || m_size - offset < 8) {
        return false;
    }
    out.tag = QLoadU32(m_data + offset);
    out.size = QLoadU32(m_data + offset + 4);
    out.offset = offset;
    out.data = m_data + offset + 8;
    out.room = m_size - offset - 8;
    return true;
}

inline bool MapChunkCursor::Next(MapChunkRef& out) {
    if (!At(m_pos, out) || !out.Whole()) {
        return false;
    }
    m_pos += 8 + out.size;
    return true;
}

inline MAPCHUNKFOUND MapChunkCursor::Expect(uint32_t tag, MapChunkRef& out) {
    if (!At(m_pos, out)) {
        return MAPCHUNK_END;
    }
    if (out.tag != tag) {
        return MAPCHUNK_OTHER_TAG;
    }
    if (!out.Whole()) {
        return MAPCHUNK_OVERRUN;
    }
    m_pos += 8 + out.size;
    return MAPCHUNK_FOUND;
}

inline bool MapChunkCursor::Find(uint32_t tag, MapChunkRef& out) {
    while (Next(out)) {
        if (out.tag == tag) {
            return true;
        }
    }
    return false;
}

// Map geometry, in yards (Z up). Indices grow as coordinates fall.
constexpr float MAP_CENTER = 17066.666f;      // 32 tiles
constexpr float MAP_TILE_SIZE = 533.33333f;   // 1600 / 3
constexpr float MAP_CHUNK_SIZE = 33.333332f;  // 100 / 3
constexpr float MAP_CELL_SIZE = 4.1666665f;   // 25 / 6
constexpr float MAP_CHUNK_SCALE = 0.03f;      // chunks per yard
constexpr int32_t MAP_TILES = 64;
constexpr int32_t MAP_CHUNKS = 1024;
constexpr uint32_t MAP_CHUNK_VERTS = 145;  // 9 x 9 outer + 8 x 8 inner

constexpr uint32_t MAP_CHUNK_HEADER = 8;   // tag, size
constexpr uint32_t MAP_AREAINFO_SIZE = 8;  // flags, read slot
constexpr uint32_t MAP_MAIN_SIZE = 4096 * MAP_AREAINFO_SIZE;
constexpr uint32_t MAP_MPHD_SIZE = 32;

// SMChunkInfo (MCIN entry, 16 bytes): MCNK offset from the file start, MCNK
// size, run-time flags (bit 0: converted), reserved.
constexpr uint32_t SMCHUNKINFO_SIZE = 16;
// SMDoodadDef (36 bytes): name index, unique id, position (a, b, c), rotation
// in degrees, u16 scale (1024 = 1), u16 flags.
constexpr uint32_t SMDOODADDEF_SIZE = 36;
// SMMapObjDef (64 bytes): name index, unique id, position, rotation, extents
// min (a, b, c) and max (a, b, c), u16 flags, doodad set, name set, pad.
constexpr uint32_t SMMAPOBJDEF_SIZE = 64;
// SMLayer (16 bytes): texture index, flags, alpha offset, u16 effect id, pad.
constexpr uint32_t SMLAYER_SIZE = 16;
// The MCNK header (128 bytes after the MCNK chunk header).
constexpr uint32_t SMCHUNK_SIZE = 128;

// Field offsets of the MCNK header.
namespace SMChunkOfs {
constexpr uint32_t flags = 0, indexX = 4, indexY = 8, nLayers = 12, nDoodadRefs = 16, heightOffset = 20,
                   normalOffset = 24, layerOffset = 28, refOffset = 32, alphaOffset = 36, alphaSize = 40,
                   shadowOffset = 44, shadowSize = 48, areaId = 52, nMapObjRefs = 56, holes = 60, layerMap = 64,
                   noDetailMap = 80, soundOffset = 88, nSoundEmitters = 92, liquidOffset = 96, liquidSize = 100,
                   position = 104;
}

// Layer flags.
constexpr uint32_t MAPLAYER_ANIM_DIR_MASK = 0x7;
constexpr uint32_t MAPLAYER_ANIM_SPEED_SHIFT = 3;
constexpr uint32_t MAPLAYER_ANIMATED = 0x40;
constexpr uint32_t MAPLAYER_UNLIT = 0x80;
constexpr uint32_t MAPLAYER_ALPHAMAP = 0x100;

// Chunk header flags.
constexpr uint32_t MAPCHUNK_HAS_SHADOW = 0x1;
constexpr uint32_t MAPCHUNK_LIQUID_MASK = 0x3C;  // bits 2 to 5: liquid kinds 0 to 3

constexpr uint32_t MAP_ALPHAMAP_BYTES = 2048;  // 64 x 64 four-bit values
constexpr uint32_t MAP_SHADOWMAP_BYTES = 512;  // 64 x 64 bits
constexpr uint32_t MAP_NORMALS_BYTES = 435;    // 145 x 3 signed bytes

// The liquid sub-chunk (MCLQ) of one kind: two floats (min, max height), 9 x 9
// vertices of 8 bytes, 8 x 8 tile bytes, u32 flow count, two flow records of
// 40 bytes.
constexpr uint32_t SMLIQUID_VERT_SIZE = 8;
constexpr uint32_t SMLIQUID_SIZE = 8 + 81 * SMLIQUID_VERT_SIZE + 64 + 4 + 2 * 40;

#endif
