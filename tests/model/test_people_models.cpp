// The sample people as the client's model reader sees them: every model the
// people writer makes reads back whole with no message, and each carries
// what the units and the appearance ask of it by name and number.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "ModelTestUtil.h"
#include "base/Registry.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/ModelCache.h"
#include "model/scene/GeosetRender.h"
#include "textures/AsyncLoader.h"
#include "tools/peoplewrite/PeopleWriter.h"

namespace {

using modeltest::Texts;

// The items' models (the hand-held cudgel) and the marks over the units'
// heads are no units' bodies.
bool IsItem(const std::string& path) { return path.rfind("Item\\", 0) == 0 || path.rfind("Interface\\", 0) == 0; }

class PeopleModels : public testing::Test {
protected:
    static void SetUpTestSuite() { MDLFileInitialize(); }
    static void TearDownTestSuite() { QFile::Destroy(); }

    // Each model of the people, read back by the client's reader.
    struct Read {
        std::string path;
        std::unique_ptr<MDLDATA> data;
    };
    static std::vector<Read> Models() {
        std::vector<PeopleFile> files;
        std::string error;
        EXPECT_TRUE(PeopleWriteAll(&files, &error)) << error;
        std::vector<Read> out;
        for (const PeopleFile& f : files) {
            if (f.path.size() < 4 || f.path.compare(f.path.size() - 4, 4, ".mdx") != 0 || IsItem(f.path)) {
                continue;
            }
            auto data = std::make_unique<MDLDATA>();
            CStatus status;
            EXPECT_EQ(MDLFileReadMemory(f.bytes.data(), uint32_t(f.bytes.size()), 0, data.get(), &status), 1)
                << f.path;
            EXPECT_EQ(Texts(status), "") << f.path;
            out.push_back({f.path, std::move(data)});
        }
        return out;
    }
};

std::set<std::string> FirstWords(const MDLDATA& m) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < m.m_sequences.Count(); ++i) {
        std::string name = m.m_sequences[i].m_name.Str();
        names.insert(name.substr(0, name.find(' ')));
    }
    return names;
}

std::set<std::string> ObjectNames(const MDLDATA& m) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < m.m_bones.Count(); ++i) {
        names.insert(m.m_bones[i].m_name.Str());
    }
    for (uint32_t i = 0; i < m.m_helpers.Count(); ++i) {
        names.insert(m.m_helpers[i].m_name.Str());
    }
    return names;
}

std::set<uint32_t> Attachments(const MDLDATA& m) {
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < m.m_attachments.Count(); ++i) {
        ids.insert(m.m_attachments[i].m_attachmentId);
    }
    return ids;
}

std::set<uint32_t> Groups(const MDLDATA& m) {
    std::set<uint32_t> groups;
    for (uint32_t i = 0; i < m.m_geosets.Count(); ++i) {
        groups.insert(m.m_geosets[i].m_selectionGroup);
    }
    return groups;
}

bool HasCamera(const MDLDATA& m, const char* name) {
    for (uint32_t i = 0; i < m.m_cameras.Count(); ++i) {
        if (std::strcmp(m.m_cameras[i].m_name.Str(), name) == 0) {
            return true;
        }
    }
    return false;
}

template <class T>
std::string Missing(const std::set<T>& have, std::initializer_list<T> want) {
    std::string out;
    for (const T& w : want) {
        if (have.count(w) == 0) {
            if constexpr (std::is_same_v<T, std::string>) {
                out += w + " ";
            } else {
                out += std::to_string(w) + " ";
            }
        }
    }
    return out;
}

using S = std::string;

TEST_F(PeopleModels, EveryModelReadsBackWithWhatTheUnitsAndTheAppearanceUse) {
    const std::vector<Read> models = Models();
    std::set<std::string> paths;
    for (const Read& r : models) {
        paths.insert(r.path);
    }
    // The models the sample tables name.
    EXPECT_EQ(Missing(paths, {S("Character\\Human\\Male\\HumanMale.mdx"), S("Character\\Human\\Female\\HumanFemale.mdx"),
                              S("Character\\Orc\\Male\\OrcMale.mdx"), S("Character\\Orc\\Female\\OrcFemale.mdx"),
                              S("Creature\\Townsfolk\\Townsfolk.mdx"), S("Creature\\Boar\\Boar.mdx")}),
              "");
    for (const Read& r : models) {
        const MDLDATA& m = *r.data;
        SCOPED_TRACE(r.path);
        const bool boar = r.path.find("Boar") != std::string::npos;
        const bool character = r.path.rfind("Character\\", 0) == 0;
        // Every model: the stand, the walk and run, the fight, the hit and
        // the death, swimming; a portrait camera; bounds and a collision box.
        EXPECT_EQ(Missing(FirstWords(m), {S("Stand"), S("Walk"), S("Run"), S("Walkbackwards"), S("ShuffleLeft"),
                                          S("ShuffleRight"), S("AttackUnarmed"), S("ReadyUnarmed"), S("CombatWound"),
                                          S("Death"), S("Dead"), S("Swim"), S("SwimIdle"), S("JumpStart"), S("Jump"),
                                          S("JumpEnd"), S("SpellCast")}),
                  "");
        EXPECT_TRUE(HasCamera(m, "Portrait"));
        EXPECT_GT(m.m_model.m_bounds.m_maximumExtent.z, 0.5f);
        EXPECT_EQ(m.m_collisionVertices.Count(), 8u);
        EXPECT_EQ(Missing(ObjectNames(m), {S("Root"), S("Head"), S("SpineLow"), S("_Name"), S("_Breath")}), "");
        EXPECT_EQ(Missing(Attachments(m), {15u, 17u, 18u, 19u, 20u, 34u}), "");
        if (boar) {
            continue;
        }
        // The humanoids: an idle variation, the spell and ready poses, the
        // sitting, sleeping and kneeling states, the sample's emotes; the
        // bones turned and the points items and effects hang on.
        std::vector<std::string> names;
        for (uint32_t i = 0; i < m.m_sequences.Count(); ++i) {
            names.push_back(m.m_sequences[i].m_name.Str());
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "Stand 2"), names.end());
        EXPECT_EQ(Missing(FirstWords(m), {S("Attack1H"), S("Attack2H"), S("Ready1H"), S("SpellPrecast"),
                                          S("SpellCastOmni"), S("ReadySpellDirected"), S("SitGroundDown"),
                                          S("SitGround"), S("SitGroundUp"), S("Sleep"), S("KneelLoop"),
                                          S("SitChairMed"), S("EmoteWave"), S("EmoteBow"), S("EmoteCheer"),
                                          S("EmoteTalk"), S("Stun"), S("Fall")}),
                  "");
        EXPECT_EQ(Missing(ObjectNames(m), {S("Waist"), S("Jaw"), S("ShoulderL"), S("ShoulderR"), S("ArmL"), S("ArmR"),
                                           S("ThumbR"), S("IndexFingerL"), S("_NameMount"), S("$CSR"), S("$CSL")}),
                  "");
        EXPECT_EQ(Missing(Attachments(m), {0u, 1u, 2u, 5u, 6u, 11u, 21u, 22u, 26u, 29u}), "");
        // A character's switchable parts, numbered as the component tables
        // number them; a townsperson's only the ones it always wears.
        if (character) {
            EXPECT_EQ(Missing(Groups(m), {0u, 1u, 2u, 3u, 102u, 202u, 302u, 401u, 402u, 501u, 502u, 702u, 802u,
                                          902u, 1202u, 1302u, 1502u}),
                      "");
        } else {
            EXPECT_EQ(Groups(m), (std::set<uint32_t>{0u, 1u, 401u, 501u, 702u, 1202u}));
        }
    }
}

// Two sequences of one name are variations, numbered after a blank; the
// walks move at the speeds the movement plays them at.
TEST_F(PeopleModels, SequencesPlayInTheirOwnIntervalsAtTheirSpeeds) {
    for (const Read& r : Models()) {
        const MDLDATA& m = *r.data;
        SCOPED_TRACE(r.path);
        int32_t end = -1;
        for (uint32_t i = 0; i < m.m_sequences.Count(); ++i) {
            const MDLSEQUENCESSECTION& s = m.m_sequences[i];
            EXPECT_GT(s.m_intervalStart, end) << s.m_name.Str();
            EXPECT_GT(s.m_intervalEnd, s.m_intervalStart) << s.m_name.Str();
            end = s.m_intervalEnd;
            const std::string name = s.m_name.Str();
            if (name == "Walk" || name == "Run" || name == "Swim") {
                EXPECT_GT(s.m_moveSpeed, 1.0f) << name;
            }
            if (name == "Death") {
                EXPECT_NE(s.m_flags & 1u, 0u) << "the death plays once";
            }
        }
    }
}

// The model system with the people's files (their textures too) in a data
// folder the file layer reads.
class PeopleBuild : public modeltest::ModelSystemTest {
protected:
    void SetUp() override {
        ModelSystemTest::SetUp();
        AsyncFileReadInitialize();
        std::string error;
        ASSERT_TRUE(PeopleWriteAll(&m_files, &error)) << error;
        for (const PeopleFile& f : m_files) {
            std::string relative = f.path;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::string path = m_dir.Path() + "/" + relative;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            testsupport::WriteBytes(path, modeltest::AsString(f.bytes));
        }
        QFile::SetBasePath((m_dir.Path() + "/").c_str());
        QFile::RebuildHash();
    }
    // The textures' reads the models started end with the reader.
    void TearDown() override {
        ModelCacheFlush();
        AsyncFileReadDestroy();
        ModelSystemTest::TearDown();
        QFile::Destroy();
        QRegDestroy();  // a wait for a texture asks the registry whether to log
    }
    testsupport::TempFolder m_dir{"people"};
    std::vector<PeopleFile> m_files;
};

// Each model goes on to the model builder the client draws from: it builds
// with no message, its sequences order by the unit's names and it has the
// link points the units hang name plates and effects on.
TEST_F(PeopleBuild, EveryModelBuildsAndPlaysByName) {
    const char* const names[] = {"Stand", "Death", "Walk", "Run", "Dead", "Swim"};
    for (const PeopleFile& f : m_files) {
        if (f.path.size() < 4 || f.path.compare(f.path.size() - 4, 4, ".mdx") != 0 || IsItem(f.path)) {
            continue;
        }
        SCOPED_TRACE(f.path);
        auto data = std::make_unique<MDLDATA>();
        CStatus status;
        ASSERT_EQ(MDLFileReadMemory(f.bytes.data(), uint32_t(f.bytes.size()), 0, data.get(), &status), 1);
        QStrCopy(data->m_fileName, f.path.c_str(), sizeof data->m_fileName);
        const CModelCreate create = {0, names, 6, nullptr, 0, nullptr, 0};
        HMODEL__* model = ModelCreate(*data, &create, &status);
        ASSERT_NE(model, nullptr) << Texts(status);
        EXPECT_EQ(Texts(status), "");
        ASSERT_TRUE(ModelIsLoaded(model, 0));
        for (uint32_t id = 0; id < 6; ++id) {
            EXPECT_EQ(ModelSetSequence(model, id, 0), 1) << names[id];
        }
        EXPECT_TRUE(ModelHasLinkPoint(model, 18));
        ModelHandleClose(model);
    }
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 0u);
}

}  // namespace

namespace {

// A frame of a model as the device is given it: one geoset at a time shown
// and drawn, each drawn vertex placed by the draw's world transform.
class PeoplePoses : public PeopleBuild {
protected:
    // The current device from here on, with a largest texture size for the
    // people's textures the drawing waits for.
    struct SizedDevice : modeltest::RecordingDevice {
        SizedDevice() { m_caps.m_maxTextureSize = 1024; }
    } m_sized;

    // The drawn places of the vertices of the geoset at `index` (empty when
    // the model draws nothing of it).
    std::vector<C3Vector> Drawn(HMODEL__* model, const CModelShared* shared, uint32_t index) {
        const CGeosetShared& geoset = shared->m_geosets[index];
        ModelHideGeosetsRange(model, 0, 0xFFFF, 1);
        ModelHideGeosets(model, geoset.selectionGroup, 0);
        m_sized.draws.clear();
        ModelRender(model, nullptr, 0);
        ModelHideGeosetsRange(model, 0, 0xFFFF, 0);
        std::vector<C3Vector> out;
        for (const modeltest::DrawRecord& d : m_sized.draws) {
            // The geoset's own draw (the linked weapon draws too).
            if (d.batch.m_count != geoset.numPrimitiveIndices || d.vertexSize < 12 ||
                d.vertices.size() < size_t(geoset.numVertices) * d.vertexSize || !out.empty()) {
                continue;
            }
            for (uint32_t v = 0; v < geoset.numVertices; ++v) {
                C3Vector p;
                std::memcpy(&p, &d.vertices[size_t(v) * d.vertexSize], sizeof p);
                out.push_back(p * d.world);
            }
        }
        return out;
    }
};

int32_t BoneIndex(const MDLDATA& m, const char* name) {
    for (uint32_t i = 0; i < m.m_bones.Count(); ++i) {
        if (std::strcmp(m.m_bones[i].m_name.Str(), name) == 0) {
            return int32_t(i);
        }
    }
    return -1;
}

// The mean of the drawn vertices of one bone, those at or below `belowZ`
// (model space) or all.
C3Vector Mean(const CGeosetShared& g, const std::vector<C3Vector>& drawn, int32_t bone, float belowZ = 1e9f,
              float aboveZ = -1e9f) {
    C3Vector sum;
    int n = 0;
    for (uint32_t v = 0; v < g.numVertices && v < drawn.size(); ++v) {
        const ModelVertex& mv = g.vertices[v];
        if (mv.bones[0] == bone && mv.position.z <= belowZ && mv.position.z >= aboveZ) {
            sum += drawn[v];
            ++n;
        }
    }
    return n != 0 ? sum * (1.0f / float(n)) : C3Vector(1e9f, 1e9f, 1e9f);
}

// Every sequence of every person, at several times of each, drawn as the
// renderer draws it: each vertex where its own bone puts it (the body does
// not follow one thigh, nor the hands one hand, nor the hair a head that has
// moved away), each hand at the end of its forearm, and the cudgel linked at
// the right hand's point in that hand.
TEST_F(PeoplePoses, EveryPoseKeepsTheHandsOnTheArmsAndTheCudgelInTheHand) {
    const CModelCreate blocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    for (const PeopleFile& f : m_files) {
        if (f.path.size() < 4 || f.path.compare(f.path.size() - 4, 4, ".mdx") != 0 || IsItem(f.path)) {
            continue;
        }
        SCOPED_TRACE(f.path);
        const bool boar = f.path.find("Boar") != std::string::npos;
        MDLDATA data;
        CStatus status;
        ASSERT_EQ(MDLFileReadMemory(f.bytes.data(), uint32_t(f.bytes.size()), 0, &data, &status), 1);
        HMODEL__* model = ModelCreate(f.path.c_str(), &blocking, &status);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(ModelIsLoaded(model, 0));
        HMODEL__* cudgel = nullptr;
        if (!boar) {
            cudgel = ModelCreate("Item\\ObjectComponents\\Weapon\\Cudgel_Ashwood.mdx", &blocking, &status);
            ASSERT_NE(cudgel, nullptr);
            ASSERT_EQ(ModelAddLink(model, 1, cudgel, 1.0f), 1);
        }
        CModelBase* base = nullptr;
        CModelShared* shared = nullptr;
        ASSERT_TRUE(IModelDerefHandle(model, &base, &shared));
        CModelBase* cudgelBase = nullptr;
        if (cudgel != nullptr) {
            ASSERT_TRUE(IModelDerefHandle(cudgel, &cudgelBase));
        }
        const int32_t arm[2] = {BoneIndex(data, "ArmL"), BoneIndex(data, "ArmR")};
        const int32_t hand[2] = {BoneIndex(data, "HandL"), BoneIndex(data, "HandR")};
        uint32_t body = 0, hands = 0;
        for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
            body = shared->m_geosets[g].selectionGroup == 0 ? g : body;
            hands = shared->m_geosets[g].selectionGroup == 401 ? g : hands;
        }
        for (uint32_t s = 0; s < data.m_sequences.Count(); ++s) {
            const MDLSEQUENCESSECTION& seq = data.m_sequences[s];
            ASSERT_EQ(ModelSetSequence(model, s, 0), 1);
            const uint32_t step = uint32_t(seq.m_intervalEnd - seq.m_intervalStart) / 3;
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::string(seq.m_name.Str()) + " at " + std::to_string(k * step) + " ms");
                s_clock += step;
                ++s_frame;
                ModelAdvanceTime(model);
                ModelAnimate(model, C44Matrix(), 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
                const C44Matrix* bones = MatrixDerefBones(base);
                ASSERT_NE(bones, nullptr);
                std::vector<std::vector<C3Vector>> drawn(shared->m_numGeosets);
                for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
                    const CGeosetShared& geoset = shared->m_geosets[g];
                    drawn[g] = Drawn(model, shared, g);
                    ASSERT_EQ(drawn[g].size(), geoset.numVertices) << "geoset " << geoset.selectionGroup;
                    float worst = 0;
                    for (uint32_t v = 0; v < geoset.numVertices; ++v) {
                        const ModelVertex& mv = geoset.vertices[v];
                        worst = std::max(worst, (drawn[g][v] - mv.position * bones[mv.bones[0]]).Mag());
                    }
                    EXPECT_LT(worst, 0.001f) << "geoset " << geoset.selectionGroup << " drawn off its bones";
                    // The query of where the drawing puts them agrees.
                    std::vector<C3Vector> placed;
                    ASSERT_TRUE(GeosetPlaceVertices(geoset, bones, shared->m_numMatrices, &placed));
                    ASSERT_EQ(placed.size(), drawn[g].size());
                    for (uint32_t v = 0; v < geoset.numVertices; ++v) {
                        EXPECT_LT((placed[v] - drawn[g][v]).Mag(), 0.0001f) << "geoset " << geoset.selectionGroup;
                    }
                }
                // Kneeling to loot, the body stays on the ground, not in it
                // (the robe and the cape, which no start outfit wears, hang
                // stiff from the waist and the chest).
                if (std::strcmp(seq.m_name.Str(), "Loot") == 0) {
                    float lowest = 1e9f;
                    for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
                        const uint32_t group = shared->m_geosets[g].selectionGroup;
                        for (const C3Vector& p : drawn[g]) {
                            lowest = group != 1302 && group != 1502 ? std::min(lowest, p.z) : lowest;
                        }
                    }
                    EXPECT_GT(lowest, -0.1f) << "sunk into the ground";
                }
                if (boar) {
                    continue;
                }
                for (int side = 0; side < 2; ++side) {
                    const float wrist = shared->m_pivots[data.m_bones[uint32_t(hand[side])].m_objectId].z + 0.001f;
                    // The forearm's lower end and the hand's upper end.
                    const C3Vector armEnd = Mean(shared->m_geosets[body], drawn[body], arm[side], wrist);
                    const C3Vector handTop = Mean(shared->m_geosets[hands], drawn[hands], hand[side], 1e9f, wrist - 0.002f);
                    EXPECT_LT((armEnd - handTop).Mag(), 0.02f) << (side == 0 ? "left" : "right") << " hand";
                }
                const C3Vector palm = Mean(shared->m_geosets[hands], drawn[hands], hand[1]);
                const C3Vector grip(cudgelBase->m_transform.m30, cudgelBase->m_transform.m31,
                                    cudgelBase->m_transform.m32);
                EXPECT_LT((grip - palm).Mag(), 0.03f) << "the cudgel's grip away from the right hand";
            }
        }
        if (cudgel != nullptr) {
            ModelHandleClose(cudgel);
        }
        ModelHandleClose(model);
    }
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 0u);
}

}  // namespace

namespace {

// The marks the units hang over their heads, by the names the units load
// them by: each builds as a model of its own (no stand-in box), narrow,
// standing clear above a name of two lines (the name and a title: in the
// people's models the name stands 0.05 over the mark's point, 0.2 a line,
// its top 0.45 over the point), still in its first sequence and turning in
// its second.
TEST_F(PeopleBuild, TheInteractionMarksAreSmallGlyphsAboveTheName) {
    const CModelCreate blocking = {MODEL_LOAD_BLOCKING, nullptr, 0, nullptr, 0, nullptr, 0};
    for (const char* name : {"TalkToMe", "TalkToMeQuestion_Grey", "TalkToMeGrey", "TalkToMeGreen", "TalkToMeBlue",
                             "TalkToMeQuestionMark"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string("Interface\\Buttons\\") + name + ".mdx";
        CStatus status;
        HMODEL__* mark = ModelCreate(path.c_str(), &blocking, &status);
        ASSERT_NE(mark, nullptr) << Texts(status);
        ASSERT_TRUE(ModelIsLoaded(mark, 0));
        EXPECT_EQ(Texts(status), "");
        CAaBox box;
        ASSERT_EQ(ModelGetExtents(mark, &box), 1);
        EXPECT_LT(box.t.x - box.b.x, 0.25f);
        EXPECT_LT(box.t.y - box.b.y, 0.25f);
        EXPECT_GE(box.b.z, 0.45f + 0.05f) << "over the name and its title";
        EXPECT_LT(box.t.z, 1.0f);
        CModelBase* base = nullptr;
        ASSERT_TRUE(IModelDerefHandle(mark, &base));
        float turned[2] = {0, 0};
        for (uint32_t seq = 0; seq < 2; ++seq) {
            ASSERT_EQ(ModelSetSequence(mark, seq, 0), 1);
            s_clock += 1000;
            ++s_frame;
            ModelAdvanceTime(mark);
            ModelAnimate(mark, C44Matrix(), 1.0f, C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
            const C44Matrix* bones = MatrixDerefBones(base);
            ASSERT_NE(bones, nullptr);
            turned[seq] = std::fabs(bones[0].m01);  // the x axis's swing toward y
        }
        EXPECT_LT(turned[0], 0.01f) << "still";
        EXPECT_GT(turned[1], 0.5f) << "turning";
        ModelHandleClose(mark);
    }
    ModelCacheFlush();
    EXPECT_EQ(ModelLiveCount(), 0u);
}

}  // namespace
