// The compact model description: one record per line, "keyword args
// key=value ...", '#' starts a comment. Sections append records; lines such
// as layer, vertex, batch, spline, pivot, track and key fill the record made
// last. Numbers in key=value lists are separated by commas. Parents name
// objects; ids, pivots and parents are numbered as the binary file stores
// the objects, unless an object gives its own id with oid=N.
//
//   version 800
//   model Box
//   bounds 1.5 -1 -1 0 1 1 2
//   sequence Stand 0 1000 speed=0 radius=1.5 min=-1,-1,0 max=1,1,2
//   sequence Stand 1001 2000 variation=2 freq=0.1
//   texture 0 Textures\Box.ztx 3
//   material 0
//   layer filter=0 texture=0
//   geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2
//   vertex 0 0 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0
//   batch 3 0 1 2
//   bone Root geoset=0
//   pivot 0 0 0
//   track rotation linear
//   key 0 0,0,0,1
//   key 500 0,0,0.7071068,0.7071068

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/mdlwrite/MdlWriter.h"

namespace {

// Tells which type the untyped Parser::record points to, so a static_cast on that pointer is valid
// only after checking for the matching value. Model is set without a record, so nothing may be
// cast under it. For node objects the value is also the first half of Parser::Key, which keeps
// bone 0 apart from helper 0.
enum class Kind {
    None,
    Model,
    Sequence,
    Material,
    Layer,
    TexAnim,
    Geoset,
    GeosetAnim,
    Bone,
    Light,
    Helper,
    Attachment,
    Prem,
    Emitter2,
    Event,
    HitTest,
    Ribbon,
    Camera
};

struct Parser {
    MDLDATA* m;
    Kind kind = Kind::None;
    // Points into one of the model's growable arrays, so it holds only until that array grows
    // again. Code that makes a record to be filled sets this and kind together.
    void* record = nullptr;          // the record lines fill
    // Stays on the last node while materials, geosets or texture animations are made, so a later
    // pivot line still reaches that node. A camera line clears it.
    MDLGENOBJECT* object = nullptr;  // the last node object
    // Per node object, by its kind and index (records move as their arrays
    // grow): its pivot and its parent's name.
    using Key = std::pair<int, uint32_t>;
    // Meaningful only while object is not null. The second half is the index in the array of that
    // kind, not the final object id, which is unknown until Finish has run.
    Key objectKey{0, 0};
    std::map<Key, C3Vector> pivots;
    std::map<Key, uint32_t> explicitIds;  // "oid=" of an object
    // Parents are kept as names because the parent may be described further down than its child.
    // Finish looks them up once every object has an id.
    std::map<Key, std::string> parents;
    // The current track, one of these.
    MDLKEYTRACK<float>* fTrack = nullptr;
    MDLKEYTRACK<C3Vector>* vTrack = nullptr;
    MDLKEYTRACK<C3Color>* cTrack = nullptr;
    MDLKEYTRACK<C4Quaternion>* qTrack = nullptr;
    MDLSIMPLEKEYTRACK<MDLINTKEY>* iTrack = nullptr;
    std::string error;
};

// Splits at commas and converts each piece, so "0,0,1" gives three values and an empty text gives
// none. An empty piece counts as 0: "1,,2" gives 1, 0, 2. Callers test the size of the result to
// tell a complete list from a short one.
std::vector<float> Numbers(const std::string& text) {
    std::vector<float> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        out.push_back(std::strtof(item.c_str(), nullptr));
    }
    return out;
}

// key=value pairs after the positional words.
struct Args {
    // words[0] is the keyword itself, so the first argument of a line is words[1]. The same
    // numbering applies to W and WI.
    std::vector<std::string> words;
    std::map<std::string, std::string> values;

    bool Has(const char* key) const { return values.count(key) != 0; }
    float F(const char* key, float fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : std::strtof(it->second.c_str(), nullptr);
    }
    // Base 0 lets the text choose its notation: "16" and "0x10" both give 16, while a leading zero
    // means octal, so "010" gives 8. The fallback covers only an absent key; a key whose value is
    // no number gives 0.
    int64_t I(const char* key, int64_t fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : std::strtoll(it->second.c_str(), nullptr, 0);
    }
    std::vector<float> V(const char* key) const {
        auto it = values.find(key);
        return it == values.end() ? std::vector<float>() : Numbers(it->second);
    }
    std::string S(const char* key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
    // A missing word reads as 0, which is what makes trailing positional arguments optional:
    // "pivot 1 2" gives 1, 2, 0.
    float W(size_t i) const { return i < words.size() ? std::strtof(words[i].c_str(), nullptr) : 0.0f; }
    int64_t WI(size_t i) const { return i < words.size() ? std::strtoll(words[i].c_str(), nullptr, 0) : 0; }
};

// A list with fewer than three numbers is dropped as a whole and the fallback used, so a vector is
// never half taken from the line. Numbers after the third are ignored.
C3Vector Vec(const std::vector<float>& v, C3Vector fallback = C3Vector()) {
    return v.size() >= 3 ? C3Vector(v[0], v[1], v[2]) : fallback;
}

C3Color Col(const std::vector<float>& v, C3Color fallback) {
    return v.size() >= 3 ? C3Color(v[0], v[1], v[2]) : fallback;
}

// Puts the first value in the lowest byte: 1,2,0,0 becomes 1 | 2 << 8, which is 0x0201. Each value
// is cut to a whole number and masked to 8 bits, so 256 would wrap to 0. Fewer than four values
// give the fallback word.
uint32_t Pack4(const std::vector<float>& v, uint32_t fallback) {
    if (v.size() < 4) {
        return fallback;
    }
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= (uint32_t(v[i]) & 0xFF) << (8 * i);
    }
    return word;
}

// The present members serve as fallbacks, so a key left out of the line keeps whatever value the
// new record started with.
void Bounds(const Args& a, CMdlBounds& b) {
    b.m_boundsRadius = a.F("radius", b.m_boundsRadius);
    b.m_minimumExtent = Vec(a.V("min"), b.m_minimumExtent);
    b.m_maximumExtent = Vec(a.V("max"), b.m_maximumExtent);
}

// Appends a node object and makes it the current record. The caller then fills the members of its
// own type through the returned pointer, which holds only until the same array grows. The object
// id, parent id and pivot point are not set here, as they depend on the full set of objects;
// Finish supplies them from the maps filled here and by pivot lines.
template <class T>
T* NewObject(Parser& p, TQGrowableArray<T>& array, const Args& a, Kind kind) {
    T* record = array.New();
    record->m_name.Set(a.words.size() > 1 ? a.words[1].c_str() : "");
    // Added with OR so that flag bits the new record already carries survive a line without
    // flags=.
    record->m_flags |= uint32_t(a.I("flags", 0));
    // The record is already in the array, so its index is Count() - 1. The index is stored rather
    // than the address because later appends may move the records.
    p.objectKey = {int(kind), array.Count() - 1};
    if (a.Has("parent")) {
        p.parents[p.objectKey] = a.S("parent");
    }
    if (a.Has("oid")) {
        p.explicitIds[p.objectKey] = uint32_t(a.I("oid", 0));
    }
    p.kind = kind;
    p.record = record;
    p.object = record;
    return record;
}

// At most one of the five pointers may be set at a time, since the key line takes the first one it
// finds. They are therefore cleared together before a new choice.
void ClearTrack(Parser& p) {
    p.fTrack = nullptr;
    p.vTrack = nullptr;
    p.cTrack = nullptr;
    p.qTrack = nullptr;
    p.iTrack = nullptr;
}

// Chooses the track a "track" line names in the current record.
bool SelectTrack(Parser& p, const std::string& name) {
    // Clearing first makes an unknown name end with no track at all, which the return value
    // reports, rather than leaving the previous track selected.
    ClearTrack(p);
    // Testing object alone would not do: it still points at the last node when the current record
    // is a geoset, layer or texture animation. The kind check makes sure "translation" then goes
    // to the record being described. All node kinds share these three tracks, so they are tried
    // before the kind's own names.
    if (p.object != nullptr && (p.kind == Kind::Bone || p.kind == Kind::Helper || p.kind == Kind::Light ||
                                p.kind == Kind::Attachment || p.kind == Kind::Prem || p.kind == Kind::Emitter2 ||
                                p.kind == Kind::Event || p.kind == Kind::HitTest || p.kind == Kind::Ribbon)) {
        if (name == "translation") {
            p.vTrack = &p.object->m_translationKeys;
            return true;
        }
        if (name == "rotation") {
            p.qTrack = &p.object->m_rotationKeys;
            return true;
        }
        if (name == "scaling") {
            p.vTrack = &p.object->m_scalingKeys;
            return true;
        }
    }
    switch (p.kind) {
        case Kind::Layer: {
            auto* l = static_cast<MDLTEXLAYER*>(p.record);
            if (name == "alpha") {
                p.fTrack = &l->m_alphaKeys;
            }
            if (name == "textureid") {
                p.iTrack = &l->m_textureIdKeys;
            }
            break;
        }
        case Kind::TexAnim: {
            auto* t = static_cast<MDLTEXANIMSECTION*>(p.record);
            if (name == "translation") {
                p.vTrack = &t->m_translationKeys;
            }
            if (name == "rotation") {
                p.qTrack = &t->m_rotationKeys;
            }
            if (name == "scaling") {
                p.vTrack = &t->m_scalingKeys;
            }
            break;
        }
        case Kind::GeosetAnim: {
            auto* g = static_cast<MDLGEOSETANIMSECTION*>(p.record);
            if (name == "alpha") {
                p.fTrack = &g->m_alphaKeys;
            }
            if (name == "color") {
                p.cTrack = &g->m_colorKeys;
                // The same bit is set by color= on the geosetanim line, so a fixed colour and an
                // animated one both mark the record as having colour.
                g->m_flags |= 1;
            }
            break;
        }
        case Kind::Light: {
            auto* l = static_cast<MDLLIGHTSECTION*>(p.record);
            if (name == "attstart") {
                p.fTrack = &l->m_attenuationStartKeys;
            }
            if (name == "attend") {
                p.fTrack = &l->m_attenuationEndKeys;
            }
            if (name == "color") {
                p.cTrack = &l->m_colorKeys;
            }
            if (name == "intensity") {
                p.fTrack = &l->m_intensityKeys;
            }
            if (name == "ambcolor") {
                p.cTrack = &l->m_ambColorKeys;
            }
            if (name == "ambintensity") {
                p.fTrack = &l->m_ambIntensityKeys;
            }
            if (name == "visibility") {
                p.fTrack = &l->m_visibilityKeys;
            }
            break;
        }
        case Kind::Attachment:
            if (name == "visibility") {
                p.fTrack = &static_cast<MDLATTACHMENTSECTION*>(p.record)->m_visibilityKeys;
            }
            break;
        case Kind::Prem: {
            auto* e = static_cast<MDLPARTICLEEMITTER*>(p.record);
            if (name == "rate") {
                p.fTrack = &e->m_emissionRateKeys;
            }
            if (name == "gravity") {
                p.fTrack = &e->m_gravityKeys;
            }
            if (name == "lon") {
                p.fTrack = &e->m_longitudeKeys;
            }
            if (name == "lat") {
                p.fTrack = &e->m_latitudeKeys;
            }
            if (name == "life") {
                p.fTrack = &e->m_particle.m_lifeSpanKeys;
            }
            if (name == "velocity") {
                p.fTrack = &e->m_particle.m_initVelocityKeys;
            }
            if (name == "visibility") {
                p.fTrack = &e->m_visibilityKeys;
            }
            break;
        }
        case Kind::Emitter2: {
            auto* e = static_cast<MDLPARTICLEEMITTER2*>(p.record);
            // The table is rebuilt on each call because its pointers lead into the current
            // emitter. A new float track needs one more row here, with a name no other row uses
            // and none of the three shared names, which have been handled above.
            const std::pair<const char*, MDLKEYTRACK<float>*> rows[] = {
                {"speed", &e->m_speedKeys},       {"variation", &e->m_variationKeys},  {"lat", &e->m_latitudeKeys},
                {"lon", &e->m_longitudeKeys},     {"gravity", &e->m_gravityKeys},      {"life", &e->m_lifeSpanKeys},
                {"rate", &e->m_emissionRateKeys}, {"width", &e->m_widthKeys},          {"length", &e->m_lengthKeys},
                {"zsource", &e->m_zSourceKeys},   {"visibility", &e->m_visibilityKeys}};
            for (const auto& row : rows) {
                if (name == row.first) {
                    p.fTrack = row.second;
                }
            }
            break;
        }
        case Kind::Ribbon: {
            auto* e = static_cast<MDLRIBBONEMITTER*>(p.record);
            if (name == "above") {
                p.fTrack = &e->m_heightAboveKeys;
            }
            if (name == "below") {
                p.fTrack = &e->m_heightBelowKeys;
            }
            if (name == "alpha") {
                p.fTrack = &e->m_alphaKeys;
            }
            if (name == "color") {
                p.cTrack = &e->m_colorKeys;
            }
            if (name == "slot") {
                p.iTrack = &e->m_textureSlotKeys;
            }
            if (name == "visibility") {
                p.fTrack = &e->m_visibilityKeys;
            }
            break;
        }
        case Kind::Camera: {
            auto* c = static_cast<MDLCAMERASECTION*>(p.record);
            if (name == "translation") {
                p.vTrack = &c->m_translationKeys;
            }
            if (name == "roll") {
                p.fTrack = &c->m_rollKeys;
            }
            if (name == "target") {
                p.vTrack = &c->m_target.m_translationKeys;
            }
            if (name == "visibility") {
                p.fTrack = &c->m_visibilityKeys;
            }
            break;
        }
        // Bones, helpers, events and hit test shapes have only the shared tracks. They end here,
        // like kinds without tracks, and the result is false.
        default: break;
    }
    return p.fTrack || p.vTrack || p.cTrack || p.qTrack || p.iTrack;
}

// Besides the four names a plain number is accepted, so "3" and "bezier" mean the same. Any other
// word converts to 0, the same as "none".
uint32_t InterpFrom(const std::string& word) {
    if (word == "none") {
        return 0;
    }
    if (word == "linear") {
        return 1;
    }
    if (word == "hermite") {
        return 2;
    }
    if (word == "bezier") {
        return 3;
    }
    return uint32_t(std::strtoul(word.c_str(), nullptr, 0));
}

// The make function turns a list of numbers into the track's value type and must accept an empty
// list, which it gets when the line has no third word. For "key 500 0,0,0,1" the time is 500 and
// make receives four numbers. Tangents are written only when in= or out= is present.
template <class T, class Make>
void AddKey(MDLKEYTRACK<T>* track, const Args& a, Make make) {
    MDLKEYFRAME<T>* key = track->m_keys.New();
    key->m_time = int32_t(a.WI(1));
    key->m_value = make(a.words.size() > 2 ? Numbers(a.words[2]) : std::vector<float>());
    if (a.Has("in")) {
        key->m_inTan = make(a.V("in"));
    }
    if (a.Has("out")) {
        key->m_outTan = make(a.V("out"));
    }
}

// Handles one line with at least one word and returns false for an unknown keyword or one that has
// no fitting record to fill. Whether a line changes the current record matters to the lines after
// it: sequence, texture and collision lines leave it alone, while material, geoset or bone lines
// replace it.
bool Line(Parser& p, const Args& a) {
    const std::string& k = a.words[0];
    MDLDATA& m = *p.m;
    if (k == "version") {
        m.m_formatVersion = uint32_t(a.WI(1));
    } else if (k == "model") {
        m.m_model.m_name.Set(a.words.size() > 1 ? a.words[1].c_str() : "");
        // Only the kind changes here, so a track, vertex or batch line straight after a model line
        // is refused instead of filling an earlier record.
        p.kind = Kind::Model;
    } else if (k == "animationfile") {
        m.m_model.m_animationFile.Set(a.words.size() > 1 ? a.words[1].c_str() : "");
    } else if (k == "bounds") {
        m.m_model.m_bounds.m_boundsRadius = a.W(1);
        m.m_model.m_bounds.m_minimumExtent = C3Vector(a.W(2), a.W(3), a.W(4));
        m.m_model.m_bounds.m_maximumExtent = C3Vector(a.W(5), a.W(6), a.W(7));
    } else if (k == "blendtime") {
        m.m_model.m_blendTime = uint32_t(a.WI(1));
    } else if (k == "modelflags") {
        m.m_model.m_flags = uint8_t(a.WI(1));
    } else if (k == "sequence") {
        MDLSEQUENCESSECTION* s = m.m_sequences.New();
        // A variation's name is its animation's name, a blank and its number.
        std::string name = a.words.size() > 1 ? a.words[1] : "";
        if (a.Has("variation")) {
            // Words are split at blanks, so a name with a blank in it cannot be written directly.
            // "sequence Stand 1001 2000 variation=2" stores the name "Stand 2".
            name += " " + a.S("variation");
        }
        s->m_name.Set(name.c_str());
        s->m_intervalStart = int32_t(a.WI(2));
        s->m_intervalEnd = int32_t(a.WI(3));
        s->m_moveSpeed = a.F("speed", 0);
        s->m_flags = uint32_t(a.I("flags", 0));
        s->m_frequency = a.F("freq", 0);
        std::vector<float> replay = a.V("replay");
        // Both ends are needed; a single number is ignored and the range keeps its initial values.
        if (replay.size() >= 2) {
            s->m_replayMin = int32_t(replay[0]);
            s->m_replayMax = int32_t(replay[1]);
        }
        s->m_blendTime = uint32_t(a.I("blend", 150));
        Bounds(a, s->m_bounds);
    } else if (k == "globalsequence") {
        m.m_globalSequences.New()->m_duration = uint32_t(a.WI(1));
    } else if (k == "texture") {
        MDLTEXTURESECTION* t = m.m_textures.New();
        t->m_replaceableId = uint32_t(a.WI(1));
        // A dash stands for no image path and holds the place, so that the flags can still follow:
        // "texture 1 - 3" sets the id to 1, leaves the image unset and sets the flags to 3.
        if (a.words.size() > 2 && a.words[2] != "-") {
            t->m_image.Set(a.words[2].c_str());
        }
        t->m_flags = uint32_t(a.WI(3));
    } else if (k == "material") {
        MDLMATERIALSECTION* mat = m.m_materials.New();
        mat->m_priorityPlane = int32_t(a.WI(1));
        p.kind = Kind::Material;
        p.record = mat;
    } else if (k == "layer") {
        // Layers live inside a material, so one must exist. The layer goes to the last material in
        // the array, even if other records were made in between.
        if (m.m_materials.Count() == 0) {
            return false;
        }
        MDLTEXLAYER* l = m.m_materials[m.m_materials.Count() - 1].m_layers.New();
        l->m_filterMode = uint32_t(a.I("filter", 0));
        l->m_shading = uint32_t(a.I("shading", 0));
        l->m_textureId = uint32_t(a.I("texture", 0));
        // Without texanim= the -1 becomes 0xFFFFFFFF as an unsigned number, which keeps "no index
        // given" apart from index 0.
        l->m_textureAnimId = uint32_t(a.I("texanim", -1));
        l->m_coordId = uint32_t(a.I("coord", 0));
        l->m_alpha = a.F("alpha", 1.0f);
        p.kind = Kind::Layer;
        p.record = l;
    } else if (k == "texanim") {
        p.record = m.m_textureAnims.New();
        p.kind = Kind::TexAnim;
    } else if (k == "geoset") {
        MDLGEOSETSECTION* g = m.m_geosets.New();
        g->m_materialId = uint32_t(a.I("material", 0));
        g->m_selectionGroup = uint32_t(a.I("group", 0));
        g->m_flags = uint32_t(a.I("flags", 0));
        Bounds(a, g->m_bounds);
        // The number of coordinate sets is fixed here as one or two, whatever larger number is
        // given. Vertex lines rely on set 0 being there and write set 1 only if it was made.
        g->m_texCoordSets.SetCount(a.I("uvsets", 1) > 1 ? 2 : 1);
        p.kind = Kind::Geoset;
        p.record = g;
    } else if (k == "vertex") {
        if (p.kind != Kind::Geoset) {
            return false;
        }
        // Every vertex line appends exactly one entry to each per-vertex array, defaults included.
        // That keeps the arrays equal in length, so one index addresses the same vertex in all of
        // them. A new per-vertex array must be filled here on the same terms.
        auto* g = static_cast<MDLGEOSETSECTION*>(p.record);
        *g->m_vertices.New() = C3Vector(a.W(1), a.W(2), a.W(3));
        *g->m_normals.New() = Vec(a.V("n"), C3Vector(0, 0, 1));
        // Missing coordinates still append a default entry, since skipping it would shift the
        // coordinates of all later vertices. Without w= the packed weights are 0xFF, that is 255
        // in the first byte and 0 in the other three, and without b= all four bone indices are 0.
        std::vector<float> uv = a.V("uv");
        *g->m_texCoordSets[0].New() = uv.size() >= 2 ? C2Vector(uv[0], uv[1]) : C2Vector();
        if (g->m_texCoordSets.Count() > 1) {
            std::vector<float> uv2 = a.V("uv2");
            *g->m_texCoordSets[1].New() = uv2.size() >= 2 ? C2Vector(uv2[0], uv2[1]) : C2Vector();
        }
        *g->m_boneWeights.New() = Pack4(a.V("w"), 0xFFu);
        *g->m_boneIndices.New() = Pack4(a.V("b"), 0);
        *g->m_vertexGroups.New() = 0;
    } else if (k == "batch") {
        if (p.kind != Kind::Geoset) {
            return false;
        }
        auto* g = static_cast<MDLGEOSETSECTION*>(p.record);
        MDLBATCH* b = g->m_batches.New();
        b->m_primitiveType = int32_t(a.WI(1));
        // Must be read before the loop appends, as the batches of a geoset share one index array.
        // After a first batch of three indices the second one starts at 3.
        b->m_firstIndex = g->m_indices.Count();
        // The range starts inverted so that the first index replaces both ends. "batch 3 0 1 2"
        // ends with lo 0 and hi 2.
        uint16_t lo = 0xFFFF, hi = 0;
        for (size_t i = 2; i < a.words.size(); ++i) {
            uint16_t index = uint16_t(a.WI(i));
            *g->m_indices.New() = index;
            lo = index < lo ? index : lo;
            hi = index > hi ? index : hi;
        }
        // The keyword and the primitive type are not indices, hence the 2: "batch 3 0 1 2" has
        // five words and three indices.
        b->m_indexCount = uint16_t(a.words.size() - 2);
        // With no indices lo is still 0xFFFF, so 0 is stored instead and the empty batch gets the
        // range 0 to 0.
        b->m_minVertex = b->m_indexCount != 0 ? lo : 0;
        b->m_maxVertex = hi;
    } else if (k == "geosetanim") {
        MDLGEOSETANIMSECTION* g = m.m_geosetAnims.New();
        g->m_geosetId = uint32_t(a.WI(1));
        g->m_alpha = a.F("alpha", 1.0f);
        if (a.Has("color")) {
            g->m_color = Col(a.V("color"), g->m_color);
            g->m_flags |= 1;
        }
        // Added with OR, so flags= cannot take away the colour bit set just above.
        g->m_flags |= uint32_t(a.I("flags", 0));
        p.kind = Kind::GeosetAnim;
        p.record = g;
    } else if (k == "bone") {
        MDLBONESECTION* b = NewObject(p, m.m_bones, a, Kind::Bone);
        b->m_geosetId = int32_t(a.I("geoset", 0));
        // Without geosetanim= the bone uses its geoset number for this too, so geoset=2 alone sets
        // both to 2.
        b->m_geosetAnimId = int32_t(a.I("geosetanim", b->m_geosetId));
    } else if (k == "helper") {
        NewObject(p, m.m_helpers, a, Kind::Helper);
    } else if (k == "light") {
        MDLLIGHTSECTION* l = NewObject(p, m.m_lights, a, Kind::Light);
        l->m_type = uint32_t(a.I("type", 0));
        l->m_attenuationStart = a.F("attstart", 0);
        l->m_attenuationEnd = a.F("attend", 0);
        l->m_color = Col(a.V("color"), l->m_color);
        l->m_intensity = a.F("intensity", 0);
        l->m_ambColor = Col(a.V("ambcolor"), l->m_ambColor);
        l->m_ambIntensity = a.F("ambintensity", 0);
    } else if (k == "attachment") {
        MDLATTACHMENTSECTION* at = NewObject(p, m.m_attachments, a, Kind::Attachment);
        // NewObject has already appended the record, so Count() - 1 is its own index and the
        // default ids run 0, 1, 2 in the order of the lines.
        at->m_attachmentId = uint32_t(a.I("id", m.m_attachments.Count() - 1));
        at->m_geosetAnimIndex = uint8_t(a.I("geosetanim", 255));
        at->m_path.Set(a.S("path").c_str());
    } else if (k == "prem") {
        MDLPARTICLEEMITTER* e = NewObject(p, m.m_particleEmitters, a, Kind::Prem);
        e->m_emissionRate = a.F("rate", 0);
        e->m_gravity = a.F("gravity", 0);
        e->m_longitude = a.F("lon", 0);
        e->m_latitude = a.F("lat", 0);
        e->m_particle.m_path.Set(a.S("path").c_str());
        e->m_particle.m_lifeSpan = a.F("life", 0);
        e->m_particle.m_initVelocity = a.F("velocity", 0);
    } else if (k == "emitter2") {
        MDLPARTICLEEMITTER2* e = NewObject(p, m.m_particleEmitters2, a, Kind::Emitter2);
        e->m_emitterType = uint32_t(a.I("type", 0));
        e->m_speed = a.F("speed", 0);
        e->m_variation = a.F("variation", 0);
        e->m_latitude = a.F("lat", 0);
        e->m_longitude = a.F("lon", 0);
        e->m_gravity = a.F("gravity", 0);
        e->m_zSource = a.F("zsource", 0);
        e->m_lifeSpan = a.F("life", 0);
        e->m_emissionRate = a.F("rate", 0);
        e->m_length = a.F("length", 0);
        e->m_width = a.F("width", 0);
        e->m_rows = uint32_t(a.I("rows", 1));
        e->m_columns = uint32_t(a.I("columns", 1));
        e->m_headOrTail = uint32_t(a.I("headortail", 0));
        e->m_tailLength = a.F("taillength", 0);
        e->m_time = a.F("time", 0.5f);
        for (int i = 0; i < 3; ++i) {
            // The three colours have a key each, segcolor0 to segcolor2, because commas already
            // separate the parts of one colour. A colour that is left out keeps its initial value.
            std::string key = "segcolor" + std::to_string(i);
            e->m_segmentColor[i] = Col(a.V(key.c_str()), e->m_segmentColor[i]);
        }
        std::vector<float> alpha = a.V("alpha");
        // Bounded by both the array and the list, so a short list sets only the leading entries:
        // alpha=255,128 leaves the third as it was. The other lists of this emitter that are
        // copied in a loop work the same way.
        for (size_t i = 0; i < 3 && i < alpha.size(); ++i) {
            e->m_alpha[i] = uint8_t(alpha[i]);
        }
        std::vector<float> scaling = a.V("scaling");
        for (size_t i = 0; i < 3 && i < scaling.size(); ++i) {
            e->m_particleScaling[i] = scaling[i];
        }
        const std::pair<const char*, uint32_t*> runs[] = {{"lifeuv", e->m_lifeSpanUVAnim},
                                                          {"decayuv", e->m_decayUVAnim},
                                                          {"tailuv", e->m_tailUVAnim},
                                                          {"taildecayuv", e->m_tailDecayUVAnim}};
        // Each row pairs a key with an array of three numbers in the emitter, so one loop reads
        // all the runs.
        for (const auto& run : runs) {
            std::vector<float> v = a.V(run.first);
            for (size_t i = 0; i < 3 && i < v.size(); ++i) {
                run.second[i] = uint32_t(v[i]);
            }
        }
        e->m_blendMode = uint32_t(a.I("blend", 0));
        e->m_textureId = uint32_t(a.I("texture", 0));
        e->m_priorityPlane = int32_t(a.I("priority", 0));
        e->m_replaceableId = uint32_t(a.I("replaceable", 0));
        e->m_geometryModel.Set(a.S("geometry").c_str());
        e->m_recursionModel.Set(a.S("recursion").c_str());
        e->m_fps = a.F("fps", 10.0f);
        e->m_twinkleOnOff = a.F("twinkle", 1.0f);
        std::vector<float> ts = a.V("twinklescale");
        if (ts.size() >= 2) {
            e->m_twinkleScaleMin = ts[0];
            e->m_twinkleScaleMax = ts[1];
        }
        e->m_ivelScale = a.F("ivelscale", 1.0f);
        std::vector<float> tumble = a.V("tumble");
        for (size_t i = 0; i < 6 && i < tumble.size(); ++i) {
            e->m_tumble[i] = tumble[i];
        }
        e->m_drag = a.F("drag", 0);
        e->m_particleRotation = a.F("rotation", 0);
        std::vector<float> wind = a.V("wind");
        // The four numbers belong together, three for the vector and one for m_windParam, so a
        // shorter list changes neither.
        if (wind.size() >= 4) {
            e->m_wind = C3Vector(wind[0], wind[1], wind[2]);
            e->m_windParam = wind[3];
        }
        std::vector<float> follow = a.V("follow");
        for (size_t i = 0; i < 4 && i < follow.size(); ++i) {
            e->m_followParams[i] = follow[i];
        }
        e->m_squirt = uint32_t(a.I("squirt", 0));
    } else if (k == "spline") {
        if (p.kind != Kind::Emitter2) {
            return false;
        }
        *static_cast<MDLPARTICLEEMITTER2*>(p.record)->m_splinePoints.New() = C3Vector(a.W(1), a.W(2), a.W(3));
    } else if (k == "event") {
        MDLEVENTSECTION* e = NewObject(p, m.m_eventObjects, a, Kind::Event);
        // Each time becomes a key of its own that carries nothing but the time, in the order
        // given; nothing sorts them. They are listed on the event line itself because SelectTrack
        // offers no name for this track.
        for (float t : a.V("times")) {
            e->m_eventKeys.m_keys.New()->m_time = int32_t(t);
        }
        e->m_eventKeys.m_globalSeqId = int32_t(a.I("globalseq", -1));
    } else if (k == "hittest") {
        MDLHITTESTSHAPE* h = NewObject(p, m.m_hitTestShapes, a, Kind::HitTest);
        h->m_shapeType = uint32_t(a.I("shape", 0));
        std::vector<float> v = a.V("values");
        for (size_t i = 0; i < 6 && i < v.size(); ++i) {
            h->m_shape[i] = v[i];
        }
    } else if (k == "ribbon") {
        MDLRIBBONEMITTER* e = NewObject(p, m.m_ribbonEmitters, a, Kind::Ribbon);
        e->m_heightAbove = a.F("above", 0);
        e->m_heightBelow = a.F("below", 0);
        e->m_alpha = a.F("alpha", 1.0f);
        e->m_color = Col(a.V("color"), e->m_color);
        e->m_emissionRate = uint32_t(a.I("rate", 0));
        e->m_lifeSpan = a.F("life", 0);
        e->m_gravity = a.F("gravity", 0);
        e->m_rows = uint32_t(a.I("rows", 0));
        e->m_columns = uint32_t(a.I("columns", 0));
        e->m_textureSlot = uint32_t(a.I("slot", 0));
        e->m_materialId = uint32_t(a.I("material", 0));
    } else if (k == "camera") {
        MDLCAMERASECTION* c = m.m_cameras.New();
        c->m_name.Set(a.words.size() > 1 ? a.words[1].c_str() : "");
        c->m_position = Vec(a.V("pos"));
        c->m_fieldOfView = a.F("fov", 0);
        c->m_farClip = a.F("far", 1000.0f);
        c->m_nearClip = a.F("near", 8.0f);
        c->m_target.m_position = Vec(a.V("target"));
        p.kind = Kind::Camera;
        p.record = c;
        // A camera is not a node object and gets no object id or pivot point. Clearing the pointer
        // makes a pivot line after it fail instead of moving the node described before the camera.
        p.object = nullptr;
    } else if (k == "pivot") {
        if (p.object == nullptr) {
            return false;
        }
        // Kept by key because the place in m_pivotPoints is the object's final id, which may still
        // change with later objects. A second pivot line for the same object replaces the first.
        p.pivots[p.objectKey] = C3Vector(a.W(1), a.W(2), a.W(3));
    } else if (k == "collision-vertex") {
        *m.m_collisionVertices.New() = C3Vector(a.W(1), a.W(2), a.W(3));
    } else if (k == "collision-tri") {
        for (int i = 1; i <= 3; ++i) {
            *m.m_collisionTriIndices.New() = uint16_t(a.WI(i));
        }
    } else if (k == "collision-normal") {
        *m.m_collisionNormals.New() = C3Vector(a.W(1), a.W(2), a.W(3));
    } else if (k == "track") {
        if (a.words.size() < 2 || !SelectTrack(p, a.words[1])) {
            return false;
        }
        // Linear is the default when the word is left out. The later -1 for globalseq= marks a
        // track that names no global sequence.
        uint32_t interp = a.words.size() > 2 ? InterpFrom(a.words[2]) : 1;
        int32_t global = int32_t(a.I("globalseq", -1));
        if (p.fTrack) {
            p.fTrack->m_interpolation = interp;
            p.fTrack->m_globalSeqId = global;
        }
        if (p.vTrack) {
            p.vTrack->m_interpolation = interp;
            p.vTrack->m_globalSeqId = global;
        }
        if (p.cTrack) {
            p.cTrack->m_interpolation = interp;
            p.cTrack->m_globalSeqId = global;
        }
        if (p.qTrack) {
            p.qTrack->m_interpolation = interp;
            p.qTrack->m_globalSeqId = global;
        }
        // This track type takes only the global sequence here; an interpolation word on its line
        // is accepted but has no effect.
        if (p.iTrack) {
            p.iTrack->m_globalSeqId = global;
        }
    } else if (k == "key") {
        // The key goes to the track chosen by the last track line, and the pointer that is set
        // decides how the numbers are read. Without such a track the line is refused.
        if (p.fTrack) {
            AddKey(p.fTrack, a, [](const std::vector<float>& v) { return v.empty() ? 0.0f : v[0]; });
        } else if (p.vTrack) {
            AddKey(p.vTrack, a, [](const std::vector<float>& v) { return Vec(v); });
        } else if (p.cTrack) {
            AddKey(p.cTrack, a, [](const std::vector<float>& v) { return Col(v, C3Color(0, 0, 0)); });
        } else if (p.qTrack) {
            AddKey(p.qTrack, a, [](const std::vector<float>& v) {
                return v.size() >= 4 ? C4Quaternion(v[0], v[1], v[2], v[3]) : C4Quaternion();
            });
        } else if (p.iTrack) {
            MDLINTKEY* key = p.iTrack->m_keys.New();
            key->m_time = int32_t(a.WI(1));
            key->m_value = uint32_t(a.WI(2));
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// Numbers the node objects as the binary file stores them, then fills the
// object table, the parents and the pivots.
void Finish(Parser& p) {
    MDLDATA& m = *p.m;
    std::vector<std::pair<MDLGENOBJECT*, uint32_t>> order;
    std::vector<Parser::Key> keys;
    auto add = [&](auto& array, uint32_t kind, Kind descKind) {
        for (uint32_t i = 0; i < array.Count(); ++i) {
            // Packs the kind into the top four bits and the index in its array into the lower 28,
            // so object i of kind 1 would give 0x10000000 | i.
            order.push_back({&array[i], (kind << 28) | i});
            keys.push_back({int(descKind), i});
        }
    };
    // The order of these calls decides the default ids, as each kind's objects follow those of the
    // kind before. With two bones and one light, the bones get 0 and 1 and the light 2.
    add(m.m_bones, MDLKIND_BONE, Kind::Bone);
    add(m.m_lights, MDLKIND_LIGHT, Kind::Light);
    add(m.m_helpers, MDLKIND_HELPER, Kind::Helper);
    add(m.m_attachments, MDLKIND_ATTACHMENT, Kind::Attachment);
    add(m.m_particleEmitters, MDLKIND_EMITTER, Kind::Prem);
    add(m.m_particleEmitters2, MDLKIND_EMITTER2, Kind::Emitter2);
    add(m.m_eventObjects, MDLKIND_EVENT, Kind::Event);
    add(m.m_hitTestShapes, MDLKIND_HITTEST, Kind::HitTest);
    add(m.m_ribbonEmitters, MDLKIND_RIBBON, Kind::Ribbon);
    // Objects given an id of their own take it; the others fill the free
    // ids in the file's order.
    if (!p.explicitIds.empty()) {
        std::vector<int> slot(order.size(), -1);
        std::vector<bool> placed(order.size(), false);
        for (size_t k = 0; k < order.size(); ++k) {
            auto it = p.explicitIds.find(keys[k]);
            // An id is granted only if it is below the number of objects and not yet taken.
            // Otherwise, as with the second of two objects asking for the same id, the object is
            // treated as if it had none and gets a free one in the next pass.
            if (it != p.explicitIds.end() && it->second < order.size() && slot[it->second] < 0) {
                slot[it->second] = int(k);
                placed[k] = true;
            }
        }
        size_t next = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            if (placed[k]) {
                continue;
            }
            // This cannot run past the end: there are as many slots as objects, so one is free for
            // each object not yet placed. With three objects of which the last asks for id 0, slot
            // becomes 2, 0, 1: the last object comes first and the other two keep their order
            // behind it.
            while (slot[next] >= 0) {
                ++next;
            }
            slot[next] = int(k);
        }
        // The rearrangement reads from copies, since writing in place would overwrite entries
        // still needed for later ids.
        auto oldOrder = order;
        auto oldKeys = keys;
        for (size_t id = 0; id < order.size(); ++id) {
            order[id] = oldOrder[size_t(slot[id])];
            keys[id] = oldKeys[size_t(slot[id])];
        }
    }
    std::map<std::string, int32_t> ids;
    m.m_objects.SetCount(uint32_t(order.size()));
    for (uint32_t id = 0; id < order.size(); ++id) {
        order[id].first->m_objectId = id;
        // Names are the only link between child and parent. If several objects share a name, the
        // one with the highest id is found.
        ids[order[id].first->m_name.Str()] = int32_t(id);
        m.m_objects[id].kindIndex = order[id].second;
        m.m_objects[id].object = order[id].first;
    }
    // A separate loop, because the name table must be complete first: a parent may have a higher
    // id than its child. An unknown name gives -1, while an object without parent= keeps the value
    // its record started with.
    for (size_t k = 0; k < order.size(); ++k) {
        auto it = p.parents.find(keys[k]);
        if (it != p.parents.end()) {
            auto found = ids.find(it->second);
            order[k].first->m_parentId = found != ids.end() ? found->second : -1;
        }
    }
    if (!p.pivots.empty() || !order.empty()) {
        m.m_pivotPoints.SetCount(uint32_t(order.size()));
        for (uint32_t id = 0; id < order.size(); ++id) {
            auto it = p.pivots.find(keys[id]);
            // Every object gets a point, zero if it had no pivot line, so that m_pivotPoints can
            // be indexed by object id.
            m.m_pivotPoints[id] = it != p.pivots.end() ? it->second : C3Vector();
        }
    }
}

}  // namespace

// Reads the text line by line into the model and stops at the first line that cannot be used. In
// that case the records made so far stay in the model, but ids, parents and pivots are not worked
// out. The error pointer may be null; it is written only on failure.
bool MdlDescParse(const std::string& text, MDLDATA* model, std::string* error) {
    Parser p;
    p.m = model;
    std::stringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in the message matches
        // the line in the text.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            // Cuts at the first '#' wherever it stands, so neither a name nor a value can contain
            // one.
            line.resize(hash);
        }
        std::stringstream words(line);
        Args a;
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            // The first word is taken as the keyword even if it contains '='. Later words split at
            // their first '=', so "path=a=b" gives the value "a=b". A key given twice keeps the
            // last value, and pairs may stand between positional words without shifting them.
            if (eq != std::string::npos && !a.words.empty()) {
                a.values[w.substr(0, eq)] = w.substr(eq + 1);
            } else {
                a.words.push_back(w);
            }
        }
        // Line reads words[0] without a check, so lines left empty must be skipped here.
        if (a.words.empty()) {
            continue;
        }
        if (!Line(p, a)) {
            if (error != nullptr) {
                *error = "line " + std::to_string(number) + ": cannot use \"" + a.words[0] + "\"";
            }
            return false;
        }
    }
    Finish(p);
    return true;
}
