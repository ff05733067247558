#ifndef MODEL_PARTICLES_RIBBONEMITTER_H
#define MODEL_PARTICLES_RIBBONEMITTER_H

// Ribbon emitters: a textured band laid behind a moving point of a model.
// Each frame the owner gives the emitter its transform; the emitter lays
// edges (a lower and an upper point across the band) between the previous
// and the current transform at a fixed rate, ages them, lets them sink by a
// gravity term and drops them after their life span. The edges live in a
// ring sized once; the band draws as one triangle strip per material layer.
// RibbonManager owns every emitter and keeps released ones until their last
// edge has died. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HTEXTURE__;

struct CRibbonVertex {
    NVeltrax::C3Vector position;
    NVeltrax::C2Vector texCoord;
};
static_assert(sizeof(CRibbonVertex) == 20);

struct CRibbonMat {
    enum : uint8_t { LIT = 0x80, FOGGED = 0x40, DEPTHTEST = 0x20, DEPTHWRITE = 0x10, CULL = 0x08 };
    uint8_t m_flags = LIT | FOGGED | DEPTHTEST | DEPTHWRITE | CULL;
    int32_t m_blendMode = 0;
};

class CRibbonEmitter {
public:
    //                  interface
    CRibbonEmitter() = default;
    CRibbonEmitter(const CRibbonEmitter& source);
    CRibbonEmitter& operator=(const CRibbonEmitter&) = delete;
    ~CRibbonEmitter();

    CRibbonEmitter* AddRef();
    void DecRef();
    int Initialize(float edgesPerSec, float edgeLifeSpanInSec, NVeltrax::CImVector color,
                   const TQGrowableArray<HTEXTURE__*>& textures, const TQGrowableArray<CRibbonMat>& materials,
                   const TQGrowableArray<uint32_t>& replaces, const NVeltrax::CRect& rect, uint32_t rows,
                   uint32_t columns);
    void SetEnabled(int enabled);
    void SetAbove(float above);
    void SetBelow(float below);
    void SetTexSlot(uint32_t slot);
    void SetColor(float r, float g, float b);
    void SetAlpha(float a);
    void SetPos(const NVeltrax::C44Matrix& transform, const NVeltrax::C3Vector& cameraPos);
    void SetGravity(float gravity) { m_gravity = gravity; }
    void Update(float dt, int noNewEdges);
    void SingletonMgrUpdate(float dt, const NVeltrax::C3Vector& unused, int noNewEdges);
    bool IsDead() const { return m_readPos == m_writePos; }
    int Render();
    uint32_t ReplaceTexture(uint32_t replaceId, HTEXTURE__* texture);
    void MaterialDisableLight(int disable);
    void MaterialDisableFog(int disable);

    uint32_t RingSize() const { return m_edges.Count(); }
    uint32_t CommittedEdges() const;
    // First index-ring entry and index count of the strip Render draws.
    uint32_t StripStart() const { return 2 * m_readPos; }
    uint32_t StripCount() const { return 2 * (CommittedEdges() + 1); }
    const NVeltrax::C3Vector& Position() const { return m_currPos; }
    bool Enabled() const { return m_enabled; }

    int32_t m_refCount = 1;
    TQGrowableArray<float> m_edges;
    uint32_t m_writePos = 0;
    uint32_t m_readPos = 0;
    float m_edgeFraction = 0.0f;
    NVeltrax::C3Vector m_prevPos, m_currPos;
    NVeltrax::C3Vector m_prevUp, m_currUp;
    NVeltrax::C3Vector m_prevTangent, m_currTangent;
    NVeltrax::C3Vector m_cameraPos;
    TQGrowableArray<CRibbonVertex> m_vertices;
    TQGrowableArray<uint16_t> m_indices;
    float m_ooLifeSpan = 1.0f;
    float m_cellWidth = 1.0f, m_cellHeight = 1.0f;
    float m_ooCellWidth = 1.0f, m_ooCellHeight = 1.0f;
    float m_umin = 0.0f, m_vmin = 0.0f, m_umax = 1.0f, m_vmax = 1.0f;
    NVeltrax::C3Vector m_prevLower, m_currLower, m_prevUpper, m_currUpper;
    NVeltrax::C3Vector m_prevTanScaled, m_currTanScaled;
    float m_edgesPerSec = 1.0f;
    float m_lifeSpan = 0.25f;
    TQGrowableArray<CRibbonMat> m_materials;
    TQGrowableArray<HTEXTURE__*> m_textures;
    TQGrowableArray<uint32_t> m_replaces;
    NVeltrax::CImVector m_color{0xFFFFFFFFu};
    NVeltrax::CRect m_rect;
    uint32_t m_rows = 1;
    uint32_t m_cols = 1;
    uint32_t m_texSlot = 0;
    bool m_initialized = false;
    bool m_enabled = false;
    bool m_primed = false;
    bool m_updated = false;
    float m_above = 10.0f;
    float m_below = 10.0f;
    float m_gravity = 0.0f;

private:
    void InitInterpDeltas();
    void InterpEdge(float age, float t, uint32_t advance);
};

class RibbonManager {
public:
    //                  interface
    static RibbonManager* GetInstance();
    // The manager when one was made (null before the first ribbon).
    static RibbonManager* Current() { return s_instance; }
    static void Destroy();
    static void RenderEmitter(void* emitter, int unused);

    CRibbonEmitter* CreateEmitter();
    CRibbonEmitter* DuplicateEmitter(const CRibbonEmitter* source);
    void DeleteEmitter(CRibbonEmitter* emitter);
    void UpdateEmitters(float dt, const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b);
    void RenderEmitters();
    void Flush();
    uint32_t LiveCount() const { return m_live.Count(); }
    uint32_t OrphanCount() const { return m_orphans.Count(); }

private:
    static RibbonManager* s_instance;

    TQGrowableArray<CRibbonEmitter*> m_live;
    TQGrowableArray<CRibbonEmitter*> m_orphans;
};

#endif
