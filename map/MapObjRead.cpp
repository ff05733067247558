// Readers of the map-object root and group files. Both formats are a fixed
// sequence of chunks (tag, size, data) with counts taken from chunk sizes;
// each record is decoded into its host record through the byte helpers, and
// every count, offset and index is checked against the buffer and the arrays
// it names before anything uses it, so that the queries and the renderer may
// index the arrays without further tests.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Bytes.h"
#include "map/CMapObj.h"
#include "map/MapFormat.h"

using namespace NVeltrax;

namespace {

// The map's chunk cursor with this reader's error texts: the first
// failure is the one reported, except that a chunk running past the end
// of the file always names itself.
class ChunkReader {
public:
    // Keeps a reference to the caller's string, which must outlive the reader. The string is not
    // cleared here, and text already in it suppresses the message for a missing chunk.
    ChunkReader(const uint8_t* data, uint32_t size, std::string& error) : m_cursor(data, size), m_error(error) {}

    // The next chunk, which must carry `tag`.
    bool Next(uint32_t tag, const uint8_t*& data, uint32_t& size) {
        MapChunkRef chunk;
        if (!Take(tag, chunk)) {
            // Take may just have written the overrun text, which says more than this one, so only
            // an empty string is filled.
            if (m_error.empty()) {
                m_error = std::string("expected chunk ") + MapTagText(tag).text + " at offset " +
                          std::to_string(m_cursor.Pos());
            }
            return false;
        }
        data = chunk.data;
        size = chunk.size;
        return true;
    }

    // Takes the next chunk when it is `tag` and fits the buffer; reports a
    // chunk that claims more bytes than are left.
    bool Take(uint32_t tag, MapChunkRef& chunk) {
        // A chunk with another tag gives false without a message, which is what lets a caller try
        // for an optional chunk.
        MAPCHUNKFOUND found = m_cursor.Expect(tag, chunk);
        if (found == MAPCHUNK_OVERRUN) {
            m_error = std::string("chunk ") + MapTagText(tag).text + " runs past the end of the file";
        }
        return found == MAPCHUNK_FOUND;
    }

    // The header at `offset` when it carries `tag` with at least `bytes`
    // of the buffer after it (its declared size is not read).
    bool HeaderAt(uint32_t offset, uint32_t tag, uint32_t bytes, const uint8_t*& data) const {
        // Leaves the cursor where it was; the caller moves on with Seek.
        MapChunkRef chunk;
        if (!m_cursor.At(offset, chunk) || chunk.tag != tag || chunk.room < bytes) {
            return false;
        }
        data = chunk.data;
        return true;
    }

    void Seek(uint32_t pos) { m_cursor.Seek(pos); }
    uint32_t Pos() const { return m_cursor.Pos(); }

private:
    MapChunkCursor m_cursor;
    std::string& m_error;
};

C3Vector LoadVec3(const uint8_t* p) { return C3Vector(QLoadF32(p), QLoadF32(p + 4), QLoadF32(p + 8)); }

// Takes 24 bytes, the low corner first and the high corner after it.
CAaBox LoadBox(const uint8_t* p) { return CAaBox(LoadVec3(p), LoadVec3(p + 12)); }

template <class T, class F>
void DecodeArray(const uint8_t* data, uint32_t size, uint32_t recordSize, std::vector<T>& out, F decode) {
    // The count comes from the size, and a partial record at the end is ignored: 100 bytes of
    // 48-byte records give 2. The vector may hold elements from an earlier parse, so `decode` has
    // to set each field that is used later.
    uint32_t n = size / recordSize;
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The product is formed in 64 bits so that it cannot wrap.
        decode(data + uint64_t(i) * recordSize, out[i]);
    }
}

void DecodeVectors(const uint8_t* data, uint32_t size, std::vector<C3Vector>& out) {
    DecodeArray(data, size, 12, out, [](const uint8_t* p, C3Vector& v) { v = LoadVec3(p); });
}

void DecodeU16(const uint8_t* data, uint32_t size, std::vector<uint16_t>& out) {
    DecodeArray(data, size, 2, out, [](const uint8_t* p, uint16_t& v) { v = QLoadU16(p); });
}

// A string block is usable when it is empty or ends with its terminator, so
// that every name inside it ends inside it.
bool StringBlock(const uint8_t* data, uint32_t size, std::vector<char>& out, const char* what, std::string& error) {
    // The size is tested first, as an empty block has no last byte to look at.
    if (size != 0 && data[size - 1] != 0) {
        error = std::string(what) + " does not end with a terminator";
        return false;
    }
    // The names are copied, so they do not depend on the file buffer afterwards.
    out.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    return true;
}

bool NameInBlock(const std::vector<char>& block, uint32_t offset) {
    // With a terminator at the block's end, an offset below its size is enough to know that the
    // name ends inside. Offset 0 into an empty block also passes and stands for no name, so a
    // block has to be checked for emptiness before it is indexed.
    return offset < block.size() || (block.empty() && offset == 0);
}

// Coordinates of a building: finite and within a million yards, so that no
// difference or product of two of them overflows in the queries.
bool Finite(float v) { return std::isfinite(v) && std::fabs(v) <= 1e6f; }

bool Finite(const C3Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

bool Finite(const CAaBox& b) { return Finite(b.b) && Finite(b.t); }

template <class T>
bool AllFinite(const std::vector<T>& values) {
    for (const T& v : values) {
        if (!Finite(v)) {
            return false;
        }
    }
    return true;
}

// Keeps the first message and returns false, so that a check can report and leave in one
// statement.
bool Fail(std::string& error, const std::string& why) {
    if (error.empty()) {
        error = why;
    }
    return false;
}

// Root and group files both open with the same version chunk.
bool ReadVersion(ChunkReader& r, std::string& error) {
    const uint8_t* p = nullptr;
    uint32_t n = 0;
    if (!r.Next(QFourCC("MVER"), p, n)) {
        return false;
    }
    // The size is tested before the load, since the chunk may hold fewer than the four bytes read.
    if (n < 4 || QLoadU32(p) != 0x11) {
        return Fail(error, "version is not 17");
    }
    return true;
}

}  // namespace

/// Parses and checks a whole root file into `obj`'s records.
bool MapObjParseRoot(CMapObj& obj, const uint8_t* data, uint32_t size, std::string& error) {
    // Next and Fail write only into an empty string, so text left from an earlier parse would hide
    // the new reason.
    error.clear();
    if (!data) {
        return Fail(error, "no data");
    }
    ChunkReader r(data, size, error);
    const uint8_t* p = nullptr;
    uint32_t n = 0;

    if (!ReadVersion(r, error)) {
        return false;
    }

    if (!r.Next(QFourCC("MOHD"), p, n)) {
        return false;
    }
    // This one test covers the fixed offsets below, the last of which is the box at bytes 36 to
    // 59.
    if (n < 64) {
        return Fail(error, "header shorter than 64 bytes");
    }
    obj.ambColor = CImVector(QLoadU32(p + 28));
    obj.rootId = QLoadU32(p + 32);
    obj.bounds = LoadBox(p + 36);
    if (!Finite(obj.bounds)) {
        return Fail(error, "header box is not finite");
    }

    // The chunks come in one fixed order and Next accepts no other. The texture names stand before
    // the materials, so the materials' offsets can be checked as soon as they are decoded.
    if (!r.Next(QFourCC("MOTX"), p, n)) {
        return false;
    }
    if (!StringBlock(p, n, obj.textureNames, "texture name block", error)) {
        return false;
    }

    if (!r.Next(QFourCC("MOMT"), p, n)) {
        return false;
    }
    // Of the 64 bytes of a record the first 36 are read. The two texture pointers have no
    // counterpart in the file and start as null, also when the vector is used again.
    DecodeArray(p, n, 64, obj.materials, [](const uint8_t* q, SMOMaterial& m) {
        m.flags = QLoadU32(q);
        m.shader = QLoadU32(q + 4);
        m.blendMode = QLoadU32(q + 8);
        m.texture1 = QLoadU32(q + 12);
        m.color = CImVector(QLoadU32(q + 16));
        m.emissive = CImVector(QLoadU32(q + 20));
        m.texture2 = QLoadU32(q + 24);
        m.diffColor = CImVector(QLoadU32(q + 28));
        m.groundType = QLoadU32(q + 32);
        m.tex1 = nullptr;
        m.tex2 = nullptr;
    });
    for (size_t i = 0; i < obj.materials.size(); ++i) {
        const SMOMaterial& m = obj.materials[i];
        if (!NameInBlock(obj.textureNames, m.texture1) || !NameInBlock(obj.textureNames, m.texture2)) {
            return Fail(error, "material " + std::to_string(i) + " names a texture outside MOTX");
        }
        if (m.shader > 2) {
            return Fail(error, "material " + std::to_string(i) + " has unknown shader " + std::to_string(m.shader));
        }
    }

    if (!r.Next(QFourCC("MOGN"), p, n)) {
        return false;
    }
    if (!StringBlock(p, n, obj.groupNames, "group name block", error)) {
        return false;
    }

    if (!r.Next(QFourCC("MOGI"), p, n)) {
        return false;
    }
    // Tested before decoding, so a count over the limit allocates nothing. 384 groups take 12288
    // bytes; from 12320 on the file is refused.
    if (n / 32 > CMapObj::MAX_GROUPS) {
        return Fail(error, "more than 384 groups (" + std::to_string(n / 32) + ")");
    }
    DecodeArray(p, n, 32, obj.groupInfo, [](const uint8_t* q, SMOGroupInfo& g) {
        g.flags = QLoadU32(q);
        g.bounds = LoadBox(q + 4);
        g.nameOffset = QLoadI32(q + 28);
    });
    for (const SMOGroupInfo& g : obj.groupInfo) {
        if (!Finite(g.bounds)) {
            return Fail(error, "a group box is not finite");
        }
    }

    if (!r.Next(QFourCC("MOSB"), p, n)) {
        return false;
    }
    // The name ends at the first zero byte or at the end of the chunk, so this block needs no
    // terminator and an empty chunk gives an empty name.
    obj.skyboxName.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));

    if (!r.Next(QFourCC("MOPV"), p, n)) {
        return false;
    }
    DecodeVectors(p, n, obj.portalVertices);
    if (!AllFinite(obj.portalVertices)) {
        return Fail(error, "a portal vertex is not finite");
    }

    if (!r.Next(QFourCC("MOPT"), p, n)) {
        return false;
    }
    if (n / 20 > CMapObj::MAX_PORTALS) {
        return Fail(error, "more than 2048 portals");
    }
    DecodeArray(p, n, 20, obj.portals, [](const uint8_t* q, SMOPortal& pt) {
        pt.startVertex = QLoadU16(q);
        pt.count = QLoadU16(q + 2);
        pt.plane = C4Plane(LoadVec3(q + 4), QLoadF32(q + 16));
    });
    for (size_t i = 0; i < obj.portals.size(); ++i) {
        const SMOPortal& pt = obj.portals[i];
        if (!Finite(pt.plane.n) || !Finite(pt.plane.d)) {
            return Fail(error, "portal " + std::to_string(i) + " has a plane that is not finite");
        }
        // The sum is taken in 32 bits: start 65530 with count 12 is 65542 and fails, where 16 bits
        // would wrap to 6 and pass.
        if (pt.count > 12 || uint32_t(pt.startVertex) + pt.count > obj.portalVertices.size()) {
            return Fail(error, "portal " + std::to_string(i) + " has a bad vertex range");
        }
    }

    if (!r.Next(QFourCC("MOPR"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 8, obj.portalRefs, [](const uint8_t* q, SMOPortalRef& ref) {
        ref.portalIndex = QLoadU16(q);
        ref.groupIndex = QLoadU16(q + 2);
        ref.side = QLoadI16(q + 4);
    });
    for (size_t i = 0; i < obj.portalRefs.size(); ++i) {
        const SMOPortalRef& ref = obj.portalRefs[i];
        // 0xFFFF stands for no group behind the portal and is let through, so code that follows a
        // reference tests for it before using it as an index.
        if (ref.portalIndex >= obj.portals.size() ||
            (ref.groupIndex != 0xFFFF && ref.groupIndex >= obj.groupInfo.size())) {
            return Fail(error, "portal reference " + std::to_string(i) + " is out of range");
        }
    }

    if (!r.Next(QFourCC("MOVV"), p, n)) {
        return false;
    }
    DecodeVectors(p, n, obj.visVertices);
    if (!r.Next(QFourCC("MOVB"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 4, obj.visBlocks, [](const uint8_t* q, SMOVisblock& v) {
        v.firstVertex = QLoadU16(q);
        v.count = QLoadU16(q + 2);
    });

    if (!r.Next(QFourCC("MOLT"), p, n)) {
        return false;
    }
    // Bytes 24 to 39 of each light are passed over; the two attenuation distances follow at 40 and
    // 44.
    DecodeArray(p, n, 48, obj.lights, [](const uint8_t* q, SMOLight& l) {
        l.type = q[0];
        l.useAtten = q[1];
        l.useDiffuse = q[2];
        l.useSpecular = q[3];
        l.color = CImVector(QLoadU32(q + 4));
        l.position = LoadVec3(q + 8);
        l.intensity = QLoadF32(q + 20);
        l.attenStart = QLoadF32(q + 40);
        l.attenEnd = QLoadF32(q + 44);
    });

    if (!r.Next(QFourCC("MODS"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 32, obj.doodadSets, [](const uint8_t* q, SMODoodadSet& s) {
        std::memcpy(s.name, q, 20);
        // A name may fill all 20 bytes without a terminator, so the last byte is set to zero and
        // at most 19 characters remain.
        s.name[19] = 0;
        s.start = QLoadU32(q + 20);
        s.count = QLoadU32(q + 24);
    });

    if (!r.Next(QFourCC("MODN"), p, n)) {
        return false;
    }
    if (!StringBlock(p, n, obj.doodadNames, "doodad name block", error)) {
        return false;
    }

    if (!r.Next(QFourCC("MODD"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 40, obj.doodadDefs, [](const uint8_t* q, SMODoodadDef& d) {
        d.nameOffset = QLoadU32(q);
        d.position = LoadVec3(q + 4);
        d.orientation = C4Quaternion(QLoadF32(q + 16), QLoadF32(q + 20), QLoadF32(q + 24), QLoadF32(q + 28));
        d.scale = QLoadF32(q + 32);
        d.color = CImVector(QLoadU32(q + 36));
    });
    for (size_t i = 0; i < obj.doodadDefs.size(); ++i) {
        // Stricter than NameInBlock: a doodad must have a name, so an empty name block is accepted
        // only when there are no doodads.
        if (obj.doodadDefs[i].nameOffset >= obj.doodadNames.size()) {
            return Fail(error, "doodad " + std::to_string(i) + " names a model outside MODN");
        }
    }
    // This check waits until here because the sets stand before the doodads they refer to. The sum
    // is in 64 bits, as both parts are full 32-bit values.
    for (size_t i = 0; i < obj.doodadSets.size(); ++i) {
        const SMODoodadSet& s = obj.doodadSets[i];
        if (uint64_t(s.start) + s.count > obj.doodadDefs.size()) {
            return Fail(error, "doodad set " + std::to_string(i) + " runs past MODD");
        }
    }

    if (!r.Next(QFourCC("MFOG"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 48, obj.fogList, [](const uint8_t* q, SMOFog& f) {
        f.flags = QLoadU32(q);
        f.position = LoadVec3(q + 4);
        f.start = QLoadF32(q + 16);
        f.end = QLoadF32(q + 20);
        // The two fog entries are 12 bytes each, at 24 and 36, which brings the record to 48.
        for (int k = 0; k < 2; ++k) {
            f.fogs.fog[k].end = QLoadF32(q + 24 + 12 * k);
            f.fogs.fog[k].startScalar = QLoadF32(q + 28 + 12 * k);
            f.fogs.fog[k].color = CImVector(QLoadU32(q + 32 + 12 * k));
        }
    });

    // The convex volume is optional: anything after MFOG that is not a whole
    // MCVP chunk is ignored.
    obj.convexPlanes.clear();
    std::string ignored;
    // A second reader with its own string starts where the first stopped. A cut-off chunk here
    // would otherwise leave an error text beside a successful result.
    ChunkReader tail(data, size, ignored);
    tail.Seek(r.Pos());
    MapChunkRef mcvp;
    if (tail.Take(QFourCC("MCVP"), mcvp)) {
        DecodeArray(mcvp.data, mcvp.size, 16, obj.convexPlanes,
                    [](const uint8_t* q, C4Plane& pl) { pl = C4Plane(LoadVec3(q), QLoadF32(q + 12)); });
        for (const C4Plane& pl : obj.convexPlanes) {
            if (!Finite(pl.n) || !Finite(pl.d)) {
                obj.convexPlanes.clear();
                // A complete chunk with a bad plane does fail the parse, unlike one that is
                // missing or cut off.
                return Fail(error, "a convex-volume plane is not finite");
            }
        }
    }
    return true;
}

namespace {

// The walks recurse once per level; real trees are a few dozen levels deep.
constexpr uint32_t kMaxBspDepth = 200;

// A BSP is usable when every child lies after its parent and is reached
// once (a tree, so every walk ends and visits each node at most once) and
// every leaf's face range lies inside MOBR.
bool CheckBsp(const std::vector<CAaBspNode>& nodes, const std::vector<uint16_t>& faces, uint32_t polyCount,
              std::string& error) {
    // Node 0 is the root, so there has to be one.
    if (nodes.empty()) {
        return Fail(error, "BSP without nodes");
    }
    std::vector<uint8_t> reached(nodes.size(), 0);
    std::vector<uint8_t> depth(nodes.size(), 0);
    // One forward pass is enough: a child must have a higher number than its parent, so its
    // reached mark and depth are already set when the loop gets to it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const CAaBspNode& node = nodes[i];
        if (i != 0 && !reached[i]) {
            continue;  // not part of the tree: never walked
        }
        if (node.flags & CAaBspNode::Flag_Leaf) {
            // The start is a full 32-bit value, so the sum is formed in 64 bits to keep it from
            // wrapping.
            if (uint64_t(node.faceStart) + node.nFaces > faces.size()) {
                return Fail(error, "BSP leaf " + std::to_string(i) + " runs past MOBR");
            }
            continue;
        }
        if ((node.flags & CAaBspNode::Flag_AxisMask) > 2) {
            return Fail(error, "BSP node " + std::to_string(i) + " has no axis");
        }
        for (uint16_t child : {node.negChild, node.posChild}) {
            // 0xFFFF means that there is no child on this side of the plane.
            if (child == 0xFFFF) {
                continue;
            }
            // A child numbered at or below its parent could lead back into a ring, and one already
            // reached would be walked twice: a node that names child 5 on both sides fails at the
            // second. The size test stands before reached[child] because it guards that access.
            if (child <= i || child >= nodes.size() || reached[child]) {
                return Fail(error, "BSP node " + std::to_string(i) + " has a bad child");
            }
            // Refusing here keeps the stored depth at 200 or less, which fits the uint8_t.
            if (depth[i] >= kMaxBspDepth) {
                return Fail(error, "BSP deeper than " + std::to_string(kMaxBspDepth) + " levels");
            }
            reached[child] = 1;
            depth[child] = uint8_t(depth[i] + 1);
        }
    }
    // Checks the whole list, including entries that no leaf names. With the polygon count as
    // bound, the three indices of each listed face exist too.
    for (size_t i = 0; i < faces.size(); ++i) {
        if (faces[i] >= polyCount) {
            return Fail(error, "BSP face list names polygon " + std::to_string(faces[i]));
        }
    }
    return true;
}

// Confirms that each index is below the vertex count; the position of the bad one is not reported,
// only its value.
bool CheckIndices(const std::vector<uint16_t>& idx, size_t vertexCount, const char* what, std::string& error) {
    for (uint16_t v : idx) {
        if (v >= vertexCount) {
            return Fail(error, std::string(what) + " names vertex " + std::to_string(v));
        }
    }
    return true;
}

}  // namespace

/// Parses and checks a whole group file of `root` into `group`.
bool MapObjParseGroup(const CMapObj& root, CMapObjGroup& g, const uint8_t* data, uint32_t size, std::string& error) {
    error.clear();
    if (!data) {
        return Fail(error, "no data");
    }
    ChunkReader r(data, size, error);
    const uint8_t* p = nullptr;
    uint32_t n = 0;
    if (!ReadVersion(r, error)) {
        return false;
    }

    // MOGP holds the header and every further chunk; its size is not read.
    uint32_t mogp = r.Pos();
    const uint8_t* h = nullptr;
    // 68 is the size of the group header, and this test covers the fixed offsets read from it
    // below.
    if (!r.HeaderAt(mogp, QFourCC("MOGP"), 68, h)) {
        return Fail(error, "expected chunk MOGP");
    }
    g.nameOffset = QLoadU32(h);
    g.flags = QLoadU32(h + 8);
    g.bounds = LoadBox(h + 12);
    if (!Finite(g.bounds)) {
        return Fail(error, "group box is not finite");
    }
    g.portalStart = QLoadU16(h + 36);
    g.portalCount = QLoadU16(h + 38);
    g.transBatchCount = QLoadU16(h + 40);
    g.intBatchCount = QLoadU16(h + 42);
    g.extBatchCount = QLoadU16(h + 44);
    // Four one-byte indices into the root's fog list; QueryFog relies on there being exactly four.
    std::memcpy(g.fogs, h + 48, 4);
    g.liquid = QLoadU32(h + 52);
    g.groupId = QLoadU32(h + 56);
    // Steps over the tag and size (8 bytes) and the header (68) to the first chunk inside MOGP.
    // After a version chunk of 12 bytes, MOGP is at 12 and that chunk at 88.
    r.Seek(mogp + 8 + 68);

    // The group's portals are one run of the root's references. The portal walks add an offset to
    // portalStart and index without a further test.
    if (uint32_t(g.portalStart) + g.portalCount > root.portalRefs.size()) {
        return Fail(error, "portal range runs past the root's MOPR");
    }
    for (uint8_t f : g.fogs) {
        // Index 0 is accepted even if the root has no fogs, since QueryFog treats it as an unused
        // entry.
        if (f != 0 && f >= root.fogList.size()) {
            return Fail(error, "fog index " + std::to_string(f) + " past the root's MFOG");
        }
    }
    if (g.nameOffset >= root.groupNames.size() && !(root.groupNames.empty() && g.nameOffset == 0)) {
        return Fail(error, "group name outside MOGN");
    }

    if (!r.Next(QFourCC("MOPY"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 2, g.polyList, [](const uint8_t* q, SMOPoly& poly) {
        poly.flags = uint8_t(q[0] & 0x7F);  // 0x80 is the queries' mark, never stored
        poly.materialId = q[1];
    });
    if (!r.Next(QFourCC("MOVI"), p, n)) {
        return false;
    }
    DecodeU16(p, n, g.indices);
    if (!r.Next(QFourCC("MOVT"), p, n)) {
        return false;
    }
    DecodeVectors(p, n, g.vertices);
    if (!r.Next(QFourCC("MONR"), p, n)) {
        return false;
    }
    DecodeVectors(p, n, g.normals);
    if (!r.Next(QFourCC("MOTV"), p, n)) {
        return false;
    }
    DecodeArray(p, n, 8, g.texCoords,
                [](const uint8_t* q, C2Vector& v) { v = C2Vector(QLoadF32(q), QLoadF32(q + 4)); });
    if (!r.Next(QFourCC("MOBA"), p, n)) {
        return false;
    }
    // The box corners are stored as three 16-bit minima and then three maxima. Only the low four
    // bits of the flag byte are kept.
    DecodeArray(p, n, 24, g.batches, [](const uint8_t* q, SMOBatch& b) {
        for (int k = 0; k < 3; ++k) {
            b.minBox[k] = QLoadI16(q + 2 * k);
            b.maxBox[k] = QLoadI16(q + 6 + 2 * k);
        }
        b.startIndex = QLoadU32(q + 12);
        b.count = QLoadU16(q + 16);
        b.minIndex = QLoadU16(q + 18);
        b.maxIndex = QLoadU16(q + 20);
        b.flags = uint8_t(q[22] & 0x0F);
        b.materialId = q[23];
    });

    const size_t nv = g.vertices.size();
    // Together with the index checks this limits vertex numbers to 65534, so 0xFFFF stays free as
    // a starting value for searches for the lowest one.
    if (nv > 0xFFFF) {
        return Fail(error, "more than 65535 vertices");
    }
    if (!AllFinite(g.vertices)) {
        return Fail(error, "a vertex is not finite");
    }
    // Polygon i owns the indices 3i to 3i + 2. More indices than that are accepted, fewer would
    // make the queries read past the end.
    if (g.indices.size() < 3 * g.polyList.size()) {
        return Fail(error, "MOVI shorter than 3 x MOPY");
    }
    // Normals must match the vertices one to one, while surplus texture coordinates do no harm.
    if (g.normals.size() != nv || g.texCoords.size() < nv) {
        return Fail(error, "normal or texture-coordinate count differs from the vertex count");
    }
    if (!CheckIndices(g.indices, nv, "MOVI", error)) {
        return false;
    }
    if (uint32_t(g.transBatchCount) + g.intBatchCount + g.extBatchCount > g.batches.size()) {
        return Fail(error, "batch counts exceed MOBA");
    }
    if (SMOGroupIsExterior(g.flags) && (g.transBatchCount != 0 || g.intBatchCount != 0)) {
        return Fail(error, "exterior group with transparent or interior batches");
    }
    for (size_t i = 0; i < g.batches.size(); ++i) {
        const SMOBatch& b = g.batches[i];
        if (b.materialId >= root.materials.size()) {
            return Fail(error, "batch " + std::to_string(i) + " names material " + std::to_string(b.materialId));
        }
        // The vertex range of an empty batch is not looked at, as nothing is drawn from it.
        if (uint64_t(b.startIndex) + b.count > g.indices.size() ||
            (b.count != 0 && (b.minIndex > b.maxIndex || b.maxIndex >= nv))) {
            return Fail(error, "batch " + std::to_string(i) + " has a bad index range");
        }
    }
    for (const SMOPoly& poly : g.polyList) {
        // 0xFF marks a polygon without a material, so it is exempt from the range check.
        if (poly.materialId != 0xFF && poly.materialId >= root.materials.size()) {
            return Fail(error, "polygon names material " + std::to_string(poly.materialId));
        }
    }

    // Optional chunks, each present exactly when its flag is set.
    g.lightRefs.clear();
    g.doodadRefs.clear();
    g.bspNodes.clear();
    g.bspFaces.clear();
    g.colors.clear();
    g.stripIndices.clear();
    g.stripBatches.clear();
    g.liquidVertList.clear();
    g.liquidTileFlags.clear();
    g.liquidVerts = C2iVector();
    g.liquidTiles = C2iVector();
    // The tree was set up from pointers into the two BSP vectors, so it is reset along with them.
    g.bsp.Init();

    if (g.flags & SMOGroup_LightRefs) {
        if (!r.Next(QFourCC("MOLR"), p, n)) {
            return false;
        }
        DecodeU16(p, n, g.lightRefs);
        for (uint16_t l : g.lightRefs) {
            if (l >= root.lights.size()) {
                return Fail(error, "light reference past MOLT");
            }
        }
    }
    if (g.flags & SMOGroup_DoodadRefs) {
        if (!r.Next(QFourCC("MODR"), p, n)) {
            return false;
        }
        DecodeU16(p, n, g.doodadRefs);
        for (uint16_t d : g.doodadRefs) {
            if (d >= root.doodadDefs.size()) {
                return Fail(error, "doodad reference past MODD");
            }
        }
    }
    if (g.flags & SMOGroup_Bsp) {
        if (!r.Next(QFourCC("MOBN"), p, n)) {
            return false;
        }
        DecodeArray(p, n, 16, g.bspNodes, [](const uint8_t* q, CAaBspNode& node) {
            node.flags = QLoadU16(q);
            node.negChild = QLoadU16(q + 2);
            node.posChild = QLoadU16(q + 4);
            node.nFaces = QLoadU16(q + 6);
            node.faceStart = QLoadU32(q + 8);
            node.planeDist = QLoadF32(q + 12);
        });
        if (!r.Next(QFourCC("MOBR"), p, n)) {
            return false;
        }
        DecodeU16(p, n, g.bspFaces);
        // Child links are 16 bits wide and 0xFFFF means none, so node numbers can go no higher
        // than 65534.
        if (g.bspNodes.size() > 0xFFFF) {
            return Fail(error, "more than 65535 BSP nodes");
        }
        for (const CAaBspNode& node : g.bspNodes) {
            if (!Finite(node.planeDist)) {
                return Fail(error, "a BSP plane is not finite");
            }
        }
        // The recursive walks do no checks of their own for rings or ranges, so the tree has to
        // pass here before Set hands it over.
        if (!CheckBsp(g.bspNodes, g.bspFaces, uint32_t(g.polyList.size()), error)) {
            return false;
        }
        // Takes pointers into the vectors, hence after both have their final size; resizing them
        // later would call for another Set.
        g.bsp.Set(g.bspNodes.data(), uint32_t(g.bspNodes.size()), g.bspFaces.data(), uint32_t(g.bspFaces.size()),
                  g.bounds);
    }
    // These four chunks must be present and in order, but their contents are not used; reading
    // them moves the cursor to the next chunk.
    if (g.flags & SMOGroup_MpbChunks) {
        if (!r.Next(QFourCC("MPBV"), p, n)) {
            return false;
        }
        if (!r.Next(QFourCC("MPBP"), p, n)) {
            return false;
        }
        if (!r.Next(QFourCC("MPBI"), p, n)) {
            return false;
        }
        if (!r.Next(QFourCC("MPBG"), p, n)) {
            return false;
        }
    }
    if (g.flags & SMOGroup_VertexColors) {
        if (!r.Next(QFourCC("MOCV"), p, n)) {
            return false;
        }
        DecodeArray(p, n, 4, g.colors, [](const uint8_t* q, CImVector& c) { c = CImVector(QLoadU32(q)); });
        // The loop below uses vertex indices on the colours, so there must be at least one colour
        // per vertex.
        if (g.colors.size() < nv) {
            return Fail(error, "fewer vertex colours than vertices");
        }
        if (!CMapObj::enableOverbright) {
            for (size_t i = 0; i < g.polyList.size(); ++i) {
                // Polygons with this bit keep their alpha. A vertex shared with a polygon that
                // lacks the bit is still set to 255.
                if (g.polyList[i].flags & 0x01) {
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    g.colors[g.indices[3 * i + k]].a(255);
                }
            }
        }
    }
    if (g.flags & SMOGroup_Liquid) {
        if (!r.Next(QFourCC("MLIQ"), p, n)) {
            return false;
        }
        // Four 32-bit sizes, a 12-byte corner and a 16-bit material make 30 bytes.
        if (n < 30) {
            return Fail(error, "liquid header shorter than 30 bytes");
        }
        g.liquidVerts.x = QLoadI32(p);
        g.liquidVerts.y = QLoadI32(p + 4);
        g.liquidTiles.x = QLoadI32(p + 8);
        g.liquidTiles.y = QLoadI32(p + 12);
        g.liquidCorner = LoadVec3(p + 16);
        if (!Finite(g.liquidCorner)) {
            return Fail(error, "liquid corner is not finite");
        }
        g.liquidMaterial = QLoadU16(p + 28);
        const C2iVector& v = g.liquidVerts;
        const C2iVector& t = g.liquidTiles;
        // A tile needs the next vertex in x and y, so 8 x 6 tiles need at least 9 x 7 vertices. A
        // grid without tiles is exempt from this. The products are formed in 64 bits, since the
        // tile sizes are otherwise unbounded at this point.
        if (v.x < 0 || v.y < 0 || t.x < 0 || t.y < 0 || v.x > 32768 || v.y > 32768 || int64_t(v.x) * v.y >= 32768 ||
            (int64_t(t.x) * t.y != 0 && (int64_t(t.x) + 1 > v.x || int64_t(t.y) + 1 > v.y))) {
            return Fail(error, "liquid grid of bad size");
        }
        uint64_t nVerts = uint64_t(v.x) * uint64_t(v.y);
        uint64_t nTiles = uint64_t(t.x) * uint64_t(t.y);
        // 8 bytes per vertex, then one per tile: 9 x 7 vertices with 8 x 6 tiles need 30 + 504 +
        // 48 = 582 bytes.
        if (30 + 8 * nVerts + nTiles > n) {
            return Fail(error, "liquid data runs past MLIQ");
        }
        g.liquidTileFlags.assign(p + 30 + 8 * nVerts, p + 30 + 8 * nVerts + nTiles);
        // The first tile decides for the whole grid, and the count is tested first because that
        // tile may not exist.
        g.liquidTexCoords = nTiles != 0 && (g.liquidTileFlags[0] & 0x04) != 0;
        g.liquidVertList.resize(nVerts);
        for (uint64_t i = 0; i < nVerts; ++i) {
            // The first four bytes of a vertex are kept as they are in the file; the height is in
            // the last four.
            std::memcpy(g.liquidVertList[i].raw, p + 30 + 8 * i, 4);
            g.liquidVertList[i].height = QLoadF32(p + 30 + 8 * i + 4);
            if (!Finite(g.liquidVertList[i].height)) {
                return Fail(error, "a liquid height is not finite");
            }
        }
    }
    if (g.flags & SMOGroup_Strips) {
        if (!r.Next(QFourCC("MORI"), p, n)) {
            return false;
        }
        DecodeU16(p, n, g.stripIndices);
        if (!CheckIndices(g.stripIndices, nv, "MORI", error)) {
            return false;
        }
        if (!r.Next(QFourCC("MORB"), p, n)) {
            return false;
        }
        // Strip batches pair with the batches by number, so each batch needs a record. Surplus
        // records are left out by the size passed to DecodeArray.
        if (uint64_t(g.batches.size()) * 8 > n) {
            return Fail(error, "MORB holds fewer records than MOBA");
        }
        DecodeArray(p, uint32_t(g.batches.size() * 8), 8, g.stripBatches, [](const uint8_t* q, SMOStripBatch& s) {
            s.startIndex = QLoadU32(q);
            s.count = QLoadU16(q + 4);
        });
        for (size_t i = 0; i < g.stripBatches.size(); ++i) {
            const SMOStripBatch& s = g.stripBatches[i];
            if (uint64_t(s.startIndex) + s.count > g.stripIndices.size()) {
                return Fail(error, "strip batch " + std::to_string(i) + " runs past MORI");
            }
        }
        // From here on startIndex and count of a batch refer to stripIndices and no longer to
        // indices. The ranges were checked just above, so the batches stay valid after the change.
        if (CMapObj::enableTriangleStrips) {
            for (size_t i = 0; i < g.batches.size(); ++i) {
                g.batches[i].startIndex = g.stripBatches[i].startIndex;
                g.batches[i].count = g.stripBatches[i].count;
            }
        }
    }

    // Exterior groups use 32 bytes per vertex and the others 36, so 1000 vertices take 32000 or
    // 36000 bytes.
    const uint32_t vertexSize = SMOGroupIsExterior(g.flags) ? 32 : 36;
    g.vertexDataSize = uint32_t(nv) * vertexSize;
    // With strips switched on, a group without strip indices still counts its plain triangle
    // indices, at two bytes each.
    bool strips = CMapObj::enableTriangleStrips && !g.stripIndices.empty();
    g.indexDataSize = 2 * uint32_t(strips ? g.stripIndices.size() : g.indices.size());
    return true;
}

/// "Dir\X.wmo", 7 -> "Dir\X_007.wmo".
bool MapObjGroupFileName(const char* rootName, uint32_t index, char* out, uint32_t outSize) {
    // The last dot is taken, so dots earlier in the name do no harm; a name without one is
    // refused.
    const char* dot = std::strrchr(rootName, '.');
    if (!dot || outSize == 0) {
        return false;
    }
    size_t stem = size_t(dot - rootName);
    // The precision limits the copy to the characters before the dot, and the index is padded to
    // three digits. snprintf returns the length it needed, so a cut-off name gives false: the 13
    // characters of "Dir\X_007.wmo" need an outSize of at least 14.
    int written = std::snprintf(out, outSize, "%.*s_%03u.wmo", int(stem), rootName, index);
    return written > 0 && uint32_t(written) < outSize;
}
