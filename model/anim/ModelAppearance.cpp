// Appearance modifiers of a model instance: blend modes and their restore,
// emissive colour, material features, replaceable textures and hidden
// geosets. Materials are made private to the instance before a change
// (copy on write), except for the feature switches, which reach every
// instance sharing the materials.

#include "model/anim/ModelCommandsAnim.h"

#include "model/anim/Material.h"
#include "model/particles/ParticleSystem2.h"
#include "model/particles/RibbonEmitter.h"

using namespace NVeltrax;

namespace {

// Spares the handle calls a cast at each use, because HandleDuplicate, HandleClose and the
// recorded arguments deal in the generic object handle and not in textures.
HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// Borrowed view of one instance's material, texture and geoset colour arrays, so the functions
// below need one loop for both model kinds. It takes no references and owns nothing. The pointers
// lead into the model's own arrays: a write through them changes the model, and a view is good
// just as long as those arrays are neither resized nor freed.
struct CSlots {
    HMATERIAL__** materials = nullptr;
    uint32_t numMaterials = 0;
    CModelTexture* textures = nullptr;
    uint32_t numTextures = 0;
    CGeosetColor* colors = nullptr;
    uint32_t numColors = 0;
};

// The cast follows IsComplex(), since the two kinds declare these arrays in their own classes. For
// a complex model an empty array gives a null pointer with count 0, so callers run by the count
// and do not follow the pointer first.
CSlots Slots(CModelBase* data) {
    CSlots s;
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        s.materials = c->m_materials.Count() ? c->m_materials.Ptr() : nullptr;
        s.numMaterials = c->m_materials.Count();
        s.textures = c->m_textures.Count() ? c->m_textures.Ptr() : nullptr;
        s.numTextures = c->m_textures.Count();
        s.colors = c->m_geosetColors.Count() ? c->m_geosetColors.Ptr() : nullptr;
        s.numColors = c->m_geosetColors.Count();
    } else {
        CModelSimple* m = static_cast<CModelSimple*>(data);
        s.materials = m->m_materials.Ptr();
        s.numMaterials = m->m_materials.Count();
        s.textures = m->m_textures.Ptr();
        s.numTextures = m->m_textures.Count();
        s.colors = m->m_geosetColors.Ptr();
        s.numColors = m->m_geosetColors.Count();
    }
    return s;
}

struct CBlendArgs {
    int32_t blend;
};

// Passes 1 for links, so the child carries the change on to its own linked models; a child still
// loading records the call for itself.
void BlendLink(HMODEL__* child, void* ctx) { ModelSetBlendMode(child, static_cast<CBlendArgs*>(ctx)->blend, 1); }

void RestoreLink(HMODEL__* child, void*) { ModelRestoreBlendMode(child, 1); }

// Travels through the untyped context pointer of ModelForEachLink. `count` adds up the children's
// 0 or 1 results, so it tells how many children reported success, not how many slots changed; a
// child that just recorded the call counts as 1 too.
struct CReplaceArgs {
    uint32_t id;
    HTEXTURE__* texture;
    uint32_t count;
};

void ReplaceLink(HMODEL__* child, void* ctx) {
    CReplaceArgs* a = static_cast<CReplaceArgs*>(ctx);
    a->count += uint32_t(ModelReplaceTexture(child, a->id, a->texture, 1));
}

// The replay functions read recorded arguments by position, so index and member must match the
// order and types given to ModelDerefRecord: here the blend mode in a[0], recorded as unsigned and
// cast back, and links in a[1].
void ReplayBlend(HMODEL__* m, const CModelModArg* a) { ModelSetBlendMode(m, int32_t(a[0].u), a[1].b); }
void ReplayRestore(HMODEL__* m, const CModelModArg* a) { ModelRestoreBlendMode(m, a[0].b); }
void ReplayReplace(HMODEL__* m, const CModelModArg* a) {
    ModelReplaceTexture(m, a[0].u, reinterpret_cast<HTEXTURE__*>(a[1].h), a[2].b);
}
void ReplayHide(HMODEL__* m, const CModelModArg* a) { ModelHideGeosets(m, a[0].u, a[1].b); }
void ReplayHideRange(HMODEL__* m, const CModelModArg* a) { ModelHideGeosetsRange(m, a[0].u, a[1].u, a[2].b); }

}  // namespace

void ModelSetBlendMode(HMODEL__* model, int32_t blend, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_BLEND_MODE, uint32_t(blend), links) != MODELREF_LOADED) {
        return;
    }
    CSlots s = Slots(data);
    for (uint32_t i = 0; i < s.numMaterials; ++i) {
        // Takes the address of the slot and not a copy of the handle, so that the private material
        // can take its place in the model's own array. Writing to a material still shared would
        // change the other instances too.
        CMaterial* mat = MaterialMakeUnique(&s.materials[i]);
        if (mat == nullptr) {
            continue;
        }
        for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
            // Just the instance's layer is overwritten. The mode in the shared material data stays
            // as loaded, and ModelRestoreBlendMode depends on that to undo this.
            mat->m_layers[l].m_blendMode = uint32_t(blend);
        }
    }
    if (links && data->IsComplex()) {
        CBlendArgs a{blend};
        ModelForEachLink(data, true, BlendLink, &a);
    }
}

/// Every layer takes back the blend mode the model file gave it.
void ModelRestoreBlendMode(HMODEL__* model, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_RESTORE_BLEND_MODE, links) != MODELREF_LOADED) {
        return;
    }
    CSlots s = Slots(data);
    for (uint32_t i = 0; i < s.numMaterials; ++i) {
        CMaterial* mat = MaterialMakeUnique(&s.materials[i]);
        CMaterialShared* ms = mat != nullptr ? mat->Shared() : nullptr;
        if (ms == nullptr) {
            continue;
        }
        // Instance layers and file layers are paired by index, so the loop is bounded by both
        // counts; with 3 layers against 2, the third keeps its present mode.
        for (uint32_t l = 0; l < mat->m_layers.Count() && l < ms->m_layers.Count(); ++l) {
            mat->m_layers[l].m_blendMode = ms->m_layers[l].m_blendMode;
        }
    }
    if (links && data->IsComplex()) {
        ModelForEachLink(data, true, RestoreLink, nullptr);
    }
}

/// Puts the texture into every slot (and emitter) of the replaceable id; 1
/// when any slot or ribbon changed, or when the call was recorded.
int ModelReplaceTexture(HMODEL__* model, uint32_t replaceableId, HTEXTURE__* texture, int links) {
    // A null handle passes this check on purpose of the condition, so that ModelDerefRecord
    // reports it; id 0 is turned away just for a real handle.
    QARGCHECK(!(model != nullptr && replaceableId == 0), "ModelMisc", __LINE__, "replaceableId != 0", 0);
    CModelBase* data;
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_REPLACE_TEXTURE, replaceableId, H(texture), links);
        ref != MODELREF_LOADED) {
        // The outcome is not known while the model loads, so a recorded call answers 1; a null
        // handle answers 0.
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    CSlots s = Slots(data);
    uint32_t count = 0;
    for (uint32_t i = 0; i < s.numTextures; ++i) {
        CModelTexture& slot = s.textures[i];
        if (slot.m_replaceableId != replaceableId) {
            continue;
        }
        // The new reference is taken before the old one is dropped: if the slot already holds this
        // very texture, closing first could free it while it is still needed. Each slot owns a
        // reference of its own, so two matching slots take two.
        HTEXTURE__* held = reinterpret_cast<HTEXTURE__*>(HandleDuplicate(H(texture)));
        if (slot.m_texture != nullptr) {
            HandleClose(H(slot.m_texture));
        }
        slot.m_texture = held;
        ++count;
    }
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        for (uint32_t i = 0; i < c->m_ribbons.Count(); ++i) {
            if (c->m_ribbons[i] != nullptr) {
                count += c->m_ribbons[i]->ReplaceTexture(replaceableId, texture);
            }
        }
        // Emitters receive the texture but add nothing to the count, so they do not affect the
        // result.
        for (uint32_t i = 0; i < c->m_emitters.Count(); ++i) {
            CParticleEmitter2* e = c->m_emitters[i];
            if (e != nullptr && e->ReplaceableId() == replaceableId) {
                e->SetTexture(texture);
            }
        }
        if (links) {
            CReplaceArgs a{replaceableId, texture, 0};
            ModelForEachLink(data, true, ReplaceLink, &a);
            count += a.count;
        }
    }
    return count != 0 ? 1 : 0;
}

/// Hides (or shows) every shared geoset of a geoset id.
void ModelHideGeosets(HMODEL__* model, uint32_t geosetId, int hide) {
    // A single id is the range from itself to itself, such as 5 to 5; a replayed MODQ_HIDE_GEOSETS
    // reaches the range function this way too.
    ModelHideGeosetsRange(model, geosetId, geosetId, hide);
}

// Both ends are included: 3 to 5 touches ids 3, 4 and 5, while a range with first above last
// touches none. The record kind depends on the range, so the call is recorded by hand and not
// through ModelDerefRecord. Linked models are not visited.
void ModelHideGeosetsRange(HMODEL__* model, uint32_t first, uint32_t last, int hide) {
    CModelBase* data;
    switch (ModelDeref(model, &data)) {
        case MODELREF_NULL: return;
        case MODELREF_LOADING:
            if (first == last) {
                EnqueueModelCommand(ModelObject(model), MODQ_HIDE_GEOSETS, first, hide);
            } else {
                EnqueueModelCommand(ModelObject(model), MODQ_HIDE_GEOSETS_RANGE, first, last, hide);
            }
            return;
        default: break;
    }
    CModelShared* shared = ModelFromHandle(model)->shared;
    CSlots s = Slots(data);
    // Geoset i and colour i belong together, and the loop ends with the shorter list. Several
    // geosets may carry the same id, so it goes on after a match.
    for (uint32_t i = 0; i < shared->m_numGeosets && i < s.numColors; ++i) {
        uint32_t id = shared->m_geosets[i].selectionGroup;
        if (id >= first && id <= last) {
            // The flag goes into the instance's colour entry and the shared geoset is just read,
            // so other instances keep their own visibility.
            s.colors[i].m_hidden = uint32_t(hide);
        }
    }
}

void ModelAppearanceInstallReplaysMore();

void ModelAppearanceInstallReplays() {
    ModelAppearanceInstallReplaysMore();
    ModelCommandSetReplay(MODQ_SET_BLEND_MODE, ReplayBlend);
    ModelCommandSetReplay(MODQ_RESTORE_BLEND_MODE, ReplayRestore);
    ModelCommandSetReplay(MODQ_REPLACE_TEXTURE, ReplayReplace);
    ModelCommandSetReplay(MODQ_HIDE_GEOSETS, ReplayHide);
    ModelCommandSetReplay(MODQ_HIDE_GEOSETS_RANGE, ReplayHideRange);
}

namespace {

void EmissiveLink(HMODEL__* child, void* ctx) { ModelSetEmissiveColor(child, *static_cast<CImVector*>(ctx), 1); }

struct CDisableArgs {
    uint32_t off, on;
};

void DisablesLink(HMODEL__* child, void* ctx) {
    CDisableArgs* a = static_cast<CDisableArgs*>(ctx);
    ModelSetMaterialDisables(child, a->off, a->on, 1);
}

/// The layer bit of a feature bit of the callers (0x1 lighting, 0x10
/// culling, 0x20 fog, 0x40 depth test, 0x80 depth write).
uint32_t LayerBits(uint32_t features) {
    // The callers' bits and the layer bits are separate numberings, so they are translated one by
    // one and unknown bits are dropped: 0x21 gives the lighting and fog bits, 0x02 gives 0.
    uint32_t bits = 0;
    bits |= (features & 0x01) ? uint32_t(LAYER_DISABLE_LIGHTING) : 0u;
    bits |= (features & 0x10) ? uint32_t(LAYER_DISABLE_CULLING) : 0u;
    bits |= (features & 0x20) ? uint32_t(LAYER_DISABLE_FOG) : 0u;
    bits |= (features & 0x40) ? uint32_t(LAYER_DISABLE_DEPTHTEST) : 0u;
    bits |= (features & 0x80) ? uint32_t(LAYER_DISABLE_DEPTHWRITE) : 0u;
    return bits;
}

void ReplayEmissive(HMODEL__* m, const CModelModArg* a) { ModelSetEmissiveColor(m, a[0].Color(), a[1].b); }
// Expects off in a[0], on in a[1] and links in a[2]; swapping the first two would reverse the
// effect of a call made during loading.
void ReplayDisables(HMODEL__* m, const CModelModArg* a) { ModelSetMaterialDisables(m, a[0].u, a[1].u, a[2].b); }
void ReplayFullAlpha(HMODEL__* m, const CModelModArg* a) { ModelEnableFullAlpha(m, a[0].b); }

}  // namespace

void ModelSetEmissiveColor(HMODEL__* model, CImVector color, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_EMISSIVE_COLOR, color, links) != MODELREF_LOADED) {
        return;
    }
    CSlots s = Slots(data);
    for (uint32_t i = 0; i < s.numMaterials; ++i) {
        CMaterial* mat = MaterialMakeUnique(&s.materials[i]);
        if (mat != nullptr) {
            mat->m_emissive = color;
        }
    }
    if (links && data->IsComplex()) {
        // The children read the colour through a pointer to this call's parameter, which lives
        // until the walk returns.
        ModelForEachLink(data, true, EmissiveLink, &color);
    }
}

// The first material speaks for the whole model. A default colour comes back while the model
// loads, when it has no materials or when the first handle resolves to none; being a query, the
// call is not recorded.
NVeltrax::CImVector ModelGetEmissiveColor(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (ModelDeref(model, &data) != MODELREF_LOADED) {
        return CImVector();
    }
    CSlots s = Slots(data);
    const CMaterial* mat = s.numMaterials != 0 ? MaterialFromHandle(s.materials[0]) : nullptr;
    return mat != nullptr ? mat->m_emissive : CImVector();
}

/// Features switched off and on again (on wins when both name one); the
/// materials change in place for every instance sharing them.
void ModelSetMaterialDisables(HMODEL__* model, uint32_t off, uint32_t on, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_MATERIAL_DISABLES, off, on, links) != MODELREF_LOADED) {
        return;
    }
    uint32_t offBits = LayerBits(off), onBits = LayerBits(on);
    CSlots s = Slots(data);
    for (uint32_t i = 0; i < s.numMaterials; ++i) {
        CMaterial* mat = MaterialFromHandle(s.materials[i]);
        if (mat == nullptr) {
            continue;
        }
        for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
            // Setting first and clearing second is what lets `on` win: with off 0x21 and on 0x01
            // the lighting bit is set and cleared again, and the fog bit stays set. Bits named in
            // neither argument keep their state.
            mat->m_layers[l].m_disables = (mat->m_layers[l].m_disables | offBits) & ~onBits;
        }
    }
    // Without links the work ends at the model's own materials, and its emitters and ribbons keep
    // their settings.
    if (!links || !data->IsComplex()) {
        return;
    }
    CModelComplex* c = static_cast<CModelComplex*>(data);
    for (uint32_t i = 0; i < c->m_emitters.Count(); ++i) {
        if (CParticleEmitter2* e = c->m_emitters[i]) {
            // Emitters and ribbons are told about lighting and fog alone. The off call comes
            // before the on call, so a feature named in both ends up switched on, as with the
            // layers.
            if (off & 0x01) {
                e->MaterialDisableLight(1);
            }
            if (on & 0x01) {
                e->MaterialDisableLight(0);
            }
            if (off & 0x20) {
                e->MaterialDisableFog(1);
            }
            if (on & 0x20) {
                e->MaterialDisableFog(0);
            }
        }
    }
    for (uint32_t i = 0; i < c->m_ribbons.Count(); ++i) {
        if (CRibbonEmitter* r = c->m_ribbons[i]) {
            if (off & 0x01) {
                r->MaterialDisableLight(1);
            }
            if (on & 0x01) {
                r->MaterialDisableLight(0);
            }
            if (off & 0x20) {
                r->MaterialDisableFog(1);
            }
            if (on & 0x20) {
                r->MaterialDisableFog(0);
            }
        }
    }
    // Hands on the callers' feature bits and not offBits and onBits, because each child runs
    // LayerBits itself.
    CDisableArgs a{off, on};
    ModelForEachLink(data, true, DisablesLink, &a);
}

void ModelEnableFullAlpha(HMODEL__* model, int enable) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_ENABLE_FULL_ALPHA, enable) != MODELREF_LOADED) {
        return;
    }
    IModelEnableFullAlpha(data, enable);
}

/// Layers that blend by the file fall back to the alpha key while full
/// alpha is off, unless the file forbids it; in place, for every sharer.
void IModelEnableFullAlpha(CModelBase* data, int enable) {
    CSlots s = Slots(data);
    for (uint32_t i = 0; i < s.numMaterials; ++i) {
        CMaterial* mat = MaterialFromHandle(s.materials[i]);
        CMaterialShared* ms = mat != nullptr ? mat->Shared() : nullptr;
        if (ms == nullptr) {
            continue;
        }
        for (uint32_t l = 0; l < mat->m_layers.Count() && l < ms->m_layers.Count(); ++l) {
            CTexLayer& layer = mat->m_layers[l];
            // The test reads the file's mode and not the current one: once switched off, the layer
            // stands at the alpha key, and a test on that would not find it again when switching
            // on. Where the file says alpha, a mode set earlier by ModelSetBlendMode is
            // overwritten.
            if (ms->m_layers[l].m_blendMode == uint32_t(GxBlend_Alpha) &&
                !(layer.m_disables & LAYER_DISABLE_FALLBACK)) {
                layer.m_blendMode = enable ? uint32_t(GxBlend_Alpha) : uint32_t(GxBlend_AlphaKey);
            }
        }
    }
}

void ModelAppearanceInstallReplaysMore() {
    ModelCommandSetReplay(MODQ_SET_EMISSIVE_COLOR, ReplayEmissive);
    ModelCommandSetReplay(MODQ_SET_MATERIAL_DISABLES, ReplayDisables);
    ModelCommandSetReplay(MODQ_ENABLE_FULL_ALPHA, ReplayFullAlpha);
}
