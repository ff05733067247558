#ifndef MODEL_BUILD_CAMERA_H
#define MODEL_BUILD_CAMERA_H

// Model cameras and the data manager they are built on, for model/ alone.
// A data manager owns managed values addressed by field id; every read and
// write checks the id, the value's data type and its read-only flag, and a
// failed check is refused with last error 87 instead of stopping the
// program. A camera ("HCAMERA") holds nine values: 7 position, 8 target,
// 2 far clip, 3 near clip, 4 field of view, 5 roll, 6 roll heading, 0 and 1
// unused.

#include <cstdint>

#include "math/Math.h"
#include "model/build/Model.h"

class CDataMgr : public CHandleObject {
public:
    explicit CDataMgr(uint32_t count);
    ~CDataMgr() override;

    bool AddManaged(NVeltrax::CBaseManaged* value, uint32_t fieldId, uint8_t flags, uint8_t dataTypeId);
    void LinkManaged(NVeltrax::CBaseManaged* value);

    TQFixedArray<NVeltrax::CBaseManaged*> m_managedArray;
    NVeltrax::CManagedLink m_head;
};

class CCamera : public CDataMgr {
public:
    CCamera();
    const char* GetObjectName() override { return "HCAMERA"; }

    NVeltrax::TManaged<C3Vector> m_position{C3Vector(100, 0, 0)};
    NVeltrax::TManaged<C3Vector> m_target{C3Vector(0, 0, 0)};
    NVeltrax::TManaged<float> m_field1{100.0f};
    NVeltrax::TManaged<float> m_farClip{5000.0f};
    NVeltrax::TManaged<float> m_nearClip{8.0f};
    NVeltrax::CAngle m_field0{0.0f};
    NVeltrax::CAngle m_fieldOfView{1.5707964f};
    NVeltrax::CAngle m_roll{0.0f};
    NVeltrax::CAngle m_heading{0.0f};
};

constexpr uint8_t DATATYPE_COORD = 3;
constexpr uint8_t DATATYPE_FLOAT = 6;

//                      interface
HCAMERA__* CameraCreate();
int DataMgrGetCoord(HCAMERA__* manager, uint32_t fieldId, C3Vector* out);
float DataMgrGetFloat(HCAMERA__* manager, uint32_t fieldId);
int DataMgrSetCoord(HCAMERA__* manager, uint32_t fieldId, const C3Vector& value, uint32_t keepMask);
int DataMgrSetFloat(HCAMERA__* manager, uint32_t fieldId, float value);

#endif
