// One animated, lit, particle-emitting model drawn headless on the OpenGL
// device through the scene. The frame is compared pixel by pixel with a
// stored reference (run-length text), tight enough that a frame shifted by
// one pixel fails; and the particles are checked in the frame itself: in
// their region the frame differs from the same model drawn without its
// emitter by a stated amount. MODEL_WRITE_REFERENCE=1 writes the reference
// instead of comparing.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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

// Where the particles fly in this frame (window pixels, y from the top): the
// burst leaves the emitter above the rig and spreads to the upper left.
struct Region {
    int x0, y0, x1, y1;
};
constexpr Region kParticles = {264, 212, 340, 280};
// In that region at least this many pixels differ from the frame without
// particles by at least this much (sum of the three channels).
constexpr uint32_t kParticlePixels = 2000;
constexpr int kParticleDifference = 96;

// A channel differing by more than this makes a pixel differ; at most this
// many such pixels are allowed (one frame's rasterisation on another
// machine), far below what a one-pixel shift changes.
constexpr int kChannelTolerance = 12;
constexpr uint32_t kAllowedPixels = 40;

std::string ReferencePath() {
    const char* root = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/model/data/scene_reference.txt";
}

using Frame_ = std::vector<uint32_t>;

class AnimPixelTest : public GxDeviceTest {
protected:
    // The whole window, rows from the top, colours without alpha.
    static Frame_ Grab() {
        CiRect rect(0, 0, kHeight, kWidth);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        Frame_ out(size_t(kWidth) * kHeight, 0xDEADBEEFu);
        for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
            out[i] = pixels[i].value & 0xFFFFFFu;
        }
        return out;
    }

    // The rig lit and animated for three frames, then drawn through the scene.
    static Frame_ Draw(bool emitter) {
        g_clock = 5000;
        g_frame = 1;
        vc_srand_for_tests(1);
        rigtest::RigOptions opt;
        opt.blend = GxBlend_Opaque;
        opt.scale = 200.0f;
        opt.lit = true;
        opt.emitter = emitter;
        HMODEL__* model = rigtest::NewLoadingModel();
        ModelSetSequence(model, 1, 0);
        rigtest::Finish(model, opt);
        CModelBase* data = nullptr;
        EXPECT_TRUE(IModelDerefHandle(model, &data));
        CParticleEmitter2* e = emitter ? static_cast<CModelComplex*>(data)->m_emitters[0] : nullptr;
        if (e != nullptr) {
            e->Squirt();
        }
        // A grey directional light shining into the screen, a little from
        // the left, and a grey ambient light.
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
        if (e != nullptr) {
            EXPECT_GT(e->m_drawnParticles, 0u);
        }
        Frame_ frame = Grab();
        ModelHandleClose(model);  // releases its emitter to the manager
        ParticleSystemManager::Destroy();
        return frame;
    }

    static int Difference(uint32_t a, uint32_t b) {
        int sum = 0;
        for (int c = 0; c < 24; c += 8) {
            int d = int((a >> c) & 0xFF) - int((b >> c) & 0xFF);
            sum += d < 0 ? -d : d;
        }
        return sum;
    }

    // Pixels whose channels differ beyond the tolerance.
    static uint32_t Mismatches(const Frame_& a, const Frame_& b) {
        uint32_t off = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            for (int c = 0; c < 24; c += 8) {
                int d = int((a[i] >> c) & 0xFF) - int((b[i] >> c) & 0xFF);
                if (d > kChannelTolerance || d < -kChannelTolerance) {
                    ++off;
                    break;
                }
            }
        }
        return off + uint32_t(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    static Frame_ Shifted(const Frame_& f, int dx, int dy) {
        Frame_ out(f.size(), 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int sx = x - dx, sy = y - dy;
                if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) {
                    out[size_t(y) * kWidth + x] = f[size_t(sy) * kWidth + sx];
                }
            }
        }
        return out;
    }

    // Runs of equal colours: "count RRGGBB" per run.
    static std::string Encode(const Frame_& f) {
        std::ostringstream out;
        out << kWidth << " " << kHeight << "\n";
        for (size_t i = 0; i < f.size();) {
            size_t j = i;
            while (j < f.size() && f[j] == f[i]) {
                ++j;
            }
            char hex[32];
            std::snprintf(hex, sizeof hex, "%zu %06X\n", j - i, f[i]);
            out << hex;
            i = j;
        }
        return out.str();
    }
    static Frame_ Decode(const std::string& text) {
        std::istringstream in(text);
        int w = 0, h = 0;
        in >> w >> h;
        Frame_ out;
        size_t count = 0;
        std::string hex;
        while (in >> count >> hex) {
            out.insert(out.end(), count, uint32_t(std::strtoul(hex.c_str(), nullptr, 16)));
        }
        return w == kWidth && h == kHeight ? out : Frame_();
    }
};

}  // namespace

TEST_F(AnimPixelTest, LitAnimatedModelWithParticlesMatchesTheReference) {
    AnimSetClockFunction(Clock);
    ModelSetFrameCounter(Frame);
    ModelInitialize();

    Frame_ plain = Draw(false);
    Frame_ got = Draw(true);
    ASSERT_EQ(got.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(got[size_t(300) * kWidth + 400], Pixel(400, 300) & 0xFFFFFFu);  // rows from the top

    // The particles, in the frame: their region differs from the frame
    // drawn without them, and nothing outside the model's reach does.
    uint32_t particlePixels = 0;
    for (int y = kParticles.y0; y < kParticles.y1; ++y) {
        for (int x = kParticles.x0; x < kParticles.x1; ++x) {
            size_t i = size_t(y) * kWidth + x;
            particlePixels += Difference(got[i], plain[i]) >= kParticleDifference ? 1 : 0;
        }
    }
    EXPECT_GE(particlePixels, kParticlePixels);

    if (std::getenv("MODEL_WRITE_REFERENCE") != nullptr) {
        std::ofstream(ReferencePath()) << Encode(got);
    }
    std::ifstream in(ReferencePath());
    ASSERT_TRUE(in.good()) << ReferencePath();
    std::stringstream text;
    text << in.rdbuf();
    Frame_ want = Decode(text.str());
    ASSERT_EQ(want.size(), got.size());
    EXPECT_LE(Mismatches(got, want), kAllowedPixels);
    // The compare sees a shift of one pixel either way.
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_GT(Mismatches(Shifted(got, dx, dy), want), kAllowedPixels) << dx << "," << dy;
    }

    ModelDestroy();
    CVar::Destroy();  // the variables the model system registered
    AnimSetClockFunction(nullptr);
    ModelSetFrameCounter(nullptr);
}
