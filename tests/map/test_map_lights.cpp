// Map lights without a device: what each selection puts into the four
// light slots (recorded through the light sink) for chunks, doodads and
// entities, the cached lights made from point lights by distance, the
// light interface the map serves, and the light-map colour split, against
// values worked by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapLight.h"
#include "map/MapObjDef.h"
#include "map/MapScene.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

struct Slot {
    bool set = false;
    CGxLight light;
};
Slot g_slots[4];
uint32_t g_sets = 0;

const MAPLIGHTSINK kSink = {
    [](uint32_t slot, const CGxLight& l, const C3Vector&) {
        ASSERT_LT(slot, 4u);
        g_slots[slot].set = true;
        g_slots[slot].light = l;
        ++g_sets;
    },
    [](uint32_t slot, int on) {
        ASSERT_LT(slot, 4u);
        if (!on) {
            g_slots[slot].set = false;
        }
    },
};

// Frees an entity with its links.
void Drop(CMapEntity* e) {
    e->Unlink();
    delete e;
}

void ClearSlots() {
    for (Slot& s : g_slots) {
        s = Slot();
    }
    g_sets = 0;
}

// A point light at p with its intensity as a tag.
CMapLight* PointLight(const C3Vector& p, float tag, float start = 0.0f, float end = 0.0f) {
    CMapLight* l = CMapLights::CreateLight(0, 0);
    l->light.m_positional = 1;
    l->light.m_position = p;
    l->light.m_dirIntensity = tag;
    l->attenStart = start;
    l->attenEnd = end;
    l->invRange = end > start ? 1.0f / (end - start) : 0.0f;
    CMapLights::EnableLight(l);
    CMapLights::UpdateLightBounds(l);
    return l;
}

class MapLights : public testing::Test {
protected:
    static void SetUpTestSuite() { CMap::Initialize(); }
    static void TearDownTestSuite() {
        CMap::Destroy();
        QRegDestroy();  // the debug output reads its switch from the preferences
    }
    void SetUp() override {
        CMapLights::SetSink(&kSink);
        ClearSlots();
        CMapLights::sunLight = CMapLights::CreateLight(1, 0);
        CMapLights::EnableLight(CMapLights::sunLight);
        CMapLights::sunLight->light.m_position = C3Vector(0.0f, 0.6f, -0.8f);
        CMapLights::sunLight->light.m_dirIntensity = 0.9f;
        m_chunk = CMap::AllocChunk();
        m_chunk->aaBox = CAaBox(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(33.0f, 33.0f, 10.0f));
    }
    void TearDown() override {
        while (CMapBaseObjLink* l = m_chunk->entityLinkList.Head()) {
            CMap::FreeBaseObjLink(l);
        }
        CMapLights::DestroyAll();
        CMap::FreeChunk(m_chunk);
        CMapLights::SetSink(nullptr);
    }
    // An entity linked to the test chunk.
    CMapEntity* EntityOnChunk(const C3Vector& p) {
        CMapEntity* e = new CMapEntity;
        e->position = p;
        e->flags = CMapBaseObj::Flag_SunLit | CMapBaseObj::Flag_LightsChanged;
        e->shadowFactor = 0.5f;
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(e);
        link->parent = m_chunk;
        m_chunk->entityLinkList.LinkNode(link, LINK_BEFORE, nullptr);
        return e;
    }
    CMapChunk* m_chunk = nullptr;
};

}  // namespace

// Five point lights reach the chunk: the sun and the first three in link
// order fill the slots, the rest are skipped (and reported once, when the
// chunk took them); a disabled light takes no slot.
TEST_F(MapLights, ChunkUsesTheSunAndItsFirstThreeLights) {
    for (int i = 1; i <= 5; ++i) {
        PointLight(C3Vector(10.0f + i, 10.0f, 5.0f), float(i), 1.0f, 8.0f);
    }
    const uint32_t reports = CMapLights::overflowReports;
    CMapLights::FindChunkLights(m_chunk);
    EXPECT_EQ(CMapLights::overflowReports, reports + 1);
    CMapLights::SelectChunkLights(m_chunk);
    ASSERT_TRUE(g_slots[0].set);
    EXPECT_FLOAT_EQ(g_slots[0].light.m_dirIntensity, 0.9f);
    for (int s = 1; s < 4; ++s) {
        ASSERT_TRUE(g_slots[s].set);
        EXPECT_FLOAT_EQ(g_slots[s].light.m_dirIntensity, float(s)) << s;
        EXPECT_EQ(g_slots[s].light.m_positional, 1);
    }
    EXPECT_EQ(g_sets, 4u);

    // The second light switched off: the fourth moves up.
    CMapLight* second = static_cast<CMapLight*>(m_chunk->lightLinkList.Next(m_chunk->lightLinkList.Head())->owner);
    second->light.m_isEnabled = 0;
    ClearSlots();
    CMapLights::SelectChunkLights(m_chunk);
    EXPECT_FLOAT_EQ(g_slots[1].light.m_dirIntensity, 1.0f);
    EXPECT_FLOAT_EQ(g_slots[2].light.m_dirIntensity, 3.0f);
    EXPECT_FLOAT_EQ(g_slots[3].light.m_dirIntensity, 4.0f);
    while (CMapBaseObjLink* l = m_chunk->lightLinkList.Head()) {
        CMap::FreeBaseObjLink(l);
    }
}

// Without a map's sun there is nothing to select: every slot goes off.
TEST_F(MapLights, NoSunSelectsNone) {
    PointLight(C3Vector(10.0f, 10.0f, 5.0f), 1.0f);
    CMapLights::FindChunkLights(m_chunk);
    CMapLights::DestroyLight(CMapLights::sunLight);
    ASSERT_EQ(CMapLights::sunLight, nullptr);
    for (Slot& s : g_slots) {
        s.set = true;
    }
    CMapLights::SelectChunkLights(m_chunk);
    CMapEntity* e = EntityOnChunk(C3Vector(5.0f, 5.0f, 0.0f));
    CMapLights::SelectEntityLights(e, 0);
    for (const Slot& s : g_slots) {
        EXPECT_FALSE(s.set);
    }
    EXPECT_EQ(g_sets, 0u);
    Drop(e);
    while (CMapBaseObjLink* l = m_chunk->lightLinkList.Head()) {
        CMap::FreeBaseObjLink(l);
    }
}

// Cached lights of an entity on the chunk, by the distance from 1.1666666
// above its feet to the light: inside the attenuation start weight 1, at
// the start 1 - 0 = 1, half way 0.5, at the end none; a light without range
// is copied as it is. The sun's slot carries the shadow factor.
TEST_F(MapLights, CachedLightsWeightedByDistance) {
    const C3Vector feet(5.0f, 5.0f, 0.0f);
    const C3Vector mid = feet + C3Vector(0.0f, 0.0f, 1.1666666f);
    struct Case {
        float distance;
        bool cached;
        float weight;
    } cases[] = {
        {1.0f, true, 1.0f}, {2.0f, true, 1.0f}, {6.0f, true, 0.5f}, {10.0f, false, 0.0f}, {12.0f, false, 0.0f}};
    for (const Case& c : cases) {
        CMapLight* l = PointLight(mid + C3Vector(c.distance, 0.0f, 0.0f), 7.0f, 2.0f, 10.0f);
        CMapLights::FindChunkLights(m_chunk);
        CMapEntity* e = EntityOnChunk(feet);
        ClearSlots();
        CMapLights::SelectEntityLights(e, 0);
        EXPECT_FALSE(e->flags & CMapBaseObj::Flag_LightsChanged);
        ASSERT_TRUE(g_slots[0].set);
        EXPECT_FLOAT_EQ(g_slots[0].light.m_dirIntensity, 0.9f * 0.5f);
        EXPECT_EQ(g_slots[1].set, c.cached) << c.distance;
        if (c.cached) {
            const CGxLight& got = g_slots[1].light;
            EXPECT_NEAR(got.m_dirIntensity, c.weight, 1e-5f) << c.distance;
            EXPECT_EQ(got.m_positional, 0);
            EXPECT_NEAR(got.m_position.x, -1.0f, 1e-6f);  // from the light towards the entity
            EXPECT_FLOAT_EQ(got.m_constantAttenuation, 1.0f);
            EXPECT_FLOAT_EQ(got.m_quadraticAttenuation, 0.0f);
        }
        EXPECT_FALSE(g_slots[2].set);
        EXPECT_EQ(CMap::cacheLightHeap.InUse(), c.cached ? 1u : 0u) << "cached lights come from their heap";
        e->FreeCacheLights();
        EXPECT_EQ(CMap::cacheLightHeap.InUse(), 0u);
        Drop(e);
        while (CMapBaseObjLink* link = m_chunk->lightLinkList.Head()) {
            CMap::FreeBaseObjLink(link);
        }
        CMapLights::DestroyLight(l);
    }
    // No range: a 5-yard reach, copied unchanged with the device's attenuation.
    CMapLight* plain = PointLight(mid + C3Vector(3.0f, 0.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(plain->attenEnd, 5.0f);
    EXPECT_FLOAT_EQ(plain->aaBox.t.x - plain->aaBox.b.x, 10.0f);
    CMapLights::FindChunkLights(m_chunk);
    CMapEntity* e = EntityOnChunk(feet);
    ClearSlots();
    CMapLights::SelectEntityLights(e, 0);
    ASSERT_TRUE(g_slots[1].set);
    EXPECT_EQ(g_slots[1].light.m_positional, 1);
    EXPECT_FLOAT_EQ(g_slots[1].light.m_position.x, mid.x + 3.0f);
    EXPECT_FLOAT_EQ(g_slots[1].light.m_linearAttenuation, 0.7f);
    // Beyond the fog end an entity sets no light at all.
    for (Slot& s : g_slots) {
        s.set = true;
    }
    CMapLights::SelectEntityLights(e, 1);
    for (const Slot& s : g_slots) {
        EXPECT_FALSE(s.set);
    }
    Drop(e);
    while (CMapBaseObjLink* link = m_chunk->lightLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

// Inside a map object: the interior sun direction with the light-map
// colours; exposed to the outdoors by the alpha byte, the direction swings
// to the day's sun (all the way at 255).
TEST_F(MapLights, InteriorEntityDirection) {
    CMapEntity* e = EntityOnChunk(C3Vector(5.0f, 5.0f, 0.0f));
    e->flags = CMapBaseObj::Flag_InteriorLit;
    e->shadowFactor = 1.0f;
    e->directColor = CImVector(0x00A08060u);
    e->ambientColor = CImVector(0xFF202020u);
    CMapLights::SelectEntityLights(e, 0);
    const CGxLight& l = g_slots[0].light;
    EXPECT_FLOAT_EQ(l.m_position.x, -0.30822f);
    EXPECT_FLOAT_EQ(l.m_position.z, -0.9f);
    EXPECT_EQ(l.m_dirColor.value, 0x00A08060u);
    EXPECT_EQ(l.m_ambColor.value, 0xFF202020u);
    e->state1 |= 0x40;
    e->directColor = CImVector(0xFFA08060u);
    CMapLights::SelectEntityLights(e, 0);
    EXPECT_NEAR(g_slots[0].light.m_position.y, 0.6f, 1e-6f);
    EXPECT_NEAR(g_slots[0].light.m_position.z, -0.8f, 1e-6f);
    Drop(e);
}

// The light interface without a map: the enabled directional lights in the
// order they were first updated, at most `count` (one for 0 or 1); none
// enabled switches every slot off.
TEST_F(MapLights, LightInterfaceWithoutAMap) {
    CMapLights::SetLightFuncs();
    const int32_t active = CMap::bActive;
    CMap::bActive = 0;
    HGXULIGHT lights[3];
    for (int i = 0; i < 3; ++i) {
        lights[i] = GxuLightCreate();
        CGxLight* l = GxuLightLock(lights[i]);
        ASSERT_NE(l, nullptr);
        l->m_dirIntensity = float(i + 1);
        GxuLightUnlock(lights[i]);
    }
    struct Case {
        uint32_t count;
        int enabled[3];
        float want[4];  // 0: the slot is off
    } cases[] = {
        {2, {1, 1, 1}, {1, 2, 0, 0}},
        {4, {0, 1, 1}, {2, 3, 0, 0}},
        {0, {1, 1, 1}, {1, 0, 0, 0}},
        {4, {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            GxuLightEnableSet(lights[i], c.enabled[i]);
        }
        EXPECT_EQ(GxuLightEnable(lights[0]), c.enabled[0]);
        for (Slot& s : g_slots) {
            s.set = true;
        }
        GxuLightSelect(C3Vector(), C3Vector(), c.count);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(g_slots[s].set, c.want[s] != 0.0f) << c.count << " slot " << s;
            if (c.want[s] != 0.0f) {
                EXPECT_FLOAT_EQ(g_slots[s].light.m_dirIntensity, c.want[s]);
            }
        }
    }
    EXPECT_FLOAT_EQ(GxuLightBucketSize(), 33.33f);
    for (HGXULIGHT l : lights) {
        GxuLightDestroy(l);
    }
    CMap::bActive = active;
}

// A light made through the light interface belongs to its creator (a model
// with a light): the map's unload frees the sun and its own lights, leaves
// that one alive, and the creator's own free is its only one.
TEST_F(MapLights, UnloadLeavesTheInterfaceLightsToTheirCreators) {
    CMapLights::SetLightFuncs();
    const uint32_t inUse = CMap::lightHeap.InUse();  // the sun
    HGXULIGHT mine = GxuLightCreate();
    EXPECT_EQ(CMap::lightHeap.InUse(), inUse + 1) << "lights come from their heap";
    CGxLight* l = GxuLightLock(mine);
    ASSERT_NE(l, nullptr);
    l->m_dirIntensity = 0.25f;
    GxuLightUnlock(mine);
    CMapLight* own = CMapLights::CreateLight(0, 0);

    CMapLights::DestroyAll();
    EXPECT_EQ(CMapLights::sunLight, nullptr);
    bool ownLeft = false, mineLeft = false;
    for (CMapLight* x = CMapLights::lightList.Head(); x; x = CMapLights::lightList.Next(x)) {
        ownLeft |= x == own;
        mineLeft |= reinterpret_cast<HGXULIGHT>(x) == mine;
    }
    EXPECT_FALSE(ownLeft);
    ASSERT_TRUE(mineLeft) << "the model frees its light itself";
    EXPECT_FLOAT_EQ(GxuLightLock(mine)->m_dirIntensity, 0.25f);
    GxuLightDestroy(mine);
    EXPECT_EQ(CMapLights::lightList.Head(), nullptr);
    EXPECT_EQ(CMap::lightHeap.InUse(), 0u) << "and go back to it";
}

// A light-map colour split into a direct colour whose brightest channel is
// raised to the minimum (hue and saturation kept) and an ambient colour
// scaled down to the maximum.
TEST(MapLightmap, AdjustLightmapSplitsTheColour) {
    struct Case {
        uint32_t color;
        uint8_t minDirect, maxAmbient;
        uint32_t direct, ambient;
    } cases[] = {
        // v = 64 < 168: value x 168 / 64 keeps the 4:2:1 ratio; 64 <= 96 keeps the ambient.
        {0xFF402010u, 168, 96, 0xFFA8542Au, 0xFF402010u},
        // v = 127 >= 112 keeps the direct; k = floor(255 x 96 / 127) = 192:
        // (192 x 127 + 255) >> 8 = 96.
        {0xFF7F7F7Fu, 112, 96, 0xFF7F7F7Fu, 0xFF606060u},
        // Black counts as 1: the direct colour stays black but opaque.
        {0x00000000u, 168, 96, 0xFF000000u, 0x00000000u},
        // v = 200: k = floor(255 x 96 / 200) = 122; (122 x 200 + 255) >> 8 = 96,
        // (122 x 100 + 255) >> 8 = 48, (122 x 50 + 255) >> 8 = 24; alpha kept.
        {0x80C86432u, 168, 96, 0x80C86432u, 0x80603018u},
    };
    for (const Case& c : cases) {
        CImVector direct, ambient;
        CMapLights::AdjustLightmap(CImVector(c.color), direct, c.minDirect, ambient, c.maxAmbient);
        EXPECT_EQ(direct.value, c.direct) << std::hex << c.color;
        EXPECT_EQ(ambient.value, c.ambient) << std::hex << c.color;
    }
}

// A group placement's lights after the sun: a map object's own light only
// with a specular intensity, and then without diffuse; any other light as
// it is.
TEST_F(MapLights, GroupTakesItsBuildingsLightsForTheirHighlightsOnly) {
    CMapObjDefGroup* group = CMap::AllocMapObjDefGroup();
    CMapLight* dull = PointLight(C3Vector(1.0f, 1.0f, 1.0f), 2.0f, 1.0f, 8.0f);
    dull->flag1 = 1;
    dull->light.m_specIntensity = 0.0f;
    CMapLight* shiny = PointLight(C3Vector(2.0f, 1.0f, 1.0f), 3.0f, 1.0f, 8.0f);
    shiny->flag1 = 1;
    shiny->light.m_specIntensity = 0.75f;
    CMapLight* other = PointLight(C3Vector(3.0f, 1.0f, 1.0f), 4.0f, 1.0f, 8.0f);
    for (CMapLight* l : {dull, shiny, other}) {
        CMapBaseObjLink* link = CMap::AllocBaseObjLink(l);
        link->parent = group;
        group->lightLinkList.LinkNode(link, LINK_BEFORE, nullptr);
    }
    group->flags |= CMapBaseObj::Flag_LightsChanged;
    CMapLights::SelectGroupLights(group);
    EXPECT_FALSE(group->flags & CMapBaseObj::Flag_LightsChanged);
    ASSERT_TRUE(g_slots[0].set);
    EXPECT_FLOAT_EQ(g_slots[0].light.m_dirIntensity, 0.9f);
    ASSERT_TRUE(g_slots[1].set);
    EXPECT_EQ(g_slots[1].light.m_position.x, 2.0f);
    EXPECT_EQ(g_slots[1].light.m_dirIntensity, 0.0f);
    EXPECT_EQ(g_slots[1].light.m_specIntensity, 0.75f);
    ASSERT_TRUE(g_slots[2].set);
    EXPECT_EQ(g_slots[2].light.m_position.x, 3.0f);
    EXPECT_EQ(g_slots[2].light.m_dirIntensity, 4.0f);
    EXPECT_FALSE(g_slots[3].set);
    EXPECT_EQ(g_sets, 3u);
    while (CMapBaseObjLink* l = group->lightLinkList.Head()) {
        CMap::FreeBaseObjLink(l);
    }
    CMap::FreeMapObjDefGroup(group);
}
