// A player sent in update messages with six equipped items, drawn headless
// on the offscreen device: the frame against a stored reference, the torso
// against the same player without items (a stated number of pixels must
// differ), and after the server swaps the worn chest with one in the
// backpack the torso changes while the head stays as it was.
// UNIT_FRAME_WRITE_REFERENCE=1 writes the reference instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CharFixture.h"
#include "dbcache/DBCache.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/scene/ModelScene.h"
#include "net/NetClient.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using namespace chartest;
using objwrite::Field;

constexpr uint64_t kHero = 0x0000000000000411ull;
constexpr uint64_t kBareHero = 0x0000000000000412ull;
constexpr uint64_t kFirstItem = 0x4000000000000500ull;
constexpr int32_t kFirstEntry = 9100;

// Window pixels (y from the top) of the body texture's texel (0, 0): the
// quad is placed at x 272, y 172 from the bottom-left and is 256 texels a side.
constexpr int kQuadX = 272, kQuadY = 172;
struct Region { int x0, y0, x1, y1; };
// Torso (upper and lower) and head sections of the body texture on screen.
constexpr Region kTorso = {kQuadX + 128, kQuadY + 0, kQuadX + 256, kQuadY + 96};
constexpr Region kHead = {kQuadX + 0, kQuadY + 160, kQuadX + 128, kQuadY + 256};
// A pixel differs when its channels differ by this much in sum.
constexpr int kDifference = 48;
// The dressed torso differs from the bare one, and the swapped chest from
// the first one, in at least this share of the region's pixels.
constexpr double kTorsoShare = 0.5;

// The reference: the frame averaged over 4 x 4 blocks.
constexpr int kScale = 4, kRefW = 800 / kScale, kRefH = 600 / kScale;
constexpr int kChannelTolerance = 12;
constexpr int kAllowedBlocks = 40;

uint32_t g_clock = 5000, g_frame = 1;
uint32_t Clock() { return g_clock; }
uint32_t FrameNo() { return g_frame; }

using Frame = std::vector<uint32_t>;  // 800 x 600, rows from the top

struct Worn { int32_t slot; int32_t display; int32_t inventoryType; };
const Worn kDressed[] = {{3, kShirt, 4}, {4, kRobe, 20}, {5, kBelt, 6},
                         {6, kLegs, 7},  {7, kBoots, 8}, {9, kGloves, 10}};
const Worn kBackpack = {23, kTunic, 5};


std::vector<Field> SlotField(int32_t slot, uint64_t guid) {
    return {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), uint32_t(2 * slot)},
            {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), uint32_t(2 * slot + 1)}};
}

int Diff(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int c = 0; c < 24; c += 8) {
        sum += std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF));
    }
    return sum;
}

uint32_t Differing(const Frame& a, const Frame& b, const Region& r) {
    uint32_t n = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            n += Diff(a[size_t(y * 800 + x)], b[size_t(y * 800 + x)]) >= kDifference;
        }
    }
    return n;
}

class UnitFrame : public CharSuite {
protected:
    void SetUp() override {
        CharSuite::SetUp();
        AnimSetClockFunction(Clock);
        ModelSetFrameCounter(FrameNo);
        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unitframe_move.txt");
        CGPlayer_C::Initialize();
        // The item records the server would answer with.
        auto add = [](const Worn& w) {
            ItemStats_C rec{};
            rec.m_classID = 4;
            rec.m_displayInfoID = w.display;
            rec.m_inventoryType = w.inventoryType;
            g_itemDBCache.AddItem(std::move(rec), kFirstEntry + w.display);
        };
        for (const Worn& w : kDressed) add(w);
        add(kBackpack);
    }
    void TearDown() override {
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        g_itemDBCache.Clear();
        AnimSetClockFunction(nullptr);
        ModelSetFrameCounter(nullptr);
    }
    void Apply(const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    static uint64_t ItemGuid(const Worn& w) { return kFirstItem + uint64_t(w.display); }

    // The player's create block, with the items it wears (and its backpack
    // item) created in the same message.
    void SendPlayer(uint64_t guid, bool dressed) {
        objwrite::UpdateWriter w;
        std::vector<Field> fields = {{"UNIT_FIELD_HEALTH", 100},
                                     {"UNIT_FIELD_DISPLAYID", uint32_t(kPlayerDisplay)},
                                     {"UNIT_FIELD_BYTES_0", uint32_t(kRace)},
                                     {"PLAYER_BYTES", 0}};
        std::vector<Worn> items;
        if (dressed) {
            items.assign(std::begin(kDressed), std::end(kDressed));
            items.push_back(kBackpack);
        }
        for (const Worn& item : items) {
            std::vector<Field> f = Base(ItemGuid(item), 0x3, {{"OBJECT_FIELD_ENTRY", uint32_t(kFirstEntry + item.display)}});
            for (const Field& o : objwrite::GuidField("ITEM_FIELD_OWNER", guid)) f.push_back(o);
            w.Create(1, ItemGuid(item), objwrite::Movement{}, f);
            for (const Field& s : SlotField(item.slot, ItemGuid(item))) fields.push_back(s);
        }
        w.Create(4, guid, objwrite::Movement{}, Base(guid, 0x19, fields));
        Apply(w);
    }

    // The player's model drawn alone: texture and geosets made ready as the
    // per-frame display pass does, then animated and rendered through the scene.
    Frame Draw(uint64_t guid) {
        auto* hero = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
        EXPECT_NE(hero, nullptr);
        HMODEL__* model = hero ? hero->m_model : nullptr;
        EXPECT_NE(model, nullptr);
        if (model == nullptr) {
            return Frame(800 * 600, 0);
        }
        ModelWaitForLoad(model, 1);
        CCharacterComponent* component = hero->GetCharComponent();
        EXPECT_NE(component, nullptr);
        if (component != nullptr) {
            EXPECT_EQ(component->RenderPrep(1), 1);
        }
        C44Matrix ortho;
        GxuXformCreateOrtho(0.0f, 800.0f, 0.0f, 600.0f, -1000.0f, 1000.0f, ortho);
        GxXformSetProjection(ortho);
        C44Matrix placement;
        placement.Translate(C3Vector(float(kQuadX), float(600 - kQuadY - 256), 0.5f));
        C3Vector cam, camVec(0, 0, -1);
        g_clock += 100;
        ++g_frame;
        ModelAdvanceTime(model);
        ModelAnimate(model, placement, 1.0f, cam, camVec, 0xFFFFFFFFu);
        GxSceneClear(3);
        ModelScenePlaceCamera(cam, camVec);
        EXPECT_EQ(ModelAddToScene(model, 0), 1);
        ModelRenderScene(nullptr);
        CiRect rect(0, 0, 600, 800);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        Frame out(800 * 600, 0xDEADBEEFu);
        for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
            out[i] = pixels[i].value & 0xFFFFFFu;
        }
        return out;
    }

    static std::vector<uint8_t> Downsample(const Frame& f) {
        std::vector<uint8_t> rgb(size_t(kRefW) * kRefH * 3);
        for (int y = 0; y < kRefH; ++y) {
            for (int x = 0; x < kRefW; ++x) {
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < kScale; ++dy) {
                        for (int dx = 0; dx < kScale; ++dx) {
                            sum += int((f[size_t((y * kScale + dy) * 800 + x * kScale + dx)] >> (16 - 8 * c)) & 0xFF);
                        }
                    }
                    rgb[size_t(y * kRefW + x) * 3 + size_t(c)] = uint8_t(sum / (kScale * kScale));
                }
            }
        }
        return rgb;
    }

    ClntObjMgr* m_mgr = nullptr;
};

std::string ReferencePath() {
    const char* root = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/objects/data/dressed_player.rgb";
}

TEST_F(UnitFrame, ADressedPlayerAndASwapOfItsChest) {
    SendPlayer(kBareHero, false);
    const Frame bare = Draw(kBareHero);
    SendPlayer(kHero, true);
    auto* hero = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHero, __FILE__, __LINE__));
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->GetCharComponent(), nullptr);
    EXPECT_NE(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_CHEST), nullptr);
    const Frame dressed = Draw(kHero);

    // The stored reference.
    const std::vector<uint8_t> image = Downsample(dressed);
    if (std::getenv("UNIT_FRAME_WRITE_REFERENCE") != nullptr) {
        std::ofstream out(ReferencePath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    } else {
        std::ifstream in(ReferencePath(), std::ios::binary);
        std::vector<uint8_t> ref((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(ref.size(), image.size()) << ReferencePath();
        int blocks = 0;
        for (size_t i = 0; i < ref.size(); i += 3) {
            for (size_t c = 0; c < 3; ++c) {
                if (std::abs(int(ref[i + c]) - int(image[i + c])) > kChannelTolerance) {
                    ++blocks;
                    break;
                }
            }
        }
        EXPECT_LE(blocks, kAllowedBlocks);
    }

    // Dressed against bare: the torso shows the worn items.
    const double torso = double((kTorso.x1 - kTorso.x0) * (kTorso.y1 - kTorso.y0));
    EXPECT_GE(Differing(dressed, bare, kTorso), uint32_t(kTorsoShare * torso));

    // The server swaps the worn chest (slot 4) with the backpack's (slot 23).
    objwrite::UpdateWriter swap;
    std::vector<Field> fields = SlotField(4, ItemGuid(kBackpack));
    for (const Field& f : SlotField(23, ItemGuid(kDressed[1]))) fields.push_back(f);
    swap.Values(4, kHero, fields);
    Apply(swap);
    EXPECT_EQ(hero->GetCharComponent()->ItemDisplay(ITEMSLOT_CHEST)->m_ID, kTunic);
    const Frame swapped = Draw(kHero);
    EXPECT_GE(Differing(swapped, dressed, kTorso), uint32_t(kTorsoShare * torso));
    EXPECT_EQ(Differing(swapped, dressed, kHead), 0u);
}

}  // namespace
