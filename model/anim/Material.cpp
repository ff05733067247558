// Material handles, their copy on write, and the texture slot's reference.

#include "model/anim/Material.h"

namespace {

// Manages references to materials and textures. A CMaterial holds one reference to its shared half
// and a CModelTexture one to its texture, taken with HandleDuplicate and given back with
// HandleClose. MaterialDuplicate copies the per-instance half and lets both copies hold the same
// shared half. MaterialMakeUnique calls it when a slot's material has other holders, so callers
// must go on with the pointer it returns, not one fetched earlier.
HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

}  // namespace

CMaterial::~CMaterial() {
    if (m_shared != nullptr) {
        HandleClose(H(m_shared));
        m_shared = nullptr;
    }
}

CModelTexture::CModelTexture(const CModelTexture& other)
    : m_texture(reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(other.m_texture)))),
      m_replaceableId(other.m_replaceableId) {}

/// Takes its own reference to the other slot's texture.
CModelTexture& CModelTexture::operator=(const CModelTexture& other) {
    if (this != &other) {
        // The new reference is taken before the old one is closed, so a texture held by both slots
        // can't lose its last reference in between.
        HTEXTURE__* texture = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(other.m_texture)));
        if (m_texture != nullptr) {
            HandleClose(H(m_texture));
        }
        m_texture = texture;
        m_replaceableId = other.m_replaceableId;
    }
    return *this;
}

CModelTexture::~CModelTexture() {
    if (m_texture != nullptr) {
        HandleClose(H(m_texture));
        m_texture = nullptr;
    }
}

HMATERIAL__* MaterialHandleCreate(CMaterial* material) {
    return reinterpret_cast<HMATERIAL__*>(HandleCreate(material, "HMATERIAL"));
}

HMATERIALSHARED__* MaterialSharedHandleCreate(CMaterialShared* shared) {
    return reinterpret_cast<HMATERIALSHARED__*>(HandleCreate(shared, "HMATERIALSHARED"));
}

/// A copy with the same layers, emissive colour and shared half.
HMATERIAL__* MaterialDuplicate(HMATERIAL__* source) {
    CMaterial* src = MaterialFromHandle(source);
    QASSERT(src);
    CMaterial* copy = new (__FILE__, __LINE__) CMaterial;
    copy->m_shared = reinterpret_cast<HMATERIALSHARED__*>(HandleDuplicate(H(src->m_shared)));
    copy->m_layers.SetCount(src->m_layers.Count());
    for (uint32_t i = 0; i < src->m_layers.Count(); ++i) {
        copy->m_layers[i] = src->m_layers[i];
    }
    copy->m_emissive = src->m_emissive;
    return MaterialHandleCreate(copy);
}

/// Replaces a material that others hold too by a private copy.
CMaterial* MaterialMakeUnique(HMATERIAL__** slot) {
    CMaterial* material = MaterialFromHandle(*slot);
    if (material == nullptr) {
        return nullptr;
    }
    // With a count of 3, the slot gives up its reference, leaving the old material at 2, and takes
    // over the copy's.
    if (material->m_refcount != 1) {
        HMATERIAL__* copy = MaterialDuplicate(*slot);
        HandleClose(H(*slot));
        *slot = copy;
        material = MaterialFromHandle(copy);
    }
    return material;
}
