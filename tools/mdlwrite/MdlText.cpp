// The keyword text form of a model, with CR LF line ends. Floats are
// written with nine significant digits, so a text file reads back to the
// same values as its binary twin.

#include <cstdarg>
#include <cstdio>

#include "tools/mdlwrite/MdlWriter.h"

namespace {

// Turns a loaded model into one string of nested, tab-indented keyword blocks. A single writer
// object collects the output: it holds the growing string and the current depth, and the helpers
// below take it by reference and append at whatever depth the caller has reached. Small formatters
// turn floats, vectors, colors and names into strings first, and the track helpers build on them
// for keyed values. The entry point at the end walks the model section by section in a fixed order
// and returns the finished string. Every block opened must be closed in the same scope, because
// depth is the only record of nesting and nothing checks it.
class Text {
public:
    std::string s;
    // Number of blocks open right now, which is also the number of tabs put before the next line.
    // Only Open and Close change it.
    int depth = 0;

    // The format attribute counts the hidden this pointer as argument 1, so the format string is 2
    // and the values start at 3. With it the compiler checks callers' arguments against the
    // format. Write has 0 as its last number because a va_list cannot be checked that way.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        Write(format, ap, "\r\n");
        va_end(ap);
    }
    // Takes the block header without its brace, since the " {" is added here. Pair each call with
    // a Close.
    void Open(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, format);
        Write(format, ap, " {\r\n");
        va_end(ap);
        // Raised only after the header is written, so the header stays at the outer indent and
        // just the body moves in.
        ++depth;
    }
    void Close() {
        // Lowered before the brace is written, so the brace lines up with the header that opened
        // the block. Doing it afterwards would indent the brace like the body.
        --depth;
        Line("}");
    }

private:
    // One indented line ending in `end`.
    void Write(const char* format, va_list ap, const char* end) __attribute__((format(printf, 2, 0))) {
        for (int i = 0; i < depth; ++i) {
            s += '\t';
        }
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, ap);
        s += buffer;
        s += end;
    }
};

// Formats one float for the text. 100 prints as "100" and becomes "100.0", 0.5 stays "0.5", and
// 1e10 prints as "1e+10", which is left alone because of its e. The n in the search set catches
// "nan" and "inf", which must not get a ".0" either.
std::string F(float v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.9g", double(v));
    std::string out = b;
    // Integers would read back as integer literals; the readers accept them
    // for floats, but keep the text plainly a float.
    if (out.find_first_of(".eEn") == std::string::npos) {
        out += ".0";
    }
    return out;
}

std::string V(const C3Vector& v) { return "{ " + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + " }"; }

// Looks redundant next to F, but it lets the track templates call V on whatever value type they
// hold. The V overloads must stay above those templates: a call with a float argument finds only
// functions declared before the template.
std::string V(float v) { return F(v); }
std::string V(const C3Color& c) { return "{ " + F(c.c[0]) + ", " + F(c.c[1]) + ", " + F(c.c[2]) + " }"; }
// Component order is x, y, z, w, with w last.
std::string V(const C4Quaternion& q) { return "{ " + F(q.x) + ", " + F(q.y) + ", " + F(q.z) + ", " + F(q.w) + " }"; }

// Maps an interpolation number to its keyword. Anything from 4 up becomes "Hermite", which fits
// Track: it writes tangents for every type above 1, so a keyword with tangents has to go with
// them.
const char* Interp(uint32_t type) {
    static const char* s_names[4] = {"DontInterp", "Linear", "Hermite", "Bezier"};
    return type < 4 ? s_names[type] : "Hermite";
}

// Writes a keyed track as a block: key count in the header, then the interpolation keyword, an
// optional global sequence, and the keys in stored order. It does not test for an empty track, so
// callers check for keys first.
template <class T>
void Track(Text& t, const char* key, const MDLKEYTRACK<T>& track) {
    t.Open("%s %u", key, track.m_keys.Count());
    t.Line("%s,", Interp(track.m_interpolation));
    // An id of -1 means the track is tied to no global sequence, and the line is left out.
    if (track.m_globalSeqId != -1) {
        t.Line("GlobalSeqId %d,", track.m_globalSeqId);
    }
    // Types 0 and 1 (DontInterp and Linear) have no tangent lines; 2 and above write an in and an
    // out tangent after every key.
    bool tangents = track.m_interpolation > 1;
    for (uint32_t i = 0; i < track.m_keys.Count(); ++i) {
        const MDLKEYFRAME<T>& k = track.m_keys[i];
        // V returns a temporary string, which lives until the end of the full statement, so the
        // c_str pointer stays valid for the whole Line call. Do not store such a pointer in a
        // variable first.
        t.Line("%d: %s,", k.m_time, V(k.m_value).c_str());
        if (tangents) {
            // The tab inside the format adds one level to the block's own indent, placing the
            // tangents under their key without opening a block.
            t.Line("\tInTan %s,", V(k.m_inTan).c_str());
            t.Line("\tOutTan %s,", V(k.m_outTan).c_str());
        }
    }
    t.Close();
}

// The integer counterpart of Track. The keyword is fixed to DontInterp and no tangents are
// written, since the keys carry just a time and a whole number.
void IntTrack(Text& t, const char* key, const MDLSIMPLEKEYTRACK<MDLINTKEY>& track) {
    t.Open("%s %u", key, track.m_keys.Count());
    t.Line("DontInterp,");
    if (track.m_globalSeqId != -1) {
        t.Line("GlobalSeqId %d,", track.m_globalSeqId);
    }
    for (uint32_t i = 0; i < track.m_keys.Count(); ++i) {
        t.Line("%d: %u,", track.m_keys[i].m_time, track.m_keys[i].m_value);
    }
    t.Close();
}

// A value that may be animated: its track when it has keys, else static.
template <class T, class S>
void Animated(Text& t, const char* key, const MDLKEYTRACK<T>& track, const S& value) {
    if (track.m_keys.Count() != 0) {
        Track(t, key, track);
    } else {
        t.Line("static %s %s,", key, V(value).c_str());
    }
}

// Writes the fields shared by all node kinds into the block the caller has already opened; it
// opens and closes none itself. Callers put it right after their header, ahead of their own
// fields.
void Object(Text& t, const MDLGENOBJECT& g) {
    t.Line("ObjectId %u,", g.m_objectId);
    // A parent of -1 marks a node without a parent, so no Parent line appears.
    if (g.m_parentId != -1) {
        t.Line("Parent %d,", g.m_parentId);
    }
    static const struct {
        uint32_t bit;
        const char* name;
    } s_flags[] = {{0x8, "Billboarded"},
                   {0x10, "BillboardedLockX"},
                   {0x20, "BillboardedLockY"},
                   {0x40, "BillboardedLockZ"},
                   {0x4000, "Project"}};
    for (const auto& f : s_flags) {
        if (g.m_flags & f.bit) {
            t.Line("%s,", f.name);
        }
    }
    // The low three bits are gathered into one list instead of a line each. Flags of 5 have bits 1
    // and 4 set, giving "DontInherit { Translation, Rotation },". The empty test puts a separator
    // only before a second or third name.
    if (g.m_flags & 7) {
        std::string list;
        if (g.m_flags & 1) {
            list += "Translation";
        }
        if (g.m_flags & 2) {
            list += std::string(list.empty() ? "" : ", ") + "Scaling";
        }
        if (g.m_flags & 4) {
            list += std::string(list.empty() ? "" : ", ") + "Rotation";
        }
        t.Line("DontInherit { %s },", list.c_str());
    }
    // Node transforms have no static form here: a track without keys is simply left out, unlike
    // the values that go through Animated.
    if (!g.m_translationKeys.Empty()) {
        Track(t, "Translation", g.m_translationKeys);
    }
    if (!g.m_rotationKeys.Empty()) {
        Track(t, "Rotation", g.m_rotationKeys);
    }
    if (!g.m_scalingKeys.Empty()) {
        Track(t, "Scaling", g.m_scalingKeys);
    }
}

void Bounds(Text& t, const CMdlBounds& b) {
    t.Line("MinimumExtent %s,", V(b.m_minimumExtent).c_str());
    t.Line("MaximumExtent %s,", V(b.m_maximumExtent).c_str());
    t.Line("BoundsRadius %s,", F(b.m_boundsRadius).c_str());
}

std::string Quote(const char* s) { return std::string("\"") + s + "\""; }

}  // namespace

// Builds the complete text in memory and returns it; the model is only read. Sections kept in a
// counted wrapper block are skipped entirely when empty.
std::string MdlWriteText(const MDLDATA& m) {
    Text t;
    t.Line("// Written by the model writer.");
    t.Open("Version");
    t.Line("FormatVersion %u,", m.m_formatVersion);
    t.Close();
    t.Open("Model %s", Quote(m.m_model.m_name.Str()).c_str());
    if (!m.m_model.m_animationFile.Empty()) {
        t.Line("AnimationFile %s,", Quote(m.m_model.m_animationFile.Str()).c_str());
    }
    t.Line("BlendTime %u,", m.m_model.m_blendTime);
    Bounds(t, m.m_model.m_bounds);
    // The low two bits form one number, not two flags: 1 is Pitch, 2 is Roll, and both 0 and 3
    // give Yaw. Bit 4 is independent, so flags of 6 write Roll and also AlwaysAnimate.
    uint32_t ground = m.m_model.m_flags & 3;
    t.Line("GroundTrack { %s },", ground == 2 ? "Roll" : ground == 1 ? "Pitch" : "Yaw");
    if (m.m_model.m_flags & 4) {
        t.Line("AlwaysAnimate,");
    }
    t.Close();
    // The count in the header is taken from the same array the loop walks, so the two agree. The
    // remaining counted sections follow this pattern.
    if (m.m_sequences.Count() != 0) {
        t.Open("Sequences %u", m.m_sequences.Count());
        for (uint32_t i = 0; i < m.m_sequences.Count(); ++i) {
            const MDLSEQUENCESSECTION& s = m.m_sequences[i];
            t.Open("Anim %s", Quote(s.m_name.Str()).c_str());
            t.Line("Interval { %d, %d },", s.m_intervalStart, s.m_intervalEnd);
            t.Line("MoveSpeed %s,", F(s.m_moveSpeed).c_str());
            if (s.m_flags & 1) {
                t.Line("NonLooping,");
            }
            Bounds(t, s.m_bounds);
            t.Line("Frequency %s,", F(s.m_frequency).c_str());
            t.Line("Replay { %d, %d },", s.m_replayMin, s.m_replayMax);
            t.Line("BlendTime %u,", s.m_blendTime);
            t.Close();
        }
        t.Close();
    }
    if (m.m_globalSequences.Count() != 0) {
        t.Open("GlobalSequences %u", m.m_globalSequences.Count());
        for (uint32_t i = 0; i < m.m_globalSequences.Count(); ++i) {
            t.Line("Duration %u,", m.m_globalSequences[i].m_duration);
        }
        t.Close();
    }
    if (m.m_textures.Count() != 0) {
        t.Open("Textures %u", m.m_textures.Count());
        for (uint32_t i = 0; i < m.m_textures.Count(); ++i) {
            const MDLTEXTURESECTION& x = m.m_textures[i];
            t.Open("Bitmap");
            t.Line("Image %s,", Quote(x.m_image.Str()).c_str());
            t.Line("ReplaceableId %u,", x.m_replaceableId);
            if (x.m_flags & 1) {
                t.Line("WrapWidth,");
            }
            if (x.m_flags & 2) {
                t.Line("WrapHeight,");
            }
            t.Close();
        }
        t.Close();
    }
    if (m.m_materials.Count() != 0) {
        t.Open("Materials %u", m.m_materials.Count());
        // Indexed directly by filter mode, so the order of the names is the numbering. A new mode
        // needs a new entry and a higher bound in the range test below.
        static const char* s_filters[7] = {"None",     "Transparent", "Blend",     "Additive",
                                           "AddAlpha", "Modulate",    "Modulate2x"};
        // Indexed by bit position, not by value. Shading of 0x11 has bits 0 and 4 set and writes
        // Unshaded and TwoSided, each on its own line.
        static const char* s_shading[9] = {"Unshaded", "SphereEnvMap", "WrapWidth",  "WrapHeight", "TwoSided",
                                           "Unfogged", "NoDepthTest",  "NoDepthSet", "NoFallback"};
        for (uint32_t i = 0; i < m.m_materials.Count(); ++i) {
            const MDLMATERIALSECTION& mat = m.m_materials[i];
            t.Open("Material");
            t.Line("PriorityPlane %d,", mat.m_priorityPlane);
            for (uint32_t l = 0; l < mat.m_layers.Count(); ++l) {
                const MDLTEXLAYER& layer = mat.m_layers[l];
                t.Open("Layer");
                // A mode outside the table falls back to entry 0, None, so the lookup cannot run
                // past the end.
                t.Line("FilterMode %s,", s_filters[layer.m_filterMode < 7 ? layer.m_filterMode : 0]);
                for (uint32_t b = 0; b < 9; ++b) {
                    if (layer.m_shading & (1u << b)) {
                        t.Line("%s,", s_shading[b]);
                    }
                }
                // SphereEnvMap sets the coordinate id; the explicit one follows it.
                t.Line("CoordId %d,", int32_t(layer.m_coordId));
                // The cast makes an id with all 32 bits set print as -1 instead of 4294967295.
                t.Line("TVertexAnimId %d,", int32_t(layer.m_textureAnimId));
                // The keyed texture id is written only when the model's format version is 800 or
                // higher; older versions get no such track even if keys are present.
                if (layer.m_textureIdKeys.m_keys.Count() != 0 && m.m_formatVersion >= 800) {
                    IntTrack(t, "TextureID", layer.m_textureIdKeys);
                }
                t.Line("static TextureID %u,", layer.m_textureId);
                Animated(t, "Alpha", layer.m_alphaKeys, layer.m_alpha);
                t.Close();
            }
            t.Close();
        }
        t.Close();
    }
    if (m.m_textureAnims.Count() != 0) {
        t.Open("TextureAnims %u", m.m_textureAnims.Count());
        for (uint32_t i = 0; i < m.m_textureAnims.Count(); ++i) {
            const MDLTEXANIMSECTION& a = m.m_textureAnims[i];
            t.Open("TVertexAnim");
            if (!a.m_translationKeys.Empty()) {
                Track(t, "Translation", a.m_translationKeys);
            }
            if (!a.m_rotationKeys.Empty()) {
                Track(t, "Rotation", a.m_rotationKeys);
            }
            if (!a.m_scalingKeys.Empty()) {
                Track(t, "Scaling", a.m_scalingKeys);
            }
            t.Close();
        }
        t.Close();
    }
    static const char* s_prims[6] = {"Points", "Lines", "LineStrip", "Triangles", "TriangleStrip", "TriangleFan"};
    // Geosets, like the node kinds further down, have no counted wrapper: each one is its own
    // top-level block, and none are written when the array is empty.
    for (uint32_t i = 0; i < m.m_geosets.Count(); ++i) {
        const MDLGEOSETSECTION& g = m.m_geosets[i];
        // The vertex count sets the length of every per-vertex list in the geoset. Shorter arrays
        // are filled up with a default and longer ones are cut off, so all the lists stay in step
        // with the vertices.
        uint32_t n = g.m_vertices.Count();
        t.Open("Geoset");
        t.Open("Vertices %u", n);
        for (uint32_t v = 0; v < n; ++v) {
            t.Line("%s,", V(g.m_vertices[v]).c_str());
        }
        t.Close();
        t.Open("Normals %u", n);
        for (uint32_t v = 0; v < n; ++v) {
            t.Line("%s,", V(v < g.m_normals.Count() ? g.m_normals[v] : C3Vector()).c_str());
        }
        t.Close();
        for (uint32_t s = 0; s < g.m_texCoordSets.Count(); ++s) {
            t.Open("TVertices %u", n);
            for (uint32_t v = 0; v < n; ++v) {
                // A texture coordinate set that is shorter than the vertex list is filled with
                // default-constructed coordinates.
                C2Vector uv = v < g.m_texCoordSets[s].Count() ? g.m_texCoordSets[s][v] : C2Vector();
                t.Line("{ %s, %s },", F(uv.x).c_str(), F(uv.y).c_str());
            }
            t.Close();
        }
        // Every vertex is assigned to group 0, which matches the one group holding one matrix
        // written after the batches. Change the two together.
        t.Open("VertexGroup");
        for (uint32_t v = 0; v < n; ++v) {
            t.Line("0,");
        }
        t.Close();
        t.Open("BoneIndices %u", n);
        for (uint32_t v = 0; v < n; ++v) {
            // A vertex without a stored entry gets bone word 0.
            uint32_t w = v < g.m_boneIndices.Count() ? g.m_boneIndices[v] : 0;
            // Printed as signed, so a word with its top bit set comes out negative: 0xFF000000 is
            // written as -16777216. The weights below are printed the same way.
            t.Line("%d,", int32_t(w));
        }
        t.Close();
        t.Open("BoneWeights %u", n);
        for (uint32_t v = 0; v < n; ++v) {
            // The default weight word is 0xFF, written as 255, not 0 as for the indices.
            uint32_t w = v < g.m_boneWeights.Count() ? g.m_boneWeights[v] : 0xFFu;
            t.Line("%d,", int32_t(w));
        }
        t.Close();
        // The header carries two numbers: how many batches follow, and the size of the geoset's
        // whole index array that they draw from.
        t.Open("Batches %u %u", g.m_batches.Count(), g.m_indices.Count());
        for (uint32_t b = 0; b < g.m_batches.Count(); ++b) {
            const MDLBATCH& batch = g.m_batches[b];
            // Both ends of the range are tested before the lookup; a primitive type outside the
            // table is written as Triangles, entry 3.
            t.Open("%s", s_prims[batch.m_primitiveType >= 0 && batch.m_primitiveType < 6 ? batch.m_primitiveType : 3]);
            std::string list = "{ ";
            for (uint32_t k = 0; k < batch.m_indexCount; ++k) {
                // Batches refer to a run in the geoset's shared index array. With a first index of
                // 6 and a count of 3, entries 6, 7 and 8 are read; a position past the end of the
                // array gives 0.
                uint32_t at = batch.m_firstIndex + k;
                list += std::to_string(at < g.m_indices.Count() ? g.m_indices[at] : 0);
                // The last index is followed by a space instead of a comma, so indices 4, 5 and 6
                // give "{ 4, 5, 6 }". A batch with no indices gives "{ }".
                list += k + 1 < batch.m_indexCount ? ", " : " ";
            }
            t.Line("%s},", list.c_str());
            t.Close();
        }
        t.Close();
        t.Open("Groups 1 1");
        t.Line("Matrices { 0 },");
        t.Close();
        Bounds(t, g.m_bounds);
        // These blocks carry no sequence name or number. Their order is the only link to a
        // sequence, so it must be kept.
        for (uint32_t s = 0; s < g.m_sequenceBounds.Count(); ++s) {
            t.Open("Anim");
            Bounds(t, g.m_sequenceBounds[s]);
            t.Close();
        }
        t.Line("MaterialID %u,", g.m_materialId);
        t.Line("SelectionGroup %u,", g.m_selectionGroup);
        if (g.m_flags & 1) {
            t.Line("Unselectable,");
        }
        if (g.m_flags & 0x10) {
            t.Line("Project2D,");
        }
        if (g.m_flags & 0x20) {
            t.Line("ShaderSkin,");
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_geosetAnims.Count(); ++i) {
        const MDLGEOSETANIMSECTION& a = m.m_geosetAnims[i];
        t.Open("GeosetAnim");
        Animated(t, "Alpha", a.m_alphaKeys, a.m_alpha);
        // Color needs its flag bit. Without it neither the static color nor any color keys are
        // written.
        if (a.m_flags & 1) {
            Animated(t, "Color", a.m_colorKeys, a.m_color);
        }
        t.Line("GeosetId %u,", a.m_geosetId);
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_bones.Count(); ++i) {
        const MDLBONESECTION& b = m.m_bones[i];
        t.Open("Bone %s", Quote(b.m_name.Str()).c_str());
        Object(t, b);
        // For both ids below, -1 is written as a word instead of a number: Multiple for the
        // geoset, None for the geoset animation.
        if (b.m_geosetId == -1) {
            t.Line("GeosetId Multiple,");
        } else {
            t.Line("GeosetId %d,", b.m_geosetId);
        }
        if (b.m_geosetAnimId == -1) {
            t.Line("GeosetAnimId None,");
        } else {
            t.Line("GeosetAnimId %d,", b.m_geosetAnimId);
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_lights.Count(); ++i) {
        const MDLLIGHTSECTION& l = m.m_lights[i];
        static const char* s_types[3] = {"Omnidirectional", "Directional", "Ambient"};
        t.Open("Light %s", Quote(l.m_name.Str()).c_str());
        Object(t, l);
        // An unknown light type falls back to entry 0, Omnidirectional.
        t.Line("%s,", s_types[l.m_type < 3 ? l.m_type : 0]);
        Animated(t, "AttenuationStart", l.m_attenuationStartKeys, l.m_attenuationStart);
        Animated(t, "AttenuationEnd", l.m_attenuationEndKeys, l.m_attenuationEnd);
        Animated(t, "Color", l.m_colorKeys, l.m_color);
        Animated(t, "Intensity", l.m_intensityKeys, l.m_intensity);
        Animated(t, "AmbColor", l.m_ambColorKeys, l.m_ambColor);
        Animated(t, "AmbIntensity", l.m_ambIntensityKeys, l.m_ambIntensity);
        // Visibility has no static form in any section; without keys there is no line for it.
        if (!l.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", l.m_visibilityKeys);
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_helpers.Count(); ++i) {
        t.Open("Helper %s", Quote(m.m_helpers[i].m_name.Str()).c_str());
        Object(t, m.m_helpers[i]);
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_attachments.Count(); ++i) {
        const MDLATTACHMENTSECTION& a = m.m_attachments[i];
        t.Open("Attachment %s", Quote(a.m_name.Str()).c_str());
        Object(t, a);
        t.Line("AttachmentID %u,", a.m_attachmentId);
        if (!a.m_path.Empty()) {
            t.Line("Path %s,", Quote(a.m_path.Str()).c_str());
        }
        if (!a.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", a.m_visibilityKeys);
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_particleEmitters.Count(); ++i) {
        const MDLPARTICLEEMITTER& e = m.m_particleEmitters[i];
        t.Open("ParticleEmitter %s", Quote(e.m_name.Str()).c_str());
        Object(t, e);
        // These two bits lie above the ones Object names. The same bits have other names in the
        // second emitter kind: 0x8000 is EmitterUsesMDL here but Unshaded there.
        if (e.m_flags & 0x8000) {
            t.Line("EmitterUsesMDL,");
        }
        if (e.m_flags & 0x10000) {
            t.Line("EmitterUsesTGA,");
        }
        Animated(t, "EmissionRate", e.m_emissionRateKeys, e.m_emissionRate);
        Animated(t, "Gravity", e.m_gravityKeys, e.m_gravity);
        Animated(t, "Longitude", e.m_longitudeKeys, e.m_longitude);
        Animated(t, "Latitude", e.m_latitudeKeys, e.m_latitude);
        if (!e.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", e.m_visibilityKeys);
        }
        // A block nested inside the emitter, which is why two closes follow in a row.
        t.Open("Particle");
        Animated(t, "LifeSpan", e.m_particle.m_lifeSpanKeys, e.m_particle.m_lifeSpan);
        Animated(t, "InitVelocity", e.m_particle.m_initVelocityKeys, e.m_particle.m_initVelocity);
        t.Line("Path %s,", Quote(e.m_particle.m_path.Str()).c_str());
        t.Close();
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_particleEmitters2.Count(); ++i) {
        const MDLPARTICLEEMITTER2& e = m.m_particleEmitters2[i];
        t.Open("ParticleEmitter2 %s", Quote(e.m_name.Str()).c_str());
        Object(t, e);
        static const char* s_flags[15] = {"Unshaded",        "SortPrimsFarZ",   "LineEmitter",
                                          "Unfogged",        "ModelSpace",      "ParticleInheritScale",
                                          "ParticleIVelLin", "Particle0XKill",  "ParticleZVelOnly",
                                          "ParticleTumbleR", "TailGrows",       "ParticleExtrude",
                                          "ParticleXYQuads", "ParticleProject", "ParticleFollow"};
        for (uint32_t b = 0; b < 15; ++b) {
            // Bit b of the table corresponds to flag 0x8000 shifted left b places, from 0x8000 for
            // Unshaded up to 0x20000000 for ParticleFollow.
            if (e.m_flags & (0x8000u << b)) {
                t.Line("%s,", s_flags[b]);
            }
        }
        t.Line("Type %u,", e.m_emitterType);
        static const char* s_blend[5] = {"Blend", "Additive", "Modulate", "Modulate2x", "AlphaKey"};
        // This and the head or tail choice below are written as bare keywords without a field
        // name. Out-of-range numbers take the first entry, Blend and Head.
        t.Line("%s,", s_blend[e.m_blendMode < 5 ? e.m_blendMode : 0]);
        static const char* s_head[3] = {"Head", "Tail", "Both"};
        t.Line("%s,", s_head[e.m_headOrTail < 3 ? e.m_headOrTail : 0]);
        Animated(t, "Speed", e.m_speedKeys, e.m_speed);
        Animated(t, "Variation", e.m_variationKeys, e.m_variation);
        Animated(t, "Latitude", e.m_latitudeKeys, e.m_latitude);
        Animated(t, "Longitude", e.m_longitudeKeys, e.m_longitude);
        Animated(t, "Gravity", e.m_gravityKeys, e.m_gravity);
        Animated(t, "LifeSpan", e.m_lifeSpanKeys, e.m_lifeSpan);
        Animated(t, "EmissionRate", e.m_emissionRateKeys, e.m_emissionRate);
        Animated(t, "Width", e.m_widthKeys, e.m_width);
        Animated(t, "Length", e.m_lengthKeys, e.m_length);
        Animated(t, "ParticleZSource", e.m_zSourceKeys, e.m_zSource);
        if (!e.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", e.m_visibilityKeys);
        }
        t.Open("SegmentColor");
        for (const C3Color& c : e.m_segmentColor) {
            t.Line("Color %s,", V(c).c_str());
        }
        t.Close();
        // Close ends its line right after the brace, so the comma that follows the color block has
        // to go on a line of its own.
        t.Line(",");
        t.Line("Alpha { %u, %u, %u },", e.m_alpha[0], e.m_alpha[1], e.m_alpha[2]);
        t.Line("ParticleScaling { %s, %s, %s },", F(e.m_particleScaling[0]).c_str(), F(e.m_particleScaling[1]).c_str(),
               F(e.m_particleScaling[2]).c_str());
        // Four runs of three numbers each. The names in the next array must stay in the same
        // order, since one index picks from both.
        const uint32_t* runs[4] = {e.m_lifeSpanUVAnim, e.m_decayUVAnim, e.m_tailUVAnim, e.m_tailDecayUVAnim};
        const char* runNames[4] = {"LifeSpanUVAnim", "DecayUVAnim", "TailUVAnim", "TailDecayUVAnim"};
        for (int r = 0; r < 4; ++r) {
            t.Line("%s { %u, %u, %u },", runNames[r], runs[r][0], runs[r][1], runs[r][2]);
        }
        t.Line("Rows %u,", e.m_rows);
        t.Line("Columns %u,", e.m_columns);
        t.Line("TextureID %u,", e.m_textureId);
        t.Line("ReplaceableId %u,", e.m_replaceableId);
        t.Line("PriorityPlane %d,", e.m_priorityPlane);
        t.Line("Time %s,", F(e.m_time).c_str());
        t.Line("TailLength %s,", F(e.m_tailLength).c_str());
        t.Line("FPS %s,", F(e.m_fps).c_str());
        t.Line("Drag %s,", F(e.m_drag).c_str());
        t.Line("ParticleRotation %s,", F(e.m_particleRotation).c_str());
        t.Line("ParticleIVelScale %s,", F(e.m_ivelScale).c_str());
        t.Line("ParticleTwinkleOnOff %s,", F(e.m_twinkleOnOff).c_str());
        t.Line("ParticleTwinkleScale { %s, %s },", F(e.m_twinkleScaleMin).c_str(), F(e.m_twinkleScaleMax).c_str());
        std::string tumble;
        for (int k = 0; k < 6; ++k) {
            // The separator is added after the first five values only, so the list ends without a
            // comma.
            tumble += F(e.m_tumble[k]) + (k < 5 ? ", " : "");
        }
        t.Line("ParticleTumble { %s },", tumble.c_str());
        t.Line("ParticleFollowParams { %s, %s, %s, %s },", F(e.m_followParams[0]).c_str(),
               F(e.m_followParams[1]).c_str(), F(e.m_followParams[2]).c_str(), F(e.m_followParams[3]).c_str());
        // V brings its own braces, so the vector is nested inside the outer pair, followed by the
        // single parameter: "{ { 1.0, 0.0, 0.0 }, 2.0 }".
        t.Line("Wind { %s, %s },", V(e.m_wind).c_str(), F(e.m_windParam).c_str());
        if (!e.m_geometryModel.Empty()) {
            t.Line("ParticleGeometryMdl %s,", Quote(e.m_geometryModel.Str()).c_str());
        }
        if (!e.m_recursionModel.Empty()) {
            t.Line("ParticleRecursionMdl %s,", Quote(e.m_recursionModel.Str()).c_str());
        }
        if (e.m_squirt) {
            t.Line("Squirt,");
        }
        if (e.m_splinePoints.Count() != 0) {
            t.Open("Spline");
            t.Line("Bezier");
            t.Open("Vertices %u", e.m_splinePoints.Count());
            for (uint32_t k = 0; k < e.m_splinePoints.Count(); ++k) {
                t.Line("%s,", V(e.m_splinePoints[k]).c_str());
            }
            t.Close();
            t.Close();
        }
        t.Close();
    }
    // Cameras do not go through Object, so they have no object id, parent or inheritance flags;
    // position and tracks are written directly.
    for (uint32_t i = 0; i < m.m_cameras.Count(); ++i) {
        const MDLCAMERASECTION& c = m.m_cameras[i];
        t.Open("Camera %s", Quote(c.m_name.Str()).c_str());
        t.Line("Position %s,", V(c.m_position).c_str());
        if (!c.m_translationKeys.Empty()) {
            Track(t, "Translation", c.m_translationKeys);
        }
        // The roll keys are written under the keyword Rotation.
        if (!c.m_rollKeys.Empty()) {
            Track(t, "Rotation", c.m_rollKeys);
        }
        t.Line("FieldOfView %s,", F(c.m_fieldOfView).c_str());
        t.Line("FarClip %s,", F(c.m_farClip).c_str());
        t.Line("NearClip %s,", F(c.m_nearClip).c_str());
        // The target's Position and Translation use the same keywords as the camera's own. Only
        // the nested block tells them apart.
        t.Open("Target");
        t.Line("Position %s,", V(c.m_target.m_position).c_str());
        if (!c.m_target.m_translationKeys.Empty()) {
            Track(t, "Translation", c.m_target.m_translationKeys);
        }
        t.Close();
        if (!c.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", c.m_visibilityKeys);
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_eventObjects.Count(); ++i) {
        const MDLEVENTSECTION& e = m.m_eventObjects[i];
        t.Open("EventObject %s", Quote(e.m_name.Str()).c_str());
        Object(t, e);
        // Event keys have a time and no value, so neither track helper fits and the block is
        // written by hand, without an interpolation line.
        if (e.m_eventKeys.m_keys.Count() != 0) {
            t.Open("EventTrack %u", e.m_eventKeys.m_keys.Count());
            if (e.m_eventKeys.m_globalSeqId != -1) {
                t.Line("GlobalSeqId %d,", e.m_eventKeys.m_globalSeqId);
            }
            for (uint32_t k = 0; k < e.m_eventKeys.m_keys.Count(); ++k) {
                t.Line("%d,", e.m_eventKeys.m_keys[k].m_time);
            }
            t.Close();
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_hitTestShapes.Count(); ++i) {
        const MDLHITTESTSHAPE& h = m.m_hitTestShapes[i];
        t.Open("HitTestShape %s", Quote(h.m_name.Str()).c_str());
        Object(t, h);
        // The meaning of these floats depends on the shape type: index 3 is a height for a
        // cylinder but the radius for a sphere.
        const float* s = h.m_shape;
        switch (h.m_shapeType) {
            case MDLSHAPE_BOX:
                t.Line("Box,");
                t.Open("Vertices 2");
                t.Line("%s,", V(h.Vec(0)).c_str());
                t.Line("%s,", V(h.Vec(3)).c_str());
                t.Close();
                break;
            case MDLSHAPE_CYLINDER:
                t.Line("Cylinder,");
                t.Open("Vertices 2");
                t.Line("%s,", V(h.Vec(0)).c_str());
                // The second point is the first one raised along z by the height in s[3]. A base
                // of 1, 2, 10 with a height of 50 gives "{ 1.0, 2.0, 60.0 }". The radius follows
                // in s[4].
                t.Line("%s,", V(C3Vector(s[0], s[1], s[2] + s[3])).c_str());
                t.Close();
                t.Line("BoundsRadius %s,", F(s[4]).c_str());
                break;
            case MDLSHAPE_SPHERE:
                t.Line("Sphere,");
                t.Open("Vertices 1");
                t.Line("%s,", V(h.Vec(0)).c_str());
                t.Close();
                t.Line("BoundsRadius %s,", F(s[3]).c_str());
                break;
            // Any type other than the three above is written as a plane, with its length and width
            // in the first two floats.
            default:
                t.Line("Plane,");
                t.Line("Length %s,", F(s[0]).c_str());
                t.Line("Width %s,", F(s[1]).c_str());
                break;
        }
        t.Close();
    }
    for (uint32_t i = 0; i < m.m_ribbonEmitters.Count(); ++i) {
        const MDLRIBBONEMITTER& e = m.m_ribbonEmitters[i];
        t.Open("RibbonEmitter %s", Quote(e.m_name.Str()).c_str());
        Object(t, e);
        Animated(t, "HeightAbove", e.m_heightAboveKeys, e.m_heightAbove);
        Animated(t, "HeightBelow", e.m_heightBelowKeys, e.m_heightBelow);
        Animated(t, "Alpha", e.m_alphaKeys, e.m_alpha);
        Animated(t, "Color", e.m_colorKeys, e.m_color);
        // Done by hand because Animated takes the other track type and prints through V, which
        // would turn a slot of 3 into "3.0".
        if (e.m_textureSlotKeys.m_keys.Count() != 0) {
            IntTrack(t, "TextureSlot", e.m_textureSlotKeys);
        } else {
            t.Line("static TextureSlot %u,", e.m_textureSlot);
        }
        if (!e.m_visibilityKeys.Empty()) {
            Track(t, "Visibility", e.m_visibilityKeys);
        }
        t.Line("EmissionRate %u,", e.m_emissionRate);
        t.Line("LifeSpan %s,", F(e.m_lifeSpan).c_str());
        t.Line("Gravity %s,", F(e.m_gravity).c_str());
        t.Line("Rows %u,", e.m_rows);
        t.Line("Columns %u,", e.m_columns);
        t.Line("MaterialID %u,", e.m_materialId);
        t.Close();
    }
    // Pivot points are a plain list without ids, so a point is known only by its place in it. Do
    // not sort or drop entries.
    if (m.m_pivotPoints.Count() != 0) {
        t.Open("PivotPoints %u", m.m_pivotPoints.Count());
        for (uint32_t i = 0; i < m.m_pivotPoints.Count(); ++i) {
            t.Line("%s,", V(m.m_pivotPoints[i]).c_str());
        }
        t.Close();
    }
    // The vertices decide for the whole block: without them the normals and triangles are not
    // written either.
    if (m.m_collisionVertices.Count() != 0) {
        t.Open("Collision");
        t.Open("Vertices %u", m.m_collisionVertices.Count());
        for (uint32_t i = 0; i < m.m_collisionVertices.Count(); ++i) {
            t.Line("%s,", V(m.m_collisionVertices[i]).c_str());
        }
        t.Close();
        t.Open("Normals %u", m.m_collisionNormals.Count());
        for (uint32_t i = 0; i < m.m_collisionNormals.Count(); ++i) {
            t.Line("%s,", V(m.m_collisionNormals[i]).c_str());
        }
        t.Close();
        // Whole triangles only. Seven indices give a count of 2 and the loop stops after index 5,
        // so header and lines agree.
        t.Open("Triangles %u", m.m_collisionTriIndices.Count() / 3);
        // Written as i + 2 < count because the count is unsigned; count - 2 would wrap to a huge
        // number for an empty array.
        for (uint32_t i = 0; i + 2 < m.m_collisionTriIndices.Count(); i += 3) {
            t.Line("{ %u, %u, %u },", m.m_collisionTriIndices[i], m.m_collisionTriIndices[i + 1],
                   m.m_collisionTriIndices[i + 2]);
        }
        t.Close();
        t.Close();
    }
    return t.s;
}
