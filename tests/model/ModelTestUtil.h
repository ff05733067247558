// Shared by the model tests: models written from descriptions into a
// temporary data folder, and a file layer pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingDevice.h"
#include "TestSupport.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "model/MDLTypes.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "tools/mdlwrite/MdlWriter.h"

namespace modeltest {

// A small model with one geoset, one bone with tracks of every encoding, a
// texture and a material; complex when `complex` adds a light and a camera.
inline std::string BoxDescription(bool complex) {
    std::string d =
        "version 800\n"
        "model Box\n"
        "bounds 1.5 -1 -1 0 1 1 2\n"
        "sequence Stand 0 1000 radius=1.5 min=-1,-1,0 max=1,1,2\n"
        "sequence Walk 1000 2000 speed=2 flags=1 radius=2 min=-2,-2,0 max=2,2,2 blend=300\n"
        "globalsequence 1500\n"
        "texture 0 - 0\n"
        "texture 11 - 3\n"
        "material 0\n"
        "layer filter=2 shading=17 texture=0 alpha=0.5\n"
        "track alpha linear\n"
        "key 0 1\n"
        "key 500 0.25\n"
        "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
        "vertex 0 0 0 n=0,0,1 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
        "vertex 1 0 0 n=0,0,1 uv=1,0 w=128,127,0,0 b=0,1,0,0\n"
        "vertex 0 1 0 n=0,0,1 uv=0,1 w=255,0,0,0 b=1,0,0,0\n"
        "vertex 1 1 2 n=0,0,1 uv=1,1 w=255,0,0,0 b=0,0,0,0\n"
        "batch 3 0 1 2 2 1 3\n"
        "geosetanim 0 alpha=1 color=0.2,0.4,0.6\n"
        "bone Root geoset=0\n"
        "pivot 0 0 0\n"
        "track translation hermite\n"
        "key 0 0,0,0 in=0,0,0 out=0,0,1\n"
        "key 1000 0,0,1 in=0,0,1 out=0,0,0\n"
        "track rotation linear\n"
        "key 0 0,0,0,1\n"
        "key 500 0,0,0.70710677,0.70710677\n"
        "bone Arm parent=Root geoset=0\n"
        "pivot 1 0 0\n"
        "track scaling bezier globalseq=0\n"
        "key 0 1,1,1 in=1,1,1 out=1,1,1\n"
        "collision-vertex 0 0 0\n"
        "collision-vertex 1 0 0\n"
        "collision-vertex 0 1 0\n"
        "collision-tri 0 1 2\n"
        "collision-normal 0 0 1\n";
    if (complex) {
        d += "light Lamp parent=Root type=0 attstart=1 attend=5 color=1,0.5,0.25 intensity=2 "
             "ambcolor=0.1,0.2,0.3 ambintensity=0.5\n"
             "pivot 0 0 2\n"
             "hittest Grip parent=Arm shape=1 values=1,2,3,4,0.5\n"
             "pivot 0 0 0\n"
             "camera Portrait pos=0,-5,1 fov=0.8 far=100 near=1 target=0,0,1\n"
             "track translation linear\n"
             "key 0 0,-5,1\n";
    }
    return d;
}

inline MDLDATA* Parse(const std::string& description) {
    auto* data = new MDLDATA;
    std::string error;
    EXPECT_TRUE(MdlDescParse(description, data, &error)) << error;
    return data;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The texts of a status sink, in its order, joined.
inline std::string Texts(const CStatus& status) {
    std::string out;
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        out += e->text;
    }
    return out;
}

// The model system up for one test, on a clock and a frame counter the
// test moves by hand, with every draw recorded; torn down with the console
// variables it registered, so that no test sees another's state.
class ModelSystemTest : public testing::Test {
protected:
    explicit ModelSystemTest(uint32_t clock = 1000, uint32_t frame = 1) {
        s_clock = clock;
        s_frame = frame;
    }
    void SetUp() override {
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(Frame);
        ModelInitialize();
    }
    void TearDown() override {
        ModelDestroy();
        CVar::Destroy();
        AnimSetClockFunction(nullptr);
        ModelSetFrameCounter(nullptr);
    }
    // One animated frame under `placement`, then the model drawn at once.
    void AnimateAndRender(HMODEL__* model, const NVeltrax::C44Matrix& placement) {
        ++s_frame;
        ModelAdvanceTime(model);
        ModelAnimate(model, placement, 1.0f, NVeltrax::C3Vector(), NVeltrax::C3Vector(0, 1, 0), 0xFFFFFFFFu);
        m_device.draws.clear();
        ModelRender(model, nullptr, 0);
    }

    static uint32_t Clock() { return s_clock; }
    static uint32_t Frame() { return s_frame; }

    static inline uint32_t s_clock = 0;
    static inline uint32_t s_frame = 0;
    RecordingDevice m_device;
};

}  // namespace modeltest
