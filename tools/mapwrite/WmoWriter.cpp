// Writes map-object root and group files. Each group's triangles are
// ordered by batch kind (transparent, interior, exterior) and material,
// each run becomes one batch, and a BSP tree is built by splitting the
// faces at the middle of the longest side of their box until a leaf holds
// few faces; a face that straddles a plane is listed on both sides.

#include "tools/mapwrite/WmoWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "base/Bytes.h"

namespace {

// Append-only buffer from which the writers assemble their output. Chunk needs the finished size
// of a body, so each chunk is filled in its own Bytes first and then copied into its parent.
class Bytes {
public:
    void U8(uint8_t v) { m_data.push_back(char(v)); }
    // The wider integer writes come down to U8 with the low byte first, so the output is
    // little-endian whatever the host's order: 0x1234 is stored as 34 12.
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v) {
        // The float's bit pattern is copied into an integer so that it passes through the same
        // byte order as U32.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Vec(const WmoVec& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // Copies memory as it lies, with no byte-order handling, so it suits text and not numbers.
    void Raw(const void* p, size_t n) { m_data.append(static_cast<const char*>(p), n); }
    void Zero(size_t n) { m_data.append(n, '\0'); }
    size_t Size() const { return m_data.size(); }
    const std::string& Data() const { return m_data; }

    // A chunk: the tag as the little-endian word of its four characters
    // read from the first, then the size, then the data.
    void Chunk(const char (&tag)[5], const Bytes& body) {
        U32(QFourCC(tag));
        // The size counts the body alone, without the 8 bytes of tag and size. A body may itself
        // contain chunks, as MOGP's does.
        U32(uint32_t(body.Size()));
        m_data += body.m_data;
    }

private:
    std::string m_data;
};

// Starts inverted, so the first Add sets both corners to that point. A box that never received a
// point stays inverted, with lo above hi.
struct Box {
    WmoVec lo{1e30f, 1e30f, 1e30f};
    WmoVec hi{-1e30f, -1e30f, -1e30f};
    void Add(const WmoVec& p) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
};

float Axis(const WmoVec& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// The conditional yields a reference to the chosen member, so the assignment changes v itself. As
// in Axis, 0 is x, 1 is y and anything else is z.
void SetAxis(WmoVec& v, int a, float f) { (a == 0 ? v.x : (a == 1 ? v.y : v.z)) = f; }

// Bounds of the group's triangles and of its liquid surface. The root's MOGI entry, the MOGP
// header, the BSP's starting box and the side test of PortalPlane use this result, so they agree
// with one another.
Box GroupBox(const WmoGroupDesc& g) {
    Box box;
    for (const WmoTri& t : g.tris) {
        for (const WmoVec& p : t.p) {
            box.Add(p);
        }
    }
    if (g.hasLiquid) {
        // Side of a liquid tile, about 4.1667. Two opposite corners at the surface height are
        // enough for a flat rectangle; the corner's own z is not taken in. Two tiles from x = 11
        // reach x = 19.33.
        const float kTile = 25.0f / 6.0f;
        box.Add(WmoVec{g.liquid.corner.x, g.liquid.corner.y, g.liquid.height});
        box.Add(WmoVec{g.liquid.corner.x + kTile * g.liquid.tilesX, g.liquid.corner.y + kTile * g.liquid.tilesY,
                       g.liquid.height});
    }
    return box;
}

// The triangles in file order: by batch kind, then material, stable.
std::vector<WmoTri> Ordered(const WmoGroupDesc& g) {
    std::vector<WmoTri> tris = g.tris;
    // Equal kind and material must end up adjacent, because WmoWriteGroup starts a new batch
    // wherever either one changes. Stability keeps the description's order within a batch.
    std::stable_sort(tris.begin(), tris.end(), [](const WmoTri& a, const WmoTri& b) {
        if (a.kind != b.kind) {
            return a.kind < b.kind;
        }
        return a.material < b.material;
    });
    return tris;
}

// One BSP node as it goes into MOBN. 0xFFFF in neg or pos means no child, and faceStart and nFaces
// select a stretch of the builder's face list, which becomes MOBR.
struct Node {
    uint16_t flags = 0;
    uint16_t neg = 0xFFFF;
    uint16_t pos = 0xFFFF;
    uint16_t nFaces = 0;
    uint32_t faceStart = 0;
    float dist = 0.0f;
};

// Builds the tree depth first. Nodes refer to each other by position in nodes, with the root at 0,
// and faces holds triangle numbers in the sorted order used by the other group chunks. Nodes and
// faces are numbered in 16 bits, so a group must stay within that range.
struct BspBuilder {
    const std::vector<WmoTri>& tris;
    uint32_t leafFaces;
    std::vector<Node> nodes;
    std::vector<uint16_t> faces;

    uint16_t Build(const std::vector<uint16_t>& list, const Box& box, int depth) {
        // The slot is reserved before the children are built, so a parent precedes its subtree and
        // the root gets index 0.
        uint16_t index = uint16_t(nodes.size());
        nodes.emplace_back();
        int axis = 0;
        float best = -1.0f;
        for (int a = 0; a < 3; ++a) {
            float extent = Axis(box.hi, a) - Axis(box.lo, a);
            // The strict comparison lets the earlier axis win a tie: a cube is split along x.
            if (extent > best) {
                best = extent;
                axis = a;
            }
        }
        float p = 0.5f * (Axis(box.lo, axis) + Axis(box.hi, axis));
        std::vector<uint16_t> lo, hi;
        for (uint16_t f : list) {
            // A face goes to each side where it has a vertex, and to both when it lies wholly in
            // the plane. With p = 5, a face from x 0 to 5 goes to lo alone, one from 4 to 6 to
            // both, and one entirely at x = 5 to both.
            bool below = false, above = false, on = true;
            for (const WmoVec& v : tris[f].p) {
                float c = Axis(v, axis);
                below = below || c < p;
                above = above || c > p;
                on = on && c == p;
            }
            if (below || on) {
                lo.push_back(f);
            }
            if (above || on) {
                hi.push_back(f);
            }
        }
        // Both halves must be shorter than the list. If straddling faces leave one half as long as
        // its parent, splitting gains nothing and the node becomes a leaf even above leafFaces.
        // The depth limit bounds the recursion when faces keep being duplicated.
        bool split = list.size() > leafFaces && depth < 24 && lo.size() < list.size() && hi.size() < list.size();
        if (!split) {
            Node& leaf = nodes[index];
            // Leaves carry 0x4 where inner nodes carry the axis number 0 to 2, so the two kinds
            // can be told apart. An empty list still gives a leaf, with no faces.
            leaf.flags = 0x4;
            leaf.nFaces = uint16_t(list.size());
            leaf.faceStart = uint32_t(faces.size());
            faces.insert(faces.end(), list.begin(), list.end());
            return index;
        }
        // The children get the two halves of this box, not boxes fitted to their faces, so the
        // next plane depends on the space and not on how the faces are spread.
        Box loBox = box, hiBox = box;
        SetAxis(loBox.hi, axis, p);
        SetAxis(hiBox.lo, axis, p);
        uint16_t neg = lo.empty() ? uint16_t(0xFFFF) : Build(lo, loBox, depth + 1);
        uint16_t pos = hi.empty() ? uint16_t(0xFFFF) : Build(hi, hiBox, depth + 1);
        // The node is looked up only after both recursive calls, since they append to nodes and a
        // reference taken earlier could be left dangling by a reallocation.
        Node& node = nodes[index];
        node.flags = uint16_t(axis);
        node.dist = p;
        node.neg = neg;
        node.pos = pos;
        return index;
    }
};

struct Plane {
    WmoVec n;
    float d = 0.0f;
};

// Takes the plane from the portal's first three vertices, which must exist and not lie on one
// line, or len is zero. Further vertices are assumed to lie in the same plane. The stored form is
// n · p + d = 0.
Plane PortalPlane(const WmoDesc& desc, const WmoPortalDesc& portal) {
    const WmoVec& a = portal.vertices[0];
    const WmoVec& b = portal.vertices[1];
    const WmoVec& c = portal.vertices[2];
    WmoVec u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    WmoVec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = WmoVec{n.x / len, n.y / len, n.z / len};
    Plane plane{n, -(n.x * a.x + n.y * a.y + n.z * a.z)};
    // The front group lies on the positive side.
    Box front = GroupBox(desc.groups[portal.front]);
    WmoVec centre{0.5f * (front.lo.x + front.hi.x), 0.5f * (front.lo.y + front.hi.y), 0.5f * (front.lo.z + front.hi.z)};
    // Flips the plane when the centre of the front group's box is behind it. For the fixture's
    // inner portal at x = 10, n is (1, 0, 0) and d is -10; the side room's centre at x = 15 gives
    // +5, so it is kept.
    if (plane.n.x * centre.x + plane.n.y * centre.y + plane.n.z * centre.z + plane.d < 0.0f) {
        plane.n = WmoVec{-n.x, -n.y, -n.z};
        plane.d = -plane.d;
    }
    return plane;
}

// One portal as seen from one group: the portal's index, the group beyond it, and +1 if the
// viewing group is the front one or -1 if it is the back one.
struct PortalRef {
    uint16_t portal, other;
    int16_t side;
};

// Lists a group's portal references in portal order. MOPR is these lists joined in group order,
// and WmoWriteGroup adds up their lengths to find its start, so both must keep using this
// function. The fixture's three groups have 1, 2 and 1 references, starting at 0, 1 and 3.
std::vector<PortalRef> GroupRefs(const WmoDesc& desc, uint32_t g) {
    std::vector<PortalRef> refs;
    for (size_t i = 0; i < desc.portals.size(); ++i) {
        const WmoPortalDesc& p = desc.portals[i];
        if (p.front == g) {
            refs.push_back({uint16_t(i), p.back, 1});
        }
        if (p.back == g) {
            refs.push_back({uint16_t(i), p.front, -1});
        }
    }
    return refs;
}

// Writes the names one after another with their terminators and records where each begins. Offsets
// count from the start of out, so out should be empty at the call. Repeated names are stored
// again, which keeps offsets[i] paired with names[i].
void StringBlock(Bytes& out, const std::vector<std::string>& names, std::vector<uint32_t>& offsets) {
    for (const std::string& n : names) {
        offsets.push_back(uint32_t(out.Size()));
        out.Raw(n.c_str(), n.size() + 1);
    }
}

// Adds the bits that follow from the group's content to those of the description. Root and group
// file both take their flags from here, and WmoWriteGroup writes its optional chunks by these
// bits, so a new optional chunk needs its bit set here.
uint32_t GroupFlags(const WmoGroupDesc& g) {
    uint32_t flags = g.flags | 0x1;
    if (!g.lightRefs.empty()) {
        flags |= 0x200;
    }
    if (!g.doodadRefs.empty()) {
        flags |= 0x800;
    }
    if (g.hasLiquid) {
        flags |= 0x1000;
    }
    if (g.strips) {
        flags |= 0x20000;
    }
    if (!(flags & 0x48)) {
        flags |= 0x4;  // interior groups carry vertex colours
    }
    return flags;
}

}  // namespace

std::string WmoWriteRoot(const WmoDesc& desc) {
    Bytes file;
    Bytes ver;
    ver.U32(0x11);
    file.Chunk("MVER", ver);

    Bytes motx;
    std::vector<std::string> textures;
    std::vector<uint32_t> texOffsets;
    // The leading entry shifts the material names by one: material i has its first texture at
    // entry 1 + 2i and its second at 2 + 2i, as the MOMT loop below expects.
    textures.push_back("");
    for (const WmoMaterialDesc& m : desc.materials) {
        textures.push_back(m.texture1);
        textures.push_back(m.texture2);
    }
    StringBlock(motx, textures, texOffsets);

    Box all;
    for (const WmoGroupDesc& g : desc.groups) {
        Box b = GroupBox(g);
        all.Add(b.lo);
        all.Add(b.hi);
    }
    Bytes mohd;
    mohd.U32(uint32_t(desc.materials.size()));
    mohd.U32(uint32_t(desc.groups.size()));
    mohd.U32(uint32_t(desc.portals.size()));
    mohd.U32(uint32_t(desc.lights.size()));
    mohd.U32(0);
    mohd.U32(uint32_t(desc.doodads.size()));
    mohd.U32(uint32_t(desc.doodadSets.size()));
    mohd.U32(desc.ambient);
    mohd.U32(desc.rootId);
    mohd.Vec(all.lo);
    mohd.Vec(all.hi);
    mohd.U32(0);
    file.Chunk("MOHD", mohd);
    file.Chunk("MOTX", motx);

    Bytes momt;
    for (size_t i = 0; i < desc.materials.size(); ++i) {
        const WmoMaterialDesc& m = desc.materials[i];
        momt.U32(m.flags);
        momt.U32(m.shader);
        momt.U32(m.blend);
        momt.U32(m.texture1.empty() ? 0 : texOffsets[1 + 2 * i]);
        momt.U32(m.color);
        momt.U32(0);
        momt.U32(m.texture2.empty() ? 0 : texOffsets[2 + 2 * i]);
        momt.U32(m.diffColor);
        momt.U32(m.groundType);
        // Nine 32-bit fields take 36 bytes; the zeros fill the record up to its fixed 64.
        momt.Zero(64 - 36);
    }
    file.Chunk("MOMT", momt);

    Bytes mogn;
    std::vector<std::string> names;
    std::vector<uint32_t> nameOffsets;
    // The leading entry takes one byte, so group names begin at offset 1. WmoWriteGroup works out
    // the same offsets without this table and must be changed along with it. In the fixture, Porch
    // is at 1, Hall at 7 and Side at 12.
    names.push_back("");
    for (const WmoGroupDesc& g : desc.groups) {
        names.push_back(g.name);
    }
    StringBlock(mogn, names, nameOffsets);
    file.Chunk("MOGN", mogn);

    Bytes mogi;
    for (size_t i = 0; i < desc.groups.size(); ++i) {
        Box b = GroupBox(desc.groups[i]);
        mogi.U32(GroupFlags(desc.groups[i]));
        mogi.Vec(b.lo);
        mogi.Vec(b.hi);
        mogi.I32(int32_t(nameOffsets[i + 1]));
    }
    file.Chunk("MOGI", mogi);

    Bytes mosb;
    mosb.Raw(desc.skybox.c_str(), desc.skybox.size() + 1);
    file.Chunk("MOSB", mosb);

    Bytes mopv, mopt;
    // Running index of the portal's first vertex in MOPV, stored in 16 bits. Two portals of four
    // vertices start at 0 and 4.
    uint16_t vertex = 0;
    for (const WmoPortalDesc& p : desc.portals) {
        for (const WmoVec& v : p.vertices) {
            mopv.Vec(v);
        }
        Plane plane = PortalPlane(desc, p);
        mopt.U16(vertex);
        mopt.U16(uint16_t(p.vertices.size()));
        mopt.Vec(plane.n);
        mopt.F32(plane.d);
        vertex = uint16_t(vertex + p.vertices.size());
    }
    file.Chunk("MOPV", mopv);
    file.Chunk("MOPT", mopt);

    Bytes mopr;
    // Groups go in ascending order, which the reference start in each group's MOGP header relies
    // on.
    for (uint32_t g = 0; g < desc.groups.size(); ++g) {
        for (const PortalRef& r : GroupRefs(desc, g)) {
            mopr.U16(r.portal);
            mopr.U16(r.other);
            mopr.I16(r.side);
            mopr.U16(0);
        }
    }
    file.Chunk("MOPR", mopr);
    file.Chunk("MOVV", Bytes());
    file.Chunk("MOVB", Bytes());

    Bytes molt;
    for (const WmoLightDesc& l : desc.lights) {
        molt.U8(l.type);
        molt.U8(1);
        molt.U8(1);
        molt.U8(0);
        molt.U32(l.color);
        molt.Vec(l.position);
        molt.F32(l.intensity);
        molt.Zero(16);
        molt.F32(l.attenStart);
        molt.F32(l.attenEnd);
    }
    file.Chunk("MOLT", molt);

    Bytes mods;
    for (const WmoDoodadSetDesc& s : desc.doodadSets) {
        // The field is 20 bytes wide. Copying at most 19 into a zeroed buffer keeps a terminator
        // and clears the rest; longer names are cut.
        char name[20] = {};
        std::strncpy(name, s.name.c_str(), 19);
        mods.Raw(name, 20);
        mods.U32(s.start);
        mods.U32(s.count);
        mods.U32(0);
    }
    file.Chunk("MODS", mods);

    Bytes modn;
    std::vector<std::string> models;
    std::vector<uint32_t> modelOffsets;
    // One entry per doodad, even when models repeat, so that modelOffsets[i] belongs to doodad i
    // in the MODD loop.
    for (const WmoDoodadDesc& d : desc.doodads) {
        models.push_back(d.model);
    }
    StringBlock(modn, models, modelOffsets);
    file.Chunk("MODN", modn);

    Bytes modd;
    for (size_t i = 0; i < desc.doodads.size(); ++i) {
        const WmoDoodadDesc& d = desc.doodads[i];
        modd.U32(modelOffsets[i]);
        modd.Vec(d.position);
        for (float q : d.rotation) {
            modd.F32(q);
        }
        modd.F32(d.scale);
        modd.U32(d.color);
    }
    file.Chunk("MODD", modd);

    Bytes mfog;
    for (const WmoFogDesc& f : desc.fogs) {
        mfog.U32(f.flags);
        mfog.Vec(f.position);
        mfog.F32(f.start);
        mfog.F32(f.end);
        for (int k = 0; k < 2; ++k) {
            mfog.F32(f.fogEnd[k]);
            mfog.F32(f.fogStartScalar[k]);
            mfog.U32(f.fogColor[k]);
        }
    }
    file.Chunk("MFOG", mfog);

    // This chunk is left out when there are no planes, unlike the chunks above, which are written
    // even when empty.
    if (!desc.convexPlanes.empty()) {
        Bytes mcvp;
        for (float v : desc.convexPlanes) {
            mcvp.F32(v);
        }
        file.Chunk("MCVP", mcvp);
    }
    return file.Data();
}

// Builds the file of one group; index must be below the number of groups. The triangles are sorted
// once, and the vertex, material, batch, BSP and strip chunks refer to that order, so none of them
// may go back to g.tris.
std::string WmoWriteGroup(const WmoDesc& desc, uint32_t index) {
    const WmoGroupDesc& g = desc.groups[index];
    const std::vector<WmoTri> tris = Ordered(g);
    const uint32_t flags = GroupFlags(g);
    const bool exterior = (flags & 0x48) != 0;

    // Batches: one per run of equal kind and material.
    struct Run {
        // A stretch of the sorted triangles, with first and count in triangles. The chunks that
        // store it multiply by 3 to get indices.
        WmoBatchKind kind;
        uint8_t material;
        uint32_t first, count;
    };
    std::vector<Run> runs;
    for (uint32_t i = 0; i < tris.size(); ++i) {
        if (runs.empty() || runs.back().kind != tris[i].kind || runs.back().material != tris[i].material) {
            // A new run starts with count 0 because the increment below also counts the triangle
            // that opened it.
            runs.push_back({tris[i].kind, tris[i].material, i, 0});
        }
        ++runs.back().count;
    }
    // Number of batches of each kind. As the runs are sorted by kind, these three counts divide
    // the MOBA list into consecutive stretches. The fixture's hall has one transparent, two
    // interior and one exterior batch.
    uint16_t counts[3] = {0, 0, 0};
    for (const Run& r : runs) {
        ++counts[r.kind];
    }

    Bytes body;  // MOGP's data
    std::vector<std::string> names;
    // Repeats the layout of the root's MOGN: one byte for the leading entry, then each earlier
    // name with its terminator.
    uint32_t nameOffset = 1;
    for (uint32_t i = 0; i < index; ++i) {
        nameOffset += uint32_t(desc.groups[i].name.size() + 1);
    }
    Box box = GroupBox(g);
    // Position of this group's first entry in the root's MOPR, which is the number of references
    // held by the groups before it.
    uint32_t portalStart = 0;
    for (uint32_t i = 0; i < index; ++i) {
        portalStart += uint32_t(GroupRefs(desc, i).size());
    }
    // The fixed header fields come first in MOGP's data and the group's other chunks follow inside
    // the same body, so body is wrapped only at the end, when its size is known.
    body.U32(nameOffset);
    body.U32(0);
    body.U32(flags);
    body.Vec(box.lo);
    body.Vec(box.hi);
    body.U16(uint16_t(portalStart));
    body.U16(uint16_t(GroupRefs(desc, index).size()));
    body.U16(counts[0]);
    body.U16(counts[1]);
    body.U16(counts[2]);
    body.U16(0);
    for (uint8_t f : g.fogs) {
        body.U8(f);
    }
    body.U32(g.wholeLiquid);
    body.U32(g.groupId);
    body.Zero(8);

    Bytes mopy, movi, movt, monr, motv, moba, mocv;
    for (uint32_t i = 0; i < tris.size(); ++i) {
        const WmoTri& t = tris[i];
        mopy.U8(t.polyFlags);
        mopy.U8(t.material);
        WmoVec u{t.p[1].x - t.p[0].x, t.p[1].y - t.p[0].y, t.p[1].z - t.p[0].z};
        WmoVec v{t.p[2].x - t.p[0].x, t.p[2].y - t.p[0].y, t.p[2].z - t.p[0].z};
        // The cross product of two edges gives a normal whose direction follows the winding of the
        // corners. A triangle without area keeps the zero vector, as the length test avoids a
        // division by zero.
        WmoVec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len > 0.0f) {
            n = WmoVec{n.x / len, n.y / len, n.z / len};
        }
        for (int k = 0; k < 3; ++k) {
            // Triangles share no vertices, so vertex 3i + k is corner k of triangle i and each
            // face has its own flat normal. Indices are 16-bit, which limits a group to 21845
            // triangles before they wrap.
            movi.U16(uint16_t(3 * i + k));
            movt.Vec(t.p[k]);
            monr.Vec(n);
            // Planar texture coordinates, one repeat per 4 yards.
            motv.F32((t.p[k].x + t.p[k].z) * 0.25f);
            motv.F32((t.p[k].y + t.p[k].z) * 0.25f);
            mocv.U32(t.color);
        }
    }
    for (const Run& r : runs) {
        Box b;
        for (uint32_t i = r.first; i < r.first + r.count; ++i) {
            for (const WmoVec& p : tris[i].p) {
                b.Add(p);
            }
        }
        // The batch box is stored in whole numbers, so the low corner is rounded down and the high
        // one up to keep the geometry inside: 0.01 to 3.99 becomes 0 to 4.
        moba.I16(int16_t(std::floor(b.lo.x)));
        moba.I16(int16_t(std::floor(b.lo.y)));
        moba.I16(int16_t(std::floor(b.lo.z)));
        moba.I16(int16_t(std::ceil(b.hi.x)));
        moba.I16(int16_t(std::ceil(b.hi.y)));
        moba.I16(int16_t(std::ceil(b.hi.z)));
        // First index, index count, then first and last vertex, the last inclusive. Index and
        // vertex numbers coincide here: a run of 3 triangles from triangle 2 gives 6, 9, 6 and 14.
        moba.U32(3 * r.first);
        moba.U16(uint16_t(3 * r.count));
        moba.U16(uint16_t(3 * r.first));
        moba.U16(uint16_t(3 * (r.first + r.count) - 1));
        moba.U8(0);
        moba.U8(r.material);
    }
    body.Chunk("MOPY", mopy);
    body.Chunk("MOVI", movi);
    body.Chunk("MOVT", movt);
    body.Chunk("MONR", monr);
    body.Chunk("MOTV", motv);
    body.Chunk("MOBA", moba);
    if (flags & 0x200) {
        Bytes molr;
        for (uint16_t l : g.lightRefs) {
            molr.U16(l);
        }
        body.Chunk("MOLR", molr);
    }
    if (flags & 0x800) {
        Bytes modr;
        for (uint16_t d : g.doodadRefs) {
            modr.U16(d);
        }
        body.Chunk("MODR", modr);
    }
    {
        std::vector<uint16_t> all(tris.size());
        // The tree starts with every triangle by its sorted number, so a face in MOBR names the
        // MOPY entry of the same number.
        for (uint32_t i = 0; i < tris.size(); ++i) {
            all[i] = uint16_t(i);
        }
        BspBuilder builder{tris, g.leafFaces, {}, {}};
        builder.Build(all, box, 0);
        Bytes mobn, mobr;
        for (const Node& n : builder.nodes) {
            mobn.U16(n.flags);
            mobn.U16(n.neg);
            mobn.U16(n.pos);
            mobn.U16(n.nFaces);
            mobn.U32(n.faceStart);
            mobn.F32(n.dist);
        }
        for (uint16_t f : builder.faces) {
            mobr.U16(f);
        }
        body.Chunk("MOBN", mobn);
        body.Chunk("MOBR", mobr);
    }
    // The colours were collected for every vertex above, but they are written only for groups
    // whose flags contain 0x4.
    if (flags & 0x4) {
        body.Chunk("MOCV", mocv);
    }
    if (flags & 0x1000) {
        const WmoLiquidDesc& l = g.liquid;
        Bytes mliq;
        // The grid has one more vertex than tiles in each direction. A pool of 2 x 2 tiles stores
        // 9 vertices and then 4 tile bytes.
        mliq.I32(l.tilesX + 1);
        mliq.I32(l.tilesY + 1);
        mliq.I32(l.tilesX);
        mliq.I32(l.tilesY);
        mliq.Vec(l.corner);
        mliq.U16(l.material);
        for (int32_t j = 0; j <= l.tilesY; ++j) {
            for (int32_t i = 0; i <= l.tilesX; ++i) {
                mliq.U8(0x80);  // depth
                mliq.U8(0);
                mliq.U8(0);
                mliq.U8(0);
                // The surface is flat: each vertex gets the same height. The corner written above
                // keeps its own z, which may be lower, as in the movement course.
                mliq.F32(l.height);
            }
        }
        for (int32_t t = 0; t < l.tilesX * l.tilesY; ++t) {
            // Tiles beyond the end of perTile fall back to tileFlags, so an empty list gives the
            // whole surface one value.
            mliq.U8(size_t(t) < l.perTile.size() ? l.perTile[t] : l.tileFlags);
        }
        body.Chunk("MLIQ", mliq);
    }
    if (flags & 0x20000) {
        Bytes mori, morb;
        // The strip indices are simply 0, 1, 2 and so on, matching the unshared vertices, so each
        // run covers the same range in MORI as in MOVI.
        for (uint32_t i = 0; i < 3 * tris.size(); ++i) {
            mori.U16(uint16_t(i));
        }
        for (const Run& r : runs) {
            morb.U32(3 * r.first);
            morb.U16(uint16_t(3 * r.count));
            morb.U16(0);
        }
        body.Chunk("MORI", mori);
        body.Chunk("MORB", morb);
    }
    (void)exterior;

    Bytes file;
    Bytes ver;
    ver.U32(0x11);
    file.Chunk("MVER", ver);
    file.Chunk("MOGP", body);
    return file.Data();
}

namespace {

// Adds two triangles, a b c and a c d, which share the diagonal a to c. The corners must go round
// the outline in order and lie in one plane; their direction decides which way the normals point.
void Quad(WmoGroupDesc& g, WmoVec a, WmoVec b, WmoVec c, WmoVec d, uint8_t material, WmoBatchKind kind, uint32_t color,
          uint8_t polyFlags = 0) {
    WmoTri t1;
    t1.p[0] = a;
    t1.p[1] = b;
    t1.p[2] = c;
    t1.material = material;
    t1.kind = kind;
    t1.color = color;
    t1.polyFlags = polyFlags;
    WmoTri t2 = t1;
    t2.p[0] = a;
    t2.p[1] = c;
    t2.p[2] = d;
    g.tris.push_back(t1);
    g.tris.push_back(t2);
}

// A wall in the plane x = x0 from y0 to y1, z 0 to h, with a door from
// yd0 to yd1 and height hd when hd > 0.
void WallX(WmoGroupDesc& g, float x0, float y0, float y1, float h, float yd0, float yd1, float hd, uint8_t mat,
           WmoBatchKind kind, uint32_t color) {
    // One upright panel. With ya below yb and za below zb its normal points to +x.
    auto q = [&](float ya, float yb, float za, float zb) {
        Quad(g, {x0, ya, za}, {x0, yb, za}, {x0, yb, zb}, {x0, ya, zb}, mat, kind, color);
    };
    if (hd <= 0.0f) {
        q(y0, y1, 0.0f, h);
        return;
    }
    // The door leaves three panels: one on each side at full height and one above it. For a wall
    // 10 long and 4 high with a door at 4 to 6 and 3 high, they cover y 0 to 4, y 6 to 10, and y 4
    // to 6 from z 3 to 4.
    q(y0, yd0, 0.0f, h);
    q(yd1, y1, 0.0f, h);
    q(yd0, yd1, hd, h);
}

// A wall without a door in the plane y = y0, from z 0 to h. Its normals point to -y when x0 is
// below x1.
void WallY(WmoGroupDesc& g, float y0, float x0, float x1, float h, uint8_t mat, WmoBatchKind kind, uint32_t color) {
    Quad(g, {x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y0, h}, {x0, y0, h}, mat, kind, color);
}

// Stairs over y0..y1 rising along +x from a foot at x0: `steps` steps of
// `rise`, each `depth` deep, then a landing one rise higher up to x1; each
// riser, tread and side faces out (the landing's end stands against a wall).
void Stairs(WmoGroupDesc& g, float x0, float y0, float y1, int steps, float depth, float rise, float x1, uint8_t mat,
            WmoBatchKind kind, uint32_t color) {
    // The extra round at i == steps makes the landing. With x0 = 3, two steps of depth 1 and rise
    // 0.5 and x1 = 10, the treads are at 0.5 and 1.0 and the landing runs from x 5 to 10 at 1.5,
    // so x1 must lie beyond the last step.
    for (int i = 0; i <= steps; ++i) {
        float xa = x0 + depth * float(i), xb = i == steps ? x1 : xa + depth;
        float low = rise * float(i), top = rise * float(i + 1);
        Quad(g, {xa, y0, low}, {xa, y0, top}, {xa, y1, top}, {xa, y1, low}, mat, kind, color);
        Quad(g, {xa, y0, top}, {xb, y0, top}, {xb, y1, top}, {xa, y1, top}, mat, kind, color);
        // The side faces reach down to z 0 on every step, so the stairs are closed to the floor
        // without an underside.
        Quad(g, {xb, y0, 0.0f}, {xb, y0, top}, {xa, y0, top}, {xa, y0, 0.0f}, mat, kind, color);
        Quad(g, {xa, y1, 0.0f}, {xa, y1, top}, {xb, y1, top}, {xb, y1, 0.0f}, mat, kind, color);
    }
}

}  // namespace

/// An exterior porch (x -12 to 0) in front of two rooms, the hall (x 0 to
/// 10) and the side room (x 10 to 20), all 10 yards deep (y 0 to 10) and 4
/// high; doors 2 wide and 3 high at y 4 to 6 join porch and hall and hall
/// and side room. The hall holds stairs up to a gallery, the side room a
/// pool.
WmoDesc WmoFixtureBuilding() {
    WmoDesc d;
    d.rootId = 7001;
    d.ambient = 0xFF303030;
    // Walls and floors are seen from both sides (flag 0x04).
    WmoMaterialDesc stone;
    stone.flags = 0x04;
    stone.color = 0xFFA0A0A0;
    stone.groundType = kWmoFixtureStoneGround;
    WmoMaterialDesc wood;
    wood.flags = 0x04;
    wood.color = 0xFF806040;
    wood.groundType = kWmoFixtureWoodGround;
    WmoMaterialDesc glass;
    glass.blend = 2;
    glass.color = 0x80A0C0FF;
    WmoMaterialDesc water;
    water.flags = 0x2;
    // The order fixes the material numbers passed as literals below: 0 stone, 1 wood, 2 glass, 3
    // water.
    d.materials = {stone, wood, glass, water};

    const uint32_t warm = 0xFFC08040;
    const uint32_t cool = 0xFF4080C0;

    WmoGroupDesc porch;
    porch.name = "Porch";
    porch.flags = 0x8;
    porch.groupId = 1;
    Quad(porch, {-12, 0, 0}, {0, 0, 0}, {0, 10, 0}, {-12, 10, 0}, 0, WmoBatch_Ext, 0);  // floor
    // The front of the building seen from the porch, with the door.
    WallX(porch, 0.0f, 0.0f, 10.0f, 4.0f, 4.0f, 6.0f, 3.0f, 1, WmoBatch_Ext, 0);
    // A railing the movement passes through (polygon class 0x04).
    Quad(porch, {-12, 0, 0}, {-12, 10, 0}, {-12, 10, 1}, {-12, 0, 1}, 1, WmoBatch_Ext, 0, 0x04);
    // The roof over both rooms.
    Quad(porch, {0, 0, 4.0f}, {20, 0, 4.0f}, {20, 10, 4.0f}, {0, 10, 4.0f}, 0, WmoBatch_Ext, 0);

    WmoGroupDesc hall;
    hall.name = "Hall";
    hall.groupId = 2;
    Quad(hall, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, 0, WmoBatch_Int, warm, 0x01);
    // The corners run the other way round from the floor's, so the ceiling faces down. At 3.99 it
    // stays clear of the porch's roof, which lies at 4.0 over the same area.
    Quad(hall, {0, 10, 3.99f}, {10, 10, 3.99f}, {10, 0, 3.99f}, {0, 0, 3.99f}, 1, WmoBatch_Int, warm);
    // Moved 0.01 off the porch's front wall, so that the two groups' walls do not lie in one
    // plane. The side room does the same at 10.01.
    WallX(hall, 0.01f, 0.0f, 10.0f, 4.0f, 4.0f, 6.0f, 3.0f, 1, WmoBatch_Int, warm);
    WallX(hall, 10.0f, 0.0f, 10.0f, 4.0f, 4.0f, 6.0f, 3.0f, 1, WmoBatch_Int, warm);
    // These two walls use the exterior kind, so this one group has transparent, interior and
    // exterior batches.
    WallY(hall, 0.0f, 0.0f, 10.0f, 4.0f, 0, WmoBatch_Ext, warm);
    WallY(hall, 10.0f, 0.0f, 10.0f, 4.0f, 0, WmoBatch_Ext, warm);
    // A window pane (transparent batch).
    Quad(hall, {3, 9.9f, 1.5f}, {7, 9.9f, 1.5f}, {7, 9.9f, 3.0f}, {3, 9.9f, 3.0f}, 2, WmoBatch_Trans, warm);
    // Stairs up to a gallery along the window wall.
    Stairs(hall, kWmoFixtureStairsX, kWmoFixtureStairsY0, kWmoFixtureStairsY1, kWmoFixtureSteps, kWmoFixtureStepDepth,
           kWmoFixtureStepRise, 10.0f, 1, WmoBatch_Int, warm);
    // The numbers index d.lights and d.doodads below. Filling these lists and setting strips also
    // makes GroupFlags set the bits for MOLR, MODR and the strip chunks.
    hall.lightRefs = {0};
    hall.doodadRefs = {0, 1};
    hall.strips = true;

    WmoGroupDesc side;
    side.name = "Side";
    side.groupId = 3;
    Quad(side, {10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}, 0, WmoBatch_Int, cool, 0x01);
    Quad(side, {10, 10, 3.99f}, {20, 10, 3.99f}, {20, 0, 3.99f}, {10, 0, 3.99f}, 1, WmoBatch_Int, cool);
    WallX(side, 10.01f, 0.0f, 10.0f, 4.0f, 4.0f, 6.0f, 3.0f, 1, WmoBatch_Int, cool);
    WallX(side, 20.0f, 0.0f, 10.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1, WmoBatch_Int, cool);
    WallY(side, 0.0f, 10.0f, 20.0f, 4.0f, 0, WmoBatch_Int, cool);
    WallY(side, 10.0f, 10.0f, 20.0f, 4.0f, 0, WmoBatch_Int, cool);
    side.doodadRefs = {2};
    // Index into d.fogs, where entry 1 is the steam.
    side.fogs[0] = 1;
    side.hasLiquid = true;
    side.liquid.tilesX = 2;
    side.liquid.tilesY = 2;
    // Two tiles of about 4.17 each way put the pool at x 11 to 19.33 and y 1 to 9.33, inside the
    // room.
    side.liquid.corner = WmoVec{11.0f, 1.0f, 0.0f};
    side.liquid.height = 0.5f;
    side.liquid.tileFlags = 0;  // water
    // One entry for each of the 2 x 2 tiles, so tileFlags is not used for this pool.
    side.liquid.perTile = {0, 0, 15, 0};
    side.liquid.material = 3;

    // Group numbers used by the portals: 0 porch, 1 hall, 2 side room. They also number the group
    // files.
    d.groups = {porch, hall, side};

    WmoPortalDesc front;
    // The rectangle fills the door opening that WallX leaves at y 4 to 6 up to z 3; moving a door
    // means changing both.
    front.vertices = {{0, 4, 0}, {0, 6, 0}, {0, 6, 3}, {0, 4, 3}};
    front.front = 1;
    front.back = 0;
    WmoPortalDesc inner;
    inner.vertices = {{10, 4, 0}, {10, 6, 0}, {10, 6, 3}, {10, 4, 3}};
    inner.front = 2;
    inner.back = 1;
    d.portals = {front, inner};

    WmoLightDesc lamp;
    lamp.position = WmoVec{5, 5, 3.5f};
    WmoLightDesc unused;
    unused.type = 1;
    d.lights = {lamp, unused};

    WmoDoodadDesc crate;
    crate.model = "World\\Doodads\\Crate.mdx";
    crate.position = WmoVec{2, 2, 0};
    WmoDoodadDesc barrel;
    barrel.model = "World\\Doodads\\Barrel.mdx";
    barrel.position = WmoVec{8, 8, 0};
    // The copy brings the crate's model path with it, so MODN holds that path twice.
    WmoDoodadDesc chair = crate;
    chair.position = WmoVec{18, 8, 0};
    d.doodads = {crate, barrel, chair};
    // Start and count in d.doodads: the first set covers doodad 0, the second doodads 1 and 2.
    d.doodadSets = {{"Set_$DefaultGlobal", 0, 1}, {"Set_Furniture", 1, 2}};

    WmoFogDesc outside;
    outside.end = 0.0f;
    WmoFogDesc steam;
    steam.position = WmoVec{15, 5, 2};
    steam.start = 2.0f;
    steam.end = 8.0f;
    steam.fogEnd[0] = 20.0f;
    steam.fogColor[0] = 0xFFC0C0C0;
    d.fogs = {outside, steam};
    return d;
}

namespace {

// A block from (x0, y0) to (x1, y1), z 0 to top: its top, front (-x),
// back (+x) and two sides, facing out.
void Block(WmoGroupDesc& g, float x0, float y0, float x1, float y1, float top) {
    Quad(g, {x0, y0, top}, {x1, y0, top}, {x1, y1, top}, {x0, y1, top}, 0, WmoBatch_Ext, 0);
    Quad(g, {x0, y0, 0}, {x0, y0, top}, {x0, y1, top}, {x0, y1, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {x1, y1, 0}, {x1, y1, top}, {x1, y0, top}, {x1, y0, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {x1, y0, 0}, {x1, y0, top}, {x0, y0, top}, {x0, y0, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {x0, y1, 0}, {x0, y1, top}, {x1, y1, top}, {x1, y1, 0}, 0, WmoBatch_Ext, 0);
}

// A ramp along +x from (x0, z 0) to (x1, rise) over y0..y1, with a top to x2.
void Ramp(WmoGroupDesc& g, float x0, float x1, float x2, float y0, float y1, float rise) {
    // The slope, its level top and the end wall at x2 are the only faces; the two sides and the
    // underside stay open.
    Quad(g, {x0, y0, 0}, {x1, y0, rise}, {x1, y1, rise}, {x0, y1, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {x1, y0, rise}, {x2, y0, rise}, {x2, y1, rise}, {x1, y1, rise}, 0, WmoBatch_Ext, 0);
    Quad(g, {x2, y1, 0}, {x2, y1, rise}, {x2, y0, rise}, {x2, y0, 0}, 0, WmoBatch_Ext, 0);
}

}  // namespace

// One exterior group with the obstacles in separate bands of y, each met by moving along +x:
// stairs at 0 to 4, ramps at 10 to 14 and 20 to 24, a block at 30 to 34, an overhead sheet at 40
// to 44 and a tall block at 50 to 54.
WmoDesc WmoMovementCourse() {
    WmoDesc d;
    d.rootId = 7002;
    WmoMaterialDesc stone;
    stone.color = 0xFFA0A0A0;
    WmoMaterialDesc water;
    water.flags = 0x2;
    d.materials = {stone, water};
    WmoGroupDesc g;
    g.name = "Course";
    g.flags = 0x8;
    g.groupId = 1;
    // The floor around the river's channel (x 30..55, y 0..20.8, its bed at
    // z = -2, walls up to the floor).
    const float rx0 = kWmoCourseRiverX, rx1 = kWmoCourseRiverX + 25.0f, ry1 = 5 * 4.1666665f, bed = -2.0f;
    // The floor is laid in tiles of at most 5 x 5, as ground is made of
    // small triangles.
    auto floor = [&g](float x0, float y0, float x1, float y1) {
        // Rounding up keeps each tile within 5. The first strip, 80 x 10, gives 16 x 2 tiles.
        int nx = int(std::ceil((x1 - x0) / 5.0f)), ny = int(std::ceil((y1 - y0) / 5.0f));
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                // The end of one tile and the start of the next come from the same expression, so
                // neighbouring edges match exactly.
                float a = x0 + (x1 - x0) * float(i) / float(nx), b = x0 + (x1 - x0) * float(i + 1) / float(nx);
                float c = y0 + (y1 - y0) * float(j) / float(ny), e = y0 + (y1 - y0) * float(j + 1) / float(ny);
                Quad(g, {a, c, 0}, {b, c, 0}, {b, e, 0}, {a, e, 0}, 0, WmoBatch_Ext, 0);
            }
        }
    };
    // Four strips surround the channel and leave its rectangle open: the full width below y 0 and
    // above ry1, then the pieces on either side of the river.
    floor(-10, -10, 70, 0);
    floor(-10, ry1, 70, 60);
    floor(-10, 0, rx0, ry1);
    floor(rx1, 0, 70, ry1);
    Quad(g, {rx0, 0, bed}, {rx1, 0, bed}, {rx1, ry1, bed}, {rx0, ry1, bed}, 0, WmoBatch_Ext, 0);
    // The four channel walls are wound so that their normals point into the channel.
    Quad(g, {rx0, 0, bed}, {rx0, ry1, bed}, {rx0, ry1, 0}, {rx0, 0, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {rx1, ry1, bed}, {rx1, 0, bed}, {rx1, 0, 0}, {rx1, ry1, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {rx1, 0, bed}, {rx0, 0, bed}, {rx0, 0, 0}, {rx1, 0, 0}, 0, WmoBatch_Ext, 0);
    Quad(g, {rx0, ry1, bed}, {rx1, ry1, bed}, {rx1, ry1, 0}, {rx0, ry1, 0}, 0, WmoBatch_Ext, 0);
    // The underside of a foundation stone below the bed, out of reach: the
    // group's bounds (inside which its water answers) reach below the bed.
    Quad(g, {66, 56, -3}, {66, 58, -3}, {68, 58, -3}, {68, 56, -3}, 0, WmoBatch_Ext, 0);
    // Stairs: five steps of 0.4, each 1.0 deep, then a landing to x = 20.
    for (int i = 0; i < 5; ++i) {
        // The blocks overlap: each starts 1.0 further along and runs on to x = 20, so the higher
        // one covers the rest of the lower. The last starts at x = 14 with its top at 2.0 and
        // serves as the landing.
        Block(g, 10.0f + float(i), 0.0f, 20.0f, 4.0f, 0.4f * float(i + 1));
    }
    // A rise of 5 over a length of 5 is a slope of 45 degrees. The next ramp's 7.1407 over 5 is
    // about 55 degrees.
    Ramp(g, 10.0f, 15.0f, 20.0f, 10.0f, 14.0f, 5.0f);
    Ramp(g, 10.0f, 15.0f, 20.0f, 20.0f, 24.0f, 7.1407f);
    Block(g, 10.0f, 30.0f, 20.0f, 34.0f, 5.0f);
    // A single sheet wound to face down, which leaves 2.6 of height above the floor between x 5
    // and 15.
    Quad(g, {5, 40, 2.6f}, {5, 44, 2.6f}, {15, 44, 2.6f}, {15, 40, 2.6f}, 0, WmoBatch_Ext, 0);
    Block(g, 10.0f, 50.0f, 20.0f, 54.0f, 20.0f);
    g.hasLiquid = true;
    // Tiles of 25/6 make 6 x 5 of them 25 by 20.83, the size of the channel; these counts must
    // change together with rx1 and ry1.
    g.liquid.tilesX = 6;
    g.liquid.tilesY = 5;
    g.liquid.corner = WmoVec{kWmoCourseRiverX, 0.0f, bed};
    g.liquid.height = kWmoCourseRiverLevel;
    g.liquid.tileFlags = 0;
    g.liquid.material = 1;
    // This copies the group, so the geometry and liquid have to be complete by now.
    d.groups = {g};
    return d;
}

namespace {

// Creates each directory that precedes a slash, outermost first: "/a/b/c.wmo" makes "/a" and
// "/a/b". Starting at 1 skips a leading slash. Results of mkdir are ignored, since an existing
// directory also reports an error; one that is really missing shows when the file is opened.
bool MakeDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') {
            std::string part = path.substr(0, i);
            mkdir(part.c_str(), 0755);
        }
    }
    return true;
}

// Replaces an existing file. If opening fails, the stream stays in its failed state, the write
// does nothing and the result is false.
bool WriteFile(const std::string& path, const std::string& bytes) {
    MakeDirs(path);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Turns the backslashes of a game path into slashes. dataDir is put in front unchanged and without
// a separator, so it has to end in one.
std::string DiskPath(const std::string& dataDir, std::string name) {
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return dataDir + name;
}

}  // namespace

// Writes the root file and then one file per group, stopping at the first failure; files written
// before that stay on disk.
bool WmoWriteFiles(const WmoDesc& desc, const std::string& dataDir, const std::string& name) {
    if (!WriteFile(DiskPath(dataDir, name), WmoWriteRoot(desc))) {
        return false;
    }
    // Cuts the name at its last dot, so "Hut.wmo" has its groups in "Hut_000.wmo", "Hut_001.wmo"
    // and so on. A name without a dot is kept whole.
    std::string stem = name.substr(0, name.rfind('.'));
    for (uint32_t i = 0; i < desc.groups.size(); ++i) {
        // Sixteen bytes hold even the largest 32-bit number: an underscore, ten digits, the
        // extension and the terminator.
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), "_%03u.wmo", i);
        if (!WriteFile(DiskPath(dataDir, stem + suffix), WmoWriteGroup(desc, i))) {
            return false;
        }
    }
    return true;
}
