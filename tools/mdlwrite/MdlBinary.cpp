// The binary form of a model: magic, then chunks in a fixed order.

#include <cmath>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "tools/mdlwrite/MdlWriter.h"

namespace {

// Byte buffer that the chunk writers fill from front to back. Records whose size comes before
// their contents are built in an Out of their own and then appended, so that the size is known
// when it is written.
class Out {
public:
    std::vector<uint8_t> b;

    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Tag(const char* t) { Raw(t, 4); }
    // Three floats, 12 bytes, with no padding. The fixed record sizes noted further down count on
    // this.
    void Vec(const C3Vector& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // Writes components 2, 1, 0. The static colours of geoset animations, lights, particles and
    // ribbons go out this way, while colour keys keep the stored order (see Value below).
    void ColorReversed(const C3Color& c) {
        F32(c.c[2]);
        F32(c.c[1]);
        F32(c.c[0]);
    }
    // Fills a field of exactly `width` bytes: a three-letter name in a field of 80 gives 3 bytes
    // and 77 zeros, and longer text is cut at the width. The fixed length keeps the fields after
    // it at constant offsets.
    void Text(const char* s, uint32_t width) {
        size_t n = std::strlen(s);
        for (uint32_t i = 0; i < width; ++i) {
            U8(i < n ? uint8_t(s[i]) : 0);
        }
    }
    // Copies memory as it lies, so numbers take the host's byte order and the output is
    // little-endian only on a little-endian host. Structs should be written field by field, since
    // padding would be copied too.
    void Raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void Append(const Out& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
    uint32_t Size() const { return uint32_t(b.size()); }
    // Writes `size` into the word at `at`.
    void Patch(size_t at, uint32_t size) { std::memcpy(&b[at], &size, 4); }
};

// The Value overloads pick the stored form of one key by its type. Track calls them for values and
// tangents alike, so a new key type needs its overload declared above Track.
void Value(Out& o, float v) { o.F32(v); }
void Value(Out& o, const C3Vector& v) { o.Vec(v); }
void Value(Out& o, const C3Color& v) {
    o.F32(v.c[0]);
    o.F32(v.c[1]);
    o.F32(v.c[2]);
}
// A rotation key takes 8 bytes instead of four floats; see MdlCompressQuat for the packing.
void Value(Out& o, const C4Quaternion& q) { o.U64(MdlCompressQuat(q)); }

// Writes one animated property: tag, key count, interpolation, global sequence id, then the keys.
// A float track of two keys takes 16 + 2 * 8 = 32 bytes without tangents and 16 + 2 * 16 = 48 with
// them.
template <class T>
void Track(Out& o, const char* tag, const MDLKEYTRACK<T>& track) {
    // A track without keys leaves no trace, not even a tag. Tracks in a record are therefore told
    // apart by their tags, not by position.
    if (track.m_keys.Count() == 0) {
        return;
    }
    o.Tag(tag);
    o.U32(track.m_keys.Count());
    o.U32(track.m_interpolation);
    o.I32(track.m_globalSeqId);
    // Interpolation values above 1 store an in and an out tangent after each value. The comparison
    // is signed, so a value with the top bit set counts as negative and stores none.
    bool tangents = int32_t(track.m_interpolation) > 1;
    for (uint32_t i = 0; i < track.m_keys.Count(); ++i) {
        const MDLKEYFRAME<T>& key = track.m_keys[i];
        o.I32(key.m_time);
        Value(o, key.m_value);
        if (tangents) {
            Value(o, key.m_inTan);
            Value(o, key.m_outTan);
        }
    }
}

// Integer keys have no interpolation of their own. The zero word fills that place, so the header
// has the same four words as in Track and the keys follow at the same offset.
void IntTrack(Out& o, const char* tag, const MDLSIMPLEKEYTRACK<MDLINTKEY>& track) {
    if (track.m_keys.Count() == 0) {
        return;
    }
    o.Tag(tag);
    o.U32(track.m_keys.Count());
    o.U32(0);
    o.I32(track.m_globalSeqId);
    for (uint32_t i = 0; i < track.m_keys.Count(); ++i) {
        o.I32(track.m_keys[i].m_time);
        o.U32(track.m_keys[i].m_value);
    }
}

// Events are bare times: there is neither an interpolation word nor a value, so the track takes 12
// bytes plus 4 per key.
void EventTrack(Out& o, const MDLSIMPLEKEYTRACK<MDLEVENTKEY>& track) {
    if (track.m_keys.Count() == 0) {
        return;
    }
    o.Tag("KEVT");
    o.U32(track.m_keys.Count());
    o.I32(track.m_globalSeqId);
    for (uint32_t i = 0; i < track.m_keys.Count(); ++i) {
        o.I32(track.m_keys[i].m_time);
    }
}

// Writes the part that bones, lights, emitters and the other nodes share, with its own size in
// front. The tracks are collected first because that size includes them.
void GenObject(Out& o, const MDLGENOBJECT& g) {
    Out tracks;
    Track(tracks, "KGTR", g.m_translationKeys);
    Track(tracks, "KGRT", g.m_rotationKeys);
    Track(tracks, "KGSC", g.m_scalingKeys);
    // 96 is the size word itself (4), the name (80) and three words (12). One scaling key without
    // tangents adds a track of 16 + 16 bytes, giving 128. Fields that a caller writes after
    // GenObject are not counted here.
    o.U32(96 + tracks.Size());
    o.Text(g.m_name.Str(), 80);
    o.U32(g.m_objectId);
    o.I32(g.m_parentId);
    o.U32(g.m_flags);
    o.Append(tracks);
}

// A record that begins with its own inclusive size: the size, then `body`.
template <class Body>
void Inclusive(Out& o, Body body) {
    // The body goes into a separate buffer so that its length is known before the size word is
    // written. The added 4 is the size word itself: a body of 24 bytes is stored with size 28.
    Out r;
    body(r);
    o.U32(r.Size() + 4);
    o.Append(r);
}

// Unlike the record sizes above, a chunk's size leaves out its own 8-byte header and counts the
// payload alone.
void Chunk(Out& file, const char* tag, const Out& payload) {
    file.Tag(tag);
    file.U32(payload.Size());
    file.Append(payload);
}

// Writes a chunk of counted records, with `body` writing each one. An empty array writes no chunk
// at all. The records differ in length, so each body has to store a size of its own, through
// Inclusive or GenObject.
template <class T, class Body>
void NodeChunk(Out& file, const char* tag, const TQGrowableArray<T>& array, Body body) {
    if (array.Count() == 0) {
        return;
    }
    Out p;
    p.U32(array.Count());
    // Attachments alone have a second header word, the largest attachment id in use. Ids 3, 19 and
    // 7 give the count 3 and then 19. The test is made at compile time because other section types
    // need not have an m_attachmentId.
    if constexpr (std::is_same_v<T, MDLATTACHMENTSECTION>) {
        uint32_t largest = 0;
        for (uint32_t i = 0; i < array.Count(); ++i) {
            largest = std::max(largest, uint32_t(array[i].m_attachmentId));
        }
        p.U32(largest);
    }
    for (uint32_t i = 0; i < array.Count(); ++i) {
        body(p, array[i]);
    }
    Chunk(file, tag, p);
}

// One texture layer of a material. The six fixed fields and the size word make 28 bytes, so a
// larger size means that tracks follow.
void Layer(Out& o, const MDLTEXLAYER& l) {
    Inclusive(o, [&](Out& r) {
        r.U32(l.m_filterMode);
        r.U32(l.m_shading);
        r.U32(l.m_textureId);
        r.U32(l.m_textureAnimId);
        r.U32(l.m_coordId);
        r.F32(l.m_alpha);
        Track(r, "KMTA", l.m_alphaKeys);
        IntTrack(r, "KMTF", l.m_textureIdKeys);
    });
}

}  // namespace

// Packs a unit quaternion into 64 bits: x in the top 22, y in the next 21, z in the low 21. w is
// not stored; it follows from the unit length as the positive root of 1 - x*x - y*y - z*z, so the
// input has to be normalised.
uint64_t MdlCompressQuat(const C4Quaternion& in) {
    C4Quaternion q = in;
    // q and -q are the same rotation. Flipping all four signs when w is negative makes the dropped
    // w non-negative, which is what lets its sign go unstored.
    if (q.w < 0.0f) {
        q = C4Quaternion(-q.x, -q.y, -q.z, -q.w);
    }
    // Rounds to the nearest step and clamps to the signed range of the field. An x of 1.0 scales
    // to 2097152, one above the largest 22-bit value; unclamped, its bit pattern would read back
    // as -1.0.
    auto fix = [](float v, double scale, int64_t lo, int64_t hi) {
        int64_t n = int64_t(std::llround(double(v) * scale));
        return n < lo ? lo : (n > hi ? hi : n);
    };
    int64_t x = fix(q.x, 2097152.0, -2097152, 2097151);
    int64_t y = fix(q.y, 1048576.0, -1048576, 1048575);
    int64_t z = fix(q.z, 1048576.0, -1048576, 1048575);
    // The masks cut the sign extension off negative values, which would otherwise spill into the
    // fields above. A y of -0.5 becomes -524288 and is stored as 0x180000 in its 21 bits.
    return (uint64_t(x & 0x3FFFFF) << 42) | (uint64_t(y & 0x1FFFFF) << 21) | uint64_t(z & 0x1FFFFF);
}

// Builds a single chunk outside a model, in the same layout as Chunk. The array reference of five
// accepts just four-character literals with their terminating zero, so a tag of another length
// does not compile.
std::vector<uint8_t> MdlChunk(const char (&tag)[5], const std::vector<uint8_t>& payload) {
    Out o;
    o.Tag(tag);
    o.U32(uint32_t(payload.size()));
    o.Raw(payload.data(), payload.size());
    return o.b;
}

// Serialises the whole model in memory. VERS and MODL are always written; each later chunk is left
// out when its list is empty. Each block builds its payload in a local Out and hands it to Chunk,
// which puts the size in front.
std::vector<uint8_t> MdlWriteBinary(const MDLDATA& m) {
    Out f;
    f.Tag("MDLX");
    {
        Out p;
        p.U32(m.m_formatVersion);
        Chunk(f, "VERS", p);
    }
    {
        // The payload has a fixed length of 373 bytes. The flags are a single byte at offset 368,
        // so the object count after them starts at the unaligned offset 369.
        Out p;
        p.Text(m.m_model.m_name.Str(), 80);
        p.Text(m.m_model.m_animationFile.Str(), 260);
        p.F32(m.m_model.m_bounds.m_boundsRadius);
        p.Vec(m.m_model.m_bounds.m_minimumExtent);
        p.Vec(m.m_model.m_bounds.m_maximumExtent);
        p.U8(m.m_model.m_flags);
        p.U32(m.m_objects.Count());
        Chunk(f, "MODL", p);
    }
    if (m.m_sequences.Count() != 0) {
        // Each sequence is a fixed record of 140 bytes, so it has no size word; the count in front
        // is enough to step through them.
        Out p;
        p.U32(m.m_sequences.Count());
        for (uint32_t i = 0; i < m.m_sequences.Count(); ++i) {
            const MDLSEQUENCESSECTION& s = m.m_sequences[i];
            p.Text(s.m_name.Str(), 80);
            p.I32(s.m_intervalStart);
            p.I32(s.m_intervalEnd);
            p.F32(s.m_moveSpeed);
            p.U32(s.m_flags);
            p.F32(s.m_bounds.m_boundsRadius);
            p.Vec(s.m_bounds.m_minimumExtent);
            p.Vec(s.m_bounds.m_maximumExtent);
            p.F32(s.m_frequency);
            p.I32(s.m_replayMin);
            p.I32(s.m_replayMax);
            p.U32(s.m_blendTime);
        }
        Chunk(f, "SEQS", p);
    }
    if (m.m_globalSequences.Count() != 0) {
        // No count is stored: the number of durations is the chunk size divided by 4.
        Out p;
        for (uint32_t i = 0; i < m.m_globalSequences.Count(); ++i) {
            p.U32(m.m_globalSequences[i].m_duration);
        }
        Chunk(f, "GLBS", p);
    }
    if (m.m_materials.Count() != 0) {
        Out p;
        // The header holds the number of layers over all materials as well as the number of
        // materials. Two materials with one and two layers give 2 and 3. The total must be summed
        // before any record is written.
        uint32_t layers = 0;
        for (uint32_t i = 0; i < m.m_materials.Count(); ++i) {
            layers += m.m_materials[i].m_layers.Count();
        }
        p.U32(m.m_materials.Count());
        p.U32(layers);
        for (uint32_t i = 0; i < m.m_materials.Count(); ++i) {
            const MDLMATERIALSECTION& mat = m.m_materials[i];
            Inclusive(p, [&](Out& r) {
                r.I32(mat.m_priorityPlane);
                r.U32(mat.m_layers.Count());
                for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
                    Layer(r, mat.m_layers[l]);
                }
            });
        }
        Chunk(f, "MTLS", p);
    }
    if (m.m_textures.Count() != 0) {
        // Like GLBS this has no count. Each texture takes 4 + 260 + 4 = 268 bytes, and the chunk
        // size gives their number.
        Out p;
        for (uint32_t i = 0; i < m.m_textures.Count(); ++i) {
            p.U32(m.m_textures[i].m_replaceableId);
            p.Text(m.m_textures[i].m_image.Str(), 260);
            p.U32(m.m_textures[i].m_flags);
        }
        Chunk(f, "TEXS", p);
    }
    if (m.m_textureAnims.Count() != 0) {
        Out p;
        p.U32(m.m_textureAnims.Count());
        for (uint32_t i = 0; i < m.m_textureAnims.Count(); ++i) {
            const MDLTEXANIMSECTION& t = m.m_textureAnims[i];
            Inclusive(p, [&](Out& r) {
                Track(r, "KTAT", t.m_translationKeys);
                Track(r, "KTAR", t.m_rotationKeys);
                Track(r, "KTAS", t.m_scalingKeys);
            });
        }
        Chunk(f, "TXAN", p);
    }
    if (m.m_geosets.Count() != 0) {
        // The chunk has two parts: first a table with one 64-byte header per geoset, then the
        // vertices, batches and indices of each geoset in the same order. Both loops must visit
        // the geosets alike, since the headers hold counts and no offsets to the data.
        Out p;
        p.U32(m.m_geosets.Count());
        for (uint32_t i = 0; i < m.m_geosets.Count(); ++i) {
            const MDLGEOSETSECTION& g = m.m_geosets[i];
            // The header stores a centre and a radius, not the two extents, so the centre is
            // worked out here.
            NVeltrax::CAaBox box(g.m_bounds.m_minimumExtent, g.m_bounds.m_maximumExtent);
            p.U32(g.m_materialId);
            p.Vec(box.Center());
            p.F32(g.m_bounds.m_boundsRadius);
            p.U32(g.m_selectionGroup);
            p.U32(i);
            p.U32(g.m_flags);
            p.U32(0);
            p.U32(g.m_vertices.Count());
            p.U32(0);
            p.U32(g.m_batches.Count());
            p.U32(0);
            p.U32(g.m_indices.Count());
            p.U32(0);
            p.U32(0);
        }
        for (uint32_t i = 0; i < m.m_geosets.Count(); ++i) {
            const MDLGEOSETSECTION& g = m.m_geosets[i];
            // Each vertex takes 48 bytes: position, weight word, bone word, normal and two texture
            // coordinates. The vertex count decides how many are written; where another array is
            // shorter, defaults stand in, so the stride never changes.
            for (uint32_t v = 0; v < g.m_vertices.Count(); ++v) {
                p.Vec(g.m_vertices[v]);
                p.U32(v < g.m_boneWeights.Count() ? g.m_boneWeights[v] : 0xFFu);
                p.U32(v < g.m_boneIndices.Count() ? g.m_boneIndices[v] : 0);
                p.Vec(v < g.m_normals.Count() ? g.m_normals[v] : C3Vector());
                // Two coordinate pairs are written whatever the geoset has. A missing set or entry
                // gives a default pair, and sets beyond the second are not stored.
                for (uint32_t s = 0; s < 2; ++s) {
                    C2Vector uv;
                    if (s < g.m_texCoordSets.Count() && v < g.m_texCoordSets[s].Count()) {
                        uv = g.m_texCoordSets[s][v];
                    }
                    p.F32(uv.x);
                    p.F32(uv.y);
                }
            }
            // A batch record is 16 bytes, the last two of them zero filler.
            for (uint32_t b = 0; b < g.m_batches.Count(); ++b) {
                const MDLBATCH& batch = g.m_batches[b];
                p.I32(batch.m_primitiveType);
                p.U32(batch.m_firstIndex);
                p.U16(batch.m_indexCount);
                p.U16(batch.m_minVertex);
                p.U16(batch.m_maxVertex);
                p.U16(0);
            }
            for (uint32_t k = 0; k < g.m_indices.Count(); ++k) {
                p.U16(g.m_indices[k]);
            }
            // Pads the 16-bit indices to a multiple of 8, that is 16 bytes: 12 indices get 4
            // zeros, 16 get none. The header keeps the real count of 12, so the count has to be
            // rounded up to find the next geoset. With 48-byte vertices and 16-byte batches, each
            // geoset's data stays a multiple of 16 bytes.
            for (uint32_t k = g.m_indices.Count(); k % 8 != 0; ++k) {
                p.U16(0);
            }
        }
        Chunk(f, "GEOS", p);
    }
    if (m.m_geosetAnims.Count() != 0) {
        Out p;
        p.U32(m.m_geosetAnims.Count());
        for (uint32_t i = 0; i < m.m_geosetAnims.Count(); ++i) {
            const MDLGEOSETANIMSECTION& a = m.m_geosetAnims[i];
            Inclusive(p, [&](Out& r) {
                r.U32(a.m_geosetId);
                r.F32(a.m_alpha);
                r.ColorReversed(a.m_color);
                r.U32(a.m_flags);
                Track(r, "KGAO", a.m_alphaKeys);
                Track(r, "KGAC", a.m_colorKeys);
            });
        }
        Chunk(f, "GEOA", p);
    }
    // Bones have no outer size. The size inside GenObject ends before the two ids, so the next
    // bone starts 8 bytes after the end which that size gives.
    NodeChunk(f, "BONE", m.m_bones, [](Out& p, const MDLBONESECTION& b) {
        GenObject(p, b);
        p.I32(b.m_geosetId);
        p.I32(b.m_geosetAnimId);
    });
    uint32_t version = m.m_formatVersion;
    NodeChunk(f, "LITE", m.m_lights, [version](Out& p, const MDLLIGHTSECTION& l) {
        // Two sizes are nested here: the outer one covers the whole light, the one inside
        // GenObject just the node part. The light's own fields begin where the inner size ends.
        Inclusive(p, [&](Out& r) {
            GenObject(r, l);
            r.U32(l.m_type);
            r.F32(l.m_attenuationStart);
            r.F32(l.m_attenuationEnd);
            r.ColorReversed(l.m_color);
            r.F32(l.m_intensity);
            // Formats from 700 on have 16 more bytes, the ambient colour and intensity. They sit
            // before the tracks, so the version from VERS is needed to know where the tracks
            // begin.
            if (version >= 700) {
                r.ColorReversed(l.m_ambColor);
                r.F32(l.m_ambIntensity);
            }
            Track(r, "KLAS", l.m_attenuationStartKeys);
            Track(r, "KLAE", l.m_attenuationEndKeys);
            Track(r, "KLAC", l.m_colorKeys);
            Track(r, "KLAI", l.m_intensityKeys);
            Track(r, "KLBC", l.m_ambColorKeys);
            Track(r, "KLBI", l.m_ambIntensityKeys);
            Track(r, "KVIS", l.m_visibilityKeys);
        });
    });
    // A helper is nothing but the shared node part, whose own size already delimits the record.
    NodeChunk(f, "HELP", m.m_helpers, [](Out& p, const MDLGENOBJECT& h) { GenObject(p, h); });
    NodeChunk(f, "ATCH", m.m_attachments, [](Out& p, const MDLATTACHMENTSECTION& a) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, a);
            r.U32(a.m_attachmentId);
            // A single byte with no padding after it, so the path and any tracks behind it are not
            // word-aligned.
            r.U8(a.m_geosetAnimIndex);
            r.Text(a.m_path.Str(), 260);
            Track(r, "KVIS", a.m_visibilityKeys);
        });
    });
    NodeChunk(f, "PREM", m.m_particleEmitters, [](Out& p, const MDLPARTICLEEMITTER& e) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, e);
            r.F32(e.m_emissionRate);
            r.F32(e.m_gravity);
            r.F32(e.m_longitude);
            r.F32(e.m_latitude);
            r.Text(e.m_particle.m_path.Str(), 260);
            r.F32(e.m_particle.m_lifeSpan);
            r.F32(e.m_particle.m_initVelocity);
            // Track tags have meaning only within their chunk: KPLN is used again for longitude in
            // PRE2, and KVIS closes the tracks of several kinds of record.
            Track(r, "KPEE", e.m_emissionRateKeys);
            Track(r, "KPEG", e.m_gravityKeys);
            Track(r, "KPLN", e.m_longitudeKeys);
            Track(r, "KPLT", e.m_latitudeKeys);
            Track(r, "KPEL", e.m_particle.m_lifeSpanKeys);
            Track(r, "KPES", e.m_particle.m_initVelocityKeys);
            Track(r, "KVIS", e.m_visibilityKeys);
        });
    });
    NodeChunk(f, "PRE2", m.m_particleEmitters2, [](Out& p, const MDLPARTICLEEMITTER2& e) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, e);
            r.U32(0);
            r.U32(e.m_emitterType);
            r.F32(e.m_speed);
            r.F32(e.m_variation);
            // Latitude comes before longitude here, the reverse of PREM. Likewise length precedes
            // width below, while the width track precedes the length track. The order of writing
            // is the layout, so these lines cannot be sorted.
            r.F32(e.m_latitude);
            r.F32(e.m_longitude);
            r.F32(e.m_gravity);
            r.F32(e.m_zSource);
            r.F32(e.m_lifeSpan);
            r.F32(e.m_emissionRate);
            r.F32(e.m_length);
            r.F32(e.m_width);
            r.U32(e.m_rows);
            r.U32(e.m_columns);
            r.U32(e.m_headOrTail);
            r.F32(e.m_tailLength);
            r.F32(e.m_time);
            for (const C3Color& c : e.m_segmentColor) {
                r.ColorReversed(c);
            }
            for (uint8_t a : e.m_alpha) {
                r.U8(a);
            }
            for (float s : e.m_particleScaling) {
                r.F32(s);
            }
            // Four runs of three words each, 48 bytes in all, in the order head life, head decay,
            // tail life, tail decay as listed.
            for (const uint32_t* run : {e.m_lifeSpanUVAnim, e.m_decayUVAnim, e.m_tailUVAnim, e.m_tailDecayUVAnim}) {
                for (int i = 0; i < 3; ++i) {
                    r.U32(run[i]);
                }
            }
            r.U32(e.m_blendMode);
            r.U32(e.m_textureId);
            r.I32(e.m_priorityPlane);
            r.U32(e.m_replaceableId);
            r.Text(e.m_geometryModel.Str(), 260);
            r.Text(e.m_recursionModel.Str(), 260);
            r.F32(e.m_fps);
            r.F32(e.m_twinkleOnOff);
            r.F32(e.m_twinkleScaleMin);
            r.F32(e.m_twinkleScaleMax);
            r.F32(e.m_ivelScale);
            for (float t : e.m_tumble) {
                r.F32(t);
            }
            r.F32(e.m_drag);
            r.F32(e.m_particleRotation);
            r.Vec(e.m_wind);
            r.F32(e.m_windParam);
            for (float fp : e.m_followParams) {
                r.F32(fp);
            }
            // The points make this part variable in length: 4 + 12 * count bytes. The squirt word
            // and the tracks after them have no fixed offset.
            r.U32(e.m_splinePoints.Count());
            for (uint32_t i = 0; i < e.m_splinePoints.Count(); ++i) {
                r.Vec(e.m_splinePoints[i]);
            }
            r.U32(e.m_squirt);
            Track(r, "KP2S", e.m_speedKeys);
            Track(r, "KP2R", e.m_variationKeys);
            Track(r, "KP2L", e.m_latitudeKeys);
            Track(r, "KPLN", e.m_longitudeKeys);
            Track(r, "KP2G", e.m_gravityKeys);
            Track(r, "KLIF", e.m_lifeSpanKeys);
            Track(r, "KP2E", e.m_emissionRateKeys);
            Track(r, "KP2W", e.m_widthKeys);
            Track(r, "KP2N", e.m_lengthKeys);
            Track(r, "KP2Z", e.m_zSourceKeys);
            Track(r, "KVIS", e.m_visibilityKeys);
        });
    });
    // Cameras are not nodes: they have a name but no GenObject part, so no object id or parent.
    // The size word and fixed fields take 120 bytes, and the target's movement is stored as a
    // track of the same record.
    NodeChunk(f, "CAMS", m.m_cameras, [](Out& p, const MDLCAMERASECTION& c) {
        Inclusive(p, [&](Out& r) {
            r.Text(c.m_name.Str(), 80);
            r.Vec(c.m_position);
            r.F32(c.m_fieldOfView);
            r.F32(c.m_farClip);
            r.F32(c.m_nearClip);
            r.Vec(c.m_target.m_position);
            Track(r, "KCTR", c.m_translationKeys);
            Track(r, "KCRL", c.m_rollKeys);
            Track(r, "KTTR", c.m_target.m_translationKeys);
            Track(r, "KVIS", c.m_visibilityKeys);
        });
    });
    NodeChunk(f, "EVTS", m.m_eventObjects, [](Out& p, const MDLEVENTSECTION& e) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, e);
            EventTrack(r, e.m_eventKeys);
        });
    });
    NodeChunk(f, "HTST", m.m_hitTestShapes, [](Out& p, const MDLHITTESTSHAPE& h) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, h);
            r.U8(uint8_t(h.m_shapeType));
            // Number of floats stored for shape types 0 to 3. Type 2, for example, writes four
            // floats, 16 bytes.
            static const uint32_t s_floats[4] = {6, 5, 4, 2};
            // The type is tested before it is used as an index, so a type of 4 or more never reads
            // past the table and stores its type byte with no floats.
            for (uint32_t i = 0; h.m_shapeType < 4 && i < s_floats[h.m_shapeType]; ++i) {
                r.F32(h.m_shape[i]);
            }
        });
    });
    NodeChunk(f, "RIBB", m.m_ribbonEmitters, [](Out& p, const MDLRIBBONEMITTER& e) {
        Inclusive(p, [&](Out& r) {
            GenObject(r, e);
            r.U32(0);
            r.F32(e.m_heightAbove);
            r.F32(e.m_heightBelow);
            r.F32(e.m_alpha);
            r.ColorReversed(e.m_color);
            r.F32(e.m_lifeSpan);
            r.U32(e.m_textureSlot);
            r.U32(e.m_emissionRate);
            r.U32(e.m_rows);
            r.U32(e.m_columns);
            r.U32(e.m_materialId);
            r.F32(e.m_gravity);
            Track(r, "KRHA", e.m_heightAboveKeys);
            Track(r, "KRHB", e.m_heightBelowKeys);
            Track(r, "KRAL", e.m_alphaKeys);
            Track(r, "KRCO", e.m_colorKeys);
            IntTrack(r, "KRTX", e.m_textureSlotKeys);
            Track(r, "KVIS", e.m_visibilityKeys);
        });
    });
    if (m.m_pivotPoints.Count() != 0) {
        Out p;
        for (uint32_t i = 0; i < m.m_pivotPoints.Count(); ++i) {
            p.Vec(m.m_pivotPoints[i]);
        }
        Chunk(f, "PIVT", p);
    }
    // The collision vertices decide whether the chunk exists. Once it does, all three parts are
    // written, each with a tag and a count, even where the count is 0.
    if (m.m_collisionVertices.Count() != 0) {
        Out p;
        p.Tag("VRTX");
        p.U32(m.m_collisionVertices.Count());
        for (uint32_t i = 0; i < m.m_collisionVertices.Count(); ++i) {
            p.Vec(m.m_collisionVertices[i]);
        }
        p.Tag("TRI ");
        // The sub-blocks count elements, not bytes: this is the number of 16-bit indices. Unlike
        // in GEOS no padding follows, so NRMS starts directly after the last index.
        p.U32(m.m_collisionTriIndices.Count());
        for (uint32_t i = 0; i < m.m_collisionTriIndices.Count(); ++i) {
            p.U16(m.m_collisionTriIndices[i]);
        }
        p.Tag("NRMS");
        p.U32(m.m_collisionNormals.Count());
        for (uint32_t i = 0; i < m.m_collisionNormals.Count(); ++i) {
            p.Vec(m.m_collisionNormals[i]);
        }
        Chunk(f, "CLID", p);
    }
    return f.b;
}

// Returns a copy of `file` damaged in one chosen way; the input stays as it is. A file too short
// for the chosen damage comes back unchanged.
std::vector<uint8_t> MdlDamageBinary(const std::vector<uint8_t>& file, MdlDamage damage) {
    std::vector<uint8_t> out = file;
    switch (damage) {
        // Ten bytes hold the magic, the first chunk's tag and half of its size word, so the cut
        // falls inside the chunk header.
        case MdlDamage::TruncatedHeader: out.resize(out.size() >= 10 ? 10 : out.size()); break;
        case MdlDamage::ChunkPastEnd:
            if (out.size() >= 12) {
                // The size word of the first chunk grows past the end.
                uint32_t size = uint32_t(out.size());
                // Offset 8 is past the magic and the tag. The payload starts at 12, so a size
                // equal to the whole file always reaches 12 bytes too far: in a file of 100 bytes
                // the chunk claims to end at 112.
                std::memcpy(&out[8], &size, 4);
            }
            break;
        case MdlDamage::BadMagic:
            if (!out.empty()) {
                out[0] = 'X';
            }
            break;
    }
    return out;
}

// Replaces the file at `path`. Binary mode keeps newline bytes untranslated. A failed write
// returns false but can leave a partial file behind; a size of 0 succeeds with an empty file.
bool MdlWriteFile(const std::string& path, const void* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    // The close comes first in the condition so that it runs even after a short write. Its result
    // counts as well, because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Parses the text, serialises the model and writes it. The file is not opened until parsing has
// succeeded, so a bad description leaves an existing file alone. `error` must point to a string,
// as a failed write stores its message there.
bool MdlWriteDescBinary(const std::string& path, const std::string& description, std::string* error) {
    MDLDATA model;
    if (!MdlDescParse(description, &model, error)) {
        return false;
    }
    const std::vector<uint8_t> bytes = MdlWriteBinary(model);
    if (!MdlWriteFile(path, bytes.data(), bytes.size())) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
