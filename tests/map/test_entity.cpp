// Map entities standing in the building: linked to the group under them,
// inside or outside, their liquid state, and the questions about the
// building they stand in.

#include <gtest/gtest.h>

#include "base/String.h"
#include "map/Map.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "tests/map/MapObjFiles.h"

using namespace NVeltrax;

// Each case stands a fresh entity at one spot, updates it once, then compares its state bits and
// its answers with the row.
TEST(MapEntity, StandsInTheBuildingAndAnswersForIt) {
    CMapObjDef* def = mapobjtest::OpenBuildingMap(C3Vector(100, 100, 0));
    const CAaBox all(C3Vector(-1e4f), C3Vector(1e4f));

    struct Case {
        const char* what;
        C3Vector at;
        bool inside;
        // Compared only when inside is true, so the 0 in the outdoor rows is a filler.
        uint32_t group;
        bool liquid;
    };
    // Positions are in world space: with the building placed at (100, 100, 0), the hall row lies
    // (5, 5, 0.5) from its origin and the porch row (-6, 5, 0.5).
    const Case cases[] = {
        {"hall", C3Vector(105, 105, 0.5f), true, 1, false},
        {"pool", C3Vector(112, 102, 0.2f), true, 2, true},
        {"porch", C3Vector(94, 105, 0.5f), false, 0, false},
        {"far away", C3Vector(300, 300, 0.5f), false, 0, false},
    };
    for (const Case& c : cases) {
        CMapEntity entity;
        entity.position = c.at;
        entity.Update();
        EXPECT_EQ((entity.state0 & 0x80) != 0, c.inside) << c.what;
        EXPECT_EQ((entity.state0 & 0x4) != 0, c.liquid) << c.what;
        // No row expects group 99, so a successful query that left group unwritten would fail the
        // comparison below.
        uint32_t root = 0, hash = 0, group = 99;
        EXPECT_EQ(entity.QueryMapObjIDs(root, hash, group), c.inside ? 1 : 0) << c.what;
        if (c.inside) {
            EXPECT_EQ(root, 7001u);
            EXPECT_EQ(hash, QStrHash(kWmoFixtureName, 0, 0));
            EXPECT_EQ(group, c.group) << c.what;
            const char* name = nullptr;
            ASSERT_EQ(entity.QueryMapObjFileName(name), 1);
            EXPECT_STREQ(name, kWmoFixtureName);
            C44Matrix m, inv;
            ASSERT_EQ(entity.QueryMapObjMatrix(&m, &inv), 1);
            // The matrix's x translation, equal to the x at which the building was placed.
            EXPECT_FLOAT_EQ(m.m30, 100.0f);
            CMapObjMinimapQuad storage[8];
            TQStackArray<CMapObjMinimapQuad> quads(storage, 8);
            EXPECT_EQ(entity.QueryMapObjMinimap(all, quads, 8), 1);
            EXPECT_EQ(quads.Count(), 2u);
            SMOFog::Fogs fogs;
            float blend = 0.0f;
            EXPECT_EQ(entity.QueryMapObjFog(fogs, blend), 1);
        }
        if (c.liquid) {
            // The pool's entity stands at z 0.2, so it is 0.3 below this surface.
            EXPECT_FLOAT_EQ(entity.liquidLevel, 0.5f);
        }
        // The entity is local to this pass, so its links must go before it is destroyed and before
        // the map closes.
        entity.Unlink();
    }
    mapobjtest::CloseBuildingMap(def);
}
