// Managed values: storing only what differs, the update callback run when
// a pending value is read through the camera's data manager, and the
// read-only value whose callback may not change it.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/IModel.h"
#include "model/build/Camera.h"

using namespace NVeltrax;

namespace {

struct CallbackLog {
    int calls = 0;
    float time = -1.0f;
    float add = 0.0f;  // added to a float value
    C3Vector shift;    // added to a vector value
};

void AddToFloat(CBaseManaged*, void* user, void* data, float time) {
    auto* log = static_cast<CallbackLog*>(user);
    ++log->calls;
    log->time = time;
    *static_cast<float*>(data) += log->add;
}

void ShiftVector(CBaseManaged*, void* user, void* data, float time) {
    auto* log = static_cast<CallbackLog*>(user);
    ++log->calls;
    log->time = time;
    *static_cast<C3Vector*>(data) += log->shift;
}

}  // namespace

TEST(AnimManaged, SetStoresOnlyADifferentValue) {
    const struct {
        C3Vector next;
        bool changed;
    } cases[] = {
        {C3Vector(1, 2, 3), false},
        {C3Vector(1, 2, 3.5f), true},
        {C3Vector(0, 2, 3), true},
    };
    for (const auto& c : cases) {
        TManaged<C3Vector> v(C3Vector(1, 2, 3));
        v.Set_(c.next);
        EXPECT_EQ((v.m_flags & CBaseManaged::CHANGED) != 0, c.changed) << c.next.x << c.next.z;
        EXPECT_EQ(v.m_value, c.next);
    }
}

// A pending value is updated before the manager hands it out: without a
// callback only the pending flag goes; a callback that leaves the value
// alone marks nothing changed; one that changes it stores the change. The
// read passes the time 0.
TEST(AnimManaged, PendingValuesUpdateWhenRead) {
    HCAMERA__* camera = CameraCreate();
    ASSERT_NE(camera, nullptr);
    auto* manager = static_cast<CCamera*>(HandleObject(reinterpret_cast<HOBJECT__*>(camera)));

    TManaged<float>& farClip = manager->m_farClip;
    farClip.m_flags = CBaseManaged::PENDING;
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 2), 5000.0f);
    EXPECT_EQ(farClip.m_flags, 0);

    CallbackLog log;
    farClip.m_callback = AddToFloat;
    farClip.m_userData = &log;
    farClip.m_flags = CBaseManaged::PENDING;
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 2), 5000.0f);
    EXPECT_EQ(log.calls, 1);
    EXPECT_FLOAT_EQ(log.time, 0.0f);
    EXPECT_EQ(farClip.m_flags, 0);
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 2), 5000.0f);  // no longer pending
    EXPECT_EQ(log.calls, 1);

    log.add = 25.0f;
    farClip.m_flags = CBaseManaged::PENDING;
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 2), 5025.0f);
    EXPECT_EQ(farClip.m_flags, CBaseManaged::CHANGED);

    // A read-only value whose callback only looks is read as it is.
    CallbackLog look;
    TManaged<C3Vector>& target = manager->m_target;
    target.m_callback = ShiftVector;
    target.m_userData = &look;
    target.m_flags = CBaseManaged::READONLY | CBaseManaged::PENDING;
    C3Vector out(9, 9, 9);
    EXPECT_EQ(DataMgrGetCoord(camera, 8, &out), 1);
    EXPECT_EQ(out, C3Vector(0, 0, 0));
    EXPECT_EQ(look.calls, 1);
    EXPECT_EQ(target.m_flags, CBaseManaged::READONLY);
    // Setting it directly is refused.
    EXPECT_EQ(DataMgrSetCoord(camera, 8, C3Vector(1, 1, 1), 0), 0);

    // Setting a field directly drops its callback.
    EXPECT_EQ(DataMgrSetFloat(camera, 2, 300.0f), 1);
    EXPECT_EQ(farClip.m_callback, nullptr);
    EXPECT_FLOAT_EQ(farClip.m_value, 300.0f);
    HandleClose(reinterpret_cast<HOBJECT__*>(camera));
}

// A callback that changes a read-only value is a fatal error; the base
// value has no update of its own.
TEST(AnimManagedDeathTest, ReadOnlyValuesMayNotBeChangedByTheirCallback) {
    CBaseManaged base;
    base.m_flags = CBaseManaged::PENDING;
    base.Update(1.0f);
    base.UpdateR(1.0f);
    EXPECT_EQ(base.m_flags, CBaseManaged::PENDING);

    EXPECT_DEATH(
        {
            CallbackLog log;
            log.add = 1.0f;
            TManaged<float> v(2.0f);
            v.m_callback = AddToFloat;
            v.m_userData = &log;
            v.m_flags = CBaseManaged::READONLY | CBaseManaged::PENDING;
            v.UpdateR(0.0f);
        },
        "");
}
