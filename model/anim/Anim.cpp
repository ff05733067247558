// The animation data's queries and the instance's status bookkeeping.

#include "model/anim/Anim.h"

/// True when anything of the data changes over time; the tests run in a
/// fixed order and stop at the first hit.
bool CAnimData::Animates() const {
    for (uint32_t i = 0; i < geosets.Count(); ++i) {
        if (geosets[i].alpha.TotalKeys() || geosets[i].color.TotalKeys()) {
            return true;
        }
    }
    for (uint32_t i = 0; i < texAnims.Count(); ++i) {
        const CAnimTransform& t = texAnims[i];
        if (t.translation.TotalKeys() || t.rotation.TotalKeys() || t.scaling.TotalKeys()) {
            return true;
        }
    }
    for (uint32_t i = 0; i < helpers.Count(); ++i) {
        if (helpers[i].HasTransformKeys() || (helpers[i].flags & 0x3F)) {
            return true;
        }
    }
    for (uint32_t i = 0; i < bones.Count(); ++i) {
        if (bones[i].HasTransformKeys() || (bones[i].flags & 0x3F)) {
            return true;
        }
    }
    if (lights.Count() || modelObjs.Count() || emitters.Count() || ribbons.Count()) {
        return true;
    }
    for (uint32_t i = 0; i < cameras.Count(); ++i) {
        const CAnimCameraObj& c = cameras[i];
        if (c.visibility.TotalKeys() || c.translation.TotalKeys() || c.roll.TotalKeys() ||
            c.targetTranslation.TotalKeys()) {
            return true;
        }
    }
    for (uint32_t i = 0; i < events.Count(); ++i) {
        const CAnimEventObj& e = events[i];
        if (e.HasTransformKeys() || (e.flags & 0x3F) || e.eventTrack.TotalKeys()) {
            return true;
        }
    }
    for (uint32_t i = 0; i < matLayers.Count(); ++i) {
        if (matLayers[i].alpha.TotalKeys() || matLayers[i].textureId.TotalKeys()) {
            return true;
        }
    }
    return false;
}

/// True when some bone has transform keys or hierarchy flags.
bool CAnimData::Moves() const {
    for (uint32_t i = 0; i < bones.Count(); ++i) {
        if (bones[i].HasTransformKeys() || (bones[i].flags & 0x3F)) {
            return true;
        }
    }
    return false;
}

/// Releases the instance's reference to its data.
CAnim::~CAnim() {
    if (shared != nullptr) {
        HandleClose(shared);
        shared = nullptr;
    }
}

/// Each status entry points at the typed record of its object (also after
/// a copy, whose pointers still name the source's records). An entry whose
/// object is missing or of an unknown kind stays null.
void CAnim::ResolveStatusPtrs() {
    CAnimData* data = Data();
    if (data == nullptr) {
        return;
    }
    uint32_t count = data->obj.Count() < status.Count() ? data->obj.Count() : status.Count();
    for (uint32_t i = 0; i < count; ++i) {
        const CAnimObj* o = data->obj[i];
        CAnimObjStatus* s = nullptr;
        if (o != nullptr) {
            uint32_t k = o->splitIndex;
            switch (o->type) {
                case OBJ_TYPE_HELPER: s = k < helperStatus.Count() ? &helperStatus[k] : nullptr; break;
                case OBJ_TYPE_LIGHT: s = k < lightStatus.Count() ? &lightStatus[k] : nullptr; break;
                case OBJ_TYPE_MODEL: s = k < modelStatus.Count() ? &modelStatus[k] : nullptr; break;
                case OBJ_TYPE_BONE: s = k < boneStatus.Count() ? &boneStatus[k] : nullptr; break;
                case OBJ_TYPE_EMITTER2: s = k < emitterStatus.Count() ? &emitterStatus[k] : nullptr; break;
                case OBJ_TYPE_RIBBON: s = k < ribbonStatus.Count() ? &ribbonStatus[k] : nullptr; break;
                case OBJ_TYPE_EVENT: s = k < eventStatus.Count() ? &eventStatus[k] : nullptr; break;
                default: break;
            }
        }
        status[i] = s;
    }
}

HANIM__* AnimHandleCreate(CAnim* anim) { return reinterpret_cast<HANIM__*>(HandleCreate(anim, "HANIM")); }

/// The flags byte of the instance's data.
uint8_t AnimGetFlags(HANIM__* anim) {
    CAnim* unique = AnimFromHandle(anim);
    QASSERT(unique);
    CAnimData* shared = unique->Data();
    QASSERT(shared);
    return shared->flags;
}

bool AnimResolve(HANIM__* anim, CAnim** unique, CAnimData** shared) {
    *unique = AnimFromHandle(anim);
    *shared = *unique != nullptr ? (*unique)->Data() : nullptr;
    if (*unique == nullptr || *shared == nullptr) {
        QErrArgFatal(__FILE__, __LINE__, *unique == nullptr ? "unique" : "shared");
        return false;
    }
    return true;
}
