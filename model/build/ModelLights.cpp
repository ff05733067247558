// Lights and attachment points of complex models.

#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// The three colour bytes of a light colour from text-order components,
// keeping the colour's top byte.
bool SetColorBytes(CImVector& color, const C3Color& c) {
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        if (!ModelFloatToByte(c.c[i] * 255.0f, &bytes[i])) {
            return false;
        }
    }
    color.value = (color.value & 0xFF000000u) | (uint32_t(bytes[2]) << 16) |
                  (uint32_t(bytes[1]) << 8) | bytes[0];
    return true;
}

// One light in the light list; false when a colour is out of range.
bool CreateGxLight(uint32_t type, const C3Color& color, float intensity, const C3Color& ambColor,
                   float ambIntensity, HGXULIGHT__** out) {
    *out = GxuLightCreate != nullptr ? GxuLightCreate() : nullptr;
    if (*out == nullptr) {
        return true;
    }
    CGxLight* light = GxuLightLock(*out);
    if (light == nullptr) {
        return true;
    }
    light->m_positional = type == 0 ? 1 : 0;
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
void LinkNamedModel(const char* path, const char* name, uint32_t loadFlags, LINKLIST& list,
                    CStatus* status, uint32_t depth) {
    if (path[0] == 0) {
        return;
    }
    CStatus local;
    HMODEL__* model = nullptr;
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
bool SizeAttachments(CModelComplex* model, CModelShared* shared, uint32_t count, uint32_t largest,
                     CStatus* status) {
    if (largest >= 0x10000) {
        status->Add(STATUS_FATAL, "Attachment id %u is out of range.\n", largest);
        return false;
    }
    model->m_attachments.SetCount(count);
    model->m_attachmentState.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        model->m_attachmentState[i] = 0;
    }
    shared->m_attachmentIds.SetCount(largest + 1);
    for (uint32_t i = 0; i <= largest; ++i) {
        shared->m_attachmentIds[i] = 0xFFFFFFFFu;
    }
    return true;
}

}  // namespace

bool MdxReadLights(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status) {
    uint32_t payload = 0;
    const uint8_t* p = MdxChunk(image, size, QFourCCLE("LITE"), &payload);
    if (p == nullptr) {
        return true;
    }
    uint32_t count = payload >= 4 ? QLoadU32(p) : 0;
    // Each record holds at least its size, a generic part and the fixed data.
    if (payload < 4 || uint64_t(count) * (4 + 96 + 44) > payload - 4) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Light");
        return false;
    }
    model->m_lights.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        model->m_lights[i] = nullptr;  // a damaged record leaves the rest empty
    }
    const uint8_t* at = p + 4;
    const uint8_t* end = p + payload;
    for (uint32_t i = 0; i < count; ++i) {
        model->m_lights[i] = nullptr;
        uint32_t inclusive = uint32_t(end - at) >= 4 ? QLoadU32(at) : 0;
        uint32_t part = uint32_t(end - at) >= 8 ? QLoadU32(at + 4) : 0;
        if (part < 96) part = 96;
        if (inclusive > uint32_t(end - at) || uint64_t(part) + 4 + 44 > inclusive) {
            status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Light");
            return false;
        }
        const uint8_t* f = at + 4 + part;
        auto reversed = [](const uint8_t* q) {
            return C3Color(QLoadF32(q + 8), QLoadF32(q + 4), QLoadF32(q));
        };
        if (!CreateGxLight(QLoadU32(f), reversed(f + 12), QLoadF32(f + 24), reversed(f + 28),
                           QLoadF32(f + 40), &model->m_lights[i])) {
            status->Add(STATUS_FATAL, "Light colour out of range.\n");
            return false;
        }
        at += inclusive;
    }
    if (at != end) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Light");
        return false;
    }
    return true;
}

bool MdlReadLoadLights(const MDLDATA& data, CModelComplex* model, CStatus* status) {
    model->m_lights.SetCount(data.m_lights.Count());
    for (uint32_t i = 0; i < data.m_lights.Count(); ++i) {
        model->m_lights[i] = nullptr;
    }
    for (uint32_t i = 0; i < data.m_lights.Count(); ++i) {
        const MDLLIGHTSECTION& l = data.m_lights[i];
        model->m_lights[i] = nullptr;
        if (!CreateGxLight(l.m_type, l.m_color, l.m_intensity, l.m_ambColor, l.m_ambIntensity,
                           &model->m_lights[i])) {
            status->Add(STATUS_FATAL, "Light colour out of range.\n");
            return false;
        }
    }
    return true;
}

bool MdxReadAttachments(const uint8_t* image, uint32_t size, uint32_t loadFlags,
                        CModelComplex* model, CModelShared* shared, CStatus* status,
                        uint32_t depth) {
    uint32_t payload = 0;
    const uint8_t* p = MdxChunk(image, size, QFourCCLE("ATCH"), &payload);
    if (p == nullptr) {
        return true;
    }
    uint32_t count = payload >= 8 ? QLoadU32(p) : 0;
    if (payload < 8 || uint64_t(count) * (4 + 96 + 265) > payload - 8) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Attachment");
        return false;
    }
    // The table is sized from the largest id the records hold, whatever the
    // header says.
    const uint8_t* end = p + payload;
    uint32_t largest = 0;
    const uint8_t* at = p + 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t inclusive = uint32_t(end - at) >= 4 ? QLoadU32(at) : 0;
        uint32_t part = uint32_t(end - at) >= 8 ? QLoadU32(at + 4) : 0;
        if (part < 96) part = 96;
        if (inclusive > uint32_t(end - at) || uint64_t(part) + 4 + 265 > inclusive) {
            status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Attachment");
            return false;
        }
        uint32_t id = QLoadU32(at + 4 + part);
        largest = id > largest ? id : largest;
        at += inclusive;
    }
    if (at != end) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Attachment");
        return false;
    }
    if (count == 0 || !SizeAttachments(model, shared, count, largest, status)) {
        return count == 0;
    }
    at = p + 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t part = QLoadU32(at + 4) < 96 ? 96 : QLoadU32(at + 4);
        const uint8_t* f = at + 4 + part;
        shared->m_attachmentIds[QLoadU32(f)] = i;
        CMdlString<260> path;
        path.SetField(f + 5, 260);
        CMdlString<80> name;
        name.SetField(at + 8, 80);
        LinkNamedModel(path.Str(), name.Str(), loadFlags, model->m_attachments[i], status, depth);
        at += QLoadU32(at);
    }
    return true;
}

bool MdlReadAttachments(const MDLDATA& data, uint32_t loadFlags, CModelComplex* model,
                        CModelShared* shared, CStatus* status, uint32_t depth) {
    uint32_t count = data.m_attachments.Count();
    if (count == 0) {
        return true;
    }
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        largest = data.m_attachments[i].m_attachmentId > largest ? data.m_attachments[i].m_attachmentId
                                                                 : largest;
    }
    if (!SizeAttachments(model, shared, count, largest, status)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MDLATTACHMENTSECTION& a = data.m_attachments[i];
        shared->m_attachmentIds[a.m_attachmentId] = i;
        LinkNamedModel(a.m_path.Str(), a.m_name.Str(), loadFlags, model->m_attachments[i], status,
                       depth);
    }
    return true;
}
