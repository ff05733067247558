// Drawing one unit's model headless for the frame tests: its body texture
// and geosets made ready as the per-frame display pass does, the model
// animated and rendered through the scene in window pixels, the frame read
// back; regions of the body texture on screen, pixel differences, and the
// stored reference of the dressed player (UNIT_FRAME_WRITE_REFERENCE=1
// writes it instead of comparing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gx/Gx.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/scene/ModelScene.h"
#include "CharFixture.h"
#include "dbcache/DBCache.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace unitframe {

// Window pixels (y from the top) of the body texture's texel (0, 0): the
// quad is placed at x 272, y 172 from the bottom-left and is 256 texels a side.
constexpr int kQuadX = 272, kQuadY = 172;
struct Region {
    int x0, y0, x1, y1;
};
// Torso (upper and lower) and head sections of the body texture on screen.
constexpr Region kTorso = {kQuadX + 128, kQuadY + 0, kQuadX + 256, kQuadY + 96};
constexpr Region kHead = {kQuadX + 0, kQuadY + 160, kQuadX + 128, kQuadY + 256};
// A pixel differs when its channels differ by this much in sum.
constexpr int kDifference = 48;
// The dressed torso differs from the bare one, and the swapped chest from
// the first one, in at least this share of the region's pixels.
constexpr double kTorsoShare = 0.5;
constexpr double kTorsoPixels = double((kTorso.x1 - kTorso.x0) * (kTorso.y1 - kTorso.y0));

// The reference: the frame averaged over 4 x 4 blocks.
constexpr int kScale = 4, kRefW = 800 / kScale, kRefH = 600 / kScale;
constexpr int kChannelTolerance = 12;
constexpr int kAllowedBlocks = 40;

inline uint32_t g_clock = 5000, g_frame = 1;
inline uint32_t Clock() { return g_clock; }
inline uint32_t FrameNo() { return g_frame; }

using Frame = std::vector<uint32_t>;  // 800 x 600, rows from the top

// The dressed player: six worn items and a chest in the backpack.
constexpr uint64_t kFirstItem = 0x4000000000000500ull;
constexpr int32_t kFirstEntry = 9100;
struct Worn {
    int32_t slot;
    int32_t display;
    int32_t inventoryType;
};
inline const Worn kDressed[] = {{3, chartest::kShirt, 4}, {4, chartest::kRobe, 20}, {5, chartest::kBelt, 6},
                                {6, chartest::kLegs, 7},  {7, chartest::kBoots, 8}, {9, chartest::kGloves, 10}};
inline const Worn kBackpack = {23, chartest::kTunic, 5};

inline uint64_t ItemGuid(const Worn& w) { return kFirstItem + uint64_t(w.display); }

// The item record of a worn item, as the server answers an item query.
inline void FillItemRecord(ItemStats_C& rec, const Worn& w) {
    rec.m_classID = 4;
    rec.m_displayInfoID = w.display;
    rec.m_inventoryType = w.inventoryType;
}

// Puts the records of every dressed and backpack item in the item cache.
inline void CacheItemRecords() {
    std::vector<Worn> all(std::begin(kDressed), std::end(kDressed));
    all.push_back(kBackpack);
    for (const Worn& w : all) {
        ItemStats_C rec{};
        FillItemRecord(rec, w);
        g_itemDBCache.AddItem(std::move(rec), kFirstEntry + w.display);
    }
}

inline std::vector<objwrite::Field> SlotField(int32_t slot, uint64_t guid) {
    return {{"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), uint32_t(2 * slot)},
            {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), uint32_t(2 * slot + 1)}};
}

// The player's create block (with the create flags), after the items it
// wears and its backpack item when dressed.
inline void WritePlayer(objwrite::UpdateWriter& w, uint64_t guid, bool dressed, uint32_t createFlags) {
    std::vector<objwrite::Field> fields = {{"UNIT_FIELD_HEALTH", 100},
                                           {"UNIT_FIELD_DISPLAYID", uint32_t(chartest::kPlayerDisplay)},
                                           {"UNIT_FIELD_BYTES_0", uint32_t(chartest::kRace)},
                                           {"PLAYER_BYTES", 0}};
    std::vector<Worn> items;
    if (dressed) {
        items.assign(std::begin(kDressed), std::end(kDressed));
        items.push_back(kBackpack);
    }
    for (const Worn& item : items) {
        std::vector<objwrite::Field> f =
            chartest::Base(ItemGuid(item), 0x3, {{"OBJECT_FIELD_ENTRY", uint32_t(kFirstEntry + item.display)}});
        for (const objwrite::Field& o : objwrite::GuidField("ITEM_FIELD_OWNER", guid)) {
            f.push_back(o);
        }
        w.Create(1, ItemGuid(item), objwrite::Movement{}, f);
        for (const objwrite::Field& s : SlotField(item.slot, ItemGuid(item))) {
            fields.push_back(s);
        }
    }
    w.Create(4, guid, objwrite::Movement{}, chartest::Base(guid, 0x19, fields), createFlags);
}

// The swap of the worn chest (slot 4) with the backpack's (slot 23).
inline void WriteChestSwap(objwrite::UpdateWriter& w, uint64_t guid) {
    std::vector<objwrite::Field> fields = SlotField(4, ItemGuid(kBackpack));
    for (const objwrite::Field& f : SlotField(23, ItemGuid(kDressed[1]))) {
        fields.push_back(f);
    }
    w.Values(4, guid, fields);
}

inline int Diff(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int c = 0; c < 24; c += 8) {
        sum += std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF));
    }
    return sum;
}

inline uint32_t Differing(const Frame& a, const Frame& b, const Region& r) {
    uint32_t n = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            n += Diff(a[size_t(y * 800 + x)], b[size_t(y * 800 + x)]) >= kDifference;
        }
    }
    return n;
}

// Where the quad models are drawn: their corner at the quad's window place.
inline C44Matrix QuadPlacement() {
    C44Matrix placement;
    placement.Translate(C3Vector(float(kQuadX), float(600 - kQuadY - 256), 0.5f));
    return placement;
}

// The object manager of a frame test over movement, with the frame clock
// and counter on the models; stopping undoes both.
inline ClntObjMgr* StartFrameObjects(const char* moveLog) {
    AnimSetClockFunction(Clock);
    ModelSetFrameCounter(FrameNo);
    ObjectAllocInitialize();
    ClntObjMgrInitializeShared();
    ClntObjMgr* mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
    ClntObjMgrSetCurrent(mgr);
    MovementInitialize(moveLog);
    return mgr;
}

inline void StopFrameObjects(ClntObjMgr* mgr) {
    MovementDestroy();
    ClntObjMgrDestroy();
    ClntObjMgrDestruct(mgr);
    ClntObjMgrDestroyShared();
    AnimSetClockFunction(nullptr);
    ModelSetFrameCounter(nullptr);
}

// A model with its appearance (when it has one) drawn at a placement.
inline Frame DrawModel(HMODEL__* model, CCharacterComponent* component, const C44Matrix& placement) {
    EXPECT_NE(model, nullptr);
    if (model == nullptr) {
        return Frame(800 * 600, 0);
    }
    ModelWaitForLoad(model, 1);
    // Where a player-coloured face is transparent the head sections keep what
    // the shared compose buffer held; a clean buffer keeps the frame free of
    // whatever was composed before.
    for (uint32_t level = 0; level < 9; ++level) {
        const size_t side = size_t(256) >> level;
        std::memset(CCharacterComponent::ComposeLevel(level), 0, side * side * 2);
    }
    if (component != nullptr) {
        EXPECT_EQ(component->RenderPrep(1), 1);
    }
    C44Matrix ortho;
    GxuXformCreateOrtho(0.0f, 800.0f, 0.0f, 600.0f, -1000.0f, 1000.0f, ortho);
    GxXformSetProjection(ortho);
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

inline Frame DrawUnit(CGUnit_C* unit) {
    EXPECT_NE(unit->GetCharComponent(), nullptr);
    return DrawModel(unit->m_model, unit->GetCharComponent(), QuadPlacement());
}

inline std::vector<uint8_t> Downsample(const Frame& f) {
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

inline std::string ReferencePath() {
    const char* root = std::getenv("CLIENT_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/tests/objects/data/dressed_player.rgb";
}

// The dressed frame against the stored reference: at most kAllowedBlocks
// blocks may differ by more than the tolerance in a channel.
inline void CheckReference(const Frame& frame) {
    const std::vector<uint8_t> image = Downsample(frame);
    if (std::getenv("UNIT_FRAME_WRITE_REFERENCE") != nullptr) {
        std::ofstream out(ReferencePath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        return;
    }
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

}  // namespace unitframe
