// Model animation: placing an instance, running its animation pass with
// matrices from the per-frame pool, writing texture flips and layer alphas
// back, driving the emitters of complex models without animation, and
// animating the models linked at its attachment points.

#include <cmath>

#include "model/anim/ModelAnimate.h"

#include "gx/Gx.h"
#include "model/anim/AnimPass.h"
#include "model/anim/MatrixStack.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"

using namespace NVeltrax;

namespace {

// Runs a model's animation for one frame. ModelAnimate stores the placement, pushes it on the
// world matrix stack and calls IModelAnimate, which takes matrix blocks from the pool, runs the
// animation pass, writes texture and alpha results into the materials and reaches linked models
// through AnimateAttachments. Pool blocks are handed out in sequence and not freed singly: the
// first request of a new frame starts again at zero, so a handle is good only in the frame that
// made it. The pool and its counters are file-wide and unlocked, so calls must stay on one thread.
constexpr uint32_t kPoolMatrices = 0x10000;

C44Matrix* s_matrixPool = nullptr;
uint32_t s_nextMatrix = 0;
uint32_t s_matrixFrame = 0;
MODELFRAMEFUNC s_frameFunc = nullptr;

/// n matrices of this frame, or a stale handle with the valid bit cleared.
uint32_t PoolAlloc(uint32_t n, CModelBase* data, uint32_t validBit) {
    uint32_t c = ModelFrameCounter();
    if (c != s_matrixFrame) {
        s_matrixFrame = c;
        s_nextMatrix = 0;
    }
    // The pool is made by the first request: a client that animates nothing
    // keeps none. It is taken zero-filled, as fresh pages the heap need not
    // write: every matrix is written before it is read, so only the part a
    // frame uses becomes resident, not the whole 4 MiB.
    if (s_matrixPool == nullptr && n > 0) {
        s_matrixPool = static_cast<C44Matrix*>(
            IModelAllocA16(kPoolMatrices * sizeof(C44Matrix) + 16, __FILE__, __LINE__, QMEM_ZERO));
    }
    // Subtracting, rather than adding n to s_nextMatrix, keeps a huge n from overflowing;
    // s_nextMatrix stays at or below kPoolMatrices, so the difference can't wrap.
    if (s_matrixPool != nullptr && n > 0 && kPoolMatrices - s_nextMatrix >= n) {
        // The low 16 bits hold the index of the first matrix, the high 16 the frame number. In
        // frame 5 with 40 matrices used, a request for 30 returns 0x00050028 and moves
        // s_nextMatrix to 70. The test above admits no index over 0xFFFF, so none carries into the
        // frame bits.
        uint32_t handle = s_nextMatrix + ((c & 0xFFFFu) << 16);
        s_nextMatrix += n;
        data->m_flags |= validBit;
        return handle;
    }
    // A request for zero, a full pool and a failed allocation end here. The handle carries the
    // previous frame's number (frame 5 gives 0x00040000), so it fails the frame test in PoolDeref
    // as well as the test of the cleared bit.
    data->m_flags &= ~validBit;
    return ((c - 1) & 0xFFFFu) << 16;
}

// Callers must expect null, and must not keep the pointer past the frame, since the next frame's
// blocks overwrite the same storage.
C44Matrix* PoolDeref(uint32_t handle, uint32_t flags, uint32_t validBit) {
    if (!(flags & validBit) || s_matrixPool == nullptr) {
        return nullptr;
    }
    // A handle of an earlier frame is stale even before this frame's first
    // allocation moved the pool on.
    if ((handle >> 16) != (ModelFrameCounter() & 0xFFFFu) || (handle >> 16) != (s_matrixFrame & 0xFFFFu)) {
        return nullptr;
    }
    return s_matrixPool + (handle & 0xFFFFu);
}

HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// The ids form one flat list over all layers, material by material, with no entries for null
// materials. With layer counts 2 and 3, the second material's first layer reads ids[2]. This walk
// must match IGetNumLayers and the loops in IModelAnimate, or flips land on the wrong layers.
void IUpdateFlippedTextures(CModelBase* data, const TQFixedArray<HMATERIAL__*>* /*unused*/,
                            HMATERIAL__* const* materials, uint32_t numMaterials, CModelTexture* textures,
                            uint32_t numTextures, const uint32_t* ids, uint32_t n) {
    (void)data;
    if (n == 0) {
        return;
    }
    uint32_t k = 0;
    for (uint32_t m = 0; m < numMaterials; ++m) {
        CMaterial* mat = MaterialFromHandle(materials[m]);
        if (mat == nullptr) {
            continue;
        }
        for (uint32_t l = 0; l < mat->m_layers.Count() && k < n; ++l, ++k) {
            uint32_t id = ids[k];
            // IModelAnimate fills the list with 0xFFFFFFFF before the pass, so that value means no
            // flip for this layer.
            if (id == 0xFFFFFFFFu || id >= numTextures) {
                continue;
            }
            CTexLayer& layer = mat->m_layers[l];
            int32_t cur = layer.m_stages[0].m_textureIndex;
            // Compares the textures, not the slot numbers: if slots 1 and 3 hold the same texture,
            // a flip from 1 to 3 leaves the index at 1.
            if (cur >= 0 && uint32_t(cur) < numTextures && textures[id].m_texture == textures[cur].m_texture) {
                continue;
            }
            layer.m_stages[0].m_textureIndex = int32_t(id);
        }
    }
}

// Borrowed pointers that let the code below treat simple and complex models alike. They own
// nothing and go stale when one of the model's arrays is resized.
struct CModelArrays {
    HMATERIAL__* const* materials = nullptr;
    uint32_t numMaterials = 0;
    CModelTexture* textures = nullptr;
    uint32_t numTextures = 0;
    CGeosetColor* colors = nullptr;
    uint32_t numColors = 0;
};

CModelArrays Arrays(CModelBase* data) {
    CModelArrays a;
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        a.materials = c->m_materials.Count() ? c->m_materials.Ptr() : nullptr;
        a.numMaterials = c->m_materials.Count();
        a.textures = c->m_textures.Count() ? c->m_textures.Ptr() : nullptr;
        a.numTextures = c->m_textures.Count();
        a.colors = c->m_geosetColors.Count() ? c->m_geosetColors.Ptr() : nullptr;
        a.numColors = c->m_geosetColors.Count();
    } else {
        CModelSimple* s = static_cast<CModelSimple*>(data);
        a.materials = s->m_materials.Ptr();
        a.numMaterials = s->m_materials.Count();
        a.textures = s->m_textures.Ptr();
        a.numTextures = s->m_textures.Count();
        a.colors = s->m_geosetColors.Ptr();
        a.numColors = s->m_geosetColors.Count();
    }
    return a;
}

// Serves models without animation data, where no pass drives the emitters. An emitter sits at its
// object's pivot, or at the model's origin if either index is out of range.
void UpdateEmitters(CModelComplex* complex, CModelShared* shared, const C3Vector& cameraPos) {
    float step = 0.001f * float(AnimGetElapsedTime());
    for (uint32_t i = 0; i < complex->m_emitters.Count(); ++i) {
        CParticleEmitter2* e = complex->m_emitters[i];
        if (e == nullptr) {
            continue;
        }
        C44Matrix M = complex->m_transform;
        if (i < shared->m_emitterObjects.Count() && shared->m_emitterObjects[i] < shared->m_pivots.Count()) {
            M.Translate(shared->m_pivots[shared->m_emitterObjects[i]]);
        }
        // Each call puts its transform in front of those already in M, so this quarter turn about
        // Z acts before the shift to the pivot.
        M.Rotate(1.5707964f, C3Vector(0.0f, 0.0f, 1.0f), true);
        e->SetEnabled(1, 1);
        e->Update(step, M, cameraPos);
    }
    for (uint32_t i = 0; i < complex->m_ribbons.Count(); ++i) {
        CRibbonEmitter* r = complex->m_ribbons[i];
        if (r == nullptr || !r->m_initialized) {
            continue;
        }
        r->SetEnabled(1);
        r->Update(step, 0);
    }
}

// Local arrays of one pass live on the stack up to this many entries.
constexpr uint32_t kLocalLayers = 64;
// 64 matrices of 64 bytes take 4 KiB of stack in each IModelAnimate call, and linked models nest
// those calls, so a higher limit multiplies with the depth of the links.
constexpr uint32_t kLocalAttachments = 64;

// Declared early because this function and AnimateAttachments call each other.
void IModelAnimate(CModelBase* data, CModelShared* shared, const C3Vector& cameraPos, const C3Vector& cameraVector,
                   uint32_t overrideSeqId);

// Works on a snapshot because handlers run from a child's pass may change the links. Each entry
// holds its own reference, so a child lasts until the release at the end.
void AnimateAttachments(CModelComplex* complex, const C44Matrix* attachMtx, uint32_t count, const C3Vector& cameraPos,
                        const C3Vector& cameraVector, uint32_t overrideSeqId) {
    CModelLinkSnapshot snap;
    ModelLinkSnapshotTake(complex, false, &snap);
    for (uint32_t i = 0; i < snap.models.Count(); ++i) {
        uint32_t point = snap.points[i];
        C44Matrix m = point < count && attachMtx != nullptr ? attachMtx[point] : complex->m_transform;
        {
            CModelBase* child = nullptr;
            CModelShared* childShared = nullptr;
            if (!IModelDerefHandle(snap.models[i], &child, &childShared) || child == nullptr) {
                continue;
            }
            // The child's pass expects its placement on top of the stack as well as in
            // m_transform. The skip for a dead handle comes before the push, so pushes and pops
            // stay paired.
            WorldMatrixPush();
            WorldMatrixLoad(m);
            WorldMatrixScale(snap.scales[i]);
            WorldMatrixGet(&child->m_transform);
            child->m_flags = (child->m_flags & ~MODEL_FLAG_SCALED) | (complex->m_flags & MODEL_FLAG_SCALED);
            IModelAnimate(child, childShared, cameraPos, cameraVector, overrideSeqId);
            WorldMatrixPop();
        }
    }
    ModelLinkSnapshotRelease(&snap);
}

// Relies on the stack's top still being the owner's placement, which holds because
// AnimateAttachments pops each matrix it pushes. The caller's override sequence is not passed on.
void AnimateDisplayModel(HMODEL__* display) {
    CModelBase* d = nullptr;
    CModelShared* s = nullptr;
    if (display != nullptr && IModelDerefHandle(display, &d, &s) && d != nullptr) {
        WorldMatrixGet(&d->m_transform);
        IModelAnimate(d, s, C3Vector(), C3Vector(), 0xFFFFFFFFu);
    }
}

// Expects the placement both in m_transform and on top of the world matrix stack. With animation
// data the pass fills the matrices; without it, bones get copies of the top and attachments the
// model's transform. Linked models come last because they need the attachment matrices.
void IModelAnimate(CModelBase* data, CModelShared* shared, const C3Vector& cameraPos, const C3Vector& cameraVector,
                   uint32_t overrideSeqId) {
    CModelComplex* complex = data->IsComplex() ? static_cast<CModelComplex*>(data) : nullptr;
    uint32_t numAttach = complex != nullptr ? complex->m_attachments.Count() : 0;
    // Left unmade: both roads below set every attachment's matrix before it
    // is read, and making 64 identities per model per frame cost more than
    // the animation's own work for small models.
    union LocalAttachments {
        LocalAttachments() {}
        C44Matrix m[kLocalAttachments];
    } localAttach;
    TQGrowableArray<C44Matrix> bigAttach;
    C44Matrix* attachMtx = localAttach.m;
    if (numAttach > kLocalAttachments) {
        bigAttach.SetCount(numAttach);
        attachMtx = bigAttach.Ptr();
    }
    uint32_t numHit = complex != nullptr ? complex->m_hitTestMatrices.Count() : 0;
    uint32_t numBones = shared->m_numMatrices;
    // A model without bones still asks for one matrix: PoolAlloc treats zero as a failure, and an
    // animated model would then return early.
    uint32_t blockSize = numBones > 1 ? numBones : 1;
    CModelArrays arrays = Arrays(data);
    if (data->m_anim != nullptr) {
        uint32_t n = IGetNumLayers(data);
        uint32_t localIds[kLocalLayers];
        uint8_t localAlpha[kLocalLayers];
        TQGrowableArray<uint32_t> bigIds;
        TQGrowableArray<uint8_t> bigAlpha;
        uint32_t* ids = localIds;
        uint8_t* alpha = localAlpha;
        if (n > kLocalLayers) {
            bigIds.SetCount(n);
            bigAlpha.SetCount(n);
            ids = bigIds.Ptr();
            alpha = bigAlpha.Ptr();
        }
        uint32_t k = 0;
        for (uint32_t m = 0; m < arrays.numMaterials; ++m) {
            CMaterial* mat = MaterialFromHandle(arrays.materials[m]);
            if (mat == nullptr) {
                continue;
            }
            for (uint32_t l = 0; l < mat->m_layers.Count() && k < n; ++l, ++k) {
                // Starts from the present alpha, so a layer the pass leaves alone gets its own
                // value back.
                alpha[k] = mat->m_layers[l].m_alpha;
                ids[k] = 0xFFFFFFFFu;
            }
        }
        data->m_matrixRef = PoolAlloc(blockSize, data, MODEL_FLAG_BONE_MATRICES);
        C44Matrix* bones = MatrixDerefBones(data);
        if (bones == nullptr) {
            // The pool is spent: this model sits the frame out.
            return;
        }
        C44Matrix* tex = nullptr;
        uint32_t numTex = shared->m_numTexMatrices;
        if (numTex != 0) {
            data->m_texMatrixRef = PoolAlloc(numTex, data, MODEL_FLAG_TEX_MATRICES);
            tex = MatrixDerefTexBones(data);
            if (tex == nullptr) {
                // The bone block has not been filled yet, so its valid bit is withdrawn and later
                // readers get null. Its space in the pool stays taken until the next frame.
                data->m_flags &= ~MODEL_FLAG_BONE_MATRICES;
                return;
            }
        } else {
            data->m_flags &= ~MODEL_FLAG_TEX_MATRICES;
        }
        for (uint32_t i = 0; i < numAttach; ++i) {
            attachMtx[i] = C44Matrix();
        }
        CAnimationData ad;
        ad.boneMtx = bones;
        ad.numBones = numBones;
        ad.textureMtx = tex;
        ad.numTexBones = numTex;
        ad.pivots = &shared->m_pivots;
        if (complex != nullptr) {
            ad.lights = &complex->m_lights;
            ad.emitters2 = &complex->m_emitters;
            ad.ribbons = &complex->m_ribbons;
            ad.attachMtx = attachMtx;
            ad.numAttached = numAttach;
        }
        ad.geosetColors = arrays.colors;
        ad.numGeosetColors = arrays.numColors;
        ad.cameraPos = &cameraPos;
        ad.cameraVector = &cameraVector;
        ad.layerAlpha = alpha;
        ad.textureIds = ids;
        ad.numLayers = n;
        ad.overrideSeqId = overrideSeqId;
        AnimAnimateModel(data->m_anim, ad);
        if (complex != nullptr) {
            // Zero means not asked yet. The reset must come after the pass and before
            // AnimateAttachments, whose snapshot would otherwise use the previous pass's
            // visibility.
            for (uint32_t i = 0; i < complex->m_attachmentState.Count(); ++i) {
                complex->m_attachmentState[i] = 0;
            }
        }
        IUpdateFlippedTextures(data, nullptr, arrays.materials, arrays.numMaterials, arrays.textures,
                               arrays.numTextures, ids, n);
        // The hit-test matrices are the last numHit bones: with 10 bones and 3 of them, bones 7, 8
        // and 9 are copied. The copies stay readable once the pool block is stale. The bound on
        // numHit keeps the index subtraction from wrapping.
        if (complex != nullptr && numHit != 0 && numHit <= numBones) {
            for (uint32_t i = 0; i < numHit; ++i) {
                complex->m_hitTestMatrices[i] = bones[numBones - numHit + i];
            }
        }
        k = 0;
        for (uint32_t m = 0; m < arrays.numMaterials; ++m) {
            CMaterial* mat = MaterialFromHandle(arrays.materials[m]);
            if (mat == nullptr) {
                continue;
            }
            // The same walk as the one that filled alpha, so entry k returns to the layer it came
            // from.
            for (uint32_t l = 0; l < mat->m_layers.Count() && k < n; ++l, ++k) {
                mat->m_layers[l].m_alpha = alpha[k];
            }
        }
    } else {
        data->m_matrixRef = PoolAlloc(blockSize, data, MODEL_FLAG_BONE_MATRICES);
        data->m_flags &= ~MODEL_FLAG_TEX_MATRICES;
        C44Matrix* bones = MatrixDerefBones(data);
        // Unlike the animated road, a spent pool doesn't end the call here: attachments and
        // emitters use m_transform, so linked models still run.
        if (bones != nullptr) {
            const C44Matrix& top = WorldMatrixTop();
            for (uint32_t i = 0; i < blockSize; ++i) {
                bones[i] = top;
            }
        }
        for (uint32_t i = 0; i < numAttach; ++i) {
            attachMtx[i] = data->m_transform;
        }
        if (complex != nullptr) {
            UpdateEmitters(complex, shared, cameraPos);
        }
    }
    if (complex != nullptr && numAttach != 0) {
        AnimateAttachments(complex, attachMtx, numAttach, cameraPos, cameraVector, overrideSeqId);
    }
    AnimateDisplayModel(data->m_boundsDisplayModel);
    AnimateDisplayModel(data->m_collisionDisplayModel);
}

}  // namespace

void ModelAnimateInitialize() {
    s_nextMatrix = 0;
    s_matrixFrame = 0;
}

// Handles still stored in models give null afterwards, because PoolDeref tests the pool pointer. A
// later PoolAlloc makes the pool again.
void ModelAnimateDestroy() {
    if (s_matrixPool != nullptr) {
        IModelFreeA16(s_matrixPool, __FILE__, __LINE__);
        s_matrixPool = nullptr;
    }
}

void ModelSetFrameCounter(MODELFRAMEFUNC func) { s_frameFunc = func; }

// A function set by ModelSetFrameCounter wins over the device's frame number; with neither, the
// result is 0. PoolAlloc rewinds only when this value changes, so a custom function must return a
// new number each frame.
uint32_t ModelFrameCounter() {
    if (s_frameFunc != nullptr) {
        return s_frameFunc();
    }
    return g_theGxDevicePtr != nullptr ? GxPerfCounter(GxPerf_FrameNumber) : 0;
}

// Until a new frame's first request rewinds the pool, this still gives the earlier frame's total.
uint32_t ModelMatrixPoolUsed() { return s_nextMatrix; }

C44Matrix* MatrixDerefBones(CModelBase* data) {
    return PoolDeref(data->m_matrixRef, data->m_flags, MODEL_FLAG_BONE_MATRICES);
}

C44Matrix* MatrixDerefTexBones(CModelBase* data) {
    return PoolDeref(data->m_texMatrixRef, data->m_flags, MODEL_FLAG_TEX_MATRICES);
}

uint32_t IGetNumLayers(CModelBase* data) {
    CModelArrays a = Arrays(data);
    uint32_t n = 0;
    for (uint32_t m = 0; m < a.numMaterials; ++m) {
        CMaterial* mat = MaterialFromHandle(a.materials[m]);
        if (mat != nullptr) {
            n += mat->m_layers.Count();
        }
    }
    return n;
}

// Caches one byte per point: bit 0 says the answer is known, bit 1 that the point is visible. So 0
// is unasked, 1 hidden and 3 visible, and the animation is asked once per point until
// IModelAnimate clears the bytes. Without animation, or past the end of the cache, a point counts
// as visible.
bool ModelAttachmentVisible(CModelComplex* complex, uint32_t point) {
    if (complex->m_anim == nullptr || point >= complex->m_attachmentState.Count()) {
        return true;
    }
    uint8_t& state = complex->m_attachmentState[point];
    if (!(state & 1)) {
        state = AnimIsAttachmentEnabled(complex->m_anim, point) ? 3 : 1;
    }
    return (state & 2) != 0;
}

// Adds one entry per link at the same index in models, scales and points, so a point with two
// linked models gives two entries. Hidden points are left out unless all is set. The references
// taken here are given back by ModelLinkSnapshotRelease.
void ModelLinkSnapshotTake(CModelBase* data, bool all, CModelLinkSnapshot* out) {
    if (data == nullptr || !data->IsComplex() || !out->walk.Enter()) {
        return;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    for (uint32_t i = 0; i < complex->m_attachments.Count(); ++i) {
        if (!all && !ModelAttachmentVisible(complex, i)) {
            continue;
        }
        LINKLIST& list = complex->m_attachments[i];
        for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
            if (link->model == nullptr) {
                continue;
            }
            *out->models.New() = reinterpret_cast<HMODEL__*>(HandleDuplicate(H(link->model)));
            *out->scales.New() = link->scale;
            *out->points.New() = i;
        }
    }
}

void ModelLinkSnapshotRelease(CModelLinkSnapshot* snapshot) {
    snapshot->walk.Leave();
    for (uint32_t i = 0; i < snapshot->models.Count(); ++i) {
        HandleClose(H(snapshot->models[i]));
    }
    // Forgets the closed handles, so that they can't be closed twice.
    snapshot->models.SetCount(0);
}

/// Position form: translate, turn about the axis, scale.
void ModelAnimate(HMODEL__* model, const C3Vector& position, float facing, const C3Vector& axis, float scale,
                  const C3Vector& cameraPos, const C3Vector& cameraVector, uint32_t overrideSeqId) {
    C44Matrix M;
    // Later calls act first on a model point: it is scaled, then turned, then moved. With scale 2,
    // no turn and an offset of (10, 0, 0) from the camera, the point (1, 0, 0) lands at (12, 0,
    // 0).
    M.Translate(position - cameraPos);
    if (std::fabs(facing) >= CMath::kEqual && axis.SquaredMag() > CMath::kEqual) {
        bool unit = CMath::fequal_(axis.Mag(), 1.0f);
        M.Rotate(facing, axis, unit);
    }
    M.Scale(scale);
    ModelAnimate(model, M, scale, cameraPos, cameraVector, overrideSeqId);
}

/// The animation of one frame under a camera-relative placement.
void ModelAnimate(HMODEL__* model, const C44Matrix& placement, float scale, const C3Vector& cameraPos,
                  const C3Vector& cameraVector, uint32_t overrideSeqId) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &data, &shared) || data == nullptr || shared == nullptr) {
        return;
    }
    // Hold the model: handlers run from the pass may close it.
    HOBJECT__* hold = HandleDuplicate(H(model));
    // Here scale only decides the flag; the placement must already contain the scaling, as the one
    // built by the position form does.
    if (std::fabs(scale - 1.0f) >= CMath::kEqual8) {
        data->m_flags |= MODEL_FLAG_SCALED;
    } else {
        data->m_flags &= ~MODEL_FLAG_SCALED;
    }
    // Both copies are needed: m_transform serves emitters, attachments and ModelGetObjectPosition,
    // while the stack's top serves unanimated bones and the display models.
    data->m_transform = placement;
    WorldMatrixPush();
    WorldMatrixLoad(placement);
    IModelAnimate(data, shared, cameraPos, cameraVector, overrideSeqId);
    WorldMatrixPop();
    HandleClose(hold);
}

int ModelGetModelSpacePivot(HMODEL__* model, uint32_t objectId, C3Vector* out) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &data, &shared) || data == nullptr || data->m_anim == nullptr) {
        return 0;
    }
    return AnimGetObjectPosition(data->m_anim, objectId, shared->m_pivots, out);
}

// Applies the transform stored by the last animation, so for a model placed through ModelAnimate
// the result is relative to the camera. The output is written only on success.
int ModelGetObjectPosition(HMODEL__* model, uint32_t objectId, C3Vector* out) {
    C3Vector p;
    if (!ModelGetModelSpacePivot(model, objectId, &p)) {
        return 0;
    }
    CModelBase* data = nullptr;
    IModelDerefHandle(model, &data);
    *out = p * data->m_transform;
    return 1;
}

/// The cameras of a loaded complex model with animation, under a placement.
void ModelAnimateCameras(HMODEL__* model, const C44Matrix& placement) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || !data->IsComplex() || data->m_anim == nullptr) {
        return;
    }
    // The placement goes on the stack only, so the model's stored m_transform stays as the last
    // animation left it.
    WorldMatrixPush();
    WorldMatrixLoad(placement);
    AnimAnimateCameras(data->m_anim, static_cast<CModelComplex*>(data)->m_cameras);
    WorldMatrixPop();
}
