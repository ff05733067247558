// Model links (models carried at the attachment points of a complex model)
// and the vertex colour and alpha of an instance.

#include "model/anim/ModelCommandsAnim.h"

#include "model/anim/Material.h"
#include "model/anim/ModelAnimate.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// Casts only: the result names the same object, and no reference is added or dropped.
HOBJECT__* H(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

/// The attachment point of an id, or -1.
int32_t LinkPoint(HMODEL__* model, CModelComplex* complex, uint32_t attachmentId) {
    // The lookup has two steps: the id indexes the shared id table, and the entry found there
    // indexes this instance's attachments. The handle must already have been resolved by the
    // caller, because `object` is used without a test.
    CModel* object = ModelFromHandle(model);
    CModelShared* shared = object->shared;
    if (shared == nullptr || attachmentId >= shared->m_attachmentIds.Count()) {
        return -1;
    }
    // 0xFFFFFFFF marks an id without a point. With a table of {2, 0xFFFFFFFF, 0} and three
    // attachments, id 0 gives point 2, id 1 gives -1, and id 3 is past the table and gives -1 as
    // well.
    uint32_t point = shared->m_attachmentIds[attachmentId];
    if (point == 0xFFFFFFFFu || point >= complex->m_attachments.Count()) {
        return -1;
    }
    return int32_t(point);
}

// Takes one link off a list: the child's lights are switched off first, while the link still holds
// the child, then the record is deleted, and the link's reference is closed last. `link` is
// dangling afterwards, so callers must not step on from it.
void RemoveLinkRecord(LINKLIST& list, LINKUNIQUE* link) {
    CModelBase* child = nullptr;
    if (link->model != nullptr && IModelDerefHandle(link->model, &child) && child != nullptr && child->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(child);
        for (uint32_t i = 0; i < c->m_lights.Count(); ++i) {
            // The light function is reached through a pointer that may be null, so it is tested
            // before the call. Only the child's own lights are touched, not those of models linked
            // below it.
            if (c->m_lights[i] != nullptr && GxuLightEnableSet != nullptr) {
                GxuLightEnableSet(c->m_lights[i], 0);
            }
        }
    }
    // The handle is moved out of the record before deletion, so the node goes away holding no
    // model and the reference is given up by the HandleClose below.
    HMODEL__* held = link->model;
    link->model = nullptr;
    list.DeleteNode(link);
    if (held != nullptr) {
        HandleClose(H(held));
    }
}

/// Whether `target` is `root` or one of the models linked below it, or the
/// links below `root` reach deeper than a walk goes (`level` counts from the
/// model that would carry `root`).
bool LinkReaches(const CModel* root, const CModel* target, uint32_t level) {
    // The depth limit answers true as well, so the caller refuses a chain that is too deep just as
    // it refuses a loop. If A is to carry B, and B carries C, which carries A, the walk tests B at
    // level 1, C at level 2 and finds A at level 3.
    if (root == target || level > MODEL_MAX_LINK_DEPTH) {
        return true;
    }
    // A model that has not loaded counts as having no links. Links recorded for it meanwhile go
    // through ModelAddLink again when they are replayed, and so through this test.
    if (root == nullptr || root->state != CMODEL_LOADED || root->data == nullptr || !root->data->IsComplex()) {
        return false;
    }
    const auto* complex = static_cast<const CModelComplex*>(root->data);
    for (uint32_t i = 0; i < complex->m_attachments.Count(); ++i) {
        const LINKLIST& list = complex->m_attachments[i];
        for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
            // The walk is depth first through every attachment point, and the first hit ends it.
            if (link->model != nullptr && LinkReaches(ModelFromHandle(link->model), target, level + 1)) {
                return true;
            }
        }
    }
    return false;
}

// The slots are read in the order in which ModelAddLink hands its arguments to ModelDerefRecord:
// id, child handle, scale. Changing one side means changing the other. The result is dropped, so a
// link refused at replay is not reported to the original caller.
void ReplayAddLink(HMODEL__* m, const CModelModArg* a) {
    ModelAddLink(m, a[0].u, reinterpret_cast<HMODEL__*>(a[1].h), a[2].f);
}

void ReplayRemoveLink(HMODEL__* m, const CModelModArg* a) {
    ModelRemoveLink(m, a[0].u, reinterpret_cast<HMODEL__*>(a[1].h));
}

// Only the attachment id was recorded, in slot 0.
void ReplayClearLink(HMODEL__* m, const CModelModArg* a) { ModelClearLink(m, a[0].u); }

void ReplayClearAllLinks(HMODEL__* m, const CModelModArg*) { ModelClearAllLinks(m); }

/// The loaded complex model's list at the point of an id, or null.
LINKLIST* LoadedPointList(HMODEL__* model, uint32_t attachmentId) {
    // Uses ModelDeref, which takes no command, so a query leaves nothing to replay. Null covers a
    // loading model, a simple model and an unknown id alike; callers cannot tell them apart.
    CModelBase* data;
    if (ModelDeref(model, &data) != MODELREF_LOADED || !data->IsComplex()) {
        return nullptr;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    int32_t point = LinkPoint(model, complex, attachmentId);
    return point < 0 ? nullptr : &complex->m_attachments[uint32_t(point)];
}

// The channels were recorded as ints and are narrowed back to bytes here; slot 3 is the `links`
// flag.
void ReplayVertexColor(HMODEL__* m, const CModelModArg* a) {
    ModelSetVertexColor(m, uint8_t(a[0].u), uint8_t(a[1].u), uint8_t(a[2].u), a[3].b);
}

// The alpha was recorded as a byte and returns to the 0..1 range here: 51 becomes 0.2. The blend
// mode was already raised to its minimum before recording, so the setter's own test leaves it
// unchanged.
void ReplayVertexAlpha(HMODEL__* m, const CModelModArg* a) {
    ModelSetVertexAlpha(m, float(uint8_t(a[0].u)) / 255.0f, int32_t(a[1].u), a[2].b);
}

// One view of the colour and material arrays for both model kinds, so the setters and getters
// below need only one loop. The pointers are borrowed from the model and hold only while its
// arrays are not resized.
struct CGeosetRefs {
    CGeosetColor* colors = nullptr;
    uint32_t numColors = 0;
    HMATERIAL__** materials = nullptr;
    uint32_t numMaterials = 0;
};

CGeosetRefs Refs(CModelBase* data) {
    CGeosetRefs r;
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        // An empty array yields null with a count of 0; users must go by the count before reading
        // the pointer.
        r.colors = c->m_geosetColors.Count() ? c->m_geosetColors.Ptr() : nullptr;
        r.numColors = c->m_geosetColors.Count();
        r.materials = c->m_materials.Count() ? c->m_materials.Ptr() : nullptr;
        r.numMaterials = c->m_materials.Count();
    } else {
        CModelSimple* s = static_cast<CModelSimple*>(data);
        r.colors = s->m_geosetColors.Ptr();
        r.numColors = s->m_geosetColors.Count();
        r.materials = s->m_materials.Ptr();
        r.numMaterials = s->m_materials.Count();
    }
    return r;
}

/// The shared or composite geoset of colour record i.
const CGeosetShared* GeosetOf(CModelBase* data, CModelShared* shared, uint32_t i) {
    // Colour records run over the shared geosets first and then over a complex model's own ones.
    // With 3 shared geosets, record 1 is shared geoset 1 and record 4 is instance geoset 1. A
    // record past both ranges has no geoset and gives null.
    if (i < shared->m_numGeosets) {
        return &shared->m_geosets[i];
    }
    if (data->IsComplex()) {
        CModelComplex* c = static_cast<CModelComplex*>(data);
        uint32_t j = i - shared->m_numGeosets;
        if (j < c->m_instanceGeosets.Count()) {
            return &c->m_instanceGeosets[j];
        }
    }
    return nullptr;
}

// Scales 0..1 to a byte by cutting off the fraction: 0.5 gives 127.5 and so 127, and 1.0 gives
// 255.
uint8_t AlphaByte(float v) {
    float x = v * 255.0f;
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // ends up as 0 along with zero and negative values.
    if (!(x > 0.0f)) {
        return 0;
    }
    // The upper bound comes before the cast because converting a float outside the byte's range is
    // undefined.
    return x > 255.999f ? 255 : uint8_t(x);
}

// Carries the colour through the untyped context pointer of ModelForEachLink. It lives on the
// setter's stack, so the callback must not keep the pointer.
struct CColorArgs {
    uint8_t r, g, b;
};

// Passes `links` as 1, so each child hands the colour on to its own links and the whole tree is
// reached by recursion. A child that is still loading records the command for itself.
void ColorLink(HMODEL__* child, void* ctx) {
    CColorArgs* a = static_cast<CColorArgs*>(ctx);
    ModelSetVertexColor(child, a->r, a->g, a->b, 1);
}

// The context for AlphaLink, with the same stack lifetime as CColorArgs.
struct CAlphaArgs {
    float alpha;
    int32_t blend;
};

// Recurses through ModelSetVertexAlpha in the way ColorLink does for the colour.
void AlphaLink(HMODEL__* child, void* ctx) {
    CAlphaArgs* a = static_cast<CAlphaArgs*>(ctx);
    ModelSetVertexAlpha(child, a->alpha, a->blend, 1);
}

}  // namespace

// Hangs `linked` on an attachment point. A null child, a zero scale or a model linked to itself is
// an argument error. The result is 1 when the link was made or recorded for later, and 0 when it
// was refused.
int ModelAddLink(HMODEL__* model, uint32_t attachmentId, HMODEL__* linked, float scale) {
    if (model != nullptr &&
        (linked == nullptr || !CMath::fnotequal_(scale, 0.0f) || HandleObjectCompare(H(model), H(linked)) == 0)) {
        QErrArgFatal("ModelMisc", __LINE__,
                     linked == nullptr                 ? "childptr"
                     : !CMath::fnotequal_(scale, 0.0f) ? "CMath::fnotequal_(scale,0.0f)"
                                                       : "HandleObjectCompare(parent,child) != 0");
        return 0;
    }
    CModelBase* data;
    // While the parent loads, the request is recorded and 1 is returned at once. The tests for a
    // complex model, a known point and a loop then run only at replay.
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_ADD_LINK, attachmentId, H(linked), double(scale));
        ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    if (!data->IsComplex()) {
        return 0;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    int32_t point = LinkPoint(model, complex, attachmentId);
    if (point < 0) {
        return 0;
    }
    // A model never carries itself, however many links lie between.
    if (LinkReaches(ModelFromHandle(linked), ModelFromHandle(model), 1)) {
        // Both a loop and a chain deeper than MODEL_MAX_LINK_DEPTH end here, before anything has
        // been added to the list.
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    LINKLIST& list = complex->m_attachments[uint32_t(point)];
    LINKUNIQUE* link = list.NewNode(LINK_BEFORE, 0, QMEM_ZERO);
    // The link holds a reference of its own, so the caller may close its handle afterwards.
    // RemoveLinkRecord gives this reference back.
    link->model = reinterpret_cast<HMODEL__*>(HandleDuplicate(H(linked)));
    link->scale = scale;
    // The child lights itself as its parent does.
    ModelSetLightSelectCallback(linked, reinterpret_cast<void*>(data->m_lightSelectCallback), data->m_lightSelectParam,
                                1);
    return 1;
}

// Takes one link to `linked` off the point. The result is 1 for a valid point even when no link
// matched, and also when the request was only recorded.
int ModelRemoveLink(HMODEL__* model, uint32_t attachmentId, HMODEL__* linked) {
    CModelBase* data;
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_REMOVE_LINK, attachmentId, H(linked));
        ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    if (!data->IsComplex()) {
        return 0;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    int32_t point = LinkPoint(model, complex, attachmentId);
    if (point < 0) {
        return 0;
    }
    LINKLIST& list = complex->m_attachments[uint32_t(point)];
    for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
        // Compares the objects behind the handles rather than the handle values, so another handle
        // to the same model matches too.
        if (HandleObject(H(link->model)) == HandleObject(H(linked))) {
            RemoveLinkRecord(list, link);
            // Stopping is required, since the loop's step would read the deleted record. It also
            // means that a model linked twice at this point keeps its second link.
            break;
        }
    }
    return 1;
}

// Empties one attachment point; a point that is already empty still gives 1.
int ModelClearLink(HMODEL__* model, uint32_t attachmentId) {
    CModelBase* data;
    if (ModelRef ref = ModelDerefRecord(model, &data, MODQ_CLEAR_LINK, attachmentId); ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    if (!data->IsComplex()) {
        return 0;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    int32_t point = LinkPoint(model, complex, attachmentId);
    if (point < 0) {
        return 0;
    }
    LINKLIST& list = complex->m_attachments[uint32_t(point)];
    // The head is fetched anew each time because RemoveLinkRecord deletes the record, which leaves
    // no valid node to advance from.
    while (LINKUNIQUE* link = list.Head()) {
        RemoveLinkRecord(list, link);
    }
    return 1;
}

// Goes through the attachments directly, without the id table, so points that no id leads to are
// emptied as well.
void ModelClearAllLinks(HMODEL__* model) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_CLEAR_ALL_LINKS) != MODELREF_LOADED || !data->IsComplex()) {
        return;
    }
    CModelComplex* complex = static_cast<CModelComplex*>(data);
    for (uint32_t i = 0; i < complex->m_attachments.Count(); ++i) {
        LINKLIST& list = complex->m_attachments[i];
        while (LINKUNIQUE* link = list.Head()) {
            RemoveLinkRecord(list, link);
        }
    }
}

// `entriesInOut` gives the room in `modelList` on entry and the number of handles stored on
// return. With room for 2 and three links at the point, two are stored and the third is not
// reported. An existing point without links gives 1 and a count of 0.
int ModelGetLinkPoint(HMODEL__* model, uint32_t attachmentId, HMODEL__** modelList, uint32_t* entriesInOut) {
    // The order of the tests matters: `entriesInOut` is checked for null before it is read. The
    // string chosen names the failed condition in the error.
    const char* missing = modelList == nullptr      ? "modelList"
                          : entriesInOut == nullptr ? "entriesInOut"
                          : *entriesInOut == 0      ? "*entriesInOut > 0"
                                                    : nullptr;
    QARGCHECK(missing == nullptr, "ModelMisc", __LINE__, missing, 0);
    LINKLIST* list = model != nullptr ? LoadedPointList(model, attachmentId) : nullptr;
    if (list == nullptr) {
        *entriesInOut = 0;
        return 0;
    }
    uint32_t stored = 0;
    for (LINKUNIQUE* link = list->Head(); link != nullptr && stored < *entriesInOut; link = list->Next(link)) {
        // Every handle stored carries a new reference, which the caller has to close.
        modelList[stored++] = reinterpret_cast<HMODEL__*>(HandleDuplicate(H(link->model)));
    }
    *entriesInOut = stored;
    return 1;
}

// Looks only at the id table. ModelAddLink asks for more, namely a complex model and an index
// within its attachments, so a 1 here is no promise that a link will be accepted.
int ModelHasLinkPoint(HMODEL__* model, uint32_t attachmentId) {
    CModelBase* data;
    if (ModelDeref(model, &data) != MODELREF_LOADED) {
        return 0;
    }
    CModelShared* shared = ModelFromHandle(model)->shared;
    return shared != nullptr && attachmentId < shared->m_attachmentIds.Count() &&
                   shared->m_attachmentIds[attachmentId] != 0xFFFFFFFFu
               ? 1
               : 0;
}

// The count is zeroed before the lookup, so it is defined on both results: 0 with a count of 0
// means no such point or a model that is not loaded, while 1 with a count of 0 means an empty
// point.
int ModelGetNumLinkedAtPoint(HMODEL__* model, uint32_t attachmentId, uint32_t* numLinked) {
    QARGCHECK(numLinked != nullptr, "ModelMisc", __LINE__, "numLinked", 0);
    *numLinked = 0;
    LINKLIST* list = model != nullptr ? LoadedPointList(model, attachmentId) : nullptr;
    if (list == nullptr) {
        return 0;
    }
    for (LINKUNIQUE* link = list->Head(); link != nullptr; link = list->Next(link)) {
        ++*numLinked;
    }
    return 1;
}

// Writes the colour to each record that has a geoset, then to the linked models when `links` is
// set. While the model loads, the call is recorded instead.
void ModelSetVertexColor(HMODEL__* model, uint8_t red, uint8_t green, uint8_t blue, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_VERTEX_COLOR, int(red), int(green), int(blue), links) !=
        MODELREF_LOADED) {
        return;
    }
    CModelShared* shared = ModelFromHandle(model)->shared;
    CGeosetRefs r = Refs(data);
    for (uint32_t i = 0; i < r.numColors; ++i) {
        const CGeosetShared* g = GeosetOf(data, shared, i);
        if (g == nullptr) {
            continue;
        }
        // The material index comes from the geoset and is checked against this model's materials
        // before it is used as a slot.
        if (g->materialId < r.numMaterials) {
            MaterialMakeUnique(&r.materials[g->materialId]);
        }
        // Red, green and blue only; the alpha is kept apart in `m_vertexAlpha`, which
        // ModelSetVertexAlpha writes.
        r.colors[i].m_vertexColor.r(red);
        r.colors[i].m_vertexColor.g(green);
        r.colors[i].m_vertexColor.b(blue);
    }
    if (links && data->IsComplex()) {
        CColorArgs a{red, green, blue};
        ModelForEachLink(data, true, ColorLink, &a);
    }
}

/// Alpha in 0..1 (kept as a byte); layers that do not blend take `blend`
/// while the geoset is not opaque, and their file modes back once it is.
void ModelSetVertexAlpha(HMODEL__* model, float alpha, int32_t blend, int links) {
    // Modes below GxBlend_Alpha are raised to it, so the mode given to a translucent geoset's
    // layers is never one of those the loop below treats as not blending.
    if (blend < GxBlend_Alpha) {
        blend = GxBlend_Alpha;
    }
    // NaN fails the comparison with itself and becomes 0 before the clamp. The byte is made before
    // the model is looked up, so immediate and recorded calls start from the same value: 0.5
    // becomes 127 and is then applied as about 0.498.
    uint8_t byte = AlphaByte(CMath::clamp_(alpha == alpha ? alpha : 0.0f, 0.0f, 1.0f));
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_VERTEX_ALPHA, int(byte), uint32_t(blend), links) != MODELREF_LOADED) {
        return;
    }
    float value = float(byte) / 255.0f;
    CModelShared* shared = ModelFromHandle(model)->shared;
    CGeosetRefs r = Refs(data);
    for (uint32_t i = 0; i < r.numColors; ++i) {
        CGeosetColor& c = r.colors[i];
        // A geoset that already has this alpha is skipped entirely, layers included, so a call
        // that changes only `blend` does not reach it.
        if (CMath::fequal8_(value, c.m_vertexAlpha)) {
            continue;
        }
        c.m_vertexAlpha = value;
        // The drawn alpha is the product of the set alpha and the animated one: 1.0 with an
        // animated 0.5 gives 127. The layer choice below goes by this product, so a geoset can
        // blend although its vertex alpha is 1.
        c.m_color.a(AlphaByte(c.m_vertexAlpha * c.m_animAlpha));
        const CGeosetShared* g = GeosetOf(data, shared, i);
        if (g == nullptr || g->materialId >= r.numMaterials) {
            continue;
        }
        // The layers are about to be edited, so the material must belong to this model alone;
        // otherwise the change would show on others using it.
        CMaterial* mat = MaterialMakeUnique(&r.materials[g->materialId]);
        CMaterialShared* ms = mat != nullptr ? mat->Shared() : nullptr;
        if (mat == nullptr || ms == nullptr) {
            continue;
        }
        for (uint32_t l = 0; l < mat->m_layers.Count(); ++l) {
            CTexLayer& layer = mat->m_layers[l];
            if (c.m_color.a() < 255) {
                // Layers that already blend keep their mode. A layer switched by an earlier call
                // counts as blending too, so it holds the first mode it was given until the geoset
                // is opaque again.
                if (int32_t(layer.m_blendMode) < GxBlend_Alpha) {
                    layer.m_blendMode = uint32_t(blend);
                }
            } else if (l < ms->m_layers.Count()) {
                // The shared material still holds the modes from the file, since only the
                // instance's layers are changed above. A layer without a shared counterpart keeps
                // what it has.
                layer.m_blendMode = ms->m_layers[l].m_blendMode;
            }
        }
    }
    if (links && data->IsComplex()) {
        // The children get the value already reduced to a byte step, not the caller's original
        // alpha.
        CAlphaArgs a{value, blend};
        ModelForEachLink(data, true, AlphaLink, &a);
    }
}

/// The first geoset's vertex alpha as a byte; 255 while loading or
/// without geosets.
uint32_t ModelGetVertexAlpha(HMODEL__* model) {
    // ModelSetVertexAlpha writes the same alpha to all colour records, so the first one is enough
    // to answer for the model.
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr) {
        return 255;
    }
    CGeosetRefs r = Refs(data);
    if (r.numColors == 0) {
        return 255;
    }
    // The fraction is cut off and the range held to 0..255; a NaN fails the first comparison and
    // gives 0.
    float v = r.colors[0].m_vertexAlpha * 255.0f;
    return v > 0.0f ? uint32_t(v < 255.0f ? v : 255.0f) : 0;
}

/// The first geoset's vertex colour as 0xAARRGGBB with the alpha 0xFF;
/// white while loading or without geosets.
uint32_t ModelGetVertexColor(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr) {
        return 0xFFFFFFFFu;
    }
    CGeosetRefs r = Refs(data);
    if (r.numColors == 0) {
        return 0xFFFFFFFFu;
    }
    // Red 0x12, green 0x34 and blue 0x56 come back as 0xFF123456. The fixed 0xFF is not the
    // model's alpha; ModelGetVertexAlpha returns that.
    const auto& c = r.colors[0].m_vertexColor;
    return 0xFF000000u | (uint32_t(c.r()) << 16) | (uint32_t(c.g()) << 8) | uint32_t(c.b());
}

// Matches `selectionGroup`, not the position in the array, so several geosets may share an id.
// Only the shared geosets are searched, not a complex model's instance geosets.
int ModelHasGeoset(HMODEL__* model, uint32_t geosetId) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &data, &shared) || data == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < shared->m_numGeosets; ++i) {
        if (shared->m_geosets[i].selectionGroup == geosetId) {
            return 1;
        }
    }
    return 0;
}

// Declared here because the definition stands further down, next to the light callback's own
// replay.
void ModelLightsInstallReplays();

// Pairs each recorded command with the function that unpacks it. It must run before any of these
// commands is replayed, and a new recorded command in this file needs its entry here or in
// ModelLightsInstallReplays.
void ModelLinksInstallReplays() {
    ModelLightsInstallReplays();
    ModelCommandSetReplay(MODQ_ADD_LINK, ReplayAddLink);
    ModelCommandSetReplay(MODQ_REMOVE_LINK, ReplayRemoveLink);
    ModelCommandSetReplay(MODQ_CLEAR_LINK, ReplayClearLink);
    ModelCommandSetReplay(MODQ_CLEAR_ALL_LINKS, ReplayClearAllLinks);
    ModelCommandSetReplay(MODQ_SET_VERTEX_COLOR, ReplayVertexColor);
    ModelCommandSetReplay(MODQ_SET_VERTEX_ALPHA, ReplayVertexAlpha);
}

namespace {

// Custom geoset ids are handed out once and never reused, so an id stays
// valid (or unknown) whatever else is removed.
int32_t s_nextCustomGeosetId = 0;

int32_t NextCustomGeosetId() {
    int32_t id = s_nextCustomGeosetId;
    // After INT32_MAX the count starts again at 0, which avoids signed overflow and keeps ids from
    // going negative; -1 is the value ModelCustGeosetAdd gives for no geoset.
    s_nextCustomGeosetId = id == INT32_MAX ? 0 : id + 1;
    return id;
}

/// The live record of an id, or null.
CCustomGeoset* FindCustomGeoset(CModelBase* data, int32_t id, uint32_t* index) {
    // Catches the -1 of a failed add before any record is looked at. `index` is written only when
    // a record is found.
    if (id < 0) {
        return nullptr;
    }
    if (data->IsComplex()) {
        TQGrowableArray<CCustomGeoset>& list = static_cast<CModelComplex*>(data)->m_custGeosets;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            // A record counts as live only while it has a callback, so an id left in an unused
            // record does not match.
            if (list[i].m_id == id && list[i].m_callback != nullptr) {
                *index = i;
                return &list[i];
            }
        }
        return nullptr;
    }
    CModelSimple* s = static_cast<CModelSimple*>(data);
    // A simple model has a single slot, which stays in the array after removal. The count alone
    // therefore does not tell whether it is in use; the callback does.
    if (s->m_custGeosets.Count() != 0 && s->m_custGeosets[0].m_id == id && s->m_custGeosets[0].m_callback != nullptr) {
        *index = 0;
        return &s->m_custGeosets[0];
    }
    return nullptr;
}

}  // namespace

/// A geoset drawn by a callback, on a loaded model only: a model still
/// loading gets nothing and the caller's id is left as it was, so callers
/// that need the id (weapon trails) learn that there is none.
int ModelCustGeosetAdd(HMODEL__* model, const C3Vector& position, CUSTGEOSETCALLBACK callback, void* userData,
                       int32_t* id) {
    CModelBase* data;
    ModelRef ref = ModelDeref(model, &data);
    if (ref == MODELREF_LOADING) {
        return 0;
    }
    // From here on a failure reports -1, and success overwrites it at the end.
    if (id != nullptr) {
        *id = -1;
    }
    if (ref != MODELREF_LOADED || callback == nullptr) {
        return 0;
    }
    CCustomGeoset* g = nullptr;
    if (data->IsComplex()) {
        // The record lives in a growable array, so its address may change with a later add. It is
        // filled at once, and callers get the id rather than the pointer.
        g = static_cast<CModelComplex*>(data)->m_custGeosets.New();
    } else {
        CModelSimple* s = static_cast<CModelSimple*>(data);
        if (s->m_custGeosets.Count() != 0 && s->m_custGeosets[0].m_callback != nullptr) {
            return 0;  // the one slot of a simple model is taken
        }
        // The slot is created on first use and reused after a removal.
        if (s->m_custGeosets.Count() == 0) {
            s->m_custGeosets.SetCount(1);
        }
        g = &s->m_custGeosets[0];
    }
    if (g == nullptr) {
        return 0;
    }
    g->m_position = position;
    g->m_callback = callback;
    g->m_userData = userData;
    // The id is drawn only once a slot is secured, so refused calls use none up.
    g->m_id = NextCustomGeosetId();
    if (id != nullptr) {
        *id = g->m_id;
    }
    return 1;
}

/// Moves a custom geoset of a loaded model; 1 when it exists.
int ModelCustGeosetMove(HMODEL__* model, int32_t id, const C3Vector& position) {
    CModelBase* data;
    if (ModelDeref(model, &data) != MODELREF_LOADED) {
        return 0;
    }
    // Required by FindCustomGeoset but not used for a move; only the removal needs the position.
    uint32_t index = 0;
    CCustomGeoset* g = FindCustomGeoset(data, id, &index);
    if (g == nullptr) {
        return 0;
    }
    g->m_position = position;
    return 1;
}

/// Removes a custom geoset of a loaded model; the others keep their ids.
int ModelCustGeosetRemove(HMODEL__* model, int32_t id) {
    CModelBase* data;
    if (ModelDeref(model, &data) != MODELREF_LOADED) {
        return 0;
    }
    uint32_t index = 0;
    if (FindCustomGeoset(data, id, &index) == nullptr) {
        return 0;
    }
    if (data->IsComplex()) {
        TQGrowableArray<CCustomGeoset>& list = static_cast<CModelComplex*>(data)->m_custGeosets;
        // The later records shift down by one, which keeps their order: removing id 5 from 4, 5, 6
        // leaves 4, 6. Positions change, so a custom geoset must be addressed by its id.
        for (uint32_t k = index + 1; k < list.Count(); ++k) {
            list[k - 1] = list[k];
        }
        list.SetCount(list.Count() - 1);
    } else {
        // The slot is reset rather than removed. A null callback is what ModelCustGeosetAdd takes
        // as free, so a default CCustomGeoset has to carry one.
        static_cast<CModelSimple*>(data)->m_custGeosets[0] = CCustomGeoset();
    }
    return 1;
}

// The box is copied from the shared data, so linked models and custom geosets do not enlarge it.
// On failure `box` is left as it was.
int ModelGetExtents(HMODEL__* model, CAaBox* box) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (box == nullptr || !IModelDerefHandle(model, &data, &shared) || data == nullptr) {
        return 0;
    }
    *box = CAaBox(shared->m_bounds.m_min, shared->m_bounds.m_max);
    return 1;
}

namespace {

// The context for LightSelectLink, on the setter's stack during the walk over the links.
struct CLightSelectArgs {
    LIGHTSELECTCALLBACK callback;
    void* param;
};

// Goes back into the setter with `links` as 1, which carries the callback down to the links of the
// child.
void LightSelectLink(HMODEL__* child, void* ctx) {
    CLightSelectArgs* a = static_cast<CLightSelectArgs*>(ctx);
    ModelSetLightSelectCallback(child, reinterpret_cast<void*>(a->callback), a->param, 1);
}

// Slots 0 to 2 hold callback, parameter and `links` flag, in the order the setter records them.
void ReplayLightSelect(HMODEL__* m, const CModelModArg* a) { ModelSetLightSelectCallback(m, a[0].p, a[1].p, a[2].b); }

}  // namespace

/// The callback that selects the lights a model's geosets draw with.
void ModelSetLightSelectCallback(HMODEL__* model, void* callback, void* param, int links) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SET_LIGHT_SELECT_CALLBACK, callback, param, links) != MODELREF_LOADED) {
        return;
    }
    // The parameter is stored as a bare pointer with no reference taken, so it must stay valid for
    // as long as the callback may be called with it. A null callback is accepted and is passed
    // down like any other.
    data->m_lightSelectCallback = reinterpret_cast<LIGHTSELECTCALLBACK>(callback);
    data->m_lightSelectParam = param;
    // This reaches the models linked now; one linked later receives the pair from ModelAddLink,
    // which replaces whatever callback it had.
    if (links && data->IsComplex()) {
        CLightSelectArgs a{data->m_lightSelectCallback, param};
        ModelForEachLink(data, true, LightSelectLink, &a);
    }
}

void ModelLightsInstallReplays() { ModelCommandSetReplay(MODQ_SET_LIGHT_SELECT_CALLBACK, ReplayLightSelect); }

// On 0 neither output is written. A result of 1 can still come with a null callback, when none has
// been set.
int ModelGetLightSelectCallback(HMODEL__* model, void** callback, void** param) {
    CModelBase* data;
    if (ModelDeref(model, &data) != MODELREF_LOADED || callback == nullptr || param == nullptr) {
        return 0;
    }
    *callback = reinterpret_cast<void*>(data->m_lightSelectCallback);
    *param = data->m_lightSelectParam;
    return 1;
}

// Not recorded: a call on a model still loading has no effect and must be repeated once it is
// loaded. Linked models are not touched.
void ModelEnableLights(HMODEL__* model, int enable) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || !data->IsComplex()) {
        return;
    }
    CModelComplex* c = static_cast<CModelComplex*>(data);
    for (uint32_t i = 0; i < c->m_lights.Count(); ++i) {
        if (c->m_lights[i] != nullptr && GxuLightEnableSet != nullptr) {
            GxuLightEnableSet(c->m_lights[i], enable);
        }
    }
}

// Counts the slots, including ones that hold no light, so ModelGetLight can return null for an
// index below this number.
uint32_t ModelGetNumLights(HMODEL__* model) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || !data->IsComplex()) {
        return 0;
    }
    return static_cast<CModelComplex*>(data)->m_lights.Count();
}

/// A light of a loaded complex model, locked for the caller, who unlocks it
/// (GxuLightUnlock); null while loading, for an index past the count and
/// for a simple model (last error 87), which has no lights.
CGxLight* ModelGetLight(HMODEL__* model, uint32_t index) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr) {
        return nullptr;
    }
    if (!data->IsComplex()) {
        QErrSetLastError(QERR_INVALID_PARAM);
        return nullptr;
    }
    CModelComplex* c = static_cast<CModelComplex*>(data);
    // An empty slot or an unset lock function also gives null, without setting the last error as
    // the simple model case does.
    if (index >= c->m_lights.Count() || c->m_lights[index] == nullptr || GxuLightLock == nullptr) {
        return nullptr;
    }
    return GxuLightLock(c->m_lights[index]);
}

/// The camera of an id (through the id table when the model has one), with
/// a reference of the caller's own; null when there is none.
HCAMERA__* ModelGetCamera(HMODEL__* model, uint32_t cameraId) {
    CModelBase* data = nullptr;
    if (!IModelDerefHandle(model, &data) || data == nullptr || !data->IsComplex()) {
        return nullptr;
    }
    CModelComplex* c = static_cast<CModelComplex*>(data);
    uint32_t index = cameraId;
    // With an id table of {1, 0xFFFFFFFF, 0}, id 0 leads to camera 1 and id 1 to none. Without a
    // table the id is itself the index.
    if (c->m_cameraOrder.Count() != 0) {
        if (cameraId >= c->m_cameraOrder.Count() || c->m_cameraOrder[cameraId] == 0xFFFFFFFFu) {
            return nullptr;
        }
        index = c->m_cameraOrder[cameraId];
    }
    // Checked after the table so that both an index read from it and a plain id are held to the
    // cameras present.
    if (index >= c->m_cameras.Count()) {
        return nullptr;
    }
    return reinterpret_cast<HCAMERA__*>(HandleDuplicate(H(c->m_cameras[index])));
}
