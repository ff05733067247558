// Animation data built from model files: the same animation from both
// roads, object-id translation that drops hit-test shapes and lights, the
// hierarchy with its trimmed inheritance flags, and damaged animations
// refused with a message.

#include <algorithm>
#include <cstring>
#include <memory>

#include "ModelTestUtil.h"
#include "gx/GxFixture.h"
#include "gx/GxLeaks.h"
#include "model/anim/Anim.h"
#include "model/build/Model.h"
#include "model/build/Camera.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelParts.h"

// Builds animation data from a model in two ways, straight from the bytes of a binary file and
// from a parsed MDLDATA record, and checks that both give the same objects, tracks and flags. Most
// tests start from a short text description, write it out as a file image and hand that image or
// the record to the builders. AnimCreate is also called directly, where the load flags or the
// binary switch matter, and its handle is closed by the test. Damaged input has to fail with an
// exact message in the CStatus. The last tests cover the camera's numbered fields and the
// projection and view transforms set from them.
HANIM__* AnimCreate(const MDLDATA& d, uint32_t flags, CStatus* status, bool binary);

namespace {

using modeltest::Parse;
using modeltest::Texts;

class BuildAnimTest : public testing::Test {
protected:
    // Runs once before the first test of the suite, so the file reader is set up before a
    // description is parsed; the matching teardown runs once after the last test.
    static void SetUpTestSuite() { MDLFileInitialize(); }
    static void TearDownTestSuite() { QFile::Destroy(); }
};

// Follows the handle without a null check, so a test asserts that the handle is not null before it
// comes here.
CAnimData* Data(HANIM__* anim) { return AnimFromHandle(anim)->Data(); }

// The fast road reads the file image and the text road reads a parsed record of that same image,
// so a difference between the two comes from the builders and not from their input.
TEST_F(BuildAnimTest, BothRoadsBuildTheSameAnimation) {
    std::unique_ptr<MDLDATA> written(Parse(modeltest::BoxDescription(true)));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    CStatus status;
    CModelComplex fast;
    // The builder takes the image without its first four bytes, so pointer and size move by 4
    // together; MDLFileReadMemory below gets the image whole. The hit-test flag matters for the
    // counts: with it the shape becomes a third bone.
    ASSERT_TRUE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), MODEL_LOAD_HIT_TESTS, &fast, &status, 0))
        << Texts(status);
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    // The third argument tells the reader which format it gets: 0 here for the binary image, 1 in
    // the tests that read text.
    ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, read.get(), &status), 1);
    CModelComplex text;
    ASSERT_TRUE(MdlBuildAnimation(*read, MODEL_LOAD_HIT_TESTS, &text, &status, 0));
    ASSERT_NE(fast.m_anim, nullptr);
    ASSERT_NE(text.m_anim, nullptr);
    for (CAnimData* d : {Data(fast.m_anim), Data(text.m_anim)}) {
        ASSERT_EQ(d->seq.Count(), 2u);
        EXPECT_EQ(d->seq[1].blendTime, 300u);
        EXPECT_EQ(d->seq[1].flags, 1u);
        EXPECT_EQ(d->globalSeqDuration[0], 1500u);
        ASSERT_EQ(d->obj.Count(), 4u);  // two bones, the light, the hit-test shape
        ASSERT_EQ(d->bones.Count(), 3u);
        // Bone 2 is the hit-test shape, placed after the two real bones. It has no geoset to
        // follow, and 255 is the value of a bone that is always visible.
        EXPECT_EQ(d->bones[2].visibleGeoset, 255);
        // Four objects with one root, of which Root holds two children directly, leave the
        // hit-test shape hanging one level further down.
        ASSERT_EQ(d->roots.Count(), 1u);
        EXPECT_STREQ(d->roots[0]->name, "Root");
        EXPECT_EQ(d->roots[0]->children.Count(), 2u);  // Arm and the light
        EXPECT_EQ(d->bones[0].translation.TotalKeys(), 2u);
        EXPECT_EQ(d->bones[0].translation.m_interpType, TRACK_HERMITE);
        EXPECT_EQ(d->bones[0].rotation.TotalKeys(), 2u);
        // Here 0 is an index: the track runs on the first global sequence, the one of 1500 checked
        // above.
        EXPECT_EQ(d->bones[1].scaling.m_globalSeq, 0);
        EXPECT_EQ(d->lights.Count(), 1u);
        ASSERT_EQ(d->cameras.Count(), 1u);
        EXPECT_EQ(d->cameras[0].translation.TotalKeys(), 1u);
        ASSERT_EQ(d->geosets.Count(), 1u);
        // Indexed by geoset, it gives the place of that geoset's animation in the geosets array.
        // Geoset 0 has the only animation, at place 0.
        EXPECT_EQ(d->geosetAnimIndex[0], 0u);
        ASSERT_EQ(d->matLayers.Count(), 1u);
        EXPECT_EQ(d->matLayers[0].alpha.TotalKeys(), 2u);
        EXPECT_TRUE(d->flags & FLAG_INITIALIZED);
        EXPECT_TRUE(d->flags & FLAG_MOVES);
        EXPECT_FALSE(d->flags & FLAG_STATIC);
    }
    // Status records sit behind every object of each instance.
    CAnim* anim = AnimFromHandle(fast.m_anim);
    for (uint32_t i = 0; i < anim->status.Count(); ++i) {
        EXPECT_NE(anim->status[i], nullptr) << i;
    }
}

// Equal keys, key layout, global sequence and sequence ranges.
void ExpectSameTrack(const CKeyFrameTrackBase& a, const CKeyFrameTrackBase& b, const char* what) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. Count and key size
    // are settled first because the byte comparison below takes its length from one track and
    // reads both.
    ASSERT_EQ(a.TotalKeys(), b.TotalKeys()) << what;
    ASSERT_EQ(a.KeyFrameSize(), b.KeyFrameSize()) << what;
    EXPECT_EQ(a.m_globalSeq, b.m_globalSeq) << what;
    // Without keys there may be no block to point at, so memcmp is called only when there is
    // something to compare.
    if (a.TotalKeys() != 0) {
        // Whole keys are compared byte by byte, times, values and tangents together, so floats
        // must match to the bit and not just nearly.
        EXPECT_EQ(std::memcmp(a.m_keys, b.m_keys, size_t(a.TotalKeys()) * a.KeyFrameSize()), 0) << what;
    }
    ASSERT_EQ(a.m_indices.Count(), b.m_indices.Count()) << what;
    for (uint32_t i = 0; i < a.m_indices.Count(); ++i) {
        // Each range gives the first key and the number of keys that belong to one sequence; a
        // wrong range would play foreign keys even if the keys themselves were equal.
        EXPECT_EQ(a.m_indices[i].first, b.m_indices[i].first) << what << " sequence " << i;
        EXPECT_EQ(a.m_indices[i].count, b.m_indices[i].count) << what << " sequence " << i;
    }
}

// A track whose keys and ranges lie in its animation data's key arena.
void ExpectInArena(const CKeyFrameTrackBase& track, const char* what) {
    // An empty track takes nothing from the arena, so its ownership flag says nothing and is not
    // looked at. The same holds for the ranges below.
    if (track.TotalKeys() != 0) {
        EXPECT_FALSE(track.m_ownsKeys) << what;
    }
    if (track.m_indices.Count() != 0) {
        EXPECT_FALSE(track.m_indices.m_owned) << what;
    }
}

TEST_F(BuildAnimTest, KeysReadFromTheImageEqualTheDecodedOnes) {
    // Every stored encoding, cubic keys kept or cut to linear, and global
    // sequence tracks whose first key is not at 0 (their times are rebased).
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel K\n"
              "sequence A 0 1000\nsequence B 1000 2000\nglobalsequence 900\n"
              "texture 0 - 0\nmaterial 0\nlayer filter=2 texture=0\n"
              "track alpha hermite\nkey 0 1 in=0.5 out=0.25\nkey 1500 0\n"
              "track textureid none globalseq=0\nkey 300 2\nkey 600 5\n"
              "geoset material=0\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
              "geosetanim 0 alpha=1 color=1,1,1\ntrack color linear\nkey 10 1,0.5,0\n"
              "bone Root geoset=0\npivot 0 0 0\n"
              "track translation bezier\nkey 0 0,0,0 in=1,2,3 out=4,5,6\nkey 1200 0,0,1 in=0,0,1 out=0,0,0\n"
              "track rotation hermite\nkey 0 0,0,0,1 in=0,0.6,0,0.8 out=0.6,0,0,0.8\n"
              "key 1500 0,0,0.70710677,0.70710677 in=0,0,0,1 out=0,0,0,1\n"
              "track scaling linear globalseq=0\nkey 250 1,1,1\nkey 700 2,2,2\n"
              "bone Arm parent=Root\npivot 1 0 0\n"
              "track rotation linear globalseq=0\nkey 400 0,0,0,1\nkey 800 0,0.6,0,0.8\n"
              "event SndX parent=Arm times=100,1100,1900\npivot 0 0 0\n"
              "event SndY times=50,70 globalseq=0\npivot 0 0 0\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    // One pass keeps the cubic keys with their tangents, the other cuts them to linear ones, which
    // changes the key size. Both builders have to make the same cut.
    const uint32_t flagsTable[] = {0, MODEL_LOAD_LINEAR_TRACKS};
    for (uint32_t flags : flagsTable) {
        SCOPED_TRACE(flags);
        CStatus status;
        CModelComplex fast, text;
        // Runs on the raw image, so this road has to decode the stored keys itself; the other road
        // gets them decoded by MDLFileReadMemory.
        ASSERT_TRUE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), flags, &fast, &status, 0))
            << Texts(status);
        std::unique_ptr<MDLDATA> read(new MDLDATA);
        ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, read.get(), &status), 1);
        ASSERT_TRUE(MdlBuildAnimation(*read, flags, &text, &status, 0)) << Texts(status);
        ASSERT_NE(fast.m_anim, nullptr);
        ASSERT_NE(text.m_anim, nullptr);
        CAnimData* f = Data(fast.m_anim);
        CAnimData* t = Data(text.m_anim);
        ASSERT_EQ(f->bones.Count(), 2u);
        ASSERT_EQ(t->bones.Count(), 2u);
        // Root has all three tracks and Arm only a rotation, so the loop also compares empty
        // tracks: both roads must leave them equally empty.
        for (uint32_t i = 0; i < 2; ++i) {
            ExpectSameTrack(f->bones[i].translation, t->bones[i].translation, "translation");
            ExpectSameTrack(f->bones[i].rotation, t->bones[i].rotation, "rotation");
            ExpectSameTrack(f->bones[i].scaling, t->bones[i].scaling, "scaling");
        }
        ASSERT_EQ(f->matLayers.Count(), 1u);
        ASSERT_EQ(t->matLayers.Count(), 1u);
        ExpectSameTrack(f->matLayers[0].alpha, t->matLayers[0].alpha, "layer alpha");
        ExpectSameTrack(f->matLayers[0].textureId, t->matLayers[0].textureId, "texture id");
        ASSERT_EQ(f->geosets.Count(), t->geosets.Count());
        ASSERT_GE(f->geosets.Count(), 1u);
        ExpectSameTrack(f->geosets[0].color, t->geosets[0].color, "geoset colour");
        ASSERT_EQ(f->events.Count(), 2u);
        ASSERT_EQ(t->events.Count(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            ExpectSameTrack(f->events[i].eventTrack, t->events[i].eventTrack, "event");
        }
        // The image's tracks take their keys and ranges from one block sized
        // for them all; a parsed record leaves no keys in an image, so its
        // tracks reserve none and take blocks of their own.
        for (uint32_t i = 0; i < 2; ++i) {
            ExpectInArena(f->bones[i].translation, "translation");
            ExpectInArena(f->bones[i].rotation, "rotation");
            ExpectInArena(f->bones[i].scaling, "scaling");
        }
        ExpectInArena(f->matLayers[0].alpha, "layer alpha");
        ExpectInArena(f->matLayers[0].textureId, "texture id");
        ExpectInArena(f->geosets[0].color, "geoset colour");
        ExpectInArena(f->events[0].eventTrack, "event");
        // The arena is sized before the tracks take their share. Used above 0 shows that it was
        // drawn on, and Used within Size that the count made beforehand was large enough.
        EXPECT_GT(f->keyArena.Used(), 0u);
        EXPECT_LE(f->keyArena.Used(), f->keyArena.Size());
        // No arena at all on the parsed road, so a track there has to own its keys, which the next
        // line checks on one that surely has some.
        EXPECT_EQ(t->keyArena.Size(), 0u);
        EXPECT_TRUE(t->bones[0].translation.m_ownsKeys);
        // The keys themselves, spot-checked: cubic keys only without the flag,
        // global-sequence times counted from the first key.
        EXPECT_EQ(f->bones[0].rotation.m_interpType, flags ? TRACK_LINEAR : TRACK_HERMITE);
        // Times on a global sequence count from the track's first key. The scaling keys at 250 and
        // 700 become 0 and 450, the texture keys at 300 and 600 become 0 and 300, and the event
        // times 50 and 70 become 0 and 20.
        EXPECT_EQ(f->bones[0].scaling.KeyTime(1), 450);
        EXPECT_EQ(f->matLayers[0].textureId.KeyTime(1), 300);
        EXPECT_EQ(f->matLayers[0].textureId.KeyValue(1), 5u);
        EXPECT_EQ(f->events[1].eventTrack.KeyTime(1), 20);
        // The second rotation key of Arm, written as 0, 0.6, 0, 0.8. It is compared with a small
        // tolerance, since a stored rotation need not come back to the last bit.
        NVeltrax::C4Quaternion q = f->bones[1].rotation.KeyValue(1);
        EXPECT_NEAR(q.y, 0.6f, 1e-5f);
        EXPECT_NEAR(q.w, 0.8f, 1e-5f);
    }
}

TEST_F(BuildAnimTest, DroppedObjectsRenumberTheRest) {
    // Ids: bones 0, 1; lights 2, 3; helper 4; hit-test shapes 5, 6; events 7, 8, 9.
    MDLDATA d;
    // The object table filled below keeps the address of each record, so the arrays get their full
    // size before the first address is taken.
    d.m_bones.SetCount(2);
    d.m_lights.SetCount(2);
    d.m_helpers.SetCount(1);
    d.m_hitTestShapes.SetCount(2);
    d.m_eventObjects.SetCount(3);
    uint32_t id = 0;
    // Gives the record the next id and enters it in the object table. The kind goes into the top
    // four bits of kindIndex and the index within that kind into the lower 28. Ids follow the
    // order of the calls, so the loops below must run in the order listed at the top of the test.
    auto put = [&](MDLGENOBJECT& o, uint32_t kind, uint32_t index) {
        o.m_objectId = id;
        MDLOBJECTENTRY* e = d.m_objects.New();
        e->kindIndex = (kind << 28) | index;
        e->object = &o;
        ++id;
    };
    for (uint32_t i = 0; i < 2; ++i) {
        put(d.m_bones[i], MDLKIND_BONE, i);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        put(d.m_lights[i], MDLKIND_LIGHT, i);
    }
    put(d.m_helpers[0], MDLKIND_HELPER, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        put(d.m_hitTestShapes[i], MDLKIND_HITTEST, i);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        put(d.m_eventObjects[i], MDLKIND_EVENT, i);
    }
    TQFixedArray<uint32_t> map;
    // The result is the number of objects dropped, not the number kept. Flag 2 leaves out the two
    // lights, and the two hit-test shapes go because flag 1 is not set: 4 in all.
    EXPECT_EQ(MdlBuildObjectIdTranslation(d, 2, map), 4u);
    const uint32_t none = 0xFFFFFFFFu;
    // Position is the old id, value the new one. The bones keep 0 and 1, ids 2 and 3 drop out so
    // the helper moves from 4 to 2, and with 5 and 6 gone as well the events 7, 8, 9 become 3, 4,
    // 5.
    const uint32_t expected[10] = {0, 1, none, none, 2, none, none, 3, 4, 5};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(map[i], expected[i]) << i;
    }
    // Flag 1 keeps the shapes, and without flag 2 the lights stay too, so nothing is dropped.
    EXPECT_EQ(MdlBuildObjectIdTranslation(d, 1, map), 0u);
    CStatus status;
    HANIM__* anim = AnimCreate(d, 1, &status, true);
    ASSERT_NE(anim, nullptr) << Texts(status);
    // Hit-test shapes become bones after the real ones.
    ASSERT_EQ(Data(anim)->bones.Count(), 4u);
    // The first shape had id 5, and since no object was dropped before it, its object index is
    // still 5 although it is now bone 2.
    EXPECT_EQ(Data(anim)->bones[2].objIndex, 5u);
    // The variable is used again for the next instance, so this one has to be closed first or its
    // handle would be lost.
    HandleClose(reinterpret_cast<HOBJECT__*>(anim));
    // Asked for no lights, the animation has none and the rest close up.
    anim = AnimCreate(d, 2, &status, true);
    ASSERT_NE(anim, nullptr) << Texts(status);
    EXPECT_EQ(Data(anim)->lights.Count(), 0u);
    // Ten objects less two lights and two shapes leave six, and the helper lands at index 2, just
    // as the translation table says.
    EXPECT_EQ(Data(anim)->obj.Count(), 6u);
    EXPECT_EQ(Data(anim)->helpers[0].objIndex, 2u);
    HandleClose(reinterpret_cast<HOBJECT__*>(anim));
}

TEST_F(BuildAnimTest, TranslationFollowsTheIdTableNotTheRecordOrder) {
    // Hit-test shapes at ids 0 and 2 around a bone at id 1 (a text file
    // gives its ids; a binary file's ids are its reading order).
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel T\nsequence S 0 100\n"
              "bone Spine oid=1\npivot 0 0 3\ntrack translation linear\nkey 0 0,0,0\nkey 100 0,0,1\n"
              "hittest Low oid=0 shape=2 values=0,0,0,1\npivot 0 0 1\n"
              "hittest High oid=2 shape=2 values=0,0,0,1\npivot 0 0 5\n"));
    // The bone is the first record written and yet has id 1. That gap between record order and id
    // is what the test needs; numbering by record order would give a different table.
    ASSERT_EQ(written->m_bones[0].m_objectId, 1u);
    std::string text = MdlWriteText(*written);
    std::unique_ptr<MDLDATA> fromText(new MDLDATA);
    CStatus status;
    // The text goes through the reader with 1 as the format argument. The id check after it makes
    // sure the text kept the id, as otherwise the table below would prove nothing.
    ASSERT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, fromText.get(),
                                &status),
              1)
        << Texts(status);
    ASSERT_EQ(fromText->m_bones[0].m_objectId, 1u);
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    std::unique_ptr<MDLDATA> fromBinary(new MDLDATA);
    ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, fromBinary.get(), &status), 1) << Texts(status);
    const uint32_t none = 0xFFFFFFFFu;
    TQFixedArray<uint32_t> map;
    // Flags 0 drops both shapes, hence 2. The table still has an entry for each of the three old
    // ids, the dropped ones included.
    EXPECT_EQ(MdlBuildObjectIdTranslation(*fromText, 0, map), 2u);
    ASSERT_EQ(map.Count(), 3u);
    EXPECT_EQ(map[0], none);
    EXPECT_EQ(map[1], 0u);  // the bone keeps its place
    EXPECT_EQ(map[2], none);
    // The fast path numbers as the binary reader does.
    TQFixedArray<uint32_t> fast, read;
    // Takes the image behind its first four bytes, like the animation builder, and has to find the
    // same numbers without building a record.
    EXPECT_EQ(MdxBuildObjectIdTranslation(file.data() + 4, uint32_t(file.size() - 4), 0, fast), 2u);
    EXPECT_EQ(MdlBuildObjectIdTranslation(*fromBinary, 0, read), 2u);
    ASSERT_EQ(fast.Count(), read.Count());
    for (uint32_t i = 0; i < fast.Count(); ++i) {
        EXPECT_EQ(fast[i], read[i]) << i;
    }
    // Looks the bone up by the id the binary reader gave it, whatever that is. It is the only
    // object left, so its new index is 0.
    EXPECT_EQ(fast[fromBinary->m_bones[0].m_objectId], 0u);
    // Every road builds the animation with the bone.
    CModelComplex a, b, c;
    ASSERT_TRUE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), 0, &a, &status, 0)) << Texts(status);
    ASSERT_TRUE(MdlBuildAnimation(*fromBinary, 0, &b, &status, 0)) << Texts(status);
    ASSERT_TRUE(MdlBuildAnimation(*fromText, 0, &c, &status, 0)) << Texts(status);
    for (CModelComplex* m : {&a, &b, &c}) {
        ASSERT_NE(m->m_anim, nullptr);
        ASSERT_EQ(Data(m->m_anim)->bones.Count(), 1u);
        EXPECT_STREQ(Data(m->m_anim)->bones[0].name, "Spine");
    }
}

// The two roads differ here on purpose: the binary record carries a byte of its own for the
// attachment, while on the text road the value comes from the bone it hangs on.
TEST_F(BuildAnimTest, AttachmentsTakeTheirGeosetAnimationFromTheRecordOrTheirBone) {
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel A\nsequence S 0 10\nbone Root geoset=0 geosetanim=3\n"
              "attachment Hand parent=Root id=0 geosetanim=7\n"
              "bone Free geoset=-1 geosetanim=5\nbone Wide geoset=0 geosetanim=0x104\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    std::string text = MdlWriteText(*written);
    CStatus status;
    CModelComplex fast, parsed;
    ASSERT_TRUE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), 0, &fast, &status, 0)) << Texts(status);
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    ASSERT_EQ(
        MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, read.get(), &status),
        1)
        << Texts(status);
    ASSERT_TRUE(MdlBuildAnimation(*read, 0, &parsed, &status, 0)) << Texts(status);
    // A model that came out static has no animation to look into.
    ASSERT_NE(fast.m_anim, nullptr);
    ASSERT_NE(parsed.m_anim, nullptr);
    // None of the bones has keys; an attachment by itself is enough to keep the animation, so
    // there is one to look into.
    ASSERT_EQ(Data(fast.m_anim)->modelObjs.Count(), 1u);
    ASSERT_EQ(Data(parsed.m_anim)->modelObjs.Count(), 1u);
    EXPECT_EQ(Data(fast.m_anim)->modelObjs[0].visibleGeoset, 7);    // the binary record's byte
    EXPECT_EQ(Data(parsed.m_anim)->modelObjs[0].visibleGeoset, 3);  // the bone's
    // A bone of no geoset is always visible; another takes its animation's low byte.
    for (CModelComplex* m : {&fast, &parsed}) {
        // Root has geoset 0 and animation 3, so it gives 3. Free has geoset -1, so its 5 is
        // ignored and it gives 255. Wide has animation 0x104, of which the low byte 4 is left.
        ASSERT_EQ(Data(m->m_anim)->bones.Count(), 3u);
        EXPECT_EQ(Data(m->m_anim)->bones[0].visibleGeoset, 3);
        EXPECT_EQ(Data(m->m_anim)->bones[1].visibleGeoset, 255);
        EXPECT_EQ(Data(m->m_anim)->bones[2].visibleGeoset, 4);
    }
}

TEST_F(BuildAnimTest, TracksOutOfTheirOrderAreRefusedByTheBinaryAnimation) {
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel O\nsequence S 0 100\nbone Root\n"
              "track translation linear\nkey 0 0,0,0\nkey 100 0,0,1\n"
              "track rotation linear\nkey 0 0,0,0,1\n"
              "track scaling linear\nkey 0 1,1,1\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    CStatus status;
    CModelComplex good;
    // The untouched image builds, so the refusal further down can only come from the changed order
    // of the blocks.
    ASSERT_TRUE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), 0, &good, &status, 0)) << Texts(status);
    // The rotation block before the translation block.
    auto find = [&](const char* tag) {
        return size_t(std::search(file.begin(), file.end(), tag, tag + 4) - file.begin());
    };
    size_t t = find("KGTR"), r = find("KGRT"), sc = find("KGSC");
    ASSERT_LT(t, r);
    ASSERT_LT(r, sc);
    // Puts the image together again as head, rotation block, translation block and the rest. Two
    // neighbouring blocks only trade places, so the total length stays the same and the sizes
    // stored around them still fit.
    std::vector<uint8_t> swapped(file.begin(), file.begin() + long(t));
    swapped.insert(swapped.end(), file.begin() + long(r), file.begin() + long(sc));
    swapped.insert(swapped.end(), file.begin() + long(t), file.begin() + long(r));
    swapped.insert(swapped.end(), file.begin() + long(sc), file.end());
    ASSERT_EQ(swapped.size(), file.size());
    // The reader takes the tracks in any order; the animation refuses them.
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    EXPECT_EQ(MDLFileReadMemory(swapped.data(), uint32_t(swapped.size()), 0, read.get(), &status), 1) << Texts(status);
    CModelComplex bad;
    // The exact text is compared below, so messages from the calls before must not be left in the
    // status.
    status.Clear();
    EXPECT_FALSE(MdxBuildAnimation(swapped.data() + 4, uint32_t(swapped.size() - 4), 0, &bad, &status, 0));
    EXPECT_EQ(Texts(status), "Error: Key tracks of an animated object are out of their order.\n");
}

TEST_F(BuildAnimTest, InheritanceFlagsSurviveOnlyBelowAnAnimatedAncestor) {
    std::unique_ptr<MDLDATA> d(
        Parse("version 800\nmodel I\nsequence S 0 100\n"
              "bone Root flags=1\n"  // a root never keeps a don't-inherit flag
              "track translation linear\nkey 0 0,0,0\ntrack rotation linear\nkey 0 0,0,0,1\n"
              "bone Mid parent=Root flags=0x9\n"   // billboarded, keeps its flag under Root
              "bone Leaf parent=Mid flags=0x41\n"  // nothing above Mid animates past it
              "bone Side parent=Root flags=0x6 geoset=0 geosetanim=258\n"  // Root turns but does not grow
              "bone Bare parent=Root geoset=-1 geosetanim=3\n"
              "track rotation linear\nkey 0 0,0,0,1\n"));
    CStatus status;
    HANIM__* anim = AnimCreate(*d, 0, &status, false);
    ASSERT_NE(anim, nullptr) << Texts(status);
    CAnimData* data = Data(anim);
    ASSERT_EQ(data->bones.Count(), 5u);
    // A root has no parent to inherit from. The flag value 1 it was given is gone from its low
    // three bits.
    EXPECT_EQ(data->bones[0].flags & 7, 0);
    // The file value 0x9 is the billboard bit 8 plus the translation bit 1. Root has translation
    // keys, so there is movement to refuse and the bit stays.
    EXPECT_EQ(data->bones[1].flags, OBJFLAG_BILLBOARD | OBJFLAG_NO_INHERIT_TRANSLATION);
    // Leaf asks for the same with 0x41, but Mid already refuses Root's translation and has no keys
    // of its own. Nothing reaches Leaf, so only its billboard bit is left.
    EXPECT_EQ(data->bones[2].flags, OBJFLAG_BILLBOARD_Z);
    // The value 0x6 refuses both rotation and scaling. Root has rotation keys but no scaling keys,
    // so only the rotation flag is worth keeping.
    EXPECT_EQ(data->bones[3].flags, OBJFLAG_NO_INHERIT_ROTATION);
    // A bone's geoset animation: the low byte of its id, none without a geoset.
    EXPECT_EQ(data->bones[3].visibleGeoset, 2);
    EXPECT_EQ(data->bones[4].visibleGeoset, 255);
    HandleClose(reinterpret_cast<HOBJECT__*>(anim));
}

// The node flags become object flags by one billboard setting in priority
// order plus the projection bit; a binary file's blend time of 0 is the
// default 150, a parsed one's stays 0.
TEST_F(BuildAnimTest, ObjectFlagsAndBlendTimesFromTheRecords) {
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel F\nsequence S 0 100 blend=0\n"
              "bone A flags=0x18\nbone B flags=0x10\nbone C flags=0x20\nbone D flags=0x40\n"
              "bone E flags=0x4000\nbone G flags=0x60\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    CStatus status;
    ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, read.get(), &status), 1) << Texts(status);
    const struct {
        bool binary;
        uint32_t blendTime;
    } roads[] = {{true, 150u}, {false, 0u}};
    for (const auto& road : roads) {
        // The binary switch goes with the record that was read from the image, and the parsed road
        // takes the record straight from the description. Only the blend time should differ
        // between them.
        HANIM__* anim = AnimCreate(road.binary ? *read : *written, 0, &status, road.binary);
        ASSERT_NE(anim, nullptr) << Texts(status);
        CAnimData* data = Data(anim);
        EXPECT_EQ(data->seq[0].blendTime, road.blendTime) << road.binary;
        // One billboard setting at most survives. A has 0x18, where 0x8 wins over 0x10; G has
        // 0x60, where 0x20 wins over 0x40 and gives the same result as C. The projection bit
        // 0x4000 does not fit these byte-sized flags and so has a value of its own.
        const uint8_t want[6] = {OBJFLAG_BILLBOARD,   OBJFLAG_BILLBOARD_X, OBJFLAG_BILLBOARD_Y,
                                 OBJFLAG_BILLBOARD_Z, OBJFLAG_FILE_4000,   OBJFLAG_BILLBOARD_Y};
        ASSERT_EQ(data->bones.Count(), 6u);
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(data->bones[i].flags, want[i]) << data->bones[i].name << " " << road.binary;
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(anim));
    }
}

// Sequence frequencies in 2^31 fixed point (rounded, saturated, signed),
// the instance's start time from the animation clock, blending's status
// records, and the flag of geoset alphas that animate, on both roads.
uint32_t g_animClock = 0;
uint32_t AnimClock() { return g_animClock; }

TEST_F(BuildAnimTest, FrequenciesStartTimeBlendingAndGeosetAlphaFlags) {
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel Q\n"
              "sequence Half 0 100 freq=0.5\nsequence Whole 100 200 freq=1\nsequence Back 200 300 freq=-0.5\n"
              "sequence Over 300 400 freq=3\nsequence Tiny 400 500 freq=3.4924597e-10\n"
              "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
              "geosetanim 0 alpha=1\ntrack alpha linear\nkey 0 1\nkey 50 0\n"
              "bone A\nbone B parent=A\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    CStatus status;
    ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, read.get(), &status), 1) << Texts(status);
    g_animClock = 987654;
    // The clock is put in place before AnimInitialize and before the first instance, so the start
    // time checked below is the value set above.
    AnimSetClockFunction(AnimClock);
    AnimInitialize();
    for (bool binary : {true, false}) {
        // Flag 8 asks for blending. Running with and without it shows that the status records for
        // blending are made only on request.
        for (uint32_t flags : {0u, 8u}) {
            HANIM__* handle = AnimCreate(binary ? *read : *written, flags, &status, binary);
            ASSERT_NE(handle, nullptr) << Texts(status);
            CAnim* anim = AnimFromHandle(handle);
            CAnimData* data = anim->Data();
            ASSERT_EQ(data->seq.Count(), 5u);
            // The frequency times 2^31: 0.5 gives 0x40000000 and 1 gives 0x80000000. -0.5 is the
            // two's complement of the first, 0xC0000000. 3 would need more than 32 bits and stops
            // at 0xFFFFFFFF. The tiny one comes to about 0.75 and rounds to 1, where cutting off
            // would give 0.
            const uint32_t want[5] = {0x40000000u, 0x80000000u, 0xC0000000u, 0xFFFFFFFFu, 1u};
            for (uint32_t i = 0; i < 5; ++i) {
                EXPECT_EQ(uint32_t(data->seq[i].frequency), want[i]) << data->seq[i].name << " " << binary;
            }
            EXPECT_EQ(anim->lastTime, 987654u) << binary;
            EXPECT_TRUE(data->flags & FLAG_GEOSET_ALPHA) << binary;
            EXPECT_EQ((anim->flags & ANIM_BLENDING) != 0, flags == 8) << binary;
            // One blend record for each object, or none at all when blending was not asked for.
            EXPECT_EQ(anim->blendStatus.Count(), flags == 8 ? data->obj.Count() : 0u) << binary;
            ASSERT_EQ(data->objectOrder.Count(), 2u);
            // A is the parent of B and comes before it in the order.
            EXPECT_EQ(data->objectOrder[0], 0u);
            EXPECT_EQ(data->objectOrder[1], 1u);
            HandleClose(reinterpret_cast<HOBJECT__*>(handle));
        }
    }
    // Takes the fixed clock out again and initializes once more, so that tests running after this
    // one do not start at its time.
    AnimSetClockFunction(nullptr);
    AnimInitialize();
}

// Any one animated thing keeps the animation; without one it is static and
// the model keeps none.
TEST_F(BuildAnimTest, OneAnimatedThingKeepsTheAnimation) {
    const std::string head = "version 800\nmodel S\nsequence S 0 100\n"
                             "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n";
    // Each row is appended to the head, whose last line is a layer; a row that begins with a track
    // therefore gives that track to the layer. One key is enough to count as animated, and the
    // billboard helper and the attachment count without any.
    const struct {
        const char* what;
        std::string rest;
        bool animates;
    } rows[] = {
        {"nothing", "bone Still\n", false},
        {"layer alpha", "track alpha linear\nkey 0 1\n", true},
        {"layer texture id", "track textureid none\nkey 0 0\n", true},
        {"geoset alpha", "geoset material=0\nvertex 0 0 0\nbatch 1 0\ngeosetanim 0 alpha=1\n"
                         "track alpha linear\nkey 0 1\n", true},
        {"texture animation", "texanim\ntrack translation linear\nkey 0 0,0,0\n", true},
        {"helper keys", "helper Spin\ntrack rotation linear\nkey 0 0,0,0,1\n", true},
        {"helper billboard", "helper Face flags=0x8\n", true},
        {"camera keys", "camera Eye pos=0,0,0\ntrack translation linear\nkey 0 0,0,1\n", true},
        {"event keys", "event SndA times=10\n", true},
        {"attachment", "attachment Hand id=0\n", true},
    };
    for (const auto& row : rows) {
        std::unique_ptr<MDLDATA> d(Parse(head + row.rest));
        CStatus status;
        HANIM__* anim = AnimCreate(*d, 0, &status, false);
        ASSERT_NE(anim, nullptr) << row.what << Texts(status);
        // AnimCreate returns an instance even for the row without animation and marks it with
        // FLAG_STATIC, so the flag is checked here and not the pointer.
        EXPECT_EQ((Data(anim)->flags & FLAG_STATIC) == 0, row.animates) << row.what;
        HandleClose(reinterpret_cast<HOBJECT__*>(anim));
    }
}

// The model-level animations on both roads: a camera's target position, a
// geoset animation's geoset, the texture animations' status records, the
// running index of an animated layer behind a still one, and a texture-id
// track without interpolation.
TEST_F(BuildAnimTest, ModelLevelAnimationsFromBothRoads) {
    std::unique_ptr<MDLDATA> written(
        Parse("version 800\nmodel L\nsequence S 0 100\ntexture 0 - 0\n"
              "material 0\nlayer\nlayer\ntrack textureid linear\nkey 0 0\nkey 50 1\n"
              "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
              "geoset\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nbatch 3 0 1 2\n"
              "geosetanim 1 alpha=1\ntrack alpha linear\nkey 0 1\nkey 50 0\n"
              "texanim\ntrack translation linear\nkey 0 0,0,0\nkey 50 1,0,0\n"
              "bone Root\npivot 0 0 0\n"
              "camera Eye pos=0,-5,1 target=0,0,3\ntrack translation linear\nkey 0 0,-5,1\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    std::unique_ptr<MDLDATA> read(new MDLDATA);
    CStatus status;
    ASSERT_EQ(MDLFileReadMemory(file.data(), uint32_t(file.size()), 0, read.get(), &status), 1) << Texts(status);
    for (bool binary : {true, false}) {
        HANIM__* handle = AnimCreate(binary ? *read : *written, 0, &status, binary);
        ASSERT_NE(handle, nullptr) << Texts(status);
        CAnim* anim = AnimFromHandle(handle);
        CAnimData* data = anim->Data();
        ASSERT_EQ(data->cameras.Count(), 1u);
        EXPECT_FLOAT_EQ(data->cameras[0].targetPosition.z, 3.0f) << binary;
        ASSERT_EQ(data->geosets.Count(), 1u);
        // Only the second geoset is animated, so the array has one entry and that entry names
        // geoset 1. The index goes the other way, from geoset 1 to entry 0.
        EXPECT_EQ(data->geosets[0].geosetId, 1u) << binary;
        ASSERT_GE(data->geosetAnimIndex.Count(), 2u);
        EXPECT_EQ(data->geosetAnimIndex[1], 0u) << binary;
        EXPECT_EQ(anim->texAnimStatus.Count(), 1u) << binary;
        ASSERT_EQ(data->matLayers.Count(), 1u);
        // The still first layer gets no entry but is counted, so the only entry carries index 1.
        // Without the count its keys would be applied to the wrong layer.
        EXPECT_EQ(data->matLayers[0].layerIndex, 1u) << binary;
        // The description asks for linear keys, but a texture id is a choice and has no values in
        // between. The interpolation is switched off and both keys stay.
        EXPECT_EQ(data->matLayers[0].textureId.m_interpType, TRACK_DONT_INTERP) << binary;
        EXPECT_EQ(data->matLayers[0].textureId.TotalKeys(), 2u) << binary;
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    }
}

TEST_F(BuildAnimTest, DamagedAnimationsAreRefused) {
    struct Case {
        const char* name;
        std::string description;
        const char* text;
    } cases[] = {
        {"parent is itself", "version 800\nmodel M\nbone A parent=A\n",
         "Object's parent is missing from the animation.\n"},
        {"unknown interpolation", "version 800\nmodel M\nsequence S 0 10\nbone A\ntrack translation 7\nkey 0 0,0,0\n",
         "Key track with an unknown interpolation type.\n"},
    };
    // Each case gets a status of its own, so the text compared is that of one failure. These
    // direct calls give the bare message, while those through MdxBuildAnimation carry an \"Error:
    // \" in front.
    for (const Case& c : cases) {
        std::unique_ptr<MDLDATA> d(Parse(c.description));
        CStatus status;
        EXPECT_EQ(AnimCreate(*d, 0, &status, false), nullptr) << c.name;
        EXPECT_EQ(Texts(status), c.text) << c.name;
    }
    // 256 sequences are refused.
    std::string many = "version 800\nmodel M\nbone A\n";
    for (int i = 0; i < 256; ++i) {
        many += "sequence S" + std::to_string(i) + " 0 10\n";
    }
    std::unique_ptr<MDLDATA> d(Parse(many));
    CStatus status;
    // The limit is checked on the number of sequences, and the message names both counts, here 256
    // and 0.
    EXPECT_EQ(AnimCreate(*d, 0, &status, true), nullptr);
    EXPECT_EQ(Texts(status), "Too many sequences (256) or global sequences (0).\n");
    // A binary sequence chunk that is there but holds no sequence.
    std::unique_ptr<MDLDATA> one(Parse("version 800\nmodel M\nbone A\n"));
    std::vector<uint8_t> file = MdlWriteBinary(*one);
    // The four zero bytes are the whole content of the chunk. The model has no sequences, so this
    // added chunk is the only sequence chunk in the image.
    std::vector<uint8_t> empty = MdlChunk("SEQS", std::vector<uint8_t>(4, 0));
    file.insert(file.end(), empty.begin(), empty.end());
    CModelComplex model;
    status.Clear();
    EXPECT_FALSE(MdxBuildAnimation(file.data() + 4, uint32_t(file.size() - 4), 0, &model, &status, 0));
    EXPECT_EQ(Texts(status), "Error: The sequence section holds no sequences.\n");
    // Without the chunk the model builds.
    std::vector<uint8_t> plain = MdlWriteBinary(*one);
    status.Clear();
    EXPECT_TRUE(MdxBuildAnimation(plain.data() + 4, uint32_t(plain.size() - 4), 0, &model, &status, 0))
        << Texts(status);
}

TEST_F(BuildAnimTest, CamerasAndTheirDataManager) {
    HCAMERA__* camera = CameraCreate();
    C3Vector v;
    // Fields go by number. As the projection test uses them, 7 is the position, 8 the target, 4
    // the view angle, 3 and 2 the near and far clip distances, 5 the roll and 6 the heading. A new
    // camera already has usable values in them.
    ASSERT_EQ(DataMgrGetCoord(camera, 7, &v), 1);
    EXPECT_FLOAT_EQ(v.x, 100.0f);
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 4), 1.5707964f);
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 3), 8.0f);
    EXPECT_FLOAT_EQ(DataMgrGetFloat(camera, 2), 5000.0f);
    ASSERT_EQ(DataMgrSetCoord(camera, 7, C3Vector(1, 2, 3), 0), 1);
    // The bits of the last argument name the components to keep: 1 for x, 2 for y, 4 for z. With
    // 5, x and z stay and only y is taken, so (1, 2, 3) becomes (1, 8, 3).
    ASSERT_EQ(DataMgrSetCoord(camera, 7, C3Vector(7, 8, 9), 5), 1);
    DataMgrGetCoord(camera, 7, &v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    ASSERT_EQ(DataMgrSetCoord(camera, 7, C3Vector(4, 5, 6), 2), 1);  // y kept
    DataMgrGetCoord(camera, 7, &v);
    EXPECT_FLOAT_EQ(v.x, 4.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    EXPECT_FLOAT_EQ(v.z, 6.0f);
    DataMgrSetFloat(camera, 5, -1.5707964f);
    // The roll is brought into one positive turn: minus a quarter turn is read back as three
    // quarters, about 4.712.
    EXPECT_NEAR(DataMgrGetFloat(camera, 5), 3 * 1.5707964f, 1e-5f);
    // Wrong type and wrong field are refused, not fatal.
    EXPECT_EQ(DataMgrGetCoord(camera, 4, &v), 0);
    EXPECT_EQ(DataMgrSetFloat(camera, 9, 1.0f), 0);
    EXPECT_EQ(DataMgrSetCoord(nullptr, 7, v, 0), 0);
    // A copy takes every value, the unused fields 0 and 1 among them.
    for (uint32_t field : {0u, 1u, 2u, 3u, 4u, 6u}) {
        DataMgrSetFloat(camera, field, 0.25f + 0.5f * float(field));
    }
    DataMgrSetCoord(camera, 8, C3Vector(-1, -2, -3), 0);
    HCAMERA__* copy = CameraDuplicate(camera);
    EXPECT_NEAR(DataMgrGetFloat(copy, 5), 3 * 1.5707964f, 1e-5f);
    for (uint32_t field : {0u, 1u, 2u, 3u, 4u, 6u}) {
        EXPECT_FLOAT_EQ(DataMgrGetFloat(copy, field), 0.25f + 0.5f * float(field)) << field;
    }
    DataMgrGetCoord(copy, 7, &v);
    EXPECT_FLOAT_EQ(v.x, 4.0f);
    DataMgrGetCoord(copy, 8, &v);
    EXPECT_FLOAT_EQ(v.z, -3.0f);
    // The copy has a handle of its own, so both are closed.
    HandleClose(reinterpret_cast<HOBJECT__*>(copy));
    HandleClose(reinterpret_cast<HOBJECT__*>(camera));
    // Model cameras from both roads.
    std::unique_ptr<MDLDATA> written(Parse(modeltest::BoxDescription(true)));
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    CStatus status;
    CModelComplex fast, text;
    // Cameras are read by functions of their own, apart from the animation. One takes the image
    // behind its first four bytes, the other the record; position, target, angle and clip
    // distances must come out the same.
    ASSERT_TRUE(MdxReadCameras(file.data() + 4, uint32_t(file.size() - 4), &fast, &status));
    ASSERT_TRUE(MdlReadCameras(*written, &text, &status));
    for (CModelComplex* m : {&fast, &text}) {
        ASSERT_EQ(m->m_cameras.Count(), 1u);
        DataMgrGetCoord(m->m_cameras[0], 7, &v);
        EXPECT_FLOAT_EQ(v.y, -5.0f);
        DataMgrGetCoord(m->m_cameras[0], 8, &v);
        EXPECT_FLOAT_EQ(v.z, 1.0f);
        EXPECT_FLOAT_EQ(DataMgrGetFloat(m->m_cameras[0], 4), 0.8f);
        EXPECT_FLOAT_EQ(DataMgrGetFloat(m->m_cameras[0], 3), 1.0f);
        EXPECT_FLOAT_EQ(DataMgrGetFloat(m->m_cameras[0], 2), 100.0f);
    }
}

class CameraProjectionTest : public GxDeviceTest {
protected:
    // A static function hides the one of the base class instead of extending it, so the base
    // teardown has to be called by name or the device would not be taken down. The registry goes
    // after it.
    static void TearDownTestSuite() {
        GxDeviceTest::TearDownTestSuite();
        QRegDestroy();
    }
};

void ExpectMatrixNear(const C44Matrix& a, const C44Matrix& b, const char* what) {
    // Walks the matrix as sixteen floats in a row starting at m00, so it relies on the elements
    // lying in memory without gaps.
    const float* x = &a.m00;
    const float* y = &b.m00;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(x[i], y[i], 1e-5f) << what << " element " << i;
    }
}

TEST_F(CameraProjectionTest, WorldProjectionFollowsTheCameraAndItsRoll) {
    struct Case {
        const char* name;
        C3Vector position, target;
        // The heading sets the level axis the roll turns about, apart from where the camera looks.
        // With heading 0 the axis is x, and a quarter turn takes up from z to -y; with a
        // quarter-turn heading the axis is y, and up goes to x. In the fourth case the camera
        // looks along y, so an up of -y lies on the view line and no view can be made.
        float roll, heading, nearClip;
        NVeltrax::CRect rect;  // miny, minx, maxy, maxx
        bool projected, viewed;
        // Width over height of the rectangle. For (2, 1, 5, 7) that is (7 - 1) / (5 - 2) = 2, so
        // the rectangle need not start at 0.
        float aspect;
        C3Vector up;
    } cases[] = {
        {"level, twice as wide", C3Vector(0, -5, 1), C3Vector(0, 0, 1), 0.0f, 0.0f, 1.0f, NVeltrax::CRect(0, 0, 1, 2),
         true, true, 2.0f, C3Vector(0, 0, 1)},
        {"rolled a quarter turn", C3Vector(-5, 0, 1), C3Vector(0, 0, 1), 1.5707964f, 0.0f, 1.0f,
         NVeltrax::CRect(0, 0, 1, 1), true, true, 1.0f, C3Vector(0, -1, 0)},
        {"rolled about a turned axis", C3Vector(0, -5, 1), C3Vector(0, 0, 1), 1.5707964f, 1.5707964f, 1.0f,
         NVeltrax::CRect(2, 1, 5, 7), true, true, 2.0f, C3Vector(1, 0, 0)},
        // Values a file may hold that make no view or no projection.
        {"up along the view", C3Vector(0, -5, 1), C3Vector(0, 0, 1), 1.5707964f, 0.0f, 1.0f,
         NVeltrax::CRect(0, 0, 1, 1), true, false, 1.0f, C3Vector()},
        {"eye on the target", C3Vector(0, 0, 1), C3Vector(0, 0, 1), 0.0f, 0.0f, 1.0f, NVeltrax::CRect(0, 0, 1, 1), true,
         false, 1.0f, C3Vector()},
        {"near clip 0, no height", C3Vector(0, -5, 1), C3Vector(0, 0, 1), 0.0f, 0.0f, 0.0f, NVeltrax::CRect(0, 0, 0, 1),
         false, true, 0.0f, C3Vector(0, 0, 1)},
    };
    for (const Case& c : cases) {
        HCAMERA__* camera = CameraCreate();
        DataMgrSetCoord(camera, 7, c.position, 0);
        DataMgrSetCoord(camera, 8, c.target, 0);
        DataMgrSetFloat(camera, 4, 0.8f);
        DataMgrSetFloat(camera, 3, c.nearClip);
        DataMgrSetFloat(camera, 2, 100.0f);
        DataMgrSetFloat(camera, 5, c.roll);
        DataMgrSetFloat(camera, 6, c.heading);
        // A matrix that can be told by its 42 goes into both transforms beforehand. If the camera
        // makes no projection or no view, that transform must still hold it.
        C44Matrix marker;
        marker.m30 = 42.0f;
        GxXformSetProjection(marker);
        GxXformSetView(marker);
        CameraSetupWorldProjection(camera, c.rect, 0.0f);
        // Both expectations start as the marker and are replaced only in the cases that do produce
        // a matrix, so one comparison serves for set and untouched transforms alike.
        C44Matrix projection, view, expectedProjection = marker, expectedView = marker;
        GxXformProjection(projection);
        GxXformView(view);
        if (c.projected) {
            // The near distance can be written as 1 here because the only case with another one
            // makes no projection.
            ASSERT_TRUE(GxuXformCreateProjection(0.8f, c.aspect, 1.0f, 100.0f, expectedProjection));
        }
        // The view looks from the origin: the scene is placed relative to the eye.
        if (c.viewed) {
            ASSERT_TRUE(GxuXformCreateLookAtSgCompat(C3Vector(0, 0, 0), c.target - c.position, c.up, expectedView));
        }
        ExpectMatrixNear(projection, expectedProjection, c.name);
        ExpectMatrixNear(view, expectedView, c.name);
        HandleClose(reinterpret_cast<HOBJECT__*>(camera));
    }
    // No camera: refused, the transforms stay.
    C44Matrix before, after;
    GxXformProjection(before);
    // Cleared first, so that the 87 read afterwards was set by this call.
    QErrSetLastError(0);
    CameraSetupWorldProjection(nullptr, NVeltrax::CRect(0, 0, 1, 1), 0.0f);
    EXPECT_EQ(QErrGetLastError(), 87u);
    GxXformProjection(after);
    ExpectMatrixNear(after, before, "no camera");
}

TEST_F(CameraProjectionTest, ScreenProjectionIsAnOrthoBoxAroundTheRectangle) {
    CameraSetupScreenProjection(NVeltrax::CRect(0, 0, 600, 800), NVeltrax::C2Vector(400, 300), 0.0f);
    C44Matrix projection, view, expected;
    GxXformProjection(projection);
    GxXformView(view);
    // The rectangle is 800 wide and 600 high, so half of each to either side of the centre gives
    // -400 to 400 and -300 to 300.
    GxuXformCreateOrtho(-400, 400, -300, 300, -500, 500, expected);
    expected.m22 = -expected.m22;  // z flipped
    ExpectMatrixNear(projection, expected, "projection");
    ExpectMatrixNear(view, C44Matrix(), "view");
    // A centre off the rectangle's own moves the view by the difference.
    CameraSetupScreenProjection(NVeltrax::CRect(0, 0, 600, 800), NVeltrax::C2Vector(0, 0), 0.0f);
    GxXformView(view);
    // The given centre less the rectangle's own: 0 - 400 and 0 - 300. In the first call both were
    // (400, 300), so the view was not moved.
    EXPECT_FLOAT_EQ(view.m30, -400.0f);
    EXPECT_FLOAT_EQ(view.m31, -300.0f);
    EXPECT_FLOAT_EQ(view.m32, 0.0f);
}

}  // namespace
