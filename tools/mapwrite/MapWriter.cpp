// Writes the whole-map, low-resolution and tile files of a described map.

#include "tools/mapwrite/MapWriter.h"

#include "base/Bytes.h"
#include "tools/ztx/ZtxWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Turns a text description of a map into the bytes of its map files, and into simple textures to
// go with them. MapDescParse fills the description, the MapWrite functions sample its closed-form
// surface at the grid points each format needs, and MapWriteAll stores the results. All binary
// output goes through one growing buffer, in which chunk sizes and offsets are written as zero
// first and patched once known. Throughout, tile and chunk rows run towards smaller X and columns
// towards smaller Y, so a row index gives an X and a column index a Y.
constexpr float kCenter = 17066.666f;
// The three lengths depend on each other: 8 cells make a chunk, 16 chunks a tile of about 533.33,
// and 32 tiles reach from the map's corner at kCenter to the world origin.
constexpr float kChunk = 33.333332f;
constexpr float kCell = 4.1666665f;

// Byte buffer that stores numbers with the lowest byte first, whatever the host's order. Positions
// are kept as offsets, not pointers, because the vector may move as it grows.
struct Out {
    std::vector<uint8_t> b;
    uint32_t Pos() const { return uint32_t(b.size()); }
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Bytes(const void* p, size_t n) {
        const uint8_t* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void Zero(size_t n) { b.insert(b.end(), n, 0); }
    // Overwrites four bytes that are already in the buffer; it never extends it, so the space must
    // have been written before, usually as zeros.
    void Put32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = uint8_t(v >> (8 * i));
        }
    }
    // Starts a chunk; returns the header's offset for End.
    uint32_t Begin(const char (&tag)[5]) {
        uint32_t at = Pos();
        U32(QFourCC(tag));
        U32(0);
        return at;
    }
    // The size leaves out the 8 bytes of tag and size. A chunk begun at 0 that holds one U32 ends
    // at 12, so 12 - 0 - 8 = 4 is stored. Chunks may nest as long as the inner one is ended first.
    void End(uint32_t at) { Put32(at + 4, Pos() - at - 8); }
};

// The full height applies at the centre and about 37% of it at one radius. The radius must not be
// zero; MapDescParse accepts only positive ones.
float Gauss(const MapHill& h, float x, float y) {
    float dx = x - h.x, dy = y - h.y;
    return h.height * std::exp(-(dx * dx + dy * dy) / (h.radius * h.radius));
}

// A channel's sink at a point, and the vector from the segment's nearest
// point to it.
float Channel(const MapChannel& c, float x, float y, float* dx, float* dy) {
    float sx = c.x1 - c.x0, sy = c.y1 - c.y0;
    float len2 = sx * sx + sy * sy;
    // t is the nearest point's place along the segment, held to 0..1 so that the ends are rounded
    // off. A segment of no length takes t = 0, which avoids dividing by zero and digs a round pit.
    float t = len2 > 0.0f ? std::clamp(((x - c.x0) * sx + (y - c.y0) * sy) / len2, 0.0f, 1.0f) : 0.0f;
    *dx = x - (c.x0 + t * sx);
    *dy = y - (c.y0 + t * sy);
    return c.depth * std::exp(-(*dx * *dx + *dy * *dy) / (c.width * c.width));
}

// The first matching hole wins. Without a match the mask is left as it was, so the caller has to
// preset it.
bool ChunkHasHole(const MapDesc& d, int32_t tx, int32_t ty, int32_t cx, int32_t cy, uint16_t* mask) {
    for (const MapHole& h : d.holes) {
        if (h.tileX == tx && h.tileY == ty && h.chunkX == cx && h.chunkY == cy) {
            *mask = h.mask;
            return true;
        }
    }
    return false;
}

// Liquid of a chunk (global column, row) of one kind.
const MapWater* ChunkWater(const MapDesc& d, int32_t col, int32_t row, bool ocean) {
    for (const MapWater& w : d.waters) {
        if (w.ocean == ocean && col >= w.minCol && col <= w.maxCol && row >= w.minRow && row <= w.maxRow) {
            return &w;
        }
    }
    return nullptr;
}

// Appends one liquid block of 804 bytes: 8 for the two levels, 81 vertices of 8 bytes, 64 cell
// bytes and 84 zero bytes. A chunk with both kinds holds two such blocks in a row.
void WriteLiquid(Out& o, const MapDesc& d, const MapWater& w, float px, float py) {
    o.F32(w.level);
    o.F32(w.level);
    for (int r = 0; r < 9; ++r) {
        for (int c = 0; c < 9; ++c) {
            float x = px - float(r) * kCell, y = py - float(c) * kCell;
            // Depth is stored in eighths and clamped to a byte: a level of 10 over ground at 7
            // gives 24, and anything deeper than 31.875 gives 255. Ground above the level gives 0.
            float depth = std::clamp((w.level - MapDescHeight(d, x, y)) * 8.0f, 0.0f, 255.0f);
            o.U8(uint8_t(depth));
            o.U8(0);
            o.U8(0);
            o.U8(0);
            o.F32(w.level);
        }
    }
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            float x = px - (float(r) + 0.5f) * kCell, y = py - (float(c) + 0.5f) * kCell;
            // The cell is judged at its centre with a margin of 2, so cells whose ground rises
            // slightly above the level still carry liquid along the shore. Other cells get 0x0F.
            bool wet = MapDescHeight(d, x, y) < w.level + 2.0f;
            o.U8(wet ? uint8_t(w.ocean ? 1 : 4) : uint8_t(0x0F));
        }
    }
    o.U32(0);
    o.Zero(80);
}

// One MCNK chunk; refs are indices into the tile's MDDF, then the last
// nMapObjRefs of them into its MODF.
void WriteChunk(Out& o, const MapDesc& d, int32_t tx, int32_t ty, int32_t cx, int32_t cy,
                const std::vector<uint32_t>& refs, uint32_t nMapObjRefs) {
    // Chunk indices over the whole map. Tile row 32 with cy 0 gives row 512, and 512 * 33.333332
    // brings px to about 0, the world origin.
    int32_t col = tx * 16 + cx, row = ty * 16 + cy;
    float px = kCenter - kChunk * float(row);
    float py = kCenter - kChunk * float(col);
    uint32_t start = o.Begin("MCNK");
    uint32_t h = o.Pos();
    o.Zero(128);
    // Offsets in the header count from the chunk's tag, not from the header data that begins 8
    // bytes later.
    auto rel = [&](uint32_t at) { return at - start; };
    const MapWater* river = ChunkWater(d, col, row, false);
    const MapWater* ocean = ChunkWater(d, col, row, true);
    uint16_t holes = 0;
    // The return value is not needed: holes keeps its preset 0 when the chunk has none.
    ChunkHasHole(d, tx, ty, cx, cy, &holes);
    uint32_t nLayers = uint32_t(std::min<size_t>(4, d.textures.size()));
    uint32_t flags = (d.shadows ? 1u : 0u) | (river ? 0x4u : 0u) | (ocean ? 0x8u : 0u);

    std::vector<uint32_t> ofs(9, 0);
    // MCVT heights relative to the corner vertex.
    float baseZ = MapDescHeight(d, px, py);
    ofs[0] = rel(o.Pos());
    uint32_t sub = o.Begin("MCVT");
    // 17 rows alternate between 9 corner vertices and 8 cell centres, 9 * 9 + 8 * 8 = 145 values
    // in all. Row 3, for example, has rr = 1 and is an inner row, so it lies 1.5 cells from the
    // corner.
    for (int r = 0; r < 17; ++r) {
        int rr = r / 2;
        bool inner = (r & 1) != 0;
        for (int c = 0; c < (inner ? 8 : 9); ++c) {
            float fr = inner ? rr + 0.5f : float(rr);
            float fc = inner ? c + 0.5f : float(c);
            o.F32(MapDescHeight(d, px - fr * kCell, py - fc * kCell) - baseZ);
        }
    }
    o.End(sub);
    ofs[1] = rel(o.Pos());
    sub = o.Begin("MCNR");
    // Visits the vertices in the same order as the heights, so that normal n belongs to height n.
    // The unit components are scaled to signed bytes from -127 to 127.
    for (int r = 0; r < 17; ++r) {
        int rr = r / 2;
        bool inner = (r & 1) != 0;
        for (int c = 0; c < (inner ? 8 : 9); ++c) {
            float fr = inner ? rr + 0.5f : float(rr);
            float fc = inner ? c + 0.5f : float(c);
            float n[3];
            MapDescNormal(d, px - fr * kCell, py - fc * kCell, n);
            for (float v : n) {
                o.U8(uint8_t(int8_t(std::lround(v * 127.0f))));
            }
        }
    }
    // 145 normals of 3 bytes make 435; the 13 zeros bring the data to 448 and are counted in the
    // size, because End follows them.
    o.Zero(13);
    o.End(sub);
    ofs[2] = rel(o.Pos());
    sub = o.Begin("MCLY");
    // Layer i uses texture i. Only layers above 0 have an alpha map, so their offsets start one
    // layer late: layer 1 is at 0, layer 3 at 4096.
    for (uint32_t i = 0; i < nLayers; ++i) {
        o.U32(i);
        o.U32(i > 0 ? 0x100u : 0u);
        o.U32(i > 0 ? (i - 1) * 2048 : 0);
        o.U16(0xFFFF);
        o.U16(0);
    }
    o.End(sub);
    ofs[3] = rel(o.Pos());
    sub = o.Begin("MCRF");
    for (uint32_t r : refs) {
        o.U32(r);
    }
    o.End(sub);
    ofs[4] = rel(o.Pos());
    sub = o.Begin("MCSH");
    // One bit per texel, 64 rows of 8 bytes, the lowest bit being the first column. Texels are
    // sampled at their centres. With shadows off the 512 bytes are still written, all zero.
    for (int y = 0; y < 64; ++y) {
        for (int xb = 0; xb < 8; ++xb) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                int x = xb * 8 + bit;
                float wx = px - (float(y) + 0.5f) * (kChunk / 64.0f);
                float wy = py - (float(x) + 0.5f) * (kChunk / 64.0f);
                if (d.shadows && MapDescShadow(d, wx, wy)) {
                    bits |= uint8_t(1u << bit);
                }
            }
            o.U8(bits);
        }
    }
    o.End(sub);
    ofs[5] = rel(o.Pos());
    sub = o.Begin("MCAL");
    for (uint32_t layer = 1; layer < nLayers; ++layer) {
        for (int y = 0; y < 64; ++y) {
            // Two texels share a byte, the earlier column in the low half, so a layer takes 64 *
            // 32 = 2048 bytes. This relies on MapDescAlpha staying within 0 to 15; a larger value
            // would spill into the neighbour.
            for (int x = 0; x < 64; x += 2) {
                float wx = px - (float(y) + 0.5f) * (kChunk / 64.0f);
                uint8_t lo = uint8_t(MapDescAlpha(d, layer, wx, py - (float(x) + 0.5f) * (kChunk / 64.0f)));
                uint8_t hi = uint8_t(MapDescAlpha(d, layer, wx, py - (float(x) + 1.5f) * (kChunk / 64.0f)));
                o.U8(uint8_t(lo | (hi << 4)));
            }
        }
    }
    o.End(sub);
    ofs[6] = rel(o.Pos());
    sub = o.Begin("MCLQ");
    // The river block comes before the ocean block. With neither, the chunk is still written, with
    // a size of 0.
    if (river) {
        WriteLiquid(o, d, *river, px, py);
    }
    if (ocean) {
        WriteLiquid(o, d, *ocean, px, py);
    }
    // Has to be taken before anything else is appended; it is the same size that End stores,
    // without the 8-byte chunk header.
    uint32_t liquidSize = o.Pos() - sub - 8;
    o.End(sub);
    ofs[7] = rel(o.Pos());
    sub = o.Begin("MCSE");
    for (uint32_t i = 0; i < d.soundEmitters; ++i) {
        o.U32(i + 1);
        // Combines column and row into one number per chunk. Rows stay below 1024 on a 64-tile
        // map, so two chunks never share it; the emitters within one chunk do. Each emitter takes
        // 52 bytes.
        o.U32(uint32_t(col * 1024 + row));
        o.Zero(44);
    }
    o.End(sub);
    // Closes the outer chunk after its last sub-chunk, so its size covers the 128-byte header and
    // everything up to here.
    o.End(start);

    // Field numbers are byte offsets within the 128 reserved bytes. Fields not set here stay zero.
    auto hdr = [&](uint32_t field, uint32_t v) { o.Put32(h + field, v); };
    hdr(0, flags);
    hdr(4, uint32_t(cx));
    hdr(8, uint32_t(cy));
    hdr(12, nLayers);
    // Doodads and map objects are counted apart, and a reader splits the shared reference list by
    // these two counts.
    hdr(16, uint32_t(refs.size()) - nMapObjRefs);
    hdr(20, ofs[0]);
    hdr(24, ofs[1]);
    hdr(28, ofs[2]);
    hdr(32, ofs[3]);
    // The header names the alpha maps before the shadow map, the reverse of their order in the
    // body, hence ofs[5] here and ofs[4] at 44.
    hdr(36, ofs[5]);
    hdr(40, nLayers > 1 ? (nLayers - 1) * 2048 : 0);
    hdr(44, ofs[4]);
    hdr(48, 512);
    hdr(52, d.areaId);
    hdr(56, nMapObjRefs);
    // Written as two single bytes because the mask is 16 bits wide and Put32 would cover four.
    o.b[h + 60] = uint8_t(holes);
    o.b[h + 61] = uint8_t(holes >> 8);
    // 0xE4 is 11 10 01 00 in binary. With two bits per cell and the lowest pair first it reads 0,
    // 1, 2, 3; two such bytes make a row of 8 cells.
    for (int i = 0; i < 8; ++i) {
        o.b[h + 64 + 2 * i] = uint8_t(0xE4);  // cells use layers 0, 1, 2, 3 left to right
        o.b[h + 64 + 2 * i + 1] = uint8_t(0xE4);
    }
    hdr(88, ofs[7]);
    hdr(92, d.soundEmitters);
    hdr(96, ofs[6]);
    hdr(100, liquidSize);
    uint32_t pos = h + 104;
    float corner[3] = {px, py, baseZ};
    for (float f : corner) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        o.Put32(pos, v);
        pos += 4;
    }
}

// The placements (doodads or map objects) whose position lies on the tile with the given corner.
template <class T>
std::vector<const T*> InTile(const std::vector<T>& all, float cornerX, float cornerY) {
    std::vector<const T*> inside;
    for (const T& p : all) {
        if (p.x <= cornerX && p.x > cornerX - 16 * kChunk && p.y <= cornerY && p.y > cornerY - 16 * kChunk) {
            inside.push_back(&p);
        }
    }
    return inside;
}

// A chunk of the placements' names, each with its terminator; returns each name's offset in it.
template <class T>
std::vector<uint32_t> WriteNames(Out& o, const char (&tag)[5], const std::vector<const T*>& placed) {
    uint32_t c = o.Begin(tag);
    std::vector<uint32_t> nameOfs;
    uint32_t namesStart = o.Pos();
    for (const T* p : placed) {
        nameOfs.push_back(o.Pos() - namesStart);
        o.Bytes(p->name.c_str(), p->name.size() + 1);
    }
    o.End(c);
    return nameOfs;
}

void WriteNameOffsets(Out& o, const char (&tag)[5], const std::vector<uint32_t>& nameOfs) {
    uint32_t c = o.Begin(tag);
    for (uint32_t v : nameOfs) {
        o.U32(v);
    }
    o.End(c);
}

}  // namespace

// Hills add and channels subtract, and overlapping ones simply sum. The plane equals the base at
// the map's corner, where both coordinates are kCenter. The vector that Channel returns is needed
// only for normals.
float MapDescHeight(const MapDesc& d, float x, float y) {
    float z = d.base + d.slopeX * (kCenter - x) + d.slopeY * (kCenter - y);
    for (const MapHill& h : d.hills) {
        z += Gauss(h, x, y);
    }
    for (const MapChannel& c : d.channels) {
        float dx = 0.0f, dy = 0.0f;
        z -= Channel(c, x, y, &dx, &dy);
    }
    return z;
}

// Sums the exact slopes of the terms in MapDescHeight, so the two functions must change together.
// The plane's slopes are negated because its height grows as x and y fall.
void MapDescNormal(const MapDesc& d, float x, float y, float out[3]) {
    float dzdx = -d.slopeX, dzdy = -d.slopeY;
    for (const MapHill& h : d.hills) {
        float g = Gauss(h, x, y);
        dzdx += g * (-2.0f * (x - h.x) / (h.radius * h.radius));
        dzdy += g * (-2.0f * (y - h.y) / (h.radius * h.radius));
    }
    // The squared distance from a segment grows by 2 (p - q) whichever
    // point q of it is nearest.
    for (const MapChannel& c : d.channels) {
        float dx = 0.0f, dy = 0.0f;
        float g = Channel(c, x, y, &dx, &dy);
        // The sign is plus, unlike for hills, because the channel's sink is subtracted from the
        // height.
        dzdx += g * (2.0f * dx / (c.width * c.width));
        dzdy += g * (2.0f * dy / (c.width * c.width));
    }
    // The normal is (-dz/dx, -dz/dy, 1) scaled to length 1. The added 1 keeps len at 1 or more, so
    // the division always works and z stays positive; flat ground gives (0, 0, 1).
    float len = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0f);
    out[0] = -dzdx / len;
    out[1] = -dzdy / len;
    out[2] = 1.0f / len;
}

uint32_t MapDescAlpha(const MapDesc& d, uint32_t layer, float x, float y) {
    // Height above the base, so the plane's slope counts along with the hills.
    float z = MapDescHeight(d, x, y) - d.base;
    switch (layer) {
        case 1: {  // rock on the hill's upper part
            // Fades in between 10 and 30 above the base: at 20, t is 0.5, and 7.5 rounds to 8.
            float t = std::clamp((z - 10.0f) / 20.0f, 0.0f, 1.0f);
            return uint32_t(std::lround(t * 15.0f));
        }
        case 2: {  // broad diagonal bands
            // The bands repeat about every 314 units of x + y, each with a strong core of 15 and
            // weaker edges of 8.
            float s = std::sin((x + y) * 0.02f);
            return s > 0.6f ? 15u : s > 0.2f ? 8u : 0u;
        }
        case 3: {  // dirt patches on a 40-yard checker
            // floor keeps the squares the same size across zero, and the mask with 3 works for
            // negative sums too: -4 gives 0 and is painted. One diagonal of squares in four gets
            // 12.
            int32_t cx = int32_t(std::floor(x / 40.0f)), cy = int32_t(std::floor(y / 40.0f));
            return ((cx + cy) & 3) == 0 ? 12u : 0u;
        }
        default: return 15u;
    }
}

// Judged from the position relative to each hill alone; one hill is enough. With a radius of 100,
// a point at (-20, -20) from the centre is shadowed, as -40 is below -30, while (-10, -10) is not.
// The description's shadows switch is left to the caller.
bool MapDescShadow(const MapDesc& d, float x, float y) {
    // In shadow on the hills' flank facing away from a sun in +X, +Y.
    for (const MapHill& h : d.hills) {
        float dx = x - h.x, dy = y - h.y;
        float r = std::sqrt(dx * dx + dy * dy);
        if (r < h.radius * 1.2f && dx + dy < -0.3f * h.radius) {
            return true;
        }
    }
    return false;
}

// The tile range includes both ends, so equal first and last indices still give one tile.
bool MapDescTileExists(const MapDesc& d, int32_t tx, int32_t ty) {
    return tx >= d.tileX0 && tx <= d.tileX1 && ty >= d.tileY0 && ty <= d.tileY1;
}

std::vector<uint8_t> MapWriteWdt(const MapDesc& d) {
    Out o;
    uint32_t c = o.Begin("MVER");
    o.U32(18);
    o.End(c);
    c = o.Begin("MPHD");
    o.U32(d.hasGlobal ? 1u : 0u);
    o.Zero(28);
    o.End(c);
    c = o.Begin("MAIN");
    // 4096 entries of 8 bytes with the row outermost, so tile (x, y) is entry y * 64 + x. A map
    // with a global object marks no tile at all.
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            o.U32(!d.hasGlobal && MapDescTileExists(d, x, y) ? 1u : 0u);
            o.U32(0);
        }
    }
    o.End(c);
    if (d.hasGlobal) {
        const MapMapObj& g = d.global;
        c = o.Begin("MWMO");
        for (char ch : g.name) {
            o.U8(uint8_t(ch));
        }
        o.U8(0);
        o.End(c);
        // The placement in world axes: a = -Y, b = Z, c = -X.
        c = o.Begin("MODF");
        o.U32(0);
        o.U32(g.uniqueId);
        o.F32(-g.y);
        o.F32(g.z);
        o.F32(-g.x);
        o.F32(0);
        // The yaw goes in the middle of the three angles because b is the vertical axis.
        o.F32(g.yaw);
        o.F32(0);
        o.F32(-(g.y - g.radius));
        o.F32(g.z - g.radius);
        o.F32(-(g.x - g.radius));
        o.F32(-(g.y + g.radius));
        o.F32(g.z + g.radius);
        o.F32(-(g.x + g.radius));
        o.Zero(8);  // flags, doodad set, name set, padding
        o.End(c);
    }
    return o.b;
}

// Builds the low-resolution file: a table with one slot for each of the 64 * 64 tiles, then a
// height block for each tile that exists. Slots of other tiles stay 0.
std::vector<uint8_t> MapWriteWdl(const MapDesc& d) {
    Out o;
    uint32_t c = o.Begin("MVER");
    o.U32(0x12);
    o.End(c);
    c = o.Begin("MAOF");
    uint32_t table = o.Pos();
    o.Zero(16384);
    o.End(c);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            if (!MapDescTileExists(d, x, y)) {
                continue;
            }
            // Taken before Begin so that the slot holds the position of the block's tag, counted
            // from the start of the file.
            o.Put32(table + 4 * uint32_t(y * 64 + x), o.Pos());
            uint32_t m = o.Begin("MARE");
            float cornerX = kCenter - kChunk * float(y * 16);
            float cornerY = kCenter - kChunk * float(x * 16);
            // The 17 x 17 chunk corners come first, then the 16 x 16 chunk centres, 545 values of
            // 2 bytes. Heights are rounded to whole units and have to fit a signed 16-bit number.
            for (int i = 0; i < 17; ++i) {
                for (int j = 0; j < 17; ++j) {
                    float z = MapDescHeight(d, cornerX - float(i) * kChunk, cornerY - float(j) * kChunk);
                    o.U16(uint16_t(int16_t(std::lround(z))));
                }
            }
            for (int k = 0; k < 16; ++k) {
                for (int l = 0; l < 16; ++l) {
                    float z = MapDescHeight(d, cornerX - 16.666666f - float(k) * kChunk,
                                            cornerY - 16.666666f - float(l) * kChunk);
                    o.U16(uint16_t(int16_t(std::lround(z))));
                }
            }
            o.End(m);
        }
    }
    return o.b;
}

// Builds one tile file: the header and index chunks are reserved first, then the name and
// placement lists, and last the 256 terrain chunks, whose references index those lists.
std::vector<uint8_t> MapWriteAdt(const MapDesc& d, int32_t tx, int32_t ty) {
    Out o;
    uint32_t c = o.Begin("MVER");
    o.U32(18);
    o.End(c);
    uint32_t mhdr = o.Begin("MHDR");
    uint32_t mhdrData = o.Pos();
    o.Zero(64);
    o.End(mhdr);
    // Stores the current position, relative to the header's data, so each call must stand directly
    // before the Begin of the chunk it names. The first call stores 84 - 20 = 64.
    auto offset = [&](int word) { o.Put32(mhdrData + 4 + 4 * uint32_t(word), o.Pos() - mhdrData); };
    offset(0);
    uint32_t mcin = o.Begin("MCIN");
    uint32_t mcinData = o.Pos();
    o.Zero(256 * 16);
    o.End(mcin);
    offset(1);
    c = o.Begin("MTEX");
    for (const std::string& t : d.textures) {
        o.Bytes(t.c_str(), t.size() + 1);
    }
    o.End(c);
    // Doodads of this tile, with their names in order.
    float cornerX = kCenter - kChunk * float(ty * 16);
    float cornerY = kCenter - kChunk * float(tx * 16);
    std::vector<const MapDoodad*> doodads = InTile(d.doodads, cornerX, cornerY);
    offset(2);
    std::vector<uint32_t> nameOfs = WriteNames(o, "MMDX", doodads);
    offset(3);
    WriteNameOffsets(o, "MMID", nameOfs);
    std::vector<const MapMapObj*> mapObjs = InTile(d.mapObjs, cornerX, cornerY);
    offset(4);
    std::vector<uint32_t> mapObjNameOfs = WriteNames(o, "MWMO", mapObjs);
    offset(5);
    WriteNameOffsets(o, "MWID", mapObjNameOfs);
    offset(6);
    c = o.Begin("MDDF");
    for (uint32_t i = 0; i < doodads.size(); ++i) {
        const MapDoodad& dd = *doodads[i];
        // The name index equals the placement index, because WriteNames stores one name per
        // placement in the same order.
        o.U32(i);
        o.U32(dd.uniqueId);
        // File axes: a = centre - Y, b = Z, c = centre - X.
        o.F32(kCenter - dd.y);
        o.F32(dd.z);
        o.F32(kCenter - dd.x);
        o.F32(0);
        o.F32(0);
        o.F32(0);
        // Fixed point with 1024 as full size: 1.5 becomes 1536. The result must fit 16 bits, so
        // scales have to stay below 64.
        o.U16(uint16_t(std::lround(dd.scale * 1024.0f)));
        o.U16(0);
    }
    o.End(c);
    offset(7);
    c = o.Begin("MODF");
    for (uint32_t i = 0; i < mapObjs.size(); ++i) {
        const MapMapObj& mo = *mapObjs[i];
        o.U32(i);
        o.U32(mo.uniqueId);
        // File axes as for doodads: a = centre - Y, b = Z, c = centre - X.
        o.F32(kCenter - mo.y);
        o.F32(mo.z);
        o.F32(kCenter - mo.x);
        o.F32(0);
        o.F32(mo.yaw);
        o.F32(0);
        // Extents: the two corners of the placement's world box.
        o.F32(kCenter - (mo.y - mo.radius));
        o.F32(mo.z - mo.radius);
        o.F32(kCenter - (mo.x - mo.radius));
        o.F32(kCenter - (mo.y + mo.radius));
        o.F32(mo.z + mo.radius);
        o.F32(kCenter - (mo.x + mo.radius));
        o.U16(0);  // flags
        o.U16(0);  // doodad set
        o.U16(0);  // name set
        o.U16(0);
    }
    o.End(c);
    // Rows are outermost, matching the index cy * 16 + cx used below; MapWriteAdtSeed also relies
    // on chunk 1 directly following chunk 0.
    for (int32_t cy = 0; cy < 16; ++cy) {
        for (int32_t cx = 0; cx < 16; ++cx) {
            std::vector<uint32_t> refs;
            float px = cornerX - kChunk * float(cy), py = cornerY - kChunk * float(cx);
            for (uint32_t i = 0; i < doodads.size(); ++i) {
                // A doodad is referenced by the one chunk that holds its position, using the same
                // edge rule as InTile. These references must precede the map objects' ones.
                if (doodads[i]->x <= px && doodads[i]->x > px - kChunk && doodads[i]->y <= py &&
                    doodads[i]->y > py - kChunk) {
                    refs.push_back(i);
                }
            }
            uint32_t nMapObjRefs = 0;
            for (uint32_t i = 0; i < mapObjs.size(); ++i) {
                const MapMapObj& mo = *mapObjs[i];
                // Tests whether the object's square overlaps the chunk, so several chunks may
                // refer to it. With radius 20 at a chunk's centre, it reaches 3.33 past each side
                // and touches 9 chunks, fewer at the tile's border.
                if (mo.x - mo.radius <= px && mo.x + mo.radius > px - kChunk && mo.y - mo.radius <= py &&
                    mo.y + mo.radius > py - kChunk) {
                    refs.push_back(i);
                    ++nMapObjRefs;
                }
            }
            uint32_t at = o.Pos();
            WriteChunk(o, d, tx, ty, cx, cy, refs, nMapObjRefs);
            // An index entry holds the chunk's position in the file and its full size, here
            // including the 8 bytes of tag and size.
            uint32_t e = mcinData + 16 * uint32_t(cy * 16 + cx);
            o.Put32(e, at);
            o.Put32(e + 4, o.Pos() - at);
        }
    }
    return o.b;
}

// Builds the full tile, cuts it after the first terrain chunk and redirects the index. The
// placement lists come earlier in the file, so chunk 0's references still resolve.
std::vector<uint8_t> MapWriteAdtSeed(const MapDesc& d, int32_t tx, int32_t ty) {
    std::vector<uint8_t> adt = MapWriteAdt(d, tx, ty);
    uint32_t first = MapAdtChunkOffset(adt, 0);
    // The chunks lie back to back, so the distance to the next one is the size. Both offsets must
    // be read before the index is overwritten.
    uint32_t size = MapAdtChunkOffset(adt, 1) - first;
    adt.resize(first + size);
    uint32_t mcin =
        20 + (uint32_t(adt[24]) | uint32_t(adt[25]) << 8 | uint32_t(adt[26]) << 16 | uint32_t(adt[27]) << 24);
    for (uint32_t i = 0; i < 256; ++i) {
        for (int b = 0; b < 4; ++b) {
            adt[mcin + 8 + 16 * i + b] = uint8_t(first >> (8 * b));
            adt[mcin + 12 + 16 * i + b] = uint8_t(size >> (8 * b));
        }
    }
    return adt;
}

// Expects a file laid out as by MapWriteAdt and an index below 256, as nothing is checked against
// the file's length. With the index chunk at 84, the entry of chunk 1 is read at 84 + 8 + 16 =
// 108.
uint32_t MapAdtChunkOffset(const std::vector<uint8_t>& adt, uint32_t chunkIndex) {
    // MVER (12 bytes), MHDR header; its first offset names MCIN.
    uint32_t mhdrData = 12 + 8;
    auto u32 = [&](uint32_t at) {
        return uint32_t(adt[at]) | uint32_t(adt[at + 1]) << 8 | uint32_t(adt[at + 2]) << 16 |
               uint32_t(adt[at + 3]) << 24;
    };
    uint32_t mcin = mhdrData + u32(mhdrData + 4);
    return u32(mcin + 8 + 16 * chunkIndex);
}

// Reads one keyword per line, after dropping everything from a '#'. Repeated list keywords add
// entries, while repeated single settings replace the earlier value. On failure the description is
// left partly filled, possibly with the rejected entry, so use it only when the result is true.
bool MapDescParse(const std::string& text, MapDesc& d, std::string& error) {
    d = MapDesc();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key)) {
            continue;
        }
        bool ok = true;
        if (key == "map") {
            ok = bool(ls >> d.name);
        } else if (key == "tiles") {
            ok = bool(ls >> d.tileX0 >> d.tileY0 >> d.tileX1 >> d.tileY1);
        } else if (key == "plane") {
            ok = bool(ls >> d.base >> d.slopeX >> d.slopeY);
        } else if (key == "hill") {
            MapHill h;
            // The radius must be positive because the surface functions divide by its square; a
            // channel's width is held to the same rule.
            ok = bool(ls >> h.x >> h.y >> h.height >> h.radius) && h.radius > 0.0f;
            d.hills.push_back(h);
        } else if (key == "channel") {
            MapChannel c;
            ok = bool(ls >> c.x0 >> c.y0 >> c.x1 >> c.y1 >> c.depth >> c.width) && c.width > 0.0f;
            d.channels.push_back(c);
        } else if (key == "texture") {
            std::string t;
            // The count is tested before the new name is added, so four textures pass and a fifth
            // is an error.
            ok = bool(ls >> t) && d.textures.size() < 4;
            d.textures.push_back(t);
        } else if (key == "hole") {
            MapHole h;
            unsigned mask = 0;
            // The switch to hex comes after the four indices, so these are decimal and only the
            // mask is hexadecimal: 1F means 31.
            ok = bool(ls >> h.tileX >> h.tileY >> h.chunkX >> h.chunkY >> std::hex >> mask);
            h.mask = uint16_t(mask);
            d.holes.push_back(h);
        } else if (key == "river" || key == "ocean") {
            MapWater w;
            w.ocean = key == "ocean";
            ok = bool(ls >> w.minCol >> w.minRow >> w.maxCol >> w.maxRow >> w.level);
            d.waters.push_back(w);
        } else if (key == "doodad") {
            MapDoodad dd;
            ok = bool(ls >> dd.name >> dd.x >> dd.y >> dd.z >> dd.scale >> dd.uniqueId);
            d.doodads.push_back(dd);
        } else if (key == "mapobj") {
            MapMapObj mo;
            ok = bool(ls >> mo.name >> mo.x >> mo.y >> mo.z >> mo.yaw >> mo.uniqueId >> mo.radius) && mo.radius > 0.0f;
            d.mapObjs.push_back(mo);
        } else if (key == "global") {
            MapMapObj& g = d.global;
            ok = bool(ls >> g.name >> g.x >> g.y >> g.z >> g.yaw >> g.uniqueId >> g.radius) && g.radius > 0.0f;
            // Set only when the whole line was read, so a broken line never turns the map into a
            // single-object one.
            d.hasGlobal = ok;
        } else if (key == "sounds") {
            ok = bool(ls >> d.soundEmitters);
        } else if (key == "shadows") {
            int v = 0;
            ok = bool(ls >> v);
            d.shadows = v != 0;
        } else if (key == "area") {
            ok = bool(ls >> d.areaId);
        } else {
            // An unknown keyword is an error rather than being skipped, so a misspelling does not
            // pass unnoticed.
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(lineNo) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

// Stops at the first file that fails; files written before it remain on disk.
bool MapWriteAll(const MapDesc& d, const std::string& outDir) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(outDir) / "World" / "Maps" / d.name;
    std::error_code ec;
    // The error code keeps this call from throwing. A folder that could not be made shows up when
    // the first file in it fails to open.
    fs::create_directories(dir, ec);
    auto write = [&](const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(f);
    };
    if (!write(dir / (d.name + ".wdt"), MapWriteWdt(d)) || !write(dir / (d.name + ".wdl"), MapWriteWdl(d))) {
        return false;
    }
    for (int32_t y = d.tileY0; y <= d.tileY1; ++y) {
        for (int32_t x = d.tileX0; x <= d.tileX1; ++x) {
            char name[256];
            // The column comes before the row in the name, the same order as the arguments of
            // MapWriteAdt.
            std::snprintf(name, sizeof name, "%s_%d_%d.adt", d.name.c_str(), x, y);
            if (!write(dir / name, MapWriteAdt(d, x, y))) {
                return false;
            }
        }
    }
    return true;
}

namespace {


// A game path ("A\B.ztx") as a file below the output folder.
std::string DiskPath(const std::string& out, const std::string& game) {
    std::string p = game;
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out + "/" + p;
}

// An 8 x 8 texture of one colour with a faint checker, so layers differ.
bool WriteTexture(const std::string& path, uint32_t color, uint32_t accent) {
    ZtxImage image;
    image.width = 8;
    image.height = 8;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Blocks of 4 x 4 texels alternate: texel (5, 1) gives 1 + 0, which is odd, and takes
            // the accent colour.
            image.argb.push_back(((x / 4 + y / 4) & 1) != 0 ? accent : color);
        }
    }
    // Palette files with an 8-bit alpha plane: direct files hold DXT blocks
    // only, and a palette of the few colours here is exact.
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = 8;
    options.pixelFormat = 8;
    options.mips = true;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return WriteFileBytes(path, ZtxWrite(image, options));
}

}  // namespace


// A 16 x 16 disc of a colour on transparent texels: the sky's planets.
bool WriteDisc(const std::string& path, uint32_t rgb) {
    ZtxImage image;
    image.width = 16;
    image.height = 16;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            float r = std::sqrt(dx * dx + dy * dy) / 7.5f;
            // Distance is measured from between texels 7 and 8, so the disc is symmetric. It is
            // opaque up to two thirds of the radius and then fades to nothing at the rim: at r =
            // 0.8, alpha is about 0.6 * 255 = 153.
            uint32_t a = r >= 1.0f ? 0u : uint32_t(255.0f * std::min(1.0f, (1.0f - r) * 3.0f));
            // The colour is kept even where alpha is 0, and any high byte in rgb is masked off so
            // that it cannot mix with the alpha.
            image.argb.push_back(a << 24 | (rgb & 0x00FFFFFFu));
        }
    }
    // Palette files with an 8-bit alpha plane: direct files hold DXT blocks
    // only, and a palette of the few colours here is exact.
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = 8;
    options.pixelFormat = 8;
    options.mips = true;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return WriteFileBytes(path, ZtxWrite(image, options));
}

// Writes a plain and a glossy texture for each layer, then the liquid frames and the discs. The
// liquids and discs do not depend on the description. Once a write fails, ok stops the later ones
// from being tried.
bool MapWriteTextures(const MapDesc& desc, const std::string& outDir) {
    static const uint32_t kLayerColors[4][2] = {
        {0xFF3C8C2Cu, 0xFF347A26u}, {0xFF808080u, 0xFF707070u}, {0xFFD8C890u, 0xFFC8B880u}, {0xFF6E4E30u, 0xFF604428u}};
    bool ok = true;
    const std::string& out = outDir;
    // The specular terrain reads "<name>_s<ext>": the same colours with the
    // layer's gloss in alpha.
    static const uint32_t kLayerGloss[4] = {0x40u, 0xC0u, 0x80u, 0x20u};
    for (size_t i = 0; i < desc.textures.size(); ++i) {
        ok = ok && WriteTexture(DiskPath(out, desc.textures[i]), kLayerColors[i % 4][0], kLayerColors[i % 4][1]);
        std::string glossy = desc.textures[i];
        size_t dot = glossy.rfind('.');
        // Inserts the suffix before the last dot, so "A\B.ztx" becomes "A\B_s.ztx"; a name without
        // a dot gets it at the end.
        glossy.insert(dot == std::string::npos ? glossy.size() : dot, "_s");
        uint32_t alpha = kLayerGloss[i % 4] << 24;
        // The gloss replaces the colour's own alpha: 0xFF3C8C2C with gloss 0x40 becomes
        // 0x403C8C2C.
        ok = ok && WriteTexture(DiskPath(out, glossy), (kLayerColors[i % 4][0] & 0xFFFFFFu) | alpha,
                                (kLayerColors[i % 4][1] & 0xFFFFFFu) | alpha);
    }
    struct Liquid {
        const char* base;
        uint32_t color, accent;
    } liquids[] = {{"XTextures\\river\\lake_a.%d.ztx", 0xC0305070u, 0xC0406080u},
                   {"XTextures\\ocean\\ocean_h.%d.ztx", 0xC0203860u, 0xC0284070u},
                   {"XTextures\\lava\\lava.%d.ztx", 0xFFC04010u, 0xFFE06020u},
                   {"XTextures\\slime\\slime.%d.ztx", 0xFF20C030u, 0xFF30E040u}};
    for (const Liquid& l : liquids) {
        // Each base is a format with one %d for the frame, and frames count from 1. Four liquids
        // of 30 frames make 120 files.
        for (int n = 1; n <= 30; ++n) {
            char name[128];
            std::snprintf(name, sizeof name, l.base, n);
            ok = ok && WriteTexture(DiskPath(out, name), l.color, l.accent);
        }
    }
    ok = ok && WriteDisc(DiskPath(out, "Textures\\sunCenter.ztx"), 0xFFF8E0u) &&
         WriteDisc(DiskPath(out, "Textures\\moon.ztx"), 0xD8E0F0u) &&
         WriteDisc(DiskPath(out, "Textures\\moon02.ztx"), 0xF0D0C0u) &&
         WriteDisc(DiskPath(out, "Textures\\WaterPoop02.ztx"), 0xC8D8C0u) &&
         WriteDisc(DiskPath(out, "XTextures\\splash\\splash.ztx"), 0xFFFFFFu) &&
         WriteDisc(DiskPath(out, "XTextures\\splash\\wake.ztx"), 0xE0F0FFu);
    return ok;
}
