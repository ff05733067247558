// One animated, lit, particle-emitting model drawn headless on the OpenGL
// device through the scene, compared with a stored reference image (a grid
// of sampled pixels) within a tolerance. MODEL_WRITE_REFERENCE=1 writes the
// reference instead of comparing.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RigModel.h"
#include "events/Events.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "model/anim/ModelAnimate.h"
#include "model/scene/ModelScene.h"

using namespace NVeltrax;

namespace {

uint32_t g_clock = 5000;
uint32_t g_frame = 1;
uint32_t Clock() { return g_clock; }
uint32_t Frame() { return g_frame; }

constexpr int kStep = 20;  // one sample every 20 pixels

std::string ReferencePath() {
    const char* root = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/model/data/scene_reference.txt";
}

class AnimPixelTest : public GxDeviceTest {};

}  // namespace

TEST_F(AnimPixelTest, LitAnimatedModelWithParticlesMatchesTheReference) {
    AnimSetClockFunction(Clock);
    ModelSetFrameCounter(Frame);
    vc_srand_for_tests(1);
    ModelInitialize();

    rigtest::RigOptions opt;
    opt.blend = GxBlend_Opaque;
    opt.scale = 200.0f;
    opt.lit = true;
    opt.emitter = true;
    HMODEL__* model = rigtest::NewLoadingModel();
    ModelSetSequence(model, 1, 0);
    rigtest::Finish(model, opt);
    CModelBase* data = nullptr;
    ASSERT_TRUE(IModelDerefHandle(model, &data));
    CParticleEmitter2* emitter = static_cast<CModelComplex*>(data)->m_emitters[0];
    emitter->Squirt();

    // A grey directional light shining into the screen, a little from the
    // left, and a grey ambient light.
    CGxLight light;
    light.m_isEnabled = 1;
    light.m_position = C3Vector(0.3f, 0.0f, -0.9539392f);
    light.m_dirColor = CImVector(0xFF808080u);
    light.m_ambColor = CImVector(0xFF404040u);
    light.m_dirIntensity = 1.0f;
    light.m_ambIntensity = 1.0f;
    GxLightSet(0, light, C3Vector(), 1);
    GxRsSet(GxRs_Lighting, 1);
    GxRsSet(GxRs_DepthTest, 0);
    // Window pixels, with room in depth for the rising bone and particles.
    C44Matrix ortho;
    GxuXformCreateOrtho(0.0f, float(kWidth), 0.0f, float(kHeight), -1000.0f, 1000.0f, ortho);
    GxXformSetProjection(ortho);

    C44Matrix placement;
    placement.Translate(C3Vector(300.0f, 150.0f, 0.5f));
    C3Vector cam, camVec(0, 0, -1);
    for (int frame = 0; frame < 3; ++frame) {
        g_clock += 100;
        ++g_frame;
        ModelAdvanceTime(model);
        ModelAnimate(model, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
        ParticleSystemManager::GetInstance()->UpdateEmitters(0.1f, cam, cam);
    }
    GxSceneClear(3);
    uint32_t depth = GxRsStackOffset();
    ModelScenePlaceCamera(cam, camVec);
    EXPECT_EQ(ModelAddToScene(model, 0), 1);
    ModelRenderScene(nullptr);
    EXPECT_EQ(GxRsStackOffset(), depth);
    EXPECT_GT(emitter->m_drawnParticles, 0u);

    std::ostringstream got;
    for (int y = kStep / 2; y < kHeight; y += kStep) {
        for (int x = kStep / 2; x < kWidth; x += kStep) {
            char hex[10];
            std::snprintf(hex, sizeof hex, "%06X ", Pixel(x, y) & 0xFFFFFFu);
            got << hex;
        }
        got << "\n";
    }
    if (std::getenv("MODEL_WRITE_REFERENCE") != nullptr) {
        std::ofstream(ReferencePath()) << got.str();
    }
    std::ifstream in(ReferencePath());
    ASSERT_TRUE(in.good()) << ReferencePath();
    std::stringstream want;
    want << in.rdbuf();
    std::istringstream a(got.str()), b(want.str());
    uint32_t samples = 0, off = 0, lit = 0;
    std::string ga, wb;
    while (a >> ga && b >> wb) {
        uint32_t g = uint32_t(std::strtoul(ga.c_str(), nullptr, 16));
        uint32_t w = uint32_t(std::strtoul(wb.c_str(), nullptr, 16));
        ++samples;
        lit += g != 0 ? 1 : 0;
        for (int c = 0; c < 24; c += 8) {
            int d = int((g >> c) & 0xFF) - int((w >> c) & 0xFF);
            if (d > 12 || d < -12) {
                ++off;
                break;
            }
        }
    }
    EXPECT_EQ(samples, uint32_t((kWidth / kStep) * (kHeight / kStep)));
    EXPECT_GT(lit, 20u);             // the triangle and the particles show
    EXPECT_LE(off, samples / 100);   // edge pixels may differ a little

    ModelHandleClose(model);  // releases its emitter to the manager
    ModelDestroy();
    CVar::Destroy();  // the variables the model system registered
    AnimSetClockFunction(nullptr);
    ModelSetFrameCounter(nullptr);
}
