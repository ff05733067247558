// The particle emitter: settings, reference count, pools and the per-frame
// simulation (emission, ageing, motion, children).

#include <cmath>
#include <cstring>

#include "model/particles/ParticleSystem2.h"

#include "model/IModel.h"

using namespace NVeltrax;

float CParticleEmitter2::m_rndTable[128];
CGxPool* CParticleEmitter2::indexPool = nullptr;
CGxBuf* CParticleEmitter2::index6Buf = nullptr;
CGxBuf* CParticleEmitter2::index12Buf = nullptr;
// One value for all emitters: Update writes it and EmitNewParticles reads it to thin out distant
// emission.
float CParticleEmitter2::s_viewDist = 0.0f;

namespace {

HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Drag shrinks a velocity by a fraction each step; cutting it to an exact zero lets it come to
// rest instead of lingering at ever smaller values.
inline float Tiny(float v) { return std::fabs(v) < 1e-8f ? 0.0f : v; }

inline void ZeroTiny(C3Vector& v) {
    v.x = Tiny(v.x);
    v.y = Tiny(v.y);
    v.z = Tiny(v.z);
}

}  // namespace

// The array's Count is the number of slots the stack can hold, m_stackPointer how many are in use.
// A push onto a full stack is dropped after the assertion.
void CParticleStack::Push(uint32_t slot) {
    QASSERT(m_stackPointer < m_stack.Count());
    if (m_stackPointer < m_stack.Count()) {
        m_stack[m_stackPointer++] = slot;
    }
}

// An empty stack yields 0, which is also a valid slot number, so callers check Count first, as
// EmitOne does.
uint32_t CParticleStack::Pop() {
    QASSERT(m_stackPointer != 0);
    return m_stackPointer != 0 ? m_stack[--m_stackPointer] : 0;
}

uint32_t CParticleStack::Top() const {
    QASSERT(m_stackPointer != 0);
    return m_stackPointer != 0 ? m_stack[m_stackPointer - 1] : 0;
}

// Each construction takes two vc_rand draws, so the order in which emitters are created decides
// their seeds.
CParticleEmitter2::CParticleEmitter2() { Reseed(); }

/// Seed = (b << 16) | (a & 0xFFFF) of two vc_rand draws.
void CParticleEmitter2::Reseed() {
    m_seed.SetSeed(0);
    uint32_t a = uint32_t(vc_rand());
    uint32_t b = uint32_t(vc_rand());
    m_seed.SetSeed((b << 16) | (a & 0xFFFFu));
}

/// A new emitter with the source's settings; particles only on request.
CParticleEmitter2::CParticleEmitter2(const CParticleEmitter2& source, int copyParticles) {
    m_columnShift = source.m_columnShift;
    m_cellWidth = source.m_cellWidth;
    m_cellHeight = source.m_cellHeight;
    m_priorityPlane = source.m_priorityPlane;
    m_type = source.m_type;
    m_modelParticles = source.m_modelParticles;
    // The copy draws its own seed and therefore does not repeat the source's random sequence.
    Reseed();
    for (uint32_t i = 0; i < source.m_numChildren; ++i) {
        // Children are duplicated without their particles. One that comes back null is skipped, so
        // the copy's child list stays free of gaps.
        CParticleEmitter2* child = ParticleSystemManager::GetInstance()->DuplicateEmitter(source.m_children[i], 0);
        if (child != nullptr) {
            m_children[m_numChildren++] = child;
            child->m_parent = this;
        }
    }
    // The copy holds its own model and texture handles, because each emitter closes its handles in
    // its destructor.
    m_model = reinterpret_cast<HMODEL__*>(HandleDuplicate(H(source.m_model)));
    m_texture = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(source.m_texture)));
    m_vertsPerParticle = source.m_vertsPerParticle;
    m_indicesPerParticle = source.m_indicesPerParticle;
    m_emissionRate = source.m_emissionRate;
    m_lifeSpan = source.m_lifeSpan;
    m_tailLength = source.m_tailLength;
    m_particleKeys[0] = source.m_particleKeys[0];
    m_particleKeys[1] = source.m_particleKeys[1];
    m_speed = source.m_speed;
    m_gravity = source.m_gravity;
    m_speedVariation = source.m_speedVariation;
    m_rotation = source.m_rotation;
    m_material = source.m_material;
    m_zSource = source.m_zSource;
    m_rows = source.m_rows;
    m_columns = source.m_columns;
    m_replaceableId = source.m_replaceableId;
    // With OPT_UPDATED cleared, the next SingletonMgrUpdate steps the copy unless Update reaches
    // it first.
    m_options = source.m_options & ~uint32_t(OPT_UPDATED);
    m_twinkleRate = source.m_twinkleRate;
    m_twinkleOnFraction = source.m_twinkleOnFraction;
    m_twinkleScaleMin = source.m_twinkleScaleMin;
    m_twinkleScaleMax = source.m_twinkleScaleMax;
    m_twinkleScaleRange = source.m_twinkleScaleRange;
    m_ivelScale = source.m_ivelScale;
    for (int i = 0; i < 6; ++i) {
        m_tumble[i] = source.m_tumble[i];
    }
    m_drag = source.m_drag;
    m_wind = source.m_wind;
    m_windTime = source.m_windTime;
    m_velTimer = source.m_velTimer;
    m_followIntercept = source.m_followIntercept;
    m_followSlope = source.m_followSlope;
    if (copyParticles && (source.m_live.Count() + source.m_free.Count()) != 0) {
        // Rate, life span and m_modelParticles must already be copied here, as they decide the
        // size and kind of the pool. Sync is virtual, but during construction the call runs this
        // class's own version.
        Sync();
        uint32_t slots = source.PoolCount();
        SyncAllocation(slots);
        // SyncAllocation has put the new slots on the free stack. Both stacks are emptied and
        // refilled from the source, so a slot number means the same pool position in both
        // emitters.
        m_live.Clear();
        m_free.Clear();
        for (uint32_t i = 0; i < source.m_free.Count() && i < m_free.m_stack.Count(); ++i) {
            m_free.Push(source.m_free.m_stack[i]);
        }
        for (uint32_t i = 0; i < source.m_live.Count() && i < m_live.m_stack.Count(); ++i) {
            uint32_t slot = source.m_live.m_stack[i];
            m_live.Push(slot);
            if (m_modelParticles) {
                m_modelPool[slot] = source.m_modelPool[slot];
            } else {
                m_pool[slot] = source.m_pool[slot];
            }
        }
    }
}

/// Releases the texture, the particle model and the children.
CParticleEmitter2::~CParticleEmitter2() {
    if (m_texture != nullptr) {
        HandleClose(H(m_texture));
        m_texture = nullptr;
    }
    if (m_model != nullptr) {
        HandleClose(H(m_model));
        m_model = nullptr;
    }
    for (uint32_t i = 0; i < m_numChildren; ++i) {
        // The child may outlive this emitter through other references, so its back pointer is
        // cleared before it is released.
        m_children[i]->m_parent = nullptr;
        if (ParticleSystemManager::manager != nullptr) {
            ParticleSystemManager::manager->DeleteEmitter2(m_children[i]);
        } else {
            m_children[i]->DecRef();
        }
    }
    m_numChildren = 0;
}

CParticleEmitter2* CParticleEmitter2::AddRef() {
    ++m_refCount;
    return this;
}

// Dropping the last reference deletes the object, so a caller must not touch the emitter after
// giving up its own. The count is a plain integer without locking.
void CParticleEmitter2::DecRef() {
    if (--m_refCount == 0) {
        delete this;
    }
}

uint32_t CParticleEmitter2::PoolCount() const { return m_modelParticles ? m_modelPool.Count() : m_pool.Count(); }

// Picks the record from whichever pool m_modelParticles selects. The reference must not be kept
// across SyncAllocation, which can grow the pool.
CParticle2& CParticleEmitter2::Slot(uint32_t slot) {
    if (m_modelParticles) {
        return m_modelPool[slot];
    }
    return m_pool[slot];
}

// The index runs over the live stack, not the pool. It names a different particle once a death has
// moved the last entry into its place.
const CParticle2& CParticleEmitter2::LiveParticle(uint32_t i) const {
    uint32_t slot = m_live.m_stack[i];
    if (m_modelParticles) {
        return m_modelPool[slot];
    }
    return m_pool[slot];
}

CParticleEmitter2* CParticleEmitter2::Child(uint32_t i) const { return i < m_numChildren ? m_children[i] : nullptr; }

void CParticleEmitter2::SetEnabled(int enabled, int second) {
    (void)second;
    // Just bit 0 of the argument counts, so a value of 2 disables.
    SetOption(OPT_ENABLED, (enabled & 1) != 0);
}

void CParticleEmitter2::SetOption(uint32_t flag, bool on) {
    if (on) {
        m_options |= flag;
    } else {
        m_options &= ~flag;
    }
}

// A negative or NaN rate becomes 0.
void CParticleEmitter2::SetEmissionRate(float rate) { m_emissionRate = rate > 0.0f ? rate : 0.0f; }

// Shapes compare m_zSource with exactly 0 to choose between their own direction and flight away
// from a point, so near-zero values are flattened here.
void CParticleEmitter2::SetZsource(float v) { m_zSource = std::fabs(v) < 0.001f ? 0.0f : v; }

// Both keys need the new span as well, since key selection compares a particle's age with the
// first key's m_segEnd.
void CParticleEmitter2::SetLifeSpan(float v) {
    m_lifeSpan = v;
    m_particleKeys[0].SetLifeSpan(v);
    m_particleKeys[1].SetLifeSpan(v);
}

/// Rows and columns must be non-zero powers of two; otherwise the grid stays.
int CParticleEmitter2::SetTextureDimensions(uint32_t rows, uint32_t columns) {
    const char* failed = nullptr;
    // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4. Zero passes this test
    // too, hence the separate check for it below.
    if ((rows & (rows - 1)) != 0) {
        failed = "(rows & (rows - 1)) == 0";
    } else if ((columns & (columns - 1)) != 0) {
        failed = "(columns & (columns - 1)) == 0";
    } else if (!(rows && columns)) {
        failed = "rows && columns";
    }
    // Model building checks a file's grid first: a bad one here is the
    // caller's fault, reported by its condition.
    if (failed != nullptr) {
        QErrArgFatal("ParticleSystem2", __LINE__, failed);
        return 0;
    }
    m_rows = rows;
    m_columns = columns;
    // The shift is the base-2 logarithm of the column count. With 8 columns it is 3 and a cell is
    // 0.125 wide.
    int32_t shift = 0;
    while ((1u << shift) < columns) {
        ++shift;
    }
    m_columnShift = shift;
    m_cellWidth = 1.0f / float(columns);
    m_cellHeight = 1.0f / float(rows);
    return 1;
}

void CParticleEmitter2::SetParticleStyle(int head, int tail, float tailLength, bool tailGrows) {
    SetOption(OPT_HEAD, (head & 1) != 0);
    SetOption(OPT_TAIL, (tail & 1) != 0);
    m_tailLength = tailLength;
    SetOption(OPT_TAILGROWS, tailGrows);
    // Head and tail are one quad each, with 4 vertices and 6 indices. Both together give 8 and 12,
    // neither gives 0.
    uint32_t quads = uint32_t(head & 1) + uint32_t(tail & 1);
    m_vertsPerParticle = 4 * quads;
    m_indicesPerParticle = 6 * quads;
}

void CParticleEmitter2::SetKey(uint32_t index, const CParticleKey& key) {
    if (index >= 2) {
        QErrDisplayErrorFmt(QERR_INDEX_RANGE, __FILE__, __LINE__, false, 1, "index (0x%08X), array size (0x%08X)",
                            index, 2u);
        return;
    }
    m_particleKeys[index] = key;
}

void CParticleEmitter2::SetSortZ(int on) { SetOption(OPT_SORTZ, (on & 1) != 0); }

void CParticleEmitter2::SetMaterial(const CParticleMat& material, HTEXTURE__* texture) {
    SetTexture(texture);
    m_material = material;
}

void CParticleEmitter2::SetTexture(HTEXTURE__* texture) {
    // The new handle is taken before the old one is closed, so setting the texture already held
    // cannot release it in between. The caller keeps its own handle.
    HTEXTURE__* held = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(texture)));
    if (m_texture != nullptr) {
        HandleClose(H(m_texture));
    }
    m_texture = held;
}

void CParticleEmitter2::MaterialDisableLight(int disable) {
    // The argument is inverted against the flag: 0 turns lighting on, anything else turns it off.
    if (disable == 0) {
        m_material.m_flags |= CParticleMat::LIT;
    } else {
        m_material.m_flags &= ~uint32_t(CParticleMat::LIT);
    }
}

void CParticleEmitter2::MaterialDisableFog(int disable) {
    if (disable == 0) {
        m_material.m_flags |= CParticleMat::FOGGED;
    } else {
        m_material.m_flags &= ~uint32_t(CParticleMat::FOGGED);
    }
}

/// The caller's reference passes to the emitter; a second model is refused.
void CParticleEmitter2::SetModel(HMODEL__* model) {
    if (m_model != nullptr) {
        // Ownership has already passed to this call, so the refused handle is closed here rather
        // than leaked.
        HandleClose(H(model));
        return;
    }
    m_model = model;
    // This switches PoolCount, Slot and SyncAllocation to the other pool. It has to happen before
    // slots are allocated, because the live and free stacks number the slots of one pool.
    m_modelParticles = model != nullptr ? 1 : 0;
}

/// The caller's reference passes to the parent; a fifth child is refused.
void CParticleEmitter2::AddChildEmitter(CParticleEmitter2* child) {
    if (child == nullptr) {
        return;
    }
    if (m_numChildren == MAX_CHILD_EMITTERS) {
        if (ParticleSystemManager::manager != nullptr) {
            ParticleSystemManager::manager->DeleteEmitter2(child);
        } else {
            child->DecRef();
        }
        return;
    }
    m_children[m_numChildren++] = child;
    // A plain pointer that holds no reference, so parent and child do not keep each other alive.
    child->m_parent = this;
}

void CParticleEmitter2::SetFollowParams(float speed1, float factor1, float speed2, float factor2) {
    // Fits a line through two (speed, factor) points. Speeds 2 and 10 with factors 0 and 1 give
    // slope 0.125 and intercept -0.25, so speed 6 yields 0.5. Equal speeds would divide by zero
    // and instead give factor 0 throughout.
    if (std::fabs(speed2 - speed1) >= 2.384185791015625e-7f) {
        m_followSlope = (factor2 - factor1) / (speed2 - speed1);
        m_followIntercept = factor1 - m_followSlope * speed1;
    } else {
        m_followSlope = 0.0f;
        m_followIntercept = 0.0f;
    }
}

float CParticleEmitter2::DrawU() { return CRandom::float01_(m_seed); }

float CParticleEmitter2::DrawV() { return CRandom::floatm11_(m_seed); }

float CParticleEmitter2::DrawB() { return (m_seed.Next() & 1) ? 1.0f : -1.0f; }

// Speed 10 with variation 0.2 and a draw of -0.5 gives 9. A variation above 1 can make the result
// negative and reverse the flight.
float CParticleEmitter2::CalcVelocity() { return m_speed * (m_speedVariation * DrawV() + 1.0f); }

void CParticleEmitter2::ProjectParticle(CParticle2& p) {
    if (ParticleSystemManager::sm_projectCallback == nullptr) {
        return;
    }
    float d = ParticleSystemManager::sm_projectDistance;
    // The probe runs vertically from d below to d above the particle. On a hit, the particle is
    // set above the reported height by its current scale; on a miss it keeps its z.
    C3Segment seg(C3Vector(p.position.x, p.position.y, p.position.z - d),
                  C3Vector(p.position.x, p.position.y, p.position.z + d));
    float h = 0.0f;
    if (ParticleSystemManager::sm_projectCallback(seg, h)) {
        CImVector color;
        int32_t head, tail;
        float scale;
        m_particleKeys[p.keyIndex < 2 ? p.keyIndex : 0].Interpolate(p.age, color, head, tail, scale);
        p.position.z = h + scale;
    }
}

/// The common end of every shape: space, projection and inherited velocity.
void CParticleEmitter2::FinishParticle(CParticle2& p, const C3Vector& pos, const C3Vector& dir, const C44Matrix& xf) {
    if (Option(OPT_MODELSPACE)) {
        p.position = pos;
        p.velocity = dir;
    } else {
        // The velocity goes through mul3v33m_ and the position through the full transform, so the
        // emitter's translation moves the start but adds no speed.
        p.velocity = C44Matrix::mul3v33m_(dir, xf);
        p.position = pos * xf;
        if (Option(OPT_PROJECT)) {
            ProjectParticle(p);
        }
    }
    if (Option(OPT_IVELLIN)) {
        // Added after the transform because m_inheritedVelocity is not relative to the emitter. It
        // takes its own variation draw, so this option also shifts the random sequence.
        p.velocity += m_inheritedVelocity * (m_speedVariation * DrawV() + 1.0f);
    }
}

/// The model particle: the plain placement, then orientation and spin.
void CParticleEmitter2::CreateParticle(CParticle2_Model& p, float time, const C44Matrix& xf) {
    // The cast selects the overload implemented by the shape; without it this function would call
    // itself.
    CreateParticle(static_cast<CParticle2&>(p), time, xf);
    C33Matrix r(xf);
    // The length of the first row stands for the scale of the whole matrix. Dividing by it leaves
    // a rotation for the quaternion, which presumes equal scale on all axes.
    float len = r.Row0().Mag();
    if (std::fabs(len * len - 1.0f) >= 2.384185791015625e-7f && len > CMath::kEpsilon) {
        r = r / len;
    }
    p.orientation.FromRotationMatrix(r);
    // Each axis has a minimum and a range: 1 and 2 with a draw of 0.25 give 1.5. The axes are
    // drawn z, y, x, and that order is part of the random sequence.
    float z = m_tumble[4] + m_tumble[5] * DrawU();
    float y = m_tumble[2] + m_tumble[3] * DrawU();
    float x = m_tumble[0] + m_tumble[1] * DrawU();
    // Each axis gets its own random sign, so particles spin either way.
    if (Option(OPT_TUMBLER)) {
        z *= DrawB();
        y *= DrawB();
        x *= DrawB();
    }
    p.angularVelocity = C3Vector(x, y, z);
}

// Called for each dying particle before its slot is freed; a derived class can override it.
void CParticleEmitter2::DestroyParticle(CParticle2& p) { (void)p; }

/// The model's update of a top-level emitter.
void CParticleEmitter2::Update(float elapsed, const C44Matrix& transform, const C3Vector& cameraPos) {
    // The incoming transform is relative to the camera, so its translation length is the viewing
    // distance. This has to be read before the camera position is added below.
    s_viewDist = C3Vector(transform.m30, transform.m31, transform.m32).Mag();
    // Saves the last position before m_worldTransform is overwritten; follow, extrusion and
    // inherited velocity all build on the difference.
    m_prevTranslation = C3Vector(m_worldTransform.m30, m_worldTransform.m31, m_worldTransform.m32);
    m_cameraPos = cameraPos;
    m_worldTransform = transform;
    m_worldTransform.m30 += cameraPos.x;
    m_worldTransform.m31 += cameraPos.y;
    m_worldTransform.m32 += cameraPos.z;
    m_transformScale = C3Vector(transform.m00, transform.m01, transform.m02).Mag();
    for (uint32_t i = 0; i < m_numChildren; ++i) {
        m_children[i]->m_cameraPos = cameraPos;
        m_children[i]->m_worldTransform = m_worldTransform;
        m_children[i]->m_transformScale = m_transformScale;
    }
    // Stops before the division by elapsed. OPT_UPDATED stays clear, so SingletonMgrUpdate still
    // steps the emitter, but OPT_ZEROTIME makes it do so without emission.
    if (std::fabs(elapsed) < 2.384185791015625e-7f) {
        m_options |= OPT_ZEROTIME;
        return;
    }
    C3Vector d = C3Vector(m_worldTransform.m30, m_worldTransform.m31, m_worldTransform.m32) - m_prevTranslation;
    if (Option(OPT_FOLLOW)) {
        // With the line from speeds 2 and 10 to factors 0 and 1, a move of 0.6 in 0.1 s is speed 6
        // and factor 0.5, so particles are carried along by 0.3.
        float factor = Clamp01(d.Mag() / elapsed * m_followSlope + m_followIntercept);
        m_followDisplacement = d * factor;
    }
    if (Option(OPT_IVELLIN)) {
        m_velTimer += elapsed;
        if (m_velTimer > VEL_UPDATE_TIME) {
            float q = m_velTimer / VEL_UPDATE_TIME;
            m_velTimer = 0.0f;
            // Without live particles the inherited velocity is reset, so the next particles born
            // do not start with an old value.
            m_inheritedVelocity = m_live.Count() == 0 ? C3Vector() : d * (1.0f / q) * m_ivelScale;
        }
    }
    InternalUpdate(elapsed, 0);
    m_options |= OPT_UPDATED;
}

/// The manager's catch-up for emitters their model did not update.
void CParticleEmitter2::SingletonMgrUpdate(float elapsed, const C3Vector& cameraPos, int noEmission) {
    m_cameraPos = cameraPos;
    for (uint32_t i = 0; i < m_numChildren; ++i) {
        m_children[i]->m_cameraPos = cameraPos;
    }
    if (!Option(OPT_UPDATED)) {
        InternalUpdate(elapsed, Option(OPT_ZEROTIME) ? 1 : noEmission);
    }
    // Both flags describe one frame and are cleared here, after they have been read.
    m_options &= ~uint32_t(OPT_UPDATED | OPT_ZEROTIME);
}

/// Cuts the elapsed time into steps of at most 0.1 s.
void CParticleEmitter2::InternalUpdate(float elapsed, int childFlag) {
    // Catches NaN as well as negative time.
    if (!(elapsed > 0.0f)) {
        elapsed = 0.0f;
    }
    if (elapsed <= 0.1f) {
        m_stepFollowDisplacement = m_followDisplacement;
        StepUpdate(elapsed, childFlag);
        return;
    }
    float fn = std::floor(elapsed / 0.1f);
    float rest = elapsed - 0.1f * fn;
    // Steps beyond the life span gain nothing, as every older particle has died by then. For 5.05
    // s and a life span of 1.25 s, 50 full steps shrink to 12, followed by the remaining 0.05 s.
    float lifeSteps = m_lifeSpan > 0.0f ? std::floor(m_lifeSpan / 0.1f) : 0.0f;
    if (fn > lifeSteps) {
        fn = lifeSteps;
    }
    if (fn > 255.0f) {
        fn = 255.0f;
    }
    uint32_t n = uint32_t(fn);
    // The follow displacement covers the whole update, so it is shared out over the n full steps
    // and the final short one.
    m_stepFollowDisplacement = m_followDisplacement / float(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        StepUpdate(0.1f, childFlag);
    }
    StepUpdate(rest, childFlag);
}

void CParticleEmitter2::StepUpdate(float dt, int childFlag) {
    // A remainder of zero, or slightly below it through rounding, ends here.
    if (!(dt > 0.0f)) {
        return;
    }
    // Pools grow before emission, which needs free slots, and before StepPlain takes raw pointers
    // into them.
    if (Option(OPT_ENABLED) || Option(OPT_SQUIRT)) {
        Sync();
    }
    // Children arrive with a non-zero flag: their births are triggered by StepGeneral at each
    // parent particle, not by their own step.
    if (childFlag == 0) {
        EmitNewParticles(dt, m_worldTransform);
    }
    if (!m_modelParticles && m_numChildren == 0) {
        StepPlain(dt);
    } else {
        StepGeneral(dt);
    }
    for (uint32_t c = 0; c < m_numChildren; ++c) {
        m_children[c]->InternalUpdate(dt, 1);
    }
}

/// Plain particles of an emitter without children: the common case, with
/// the step's constants worked out once.
void CParticleEmitter2::StepPlain(float dt) {
    // These pointers stay valid because nothing in the loop grows the pool or the stacks. The
    // motion matches MoveParticle step for step, so a change to one belongs in the other too.
    uint32_t* live = m_live.m_stack.Ptr();
    CParticle2* pool = m_pool.Ptr();
    const float segEnd = m_particleKeys[0].m_segEnd;
    const float life = m_lifeSpan;
    const C3Vector windStep = m_wind * dt;
    const float windTime = m_windTime;
    // Positive gravity pulls towards -z. A value of 10 over 0.1 s lowers the position by 0.05 and
    // changes the velocity by 1.
    const float fall = m_gravity * dt * dt * 0.5f;
    const float gravityStep = m_gravity * dt;
    const bool dragOn = m_drag != 0.0f;
    // Capped at 1 so that strong drag stops a particle but cannot turn it around: drag 20 over 0.1
    // s would otherwise give 2.
    const float k = m_drag * dt > 1.0f ? 1.0f : m_drag * dt;
    const bool follow = Option(OPT_FOLLOW);
    const C3Vector followStep = m_stepFollowDisplacement;
    const bool kill = Option(OPT_0XKILL);
    for (uint32_t i = 0; i < m_live.m_stackPointer;) {
        uint32_t slot = live[i];
        CParticle2& p = pool[slot];
        p.age += dt;
        bool keep = p.age < life;
        if (keep) {
            p.keyIndex = p.age <= segEnd ? 0 : 1;
            C3Vector v = p.velocity;
            if (p.age < windTime) {
                v += windStep;
                ZeroTiny(v);
            }
            // A particle born in this step was already placed with the current transform, so
            // carrying it along again would count the movement twice.
            if (follow && !p.born) {
                p.position += followStep;
            }
            p.born = 0;
            C3Vector d = v * dt;
            p.position += d;
            p.position.z -= fall;
            v.z -= gravityStep;
            if (dragOn) {
                v -= v * k;
                ZeroTiny(v);
            }
            p.velocity = v;
            // A positive dot product means the particle is moving away from the origin of its
            // space, and with this option it dies.
            keep = !(kill && C3Vector::Dot(p.position, d) > 0.0f);
        }
        if (keep) {
            ++i;
            continue;
        }
        DestroyParticle(p);
        m_free.Push(slot);
        // The last live entry fills the gap and i stays put, so the moved particle is processed
        // next. Order among live particles is not kept.
        live[i] = live[m_live.m_stackPointer - 1];
        --m_live.m_stackPointer;
    }
}

void CParticleEmitter2::StepGeneral(float dt) {
    for (uint32_t i = 0; i < m_live.Count();) {
        uint32_t slot = m_live.m_stack[i];
        CParticle2& p = Slot(slot);
        p.age += dt;
        bool dies = p.age >= m_lifeSpan;
        if (!dies) {
            p.keyIndex = p.age <= m_particleKeys[0].m_segEnd ? 0 : 1;
            C3Vector before = p.position;
            bool keep = m_modelParticles ? MoveParticle(static_cast<CParticle2_Model&>(p), dt) : MoveParticle(p, dt);
            if (keep) {
                for (uint32_t c = 0; c < m_numChildren; ++c) {
                    CParticleEmitter2* child = m_children[c];
                    // The parent's matrix is lent to the child with the particle's position as its
                    // translation, and must be restored before the next child or particle uses it.
                    C3Vector saved(m_worldTransform.m30, m_worldTransform.m31, m_worldTransform.m32);
                    m_worldTransform.m30 = p.position.x;
                    m_worldTransform.m31 = p.position.y;
                    m_worldTransform.m32 = p.position.z;
                    if (child->Option(OPT_IVELLIN)) {
                        child->m_inheritedVelocity = p.velocity;
                    }
                    if (child->Option(OPT_EXTRUDE)) {
                        // An extruding child spreads its births along the path the parent particle
                        // covered in this step.
                        child->m_prevTranslation = before;
                    }
                    // The child has one accumulator for all parent particles, so its output grows
                    // with their number: 20 parents at an effective rate of 5 over 0.1 s add 10
                    // births.
                    child->EmitNewParticles(dt, m_worldTransform);
                    m_worldTransform.m30 = saved.x;
                    m_worldTransform.m31 = saved.y;
                    m_worldTransform.m32 = saved.z;
                }
                ++i;
                continue;
            }
        }
        DestroyParticle(p);
        m_free.Push(slot);
        m_live.m_stack[i] = m_live.Top();
        m_live.Pop();
    }
}

/// Pools for 1.15 x rate x life span particles; children's capped at 4096.
void CParticleEmitter2::Sync() {
    // A rate of 50 and a life span of 1.5 s ask for 86 slots, 15 percent above the expected number
    // of live particles.
    float want = 1.15f * m_emissionRate * m_lifeSpan;
    uint32_t n = want > 0.0f ? (want < 65536.0f ? uint32_t(want) : 65536u) : 0u;
    SyncAllocation(n);
    for (uint32_t i = 0; i < m_numChildren; ++i) {
        CParticleEmitter2* c = m_children[i];
        float cw = 1.15f * c->m_emissionRate * c->m_lifeSpan;
        uint64_t m = cw > 0.0f ? (cw < 65536.0f ? uint64_t(cw) : 65536u) : 0u;
        // Each parent particle may have a full set of child particles. With n at 86, a child
        // wanting 20 gets 1720 slots and one wanting 60 is cut to 4096. The product is 64 bits
        // wide because 65536 times 65536 overflows 32.
        uint64_t total = uint64_t(n) * m;
        c->SyncAllocation(uint32_t(total < 4096 ? total : 4096));
    }
}

// Pools grow but do not shrink, so live slot numbers stay valid when the rate drops.
void CParticleEmitter2::SyncAllocation(uint32_t count) {
    uint32_t current = PoolCount();
    if (current >= count) {
        return;
    }
    uint32_t capacity = m_modelParticles ? m_modelPool.Capacity() : m_pool.Capacity();
    SyncReserve(count, current, capacity - current);
    if (m_modelParticles) {
        m_modelPool.SetCount(count);
    } else {
        m_pool.SetCount(count);
    }
    // Both stacks are sized for the whole pool, since all slots can be live or free at once. This
    // must precede the pushes, which are refused beyond Count.
    m_live.m_stack.SetCount(count);
    m_free.m_stack.SetCount(count);
    for (uint32_t slot = current; slot < count; ++slot) {
        m_free.Push(slot);
    }
}

void CParticleEmitter2::SyncReserve(uint32_t count, uint32_t current, uint32_t spare) {
    uint32_t p = 1;
    // Rounds up to a power of two, 86 to 128, so a slowly rising rate does not reallocate on each
    // step. Current plus spare is the present capacity.
    while (p < count) {
        p <<= 1;
    }
    if (current + spare >= p) {
        return;
    }
    if (m_modelParticles) {
        m_modelPool.Reserve(p, 0);
    } else {
        m_pool.Reserve(p, 0);
    }
    m_live.m_stack.Reserve(p, 0);
    m_free.m_stack.Reserve(p, 0);
}

bool CParticleEmitter2::EmitOne(float time, const C44Matrix& transform) {
    if (m_free.Count() == 0) {
        return false;
    }
    uint32_t slot = m_free.Pop();
    m_live.Push(slot);
    CParticle2& p = Slot(slot);
    // Set here because the shapes leave the flag alone, and a reused slot still carries the value
    // of its last particle.
    p.born = 1;
    if (m_modelParticles) {
        CreateParticle(static_cast<CParticle2_Model&>(p), time, transform);
    } else {
        CreateParticle(p, time, transform);
    }
    return true;
}

void CParticleEmitter2::EmitNewParticles(float dt, C44Matrix& transform) {
    // Full rate up to distance 10, half at 25, and a quarter from 32.5 onwards.
    float f = 1.0f - (s_viewDist - 10.0f) / 30.0f;
    f = f < 0.25f ? 0.25f : (f > 1.0f ? 1.0f : f);
    float rate = f * m_emissionRate * ParticleSystemManager::GetScaler();
    if (Option(OPT_SQUIRT)) {
        // A burst emits as many particles as a full second would, all at age 0, even while the
        // emitter is disabled. The request is used up even if slots run out.
        uint32_t n = rate > 0.0f ? uint32_t(rate < 65536.0f ? rate : 65536.0f) : 0u;
        for (uint32_t i = 0; i < n; ++i) {
            if (!EmitOne(0.0f, transform)) {
                break;
            }
        }
        m_options &= ~uint32_t(OPT_SQUIRT);
    }
    if (!Option(OPT_ENABLED)) {
        return;
    }
    // The fraction is carried over: a rate of 25 over 0.1 s adds 2.5, of which 2 are emitted and
    // 0.5 waits for the next step.
    m_emissionAccum += dt * rate;
    if (m_emissionAccum > 65536.0f) {
        m_emissionAccum = 65536.0f;
    }
    uint32_t k = m_emissionAccum > 0.0f ? uint32_t(m_emissionAccum) : 0u;
    uint32_t emitted = 0;
    if (!Option(OPT_EXTRUDE)) {
        for (; emitted < k; ++emitted) {
            if (!EmitOne(dt, transform)) {
                break;
            }
        }
    } else {
        // The matrix is changed in place and belongs to the caller, so its translation is put back
        // after the loop.
        C3Vector saved(transform.m30, transform.m31, transform.m32);
        C3Vector d = saved - m_prevTranslation;
        for (; emitted < k; ++emitted) {
            // Checked before DrawU so that an exhausted pool does not advance the random sequence.
            if (m_free.Count() == 0) {
                break;
            }
            C3Vector at = m_prevTranslation + d * DrawU();
            transform.m30 = at.x;
            transform.m31 = at.y;
            transform.m32 = at.z;
            EmitOne(dt, transform);
        }
        transform.m30 = saved.x;
        transform.m31 = saved.y;
        transform.m32 = saved.z;
    }
    // Subtracts what was really emitted, so births refused for lack of slots stay owed, up to the
    // cap above.
    m_emissionAccum -= float(emitted);
}

bool CParticleEmitter2::MoveParticle(CParticle2& p, float dt) {
    if (p.age < m_windTime) {
        p.velocity += m_wind * dt;
        ZeroTiny(p.velocity);
    }
    if (Option(OPT_FOLLOW)) {
        if (!p.born) {
            p.position += m_stepFollowDisplacement;
        }
    }
    p.born = 0;
    C3Vector d = p.velocity * dt;
    p.position += d;
    p.position.z -= m_gravity * dt * dt * 0.5f;
    p.velocity.z -= m_gravity * dt;
    if (m_drag != 0.0f) {
        float k = m_drag * dt;
        if (k > 1.0f) {
            k = 1.0f;
        }
        p.velocity -= p.velocity * k;
        ZeroTiny(p.velocity);
    }
    if (Option(OPT_0XKILL) && C3Vector::Dot(p.position, d) > 0.0f) {
        return false;
    }
    return true;
}

bool CParticleEmitter2::MoveParticle(CParticle2_Model& p, float dt) {
    float w = p.angularVelocity.Mag();
    // A near-zero spin is skipped because its length is the divisor below.
    if (w > 0.0001f) {
        float h = w * dt * 0.5f;
        // Dividing by w normalises the axis and applies the half-angle sine in one go, giving a
        // unit quaternion. At 2 radians per second over 0.1 s, h is 0.1.
        float s = std::sin(h) / w;
        C4Quaternion spin(p.angularVelocity.x * s, p.angularVelocity.y * s, p.angularVelocity.z * s, std::cos(h));
        p.orientation = p.orientation * spin;
    }
    return MoveParticle(static_cast<CParticle2&>(p), dt);
}
