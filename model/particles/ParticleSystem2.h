/*
 * Declares the emitters that turn a set of settings into moving particles, and the manager that
 * creates and tracks them. In a frame, Update stores the new transform and cuts the time into
 * steps; each step grows the pool, emits, moves the particles and then steps the children.
 * SingletonMgrUpdate has to follow Update, as it steps emitters that were not updated and clears
 * the per-frame flags. A particle is a pool slot whose number moves from the free stack to the
 * live stack at birth and back at death. Shapes supply position and direction, and FinishParticle
 * in the base class completes the particle.
 */
#ifndef MODEL_PARTICLES_PARTICLESYSTEM2_H
#define MODEL_PARTICLES_PARTICLESYSTEM2_H

// Particle emitters of a model. CParticleEmitter2 holds an emitter's
// settings (from the model file, some animated every frame), a pool of
// particle records and the simulation that emits, ages, moves and kills
// them; its three shapes decide where a particle starts and which way it
// flies. Emitters are reference-counted and owned by ParticleSystemManager:
// one a model lets go of stays with the manager until its last particle has
// died, so effects fade out instead of vanishing.
//
// Every random draw comes from the emitter's own seed, itself seeded from
// vc_rand, so the same start gives the same particles. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HTEXTURE__;
struct HMODEL__;
class CGxBuf;
class CGxPool;

// The client's own linear congruential generator (state 1 at start).
int vc_rand();
// Test seam: restarts the generator at the given state.
void vc_srand_for_tests(uint32_t state);

// The look of a particle during one part of its life. An emitter has two: the first applies while
// the age is at most its m_segEnd, the second after that.
class CParticleKey {
public:
    //                  interface
    void SetColors(NVeltrax::CImVector start, NVeltrax::CImVector end);
    void SetScales(float start, float end);
    void SetHeadCells(int32_t first, int32_t last);
    void SetTailCells(int32_t first, int32_t last);
    void SetSegment(float normStart, float normEnd);
    void SetRepeat(float repeat);
    // Reached through the emitter's SetLifeSpan, which keeps both keys on the same span as the
    // emitter.
    void SetLifeSpan(float lifeSpan);
    void Interpolate(float age, NVeltrax::CImVector& color, int32_t& headCell, int32_t& tailCell, float& scale) const;

    NVeltrax::CImVector m_startColor{0xFFFFFFFFu};
    int32_t m_colorDelta[4] = {0, 0, 0, 0};  // per byte, low byte first
    int32_t m_headStart = 0;
    int32_t m_headSpan = 0;
    int32_t m_tailStart = 0;
    int32_t m_tailSpan = 0;
    float m_startScale = 1.0f;
    float m_scaleDelta = 0.0f;
    float m_segStart = 0.0f;
    float m_ooSegLength = 1.0f;
    // Compared directly with a particle's age, so it is in the same unit as the life span and not
    // a fraction of it.
    float m_segEnd = 1.0f;
    NVeltrax::CImVector m_endColor{0xFFFFFFFFu};
    int32_t m_headFirst = 0;
    int32_t m_headLast = 0;
    int32_t m_tailFirst = 0;
    int32_t m_tailLast = 0;
    float m_endScale = 1.0f;
    float m_repeat = 1.0f;
    float m_normStart = 0.0f;
    float m_normEnd = 1.0f;
    float m_lifeSpan = 1.0f;
};

// How an emitter's particles blend with the scene.
struct CParticleMat {
    enum : uint32_t { LIT = 0x1, FOGGED = 0x2, DEPTHWRITE = 0x4 };
    int32_t m_blendMode = 0;
    // A new material is lit, fogged and writes depth; the emitter's MaterialDisable calls change
    // the first two bits.
    uint32_t m_flags = LIT | FOGGED | DEPTHWRITE;
};

// One pool record, reused after death. Birth rewrites every field, so nothing carries over from
// the slot's last particle.
struct CParticle2 {
    NVeltrax::C3Vector position;
    // Index into m_particleKeys, 0 or 1, refreshed from the age in each step.
    uint8_t keyIndex = 0;
    // 1 from birth until the first move, which skips the follow displacement for that step.
    uint8_t born = 0;
    NVeltrax::C3Vector velocity;
    // Starts at a random point within the step of birth, so particles born together do not age in
    // lockstep.
    float age = 0.0f;
};

// Shares the base record so that common code can work on either kind. Casting back down is valid
// just when m_modelParticles is set, as the slot then comes from m_modelPool.
struct CParticle2_Model : CParticle2 {
    NVeltrax::C4Quaternion orientation;
    // The direction is the spin axis and the length is radians per second.
    NVeltrax::C3Vector angularVelocity;
};

// Slot numbers of live or free particles; every slot is on exactly one.
class CParticleStack {
public:
    //                  interface
    void Push(uint32_t slot);
    uint32_t Pop();
    uint32_t Top() const;
    uint32_t Count() const { return m_stackPointer; }
    // Forgets the entries but keeps the array's size, so slots can be pushed again at once.
    void Clear() { m_stackPointer = 0; }

    // Sized to the pool; entries at or beyond m_stackPointer are leftovers.
    TQGrowableArray<uint32_t> m_stack;
    uint32_t m_stackPointer = 0;
};

// Bounds m_children; AddChildEmitter releases a child that would exceed it.
enum : uint32_t { MAX_CHILD_EMITTERS = 4 };

class CParticleEmitter2 {
public:
    // Option flags.
    enum : uint32_t {
        OPT_ENABLED = 0x1,
        OPT_HEAD = 0x2,
        OPT_TAIL = 0x4,
        OPT_SORTZ = 0x8,
        // A one-time request, cleared by the emission that serves it.
        OPT_SQUIRT = 0x10,
        OPT_UPDATED = 0x20,
        OPT_ZEROTIME = 0x40,
        // Particles stay in the emitter's own space, and ground projection is skipped for them.
        OPT_MODELSPACE = 0x100,
        OPT_INHERITSCALE = 0x200,
        OPT_IVELLIN = 0x400,
        OPT_0XKILL = 0x800,
        // Births are spread between the previous and the current position, so a fast emitter
        // leaves no gaps.
        OPT_EXTRUDE = 0x1000,
        OPT_XYQUADS = 0x2000,
        OPT_ZVELONLY = 0x4000,
        OPT_TUMBLER = 0x8000,
        OPT_TAILGROWS = 0x10000,
        OPT_PROJECT = 0x20000,
        OPT_FOLLOW = 0x40000,
    };
    // Shortest interval between two refreshes of the inherited velocity.
    static constexpr float VEL_UPDATE_TIME = 1.0f / 30.0f;

    //                  interface: virtual operations
    virtual void Sync();
    // Implemented by each shape. The time is the window in which the birth falls: the step length,
    // or 0 for a burst.
    virtual void CreateParticle(CParticle2& p, float time, const NVeltrax::C44Matrix& xf) = 0;
    virtual void CreateParticle(CParticle2_Model& p, float time, const NVeltrax::C44Matrix& xf);
    virtual void DestroyParticle(CParticle2& p);
    virtual CParticleEmitter2* Clone(int copyParticles) const = 0;
    virtual ~CParticleEmitter2();
    // These four mean something different in each shape: width, length and two cone angles for the
    // rectangle; inner and outer radius and two angles for the sphere; start, end, twist and
    // offset for the spline.
    virtual void SetWidth(float v) = 0;
    virtual void SetHeight(float v) = 0;
    virtual void SetLatitude(float v) = 0;
    virtual void SetLongitude(float v) = 0;
    // Virtual because the spline scales the rate by its end position before storing it.
    virtual void SetEmissionRate(float rate);

    //                  interface: settings
    void SetEnabled(int enabled, int second);
    void Squirt() { m_options |= OPT_SQUIRT; }
    float EmissionRate() const { return m_emissionRate; }
    void SetVelocity(float v) { m_speed = v; }
    void SetVelocityVariation(float v) { m_speedVariation = v; }
    void SetAcceleration(float v) { m_gravity = v; }
    void SetZsource(float v);
    void SetLifeSpan(float v);
    int SetTextureDimensions(uint32_t rows, uint32_t columns);
    void SetParticleStyle(int head, int tail, float tailLength, bool tailGrows);
    void SetKey(uint32_t index, const CParticleKey& key);
    void SetSortZ(int on);
    void SetMaterial(const CParticleMat& material, HTEXTURE__* texture);
    void SetTexture(HTEXTURE__* texture);
    void SetReplaceableId(uint32_t id) { m_replaceableId = id; }
    uint32_t ReplaceableId() const { return m_replaceableId; }
    void MaterialDisableLight(int disable);
    void MaterialDisableFog(int disable);
    void SetModel(HMODEL__* model);
    void AddChildEmitter(CParticleEmitter2* child);
    void SetFollowParams(float speed1, float factor1, float speed2, float factor2);
    void SetOption(uint32_t flag, bool on);
    // True if at least one of the given bits is set.
    bool Option(uint32_t flag) const { return (m_options & flag) != 0; }

    //                  interface: reference count
    CParticleEmitter2* AddRef();
    void DecRef();

    //                  interface: per frame
    void Update(float elapsed, const NVeltrax::C44Matrix& transform, const NVeltrax::C3Vector& cameraPos);
    // A non-zero noEmission ages and moves the particles without adding new ones.
    void SingletonMgrUpdate(float elapsed, const NVeltrax::C3Vector& cameraPos, int noEmission);
    void Render();
    // Counts this emitter's own particles and leaves out those of its children.
    uint32_t LiveCount() const { return m_live.Count(); }
    uint32_t PoolCount() const;
    const CParticle2& LiveParticle(uint32_t i) const;
    uint32_t ChildCount() const { return m_numChildren; }
    CParticleEmitter2* Child(uint32_t i) const;
    CParticleEmitter2* Parent() const { return m_parent; }
    // Clears this side of the link; the parent's child list is not changed.
    void DetachFromParent() { m_parent = nullptr; }
    const NVeltrax::C44Matrix& WorldTransform() const { return m_worldTransform; }

    //                  interface: shared by the shapes
    float CalcVelocity();
    void ProjectParticle(CParticle2& p);
    void FinishParticle(CParticle2& p, const NVeltrax::C3Vector& pos, const NVeltrax::C3Vector& dir,
                        const NVeltrax::C44Matrix& xf);
    // Random draws for the shapes: each one advances m_seed, so an added draw changes all that
    // follow.
    float DrawU();
    float DrawV();
    float DrawB();

    static void Init();
    static void Destroy();

    // Shared by every emitter: filled once by the manager, index buffers.
    static float m_rndTable[128];
    static CGxPool* indexPool;
    static CGxBuf* index6Buf;
    static CGxBuf* index12Buf;
    static float s_viewDist;

    // Starts at 1, the reference held by the creator; a copy also starts at 1 whatever the
    // source's count.
    int32_t m_refCount = 1;
    // Births owed, including the fraction left over from earlier steps.
    float m_emissionAccum = 0.0f;
    int32_t m_columnShift = 0;
    float m_cellWidth = 1.0f;
    float m_cellHeight = 1.0f;
    int32_t m_priorityPlane = 0;
    uint32_t m_drawnParticles = 0;
    uint32_t m_drawnIndices = 0;
    int32_t m_type = 1;
    // Chooses which of the two pools is in use.
    int32_t m_modelParticles = 0;
    NVeltrax::CRndSeed m_seed;
    TQGrowableArray<CParticle2> m_pool;
    TQGrowableArray<CParticle2_Model> m_modelPool;
    CParticleStack m_live;
    CParticleStack m_free;
    // The first m_numChildren entries are valid, and each is a reference the destructor gives up.
    CParticleEmitter2* m_children[MAX_CHILD_EMITTERS] = {};
    uint32_t m_numChildren = 0;
    CParticleEmitter2* m_parent = nullptr;
    HMODEL__* m_model = nullptr;
    uint32_t m_vertsPerParticle = 0;
    uint32_t m_indicesPerParticle = 0;
    // The rate after any scaling by the shape; for a spline m_ratePerSpline keeps the unscaled
    // one.
    float m_emissionRate = 0.0f;
    float m_lifeSpan = 0.0f;
    float m_tailLength = 1.0f;
    CParticleKey m_particleKeys[2];
    float m_speed = 0.0f;
    float m_gravity = 0.0f;
    float m_speedVariation = 0.1f;
    float m_zSource = 0.0f;
    float m_rotation = 0.0f;
    CParticleMat m_material;
    uint32_t m_rows = 1;
    uint32_t m_columns = 1;
    HTEXTURE__* m_texture = nullptr;
    uint32_t m_replaceableId = 0;
    uint32_t m_options = OPT_HEAD;
    float m_twinkleRate = 10.0f;
    float m_twinkleOnFraction = 1.0f;
    float m_twinkleScaleMin = 1.0f;
    float m_twinkleScaleMax = 1.0f;
    float m_twinkleScaleRange = 0.0f;
    float m_ivelScale = 1.0f;
    float m_tumble[6] = {0, 0, 0, 0, 0, 0};  // x min, x range, y min, y range, z min, z range
    float m_drag = 0.0f;
    NVeltrax::C3Vector m_wind;
    float m_windTime = 0.0f;
    float m_followIntercept = 0.0f;
    float m_followSlope = 0.0f;
    // World placement, camera position included. Its translation is replaced for a moment while
    // child emitters are fed.
    NVeltrax::C44Matrix m_worldTransform;
    NVeltrax::C3Vector m_cameraPos;
    NVeltrax::C3Vector m_prevTranslation;
    float m_velTimer = 0.0f;
    NVeltrax::C3Vector m_inheritedVelocity;
    float m_transformScale = 1.0f;
    NVeltrax::C3Vector m_xyQuadAxis;
    // Movement to hand to the particles for a whole update; the member below is the share of one
    // step.
    NVeltrax::C3Vector m_followDisplacement;
    NVeltrax::C3Vector m_stepFollowDisplacement;

protected:
    // Emitters exist just as shapes, so construction is left to the derived classes.
    CParticleEmitter2();
    CParticleEmitter2(const CParticleEmitter2& source, int copyParticles);
    void Reseed();

private:
    void InternalUpdate(float elapsed, int childFlag);
    void StepUpdate(float dt, int childFlag);
    void StepPlain(float dt);
    void StepGeneral(float dt);
    void EmitNewParticles(float dt, NVeltrax::C44Matrix& transform);
    bool EmitOne(float time, const NVeltrax::C44Matrix& transform);
    bool MoveParticle(CParticle2& p, float dt);
    bool MoveParticle(CParticle2_Model& p, float dt);
    void SyncAllocation(uint32_t count);
    void SyncReserve(uint32_t count, uint32_t current, uint32_t spare);
    CParticle2& Slot(uint32_t slot);
    void RenderParticles();
    void RenderParticleModels();
    bool RenderParticle(const CParticle2& p, uint32_t slot, uint8_t*& cursor, uint32_t stride, bool lit,
                        uint32_t& written);
    bool RenderModelParticle(const CParticle2_Model& p, uint32_t slot);
    bool Twinkle(float age, uint32_t slot, uint32_t& index) const;
};

// Emits from a flat rectangle. The angles apply while m_zSource is 0; otherwise particles fly away
// from the source point.
class CPlaneParticleEmitter : public CParticleEmitter2 {
public:
    CPlaneParticleEmitter();
    CPlaneParticleEmitter(const CPlaneParticleEmitter& src, int copyParticles)
        : CParticleEmitter2(src, copyParticles),
          m_width(src.m_width),
          m_length(src.m_length),
          m_latitude(src.m_latitude),
          m_longitude(src.m_longitude) {}
    // The using declaration below is needed because this override would hide the base overload for
    // model particles.
    void CreateParticle(CParticle2& p, float time, const NVeltrax::C44Matrix& xf) override;
    using CParticleEmitter2::CreateParticle;
    CParticleEmitter2* Clone(int copyParticles) const override;
    void SetWidth(float v) override { m_width = v; }
    void SetHeight(float v) override { m_length = v; }
    void SetLatitude(float v) override { m_latitude = v; }
    void SetLongitude(float v) override { m_longitude = v; }

    float m_width = 0.0f;
    float m_length = 0.0f;
    float m_latitude = 0.0f;
    float m_longitude = 0.0f;
};

// Emits from the shell between two radii, along the outward normal unless a source point or
// OPT_ZVELONLY says otherwise.
class CSphereParticleEmitter : public CParticleEmitter2 {
public:
    CSphereParticleEmitter();
    CSphereParticleEmitter(const CSphereParticleEmitter& src, int copyParticles)
        : CParticleEmitter2(src, copyParticles),
          m_innerRadius(src.m_innerRadius),
          m_outerRadius(src.m_outerRadius),
          m_radiusRange(src.m_radiusRange),
          m_latitude(src.m_latitude),
          m_longitude(src.m_longitude) {}
    void CreateParticle(CParticle2& p, float time, const NVeltrax::C44Matrix& xf) override;
    using CParticleEmitter2::CreateParticle;
    CParticleEmitter2* Clone(int copyParticles) const override;
    void SetWidth(float v) override;
    void SetHeight(float v) override;
    void SetLatitude(float v) override { m_latitude = v; }
    void SetLongitude(float v) override { m_longitude = v; }

    float m_innerRadius = 0.0f;
    float m_outerRadius = 0.0f;
    // Outer minus inner radius, kept up to date by both radius setters.
    float m_radiusRange = 0.0f;
    float m_latitude = 0.0f;
    float m_longitude = 0.0f;
};

// Emits along a stretch of a curve, with m_start and m_end as fractions of its arc length. Moving
// the end also changes the emission rate.
class CSplineParticleEmitter : public CParticleEmitter2 {
public:
    CSplineParticleEmitter();
    CSplineParticleEmitter(const CSplineParticleEmitter& src, int copyParticles)
        : CParticleEmitter2(src, copyParticles),
          m_ratePerSpline(src.m_ratePerSpline),
          m_start(src.m_start),
          m_end(src.m_end),
          m_twist(src.m_twist),
          m_offset(src.m_offset),
          m_emitAtEnd(src.m_emitAtEnd),
          m_spline(src.m_spline) {}
    void CreateParticle(CParticle2& p, float time, const NVeltrax::C44Matrix& xf) override;
    using CParticleEmitter2::CreateParticle;
    CParticleEmitter2* Clone(int copyParticles) const override;
    void SetWidth(float v) override;
    void SetHeight(float v) override;
    void SetLatitude(float v) override { m_twist = v; }
    void SetLongitude(float v) override { m_offset = v; }
    void SetEmissionRate(float rate) override;
    void SetSpline(const NVeltrax::C3Vector* points, uint32_t count);

    // The rate for the whole curve, kept so that SetHeight can work out the effective rate again.
    float m_ratePerSpline = 0.0f;
    float m_start = 0.0f;
    // Starts at 0, which makes the effective rate 0 until SetHeight moves it.
    float m_end = 0.0f;
    float m_twist = 0.0f;
    float m_offset = 0.0f;
    // Set when the end moves and cleared by the next birth, which is placed right at the new end.
    int32_t m_emitAtEnd = 0;
    NVeltrax::C3Spline_Bezier3 m_spline;
};

// Ground projection of particles: (vertical segment, out height) -> hit.
using PARTICLEPROJECTCALLBACK = int (*)(const NVeltrax::C3Segment& segment, float& height);

// Holds the list of emitters and the settings they share. Emitters read the scaler and the
// projection hook straight from its static members.
class ParticleSystemManager {
public:
    //                  interface
    static ParticleSystemManager* GetInstance();
    static void SetScaler(float scale);
    static float GetScaler() { return scaler; }
    static void Destroy();
    static void RenderParticleEmitter2(void* data, int unused);

    CParticleEmitter2* CreateQuadEmitter();
    CParticleEmitter2* CreateSphereEmitter();
    CParticleEmitter2* CreateSplineEmitter();
    // The emitter copy constructor calls this for each child and allows for a null result.
    CParticleEmitter2* DuplicateEmitter(const CParticleEmitter2* source, int copyParticles);
    void DeleteEmitter2(CParticleEmitter2* emitter);
    void UpdateEmitters(float elapsed, const NVeltrax::C3Vector& cameraPos, const NVeltrax::C3Vector& cameraTarget);
    void RenderEmitters();
    void Flush();
    uint32_t LiveCount() const { return m_live.Count(); }
    uint32_t DyingCount() const { return m_dying.Count(); }

    // Emitters test this for null and fall back to DecRef, so they can still release children
    // without a manager.
    static ParticleSystemManager* manager;
    // Multiplies every emitter's rate, bursts included.
    static float scaler;
    // While this is null, particles with OPT_PROJECT keep the height they were born at.
    static PARTICLEPROJECTCALLBACK sm_projectCallback;
    // Half the length of the vertical probe, measured up and down from the particle.
    static float sm_projectDistance;

private:
    CParticleEmitter2* Register(CParticleEmitter2* emitter);

    TQGrowableArray<CParticleEmitter2*> m_live;
    TQGrowableArray<CParticleEmitter2*> m_dying;
};

#endif
