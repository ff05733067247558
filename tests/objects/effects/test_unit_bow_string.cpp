// Bow strings: what a unit queues by its upper body's animation (loading,
// holding, shooting), the shot string's vibration narrowing over a second,
// and headless frames of the queued strings: a straight string down the
// middle of the view, one bent to the hand, and a vibration's blur.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "events/Events.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/WorldFixture.h"

using namespace world_test;

namespace {

constexpr uint64_t kArcher = 0xF130000000000A07ull;
uint32_t s_now = 0;
uint32_t Clock() { return s_now; }

// A string 10 yards ahead of the camera, 4 high; the pull point and the
// hand 1.5 yards to the side of its middle.
BOWSTRINGPOINTS Points(bool pull, bool hand) {
    BOWSTRINGPOINTS p;
    p.top = C3Vector(10.0f, 0.0f, 2.0f);
    p.bottom = C3Vector(10.0f, 0.0f, -2.0f);
    p.pull = C3Vector(10.0f, -1.5f, 0.0f);
    p.hand = C3Vector(10.0f, -1.5f, 0.0f);
    p.hasPull = pull;
    p.hasHand = hand;
    return p;
}

// The frame read back: 800 x 600, rows from the top, red, green, blue.
std::vector<uint32_t> ReadFrame() {
    CiRect rect(0, 0, 600, 800);
    TQGrowableArray<CImVector> pixels;
    GxDevReadPixels(rect, pixels);
    std::vector<uint32_t> frame;
    for (uint32_t i = 0; i < pixels.Count(); ++i) {
        frame.push_back(pixels[i].value & 0xFFFFFFu);
    }
    return frame;
}

// Pixels of a box [x0, x1) x [y0, y1) whose brightness (sum of channels)
// is below `dark`.
int DarkPixels(const std::vector<uint32_t>& f, int x0, int y0, int x1, int y1, int dark) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t v = f.size() == 800u * 600u ? f[size_t(y) * 800 + size_t(x)] : 0xFFFFFFu;
            const int sum = int((v >> 16) & 0xFF) + int((v >> 8) & 0xFF) + int(v & 0xFF);
            n += sum < dark ? 1 : 0;
        }
    }
    return n;
}

// Mean brightness of a box.
double Brightness(const std::vector<uint32_t>& f, int x0, int y0, int x1, int y1) {
    double total = 0.0;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t v = f.size() == 800u * 600u ? f[size_t(y) * 800 + size_t(x)] : 0u;
            total += double((v >> 16) & 0xFF) + double((v >> 8) & 0xFF) + double(v & 0xFF);
            ++n;
        }
    }
    return n ? total / n : 0.0;
}

class BowString : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        ModelInitialize();  // the archer's stand-in model
        ObjectAllocInitialize();
    }
    static void TearDownTestSuite() {
        CWorld::Destroy();  // its models go before the model library
        ModelDestroy();
        WorldSuite::TearDownTestSuite();
    }
    void SetUp() override {
        WorldSuite::SetUp();
        s_now = 0xFFFFF000u;  // just below the wrap
        EventSetClock(Clock);
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kArcher);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 40});
        objwrite::UpdateWriter w;
        w.Create(3, kArcher, objwrite::Movement{}, f);
        const objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, s_now, &store);
        m_unit = static_cast<CGUnit_C*>(OBJECT_PTR(kArcher));
        ASSERT_NE(m_unit, nullptr);
        Empty();
    }
    void TearDown() override {
        Empty();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        EventSetClock(nullptr);
    }
    // Draws the queues away off screen.
    static void Empty() {
        CGUnit_C_RenderBowStrings(C3Vector());
        CGUnit_C_RenderBowStringVibrations(C3Vector());
    }
    // The camera at the origin looking down +x, the frame cleared.
    static void Clear(CImVector color) {
        SetCamera(C3Vector(), C3Vector(1.0f, 0.0f, 0.0f));
        GxSceneSetClearColor(color);
        GxSceneClear(3);
    }

    ClntObjMgr* m_mgr = nullptr;
    CGUnit_C* m_unit = nullptr;
};

}  // namespace

// What each bow animation queues: lines (vertices, indices) or a vibration.
TEST_F(BowString, TheUpperBodysAnimationChoosesTheString) {
    struct Case {
        const char* what;
        int32_t anim;
        uint32_t displayFlags;
        bool pull, hand;
        uint32_t released;  // ms before now; BOWSTRING_NO_RELEASE none
        std::vector<uint16_t> indices;
        size_t vibrateVerts;
    } cases[] = {
        {"loading, the bow not yet drawn", 105, 0, true, true, BOWSTRING_NO_RELEASE, {}, 0},
        {"loading, drawn: bent to the hand", 105, 0x4, true, true, BOWSTRING_NO_RELEASE, {0, 2, 2, 1}, 0},
        {"holding: bent to the hand", 109, 0, true, true, BOWSTRING_NO_RELEASE, {0, 2, 2, 1}, 0},
        {"holding without a hand: straight", 109, 0, true, false, BOWSTRING_NO_RELEASE, {0, 1}, 0},
        {"shooting after a release: the vibration", 46, 0, true, true, 200, {}, 5},
        {"shooting without a pull point: straight", 46, 0, false, true, 200, {0, 1}, 0},
        {"shooting, the release long past: straight", 46, 0, true, true, 1500, {0, 1}, 0},
        {"another animation: nothing", 26, 0x4, true, true, 200, {}, 0},
    };
    for (const Case& c : cases) {
        Empty();
        m_unit->m_currentAnims[1] = c.anim;
        m_unit->m_displayFlags = c.displayFlags;
        m_unit->m_bowReleaseTime = c.released == BOWSTRING_NO_RELEASE ? c.released : s_now - c.released;
        m_unit->QueueBowString(C44Matrix(), Points(c.pull, c.hand));
        EXPECT_EQ(BowStringIndices(), c.indices) << c.what;
        EXPECT_EQ(BowStringVerts().size(), c.indices.empty() ? 0u : c.indices.size() == 4 ? 3u : 2u) << c.what;
        EXPECT_EQ(BowVibrateVerts().size(), c.vibrateVerts) << c.what;
        EXPECT_EQ(BowVibrateIndices().size(), c.vibrateVerts == 0 ? 0u : 12u) << c.what;
    }
    // The world matrix places the string.
    Empty();
    m_unit->m_currentAnims[1] = 109;
    C44Matrix moved;
    moved.Translate(C3Vector(5.0f, 6.0f, 7.0f));
    m_unit->QueueBowString(moved, Points(false, false));
    ASSERT_EQ(BowStringVerts().size(), 2u);
    EXPECT_FLOAT_EQ(BowStringVerts()[0].x, 15.0f);
    EXPECT_FLOAT_EQ(BowStringVerts()[1].z, 5.0f);
    // More strings than one draw takes: the frame keeps what fits, and
    // every index names a queued vertex.
    Empty();
    for (int i = 0; i < 40000; ++i) {
        m_unit->QueueBowString(C44Matrix(), Points(false, i % 2 == 0));
    }
    EXPECT_LE(BowStringVerts().size(), size_t(Gx_MaxVertices));
    EXPECT_GT(BowStringVerts().size(), size_t(Gx_MaxVertices) - 4);
    uint16_t highest = 0;
    for (uint16_t i : BowStringIndices()) {
        highest = std::max(highest, i);
    }
    EXPECT_LT(size_t(highest), BowStringVerts().size());
}

// Half a second after the release the outer vertices stand 0.165 of the
// pull from the middle; after a second nothing is queued and the release
// is forgotten. The clock wraps in between.
TEST_F(BowString, TheVibrationNarrowsOverASecond) {
    const BOWSTRINGPOINTS p = Points(true, false);
    s_now += 0x1000 + 500;  // past the wrap
    m_unit->m_bowReleaseTime = s_now - 500;
    ASSERT_TRUE(m_unit->HandleBowStringVibrate(C44Matrix(), p.top, p.bottom, p.pull));
    const std::vector<BOWSTRINGVIBRATE>& v = BowVibrateVerts();
    ASSERT_EQ(v.size(), 5u);
    const C3Vector mid(10.0f, 0.0f, 0.0f);
    const C3Vector offset = (p.pull - mid) * 0.165f;
    EXPECT_NEAR((v[1].position - (mid - offset)).Mag(), 0.0f, 1e-5f);
    EXPECT_NEAR((v[2].position - (mid + offset)).Mag(), 0.0f, 1e-5f);
    EXPECT_EQ(v[0].color.value, 0x7FFFFFFFu);
    EXPECT_EQ(v[1].color.value, 0x00FFFFFFu);
    EXPECT_EQ(v[4].color.value, 0x7FFFFFFFu);
    EXPECT_EQ(BowVibrateIndices(), (std::vector<uint16_t>{0, 1, 4, 0, 4, 2, 4, 1, 3, 2, 4, 3}));
    Empty();
    s_now += 501;
    EXPECT_FALSE(m_unit->HandleBowStringVibrate(C44Matrix(), p.top, p.bottom, p.pull));
    EXPECT_TRUE(BowVibrateVerts().empty());
    EXPECT_EQ(m_unit->m_bowReleaseTime, BOWSTRING_NO_RELEASE);
}

// The strings on screen: a straight one darkens the middle of the view
// from top to bottom; bent to the hand, the middle stays clear and the
// dark lies off to the side; the render empties the queue.
TEST_F(BowString, StringsDrawnInTheFrame) {
    const int kCentre0 = 396, kCentre1 = 404;
    Clear(CImVector(0xFFFFFFFFu));
    const std::vector<uint32_t> blank = ReadFrame();
    EXPECT_EQ(DarkPixels(blank, kCentre0, 250, kCentre1, 350, 200), 0);

    m_unit->m_currentAnims[1] = 109;
    m_unit->QueueBowString(C44Matrix(), Points(false, false));
    Clear(CImVector(0xFFFFFFFFu));
    CGUnit_C_RenderBowStrings(C3Vector());
    const std::vector<uint32_t> straight = ReadFrame();
    EXPECT_TRUE(BowStringIndices().empty());
    EXPECT_GE(DarkPixels(straight, kCentre0, 250, kCentre1, 350, 200), 90) << "a dark line down the middle";
    EXPECT_EQ(DarkPixels(straight, 0, 0, 300, 600, 200), 0) << "and nothing to the left";

    m_unit->QueueBowString(C44Matrix(), Points(false, true));
    Clear(CImVector(0xFFFFFFFFu));
    CGUnit_C_RenderBowStrings(C3Vector());
    const std::vector<uint32_t> bent = ReadFrame();
    EXPECT_EQ(DarkPixels(bent, kCentre0, 290, kCentre1, 310, 200), 0) << "the middle is clear";
    const int side =
        DarkPixels(bent, 0, 290, kCentre0 - 20, 310, 200) + DarkPixels(bent, kCentre1 + 20, 290, 800, 310, 200);
    EXPECT_GE(side, 10) << "the string runs through the hand to the side";
}

// A vibration over a black frame: a pale blur about the string's spine
// that fades to nothing at its outer edge.
TEST_F(BowString, TheVibrationBlursTheString) {
    m_unit->m_currentAnims[1] = 46;
    m_unit->m_bowReleaseTime = s_now;
    m_unit->QueueBowString(C44Matrix(), Points(true, false));
    ASSERT_EQ(BowVibrateVerts().size(), 5u);
    Clear(CImVector(0xFF000000u));
    CGUnit_C_RenderBowStringVibrations(C3Vector());
    const std::vector<uint32_t> frame = ReadFrame();
    EXPECT_TRUE(BowVibrateVerts().empty());
    EXPECT_GT(Brightness(frame, 397, 280, 403, 320), 200.0) << "about half white at the spine";
    EXPECT_LT(Brightness(frame, 0, 0, 200, 600), 1.0) << "black beyond the blur";
}

// A unit that never shot has no release to vibrate from, whatever the
// clock reads (here far from any release time a zero would stand for).
TEST_F(BowString, AFreshUnitHasNoReleaseToVibrate) {
    EXPECT_EQ(m_unit->m_bowReleaseTime, BOWSTRING_NO_RELEASE);
    s_now = 0x80000100u;
    const BOWSTRINGPOINTS p = Points(true, false);
    EXPECT_FALSE(m_unit->HandleBowStringVibrate(C44Matrix(), p.top, p.bottom, p.pull));
    EXPECT_TRUE(BowVibrateVerts().empty());
}
