// Sequences on the models of world objects: a sequence the model lacks
// falls back to sequence 0, and any failure is reported as 0.

#include <gtest/gtest.h>

#include "base/Quarn.h"
#include "map/MapEntity.h"
#include "map/MapModel.h"
#include "world/World.h"

namespace {

// A model that has the sequences below `count` only; asking for another
// fails with last error 1 (missing sequence), or with `otherError`.
struct FakeModel {
    uint32_t count = 1;
    uint32_t otherError = 0;
    uint32_t playing = 99;
};
FakeModel* Fake(HMODEL__* m) { return reinterpret_cast<FakeModel*>(m); }

class WorldSequence : public testing::Test {
protected:
    void SetUp() override {
        MapSetModelFuncs(nullptr);
        static MAPMODELFUNCS f;  // the map keeps the table's address
        f = MapModelFuncs();
        f.ModelDuplicateHandle = [](HMODEL__* m) { return m; };
        f.ModelClose = [](HMODEL__*) {};
        f.ModelSetLightSelectCallback = nullptr;
        f.ModelSetRandomSequenceFidget = [](HMODEL__* m, uint32_t seq, uint32_t) {
            FakeModel* model = Fake(m);
            if (seq >= model->count || model->otherError != 0) {
                QErrSetLastError(model->otherError != 0 ? model->otherError : 1);
                return 0;
            }
            model->playing = seq;
            return 1;
        };
        MapSetModelFuncs(&f);
    }
    void TearDown() override { MapSetModelFuncs(nullptr); }
};

TEST_F(WorldSequence, MissingSequenceFallsBackAndFailureIsZero) {
    FakeModel model;
    model.count = 3;
    CMapEntity* entity = CWorld::AddObject(0x51, 0, reinterpret_cast<HMODEL__*>(&model), 0);
    EXPECT_EQ(CWorld::ObjectSetSequence(entity, 2, 0), 1);
    EXPECT_EQ(model.playing, 2u);
    EXPECT_EQ(CWorld::ObjectSetSequence(entity, 7, 0), 1);  // missing: sequence 0 instead
    EXPECT_EQ(model.playing, 0u);
    model.otherError = 87;
    model.playing = 99;
    EXPECT_EQ(CWorld::ObjectSetSequence(entity, 1, 0), 0);  // not the error's 87
    EXPECT_EQ(model.playing, 99u);
    EXPECT_EQ(CWorld::ObjectSetSequence(nullptr, 1, 0), 0);
    CWorld::RemoveObject(entity);
    CMapEntity* bare = CWorld::AddObject(0x52, 0, nullptr, 0);
    EXPECT_EQ(CWorld::ObjectSetSequence(bare, 0, 0), 0);
    CWorld::RemoveObject(bare);
}

}  // namespace
