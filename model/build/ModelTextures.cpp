// A model's texture slots and materials, from the TEXS and MTLS chunks of a
// binary image or from a parsed record, and the one-layer material of
// procedural meshes.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// Folder put before relative texture paths with load flag 0x4000.
constexpr char kDevelopmentRoot[] = "Development\\";

// Stands in where no file texture is loaded, so that the slot still gets a texture from
// TextureCreateSolid.
HTEXTURE__* SolidTexture() { return TextureCreateSolid(CImVector(0u), nullptr); }

// Fills one slot from a texture record's id, path and wrap flags.
void ProcessTexture(uint32_t replaceableId, const char* path, uint32_t flags, uint32_t loadFlags, CStatus* status,
                    CModelTexture& slot) {
    slot.m_replaceableId = replaceableId;
    // A slot may be filled again, so the texture it holds is closed before the new one is stored.
    if (slot.m_texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(slot.m_texture));
        slot.m_texture = nullptr;
    }
    // Three cases get the solid texture: a replaceable one when the load flags ask for it, an
    // empty path, and a path that is not allowed. The path check comes last, so it is not run for
    // the first two.
    if (((loadFlags & MODEL_LOAD_SOLID_REPLACEABLE) && replaceableId != 0) || path[0] == 0 ||
        !ModelPathAllowed(path, loadFlags, status)) {
        slot.m_texture = SolidTexture();
        return;
    }
    EGxTexFilter filter = GxTex_LinearMipNearest;
    uint32_t anisotropy = 1;
    // The anisotropic flag wins when both filter flags are set.
    if (loadFlags & MODEL_LOAD_ANISOTROPIC) {
        filter = GxTex_Anisotropic;
        // Bits 17 to 19 of the load flags hold the power of two: a value of 3 there gives 1 << 3 =
        // 8, and the range is 1 to 128.
        anisotropy = 1u << ((loadFlags >> 17) & 7);
    } else if (loadFlags & MODEL_LOAD_MIP_LINEAR) {
        filter = GxTex_LinearMipLinear;
    }
    CGxTexFlags texFlags(filter, flags & 1, (flags >> 1) & 1, 0, 0, 0, anisotropy);
    slot.m_texture = LoadModelTexture(path, loadFlags, texFlags, status);
}

// Filter modes 3 and 4 share blend mode 3, so later modes come out one lower: 5 gives 4 and 6
// gives 5. A mode of 7 or more falls back to 0 and does not read past the table.
uint32_t BlendFromFilter(uint32_t filterMode) {
    static const uint32_t s_blend[7] = {0, 1, 2, 3, 3, 4, 5};
    return filterMode < 7 ? s_blend[filterMode] : 0;
}

// Shading flags to a layer's render-feature disables.
uint32_t DisablesFromShading(uint32_t shading) {
    // Shading bit 0x2 is not a disable. FillLayer reads it for the coordinate flags.
    uint32_t disables = 0;
    if (shading & 0x1) {
        disables |= LAYER_DISABLE_LIGHTING;
    }
    if (shading & 0x10) {
        disables |= LAYER_DISABLE_CULLING;
    }
    if (shading & 0x20) {
        disables |= LAYER_DISABLE_FOG;
    }
    if (shading & 0x40) {
        disables |= LAYER_DISABLE_DEPTHTEST;
    }
    if (shading & 0x80) {
        disables |= LAYER_DISABLE_DEPTHWRITE;
    }
    if (shading & 0x100) {
        disables |= LAYER_DISABLE_FALLBACK;
    }
    return disables;
}

// One layer pair from the layer's static values.
void FillLayer(uint32_t filterMode, uint32_t shading, uint32_t textureId, uint32_t textureAnimId, uint32_t coordId,
               uint32_t loadFlags, CTexLayer& layer, CTexLayerShared& shared) {
    uint32_t blend = BlendFromFilter(filterMode);
    // The blend mode is kept in both the instance layer and the shared layer, and both are set
    // from the same value.
    layer.m_blendMode = blend;
    shared.m_blendMode = blend;
    shared.m_stages[0].m_texAnimId = int32_t(textureAnimId);
    shared.m_stages[0].m_coordId = int32_t(coordId);
    // An animation id of 0xFFFFFFFF means the layer has none; the cast above stores it as -1. The
    // transform is also left off when the model is loaded without animation, though the id is
    // still stored.
    shared.m_stages[0].m_texTransform =
        (textureAnimId != 0xFFFFFFFFu && !(loadFlags & MODEL_LOAD_NO_ANIMATION)) ? 1 : 0;
    // The two bits are independent: shading 0x2 alone gives 1, the load flag alone gives 2, both
    // give 3.
    shared.m_stages[0].m_coordFlags = ((shading & 0x2) ? 1u : 0u) | ((loadFlags & MODEL_LOAD_LAYER_FLAG4) ? 2u : 0u);
    layer.m_stages[0].m_textureIndex = int32_t(textureId);
    layer.m_stages[0].m_texBlend = 1;
    layer.m_vertexFormat = coordId == 0xFFFFFFFFu ? 1 : 3;
    // Filter modes 2 to 6 turn depth writes off by themselves, and the shading bits can only add
    // to that. Mode 2 with shading 0x11 ends with depth writes, lighting and culling all disabled.
    layer.m_disables = (filterMode >= 2 && filterMode <= 6) ? uint32_t(LAYER_DISABLE_DEPTHWRITE) : 0u;
    layer.m_disables |= DisablesFromShading(shading);
}

// Null means a simple model, whose slots have a fixed limit that SizeTextures must check.
TQGrowableArray<CModelTexture>* ComplexTextures(CModelBase* model) {
    return model->IsComplex() ? &static_cast<CModelComplex*>(model)->m_textures : nullptr;
}

// Sizes the model's texture slots; false when a simple model cannot hold them.
CModelTexture* SizeTextures(CModelBase* model, uint32_t count, CStatus* status) {
    if (TQGrowableArray<CModelTexture>* slots = ComplexTextures(model)) {
        slots->SetCount(count);
        return slots->Ptr();
    }
    auto* simple = static_cast<CModelSimple*>(model);
    // The count comes from the model's data, so it is checked before the fixed slots are sized.
    if (count > SIMPLE_MAX_TEXTURES) {
        status->Add(STATUS_FATAL, "Too many textures for a simple model.\n");
        return nullptr;
    }
    simple->m_textures.SetCount(count);
    return simple->m_textures.Ptr();
}

// Sets the slots to null, so if the load stops halfway the destructors skip the ones not yet
// filled. Handles already in the slots are not closed here, so call it before the model has
// materials.
HMATERIAL__** SizeMaterials(CModelBase* model, uint32_t count, CStatus* status) {
    if (model->IsComplex()) {
        auto& materials = static_cast<CModelComplex*>(model)->m_materials;
        materials.SetCount(count);
        for (uint32_t i = 0; i < count; ++i) {
            materials[i] = nullptr;
        }
        return materials.Ptr();
    }
    auto* simple = static_cast<CModelSimple*>(model);
    if (count > SIMPLE_MAX_MATERIALS) {
        status->Add(STATUS_FATAL, "Too many materials for a simple model.\n");
        return nullptr;
    }
    simple->m_materials.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        simple->m_materials[i] = nullptr;
    }
    return simple->m_materials.Ptr();
}

}  // namespace

HTEXTURE__* LoadModelTexture(const char* path, uint32_t loadFlags, CGxTexFlags flags, CStatus* status) {
    char joined[260];
    // Only relative paths get the folder: one that starts with a backslash or has a colon as its
    // second character is left alone. Testing path[0] first keeps an empty path from being read
    // past its end.
    if ((loadFlags & MODEL_LOAD_DEV_TEXTURE_ROOT) && path[0] != '\\' && !(path[0] != 0 && path[1] == ':')) {
        QStrCopy(joined, kDevelopmentRoot, sizeof joined);
        QStrPack(joined, path, sizeof joined);
        // The path now points into the local buffer, which lasts until the call below returns.
        path = joined;
    }
    return TextureCreate(path, flags, status, 1);
}

// Reads just the TEXS chunk into a temporary record and hands it to the reader for parsed records,
// so both sources follow the same rules.
bool MdxReadTextures(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("TEXS")}, &record, status)) {
        return false;
    }
    return MdlReadLoadTextures(record, loadFlags, model, status);
}

bool MdlReadLoadTextures(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status) {
    uint32_t count = data.m_textures.Count();
    CModelTexture* slots = SizeTextures(model, count, status);
    // A null pointer is an error only when there are textures to store; an empty array may have no
    // storage at all.
    if (slots == nullptr && count != 0) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MDLTEXTURESECTION& t = data.m_textures[i];
        ProcessTexture(t.m_replaceableId, t.m_image.Str(), t.m_flags, loadFlags, status, slots[i]);
    }
    return true;
}

bool MdxReadMaterials(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CStatus* status) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("MTLS")}, &record, status)) {
        return false;
    }
    return MdlReadLoadMaterials(record, loadFlags, model, status);
}

bool MdlReadLoadMaterials(const MDLDATA& data, uint32_t loadFlags, CModelBase* model, CStatus* status) {
    uint32_t count = data.m_materials.Count();
    HMATERIAL__** materials = SizeMaterials(model, count, status);
    if (materials == nullptr && count != 0) {
        return false;
    }
    for (uint32_t m = 0; m < count; ++m) {
        const MDLMATERIALSECTION& src = data.m_materials[m];
        auto* material = new (__FILE__, __LINE__) CMaterial;
        auto* shared = new (__FILE__, __LINE__) CMaterialShared;
        uint32_t layers = src.m_layers.Count();
        material->m_layers.SetCount(layers);
        shared->m_layers.SetCount(layers);
        // The shared part gets a handle of its own, held by the material. The plain pointers stay
        // in use below to fill in the layers.
        material->m_shared = MaterialSharedHandleCreate(shared);
        shared->m_priorityPlane = src.m_priorityPlane;
        // The handle is stored before the layers are filled, so when a bad alpha ends the load the
        // model already owns the material and its destructor closes it.
        materials[m] = MaterialHandleCreate(material);
        for (uint32_t l = 0; l < layers; ++l) {
            const MDLTEXLAYER& layer = src.m_layers[l];
            FillLayer(layer.m_filterMode, layer.m_shading, layer.m_textureId, layer.m_textureAnimId, layer.m_coordId,
                      loadFlags, material->m_layers[l], shared->m_layers[l]);
            // Alpha is scaled from 0..1 to a byte, so 1.0 becomes 255. A value that does not fit
            // fails the whole load.
            if (!ModelFloatToByte(layer.m_alpha * 255.0f, &material->m_layers[l].m_alpha)) {
                status->Add(STATUS_FATAL, "Texture layer alpha out of range.\n");
                return false;
            }
        }
    }
    return true;
}

HMATERIAL__* BuildSimpleMaterial(CModelTexture& slot, uint32_t textureIndex, HTEXTURE__* texture, uint32_t blend,
                                 uint32_t flags, uint32_t replaceableId) {
    // The new handle is taken before the old one is closed. If the slot already holds this same
    // texture, closing first could free it. The caller keeps its own handle.
    HTEXTURE__* own = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(texture)));
    if (slot.m_texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(slot.m_texture));
    }
    slot.m_texture = own;
    slot.m_replaceableId = replaceableId;
    auto* material = new (__FILE__, __LINE__) CMaterial;
    auto* shared = new (__FILE__, __LINE__) CMaterialShared;
    material->m_layers.SetCount(1);
    shared->m_layers.SetCount(1);
    CTexLayer& layer = material->m_layers[0];
    // The same format FillLayer picks for a layer with texture coordinates, which matches
    // coordinate set 0 below.
    layer.m_vertexFormat = 3;
    layer.m_blendMode = blend;
    layer.m_stages[0].m_texBlend = 1;
    layer.m_stages[0].m_textureIndex = int32_t(textureIndex);
    layer.m_alpha = 255;
    // These bits have the meaning they have in DisablesFromShading, but 0x100 is not looked at.
    // The blend mode does not turn depth writes off here, so a caller that wants that must pass
    // 0x80.
    uint32_t disables = 0;
    if (flags & 0x1) {
        disables |= LAYER_DISABLE_LIGHTING;
    }
    if (flags & 0x10) {
        disables |= LAYER_DISABLE_CULLING;
    }
    if (flags & 0x20) {
        disables |= LAYER_DISABLE_FOG;
    }
    if (flags & 0x40) {
        disables |= LAYER_DISABLE_DEPTHTEST;
    }
    if (flags & 0x80) {
        disables |= LAYER_DISABLE_DEPTHWRITE;
    }
    layer.m_disables = disables;
    shared->m_layers[0].m_blendMode = blend;
    // No texture animation, the same value FillLayer stores for a missing id.
    shared->m_layers[0].m_stages[0].m_texAnimId = -1;
    shared->m_layers[0].m_stages[0].m_coordId = 0;
    shared->m_priorityPlane = 0;
    material->m_shared = MaterialSharedHandleCreate(shared);
    return MaterialHandleCreate(material);
}
