// Lights and attachment points of complex models.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// The three colour bytes of a light colour from text-order components,
// keeping the colour's top byte.
bool SetColorBytes(CImVector& color, const C3Color& c) {
    // The first component lands in the low byte and the third in bits 16 to 23, so bytes {255, 0,
    // 0} turn 0x80123456 into 0x800000FF.
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        // A component that does not convert ends the call before color.value is written, so a
        // failed call leaves the old colour whole.
        if (!ModelFloatToByte(c.c[i] * 255.0f, &bytes[i])) {
            return false;
        }
    }
    color.value = (color.value & 0xFF000000u) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[0];
    return true;
}

// One light in the light list; false when a colour is out of range.
bool CreateGxLight(uint32_t type, const C3Color& color, float intensity, const C3Color& ambColor, float ambIntensity,
                   HGXULIGHT__** out) {
    *out = GxuLightCreate != nullptr ? GxuLightCreate() : nullptr;
    // Only a bad colour counts as failure. With no create function, or no light from it, the slot
    // stays null and the load goes on.
    if (*out == nullptr) {
        return true;
    }
    CGxLight* light = GxuLightLock(*out);
    if (light == nullptr) {
        return true;
    }
    light->m_positional = type == 0 ? 1 : 0;
    // The result is kept rather than returned at once, because the light is locked here and must
    // reach GxuLightUnlock even when a colour fails. A bad direct colour also skips the ambient
    // one.
    bool ok = SetColorBytes(light->m_dirColor, color) && SetColorBytes(light->m_ambColor, ambColor);
    light->m_dirIntensity = intensity;
    light->m_ambIntensity = ambIntensity;
    light->m_isEnabled = 0;
    GxuLightUnlock(*out);
    return ok;
}

// Links the model a record of a model at `depth` names to attachment point
// `list`; a chain of them (or a file that attaches itself) stops at the
// depth limit.
void LinkNamedModel(const char* path, const char* name, uint32_t loadFlags, LINKLIST& list, CStatus* status,
                    uint32_t depth) {
    // An empty path means a point with no model of its own, which is not an error and adds nothing
    // to the status.
    if (path[0] == 0) {
        return;
    }
    // Messages gather here first so that the attachment's name can be put in front of them below.
    // The function returns nothing, so a model that fails to load costs only its link, not the
    // parent's load.
    CStatus local;
    HMODEL__* model = nullptr;
    // A parent at MODEL_MAX_DEPTH - 1 may still create a child, which is given depth
    // MODEL_MAX_DEPTH; a record at that depth is refused here.
    if (depth >= MODEL_MAX_DEPTH) {
        local.Add(STATUS_ERROR, "Attachment %s lies too deep in a chain of attachments\n", path);
    } else if (ModelPathAllowed(path, loadFlags, &local)) {
        const CModelCreate create = {loadFlags, nullptr, 0, nullptr, 0, nullptr, 0};
        model = ModelCreateAt(path, &create, &local, depth + 1);
    }
    if (model != nullptr) {
        LINKUNIQUE* link = new (__FILE__, __LINE__) LINKUNIQUE;
        link->model = model;
        link->scale = 1.0f;
        list.LinkNode(link, LINK_BEFORE, nullptr);
    }
    if (!local.IsEmpty()) {
        status->Add(local.GetHighestSeverity(), "%s:\n", name);
        status->Add(local);
    }
}

// Sizes the points, their states and the id table for `count` points whose
// ids reach `largest`.
bool SizeAttachments(CModelComplex* model, CModelShared* shared, uint32_t count, uint32_t largest, CStatus* status) {
    // Testing before any SetCount bounds the id table to 65536 entries and keeps largest + 1 from
    // wrapping to 0.
    if (largest >= 0x10000) {
        status->Add(STATUS_FATAL, "Attachment id %u is out of range.\n", largest);
        return false;
    }
    model->m_attachments.SetCount(count);
    model->m_attachmentState.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Zero means the point's visibility has not been worked out yet; ModelShowModel fills it
        // in on first need.
        model->m_attachmentState[i] = 0;
    }
    // The table is indexed by id and holds the point's index. Ids 0 and 5 need six entries, and 1
    // to 4 keep 0xFFFFFFFF for "no such point".
    shared->m_attachmentIds.SetCount(largest + 1);
    for (uint32_t i = 0; i <= largest; ++i) {
        shared->m_attachmentIds[i] = 0xFFFFFFFFu;
    }
    return true;
}

}  // namespace

bool MdxReadLights(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("VERS"), QFourCCLE("LITE")}, &record, status)) {
        return false;
    }
    return MdlReadLoadLights(record, model, status);
}

bool MdlReadLoadLights(const MDLDATA& data, CModelComplex* model, CStatus* status) {
    model->m_lights.SetCount(data.m_lights.Count());
    // Every slot is nulled before the first light is made, so a return from the middle of the next
    // loop leaves null in the slots it never reached.
    for (uint32_t i = 0; i < data.m_lights.Count(); ++i) {
        model->m_lights[i] = nullptr;
    }
    for (uint32_t i = 0; i < data.m_lights.Count(); ++i) {
        const MDLLIGHTSECTION& l = data.m_lights[i];
        model->m_lights[i] = nullptr;
        if (!CreateGxLight(l.m_type, l.m_color, l.m_intensity, l.m_ambColor, l.m_ambIntensity, &model->m_lights[i])) {
            status->Add(STATUS_FATAL, "Light colour out of range.\n");
            return false;
        }
    }
    return true;
}

bool MdxReadAttachments(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelComplex* model,
                        CModelShared* shared, CStatus* status, uint32_t depth) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("ATCH")}, &record, status)) {
        return false;
    }
    return MdlReadAttachments(record, loadFlags, model, shared, status, depth);
}

bool MdlReadAttachments(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model, CModelShared* shared,
                        CStatus* status, uint32_t depth) {
    uint32_t count = data.m_attachments.Count();
    if (count == 0) {
        return true;
    }
    // Ids may come in any order and with gaps, so the table size follows from the largest id, not
    // from the count.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        largest = data.m_attachments[i].m_attachmentId > largest ? data.m_attachments[i].m_attachmentId : largest;
    }
    if (!SizeAttachments(model, shared, count, largest, status)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MDLATTACHMENTSECTION& a = data.m_attachments[i];
        // When two records share an id the later one wins: ids {3, 3} leave entry 3 holding 1.
        // Both points still get their own links.
        shared->m_attachmentIds[a.m_attachmentId] = i;
        LinkNamedModel(a.m_path.Str(), a.m_name.Str(), loadFlags, model->m_attachments[i], status, depth);
    }
    return true;
}
