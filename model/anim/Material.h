#ifndef MODEL_ANIM_MATERIAL_H
#define MODEL_ANIM_MATERIAL_H

// A model's appearance records. Materials come in two halves: the shared
// half (CMaterialShared, "HMATERIALSHARED") holds what the model file says
// and never changes after loading; the per-instance half (CMaterial,
// "HMATERIAL") holds what an instance may change. Duplicated instances hold
// the same CMaterial until one of them changes it, which first replaces its
// slot by a private copy (MaterialDuplicate: copy on write).

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HMATERIAL__;
struct HMATERIALSHARED__;
struct HTEXTURE__;
struct HMODEL__;

// CTexLayer::m_disables: render features switched off for one layer.
enum : uint32_t {
    LAYER_DISABLE_LIGHTING = 0x80,
    LAYER_DISABLE_FOG = 0x40,
    LAYER_DISABLE_DEPTHTEST = 0x20,
    LAYER_DISABLE_DEPTHWRITE = 0x10,
    LAYER_DISABLE_CULLING = 0x08,
    LAYER_DISABLE_FALLBACK = 0x04,
};

struct CTexStageShared {
    int32_t m_texAnimId = -1;     // texture matrix index, -1 for none
    int32_t m_coordId = 0;        // -1: no texture coordinates from the vertices
    uint32_t m_texTransform = 0;  // 0 pass-through, 1 through the texture matrix
    uint32_t m_coordFlags = 0;    // bit 0 sphere environment map, bit 1 sharpness bias
};

struct CTexLayerShared {
    uint32_t m_blendMode = 0;  // EGxBlend as the file gives it
    CTexStageShared m_stages[2];
};

struct CTexStage {
    uint32_t m_texBlend = 1;
    int32_t m_textureIndex = -1;  // texture slot, -1 for none
};

struct CTexLayer {
    uint32_t m_vertexFormat = 8;
    uint32_t m_disables = 0;
    uint32_t m_blendMode = 0;
    CTexStage m_stages[2];
    uint8_t m_alpha = 255;
};

class CMaterialShared : public CHandleObject {
public:
    const char* GetObjectName() override { return "HMATERIALSHARED"; }

    TQGrowableArray<CTexLayerShared> m_layers;
    int32_t m_priorityPlane = 0;
};

class CMaterial : public CHandleObject {
public:
    ~CMaterial() override;
    const char* GetObjectName() override { return "HMATERIAL"; }
    CMaterialShared* Shared() const {
        return static_cast<CMaterialShared*>(HandleObject(reinterpret_cast<HOBJECT__*>(m_shared)));
    }

    TQGrowableArray<CTexLayer> m_layers;
    HMATERIALSHARED__* m_shared = nullptr;  // one held reference
    NVeltrax::CImVector m_emissive;
};

// A model instance's texture slot.
class CModelTexture {
public:
    CModelTexture() = default;
    CModelTexture(const CModelTexture& other);
    CModelTexture& operator=(const CModelTexture& other);
    ~CModelTexture();

    HTEXTURE__* m_texture = nullptr;  // one held reference
    uint32_t m_replaceableId = 0;
};

// One per geoset of a model instance.
struct CGeosetColor {
    NVeltrax::CImVector m_color{0xFFFFFFFFu};
    NVeltrax::CImVector m_vertexColor{0xFFFFFFFFu};
    float m_animAlpha = 1.0f;
    float m_vertexAlpha = 1.0f;
    uint32_t m_hidden = 0;
};

using CUSTGEOSETCALLBACK = void (*)(HMODEL__* model, const NVeltrax::C44Matrix& matrix, void* userData);

struct CCustomGeoset {
    NVeltrax::C3Vector m_position;
    CUSTGEOSETCALLBACK m_callback = nullptr;
    void* m_userData = nullptr;
    int32_t m_id = -1;  // stable id handed to the caller
};

struct CBoundsData {
    NVeltrax::C3Vector m_min;
    NVeltrax::C3Vector m_max;
    NVeltrax::C3Vector m_center;
    float m_radius = 0.0f;
};

//                      interface
inline CMaterial* MaterialFromHandle(HMATERIAL__* material) {
    return static_cast<CMaterial*>(HandleObject(reinterpret_cast<HOBJECT__*>(material)));
}
HMATERIAL__* MaterialHandleCreate(CMaterial* material);
HMATERIALSHARED__* MaterialSharedHandleCreate(CMaterialShared* shared);
// A copy of the material (layers, emissive colour, a new reference to the
// same shared half); the caller owns the returned reference.
HMATERIAL__* MaterialDuplicate(HMATERIAL__* source);
// Makes the material in *slot private to its holder before a change.
CMaterial* MaterialMakeUnique(HMATERIAL__** slot);

#endif
