// Particle emitters of the second kind and ribbon emitters of complex
// models, configured from the fixed values of their records. Both file
// forms build from parsed records: the fast path reads only the emitter,
// ribbon and texture chunks of the image into one. Values the emitters
// cannot take (texture grids that are not powers of two, key segments out
// of order, colours out of range, indexes past their arrays) fail the load
// with a message instead of stopping the program.

#include <cmath>

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"

namespace {

// Builds the particle emitters and ribbons of a complex model from a parsed record and stores each
// at its record's index, with the object ids at the same index in the shared data. Both readers of
// each kind end in LoadEmitters or LoadRibbons; the binary ones first parse a temporary record and
// delete it afterwards. An emitter can pull in emitters and a whole model from other files, each
// one depth level further down. Ribbons take their textures and layer settings from the model, so
// its materials and textures must be in place first, and CheckRibbonPivots needs both the ribbon
// ids and the pivots.
bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Spline coordinates within this keep every sum and square of the spline's
// arithmetic (a Bezier curve stays inside its points' hull) below float's
// range, so no length or direction drawn from it can become a NaN.
constexpr float kSplineCoordinateLimit = 1.0e18f;

// Whether a spline emitter can emit along these 3n + 1 Bezier points: at
// least one segment, every coordinate a number within the limit, and a last
// segment of some length (where arc-length draws at the end land).
bool SplineUsable(const TQGrowableArray<C3Vector>& points) {
    // One cubic segment takes four points, so fewer cannot form a curve.
    if (points.Count() < 4) {
        return false;
    }
    for (uint32_t i = 0; i < points.Count(); ++i) {
        for (float c : {points[i].x, points[i].y, points[i].z}) {
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // is refused too. At the limit, two points can differ by 2e18 on an axis; squared and
            // summed over three axes that is 1.2e37, still below float's largest value of about
            // 3.4e38.
            if (!(std::fabs(c) <= kSplineCoordinateLimit)) {
                return false;
            }
        }
    }
    // The length test runs on a throwaway spline, and only after every coordinate has passed,
    // because its arithmetic relies on the limit above.
    NVeltrax::C3Spline_Bezier3 spline;
    spline.SetPoints(points.Ptr(), points.Count());
    return spline.ArclengthUsable();
}

// A particle or ribbon colour: alpha on top, then components 2, 1, 0.
bool KeyColor(const C3Color& c, float alpha, CImVector* out) {
    return GeosetColorFromFloats(alpha, c.c[2], c.c[1], c.c[0], out);
}

// Checks the values the emitter classes refuse.
bool CheckEmitter(const MDLPARTICLEEMITTER2& e, uint32_t textures, CStatus* status) {
    const char* problem = nullptr;
    // The conditions form one chain, so the first that fails names the problem and the later ones
    // are not evaluated. CreateEmitter relies on this having passed: it indexes the texture list
    // and splits the particle's life at m_time without checking again.
    if (!PowerOfTwo(e.m_rows) || !PowerOfTwo(e.m_columns)) {
        // PowerOfTwo also refuses zero, so a grid with no rows or columns ends here; 1, 2, 4 and 8
        // pass, 3 and 6 do not.
        problem = "its texture grid is not made of powers of two";
    } else if (!(e.m_time > 0.0f && e.m_time < 1.0f)) {
        problem = "its middle time does not lie between 0 and 1";
    } else if (e.m_lifeSpanUVAnim[2] < 1 || e.m_decayUVAnim[2] < 1) {
        problem = "a cell repeat is below 1";
    } else if (e.m_textureId >= textures) {
        // Ids count from zero, so with 3 textures the ids 0 to 2 pass. An emitter in a file
        // without textures is therefore always refused.
        problem = "its texture id names no texture";
    } else if (e.m_emitterType == 3 && e.m_splinePoints.Count() % 3 == 0 && e.m_splinePoints.Count() != 0) {
        problem = "its spline points are not 3n + 1 Bezier vertices";
    } else if (e.m_emitterType == 3 && e.m_splinePoints.Count() != 0 && !SplineUsable(e.m_splinePoints)) {
        // A spline emitter without any points is let through; CreateEmitter then gives it no
        // spline.
        problem = "its spline has no segment, a point out of range, or a last segment of no length";
    }
    if (problem != nullptr) {
        status->Add(STATUS_FATAL, "Particle emitter %.79s refused: %s.\n", e.m_name.Str(), problem);
        return false;
    }
    return true;
}

// Declared ahead because CreateEmitter and CreateChildren call each other: an emitter can name a
// file whose emitters name further files.
CParticleEmitter2* CreateEmitter(const MDLPARTICLEEMITTER2& e, const TQGrowableArray<MDLTEXTURESECTION>& textures,
                                 uint32_t loadFlags, CStatus* status, bool* ok, uint32_t depth);

// The first (at most four) emitters of the file an emitter of a model at
// `depth` names as its recursion model, added as its children.
void CreateChildren(CParticleEmitter2* parent, const char* path, uint32_t loadFlags, CStatus* status, bool* ok,
                    uint32_t depth) {
    // This ends the recursion, also for a file that names itself. Neither this nor a path that is
    // not allowed nor a file that cannot be read clears *ok: the parent is then just built without
    // children.
    if (depth >= MODEL_MAX_DEPTH) {
        status->Add(STATUS_ERROR, "Particle recursion model %s lies too deep\n", path);
        return;
    }
    if (!ModelPathAllowed(path, loadFlags, status)) {
        return;
    }
    auto* record = new MDLDATA;
    if (MDLFileRead(path, record, nullptr)) {
        uint32_t count = record->m_particleEmitters2.Count();
        // The loop also stops once *ok is false, so one refused child fails the whole load, unlike
        // a missing file.
        for (uint32_t i = 0; i < count && i < MAX_CHILD_EMITTERS && *ok; ++i) {
            // Texture ids count within their own file, so the child gets the texture list of the
            // record it came from, not that of the parent's file. The depth rises by one for each
            // file entered.
            CParticleEmitter2* child =
                CreateEmitter(record->m_particleEmitters2[i], record->m_textures, loadFlags, status, ok, depth + 1);
            if (child != nullptr) {
                parent->AddChildEmitter(child);
                // CreateEmitter leaves each emitter disabled, and children are switched on here.
                child->SetEnabled(1, 1);
            }
        }
    }
    // Deleted only after the loop, since CreateEmitter reads names, paths and spline points
    // straight from this record.
    delete record;
}

// Returns null with *ok false when the record is refused. It can also return a finished emitter
// with *ok false, when one of the children was refused, so the caller must look at both.
CParticleEmitter2* CreateEmitter(const MDLPARTICLEEMITTER2& e, const TQGrowableArray<MDLTEXTURESECTION>& textures,
                                 uint32_t loadFlags, CStatus* status, bool* ok, uint32_t depth) {
    CImVector colors[3];
    for (int i = 0; i < 3; ++i) {
        // Colours and values are checked before the manager is asked for an emitter, so a refusal
        // has nothing to give back.
        if (!KeyColor(e.m_segmentColor[i], float(e.m_alpha[i]) / 255.0f, &colors[i])) {
            status->Add(STATUS_FATAL, "Particle emitter %.79s refused: a colour is out of range.\n", e.m_name.Str());
            *ok = false;
            return nullptr;
        }
        // The alpha went through a division and a multiplication by 255 on its way to a byte;
        // writing the stored value again keeps it exact.
        colors[i].a(e.m_alpha[i]);
    }
    if (!CheckEmitter(e, textures.Count(), status)) {
        *ok = false;
        return nullptr;
    }
    ParticleSystemManager* manager = ParticleSystemManager::GetInstance();
    // Every type other than 2 and 3 becomes a quad emitter. The cast to CSplineParticleEmitter
    // further down depends on type 3 being made here as a spline emitter.
    CParticleEmitter2* emitter = e.m_emitterType == 2   ? manager->CreateSphereEmitter()
                                 : e.m_emitterType == 3 ? manager->CreateSplineEmitter()
                                                        : manager->CreateQuadEmitter();
    emitter->SetEnabled(0, 1);
    emitter->SetVelocity(e.m_speed);
    emitter->SetVelocityVariation(e.m_variation);
    emitter->SetLatitude(e.m_latitude);
    emitter->SetLongitude(e.m_longitude);
    emitter->SetAcceleration(e.m_gravity);
    emitter->SetZsource(e.m_zSource);
    emitter->SetLifeSpan(e.m_lifeSpan);
    emitter->SetEmissionRate(e.m_emissionRate);
    emitter->SetHeight(e.m_length);
    emitter->SetWidth(e.m_width);
    emitter->SetTextureDimensions(e.m_rows, e.m_columns);

    uint32_t f = e.m_flags;
    static const struct {
        uint32_t bit;
        uint32_t option;
    } s_options[] = {{0x80000, CParticleEmitter2::OPT_MODELSPACE}, {0x100000, CParticleEmitter2::OPT_INHERITSCALE},
                     {0x200000, CParticleEmitter2::OPT_IVELLIN},   {0x1000000, CParticleEmitter2::OPT_TUMBLER},
                     {0x4000000, CParticleEmitter2::OPT_EXTRUDE},  {0x8000000, CParticleEmitter2::OPT_XYQUADS},
                     {0x10000000, CParticleEmitter2::OPT_PROJECT}, {0x20000000, CParticleEmitter2::OPT_FOLLOW}};
    // The table pairs each file bit with the emitter option it turns on. A clear bit makes no
    // call, so the emitter keeps its own default for that option.
    for (const auto& o : s_options) {
        if (f & o.bit) {
            emitter->SetOption(o.option, true);
        }
    }
    // These two bits count for sphere emitters only; on the other types they are ignored.
    if (e.m_emitterType == 2) {
        if (f & 0x400000) {
            emitter->SetOption(CParticleEmitter2::OPT_0XKILL, true);
        }
        if (f & 0x800000) {
            emitter->SetOption(CParticleEmitter2::OPT_ZVELONLY, true);
        }
    }
    bool grows = (f & 0x2000000) != 0;
    // Value 0 passes (1, 0), 1 passes (0, 1) and 2 passes (1, 1). With any other value no call is
    // made and the emitter keeps the style it was created with.
    if (e.m_headOrTail == 0) {
        emitter->SetParticleStyle(1, 0, e.m_tailLength, grows);
    }
    if (e.m_headOrTail == 1) {
        emitter->SetParticleStyle(0, 1, e.m_tailLength, grows);
    }
    if (e.m_headOrTail == 2) {
        emitter->SetParticleStyle(1, 1, e.m_tailLength, grows);
    }

    // The two keys split a particle's life, measured from 0 to 1, at m_time. With m_time 0.25 the
    // first covers 0 to 0.25 and goes from scale and colour 0 to 1, the second covers 0.25 to 1
    // and goes from 1 to 2. Both use entry 1 at the joint, so size and colour do not jump there.
    // CheckEmitter keeps m_time strictly inside the range, so neither segment is empty.
    CParticleKey keys[2];
    keys[0].SetSegment(0.0f, e.m_time);
    keys[0].SetRepeat(float(e.m_lifeSpanUVAnim[2]));
    keys[0].SetLifeSpan(e.m_lifeSpan);
    keys[0].SetHeadCells(int32_t(e.m_lifeSpanUVAnim[0]), int32_t(e.m_lifeSpanUVAnim[1]));
    keys[0].SetTailCells(int32_t(e.m_tailUVAnim[0]), int32_t(e.m_tailUVAnim[1]));
    keys[0].SetScales(e.m_particleScaling[0], e.m_particleScaling[1]);
    keys[0].SetColors(colors[0], colors[1]);
    keys[1].SetSegment(e.m_time, 1.0f);
    keys[1].SetRepeat(float(e.m_decayUVAnim[2]));
    keys[1].SetLifeSpan(e.m_lifeSpan);
    keys[1].SetHeadCells(int32_t(e.m_decayUVAnim[0]), int32_t(e.m_decayUVAnim[1]));
    keys[1].SetTailCells(int32_t(e.m_tailDecayUVAnim[0]), int32_t(e.m_tailDecayUVAnim[1]));
    keys[1].SetScales(e.m_particleScaling[1], e.m_particleScaling[2]);
    keys[1].SetColors(colors[1], colors[2]);
    emitter->SetKey(0, keys[0]);
    emitter->SetKey(1, keys[1]);

    CParticleMat material;
    material.m_blendMode = 0;
    static const int32_t s_blend[5] = {2, 3, 4, 5, 1};
    // File modes 0 to 4 become 2, 3, 4, 5 and 1, and anything larger stays at 0. Only modes 0 to 3
    // turn depth writing off, so mode 4 and the unknown ones keep the material's default.
    if (e.m_blendMode < 5) {
        material.m_blendMode = s_blend[e.m_blendMode];
        if (e.m_blendMode < 4) {
            material.m_flags &= ~CParticleMat::DEPTHWRITE;
        }
    }
    // The lighting and fog bits of the file only take a flag away; without them the defaults of
    // CParticleMat stand.
    if (f & 0x8000) {
        material.m_flags &= ~CParticleMat::LIT;
    }
    if (f & 0x40000) {
        material.m_flags &= ~CParticleMat::FOGGED;
    }
    if (f & 0x10000) {
        emitter->SetSortZ(1);
    }
    const char* path = textures[e.m_textureId].m_image.Str();
    HTEXTURE__* texture = nullptr;
    // With no path, or one that is not allowed, the emitter gets a solid texture of colour value 0
    // and the load goes on.
    if (path[0] == 0 || !ModelPathAllowed(path, loadFlags, status)) {
        texture = TextureCreateSolid(CImVector(0u), nullptr);
    } else {
        texture = LoadModelTexture(path, loadFlags, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1), status);
    }
    emitter->SetMaterial(material, texture);
    if (texture != nullptr) {
        // Gives up the reference taken above. This must come after SetMaterial, which still needs
        // a live handle.
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
    emitter->m_priorityPlane = e.m_priorityPlane;
    emitter->SetReplaceableId(e.m_replaceableId);
    if (!e.m_recursionModel.Empty()) {
        CreateChildren(emitter, e.m_recursionModel.Str(), loadFlags, status, ok, depth);
    }
    if (!e.m_geometryModel.Empty() && ModelPathAllowed(e.m_geometryModel.Str(), loadFlags, status)) {
        // The nested model is created with the caller's load flags minus three bits and with no
        // callbacks or other extras. If it cannot be created, the emitter goes without it and *ok
        // stays as it was.
        const CModelCreate create = {loadFlags & ~uint32_t(0x2 | 0x4 | 0x40), nullptr, 0, nullptr, 0, nullptr, 0};
        // The emitter keeps the reference.
        if (HMODEL__* model = ModelCreateAt(e.m_geometryModel.Str(), &create, status, depth + 1)) {
            emitter->SetModel(model);
        }
    }
    emitter->m_twinkleRate = e.m_fps;
    emitter->m_twinkleOnFraction = e.m_twinkleOnOff;
    // A zero is only reported; the emitter is still built with it.
    if (e.m_twinkleOnOff == 0.0f) {
        status->AddText(STATUS_WARNING, "Particle system with 0 twinkle\n");
    }
    emitter->m_twinkleScaleMin = e.m_twinkleScaleMin;
    emitter->m_twinkleScaleMax = e.m_twinkleScaleMax;
    emitter->m_twinkleScaleRange = e.m_twinkleScaleMax - e.m_twinkleScaleMin;
    emitter->m_ivelScale = e.m_ivelScale;
    for (int axis = 0; axis < 3; ++axis) {
        emitter->m_tumble[2 * axis] = e.m_tumble[2 * axis];
        // The file gives two bounds per axis, while the emitter keeps the first bound and the
        // distance to the second: the pair -1 and 3 is stored as -1 and 4. The twinkle range above
        // is prepared in the same way.
        emitter->m_tumble[2 * axis + 1] = e.m_tumble[2 * axis + 1] - e.m_tumble[2 * axis];
    }
    emitter->m_drag = e.m_drag;
    emitter->m_rotation = e.m_particleRotation;
    emitter->m_wind = e.m_wind;
    emitter->m_windTime = e.m_windParam;
    emitter->SetFollowParams(e.m_followParams[0], e.m_followParams[1], e.m_followParams[2], e.m_followParams[3]);
    if (e.m_emitterType == 3 && e.m_splinePoints.Count() != 0) {
        // The cast holds because type 3 came from CreateSplineEmitter, and SplineUsable has
        // already accepted these points.
        static_cast<CSplineParticleEmitter*>(emitter)->SetSpline(e.m_splinePoints.Ptr(), e.m_splinePoints.Count());
    }
    return emitter;
}

bool LoadEmitters(const MDLDATA& d, uint32_t loadFlags, CModelComplex* model, CModelShared* shared, CStatus* status,
                  uint32_t depth) {
    uint32_t count = d.m_particleEmitters2.Count();
    model->m_emitters.SetCount(count);
    shared->m_emitterObjects.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        // All slots are emptied before the first emitter is built, so if the load stops half way,
        // the ones not reached read as null and 0 instead of leftover memory.
        model->m_emitters[i] = nullptr;
        shared->m_emitterObjects[i] = 0;
    }
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        shared->m_emitterObjects[i] = d.m_particleEmitters2[i].m_objectId;
        // The result is stored even when ok has just become false: an emitter whose child was
        // refused is still returned, and this slot is what keeps it reachable from the model.
        model->m_emitters[i] = CreateEmitter(d.m_particleEmitters2[i], d.m_textures, loadFlags, status, &ok, depth);
    }
    return ok;
}

// The values a ribbon cannot take: the ribbon checks them itself and ends
// the program, so the build refuses them first.
const char* RibbonProblem(const MDLRIBBONEMITTER& r) {
    if (r.m_rows == 0 || r.m_columns == 0) {
        return "its texture grid has no rows or no columns";
    }
    // The negated comparisons catch NaN and negative heights, the isfinite tests catch infinity.
    if (!(r.m_heightAbove >= 0.0f) || !(r.m_heightBelow >= 0.0f) || !std::isfinite(r.m_heightAbove) ||
        !std::isfinite(r.m_heightBelow)) {
        return "a height is negative or not a number";
    }
    if (r.m_emissionRate >= 10000 || !(r.m_lifeSpan < 1.0e4f)) {
        return "its rate or life span is too large";
    }
    // The edge ring (rate times life, and two) must stay in 16-bit vertex
    // numbers twice over.
    double life = r.m_lifeSpan > 0.25f ? double(r.m_lifeSpan) : 0.25;
    // A rate of 100 with a life of 2 gives 4 * (200 + 2) = 808 and passes. The largest product
    // that passes is 16382, which gives exactly 65536; 16383 gives 65540 and is refused.
    if (4.0 * (std::ceil(double(r.m_emissionRate) * life) + 2.0) > 65536.0) {
        return "its rate times its life span is too large";
    }
    if (!std::isfinite(r.m_gravity)) {
        return "its gravity is not a number";
    }
    return nullptr;
}

// The three lists one ribbon is initialised from, one entry per texture
// layer of its material.
struct RIBBONMATLISTS {
    // Handles copied from the model's texture slots. The list takes no reference of its own and
    // closes none.
    TQGrowableArray<HTEXTURE__*> textures;
    TQGrowableArray<CRibbonMat> materials;
    // The replaceable id of the slot the texture came from. Entry l describes the same layer in
    // all three lists.
    TQGrowableArray<uint32_t> replaces;
};

// The binary path's lists, kept for the program's life and reused by every
// ribbon, so that a ribbon allocates only when its material has more layers
// than any before it. Models are built on one thread at a time.
RIBBONMATLISTS& BinaryRibbonLists() {
    static RIBBONMATLISTS* lists = new RIBBONMATLISTS;  // never freed: it outlives every model
    return *lists;
}

// Fails at the first bad ribbon; those built before it stay in the model's list and the later
// slots stay null. The lists are only working space: their contents are rewritten for each ribbon.
bool LoadRibbons(const MDLDATA& d, CModelComplex* model, CModelShared* shared, RIBBONMATLISTS& lists,
                 CStatus* status) {
    uint32_t count = d.m_ribbonEmitters.Count();
    model->m_ribbons.SetCount(count);
    shared->m_ribbonObjects.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        model->m_ribbons[i] = nullptr;
        shared->m_ribbonObjects[i] = 0;
    }
    TQGrowableArray<HTEXTURE__*>& textures = lists.textures;
    TQGrowableArray<CRibbonMat>& materials = lists.materials;
    TQGrowableArray<uint32_t>& replaces = lists.replaces;
    for (uint32_t i = 0; i < count; ++i) {
        const MDLRIBBONEMITTER& r = d.m_ribbonEmitters[i];
        CImVector color;
        if (!KeyColor(r.m_color, r.m_alpha, &color)) {
            status->Add(STATUS_FATAL, "Ribbon %.79s refused: its colour is out of range.\n", r.m_name.Str());
            return false;
        }
        // The material index is tested before the slot is read, and the slot for null before the
        // handle is turned into a material below. The negated comparison refuses a NaN life span
        // along with zero and negative ones.
        if (r.m_materialId >= model->m_materials.Count() || model->m_materials[r.m_materialId] == nullptr ||
            r.m_emissionRate < 1 || !(r.m_lifeSpan > 0.0f)) {
            status->Add(STATUS_FATAL, "Ribbon %.79s refused: its material, rate or life span is invalid.\n",
                        r.m_name.Str());
            return false;
        }
        // Runs after the lower bounds above; together they hold the rate between 1 and 9999.
        if (const char* problem = RibbonProblem(r)) {
            status->Add(STATUS_FATAL, "Ribbon %.79s refused: %s.\n", r.m_name.Str(), problem);
            return false;
        }
        CMaterial* material = MaterialFromHandle(model->m_materials[r.m_materialId]);
        uint32_t layers = material->m_layers.Count();
        // The counts follow this ribbon's material, so entries of an earlier ribbon may still be
        // in the lists. The loop below therefore sets every value it uses.
        textures.SetCount(layers);
        materials.SetCount(layers);
        replaces.SetCount(layers);
        for (uint32_t l = 0; l < layers; ++l) {
            const CTexLayer& layer = material->m_layers[l];
            // Only the first stage of a layer is used. The cast turns a negative index into a very
            // large number, -1 into 4294967295, so the one comparison below refuses it too.
            uint32_t slot = uint32_t(layer.m_stages[0].m_textureIndex);
            if (slot >= model->m_textures.Count()) {
                status->Add(STATUS_FATAL, "Ribbon %.79s refused: a layer names no texture.\n", r.m_name.Str());
                return false;
            }
            CRibbonMat& mat = materials[l];
            // Needed because flags are only added below and a reused entry may hold those of an
            // earlier ribbon.
            mat.m_flags = 0;
            // The material records what is switched off, the ribbon what is switched on, so each
            // test is inverted. A layer that disables only lighting gets all the flags except LIT.
            if (!(layer.m_disables & LAYER_DISABLE_LIGHTING)) {
                mat.m_flags |= CRibbonMat::LIT;
            }
            if (!(layer.m_disables & LAYER_DISABLE_FOG)) {
                mat.m_flags |= CRibbonMat::FOGGED;
            }
            if (!(layer.m_disables & LAYER_DISABLE_DEPTHTEST)) {
                mat.m_flags |= CRibbonMat::DEPTHTEST;
            }
            if (!(layer.m_disables & LAYER_DISABLE_DEPTHWRITE)) {
                mat.m_flags |= CRibbonMat::DEPTHWRITE;
            }
            if (!(layer.m_disables & LAYER_DISABLE_CULLING)) {
                mat.m_flags |= CRibbonMat::CULL;
            }
            mat.m_blendMode = int32_t(layer.m_blendMode);
            textures[l] = model->m_textures[slot].m_texture;
            replaces[l] = model->m_textures[slot].m_replaceableId;
        }
        // Created only once every check on this ribbon has passed, and stored at once so that the
        // model holds it.
        CRibbonEmitter* ribbon = RibbonManager::GetInstance()->CreateEmitter();
        model->m_ribbons[i] = ribbon;
        shared->m_ribbonObjects[i] = r.m_objectId;
        // The ribbon's cells are taken from the whole texture, 0 to 1 in both directions.
        NVeltrax::CRect rect(0.0f, 0.0f, 1.0f, 1.0f);
        ribbon->Initialize(float(r.m_emissionRate), r.m_lifeSpan, color, textures, materials, replaces, rect, r.m_rows,
                           r.m_columns);
        ribbon->SetAbove(r.m_heightAbove);
        ribbon->SetBelow(r.m_heightBelow);
        ribbon->SetTexSlot(r.m_textureSlot);
        // The ribbon starts switched off, as a top-level particle emitter does.
        ribbon->SetEnabled(0);
        ribbon->SetGravity(r.m_gravity);
    }
    return true;
}

}  // namespace

bool MdxReadEmitters2(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                      CModelShared* shared, CStatus* status, uint32_t depth) {
    MDLBINCHUNK chunk;
    // Looking for the chunk first spares a model without these emitters the parsing. It also
    // leaves the emitter arrays as they were, without sizing them.
    if (!MDLBinFindChunk(image, size, QFourCCLE("PRE2"), &chunk)) {
        return true;
    }
    auto* record = new MDLDATA;
    // The record is filled before LoadEmitters sees it, and a failed read skips the build. Either
    // way it is deleted below, so nothing may keep pointers into it.
    bool ok =
        MDLBinReadRecord(image, size, record, status) && LoadEmitters(*record, loadFlags, model, shared, status, depth);
    delete record;
    return ok;
}

bool MdlReadLoadEmitters2(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                          CStatus* status, uint32_t depth) {
    // Matches the binary reader: with no emitters the arrays are not touched.
    if (data.m_particleEmitters2.Count() == 0) {
        return true;
    }
    return LoadEmitters(data, loadFlags, model, shared, status, depth);
}

bool MdxReadRibbonEmitters(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                           CModelShared* shared, CStatus* status) {
    (void)loadFlags;
    MDLBINCHUNK chunk;
    // A missing chunk counts as success, because ribbons are optional.
    if (!MDLBinFindChunk(image, size, QFourCCLE("RIBB"), &chunk)) {
        return true;
    }
    auto* record = new MDLDATA;
    bool ok = MDLBinReadRecord(image, size, record, status) &&
              LoadRibbons(*record, model, shared, BinaryRibbonLists(), status);
    delete record;
    return ok;
}

bool MdlReadLoadRibbonEmitters(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                               CStatus* status) {
    (void)loadFlags;
    // Leaves early so that the arrays stay untouched, as when the binary image has no ribbon
    // chunk.
    if (data.m_ribbonEmitters.Count() == 0) {
        return true;
    }
    RIBBONMATLISTS lists;  // the text path's own, freed with the call
    return LoadRibbons(data, model, shared, lists, status);
}

// One list can stand for all three, since LoadRibbons always sizes them together. The first call
// creates the lists if no ribbon has done so yet.
uint32_t MdxRibbonListCapacityForTest() { return BinaryRibbonLists().materials.Capacity(); }

bool CheckRibbonPivots(const CModelShared* shared, CStatus* status) {
    // Without ribbons the pivots are not looked at. With at least one, every pivot of the model is
    // tested, not just those belonging to ribbons.
    if (shared->m_ribbonObjects.Count() == 0) {
        return true;
    }
    for (uint32_t i = 0; i < shared->m_pivots.Count(); ++i) {
        const C3Vector& p = shared->m_pivots[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            status->Add(STATUS_FATAL, "Ribbon emitters refused: pivot point %u is not a number.\n", i);
            return false;
        }
    }
    return true;
}
