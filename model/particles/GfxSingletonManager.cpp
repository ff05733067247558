// The particle system manager: creates, clones, references and updates every
// particle emitter, and keeps released emitters until their last particle
// has died.

#include "model/particles/ParticleSystem2.h"

#include "gx/Gx.h"
#include "model/scene/ModelScene.h"

using namespace NVeltrax;

ParticleSystemManager* ParticleSystemManager::manager = nullptr;
float ParticleSystemManager::scaler = 1.0f;
PARTICLEPROJECTCALLBACK ParticleSystemManager::sm_projectCallback = nullptr;
float ParticleSystemManager::sm_projectDistance = 0.0f;

namespace {

void SwapRemove(TQGrowableArray<CParticleEmitter2*>& list, uint32_t i) {
    uint32_t last = list.Count() - 1;
    list[i] = list[last];
    list.SetCount(last);
}

bool g_gxIndexBuffers = false;

}  // namespace

/// Creates the manager, the random table and the index buffers once.
ParticleSystemManager* ParticleSystemManager::GetInstance() {
    if (manager == nullptr) {
        manager = new (__FILE__, __LINE__) ParticleSystemManager;
        uint32_t a = uint32_t(vc_rand());
        uint32_t b = uint32_t(vc_rand());
        CRndSeed seed((b << 16) | (a & 0xFFFFu));
        for (int i = 0; i < 128; ++i) {
            CParticleEmitter2::m_rndTable[i] = CRandom::float01_(seed);
        }
        CParticleEmitter2::Init();
    }
    return manager;
}

/// The shared index pool and its two buffers (only with a device).
void CParticleEmitter2::Init() {
    if (g_theGxDevicePtr == nullptr || indexPool != nullptr) {
        return;
    }
    indexPool = GxPoolCreate(GxPoolTarget_Index, EGxPoolUsage(0), 114672);
    index6Buf = GxBufCreate(indexPool, 2, 24576, 0);
    index12Buf = GxBufCreate(indexPool, 2, 32760, GxBufBase(index6Buf) + 24576 * 2);
    g_gxIndexBuffers = true;
}

void CParticleEmitter2::Destroy() {
    if (!g_gxIndexBuffers) {
        return;
    }
    if (g_theGxDevicePtr != nullptr) {
        GxBufDestroy(index6Buf);
        GxBufDestroy(index12Buf);
        GxPoolDestroy(indexPool);
    }
    index6Buf = nullptr;
    index12Buf = nullptr;
    indexPool = nullptr;
    g_gxIndexBuffers = false;
}

void ParticleSystemManager::SetScaler(float scale) {
    scaler = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    if (!(scale == scale)) {
        scaler = 0.0f;
    }
}

CParticleEmitter2* ParticleSystemManager::Register(CParticleEmitter2* emitter) {
    emitter->AddRef();
    *m_live.New() = emitter;
    return emitter;
}

CParticleEmitter2* ParticleSystemManager::CreateQuadEmitter() {
    return Register(new (__FILE__, __LINE__) CPlaneParticleEmitter);
}

CParticleEmitter2* ParticleSystemManager::CreateSphereEmitter() {
    return Register(new (__FILE__, __LINE__) CSphereParticleEmitter);
}

CParticleEmitter2* ParticleSystemManager::CreateSplineEmitter() {
    return Register(new (__FILE__, __LINE__) CSplineParticleEmitter);
}

CParticleEmitter2* ParticleSystemManager::DuplicateEmitter(const CParticleEmitter2* source, int copyParticles) {
    QARGCHECK(source != nullptr, "GfxSingletonManager", __LINE__, "emitter != 0", nullptr);
    return Register(source->Clone(copyParticles));
}

/// The holder's release: the list's reference moves to the dying list.
void ParticleSystemManager::DeleteEmitter2(CParticleEmitter2* emitter) {
    QARGCHECK(emitter != nullptr, "GfxSingletonManager", __LINE__, "emitter != 0", );
    emitter->DecRef();
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        if (m_live[i] == emitter) {
            *m_dying.New() = emitter;
            SwapRemove(m_live, i);
            return;
        }
    }
}

/// Catches up emitters their model did not update and ages the dying ones.
/// Child emitters are stepped by their parent only, so they age once a frame.
void ParticleSystemManager::UpdateEmitters(float elapsed, const C3Vector& cameraPos, const C3Vector& cameraTarget) {
    (void)cameraTarget;
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        CParticleEmitter2* e = m_live[i];
        if (e->Parent() != nullptr) {
            continue;
        }
        e->SingletonMgrUpdate(elapsed, cameraPos, 0);
    }
    for (uint32_t i = m_dying.Count(); i-- > 0;) {
        CParticleEmitter2* e = m_dying[i];
        if (e->Parent() == nullptr) {
            e->SingletonMgrUpdate(elapsed, cameraPos, 1);
        }
        if (e->LiveCount() == 0 && e->Parent() == nullptr) {
            SwapRemove(m_dying, i);
            e->DecRef();
        }
    }
}

/// Queues every dying emitter into the scene's transparent pass.
void ParticleSystemManager::RenderEmitters() {
    for (uint32_t i = m_dying.Count(); i-- > 0;) {
        CParticleEmitter2* e = m_dying[i];
        if (e->Parent() != nullptr || e->LiveCount() == 0) {
            continue;
        }
        const C44Matrix& w = e->WorldTransform();
        ModelAddToScene(C3Vector(w.m30, w.m31, w.m32), 0, RenderParticleEmitter2, e, 0);
    }
}

void ParticleSystemManager::RenderParticleEmitter2(void* data, int unused) {
    (void)unused;
    static_cast<CParticleEmitter2*>(data)->Render();
}

/// Drops the lists' references; destructors that release children through
/// the manager meanwhile find the lists already empty.
void ParticleSystemManager::Flush() {
    TQGrowableArray<CParticleEmitter2*> all;
    for (uint32_t i = m_live.Count(); i-- > 0;) {
        *all.New() = m_live[i];
    }
    for (uint32_t i = m_dying.Count(); i-- > 0;) {
        *all.New() = m_dying[i];
    }
    m_live.SetCount(0);
    m_dying.SetCount(0);
    for (uint32_t i = 0; i < all.Count(); ++i) {
        all[i]->DecRef();
    }
}

void ParticleSystemManager::Destroy() {
    if (manager == nullptr) {
        return;
    }
    CParticleEmitter2::Destroy();
    manager->Flush();
    delete manager;
    manager = nullptr;
}
