// The data manager, model cameras and their building from model files.

#include "model/build/Camera.h"

#include "model/build/ModelBuild.h"
#include "model/build/ModelParts.h"

using NVeltrax::C2Vector;
using NVeltrax::CBaseManaged;
using NVeltrax::CRect;
using NVeltrax::TManaged;

CDataMgr::CDataMgr(uint32_t count) {
    m_managedArray.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_managedArray[i] = nullptr;
    }
    m_head.MakeHead();
}

CDataMgr::~CDataMgr() {
    while (m_head.Next() != &m_head) {
        m_head.Next()->Unlink();
    }
}

bool CDataMgr::AddManaged(CBaseManaged* value, uint32_t fieldId, uint8_t flags, uint8_t dataTypeId) {
    if (value == nullptr || fieldId >= m_managedArray.Count() || dataTypeId >= CBaseManaged::DATATYPEIDS) {
        return false;
    }
    value->m_flags = flags;
    value->m_dataTypeId = dataTypeId;
    m_managedArray[fieldId] = value;
    if (flags & CBaseManaged::LINKED) {
        LinkManaged(value);
    }
    return true;
}

namespace {

// Where a value's link lies in it (a value is no standard layout).
ptrdiff_t LinkOffset() {
    static const ptrdiff_t s_offset = [] {
        NVeltrax::TManaged<float> probe(0.0f);
        CBaseManaged* base = &probe;
        return reinterpret_cast<char*>(&base->m_link) - reinterpret_cast<char*>(base);
    }();
    return s_offset;
}

}  // namespace

// Keeps the list in descending key order; a value goes before equal keys.
void CDataMgr::LinkManaged(CBaseManaged* value) {
    value->m_link.Unlink();
    NVeltrax::CManagedLink* at = m_head.Next();
    while (at != &m_head) {
        auto* entry = reinterpret_cast<CBaseManaged*>(reinterpret_cast<char*>(at) - LinkOffset());
        if (!(entry->m_sortKey > value->m_sortKey)) {
            break;
        }
        at = at->Next();
    }
    value->m_link.LinkBefore(at);
}

CCamera::CCamera() : CDataMgr(9) {
    AddManaged(&m_position, 7, 0, DATATYPE_COORD);
    AddManaged(&m_target, 8, 0, DATATYPE_COORD);
    AddManaged(&m_field1, 1, 0, DATATYPE_FLOAT);
    AddManaged(&m_farClip, 2, 0, DATATYPE_FLOAT);
    AddManaged(&m_nearClip, 3, 0, DATATYPE_FLOAT);
    AddManaged(&m_field0, 0, 0, DATATYPE_FLOAT);
    AddManaged(&m_fieldOfView, 4, 0, DATATYPE_FLOAT);
    AddManaged(&m_roll, 5, 0, DATATYPE_FLOAT);
    AddManaged(&m_heading, 6, 0, DATATYPE_FLOAT);
}

namespace {

CDataMgr* Manager(HCAMERA__* handle) {
    return static_cast<CDataMgr*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}

// The value of a field of the given type, refreshed when stale; null (last
// error 87) when the manager, the id or the type does not fit.
CBaseManaged* Field(HCAMERA__* handle, uint32_t fieldId, uint8_t typeId) {
    CDataMgr* manager = Manager(handle);
    if (manager == nullptr || fieldId >= manager->m_managedArray.Count() ||
        manager->m_managedArray[fieldId] == nullptr || manager->m_managedArray[fieldId]->m_dataTypeId != typeId) {
        QErrSetLastError(87);
        return nullptr;
    }
    return manager->m_managedArray[fieldId];
}

template <class T>
bool GetField(HCAMERA__* handle, uint32_t fieldId, uint8_t typeId, T* out) {
    CBaseManaged* value = Field(handle, fieldId, typeId);
    if (value == nullptr || out == nullptr) {
        return false;
    }
    if (value->m_flags & CBaseManaged::PENDING) {
        if (value->m_flags & CBaseManaged::READONLY) {
            value->UpdateR(0.0f);
        } else {
            value->Update(0.0f);
        }
    }
    *out = static_cast<TManaged<T>*>(value)->m_value;
    return true;
}

template <class T>
bool SetField(HCAMERA__* handle, uint32_t fieldId, uint8_t typeId, const T& v) {
    CBaseManaged* value = Field(handle, fieldId, typeId);
    if (value == nullptr || (value->m_flags & CBaseManaged::READONLY)) {
        QErrSetLastError(87);
        return false;
    }
    value->m_callback = nullptr;
    value->m_userData = nullptr;
    value->m_sortKey = 0.0f;
    static_cast<TManaged<T>*>(value)->Set_(v);
    return true;
}

HCAMERA__* Publish(CCamera* camera) { return reinterpret_cast<HCAMERA__*>(HandleCreate(camera, "HCAMERA")); }

void SetUp(HCAMERA__* camera, const C3Vector& position, float fov, float farClip, float nearClip,
           const C3Vector& target) {
    DataMgrSetFloat(camera, 4, fov);
    DataMgrSetFloat(camera, 2, farClip);
    DataMgrSetFloat(camera, 3, nearClip);
    DataMgrSetFloat(camera, 5, 0.0f);
    DataMgrSetCoord(camera, 7, position, 0);
    DataMgrSetCoord(camera, 8, target, 0);
}

}  // namespace

HCAMERA__* CameraCreate() { return Publish(new ("HCAMERA", 0) CCamera); }

HCAMERA__* CameraDuplicate(HCAMERA__* source) {
    CCamera* from = static_cast<CCamera*>(Manager(source));
    if (from == nullptr) {
        QErrSetLastError(87);
        return nullptr;
    }
    HCAMERA__* handle = CameraCreate();
    CCamera* to = static_cast<CCamera*>(Manager(handle));
    to->m_position.Set_(from->m_position.m_value);
    to->m_target.Set_(from->m_target.m_value);
    to->m_field1.Set_(from->m_field1.m_value);
    to->m_nearClip.Set_(from->m_nearClip.m_value);
    to->m_farClip.Set_(from->m_farClip.m_value);
    to->m_field0.Set_(from->m_field0.m_value);
    to->m_fieldOfView.Set_(from->m_fieldOfView.m_value);
    to->m_roll.Set_(from->m_roll.m_value);
    to->m_heading.Set_(from->m_heading.m_value);
    return handle;
}

int DataMgrGetCoord(HCAMERA__* manager, uint32_t fieldId, C3Vector* out) {
    return GetField(manager, fieldId, DATATYPE_COORD, out) ? 1 : 0;
}

float DataMgrGetFloat(HCAMERA__* manager, uint32_t fieldId) {
    float value = 0.0f;
    GetField(manager, fieldId, DATATYPE_FLOAT, &value);
    return value;
}

int DataMgrSetCoord(HCAMERA__* manager, uint32_t fieldId, const C3Vector& value, uint32_t keepMask) {
    C3Vector current;
    if (!GetField(manager, fieldId, DATATYPE_COORD, &current)) {
        return 0;
    }
    C3Vector next((keepMask & 1) ? current.x : value.x, (keepMask & 2) ? current.y : value.y,
                  (keepMask & 4) ? current.z : value.z);
    return SetField(manager, fieldId, DATATYPE_COORD, next) ? 1 : 0;
}

int DataMgrSetFloat(HCAMERA__* manager, uint32_t fieldId, float value) {
    return SetField(manager, fieldId, DATATYPE_FLOAT, value) ? 1 : 0;
}

bool MdxReadCameras(const uint8_t* image, uint32_t size, CModelComplex* model, CStatus* status) {
    MDLDATA record;
    if (!MDLBinReadRecord(image, size, {QFourCCLE("CAMS")}, &record, status)) {
        return false;
    }
    return MdlReadCameras(record, model, status);
}

bool MdlReadCameras(const MDLDATA& data, CModelComplex* model, CStatus* status) {
    (void)status;
    model->m_cameras.SetCount(data.m_cameras.Count());
    for (uint32_t i = 0; i < data.m_cameras.Count(); ++i) {
        const MDLCAMERASECTION& c = data.m_cameras[i];
        model->m_cameras[i] = CameraCreate();
        SetUp(model->m_cameras[i], c.m_position, c.m_fieldOfView, c.m_farClip, c.m_nearClip, c.m_target.m_position);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Projections

/// Sets the device's perspective projection from the camera's field of view
/// and clip distances for a viewport of the rectangle's shape, and a view
/// that looks from the origin along target − position: callers place the
/// scene relative to the camera's position. Stored values are used as they
/// stand, stale ones are not refreshed.
void CameraSetupWorldProjection(HCAMERA__* camera, const CRect& rect, float unused) {
    (void)unused;
    auto* c = static_cast<CCamera*>(Manager(camera));
    if (c == nullptr) {
        QErrSetLastError(87);  // refused like every other call on a missing camera
        return;
    }
    // Camera values come from model files: values that cannot make a
    // projection or a view leave the device's as they were instead of
    // reaching the builders' checks.
    float aspect = (rect.maxx - rect.minx) / (rect.maxy - rect.miny);
    float fov = c->m_fieldOfView.m_value;
    float nearClip = c->m_nearClip.m_value;
    float farClip = c->m_farClip.m_value;
    C44Matrix projection;
    if (fov > 0.0f && fov < 3.14159265f && aspect > 0.0f && nearClip > 0.0f && nearClip < farClip &&
        GxuXformCreateProjection(fov, aspect, nearClip, farClip, projection)) {
        GxXformSetProjection(projection);
    }
    C3Vector forward = c->m_target.m_value - c->m_position.m_value;
    float sr = c->m_roll.Sin();
    C3Vector up(c->m_heading.Sin() * sr, -c->m_heading.Cos() * sr, c->m_roll.Cos());
    C3Vector side = C3Vector::Cross(forward, up);
    C44Matrix view;
    if (forward.SquaredMag() >= 0.01f && side.SquaredMag() > 1.19209290e-07f &&
        GxuXformCreateLookAtSgCompat(C3Vector(0.0f, 0.0f, 0.0f), forward, up, view)) {
        GxXformSetView(view);
    }
}

/// Sets an orthographic projection of the rectangle around its own centre
/// (depth −500 to 500, z flipped) and a view that moves by `centre` less the
/// rectangle's centre.
void CameraSetupScreenProjection(const CRect& rect, const C2Vector& centre, float unused) {
    (void)unused;
    C2Vector mid((rect.minx + rect.maxx) * 0.5f, (rect.miny + rect.maxy) * 0.5f);
    C44Matrix projection;
    GxuXformCreateOrtho(rect.minx - mid.x, rect.maxx - mid.x, rect.miny - mid.y, rect.maxy - mid.y, -500.0f, 500.0f,
                        projection);
    projection.Scale(C3Vector(1.0f, 1.0f, -1.0f));
    GxXformSetProjection(projection);
    C44Matrix view;
    view.Translate(C3Vector(centre.x - mid.x, centre.y - mid.y, 0.0f));
    GxXformSetView(view);
}
