// The binary model reader against files from the model writer: a whole
// model reads back to the record it was written from, every key-track
// encoding included, and a table of damaged files each fails with its
// exact message.

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "ModelTestUtil.h"
#include "model/mdl/MDLBinary.h"
#include "model/mdl/MDLReader.h"
#include "model/mdl/MDLScanner.h"

namespace {

using modeltest::AsString;
using modeltest::Parse;
using modeltest::Texts;

// Fixture that sets the model reader up once for the suite and takes the file layer down after the
// last test. Both hooks are static and run once, not per test, so the base path and hash that one
// test gives QFile stay in force for tests that run later. A test that opens models by name
// therefore has to set the base path and rebuild the hash itself.
class MdlReaderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { MDLFileInitialize(); }
    static void TearDownTestSuite() { QFile::Destroy(); }
};

// Reads bytes as a binary model file.
int Read(const std::vector<uint8_t>& bytes, MDLDATA* out, CStatus* status) {
    // The 0 selects the binary form; tests of the text form call MDLFileReadMemory directly with 1
    // in the same place. A result of 1 means the model was read, 0 that it was refused, and in
    // both cases the messages gathered on the way are left in status.
    return MDLFileReadMemory(bytes.data(), uint32_t(bytes.size()), 0, out, status);
}

// Compares two tracks by key count, interpolation, global sequence and key times. Key values and
// tangents are not compared here, so a caller that cares about them adds its own lines, as the
// translation and rotation tracks of the root bone do further down.
template <class T>
void ExpectKeysEqual(const MDLKEYTRACK<T>& a, const MDLKEYTRACK<T>& b, const char* what) {
    // The loop below indexes b by the count of a, so unequal counts have to stop the helper here.
    // A failed ASSERT returns from this helper alone: the calling test is marked as failed but
    // goes on with its next statement.
    ASSERT_EQ(a.m_keys.Count(), b.m_keys.Count()) << what;
    EXPECT_EQ(a.m_interpolation, b.m_interpolation) << what;
    EXPECT_EQ(a.m_globalSeqId, b.m_globalSeqId) << what;
    for (uint32_t i = 0; i < a.m_keys.Count(); ++i) {
        EXPECT_EQ(a.m_keys[i].m_time, b.m_keys[i].m_time) << what;
    }
}

// Takes a text description through Parse to a record, through the writer to bytes, and through the
// reader to a second record. Most expectations are literal values from the description, so an
// error that writer and reader shared would still show; bounds and key times are compared with the
// written record instead.
TEST_F(MdlReaderTest, WholeModelReadsBackAsWritten) {
    // The box with the values it leaves at their defaults made visible.
    std::string box = modeltest::BoxDescription(true);
    // Each pair swaps the first occurrence of a line in the description for one with non-default
    // values. A field left at its default would read back correctly even if the reader skipped it,
    // so the swaps are what give the later expectations their force, for example frequency 0.75
    // and replay 2 to 5 on the second sequence.
    for (const auto& [from, to] : std::initializer_list<std::pair<std::string, std::string>>{
             {"model Box\n", "model Box\nmodelflags 5\n"},
             {"blend=300\n", "blend=300 freq=0.75 replay=2,5\n"},
             {"material 0\n", "material 3\n"},
             {"alpha=0.5\n", "alpha=0.5 texanim=1 coord=1\n"},
             {"geoset material=0 ", "geoset material=2 group=4 "},
             {"geosetanim 0 alpha=1 color=0.2,0.4,0.6\n",
              "geosetanim 0 alpha=0.8 color=0.2,0.4,0.6\ntrack alpha linear\nkey 0 1\nkey 100 0\n"}}) {
        // Guards the replace below: with no match, find gives npos, and std::string::replace
        // throws std::out_of_range for a position past the end. The assertion names the line that
        // no longer occurs in the box description instead.
        ASSERT_NE(box.find(from), std::string::npos) << from;
        box.replace(box.find(from), from.size(), to);
    }
    // Both records are held by raw pointer and deleted at the end of the test. References such as
    // layer, g, root and scaling point into the read record, so the deletes have to stay behind
    // their last use.
    MDLDATA* written = Parse(box);
    std::vector<uint8_t> file = MdlWriteBinary(*written);
    MDLDATA* read = new MDLDATA;
    CStatus status;
    ASSERT_EQ(Read(file, read, &status), 1) << Texts(status);
    EXPECT_TRUE(status.IsEmpty()) << Texts(status);

    EXPECT_EQ(read->m_formatVersion, 800u);
    EXPECT_STREQ(read->m_model.m_name.Str(), "Box");
    EXPECT_EQ(read->m_model.m_blendTime, 150u);  // the binary form carries none
    EXPECT_EQ(read->m_model.m_flags, 5u);
    // Walks x, y and z of each extent by indexing from the address of x, which relies on the three
    // floats lying next to each other in that order. The component index is streamed after the
    // label, so a failure in the model's y extent prints as model1.
    auto expectBounds = [](const CMdlBounds& a, const CMdlBounds& b, const char* what) {
        EXPECT_FLOAT_EQ(a.m_boundsRadius, b.m_boundsRadius) << what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ((&a.m_minimumExtent.x)[i], (&b.m_minimumExtent.x)[i]) << what << i;
            EXPECT_FLOAT_EQ((&a.m_maximumExtent.x)[i], (&b.m_maximumExtent.x)[i]) << what << i;
        }
    };
    // The expected bounds come from the written record, since the model and its sequences store
    // their extents as given. A geoset differs: its box is rebuilt from a centre and a radius, and
    // is tested with worked numbers further down.
    expectBounds(read->m_model.m_bounds, written->m_model.m_bounds, "model");
    ASSERT_EQ(read->m_sequences.Count(), 2u);
    EXPECT_STREQ(read->m_sequences[1].m_name.Str(), "Walk");
    EXPECT_EQ(read->m_sequences[1].m_intervalStart, 1000);
    EXPECT_EQ(read->m_sequences[1].m_intervalEnd, 2000);
    EXPECT_FLOAT_EQ(read->m_sequences[1].m_moveSpeed, 2.0f);
    EXPECT_EQ(read->m_sequences[1].m_flags, 1u);
    EXPECT_EQ(read->m_sequences[1].m_blendTime, 300u);
    EXPECT_FLOAT_EQ(read->m_sequences[1].m_frequency, 0.75f);
    EXPECT_EQ(read->m_sequences[1].m_replayMin, 2);
    EXPECT_EQ(read->m_sequences[1].m_replayMax, 5);
    expectBounds(read->m_sequences[1].m_bounds, written->m_sequences[1].m_bounds, "sequence");
    ASSERT_EQ(read->m_globalSequences.Count(), 1u);
    EXPECT_EQ(read->m_globalSequences[0].m_duration, 1500u);
    ASSERT_EQ(read->m_textures.Count(), 2u);
    EXPECT_EQ(read->m_textures[1].m_replaceableId, 11u);
    EXPECT_EQ(read->m_textures[1].m_flags, 3u);

    ASSERT_EQ(read->m_materials.Count(), 1u);
    EXPECT_EQ(read->m_materials[0].m_priorityPlane, 3);
    // A reference into the material's layer array. The values 2, 17, 1 and 1 that follow mix those
    // already in the description with the texture animation and coordinate set swapped in above,
    // so a reader that shifted by one word would show up in several lines at once.
    const MDLTEXLAYER& layer = read->m_materials[0].m_layers[0];
    EXPECT_EQ(layer.m_filterMode, 2u);
    EXPECT_EQ(layer.m_shading, 17u);
    EXPECT_EQ(layer.m_textureAnimId, 1u);
    EXPECT_EQ(layer.m_coordId, 1u);
    EXPECT_FLOAT_EQ(layer.m_alpha, 0.5f);
    ExpectKeysEqual(layer.m_alphaKeys, written->m_materials[0].m_layers[0].m_alphaKeys, "alpha");

    // Geosets: one texture-coordinate set, centre and radius as bounds.
    ASSERT_EQ(read->m_geosets.Count(), 1u);
    const MDLGEOSETSECTION& g = read->m_geosets[0];
    ASSERT_EQ(g.m_vertices.Count(), 4u);
    EXPECT_EQ(g.m_texCoordSets.Count(), 1u);
    EXPECT_FLOAT_EQ(g.m_texCoordSets[0][3].y, 1.0f);
    // An element of m_boneWeights packs four weight bytes into one 32-bit value. Copying it into a
    // byte array looks at the bytes in memory order, without depending on how the machine orders
    // the bytes of an integer. The two weights, 128 and 127, add up to 255, the largest value of a
    // byte.
    uint8_t weights[4];
    std::memcpy(weights, &g.m_boneWeights[1], 4);
    EXPECT_EQ(weights[0], 128);
    EXPECT_EQ(weights[1], 127);
    // One batch covers the whole index list: 6 indices whose highest vertex is 3, which agrees
    // with the four vertices counted above. The last index is read separately, so a list cut short
    // or shifted by one entry is noticed.
    ASSERT_EQ(g.m_batches.Count(), 1u);
    EXPECT_EQ(g.m_batches[0].m_indexCount, 6);
    EXPECT_EQ(g.m_batches[0].m_maxVertex, 3);
    EXPECT_EQ(g.m_indices[5], 3);
    // The lower corner is the centre less the radius on each axis. With a centre z of 1.0 and a
    // radius of 1.5 it is -0.5, whatever tighter box the vertices themselves would give.
    EXPECT_FLOAT_EQ(g.m_bounds.m_minimumExtent.z, 1.0f - 1.5f);
    EXPECT_EQ(g.m_materialId, 2u);
    EXPECT_EQ(g.m_selectionGroup, 4u);
    EXPECT_FLOAT_EQ(g.m_normals[2].z, 1.0f);

    ASSERT_EQ(read->m_geosetAnims.Count(), 1u);
    EXPECT_FLOAT_EQ(read->m_geosetAnims[0].m_alpha, 0.8f);
    ExpectKeysEqual(read->m_geosetAnims[0].m_alphaKeys, written->m_geosetAnims[0].m_alphaKeys, "geoset alpha");
    // The swapped-in description animates the alpha but leaves the colour fixed, so the colour
    // track has to stay empty while the static colour below is filled.
    EXPECT_EQ(read->m_geosetAnims[0].m_colorKeys.m_keys.Count(), 0u);
    // The file stores this colour with its components in reverse order. Testing the first and the
    // last, 0.2 and 0.6, catches a reader that forgets to turn them round; the middle one would
    // look right either way.
    EXPECT_FLOAT_EQ(read->m_geosetAnims[0].m_color.c[0], 0.2f);
    EXPECT_FLOAT_EQ(read->m_geosetAnims[0].m_color.c[2], 0.6f);

    // Node objects numbered in reading order; tracks of every encoding.
    ASSERT_EQ(read->m_bones.Count(), 2u);
    ASSERT_EQ(read->m_objects.Count(), 4u);
    // Ids run on from one kind to the next: bones take 0 and 1, the light 2, the hit-test shape 3.
    // The camera gets no entry, which is why the table holds four objects and the model four pivot
    // points. Comparing addresses shows that Object returns the element of the typed array, not a
    // copy.
    EXPECT_EQ(read->Object(1), &read->m_bones[1]);
    EXPECT_EQ(read->Object(2), &read->m_lights[0]);
    EXPECT_EQ(read->Object(3), &read->m_hitTestShapes[0]);
    EXPECT_EQ(read->m_bones[1].m_parentId, 0);
    const MDLBONESECTION& root = read->m_bones[0];
    ExpectKeysEqual(root.m_translationKeys, written->m_bones[0].m_translationKeys, "trans");
    EXPECT_FLOAT_EQ(root.m_translationKeys.m_keys[0].m_outTan.z, 1.0f);
    ASSERT_EQ(root.m_rotationKeys.m_keys.Count(), 2u);
    // A z and w of 0.70710677, half the square root of 2, make a quarter turn about the z axis.
    // The file keeps no w: the reader works it out from the other three, so the rounding of the
    // stored z carries over into it, and it gets the wider tolerance.
    EXPECT_NEAR(root.m_rotationKeys.m_keys[1].m_value.z, 0.70710677f, 1e-6f);
    EXPECT_NEAR(root.m_rotationKeys.m_keys[1].m_value.w, 0.70710677f, 1e-5f);
    // With x, y and z at zero the derived w is the square root of 1, so the identity rotation
    // comes back as exactly 1.
    EXPECT_FLOAT_EQ(root.m_rotationKeys.m_keys[0].m_value.w, 1.0f);
    const MDLKEYTRACK<C3Vector>& scaling = read->m_bones[1].m_scalingKeys;
    EXPECT_EQ(scaling.m_interpolation, 3u);
    // A global sequence id of 0 names the first global sequence. A track tied to none holds -1, so
    // 0 must not be taken as an empty value.
    EXPECT_EQ(scaling.m_globalSeqId, 0);

    ASSERT_EQ(read->m_lights.Count(), 1u);
    EXPECT_FLOAT_EQ(read->m_lights[0].m_color.c[1], 0.5f);
    EXPECT_FLOAT_EQ(read->m_lights[0].m_ambColor.c[2], 0.3f);
    EXPECT_FLOAT_EQ(read->m_lights[0].m_ambIntensity, 0.5f);
    ASSERT_EQ(read->m_hitTestShapes.Count(), 1u);
    EXPECT_EQ(read->m_hitTestShapes[0].m_shapeType, 1u);
    EXPECT_FLOAT_EQ(read->m_hitTestShapes[0].m_shape[4], 0.5f);
    ASSERT_EQ(read->m_cameras.Count(), 1u);
    EXPECT_FLOAT_EQ(read->m_cameras[0].m_target.m_position.z, 1.0f);
    // The camera's translation track is counted apart from its fixed target position, which shows
    // that the tracks behind the fixed camera fields are reached and stored with the right camera.
    EXPECT_EQ(read->m_cameras[0].m_translationKeys.m_keys.Count(), 1u);
    ASSERT_EQ(read->m_pivotPoints.Count(), 4u);
    EXPECT_FLOAT_EQ(read->m_pivotPoints[1].x, 1.0f);
    EXPECT_EQ(read->m_collisionTriIndices.Count(), 3u);
    EXPECT_EQ(read->m_collisionNormals.Count(), 1u);
    delete read;
    delete written;
}

// A rotation key packs three signed components into 64 bits: x in the top 22 bits, y in the 21
// bits below, z in the lowest 21. The fourth component is derived as the square root of 1 less the
// sum of their squares, so a sum above 1 has no answer, and the edges of that rule are tested
// here.
TEST_F(MdlReaderTest, CompressedRotationEdges) {
    C4Quaternion q;
    // All bits zero give x, y and z of 0, hence a w of 1: an empty key is the identity rotation
    // and a valid one.
    ASSERT_TRUE(MDLDecompressQuat(0, &q));
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // Bit 62 is bit 20 of the x field, which starts at bit 42. The field has a scale of 1/2^21, so
    // 2^20 reads as 0.5, and w becomes the square root of 1 - 0.25, about 0.866.
    ASSERT_TRUE(MDLDecompressQuat(uint64_t(1) << 62, &q));  // x field 2^20
    EXPECT_FLOAT_EQ(q.x, 0.5f);
    EXPECT_FLOAT_EQ(q.w, std::sqrt(0.75f));
    // The largest positive x field, 2^21 - 1, stands for 1 - 2^-21. A float can hold that value,
    // so x has to stay below 1 and must not be rounded up to it.
    ASSERT_TRUE(MDLDecompressQuat(uint64_t((1u << 21) - 1) << 42, &q));
    EXPECT_LT(q.x, 1.0f);
    // x and y both near 1 lie outside the unit sphere: no fourth component.
    uint64_t outside = (uint64_t((1u << 21) - 1) << 42) | (uint64_t((1u << 20) - 1) << 21);
    EXPECT_FALSE(MDLDecompressQuat(outside, &q));
    // y just below 1 and a small x: a squared length past 1 by less than
    // 2^-20 still has a fourth component (0); past it by 2^-20 it has none.
    const uint64_t nearOne = uint64_t((1u << 20) - 1) << 21;
    // Here y is 1 - 2^-20, whose square is about 1 - 1.907e-6, and x is 2942/2^21, whose square is
    // about 1.968e-6. The exact sum passes 1 by about 6.1e-8, and summed in single precision it
    // rounds to one float step above 1. An x field of 2941 would round to 1 itself.
    const uint64_t within = (uint64_t(2942) << 42) | nearOne;
    // The square of 3511/2^21 is about 2.803e-6, which takes the sum about 8.96e-7 past 1. Summed
    // in single precision that rounds to eight float steps of 2^-23, which is 2^-20, the first
    // excess refused. A field of 3510 would round to seven steps and still pass.
    const uint64_t beyond = (uint64_t(3511) << 42) | nearOne;
    ASSERT_TRUE(MDLDecompressQuat(within, &q));
    EXPECT_EQ(q.w, 0.0f);
    // MDLCheckQuat judges the packed key without handing back a rotation. It has to agree with
    // MDLDecompressQuat on both sides of the limit, otherwise a key accepted by one would be
    // refused by the other.
    EXPECT_TRUE(MDLCheckQuat(within));
    EXPECT_FALSE(MDLDecompressQuat(beyond, &q));
    EXPECT_FALSE(MDLCheckQuat(beyond));
}

// Builds a whole file image: the four magic bytes, then the parts one after another. A part made
// by MdlChunk carries its own header; parts that spell out tag and size by hand allow a size that
// does not match the bytes that follow.
std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out = {'M', 'D', 'L', 'X'};
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
// Little-endian, as the file stores its words: 0x01020304 becomes the bytes 04 03 02 01. Shifting
// makes the result the same on a machine of either byte order.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// The parameter is an array of five characters, four for the tag and one for the terminator, so a
// literal of another length does not compile. The terminator is not written.
std::vector<uint8_t> Tag(const char (&tag)[5]) { return {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3])}; }
// Same concatenation as Bytes but without the magic, for records and payloads that are nested
// inside a chunk. Using Bytes for a nested part would plant four stray bytes in the middle of the
// data.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
// The parentheses ask for n bytes of value 0. Zero bytes serve in the tests both as empty names
// and as fields whose value does not matter to the case.
std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// A helper record: generic part with its inclusive size, name, id, parent.
std::vector<uint8_t> Helper(uint32_t inclusive) {
    // The fixed part is 4 bytes of size, 80 of name, and 4 each for id, parent and flags, 96 in
    // all. Helper(96) is therefore a complete record without tracks, a larger number claims the
    // bytes behind it as tracks, and the parent of 0xFFFFFFFF means none.
    return Join({U32(inclusive), Zeros(80), U32(7), U32(0xFFFFFFFFu), U32(0)});
}

// Each row is a file with one thing wrong, read into a fresh record and compared with the exact
// messages. Many rows sit one byte beside a valid size: model globals take 373 bytes and the row
// has 372, textures take 268 each and the row has 537, pivots take 12 each and the row has 25.
TEST_F(MdlReaderTest, DamagedFilesFailWithTheirMessage) {
    // The temporary owner lives until the end of the full expression, so the parsed record is
    // still there while MdlWriteBinary reads it and is freed right after. The bytes in good do not
    // refer back to it.
    std::vector<uint8_t> good = MdlWriteBinary(*std::unique_ptr<MDLDATA>(Parse(modeltest::BoxDescription(false))));
    // A rotation track whose one key has no valid fourth component.
    uint64_t outside = (uint64_t((1u << 21) - 1) << 42) | (uint64_t((1u << 20) - 1) << 21);
    // One rotation key without tangents: a leading size word, the tag, a count of 1, type 1, no
    // global sequence, time 0 and the packed rotation as low word then high word. x and y are both
    // close to 1, so their squares add up to nearly 2 and no fourth component exists.
    std::vector<uint8_t> badKey =
        Join({U32(12 + 12), std::vector<uint8_t>{'K', 'G', 'R', 'T'}, U32(1), U32(1), U32(0xFFFFFFFFu), U32(0),
              U32(uint32_t(outside)), U32(uint32_t(outside >> 32))});
    // The inclusive size is 96 for the fixed part plus 28 for the track: 4 of tag, 12 of count,
    // type and sequence, and 12 for the key's time and packed value. With an exact size the record
    // can fail on the rotation alone, not on its length.
    std::vector<uint8_t> badRotation = Join({U32(96 + 4 + 12 + 12), Zeros(80), U32(0), U32(0xFFFFFFFFu), U32(0)});
    // Skips the first four bytes of badKey, its size word, because a track inside a node record
    // begins with its tag. Leaving the word in would make the reader take it for the tag of an
    // unknown block.
    badRotation.insert(badRotation.end(), badKey.begin() + 4, badKey.end());
    // The sizes in the rows are worked out by hand and have to follow a change of their payload. A
    // light row's 144 is 4 for its own size word, 96 generic, 28 fixed and 16 for a track header
    // with no keys; the 28 holds because no version chunk comes before the light.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The full text of all messages in order. In the SEQS row the offset 397 is 4 bytes of
        // magic, 12 of the version chunk and 381 of the model chunk. With no chunk read before the
        // failure, the message gives four blanks for the name and 0 for the offset.
        const char* text;
        // The highest severity among the messages of the read, so a warning beside an error does
        // not lower it. Overruns and files that cannot be walked rate 3, a section that is whole
        // but invalid rates 2, and the row that fails without a message rates 0.
        int severity;
    } cases[] = {
        {"truncated header", MdlDamageBinary(good, MdlDamage::TruncatedHeader), "File ends inside a section header.\n",
         3},
        {"chunk past the end",
         Bytes({MdlChunk("VERS", U32(800)), MdlChunk("MODL", Zeros(373)), U32(QFourCCLE("SEQS")), U32(1000)}),
         "Section length was greater than bytes remaining in file.\n"
         "Section failed after section 'MODL' starting at offset 397\n",
         3},
        {"first chunk past the end", Bytes({U32(QFourCCLE("SEQS")), U32(1000)}),
         "Section length was greater than bytes remaining in file.\n"
         "Section failed after section '    ' starting at offset 0\n",
         3},
        // A geoset chunk need not use its whole payload; the loop then reads
        // the next header where the geoset reader stopped.
        {"bytes left behind a geoset chunk", Bytes({MdlChunk("GEOS", Join({U32(0), Zeros(8)}))}), "", 0},
        {"a header inside a geoset chunk overruns the file",
         Bytes({MdlChunk("GEOS", Join({U32(0), std::vector<uint8_t>{'A', 'B', 'C', 'D'}, U32(8)})),
                MdlChunk("ZZZZ", {})}),
         "MDLFile overran total file size.\nWarning: Unknown section tag found. Skipping section.\n", 3},
        {"bad magic", MdlDamageBinary(good, MdlDamage::BadMagic), "File is not a binary model file.\n", 3},
        {"version of 8 bytes", Bytes({MdlChunk("VERS", Zeros(8))}), "Invalid VERX section detected in model.\n", 2},
        {"model globals of 372 bytes", Bytes({MdlChunk("MODL", Zeros(372))}),
         "Invalid MODL section detected in model.\n", 2},
        {"global sequences of 10 bytes", Bytes({MdlChunk("GLBS", Zeros(10))}),
         "Invalid GLBX section detected in model -- nonintegral number of global sequences.\n", 2},
        {"textures of 537 bytes", Bytes({MdlChunk("TEXS", Zeros(537))}),
         "Invalid TXTX section detected in model -- nonintegral number of textures.\n", 2},
        {"overrun sequence records", Bytes({MdlChunk("SEQS", Join({U32(2), Zeros(281)}))}),
         "Invalid SEQX section detected in model -- nonintegral number of sequences.\n", 2},
        {"overrun material", Bytes({MdlChunk("MTLS", Join({U32(1), U32(0), U32(8), U32(0), U32(0)}))}),
         "Error: Section Material overran remaining buffer.\n", 3},
        {"pivot of 25 bytes", Bytes({MdlChunk("PIVT", Zeros(25))}), "Error: Section Pivot overran remaining buffer.\n",
         3},
        // Records that end past their chunk's payload, though inside the file.
        {"materials past their chunk",
         Bytes({Tag("MTLS"), U32(20), U32(1), U32(1), U32(40), U32(0), U32(1),
                Join({U32(28), Zeros(12), U32(0xFFFFFFFFu), U32(0), U32(0x3F800000u)})}),
         "Error: Section MaterialSection overran remaining buffer.\n", 3},
        {"a texture animation past its chunk", Bytes({Tag("TXAN"), U32(8), U32(1), U32(12), Tag("ZZZZ"), U32(4)}),
         "Error: Section TexAnim overran remaining buffer.\n", 3},
        {"geoset headers past the chunk", Bytes({MdlChunk("GEOS", Join({U32(1000), Zeros(64)}))}),
         "Error: Section Geoset overran remaining buffer.\n", 3},
        {"a geoset animation's blocks past its size",
         Bytes({MdlChunk("GEOA", Join({U32(1), U32(32), Zeros(24), Tag("KGAO"), U32(1), U32(0), U32(0xFFFFFFFFu), U32(0),
                                       U32(0)}))}),
         "Error: Section GeosetAnim keys overran remaining buffer.\nError reading Geoset anim section.\n", 3},
        {"geoset animations past their chunk", Bytes({Tag("GEOA"), U32(8), U32(1), U32(28), Zeros(24)}),
         "Error: Section GeosetAnim overran remaining buffer.\n", 3},
        {"collision past its chunk",
         Bytes({Tag("CLID"), U32(16), Tag("VRTX"), U32(0), Tag("TRI "), U32(0), Tag("NRMS"), U32(0)}),
         "Error: Section Collision overran remaining buffer.\n", 3},
        {"collision tagged wrongly",
         Bytes({MdlChunk("CLID", Join({std::vector<uint8_t>{'V', 'R', 'T', 'X'}, U32(0),
                                       std::vector<uint8_t>{'N', 'R', 'M', 'S'}, U32(0)}))}),
         "Invalid triangle index section.\n", 2},
        {"geoset counts past the chunk", Bytes({MdlChunk("GEOS", Join({U32(1), Zeros(36), U32(100000), Zeros(24)}))}),
         "Error: Section Geoset overran remaining buffer.\n", 3},
        {"rotation key outside the unit sphere", Bytes({MdlChunk("HELP", Join({U32(1), badRotation}))}),
         "Could not read rot keys in gen object.\nError reading gen object portion of helper.\n", 2},
        {"a track of no keys", Bytes({MdlChunk("HELP", Join({U32(1), Helper(112), Tag("KGTR"), U32(0), Zeros(8)}))}),
         "Could not read trans keys in gen object.\nError reading gen object portion of helper.\n", 2},
        // A size word below 4 skips to the end of the file: the chunk after
        // the helper is taken into its part, which then runs past its size.
        {"an unknown block of size 2",
         Bytes({MdlChunk("HELP", Join({U32(1), Helper(104), Tag("ZZZZ"), U32(2)})), MdlChunk("VERS", U32(800))}),
         "Error: Section Genobject keys overran remaining buffer.\nError reading gen object portion of helper.\n", 3},
        {"a light's failed intensity track",
         Bytes({MdlChunk("LITE", Join({U32(1), U32(144), Helper(96), Zeros(28), Tag("KLAI"), U32(0), Zeros(8)}))}),
         "Error reading light intensity keys.\nError reading light section.\n", 2},
        {"a light's failed visibility track",
         Bytes({MdlChunk("LITE", Join({U32(1), U32(144), Helper(96), Zeros(28), Tag("KVIS"), U32(0), Zeros(8)}))}),
         "Error reading light section.\n", 2},
        {"a helper past its chunk", Bytes({Tag("HELP"), U32(8), U32(1), Helper(96)}),
         "Error: Section Helper overran remaining buffer.\n", 3},
        {"a second record cut short by the chunk", Bytes({MdlChunk("HELP", Join({U32(1), Helper(96), Zeros(4)}))}),
         "Error: Section Genobject keys overran remaining buffer.\n"
         "Error reading gen object portion of helper.\n",
         3},
    };
    // Record and status are made anew for each row, so messages or half-read data of one damaged
    // file cannot reach the next. The expectations do not stop the loop, and the row's name in
    // each of them tells which file went wrong.
    for (const Case& c : cases) {
        MDLDATA data;
        CStatus status;
        EXPECT_EQ(Read(c.bytes, &data, &status), 0) << c.name;
        // Compares the whole text, not a part of it. A message that is added, dropped or moved
        // fails the row, including the outer messages that callers append after an inner reader
        // has failed, such as the helper line after the rotation line.
        EXPECT_EQ(Texts(status), c.text) << c.name;
        EXPECT_EQ(int(status.GetHighestSeverity()), c.severity) << c.name;
    }
}

// Rotation tracks left in the image (the fast build's reading) are checked
// key by key, in groups of eight and the keys after the last group, cubic
// tangents included; the reader tallies the bytes it left there.
TEST_F(MdlReaderTest, RotationKeysLeftInTheImageAreCheckedEveryOne) {
    // The same three packed values as in CompressedRotationEdges. Here within has a sum just above
    // 1 that is still accepted and beyond has the smallest excess refused, so the grouped reading
    // of keys is held to the same limit as the reading of a single one.
    const uint64_t nearOne = uint64_t((1u << 20) - 1) << 21;
    const uint64_t within = (uint64_t(2942) << 42) | nearOne;
    const uint64_t beyond = (uint64_t(3511) << 42) | nearOne;
    struct Case {
        const char* name;
        // 19 keys make two groups of eight and three left over, so keys 8 and 15 are the ends of
        // the second group and key 18 is the last of the remainder. 11 cubic keys make one group
        // and three left over, and a single key never fills a group.
        uint32_t keys;
        bool cubic;
        int badKey;    // -1: every key within
        int badValue;  // 0 the value, 1 and 2 its tangents
    } cases[] = {
        {"every key at the edge of the sphere", 19, false, -1, 0},
        {"first key of a group", 19, false, 8, 0},
        {"last key of a group", 19, false, 15, 0},
        {"key after the last group", 19, false, 18, 0},
        {"one key only", 1, false, 0, 0},
        {"every cubic key at the edge", 11, true, -1, 0},
        {"cubic value", 11, true, 3, 0},
        {"in tangent", 11, true, 9, 1},
        {"out tangent after the group", 11, true, 10, 2},
    };
    for (const Case& c : cases) {
        // A cubic key stores its value and then two tangents, each a packed rotation. With the
        // 4-byte time it takes 28 bytes instead of 12.
        const uint32_t perKey = c.cubic ? 3 : 1;
        std::vector<uint8_t> keys;
        for (uint32_t k = 0; k < c.keys; ++k) {
            keys = Join({keys, U32(10 * k)});
            for (uint32_t v = 0; v < perKey; ++v) {
                // At most one value in the track lies outside the sphere and the others sit at the
                // accepted edge. A refusal can therefore come only from the chosen key and value,
                // and a reader that skipped it would accept the track.
                uint64_t bits = int(k) == c.badKey && int(v) == c.badValue ? beyond : within;
                keys = Join({keys, U32(uint32_t(bits)), U32(uint32_t(bits >> 32))});
            }
        }
        // The header is 16 bytes: tag, key count, type and global sequence. Type 2 is the one with
        // tangents here and type 1 the one without, and the type has to match the number of values
        // written per key or the key size the reader works out is wrong.
        std::vector<uint8_t> track = Join({std::vector<uint8_t>{'K', 'G', 'R', 'T'}, U32(c.keys),
                                           U32(c.cubic ? 2 : 1), U32(0xFFFFFFFFu), keys});
        // The helper's inclusive size covers its fixed 96 bytes and the track, for example 96 + 16
        // + 228 = 340 for 19 plain keys, so the keys end exactly where the record does.
        std::vector<uint8_t> file =
            Bytes({MdlChunk("HELP", Join({U32(1), Helper(96 + uint32_t(track.size())), track}))});
        MDLDATA record;
        CStatus status;
        // Unlike the whole-file entry, this call gets the image behind the four magic bytes and a
        // list of the tags to read. The record may keep pointers into the image afterwards; file
        // is declared before record and so is destroyed after it.
        bool ok = MDLBinReadRecord(file.data() + 4, uint32_t(file.size() - 4), {QFourCCLE("HELP")}, &record, &status);
        // The read has to succeed exactly for the rows whose badKey is -1. The messages are
        // streamed so that a wrong refusal explains itself.
        EXPECT_EQ(ok, c.badKey < 0) << c.name << ": " << Texts(status);
        if (ok) {
            ASSERT_EQ(record.m_helpers.Count(), 1u) << c.name;
            // A set m_image shows that the keys were left where they lie and not unpacked into
            // m_keys. That is why the count on the next line is asked of the track itself, while
            // other tests ask its m_keys.
            EXPECT_NE(record.m_helpers[0].m_rotationKeys.m_image, nullptr) << c.name;
            EXPECT_EQ(record.m_helpers[0].m_rotationKeys.Count(), c.keys) << c.name;
            // The tally holds the key data alone: 228 bytes for 19 plain keys, 308 for 11 cubic
            // ones. The 16 bytes of track header are not in it.
            EXPECT_EQ(record.m_imageKeyBytes, keys.size()) << c.name;
            EXPECT_EQ(record.m_imageTracks, 1u) << c.name;
        }
    }
}

// Covers chunks the reader may pass over. The reads that share the status quiet are expected to
// add nothing to it, so one object serves several of them, and its text is printed where a later
// read fails.
TEST_F(MdlReaderTest, UnknownAndEmptyChunks) {
    MDLDATA a;
    CStatus status;
    // The unknown chunk stands between two known ones and has a payload of 4 bytes. The read has
    // to step over that payload to find the model chunk, and it reports a warning but still
    // returns 1.
    EXPECT_EQ(Read(Bytes({MdlChunk("VERS", U32(800)), MdlChunk("XXXX", Zeros(4)), MdlChunk("MODL", Zeros(373))}), &a,
                   &status),
              1);
    EXPECT_EQ(Texts(status), "Warning: Unknown section tag found. Skipping section.\n");
    MDLDATA b;
    CStatus quiet;
    // An unknown chunk with no payload has nothing to skip and gives no warning, in contrast to
    // the 4-byte one above.
    EXPECT_EQ(Read(Bytes({MdlChunk("XXXX", {})}), &b, &quiet), 1);
    EXPECT_TRUE(quiet.IsEmpty());
    MDLDATA c;
    EXPECT_EQ(Read(Bytes({}), &c, &quiet), 1);  // the magic alone
    // Whole records: two global sequences, two textures; the model globals'
    // object count makes no entries and no blend time is read.
    MDLDATA d;
    std::vector<uint8_t> globals = Zeros(373);
    // Byte 369 is the lowest byte of the last four of the 373, so the final word of the globals
    // reads as 12. The object table still has to come out empty, because entries are made from the
    // node records themselves.
    globals[369] = 12;
    ASSERT_EQ(Read(Bytes({MdlChunk("GLBS", Join({U32(40), U32(70)})), MdlChunk("TEXS", Zeros(536)),
                          MdlChunk("MODL", globals)}),
                   &d, &quiet),
              1)
        << Texts(quiet);
    ASSERT_EQ(d.m_globalSequences.Count(), 2u);
    EXPECT_EQ(d.m_globalSequences[1].m_duration, 70u);
    EXPECT_EQ(d.m_textures.Count(), 2u);
    EXPECT_EQ(d.m_objects.Count(), 0u);
    EXPECT_EQ(d.m_model.m_blendTime, 150u);
    // An unknown block inside a texture animation counts within the record:
    // the translation track after it is read and the record ends there.
    MDLDATA e;
    // The track is one key of type 1 at time 0 with the value 1, 2, 3, written as the bit patterns
    // of those floats. It takes 32 bytes: 16 of header, 4 of time and 12 of value.
    std::vector<uint8_t> track = Join({Tag("KTAT"), U32(1), U32(1), U32(0xFFFFFFFFu), U32(0), U32(0x3F800000u),
                                       U32(0x40000000u), U32(0x40400000u)});
    // The block's size word counts itself and the payload but not the tag: 4 + 4 = 8, for 12 bytes
    // in the file. The record around it is then 4 + 12 + 32 = 48 bytes, which is the size written
    // below.
    std::vector<uint8_t> unknown = Join({Tag("ZZZZ"), U32(8), Zeros(4)});
    ASSERT_EQ(Read(Bytes({MdlChunk("TXAN", Join({U32(1), U32(uint32_t(4 + unknown.size() + track.size())), unknown,
                                                  track})),
                          MdlChunk("VERS", U32(800))}),
                   &e, &quiet),
              1)
        << Texts(quiet);
    ASSERT_EQ(e.m_textureAnims.Count(), 1u);
    ASSERT_EQ(e.m_textureAnims[0].m_translationKeys.m_keys.Count(), 1u);
    EXPECT_FLOAT_EQ(e.m_textureAnims[0].m_translationKeys.m_keys[0].m_value.y, 2.0f);
    // The version chunk comes after the texture animation, so its value shows that the chunk loop
    // picked up at the right byte once the record with the unknown block was done.
    EXPECT_EQ(e.m_formatVersion, 800u);
}

// Drives the two steps behind the object table by hand. ReadTextObjectEnd notes an object's id
// together with its kind and its place in that kind's array, and ReadObjectPtrs then turns the
// notes into a table indexed by id, or fails if the ids leave a hole.
TEST_F(MdlReaderTest, ObjectIdTableByIdNotByOrder) {
    MDLDATA data;
    // Two helpers are added before any is registered. The calls below address them by index,
    // because the array may move its storage when it grows and a pointer taken from the first New
    // need not outlast the second.
    MDLGENOBJECT* first = data.m_helpers.New();
    MDLGENOBJECT* second = data.m_helpers.New();
    CStatus status;
    CMDLStatus sink(&status);
    // Ids 1 then 0, given out of order: each entry names its own object.
    ASSERT_TRUE(ReadTextObjectEnd(&data, &data.m_helpers[0], 1, 0, MDLKIND_HELPER));
    // The third argument is the object id and the fourth the index among the helpers. Here they
    // are crossed, id 0 for helper 1 and id 1 for helper 0, so a table filled in order of arrival
    // would give the wrong object for both ids.
    ASSERT_TRUE(ReadTextObjectEnd(&data, &data.m_helpers[1], 0, 1, MDLKIND_HELPER));
    (void)first;
    (void)second;
    ASSERT_EQ(ReadObjectPtrs(&data, sink), 1);
    EXPECT_EQ(data.Object(0), &data.m_helpers[1]);
    EXPECT_EQ(data.Object(1), &data.m_helpers[0]);
    // Ids 0 and 2 leave a gap.
    MDLDATA gap;
    // Two objects with ids 0 and 2 would need a table of three with nothing at 1. The reader
    // refuses that instead of leaving an empty entry.
    gap.m_helpers.SetCount(2);
    ReadTextObjectEnd(&gap, &gap.m_helpers[0], 0, 0, MDLKIND_HELPER);
    ReadTextObjectEnd(&gap, &gap.m_helpers[1], 2, 1, MDLKIND_HELPER);
    EXPECT_EQ(ReadObjectPtrs(&gap, sink), 0);
    // The sink has served both calls, so this exact text also proves that the first, successful
    // call reported nothing.
    EXPECT_EQ(Texts(status), "Found gaps in sequence of object ID's. Unable to fix up object pointers.\n");
}

// The writer's text twin of a model reads to the same record as its binary
// file, but for what the binary form does not carry (table below).
TEST_F(MdlReaderTest, TextFileReadsLikeItsBinaryTwin) {
    // One record is the source of both forms, so a difference between the two results comes from
    // the writers or the readers and not from the input. The readers fill separate records, b from
    // the binary file and t from the text.
    std::unique_ptr<MDLDATA> written(Parse(modeltest::BoxDescription(true)));
    std::vector<uint8_t> bin = MdlWriteBinary(*written);
    std::string text = MdlWriteText(*written);
    // The text writer ends its lines with a carriage return and a line feed. The scanner depends
    // on the pair to end a line comment, as the scanner tests below show.
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    std::unique_ptr<MDLDATA> b(new MDLDATA), t(new MDLDATA);
    CStatus bs, ts;
    ASSERT_EQ(MDLFileReadMemory(bin.data(), uint32_t(bin.size()), 0, b.get(), &bs), 1) << Texts(bs);
    ASSERT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, t.get(), &ts),
              1)
        << Texts(ts);
    EXPECT_TRUE(ts.IsEmpty()) << Texts(ts);
    // Differences by design:
    //   model blend time: the text form carries it, the binary form keeps 150;
    //   geoset bounds: the binary form stores a centre and radius;
    //   vertex groups and matrix groups: only the text form has them.
    EXPECT_EQ(t->m_formatVersion, b->m_formatVersion);
    EXPECT_EQ(t->m_sequences.Count(), b->m_sequences.Count());
    EXPECT_EQ(t->m_sequences[1].m_blendTime, b->m_sequences[1].m_blendTime);
    EXPECT_EQ(t->m_textures[1].m_flags, b->m_textures[1].m_flags);
    EXPECT_EQ(t->m_materials[0].m_layers[0].m_shading, b->m_materials[0].m_layers[0].m_shading);
    EXPECT_EQ(t->m_materials[0].m_layers[0].m_alphaKeys.m_keys.Count(), 2u);
    const MDLGEOSETSECTION& tg = t->m_geosets[0];
    const MDLGEOSETSECTION& bg = b->m_geosets[0];
    ASSERT_EQ(tg.m_vertices.Count(), bg.m_vertices.Count());
    // Weights and indices are compared as whole 32-bit elements, four bones at a time. That works
    // here since both records live in the same program and pack their bytes the same way.
    for (uint32_t v = 0; v < tg.m_vertices.Count(); ++v) {
        EXPECT_FLOAT_EQ(tg.m_vertices[v].z, bg.m_vertices[v].z);
        EXPECT_EQ(tg.m_boneWeights[v], bg.m_boneWeights[v]);
        EXPECT_EQ(tg.m_boneIndices[v], bg.m_boneIndices[v]);
    }
    ASSERT_EQ(tg.m_batches.Count(), 1u);
    // Compares 16 bytes of the batch at once, so a field of it that has no line of its own in
    // these tests is still held equal between the two forms.
    EXPECT_EQ(std::memcmp(&tg.m_batches[0], &bg.m_batches[0], 16), 0);
    EXPECT_EQ(tg.m_vertexGroups.Count(), 4u);
    EXPECT_EQ(bg.m_vertexGroups.Count(), 0u);
    EXPECT_FLOAT_EQ(t->m_geosetAnims[0].m_color.c[2], b->m_geosetAnims[0].m_color.c[2]);
    ASSERT_EQ(t->m_objects.Count(), b->m_objects.Count());
    // For each id both tables have to name the same entry of the same array, not just an object
    // with the same name. This ties the text form's explicit ids to the reading order that numbers
    // the binary form.
    for (uint32_t id = 0; id < t->m_objects.Count(); ++id) {
        EXPECT_EQ(t->m_objects[id].kindIndex, b->m_objects[id].kindIndex) << id;
        EXPECT_STREQ(t->Object(id)->m_name.Str(), b->Object(id)->m_name.Str());
        EXPECT_EQ(t->Object(id)->m_parentId, b->Object(id)->m_parentId);
    }
    const auto& tr = t->m_bones[0].m_rotationKeys;
    ASSERT_EQ(tr.m_keys.Count(), 2u);
    // The binary form loses a little precision by packing the rotation and deriving w again, so
    // the two forms are compared with a tolerance of 1e-5 and not for equality.
    EXPECT_NEAR(tr.m_keys[1].m_value.w, b->m_bones[0].m_rotationKeys.m_keys[1].m_value.w, 1e-5f);
    EXPECT_EQ(t->m_bones[1].m_scalingKeys.m_interpolation, 3u);
    EXPECT_FLOAT_EQ(t->m_lights[0].m_ambColor.c[2], b->m_lights[0].m_ambColor.c[2]);
    EXPECT_FLOAT_EQ(t->m_hitTestShapes[0].m_shape[3], b->m_hitTestShapes[0].m_shape[3]);
    EXPECT_FLOAT_EQ(t->m_cameras[0].m_target.m_position.z, 1.0f);
    EXPECT_EQ(t->m_pivotPoints.Count(), b->m_pivotPoints.Count());
    EXPECT_EQ(t->m_collisionTriIndices.Count(), 3u);
}

// The text form's counterpart to the damaged binary files. It also holds inputs that read
// successfully but report something: a missing required key is worded as an error and yet returns
// 1, while a token out of place returns 0.
TEST_F(MdlReaderTest, DamagedTextFilesFailWithTheirMessage) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
        // Rows leave this out when the read must fail, so the few rows with a 1 stand out. The
        // default member initializer allows a row to end after its message.
        int result = 0;  // a read that succeeds reports exactly `message`
    } cases[] = {
        {"version 1501", "Version { FormatVersion 1501, }",
         "Error: File version (1501) is newer than newest version (1500) supported by app\n"},
        {"missing comma", "Version { FormatVersion 800 }", "Error (line 1): Expected \",\", but found \"}\"\n"},
        {"end inside a block", "Model \"M\" {\n BlendTime 300,\n", "Error (line 3): Unexpected end of file\n"},
        {"unknown top-level word", "Mesh { }", "Error (line 1): Unexpected token \"Mesh\"\n"},
        {"object id gap", "Helper \"A\" { ObjectId 0, }\nHelper \"B\" { ObjectId 2, }",
         "Found gaps in sequence of object ID's. Unable to fix up object pointers.\n"},
        {"zero rotation", "Bone \"B\" { GeosetId 0, Rotation 1 { Linear, 0: { 0, 0, 0, 0 }, } }",
         "Error (line 1): Rotation key of zero length\n"},
        {"vertex counts", "Geoset { Vertices 2 { { 0, 0, 0 }, { 1, 0, 0 }, } Normals 1 { { 0, 0, 1 }, } }",
         "Error (line 1): Vertex count doesn't match normals and group indices\n"},
        // Key sets: a single key twice fails the block at its second line; a
        // missing required key is reported after the block, which still reads.
        {"duplicate key", "Version {\n FormatVersion 800,\n FormatVersion 900,\n}",
         "Error (line 3): Found duplicate \"FormatVersion\"\n"},
        {"duplicate object key", "Bone \"B\" { GeosetId 0, Parent -1, Parent -1, }",
         "Error (line 1): Found duplicate \"Parent\"\n"},
        {"duplicate after static", "Light \"L\" { static Intensity 1, static Intensity 2, }",
         "Error (line 1): Found duplicate \"Intensity\"\n"},
        {"duplicate in a keyword list", "Bone \"B\" { GeosetId 0, DontInherit { Rotation, Rotation }, }",
         "Error (line 1): Found duplicate \"Rotation\"\n"},
        {"duplicate in a sub-block",
         "Sequences 1 { Anim \"S\" { Interval { 0, 1 }, Geoset { BoundsRadius 1, BoundsRadius 2, } } }",
         "Error (line 1): Found duplicate \"BoundsRadius\"\n"},
        // The first global sequence chooses the form of them all.
        {"mixed global sequence forms", "GlobalSequences 2 { Duration 100, Interval { 0, 50 }, }",
         "Error (line 1): Expected \"}\", but found \"Interval\"\n"},
        {"one global sequence form", "GlobalSequences 2 { Interval { 0, 50 }, Interval { 10, 20 }, }", "", 1},
        {"missing required key", "Version { }", "Error: Expected \"FormatVersion\"\n", 1},
        {"missing required keys in order", "Camera \"C\" { NearClip 1, }",
         "Error: Expected \"FieldOfView\"\nError: Expected \"FarClip\"\n", 1},
        {"missing key of a node object", "Bone \"B\" { Parent -1, }", "Error: Expected \"GeosetId\"\n", 1},
        {"missing key of a layer", "Materials 1 { Material { Layer { FilterMode None, } } }",
         "Error: Expected \"TextureID\"\n", 1},
        // List counts are hints that only warn; 0 with no entries is quiet.
        {"list count differs", "Textures 2 { Bitmap { Image \"a\", } }",
         "Warning (line 1): Expected 2 \"textures\", but found 1\n", 1},
        {"list count 0 and no entries", "Textures 0 { }", "", 1},
        {"key count differs",
         "Bone \"B\" { GeosetId 0, Translation 3 { Linear, 0: { 0, 0, 0 }, 10: { 1, 0, 0 }, } }",
         "Warning (line 1): Expected 3 \"key frames\", but found 2\n", 1},
        // Key tracks: the last interpolation keyword wins, so Linear then
        // Bezier needs tangents; a float time ends the keys; an integer track
        // takes no Linear; a track is not followed by a comma.
        {"Linear then Bezier", "Bone \"B\" { GeosetId 0, Translation 1 { Linear, Bezier, 0: { 0, 0, 0 }, } }",
         "Error (line 1): Expected \"InTan\", but found \"}\"\n"},
        {"float key time", "Bone \"B\" { GeosetId 0, Translation 1 { Linear, 1.5: { 0, 0, 0 }, } }",
         "Error (line 1): Expected \"}\", but found \"Literal Float\"\n"},
        {"integer track with Linear",
         "Version { FormatVersion 800, }\nMaterials 1 { Material { Layer { TextureID 1 { Linear, 0: 1, } } } }",
         "Error (line 2): Expected \"}\", but found \"Linear\"\n"},
        {"track followed by a comma", "Bone \"B\" { GeosetId 0, Translation 1 { Linear, 0: { 0, 0, 0 }, }, }",
         "Error (line 1): Unexpected token \",\"\n"},
        {"repeatable and unregistered keys",
         "Materials 1 { Material { FullResolution, FullResolution, "
         "Layer { TextureID 0, } Layer { TextureID 0, WrapWidth, WrapWidth, } } }",
         "", 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        CStatus status;
        // The length comes from strlen, so the reader gets the characters without their
        // terminator. Message texts with a line number count from 1 at the start of this text.
        EXPECT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(c.text), uint32_t(std::strlen(c.text)), 1, d.get(),
                                    &status),
                  c.result)
            << c.name;
        std::string texts = Texts(status);
        if (c.result == 1) {
            EXPECT_EQ(texts, c.message) << c.name;
        } else {
            // A failed block goes on reading and can add further messages, so for a failure it is
            // enough that the expected one is among them. For a read that succeeds the comparison
            // above is exact, and an empty message there means silence.
            EXPECT_NE(texts.find(c.message), std::string::npos) << c.name << ": " << texts;
        }
    }
}

// Tests the scanner's match buffer and its line counting through the whole reader, since the line
// number matters only as it appears in a message. The inputs are built at run time because their
// lengths are the point.
TEST_F(MdlReaderTest, ScannerLimitsLinesAndSkippedText) {
    // Returns the result alone; the record is dropped as soon as the read is over. What the rest
    // of the test looks at is the status, which the caller clears between reads.
    auto read = [](const std::string& text, CStatus* status) {
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        return MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, d.get(),
                                 status);
    };
    // A run of blanks is one match: 254 are read, 255 overflow.
    for (uint32_t blanks : {254u, 255u}) {
        CStatus status;
        int result = read("Version {" + std::string(blanks, ' ') + "FormatVersion 800, }", &status);
        EXPECT_EQ(result, blanks == 254 ? 1 : 0) << blanks;
        // Comparing the two truth values tests both directions in one line: the overflow message
        // has to be there for 255 blanks and must be absent for 254.
        EXPECT_EQ(Texts(status).find("Error (line 1): Token buffer overflow\n") != std::string::npos, blanks == 255)
            << blanks << Texts(status);
    }
    // The longest match is 255 characters: a string of 253 between its quotes,
    // a word or number of 254 with the character after it.
    const struct {
        // The numbers count characters in the match, quotes included. A string of 253 with two
        // quotes makes 255 and fits, one of 254 makes 256 and does not; a word of 254 with the
        // blank after it makes 255 and fits, one of 255 does not.
        std::string token;
        bool overflows;
    } longest[] = {
        {"\"" + std::string(253, 's') + "\"", false}, {"\"" + std::string(254, 's') + "\"", true},
        {std::string(254, 'w'), false},             {std::string(255, 'w'), true},
        {std::string(254, '7'), false},             {std::string(255, '7'), true},
    };
    for (const auto& l : longest) {
        CStatus status;
        read("Version { FormatVersion 800, }\n" + l.token + " }", &status);
        EXPECT_EQ(Texts(status).find("Error (line 2): Token buffer overflow\n") != std::string::npos, l.overflows)
            << l.token.size() << ": " << Texts(status);
    }
    // A message about a string that spans lines names the line it begins on;
    // the lines after it count on, as do those inside comments.
    CStatus status;
    EXPECT_EQ(read("// first\r\n/* second\nthird */ Model \"M\" { BlendTime 1,\nAnimationFile \"x\ny\",\nBogus, }",
                   &status),
              0);
    EXPECT_NE(Texts(status).find("Error (line 6): Unexpected token \"Bogus\""), std::string::npos) << Texts(status);
    status.Clear();
    EXPECT_EQ(read("// runs on\nover a bare line feed\r\nBogus", &status), 0);
    EXPECT_EQ(Texts(status), "Error (line 3): Unexpected token \"Bogus\"\n");
    status.Clear();
    EXPECT_EQ(read("\n\"two\nlines\"", &status), 0);
    EXPECT_NE(Texts(status).find("(line 2)"), std::string::npos) << Texts(status);
    status.Clear();
    EXPECT_EQ(read("Version { FormatVersion 800, }\n\"two\nlines\"\nVersion { }\n}", &status), 0);
    EXPECT_NE(Texts(status).find("(line 2)"), std::string::npos) << Texts(status);
    // Characters that are skipped one by one, many of them: no recursion.
    status.Clear();
    // A scanner that called itself again for each skipped character would go 200000 calls deep
    // here and risk running out of stack. The version block behind the run shows that reading
    // carries on normally afterwards.
    EXPECT_EQ(read(std::string(200000, '#') + "Version { FormatVersion 800, }", &status), 1) << Texts(status);
}

// After an error a block does not give up: it reads its remaining keys, still notes duplicates,
// and at its end lists the required keys it has not seen. The return value stays 0 all the same.
TEST_F(MdlReaderTest, ABlockReadsOnAfterAnErrorAndReportsWhatIsStillMissing) {
    auto read = [](const char* text, CStatus* status) {
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        return MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), 1, d.get(),
                                 status);
    };
    // The keys after the error are seen: only FarClip is missing.
    CStatus status;
    // FieldOfView and NearClip come after the bad word and have to count as seen. If the block
    // were abandoned at the error, or its keys forgotten, FieldOfView would be listed as missing
    // too and the exact text would not match.
    EXPECT_EQ(read("Camera \"C\" {\n Bogus,\n FieldOfView 0.5,\n NearClip 1,\n}", &status), 0);
    EXPECT_EQ(Texts(status), "Error (line 2): Unexpected token \"Bogus\"\nError: Expected \"FarClip\"\n");
    // A duplicate after the first error is still found.
    status.Clear();
    EXPECT_EQ(read("Version {\n Bogus,\n FormatVersion 800,\n FormatVersion 900,\n}", &status), 0);
    EXPECT_NE(Texts(status).find("Error (line 4): Found duplicate \"FormatVersion\"\n"), std::string::npos)
        << Texts(status);
}

// Two rules in one text: each count of a model block goes to its own field, and static in a layer
// introduces only keys that can be animated. The second makes the read return 0, but the record
// keeps what was read before and after it.
TEST_F(MdlReaderTest, ModelCountsAreKeptAndStaticTakesOnlyAnimatedLayerKeys) {
    const char* text =
        "Version { FormatVersion 800, }\n"
        "Model \"M\" { NumGeosets 3, NumGeosetAnims 2, NumMeshes 5, NumLights 1, NumHelpers 4,\n"
        " NumAttachments 6, NumParticleEmitters 7, NumParticleEmitters2 8, NumRibbonEmitters 9,\n"
        " NumEvents 10, }\n"
        "Materials 1 { Material { Layer { static TextureID 0, static Unshaded, } } }";
    std::unique_ptr<MDLDATA> d(new MDLDATA);
    CStatus status;
    EXPECT_EQ(
        MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), 1, d.get(), &status), 0);
    const MDLMODELSECTION& m = d->m_model;
    // Listed in the order the text gives the counts, so it lines up with want. The text's
    // NumMeshes, with 5, arrives in m_numBones.
    const uint32_t got[] = {m.m_numGeosets,
                            m.m_numGeosetAnims,
                            m.m_numBones,
                            m.m_numLights,
                            m.m_numHelpers,
                            m.m_numAttachments,
                            m.m_numParticleEmitters,
                            m.m_numParticleEmitters2,
                            m.m_numRibbonEmitters,
                            m.m_numEvents};
    // The ten numbers are all different, so two counts stored in each other's field would show as
    // two failures and not cancel out.
    const uint32_t want[] = {3, 2, 5, 1, 4, 6, 7, 8, 9, 10};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(got[i], want[i]) << i;
    }
    EXPECT_EQ(Texts(status), "Error (line 5): Unexpected token \"Unshaded\"\n");
    ASSERT_EQ(d->m_materials.Count(), 1u);
    ASSERT_EQ(d->m_materials[0].m_layers.Count(), 1u);
    // Unshaded is reported because of the static before it, but the word itself is then read as
    // usual, so its bit in the shading flags is set.
    EXPECT_EQ(d->m_materials[0].m_layers[0].m_shading & 1u, 1u);  // still set
}

namespace {

// A geoset of five vertices with `batches` and `groups` (and the vertex
// groups unless the group form gives them), in a file of `version`.
std::string FiveVertexGeoset(const std::string& batches, const std::string& groups, bool vertexGroups = true,
                             int version = 800, const std::string& extra = "") {
    std::string t = "Version { FormatVersion " + std::to_string(version) +
                    ", }\n"
                    "Geoset {\n"
                    " Vertices 5 { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 2, 2, 0 }, }\n"
                    " Normals 5 { { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, }\n";
    if (vertexGroups) {
        t += " VertexGroup { 0, 0, 0, 0, 0, }\n";
    }
    return t + " " + batches + "\n " + groups + "\n" + extra + "}\n";
}

// The first count is for groups and the second for matrices, so one group with one matrix agrees
// with both and adds no warning to a row that expects silence.
const std::string kOneGroup = "Groups 1 1 { Matrices { 0 }, }";

}  // namespace

// Geosets built from a common text with one part varied per row: what a primitive type asks of its
// index count, which counts only warn, how the index and group bytes are cut, and what an older
// version lets a geoset say about its own animation.
TEST_F(MdlReaderTest, GeosetListsTheirCountRulesGroupsAndOlderAnimations) {
    struct Case {
        const char* name;
        // Two rows differ only in the version, 500 against 600: the older one takes animation keys
        // such as static Alpha inside the geoset, the newer one refuses the word static there.
        std::string text;
        int result;
        const char* message;  // found in the messages ("" for none at all)
    } cases[] = {
        {"two triangle lists",
         FiveVertexGeoset("Batches { Triangles { { 0, 1, 2 }, { 2, 1, 3, 3, 1, 4 }, } }", kOneGroup), 1, ""},
        {"triangles of four", FiveVertexGeoset("Batches { Triangles { { 0, 1, 2, 3 }, } }", kOneGroup), 0,
         "Error (line 6): Expected \"a multiple of three entries\"\n"},
        {"line strip of one", FiveVertexGeoset("Batches { LineStrip { { 0 }, } }", kOneGroup), 0,
         "Expected \"at least two entries\""},
        {"lines of three", FiveVertexGeoset("Batches { Lines { { 0, 1, 2 }, } }", kOneGroup), 0,
         "Expected \"an even number of entries\""},
        {"fan of two", FiveVertexGeoset("Batches { TriangleFan { { 0, 1 }, } }", kOneGroup), 0,
         "Expected \"at least three entries\""},
        {"points of one", FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup), 1, ""},
        {"index count warned",
         FiveVertexGeoset("Batches 2 6 { Triangles { { 0, 1, 2 }, { 2, 1, 3, 3, 1, 4 }, } }", kOneGroup), 1,
         "Warning (line 6): Expected 6 \"primitive vertices\", but found 9\n"},
        {"group counts warned", FiveVertexGeoset("Batches { Points { { 4 }, } }", "Groups 2 3 { Matrices { 0 }, }"), 1,
         "Warning (line 7): Expected 2 \"groups\", but found 1\nWarning (line 7): Expected 3 \"matrices\", but found 1\n"},
        {"duplicates discarded",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 800, " Duplicates 2 { 3, 4, }\n"), 1, ""},
        {"quads are no primitive", FiveVertexGeoset("Batches { Quads { { 0, 1, 2, 3 }, } }", kOneGroup), 0,
         "Unexpected token \"Quads\""},
        {"animation inside an older geoset",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 500, " static Alpha 0.5,\n") +
             FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 500).substr(31),
         1, ""},
        {"a second texture set one short",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 800,
                          " TVertices 5 { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, }\n"
                          " TVertices { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, }\n"),
         0, "Vertex count doesn't match texture coordinates\n"},
        {"an index past 16 bits", FiveVertexGeoset("Batches { Points { { 70000 }, } }", kOneGroup), 1, ""},
        {"a geoset's own fields",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, false, 800,
                          " VertexGroup { 0, 0, 0, 0, 456, }\n MaterialID 3, SelectionGroup 4, Unselectable, Project2D,"
                          " ShaderSkin, MinimumExtent { -1, -2, -3 }, Anim { BoundsRadius 7, }\n"
                          " BoneIndices 1 { 67305985, }\n"),
         1, ""},
        {"a colour inside an older geoset",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 500, " static Color { 1, 0, 0 },\n"), 1, ""},
        {"a geoset id twice inside an older geoset",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 500, " GeosetId, GeosetId,\n"), 0,
         "Found duplicate \"GeosetId\""},
        {"a geoset animation's id twice", "GeosetAnim { GeosetId 0, GeosetId 0, }", 0, "Found duplicate \"GeosetId\""},
        {"batch count warned", FiveVertexGeoset("Batches 3 { Points { { 4 }, } }", kOneGroup), 1,
         "Warning (line 6): Expected 3 \"primitives\", but found 1\n"},
        {"no index count after no batch count", FiveVertexGeoset("Batches 0 6 { Points { { 4 }, } }", kOneGroup), 0,
         "Expected \"{\", but found \"Literal Long\""},
        {"no animation inside a newer geoset",
         FiveVertexGeoset("Batches { Points { { 4 }, } }", kOneGroup, true, 600, " static Alpha 0.5,\n"), 0,
         "Unexpected token \"static\""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        CStatus status;
        EXPECT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(c.text.data()), uint32_t(c.text.size()), 1,
                                    d.get(), &status),
                  c.result)
            << c.name << ": " << Texts(status);
        if (*c.message == 0) {
            EXPECT_EQ(Texts(status), "") << c.name;
        } else {
            EXPECT_NE(Texts(status).find(c.message), std::string::npos) << c.name << ": " << Texts(status);
        }
        // The further checks are tied to a row by its name. Renaming a row in the table without
        // renaming it here would leave its checks out while the test still passes.
        if (std::string(c.name) == "two triangle lists") {
            const MDLGEOSETSECTION& g = d->m_geosets[0];
            ASSERT_EQ(g.m_batches.Count(), 2u);
            // The first list takes indices 0 to 2, so the second starts at 3 and holds 6. Its
            // entries 2, 1, 3, 3, 1, 4 range from vertex 1 to vertex 4, and the range is kept per
            // batch, not for the whole geoset.
            EXPECT_EQ(g.m_batches[1].m_primitiveType, 3u);
            EXPECT_EQ(g.m_batches[1].m_firstIndex, 3u);
            EXPECT_EQ(g.m_batches[1].m_indexCount, 6u);
            EXPECT_EQ(g.m_batches[1].m_minVertex, 1u);
            EXPECT_EQ(g.m_batches[1].m_maxVertex, 4u);
        }
        if (std::string(c.name) == "an index past 16 bits") {
            ASSERT_EQ(d->m_geosets[0].m_indices.Count(), 1u);
            // Indices are kept in 16 bits and the text reader does not refuse a larger one: 70000
            // - 65536 = 4464. The batch's highest vertex is taken from the shortened value, so the
            // two agree with each other, though not with the text.
            EXPECT_EQ(d->m_geosets[0].m_indices[0], 4464u);
            EXPECT_EQ(d->m_geosets[0].m_batches[0].m_maxVertex, 4464u);
        }
        if (std::string(c.name) == "a geoset's own fields") {
            const MDLGEOSETSECTION& g = d->m_geosets[0];
            EXPECT_EQ(g.m_materialId, 3u);
            EXPECT_EQ(g.m_selectionGroup, 4u);
            // Unselectable, Project2D and ShaderSkin together make these bits. The exact
            // comparison also shows that no other key of this geoset sets one.
            EXPECT_EQ(g.m_flags, 0x31u);
            EXPECT_FLOAT_EQ(g.m_bounds.m_minimumExtent.z, -3.0f);
            // The radius of 7 belongs to the Anim block inside the geoset and goes into its
            // per-sequence bounds. The geoset's own radius, which the text does not give, has to
            // stay 0.
            ASSERT_EQ(g.m_sequenceBounds.Count(), 1u);
            EXPECT_FLOAT_EQ(g.m_sequenceBounds[0].m_boundsRadius, 7.0f);
            EXPECT_FLOAT_EQ(g.m_bounds.m_boundsRadius, 0.0f);
            // The text gives 456 for the last vertex, and 456 - 256 = 200 is what remains in a
            // byte.
            EXPECT_EQ(g.m_vertexGroups[4], 200u);  // the low 8 bits
            ASSERT_EQ(g.m_boneIndices.Count(), 1u);
            EXPECT_EQ(g.m_boneIndices[0], 67305985u);  // 0x04030201, stored whole
        }
        if (std::string(c.name) == "a colour inside an older geoset") {
            ASSERT_EQ(d->m_geosetAnims.Count(), 1u);
            EXPECT_FLOAT_EQ(d->m_geosetAnims[0].m_color.c[0], 1.0f);
            // Flag 1 marks the colour as used. A fixed colour given inside the old geoset sets it
            // just as a colour track does in the last part of this test.
            EXPECT_EQ(d->m_geosetAnims[0].m_flags, 1u);
        }
        if (std::string(c.name) == "animation inside an older geoset") {
            // One animation per geoset, each naming its own.
            ASSERT_EQ(d->m_geosets.Count(), 2u);
            ASSERT_EQ(d->m_geosetAnims.Count(), 2u);
            EXPECT_FLOAT_EQ(d->m_geosetAnims[0].m_alpha, 0.5f);
            EXPECT_EQ(d->m_geosetAnims[0].m_geosetId, 0u);
            EXPECT_FLOAT_EQ(d->m_geosetAnims[1].m_alpha, 1.0f);
            EXPECT_EQ(d->m_geosetAnims[1].m_geosetId, 1u);
        }
    }
    // The group form gives the vertex groups: VertexCounts 2, 0 and 3 make
    // 0, 0, 2, 2, 2; one group makes all 0.
    const std::string groupForm =
        "Groups 3 3 { Group { VertexCount 2, Matrices { 0 }, } Group { VertexCount 0, Matrices { 1 }, } "
        "Group { VertexCount 3, Matrices { 2 }, } }";
    // Two group texts with the vertex groups they should produce. The second has one group that
    // counts only 2 of the 5 vertices, and the 3 it does not reach get 0 as well.
    for (const auto& [groups, want] : {std::pair{groupForm, std::vector<int>{0, 0, 2, 2, 2}},
                                       std::pair{std::string("Groups { Group { VertexCount 2, Matrices { 0, 1 }, } }"),
                                                 std::vector<int>{0, 0, 0, 0, 0}}}) {
        // The plain VertexGroup list is left out here, since the numbers under test have to come
        // from the VertexCount entries of the groups.
        std::string text = FiveVertexGeoset("Batches { Points { { 4 }, } }", groups, false);
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        CStatus status;
        ASSERT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, d.get(),
                                    &status),
                  1)
            << Texts(status);
        const MDLGEOSETSECTION& g = d->m_geosets[0];
        ASSERT_EQ(g.m_vertexGroups.Count(), 5u);
        for (int v = 0; v < 5; ++v) {
            EXPECT_EQ(g.m_vertexGroups[v], want[v]) << v;
        }
        EXPECT_GE(g.m_matrixGroupSizes.Count(), 1u);
    }
    // VertexCounts that add up to more than the vertices write no entry past
    // them; geoset animations without GeosetId animate the geoset of their
    // own place, and a colour track marks the colour used.
    std::string text = FiveVertexGeoset(
                           "Batches { Points { { 4 }, } }",
                           "Groups { Group { VertexCount 4, Matrices { 0 }, } Group { VertexCount 4, Matrices { 1 }, } }",
                           false) +
                       "GeosetAnim { GeosetId 0, }\nGeosetAnim { GeosetId 0, }\n"
                       "GeosetAnim { Color 1 { Linear, 0: { 1, 0, 0 }, } }\n";
    std::unique_ptr<MDLDATA> d(new MDLDATA);
    CStatus status;
    ASSERT_EQ(
        MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, d.get(), &status), 1)
        << Texts(status);
    const MDLGEOSETSECTION& g = d->m_geosets[0];
    ASSERT_EQ(g.m_vertexGroups.Count(), 5u);
    // The two groups count 4 + 4 = 8 vertices for a geoset of 5. The first fills entries 0 to 3,
    // the second gets one entry, and its other three have no place to go.
    const int want[] = {0, 0, 0, 0, 1};
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(g.m_vertexGroups[v], want[v]) << v;
    }
    ASSERT_EQ(d->m_geosetAnims.Count(), 3u);
    // Two animations may name the same geoset and neither replaces the other. The third names none
    // and gets 2, its own place in the list, even though the text holds a single geoset.
    EXPECT_EQ(d->m_geosetAnims[1].m_geosetId, 0u);
    EXPECT_EQ(d->m_geosetAnims[2].m_geosetId, 2u);
    EXPECT_EQ(d->m_geosetAnims[2].m_flags, 1u);
    EXPECT_EQ(d->m_geosetAnims[0].m_flags, 0u);
}

// Reads models by name through the file layer: a direct hit, the change from text to binary form
// and back, names in other letter case, names that do not exist, and the lower-level load that
// returns the raw image.
TEST_F(MdlReaderTest, FileEntryAndExtensionFallback) {
    testsupport::TempFolder dir("mdlfile");
    std::vector<uint8_t> file = MdlWriteBinary(*std::unique_ptr<MDLDATA>(Parse(modeltest::BoxDescription(false))));
    testsupport::WriteBytes(dir.Path() + "/a.mdx", AsString(file));
    // The base path gets its trailing slash here because names such as a.mdx are given without a
    // folder. The hash is rebuilt after each batch of new files, before a name is looked up, so
    // that the file layer knows them.
    QFile::SetBasePath((dir.Path() + "/").c_str());
    QFile::RebuildHash();

    MDLDATA byName;
    CStatus status;
    ASSERT_EQ(MDLFileRead("a.mdx", &byName, &status), 1) << Texts(status);
    EXPECT_EQ(byName.m_bones.Count(), 2u);
    // Asked for the text form: the reader falls back to the binary file.
    MDLDATA fallback;
    // The folder holds a.mdx alone at this point, so asking for A.mdl tests two things at once:
    // the switch to the other extension and a lookup that does not mind the case of the letters.
    ASSERT_EQ(MDLFileRead("A.mdl", &fallback, &status), 1) << Texts(status);
    EXPECT_EQ(fallback.m_geosets.Count(), 1u);
    // The record keeps the name the file layer found the fallback under.
    EXPECT_TRUE(std::string(fallback.m_fileName).ends_with("/a.mdx")) << fallback.m_fileName;
    // The form follows the extension whatever its case; a path without one
    // is binary first, then tried as text.
    std::unique_ptr<MDLDATA> box(Parse(modeltest::BoxDescription(false)));
    testsupport::WriteBytes(dir.Path() + "/t.mdl", MdlWriteText(*box));
    QFile::RebuildHash();
    // The first two reach the text file by a differently cased extension. The bare t finds no
    // binary file and is then read as text, and a.MDX has to be recognised as binary.
    for (const char* name : {"T.MDL", "t.Mdl", "t", "a.MDX"}) {
        MDLDATA read;
        CStatus seen;
        EXPECT_EQ(MDLFileRead(name, &read, &seen), 1) << name << ": " << Texts(seen);
        EXPECT_EQ(read.m_bones.Count(), 2u) << name;
    }
    // Neither form exists: the path in front, at the sink's severity.
    MDLDATA missing;
    CStatus none;
    EXPECT_EQ(MDLFileRead("b.mdl", &missing, &none), 0);
    std::string texts = Texts(none);
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The name asked for comes first and the name tried after it second; what follows is
    // left open.
    EXPECT_EQ(texts.rfind("b.mdl\nb.mdx: ", 0), 0u) << texts;

    uint32_t size = 0;
    // The load gets a writable buffer of 260 characters and not a literal, so the name is copied
    // into an array of its own first.
    char path[260] = "a.mdx";
    uint8_t* image = MDLFileBinaryLoad(path, &size, &status);
    ASSERT_NE(image, nullptr);
    // The image handed back starts behind the four magic bytes and the size leaves them out.
    // MDLFileBinarySeek expects the same image and size.
    EXPECT_EQ(size, file.size() - 4);
    const uint8_t* seqs = MDLFileBinarySeek(image, size, QFourCCLE("SEQS"));
    ASSERT_NE(seqs, nullptr);
    // Before the sequences lie the version chunk with 8 + 4 bytes and the model chunk with 8 +
    // 373. The last 4 are the SEQS tag, so the result points behind the tag, at the chunk's size
    // word.
    EXPECT_EQ(seqs - image, 8 + 4 + 8 + 373 + 4);
    EXPECT_EQ(MDLFileBinarySeek(image, size, QFourCCLE("RIBB")), nullptr);
    // The caller owns the loaded image and gives it back here. The pointer seqs lies inside it and
    // must not be used after this line.
    MDLFileBinaryUnload(image);
    // A binary file without the magic is refused on both roads, and the
    // reader does not try it as text.
    std::vector<uint8_t> bad = file;
    bad[0] = 'X';
    testsupport::WriteBytes(dir.Path() + "/bad.mdx", AsString(bad));
    // A readable model is placed under the text name beside the damaged one. If the reader went on
    // to the second extension, a further message or a different result would show it.
    testsupport::WriteBytes(dir.Path() + "/bad.mdl", AsString(std::vector<uint8_t>(file.begin(), file.end())));
    QFile::RebuildHash();
    char badPath[260] = "bad.mdx";
    CStatus refused;
    EXPECT_EQ(MDLFileBinaryLoad(badPath, &size, &refused), nullptr);
    // The direct load reports the longer path under which the file was found, so only its end is
    // compared. The reader further down reports the name as it was asked for, and there the text
    // is compared whole.
    EXPECT_TRUE(Texts(refused).ends_with("/bad.mdx\nFile is not a binary model file.\n")) << Texts(refused);
    MDLDATA notText;
    CStatus once;
    EXPECT_EQ(MDLFileRead("bad.mdx", &notText, &once), 0);
    EXPECT_EQ(Texts(once), "bad.mdx\nFile is not a binary model file.\n");
}

// The model globals' ground track and animate flag, and the blend time a
// sequence inherits from the model in older files only.
TEST_F(MdlReaderTest, GroundTrackFlagsAndTheInheritedBlendTime) {
    struct Case {
        // The part of the model block that differs between rows. Its entries end in a comma, since
        // the text is closed right behind them.
        const char* model;
        int version;
        // Yaw alone gives 0, Pitch 1 and Roll 2. Pitch followed by Roll gives 2 and not 3, while
        // Pitch followed by Yaw keeps the 1. AlwaysAnimate adds 4 whether it comes before or after
        // the ground track, which makes 6 and 5 in the last two rows.
        uint8_t flags;
        // The model's blend time is 300 in each row. At version 800 the sequence takes it over; at
        // 900 it keeps its own default of 150.
        uint32_t sequenceBlend;
    };
    const Case cases[] = {
        {"GroundTrack { Yaw },", 800, 0, 300},
        {"GroundTrack { Pitch, Yaw },", 800, 1, 300},
        {"GroundTrack { Roll },", 800, 2, 300},
        {"GroundTrack { Pitch, Roll }, AlwaysAnimate,", 800, 6, 300},
        {"AlwaysAnimate, GroundTrack { Pitch },", 900, 5, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The model block has to come before the sequences, since a sequence takes over the blend
        // time known at the moment it is read. With no model block before it, a sequence gets 150,
        // as a later test shows.
        std::string text = "Version { FormatVersion " + std::to_string(c.version) +
                           ", }\n"
                           "Model \"M\" { BlendTime 300, " +
                           c.model +
                           " }\n"
                           "Sequences 1 { Anim \"Stand\" { Interval { 0, 100 }, } }\n";
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        CStatus status;
        ASSERT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, d.get(),
                                    &status),
                  1)
            << Texts(status);
        EXPECT_EQ(d->m_model.m_flags, c.flags);
        EXPECT_EQ(d->m_model.m_blendTime, 300u);
        ASSERT_EQ(d->m_sequences.Count(), 1u);
        EXPECT_EQ(d->m_sequences[0].m_blendTime, c.sequenceBlend);
    }
    // What a record starts with before any reader fills it.
    std::unique_ptr<MDLDATA> fresh(new MDLDATA);
    EXPECT_EQ(fresh->m_model.m_blendTime, 150u);
    // Constructed directly, without a reader, so these are the values a field keeps when a file
    // says nothing about it. The 0xFFFFFFFF and the -1 both mean that no texture animation and no
    // global sequence is attached.
    MDLSEQUENCESSECTION sequence;
    EXPECT_EQ(sequence.m_blendTime, 150u);
    MDLTEXLAYER layer;
    EXPECT_EQ(layer.m_alpha, 1.0f);
    EXPECT_EQ(layer.m_textureAnimId, 0xFFFFFFFFu);
    EXPECT_EQ(layer.m_textureIdKeys.m_globalSeqId, -1);
}

// Node objects' text defaults: a bone of several geosets, attachments
// numbered by their order, shapes from their vertices and radius, long
// names cut to the buffer, and a repeated object id owned by the later one.
TEST_F(MdlReaderTest, NodeObjectsTakeTheirTextDefaults) {
    // 100 letters are more than the 80-byte name field takes. The name is cut to 79 so that the
    // terminator fits, and the object is still read and numbered as usual.
    const std::string longName(100, 'n');
    const std::string text = "Version { FormatVersion 800, }\n"
                             "Bone \"B\" { ObjectId 0, GeosetId Multiple, }\n"
                             "Attachment \"A0\" { ObjectId 1, }\n"
                             "Attachment \"A1\" { ObjectId 2, }\n"
                             "Attachment \"A2\" { ObjectId 3, AttachmentID 7, }\n"
                             "Attachment \"A3\" { ObjectId 4, }\n"
                             "HitTestShape \"S\" { ObjectId 5, Sphere, Vertices 1 { { 1, 2, 3 }, } BoundsRadius 4, }\n"
                             "HitTestShape \"C\" { ObjectId 6, Cylinder, Vertices 2 { { 0, 0, 1 }, { 0, 0, 5 }, } "
                             "BoundsRadius 2, }\n"
                             "Helper \"" +
                             longName +
                             "\" { ObjectId 7, }\n"
                             "Helper \"Early\" { ObjectId 8, }\n"
                             "Helper \"Late\" { ObjectId 8, }\n";
    std::unique_ptr<MDLDATA> d(new MDLDATA);
    CStatus status;
    ASSERT_EQ(
        MDLFileReadMemory(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 1, d.get(), &status), 1)
        << Texts(status);
    ASSERT_EQ(d->m_bones.Count(), 1u);
    // Multiple stands for more than one geoset and is stored as -1. With no geoset animation named
    // in the text, that id comes out as -1 too.
    EXPECT_EQ(d->m_bones[0].m_geosetId, -1);
    EXPECT_EQ(d->m_bones[0].m_geosetAnimId, -1);
    ASSERT_EQ(d->m_attachments.Count(), 4u);
    // An attachment without an id takes its place among the attachments. The third states 7, and
    // the fourth still gets 3, its own place, and not 8.
    const uint32_t attachmentIds[] = {0, 1, 7, 3};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d->m_attachments[i].m_attachmentId, attachmentIds[i]) << i;
    }
    ASSERT_EQ(d->m_hitTestShapes.Count(), 2u);
    // A sphere is its centre and radius, so the single vertex 1, 2, 3 is followed by the radius 4.
    // The entries behind that stay 0.
    const float sphere[] = {1, 2, 3, 4, 0, 0};
    // A cylinder is its base point, height and radius. The vertices lie at z 1 and z 5, so the
    // height is 5 - 1 = 4, and the radius 2 comes from BoundsRadius.
    const float cylinder[] = {0, 0, 1, 4, 2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(d->m_hitTestShapes[0].m_shape[i], sphere[i]) << i;
        EXPECT_FLOAT_EQ(d->m_hitTestShapes[1].m_shape[i], cylinder[i]) << i;
    }
    ASSERT_EQ(d->m_helpers.Count(), 3u);
    EXPECT_EQ(std::string(d->m_helpers[0].m_name.Str()), std::string(79, 'n'));
    // Early and Late both claim id 8 and no other id is left out, so the table has no gap and the
    // read succeeds. The entry belongs to the helper read last, the third one, while Early stays
    // in the helper array.
    EXPECT_EQ(d->Object(8), &d->m_helpers[2]);
    EXPECT_STREQ(d->Object(8)->m_name.Str(), "Late");
    // What the emitters start with before a reader fills them.
    MDLPARTICLEEMITTER2 second;
    EXPECT_EQ(second.m_rows, 1u);
    EXPECT_EQ(second.m_columns, 1u);
    EXPECT_FLOAT_EQ(second.m_time, 0.5f);
    EXPECT_FLOAT_EQ(second.m_fps, 10.0f);
    EXPECT_FLOAT_EQ(second.m_twinkleOnOff, 1.0f);
    EXPECT_FLOAT_EQ(second.m_twinkleScaleMax, 1.0f);
    EXPECT_FLOAT_EQ(second.m_ivelScale, 1.0f);
    EXPECT_FLOAT_EQ(second.m_particleScaling[2], 1.0f);
    EXPECT_EQ(second.m_flags, 0x800u);
    MDLRIBBONEMITTER ribbon;
    EXPECT_EQ(ribbon.m_rows, 0u);
    EXPECT_EQ(ribbon.m_columns, 0u);
    EXPECT_EQ(ribbon.m_flags, 0x2000u);
    MDLKEYTRACK<float> track;
    EXPECT_EQ(track.m_interpolation, 2u);
    EXPECT_EQ(track.m_globalSeqId, -1);
}

// Geoset and geoset-animation fields as a file stores them: the bounds as a
// centre and radius, the bone bytes as they lie, one texture-coordinate set,
// the static colour in reverse order, two GEOS chunks of which the second
// stays, and two GEOA chunks appending.
TEST_F(MdlReaderTest, GeosetFieldsAndAnimationColoursAsStored) {
    // Gives the bytes of a float as the file stores it. The copy through memcpy reads the bit
    // pattern without breaking the aliasing rules of the language.
    auto f32 = [](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    };
    // The first word is followed by the centre 1, 2, 3 and the radius 2. The 0x21 at byte 28 is
    // the flags, and the 1 at byte 36 is the vertex count, so one vertex of 48 bytes has to follow
    // the header.
    std::vector<uint8_t> header = Join({U32(0), f32(1), f32(2), f32(3), f32(2), U32(0), U32(0), U32(0x21), U32(0),
                                        U32(1), U32(0), U32(0), U32(0), U32(0), Zeros(8)});
    // The header and vertex are assembled by hand. A word too many or too few would shift
    // everything after it and make the later expectations fail in confusing ways, so the sizes are
    // pinned first.
    ASSERT_EQ(header.size(), 64u);
    // Position 12 bytes, four weights, four bone indices, normal 12, and two pairs of texture
    // coordinates. The second pair is 9, 9 and may not turn up in the record, which keeps one
    // coordinate set from this form.
    std::vector<uint8_t> vertex = Join({f32(0), f32(0), f32(0), std::vector<uint8_t>{255, 0, 0, 0},
                                        std::vector<uint8_t>{1, 2, 3, 4}, f32(0), f32(0), f32(1), f32(0.25f),
                                        f32(0.75f), f32(9), f32(9)});
    ASSERT_EQ(vertex.size(), 48u);
    // Seven words, 28 bytes, the size word included. The colour is stored as 1, 0.5, 0 and the
    // closing word 1 is read back as the flags.
    std::vector<uint8_t> anim = Join({U32(28), U32(0), f32(1), f32(1.0f), f32(0.5f), f32(0.0f), U32(1)});
    MDLDATA d;
    CStatus status;
    // A repeated geoset chunk replaces the geosets; geoset animation chunks append.
    ASSERT_EQ(Read(Bytes({MdlChunk("GEOS", Join({U32(1), header, vertex})),
                          MdlChunk("GEOS", Join({U32(1), header, vertex})), MdlChunk("GEOA", Join({U32(1), anim})),
                          MdlChunk("GEOA", Join({U32(1), anim}))}),
                   &d, &status),
              1)
        << Texts(status);
    ASSERT_EQ(d.m_geosets.Count(), 1u);
    const MDLGEOSETSECTION& g = d.m_geosets[0];
    // Centre less radius gives 1 - 2 = -1, 2 - 2 = 0 and 3 - 2 = 1; centre plus radius gives 3 for
    // x and 5 for z. The three centre values differ, so axes that were mixed up would be noticed.
    EXPECT_FLOAT_EQ(g.m_bounds.m_minimumExtent.x, -1.0f);
    EXPECT_FLOAT_EQ(g.m_bounds.m_minimumExtent.y, 0.0f);
    EXPECT_FLOAT_EQ(g.m_bounds.m_minimumExtent.z, 1.0f);
    EXPECT_FLOAT_EQ(g.m_bounds.m_maximumExtent.x, 3.0f);
    EXPECT_FLOAT_EQ(g.m_bounds.m_maximumExtent.z, 5.0f);
    EXPECT_FLOAT_EQ(g.m_bounds.m_boundsRadius, 2.0f);
    EXPECT_EQ(g.m_flags, 0x21u);
    ASSERT_EQ(g.m_boneWeights.Count(), 1u);
    uint8_t weights[4], indices[4];
    std::memcpy(weights, &g.m_boneWeights[0], 4);
    std::memcpy(indices, &g.m_boneIndices[0], 4);
    // Saved by value now, because g refers to an element of the geoset array that is emptied
    // below. After that the copy can be compared only with values kept outside the array.
    const uint32_t g0Indices = g.m_boneIndices[0];
    EXPECT_EQ(std::vector<uint8_t>(weights, weights + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(indices, indices + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(g.m_texCoordSets.Count(), 1u);
    EXPECT_FLOAT_EQ(g.m_texCoordSets[0][0].y, 0.75f);
    EXPECT_EQ(g.m_vertexGroups.Count(), 0u);
    ASSERT_EQ(d.m_geosetAnims.Count(), 2u);
    const C3Color& c = d.m_geosetAnims[0].m_color;
    // The stored order 1, 0.5, 0 comes back as 0, 0.5, 1. The outer components carry the proof,
    // since the middle one keeps its place.
    EXPECT_FLOAT_EQ(c.c[0], 0.0f);
    EXPECT_FLOAT_EQ(c.c[1], 0.5f);
    EXPECT_FLOAT_EQ(c.c[2], 1.0f);
    EXPECT_EQ(d.m_geosetAnims[1].m_flags, 1u);
    // A copy (as the array makes when its storage moves) owns its arrays: it
    // outlives the geoset it was made from.
    auto copy = std::make_unique<MDLGEOSETSECTION>(d.m_geosets[0]);
    // Different storage for the same coordinates shows that the inner arrays were copied in depth.
    // With shared storage, emptying the geoset array on the next line would leave the copy
    // pointing at freed memory.
    EXPECT_NE(copy->m_texCoordSets[0].Ptr(), d.m_geosets[0].m_texCoordSets[0].Ptr());
    d.m_geosets.SetCount(0);
    ASSERT_EQ(copy->m_texCoordSets.Count(), 1u);
    ASSERT_EQ(copy->m_texCoordSets[0].Count(), 1u);
    EXPECT_FLOAT_EQ(copy->m_texCoordSets[0][0].y, 0.75f);
    EXPECT_EQ(copy->m_boneIndices[0], g0Indices);
    EXPECT_EQ(copy->m_flags, 0x21u);
}

// Every value a binary node record stores reads back as the writer wrote it;
// each differs from its record's default, so a field the reader drops shows.
TEST_F(MdlReaderTest, NodeFieldsReadBackAsWritten) {
    // The numbers are chosen to differ from one field to the next as well as from the defaults,
    // for example 11 to 21 along the particle emitter. A field read from its neighbour's place
    // then shows as a wrong value instead of passing by chance.
    const std::string description =
        "version 800\n"
        "model Fields\n"
        "bone Root geoset=1 geosetanim=-1\n"
        "light Lamp type=1 attstart=1.5 attend=6.5 color=1,0.5,0.25 intensity=2 ambcolor=0.1,0.2,0.3 "
        "ambintensity=0.5\n"
        "prem Smoke rate=3 gravity=4 lon=5 lat=6 path=puff.mdx life=7 velocity=8\n"
        "emitter2 Sparks type=1 speed=11 variation=12 lat=13 lon=14 gravity=15 zsource=16 life=17 rate=18 length=19 "
        "width=20 rows=2 columns=4 headortail=2 taillength=21 time=0.25 segcolor0=1,0,0.5 segcolor1=0,1,0.25 "
        "segcolor2=0.75,0,1 alpha=10,20,30 scaling=2,3,4 lifeuv=1,2,3 decayuv=4,5,6 tailuv=7,8,9 "
        "taildecayuv=10,11,12 blend=2 texture=3 priority=-4 replaceable=5 geometry=shard.mdx recursion=spark.mdx "
        "fps=24 twinkle=0.5 twinklescale=0.75,1.25 ivelscale=0.5 tumble=1,2,3,4,5,6 drag=0.125 rotation=0.25 "
        "wind=1,2,3,0.5 follow=1,2,3,4 squirt=1\n"
        "spline 1 2 3\n"
        "spline 4 5 6\n"
        "ribbon Trail above=1 below=2 alpha=0.5 color=0.25,0.5,0.75 rate=9 life=1.5 gravity=2.5 rows=2 columns=3 "
        "slot=4 material=1\n"
        "camera Far pos=0,-5,1 fov=0.8 far=250 near=2 target=0,0,1\n";
    // w is the record the bytes were written from and r the one read back. The loops below compare
    // the two field by field, and the literals beside them guard against a field that was already
    // lost in parsing the description.
    std::unique_ptr<MDLDATA> w(Parse(description));
    std::unique_ptr<MDLDATA> r(new MDLDATA);
    CStatus status;
    ASSERT_EQ(Read(MdlWriteBinary(*w), r.get(), &status), 1) << Texts(status);
    ASSERT_EQ(r->m_bones.Count(), 1u);
    EXPECT_EQ(r->m_bones[0].m_geosetId, 1);
    EXPECT_EQ(r->m_bones[0].m_geosetAnimId, -1);

    ASSERT_EQ(r->m_lights.Count(), 1u);
    // Runs over pointers to members, so that one comparison serves several fields of the same
    // type. The comparison is exact: these floats are stored as they are, without arithmetic that
    // could round them.
    for (float MDLLIGHTSECTION::*f : {&MDLLIGHTSECTION::m_attenuationStart, &MDLLIGHTSECTION::m_attenuationEnd,
                                      &MDLLIGHTSECTION::m_intensity, &MDLLIGHTSECTION::m_ambIntensity}) {
        EXPECT_EQ(r->m_lights[0].*f, w->m_lights[0].*f);
    }

    ASSERT_EQ(r->m_particleEmitters.Count(), 1u);
    const MDLPARTICLEEMITTER& p = r->m_particleEmitters[0];
    const MDLPARTICLEEMITTER& wp = w->m_particleEmitters[0];
    for (float MDLPARTICLEEMITTER::*f : {&MDLPARTICLEEMITTER::m_emissionRate, &MDLPARTICLEEMITTER::m_gravity,
                                         &MDLPARTICLEEMITTER::m_longitude, &MDLPARTICLEEMITTER::m_latitude}) {
        EXPECT_EQ(p.*f, wp.*f);
    }
    EXPECT_STREQ(p.m_particle.m_path.Str(), "puff.mdx");
    EXPECT_EQ(p.m_particle.m_lifeSpan, 7.0f);
    EXPECT_EQ(p.m_particle.m_initVelocity, 8.0f);

    ASSERT_EQ(r->m_particleEmitters2.Count(), 1u);
    const MDLPARTICLEEMITTER2& e = r->m_particleEmitters2[0];
    const MDLPARTICLEEMITTER2& we = w->m_particleEmitters2[0];
    using E = MDLPARTICLEEMITTER2;
    int field = 0;
    for (float E::*f : {&E::m_speed, &E::m_variation, &E::m_latitude, &E::m_longitude, &E::m_gravity, &E::m_zSource,
                        &E::m_lifeSpan, &E::m_emissionRate, &E::m_length, &E::m_width, &E::m_tailLength, &E::m_time,
                        &E::m_fps, &E::m_twinkleOnOff, &E::m_twinkleScaleMin, &E::m_twinkleScaleMax, &E::m_ivelScale,
                        &E::m_drag, &E::m_particleRotation, &E::m_windParam}) {
        EXPECT_EQ(e.*f, we.*f) << "float field " << field++;
    }
    field = 0;
    for (uint32_t E::*f : {&E::m_emitterType, &E::m_rows, &E::m_columns, &E::m_headOrTail, &E::m_blendMode,
                           &E::m_textureId, &E::m_replaceableId, &E::m_squirt}) {
        EXPECT_EQ(e.*f, we.*f) << "integer field " << field++;
    }
    // A negative plane proves that the word is read as a signed number; taken as unsigned it would
    // come back as a value above four billion.
    EXPECT_EQ(e.m_priorityPlane, -4);
    // Three segments, each with a colour, an alpha, a scaling and four animation triples. The
    // description gives different numbers in each triple, so a mix-up between segments or between
    // triples is noticed.
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(e.m_segmentColor[i].c[c], we.m_segmentColor[i].c[c]) << i << c;
        }
        EXPECT_EQ(e.m_alpha[i], we.m_alpha[i]) << i;
        EXPECT_EQ(e.m_particleScaling[i], we.m_particleScaling[i]) << i;
        EXPECT_EQ(e.m_lifeSpanUVAnim[i], we.m_lifeSpanUVAnim[i]) << i;
        EXPECT_EQ(e.m_decayUVAnim[i], we.m_decayUVAnim[i]) << i;
        EXPECT_EQ(e.m_tailUVAnim[i], we.m_tailUVAnim[i]) << i;
        EXPECT_EQ(e.m_tailDecayUVAnim[i], we.m_tailDecayUVAnim[i]) << i;
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e.m_tumble[i], we.m_tumble[i]) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e.m_followParams[i], we.m_followParams[i]) << i;
    }
    EXPECT_EQ(e.m_wind.y, 2.0f);
    EXPECT_STREQ(e.m_geometryModel.Str(), "shard.mdx");
    EXPECT_STREQ(e.m_recursionModel.Str(), "spark.mdx");
    // The two spline lines follow the emitter in the description and belong to it. The z of the
    // second point is the last number stored, so it also proves that the list is read to its end.
    ASSERT_EQ(e.m_splinePoints.Count(), 2u);
    EXPECT_EQ(e.m_splinePoints[1].z, 6.0f);

    ASSERT_EQ(r->m_ribbonEmitters.Count(), 1u);
    const MDLRIBBONEMITTER& b = r->m_ribbonEmitters[0];
    const MDLRIBBONEMITTER& wb = w->m_ribbonEmitters[0];
    for (float MDLRIBBONEMITTER::*f : {&MDLRIBBONEMITTER::m_heightAbove, &MDLRIBBONEMITTER::m_heightBelow,
                                       &MDLRIBBONEMITTER::m_alpha, &MDLRIBBONEMITTER::m_lifeSpan,
                                       &MDLRIBBONEMITTER::m_gravity}) {
        EXPECT_EQ(b.*f, wb.*f);
    }
    for (uint32_t MDLRIBBONEMITTER::*f : {&MDLRIBBONEMITTER::m_emissionRate, &MDLRIBBONEMITTER::m_rows,
                                          &MDLRIBBONEMITTER::m_columns, &MDLRIBBONEMITTER::m_textureSlot,
                                          &MDLRIBBONEMITTER::m_materialId}) {
        EXPECT_EQ(b.*f, wb.*f);
    }
    EXPECT_EQ(b.m_color.c[0], 0.25f);
    EXPECT_EQ(b.m_color.c[2], 0.75f);

    ASSERT_EQ(r->m_cameras.Count(), 1u);
    EXPECT_EQ(r->m_cameras[0].m_farClip, 250.0f);
    EXPECT_EQ(r->m_cameras[0].m_nearClip, 2.0f);
}

// Node records as a file stores them: a light's ambient pair only from
// version 700 on (the version known when the light is read), a short
// generic part read whole, a hit-test shape without data, and object ids
// given in reading order whatever the file stores.
TEST_F(MdlReaderTest, NodeRecordsFollowTheVersionAndTheReadingOrder) {
    auto f32 = [](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    };
    // The generic part of a node without tracks: 96 bytes with an empty name, the given id, no
    // parent and the given flags. The ids passed in are deliberately at odds with the reading
    // order.
    auto generic = [](uint32_t id, uint32_t flags) {
        return Join({U32(96), Zeros(80), U32(id), U32(0xFFFFFFFFu), U32(flags)});
    };
    // Seven words, 28 bytes: the type, the two attenuation distances, the colour as 1, 0.5, 0, and
    // the intensity. The ambient block adds four words, which makes 44.
    std::vector<uint8_t> fixed = Join({U32(2), f32(1), f32(2), f32(1.0f), f32(0.5f), f32(0.0f), f32(3)});
    std::vector<uint8_t> ambient = Join({f32(0.25f), f32(0.0f), f32(0.75f), f32(4)});
    // Before any VERS chunk: 28 bytes of fixed fields.
    {
        MDLDATA d;
        CStatus status;
        // The size is 4 for its own word, 96 generic and 28 fixed. The version chunk stands behind
        // the light on purpose: while the light is read the version is still unknown, and the
        // ambient fields may not be expected in the file.
        std::vector<uint8_t> light = Join({U32(4 + 96 + 28), generic(9, 0x100), fixed});
        ASSERT_EQ(Read(Bytes({MdlChunk("LITE", Join({U32(1), light})), MdlChunk("VERS", U32(800))}), &d, &status), 1)
            << Texts(status);
        ASSERT_EQ(d.m_lights.Count(), 1u);
        const MDLLIGHTSECTION& l = d.m_lights[0];
        EXPECT_EQ(l.m_type, 2u);
        // Stored as 1, 0.5, 0 and turned round on reading, so the first component is 0 and the
        // last 1.
        EXPECT_FLOAT_EQ(l.m_color.c[0], 0.0f);
        EXPECT_FLOAT_EQ(l.m_color.c[2], 1.0f);
        EXPECT_FLOAT_EQ(l.m_intensity, 3.0f);
        EXPECT_FLOAT_EQ(l.m_ambColor.c[0], 1.0f);  // the default: not in the file
        EXPECT_FLOAT_EQ(l.m_ambIntensity, 0.0f);
    }
    // After VERS 800: 44 bytes, the ambient colour reversed like the colour.
    {
        MDLDATA d;
        CStatus status;
        // With the version read first, the same light needs 16 bytes more, 4 + 96 + 44 = 144. The
        // reader decides by the version and not by the size whether the ambient pair is there.
        std::vector<uint8_t> light = Join({U32(4 + 96 + 44), generic(9, 0x100), fixed, ambient});
        ASSERT_EQ(Read(Bytes({MdlChunk("VERS", U32(800)), MdlChunk("LITE", Join({U32(1), light}))}), &d, &status), 1)
            << Texts(status);
        const MDLLIGHTSECTION& l = d.m_lights[0];
        EXPECT_FLOAT_EQ(l.m_ambColor.c[0], 0.75f);
        EXPECT_FLOAT_EQ(l.m_ambColor.c[2], 0.25f);
        EXPECT_FLOAT_EQ(l.m_ambIntensity, 4.0f);
    }
    // A helper whose generic part claims 60 bytes, then two hit-test shapes:
    // one of type 5 (no shape data), one sphere. Ids 7, 7, 3 become 0, 1, 2.
    {
        MDLDATA d;
        CStatus status;
        // The braces make a single byte of value 5, the shape type; it is one byte wide in the
        // file. The size word in front is 0 and the record still reads, so how much shape data
        // follows depends on the type: none for 5, four floats for the sphere's 2.
        std::vector<uint8_t> none = Join({U32(0), generic(7, 0x1000), std::vector<uint8_t>{5}});
        std::vector<uint8_t> sphere =
            Join({U32(0), generic(3, 0x1000), std::vector<uint8_t>{2}, f32(1), f32(2), f32(3), f32(4)});
        // The helper claims 60 bytes though its fixed part is 96. The part is read whole all the
        // same, and the two shapes in the next chunk show that the reader did not lose its place.
        ASSERT_EQ(Read(Bytes({MdlChunk("HELP", Join({U32(1), Helper(60)})),
                              MdlChunk("HTST", Join({U32(2), none, sphere}))}),
                       &d, &status),
                  1)
            << Texts(status);
        ASSERT_EQ(d.m_helpers.Count(), 1u);
        ASSERT_EQ(d.m_hitTestShapes.Count(), 2u);
        EXPECT_EQ(d.m_helpers[0].m_objectId, 0u);
        EXPECT_EQ(d.m_hitTestShapes[0].m_objectId, 1u);
        EXPECT_EQ(d.m_hitTestShapes[1].m_objectId, 2u);
        EXPECT_EQ(d.m_hitTestShapes[0].m_shapeType, 5u);
        EXPECT_EQ(d.m_hitTestShapes[1].m_shapeType, 2u);
        EXPECT_FLOAT_EQ(d.m_hitTestShapes[1].m_shape[3], 4.0f);
        EXPECT_EQ(d.Object(2), &d.m_hitTestShapes[1]);
    }
    // A track type that reads as a negative number has no tangents.
    {
        MDLDATA d;
        CStatus status;
        // The type word 0xFFFFFFFF is -1 when read as signed, and the key behind it has a time and
        // one value only. Taken as a large unsigned type, the track would seem to carry tangents
        // and run past its 32 bytes.
        std::vector<uint8_t> track = Join({Tag("KGTR"), U32(1), U32(0xFFFFFFFFu), U32(0xFFFFFFFFu), U32(10), f32(1),
                                           f32(2), f32(3)});
        ASSERT_EQ(Read(Bytes({MdlChunk("HELP", Join({U32(1), Helper(uint32_t(96 + track.size())), track}))}), &d,
                       &status),
                  1)
            << Texts(status);
        ASSERT_EQ(d.m_helpers[0].m_translationKeys.m_keys.Count(), 1u);
        EXPECT_FLOAT_EQ(d.m_helpers[0].m_translationKeys.m_keys[0].m_value.z, 3.0f);
    }
    // An event record reads one block only: the bytes after it, though
    // inside its size, are the next record.
    {
        MDLDATA d;
        CStatus status;
        // An event track has no type word and no values: the tag, a count, the global sequence and
        // then the bare times. One key makes 16 bytes.
        auto keys = [](uint32_t time) { return Join({Tag("KEVT"), U32(1), U32(0xFFFFFFFFu), U32(time)}); };
        std::vector<uint8_t> second = Join({U32(4 + 96 + 16), generic(0, 0x200), keys(50)});
        // The first record's size is 4 + 96 + 16 = 116 for itself plus the 116 of the second, so
        // the second lies inside it. Each has a key time of its own, 25 and 50, which proves that
        // both were read as records and neither was skipped.
        std::vector<uint8_t> first =
            Join({U32(uint32_t(4 + 96 + 16 + second.size())), generic(0, 0x200), keys(25), second});
        ASSERT_EQ(Read(Bytes({MdlChunk("EVTS", Join({U32(2), first}))}), &d, &status), 1) << Texts(status);
        ASSERT_EQ(d.m_eventObjects.Count(), 2u);
        EXPECT_EQ(d.m_eventObjects[0].m_eventKeys.m_keys[0].m_time, 25);
        EXPECT_EQ(d.m_eventObjects[1].m_eventKeys.m_keys[0].m_time, 50);
    }
}

// The scanner's tokens and literal values, one input at a time: signs that
// touch their number, octal and hexadecimal forms with saturation, float
// forms and suffixes, keywords as whole words only, strings without escapes.
TEST_F(MdlReaderTest, ScannerTokensAndLiteralValues) {
    struct Token {
        int token;
        // A double holds each 32-bit integer exactly, so one field can serve integer and float
        // tokens alike.
        double value;  // the integer or float value; unused for other tokens
        const char* text;
    };
    struct Case {
        const char* input;
        std::vector<Token> tokens;
    };
    // Names for the four token kinds that carry text or a value. Punctuation is returned as its
    // own character code and keywords as numbers above those, which the table spells out, such as
    // 259 for Version; the lower-case version is an unknown word.
    const int L = MDLScan::kTokLong, F = MDLScan::kTokFloat, S = MDLScan::kTokString, W = MDLScan::kTokUnknown;
    // Some rows split where it may surprise: 08 is the octal 0 followed by 8, and 0xg is 0
    // followed by the word xg. Hexadecimal 0xFFFFFFFF stops at 2147483647, while the decimal
    // 4294967295 wraps to -1. In the last row the comment has no carriage return to end it and
    // swallows Helper.
    const Case cases[] = {
        {"Version version FormatVersion800", {{259, 0, "Version"}, {W, 0, "version"}, {W, 0, "FormatVersion800"}}},
        {"static Yaw", {{446, 0, "static"}, {481, 0, "Yaw"}}},
        {"-3 +4 017 0x1F -0x1F", {{L, -3, ""}, {L, 4, ""}, {L, 15, ""}, {L, 31, ""}, {L, -31, ""}}},
        {"0x7FFFFFFF 0xFFFFFFFF", {{L, 2147483647, ""}, {L, 2147483647, ""}}},
        // Decimal text has no range check: it wraps at 32 bits.
        {"4294967295 2147483648", {{L, -1, ""}, {L, -2147483648.0, ""}}},
        {"- 1 --1", {{'-', 0, "-"}, {L, 1, ""}, {'-', 0, "-"}, {L, -1, ""}}},
        {"08 0xg", {{L, 0, ""}, {L, 8, ""}, {L, 0, ""}, {W, 0, "xg"}}},
        {"1e 1.5l 12L", {{L, 1, ""}, {W, 0, "e"}, {F, 1.5, ""}, {W, 0, "l"}, {L, 12, ""}}},
        {".5 5. 1e5 2E3D -1.25E+2 1f", {{F, 0.5, ""}, {F, 5, ""}, {F, 1e5, ""}, {F, 2000, ""}, {F, -125, ""}, {F, 1, ""}}},
        {"1.5.3 1e5.5", {{F, 1.5, ""}, {F, 0.3, ""}, {F, 1e5, ""}, {F, 0.5, ""}}},
        {"\"a b\" \"\"\"a\"\"b\"", {{S, 0, "a b"}, {S, 0, ""}, {S, 0, "a"}, {S, 0, "b"}}},
        {"{ # } \v ,", {{'{', 0, "{"}, {'}', 0, "}"}, {',', 0, ","}}},
        {"Bone // Light\r\nHelper /* Camera **/ Mesh", {{268, 0, "Bone"}, {271, 0, "Helper"}, {269, 0, "Mesh"}}},
        {"Bone // Light\nHelper", {{268, 0, "Bone"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CStatus status;
        CMDLStatus sink(&status);
        MDLScan::Scanner scanner(c.input, sink);
        for (const Token& want : c.tokens) {
            // An assertion and not an expectation, since one wrong token puts the rest of the row
            // out of step and the following failures would mean nothing.
            ASSERT_EQ(scanner.Next(), want.token);
            if (want.token == L) {
                // The scanner leaves a token's value in its members until the next call. intValue
                // is meaningful after an integer token, floatValue after a float, and text after
                // the others, so the token kind decides which one is compared.
                EXPECT_EQ(scanner.intValue, int32_t(want.value));
            } else if (want.token == F) {
                EXPECT_FLOAT_EQ(scanner.floatValue, float(want.value));
            } else {
                EXPECT_STREQ(scanner.text, want.text);
            }
        }
        // 0 is the end of input. Asking twice matters because a block reader may look for another
        // token after it has already met the end.
        EXPECT_EQ(scanner.Next(), 0);
        EXPECT_EQ(scanner.Next(), 0);  // the end stays the end
        EXPECT_TRUE(status.IsEmpty()) << Texts(status);
    }
}

// A text model read with its result, its messages (found in them, or none at
// all for "") and what the record must hold.
struct TextCase {
    const char* name;
    std::string text;
    int result;
    const char* message;
    // May be null for a row that has nothing further to look at. It is run for failed reads too,
    // because the reader goes on after an error and the record holds what it read.
    std::function<void(const MDLDATA&)> check;
};

// Taking the table by reference to an array lets the compiler work out the number of rows, so a
// row added to a table is run without a count to keep in step.
template <size_t N>
void ReadTextCases(const TextCase (&cases)[N]) {
    for (const TextCase& c : cases) {
        // Adds the row's name to each failure reported inside the loop, including those raised
        // within the row's check, which has no access to the name itself.
        SCOPED_TRACE(c.name);
        std::unique_ptr<MDLDATA> d(new MDLDATA);
        CStatus status;
        EXPECT_EQ(MDLFileReadMemory(reinterpret_cast<const uint8_t*>(c.text.data()), uint32_t(c.text.size()), 1,
                                    d.get(), &status),
                  c.result)
            << Texts(status);
        if (*c.message == 0) {
            EXPECT_EQ(Texts(status), "");
        } else {
            EXPECT_NE(Texts(status).find(c.message), std::string::npos) << Texts(status);
        }
        // An ASSERT that fails inside the check leaves only that function. The loop carries on
        // with the next row, with a new record and an empty status.
        if (c.check) {
            c.check(*d);
        }
    }
}

// The node blocks' version rules and their small conversions.
TEST_F(MdlReaderTest, NodeBlocksFollowTheirVersionRules) {
    // The tail shared by the light rows: one animated colour, the fixed values a light needs, and
    // the closing brace. A row puts its own keys in front, so a message it provokes is not mixed
    // with complaints about missing light keys.
    const std::string lightKeys =
        "Color 1 { Linear, 0: { 1, 0, 0 }, } static AttenuationStart 0, static AttenuationEnd 1, static Intensity 1, }";
    // Pairs of rows with the same block and a different version show where a rule changes: a
    // helper takes Position at 400 and refuses it at 800, and an ambient light changes its meaning
    // between 600 and 700.
    const TextCase cases[] = {
        {"a pivot inside an old helper", "Version { FormatVersion 400, }\nHelper \"H\" { Position { 1, 2, 3 }, }", 1, "",
         [](const MDLDATA& d) {
             // Old helpers carry their pivot inside the block. It is put into the model's pivot
             // list, the same place a PivotPoints block fills.
             ASSERT_EQ(d.m_pivotPoints.Count(), 1u);
             EXPECT_FLOAT_EQ(d.m_pivotPoints[0].y, 2.0f);
         }},
        {"no pivot inside a newer helper", "Version { FormatVersion 800, }\nHelper \"H\" { Position { 1, 2, 3 }, }", 0,
         "Unexpected token \"Position\"", nullptr},
        {"an old ambient light", "Version { FormatVersion 600, }\nLight \"L\" { Ambient, " + lightKeys, 1, "",
         [](const MDLDATA& d) {
             // At version 600 the word Ambient sends the light's colour track and intensity to the
             // ambient fields and leaves the ordinary colour track empty. From 700 on the same
             // text fills the ordinary ones, as the next row shows.
             EXPECT_EQ(d.m_lights[0].m_ambColorKeys.m_keys.Count(), 1u);
             EXPECT_EQ(d.m_lights[0].m_colorKeys.m_keys.Count(), 0u);
             EXPECT_FLOAT_EQ(d.m_lights[0].m_ambIntensity, 1.0f);
         }},
        {"a newer ambient light", "Version { FormatVersion 700, }\nLight \"L\" { Ambient, " + lightKeys, 1, "",
         [](const MDLDATA& d) {
             EXPECT_EQ(d.m_lights[0].m_colorKeys.m_keys.Count(), 1u);
             EXPECT_FLOAT_EQ(d.m_lights[0].m_intensity, 1.0f);
         }},
        {"static visibility", "Version { FormatVersion 800, }\nLight \"L\" { static Visibility 1, " + lightKeys, 0,
         "Unexpected token \"Visibility\"", nullptr},
        // "static" belongs to the light and the emitters: elsewhere the word
        // itself is reported and the entry after it is read as usual.
        {"static in a bone", "Bone \"B\" { static GeosetId 2, }", 0, "Unexpected token \"static\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_bones[0].m_geosetId, 2); }},
        {"static in a helper", "Helper \"H\" { static Billboarded, }", 0, "Unexpected token \"static\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_helpers[0].m_flags & 0x8u, 0x8u); }},
        {"static in an attachment", "Attachment \"A\" { static AttachmentID 5, }", 0, "Unexpected token \"static\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_attachments[0].m_attachmentId, 5u); }},
        {"static in an event object", "EventObject \"E\" { static Parent 0, }", 0, "Unexpected token \"static\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_eventObjects[0].m_parentId, 0); }},
        {"static in a hit-test shape", "HitTestShape \"S\" { static Sphere, }", 0, "Unexpected token \"static\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_hitTestShapes[0].m_shapeType, 2u); }},
        // In a light only the fixed values follow it: another key after it is
        // reported and then read as usual.
        {"a light's static object id", "Light \"L\" { static ObjectId 3, " + lightKeys, 0,
         "Unexpected token \"ObjectId\"", [](const MDLDATA& d) { EXPECT_EQ(d.m_lights[0].m_objectId, 3u); }},
        {"a light's static type", "Light \"L\" { static Directional, " + lightKeys, 0,
         "Unexpected token \"Directional\"", [](const MDLDATA& d) { EXPECT_EQ(d.m_lights[0].m_type, 1u); }},
        {"the remaining object flags",
         "Helper \"H\" { BillboardedLockX, BillboardedLockY, Project, DontInherit { Scaling }, }", 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_helpers[0].m_flags, 0x4032u); }},
        {"a repeated projection", "Helper \"H\" { Project, Project, }", 0, "Found duplicate \"Project\"", nullptr},
        {"a light made omnidirectional again", "Light \"L\" { Directional, Omnidirectional, " + lightKeys, 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_lights[0].m_type, 0u); }},
        {"a box from its two corners",
         "HitTestShape \"S\" { Box, Vertices 2 { { 1, 2, 3 }, { 4, 5, 6 }, } }", 1, "",
         [](const MDLDATA& d) {
             // A box is stored as its two corners in a row: entries 0 to 2 are the first vertex
             // and 3 to 5 the second, taken as given.
             const MDLHITTESTSHAPE& h = d.m_hitTestShapes[0];
             EXPECT_FLOAT_EQ(h.m_shape[0], 1.0f);
             EXPECT_FLOAT_EQ(h.m_shape[3], 4.0f);
             EXPECT_FLOAT_EQ(h.m_shape[5], 6.0f);
         }},
        {"a plane keeps its length and width", "HitTestShape \"S\" { Plane, Length 2, Width 3, }", 1, "",
         [](const MDLDATA& d) {
             // A plane needs no vertices. Its length and width go into the first two entries,
             // which hold a position for the other shapes, so the type has to be known before the
             // numbers are read.
             EXPECT_EQ(d.m_hitTestShapes[0].m_shapeType, 3u);
             EXPECT_FLOAT_EQ(d.m_hitTestShapes[0].m_shape[0], 2.0f);
             EXPECT_FLOAT_EQ(d.m_hitTestShapes[0].m_shape[1], 3.0f);
         }},
        // A bone's geoset id may be "Multiple" and its geoset animation id
        // "None", not the reverse.
        {"a bone with no geoset", "Bone \"B\" { GeosetId None, }", 0, "Expected \"Literal Long\", but found \"None\"",
         nullptr},
        {"a bone with several geoset animations", "Bone \"B\" { GeosetId 1, GeosetAnimId Multiple, }", 0,
         "Expected \"Literal Long\", but found \"Multiple\"", nullptr},
        // A key a block does not take is reported; an attachment, an event
        // object and a helper then read its comma as the next token, a
        // hit-test shape as the key's own.
        {"a key an attachment does not take", "Attachment \"A\" { Ambient, }", 0,
         "Unexpected token \"Ambient\"\nError (line 1): Unexpected token \",\"", nullptr},
        {"a key an event object does not take", "EventObject \"E\" { Ambient, }", 0,
         "Unexpected token \"Ambient\"\nError (line 1): Unexpected token \",\"", nullptr},
        {"a key a helper does not take", "Helper \"H\" { Ambient, }", 0,
         "Unexpected token \"Ambient\"\nError (line 1): Unexpected token \",\"", nullptr},
        {"keys a hit-test shape does not take", "HitTestShape \"S\" { Ambient, Ambient, }", 0,
         "Unexpected token \"Ambient\"\nError (line 1): Unexpected token \"Ambient\"", nullptr},
        {"inheritance and a long rotation",
         "Bone \"B\" { GeosetId 2, DontInherit { Rotation, Translation }, Rotation 1 { Linear, 0: { 0, 0, 0, 2 }, } }", 1,
         "",
         [](const MDLDATA& d) {
             EXPECT_EQ(d.m_bones[0].m_flags & 0xFFu, 0x85u);
             // The bone names geoset 2 and says nothing about a geoset animation, which then takes
             // the same number.
             EXPECT_EQ(d.m_bones[0].m_geosetAnimId, 2);
             // The text gives 0, 0, 0, 2, a rotation of length 2. It is scaled to length 1 on
             // reading, so w becomes 1; a length of zero cannot be scaled and is an error, as the
             // damaged-text table shows.
             EXPECT_FLOAT_EQ(d.m_bones[0].m_rotationKeys.m_keys[0].m_value.w, 1.0f);
         }},
        {"pivot count warned", "PivotPoints 3 { { 0, 0, 0 }, { 1, 1, 1 }, }", 1,
         "Warning (line 1): Expected 3 \"pivot points\", but found 2\n", nullptr},
        {"a camera without its far clip", "Camera \"C\" { FieldOfView 1, NearClip 2, }", 1,
         "Error: Expected \"FarClip\"\n", [](const MDLDATA& d) { EXPECT_FLOAT_EQ(d.m_cameras[0].m_farClip, 1000.0f); }},
        {"a camera without its near clip", "Camera \"C\" { FieldOfView 1, FarClip 500, }", 1, "",
         [](const MDLDATA& d) {
             // A camera without NearClip gets 8 and no message, whereas one without FarClip gets
             // 1000 and an error line, though both reads return 1.
             EXPECT_FLOAT_EQ(d.m_cameras[0].m_nearClip, 8.0f);
             EXPECT_FLOAT_EQ(d.m_cameras[0].m_farClip, 500.0f);
         }},
    };
    ReadTextCases(cases);
}

// The model-level blocks' rules: the newest version read, which model counts
// are single, ground track lists, list counts, global sequence forms, and a
// layer's texture id, coordinate set and filter mode by version.
TEST_F(MdlReaderTest, ModelLevelBlocksFollowTheirRules) {
    // Wraps one layer in a material and puts the version in front. The version has to be read
    // first because the form of TextureID depends on it: at 800 a plain number needs static in
    // front, at 700 both ways are taken.
    auto layer = [](int version, const std::string& entries) {
        return "Version { FormatVersion " + std::to_string(version) + ", }\nMaterials { Material { Layer { " + entries +
               " } } }";
    };
    // Covers both kinds of key: those that may appear once, such as NumBones, and those where a
    // repeat overwrites, such as NumGeosets, where 4 replaces 1 without a message.
    const TextCase cases[] = {
        {"version 1500", "Version { FormatVersion 1500, }", 1, "", nullptr},
        {"NumBones twice", "Model \"M\" { NumBones 1, NumBones 2, }", 0, "Found duplicate \"NumBones\"", nullptr},
        {"NumGeosets twice", "Model \"M\" { NumGeosets 1, NumGeosets 4, }", 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_model.m_numGeosets, 4u); }},
        {"empty ground track", "Model \"M\" { GroundTrack { }, }", 0, "Unexpected token \"}\"", nullptr},
        {"more sequences than counted",
         "Sequences 2 { Anim \"A\" { Interval { 0, 1 }, } Anim \"B\" { Interval { 1, 2 }, } Anim \"C\" { Interval { "
         "2, 3 }, } }",
         1, "Warning (line 1): Expected 2 \"sequences\", but found 3\n",
         [](const MDLDATA& d) {
             // The count in the heading is no limit. The third sequence is kept, and the
             // difference between 2 and 3 is only warned about.
             ASSERT_EQ(d.m_sequences.Count(), 3u);
             EXPECT_EQ(d.m_sequences[2].m_blendTime, 150u);  // no Model block before it
         }},
        {"a global sequence interval", "GlobalSequences { Interval { 100, 1100 }, }", 1, "",
         [](const MDLDATA& d) {
             ASSERT_EQ(d.m_globalSequences.Count(), 1u);
             // The interval form gives a start and an end, and only its length is kept: 1100 - 100
             // = 1000.
             EXPECT_EQ(d.m_globalSequences[0].m_duration, 1000u);
         }},
        {"no global sequence", "GlobalSequences { }", 0, "Error (line 1)", nullptr},
        {"static texture id at 800", layer(800, "static TextureID 2,"), 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_materials[0].m_layers[0].m_textureId, 2u); }},
        {"plain texture id at 800", layer(800, "TextureID 2,"), 0, "Expected \"{\"", nullptr},
        {"plain texture id at 700", layer(700, "TextureID 2,"), 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_materials[0].m_layers[0].m_textureId, 2u); }},
        {"static texture id at 700", layer(700, "static TextureID 2,"), 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_materials[0].m_layers[0].m_textureId, 2u); }},
        {"sphere map after a coordinate set", layer(800, "static TextureID 0, CoordId 3, SphereEnvMap,"), 1, "",
         [](const MDLDATA& d) {
             // SphereEnvMap overwrites the coordinate set with 0xFFFFFFFF, even one given just
             // before it. In the next row the order is reversed and the explicit set 3 stays, so
             // the later of the two keys decides.
             EXPECT_EQ(d.m_materials[0].m_layers[0].m_coordId, 0xFFFFFFFFu);
             EXPECT_EQ(d.m_materials[0].m_layers[0].m_shading, 2u);
         }},
        {"a coordinate set after the sphere map", layer(800, "static TextureID 0, SphereEnvMap, CoordId 3,"), 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_materials[0].m_layers[0].m_coordId, 3u); }},
        {"a filter mode and a texture animation", layer(800, "static TextureID 0, FilterMode Modulate2x, TVertexAnimId 2,"),
         1, "",
         [](const MDLDATA& d) {
             EXPECT_EQ(d.m_materials[0].m_layers[0].m_filterMode, 6u);
             EXPECT_EQ(d.m_materials[0].m_layers[0].m_textureAnimId, 2u);
         }},
        {"an animation file and the animate flag beside the ground track",
         "Model \"M\" { AnimationFile \"a.mda\", AlwaysAnimate, GroundTrack { Pitch }, }", 1, "",
         [](const MDLDATA& d) {
             // The 5 is 1 for Pitch and 4 for AlwaysAnimate. The animate flag comes first in the
             // text, so this also shows that the ground track does not clear it.
             EXPECT_EQ(d.m_model.m_flags, 5u);
             EXPECT_STREQ(d.m_model.m_animationFile.m_str, "a.mda");
         }},
        {"a sequence's own keys",
         "Sequences { Anim \"A\" { Interval { 0, 1 }, MoveSpeed 2.5, NonLooping, Frequency 0.5, Replay { 3, 4 }, } }",
         1, "",
         [](const MDLDATA& d) {
             // The sequence states no blend time; the keys tested here are those it does state.
             // Replay is given as a pair and split into minimum and maximum, and NonLooping is the
             // flag 1.
             const MDLSEQUENCESSECTION& q = d.m_sequences[0];
             EXPECT_FLOAT_EQ(q.m_moveSpeed, 2.5f);
             EXPECT_EQ(q.m_flags, 1u);
             EXPECT_FLOAT_EQ(q.m_frequency, 0.5f);
             EXPECT_EQ(q.m_replayMin, 3);
             EXPECT_EQ(q.m_replayMax, 4);
         }},
        {"a material's priority plane beside the flags it drops",
         "Materials { Material { ConstantColor, PriorityPlane -2, SortPrimsFarZ, Layer { static TextureID 0, } } }", 1,
         "",
         [](const MDLDATA& d) {
             ASSERT_EQ(d.m_materials.Count(), 1u);
             // The plane is signed and stands between two flags the reader accepts but does not
             // keep. That it arrives shows that each flag was read together with its comma.
             EXPECT_EQ(d.m_materials[0].m_priorityPlane, -2);
             EXPECT_EQ(d.m_materials[0].m_layers.Count(), 1u);
         }},
        {"a texture's replaceable id and wrap flags",
         "Textures { Bitmap { Image \"skin.ztx\", ReplaceableId 11, WrapHeight, } }", 1, "",
         [](const MDLDATA& d) {
             ASSERT_EQ(d.m_textures.Count(), 1u);
             EXPECT_EQ(d.m_textures[0].m_replaceableId, 11u);
             // WrapHeight alone sets the value 2, while the box model of the first test has a
             // texture with 3. ReplaceableId and the image path are kept side by side, neither
             // excluding the other.
             EXPECT_EQ(d.m_textures[0].m_flags, 2u);
             EXPECT_STREQ(d.m_textures[0].m_image.Str(), "skin.ztx");
         }},
        {"an unknown filter mode", layer(800, "static TextureID 0, FilterMode Blend, FilterMode Sphere,"), 0,
         "Unexpected token \"Sphere\"",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_materials[0].m_layers[0].m_filterMode, 0u); }},
    };
    ReadTextCases(cases);
}

// The emitter blocks' keys: modes where the last wins, fixed and animated
// forms, 8-bit alphas, segment colours and splines in order, and the
// ribbon's plain integers.
TEST_F(MdlReaderTest, EmitterBlocksReadTheirKeys) {
    // The three strings below each open an emitter block and fill in the keys it requires, without
    // closing it. A row adds its own keys and the final brace, and since the required keys are
    // already there, a row that expects silence can get it.
    const std::string pe2 = "ParticleEmitter2 \"P\" { static EmissionRate 1, static Latitude 0, TextureID 0, Rows 1, "
                            "Columns 1, Time 0.5, ";
    // TextureSlot is left out although other ribbon keys are given, so that rows can supply it in
    // its fixed or its animated form.
    const std::string ribbon = "RibbonEmitter \"R\" { static HeightAbove 1, static HeightBelow 1, static Alpha 1, "
                               "static Color { 1, 1, 1 }, EmissionRate 2, LifeSpan 1, Rows 1, Columns 1, MaterialID 0, ";
    // The Particle block is left out here: one row adds it, and another closes the emitter without
    // it to see it reported as missing.
    const std::string particle = "ParticleEmitter \"E\" { static EmissionRate 1, static Gravity 0, static Latitude 0, "
                                 "static Longitude 0, ";
    // In the row with fifteen flags the expected 0x3FFF8000 is bits 15 to 29, one bit per keyword,
    // and ParticleFollow alone is the highest of them. The mask 0xFFFF8000 leaves out the lower
    // bits, which hold the general object flags.
    const TextCase cases[] = {
        {"modes: the last wins", pe2 + "Additive, Modulate2x, Head, Both, }", 1, "",
         [](const MDLDATA& d) {
             // Modulate2x follows Additive and wins with 3; Both follows Head and wins with 2. The
             // numbering is the emitter's own: in a material layer the same word Modulate2x is
             // stored as 6.
             EXPECT_EQ(d.m_particleEmitters2[0].m_blendMode, 3u);
             EXPECT_EQ(d.m_particleEmitters2[0].m_headOrTail, 2u);
         }},
        {"a fixed speed", pe2 + "static Speed 5, }", 1, "",
         [](const MDLDATA& d) {
             EXPECT_FLOAT_EQ(d.m_particleEmitters2[0].m_speed, 5.0f);
             // A fixed value and a track are two separate places. static Speed 5 fills the plain
             // field and leaves the track empty; the next row does the opposite, and there the
             // plain field stays at 0.
             EXPECT_EQ(d.m_particleEmitters2[0].m_speedKeys.m_keys.Count(), 0u);
         }},
        {"an animated speed", pe2 + "Speed 1 { Linear, 0: 2, } }", 1, "",
         [](const MDLDATA& d) {
             EXPECT_FLOAT_EQ(d.m_particleEmitters2[0].m_speed, 0.0f);
             EXPECT_EQ(d.m_particleEmitters2[0].m_speedKeys.m_keys.Count(), 1u);
         }},
        {"8-bit alphas and colours in order",
         pe2 + "Alpha { 255, 128, 300 }, SegmentColor { Color { 1, 0, 0 }, Color { 0, 1, 0 }, Color { 0, 0, 1 }, }, }", 1,
         "",
         [](const MDLDATA& d) {
             const MDLPARTICLEEMITTER2& e = d.m_particleEmitters2[0];
             EXPECT_EQ(e.m_alpha[0], 255);
             EXPECT_EQ(e.m_alpha[1], 128);
             // Alphas are kept in 8 bits without a range check: 300 - 256 = 44.
             EXPECT_EQ(e.m_alpha[2], 44);
             EXPECT_FLOAT_EQ(e.m_segmentColor[0].c[0], 1.0f);
             EXPECT_FLOAT_EQ(e.m_segmentColor[1].c[1], 1.0f);
             EXPECT_FLOAT_EQ(e.m_segmentColor[2].c[2], 1.0f);
         }},
        {"two segment colours", pe2 + "SegmentColor { Color { 1, 0, 0 }, Color { 0, 1, 0 }, }, }", 0,
         "Expected \"Color\"", nullptr},
        {"a spline", pe2 + "Spline { Bezier Vertices 4 { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, } } }", 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_particleEmitters2[0].m_splinePoints.Count(), 4u); }},
        {"a spline without Bezier", pe2 + "Spline { Vertices 1 { { 0, 0, 0 }, } } }", 0, "Expected \"Bezier\"", nullptr},
        {"no Time",
         "ParticleEmitter2 \"P\" { static EmissionRate 1, static Latitude 0, TextureID 0, Rows 1, Columns 1, }", 1,
         "Error: Expected \"Time\"\n", nullptr},
        {"a first-kind static visibility",
         particle + "static Visibility 1, Particle { static LifeSpan 1, static InitVelocity 1, Path \"p\", } }", 0,
         "Unexpected token \"Visibility\"", nullptr},
        {"a first kind without its particle", particle + "}", 1, "Error: Expected \"Particle\"\n", nullptr},
        {"a ribbon's float emission rate", "RibbonEmitter \"R\" { EmissionRate 2.5, }", 0,
         "Expected \"Literal Long\", but found \"Literal Float\"", nullptr},
        {"a ribbon's gravity twice and a fixed slot", ribbon + "Gravity 1, Gravity 2, static TextureSlot 3, }", 1, "",
         [](const MDLDATA& d) {
             // A repeated Gravity is accepted and the second value, 2, replaces the first. The
             // slot that follows is given with static and goes into the plain field.
             EXPECT_FLOAT_EQ(d.m_ribbonEmitters[0].m_gravity, 2.0f);
             EXPECT_EQ(d.m_ribbonEmitters[0].m_textureSlot, 3u);
             EXPECT_EQ(d.m_ribbonEmitters[0].m_emissionRate, 2u);
         }},
        // After "static" an emitter reads its object keys and its keys
        // without a value as if the word were absent.
        {"a ribbon's static object keys", ribbon + "static TextureSlot 0, static ObjectId 0, static Parent 0, static Billboarded, }", 1, "",
         [](const MDLDATA& d) {
             EXPECT_EQ(d.m_ribbonEmitters[0].m_objectId, 0u);
             EXPECT_EQ(d.m_ribbonEmitters[0].m_parentId, 0);
             EXPECT_EQ(d.m_ribbonEmitters[0].m_flags & 0x8u, 0x8u);
         }},
        {"a second kind's static flag and object key", pe2 + "static Unshaded, static BillboardedLockZ, }", 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_particleEmitters2[0].m_flags & 0x8040u, 0x8040u); }},
        // "static" does not touch a second kind's type and mode keywords.
        {"a second kind's static type and modes", pe2 + "static Type 2, static Modulate, static Tail, }", 1, "",
         [](const MDLDATA& d) {
             // Type, blend mode and head-or-tail are plain settings that cannot be animated. After
             // static they are read as if the word were not there and raise no message, where a
             // light reports static before its type.
             EXPECT_EQ(d.m_particleEmitters2[0].m_emitterType, 2u);
             EXPECT_EQ(d.m_particleEmitters2[0].m_blendMode, 2u);
             EXPECT_EQ(d.m_particleEmitters2[0].m_headOrTail, 1u);
         }},
        {"a first kind's static particle",
         particle + "static Particle { static LifeSpan 1, static InitVelocity 1, Path \"p\", } }", 0,
         "Unexpected token \"Particle\"", nullptr},
        // A key an emitter does not take is reported; its comma is read
        // after it only after "static".
        {"keys an emitter does not take", ribbon + "static Ambient, Ambient, }", 0,
         "Unexpected token \"Ambient\"\nError (line 1): Unexpected token \"Ambient\"\nError (line 1): Unexpected "
         "token \",\"",
         nullptr},
        {"a second kind's fifteen flags",
         pe2 + "Unshaded, SortPrimsFarZ, LineEmitter, Unfogged, ModelSpace, ParticleInheritScale, ParticleIVelLin, "
               "Particle0XKill, ParticleZVelOnly, ParticleTumbleR, TailGrows, ParticleExtrude, ParticleXYQuads, "
               "ParticleProject, ParticleFollow, }",
         1, "", [](const MDLDATA& d) { EXPECT_EQ(d.m_particleEmitters2[0].m_flags & 0xFFFF8000u, 0x3FFF8000u); }},
        {"a second kind's last flag alone", pe2 + "ParticleFollow, }", 1, "",
         [](const MDLDATA& d) { EXPECT_EQ(d.m_particleEmitters2[0].m_flags & 0xFFFF8000u, 0x20000000u); }},
        {"a second kind's plain keys",
         "ParticleEmitter2 \"P\" { static EmissionRate 1, static Latitude 0, TextureID 3, Rows 4, Columns 5, "
         "Time 0.25, ParticleScaling { 1, 2, 3 }, LifeSpanUVAnim { 1, 2, 3 }, DecayUVAnim { 4, 5, 6 }, "
         "TailUVAnim { 7, 8, 9 }, TailDecayUVAnim { 10, 11, 12 }, ReplaceableId 6, PriorityPlane -2, "
         "TailLength 1.5, FPS 7, Drag 0.125, ParticleRotation 0.75, ParticleIVelScale 2.5, "
         "ParticleTwinkleOnOff 0.5, ParticleTwinkleScale { 0.25, 4 }, ParticleTumble { 1, 2, 3, 4, 5, 6 }, "
         "ParticleFollowParams { 1, 2, 3, 4 }, Wind { { 1, 2, 3 }, 9 }, ParticleGeometryMdl \"g.mdx\", "
         "ParticleRecursionMdl \"r.mdx\", Squirt, }",
         1, "",
         [](const MDLDATA& d) {
             // The numbers are chosen so that neighbouring keys differ; the four triples run on
             // from 1 to 12, for instance, and the first or last entry of each tells it from the
             // others.
             const MDLPARTICLEEMITTER2& e = d.m_particleEmitters2[0];
             EXPECT_EQ(e.m_textureId, 3u);
             EXPECT_EQ(e.m_rows, 4u);
             EXPECT_EQ(e.m_columns, 5u);
             EXPECT_FLOAT_EQ(e.m_time, 0.25f);
             EXPECT_FLOAT_EQ(e.m_particleScaling[1], 2.0f);
             EXPECT_EQ(e.m_lifeSpanUVAnim[0], 1u);
             EXPECT_EQ(e.m_decayUVAnim[0], 4u);
             EXPECT_EQ(e.m_tailUVAnim[0], 7u);
             EXPECT_EQ(e.m_tailDecayUVAnim[2], 12u);
             EXPECT_EQ(e.m_replaceableId, 6u);
             EXPECT_EQ(e.m_priorityPlane, -2);
             EXPECT_FLOAT_EQ(e.m_tailLength, 1.5f);
             EXPECT_FLOAT_EQ(e.m_fps, 7.0f);
             EXPECT_FLOAT_EQ(e.m_drag, 0.125f);
             EXPECT_FLOAT_EQ(e.m_particleRotation, 0.75f);
             EXPECT_FLOAT_EQ(e.m_ivelScale, 2.5f);
             EXPECT_FLOAT_EQ(e.m_twinkleOnOff, 0.5f);
             EXPECT_FLOAT_EQ(e.m_twinkleScaleMin, 0.25f);
             EXPECT_FLOAT_EQ(e.m_twinkleScaleMax, 4.0f);
             EXPECT_FLOAT_EQ(e.m_tumble[5], 6.0f);
             EXPECT_FLOAT_EQ(e.m_followParams[3], 4.0f);
             EXPECT_FLOAT_EQ(e.m_wind.z, 3.0f);
             // Wind is given as a vector in its own braces and one more number after it. The
             // vector goes to m_wind and the 9 to m_windParam.
             EXPECT_FLOAT_EQ(e.m_windParam, 9.0f);
             EXPECT_STREQ(e.m_geometryModel.m_str, "g.mdx");
             EXPECT_STREQ(e.m_recursionModel.m_str, "r.mdx");
             EXPECT_EQ(e.m_squirt, 1u);
         }},
        {"a first kind's flags and particle path",
         particle + "EmitterUsesMDL, EmitterUsesTGA, Particle { static LifeSpan 1, static InitVelocity 1, "
                    "Path \"p.mdx\", } }",
         1, "",
         [](const MDLDATA& d) {
             // Both source keywords may be given together and each sets its own bit, so neither
             // replaces the other. The mask keeps the rest of the flags out of the comparison.
             EXPECT_EQ(d.m_particleEmitters[0].m_flags & 0x18000u, 0x18000u);
             EXPECT_STREQ(d.m_particleEmitters[0].m_particle.m_path.m_str, "p.mdx");
         }},
        {"a ribbon's plain keys",
         "RibbonEmitter \"R\" { static HeightAbove 1, static HeightBelow 1, static Alpha 1, static Color { 1, 1, 1 }, "
         "static TextureSlot 0, EmissionRate 2, LifeSpan 1.5, Rows 3, Columns 4, MaterialID 5, }",
         1, "",
         [](const MDLDATA& d) {
             // This row spells out its whole block instead of using the shared ribbon text,
             // because that text already fixes LifeSpan, Rows, Columns and MaterialID and the row
             // needs values of its own for them.
             const MDLRIBBONEMITTER& r = d.m_ribbonEmitters[0];
             EXPECT_FLOAT_EQ(r.m_lifeSpan, 1.5f);
             EXPECT_EQ(r.m_rows, 3u);
             EXPECT_EQ(r.m_columns, 4u);
             EXPECT_EQ(r.m_materialId, 5u);
         }},
        {"a ribbon's slot track", ribbon + "TextureSlot 1 { 0: 4, } }", 1, "",
         [](const MDLDATA& d) {
             // A slot is an integer, so its track takes no Linear and starts straight with the
             // key. The 1 before the brace is the number of keys, 0 the time and 4 the value.
             ASSERT_EQ(d.m_ribbonEmitters[0].m_textureSlotKeys.m_keys.Count(), 1u);
             EXPECT_EQ(d.m_ribbonEmitters[0].m_textureSlotKeys.m_keys[0].m_value, 4u);
         }},
    };
    ReadTextCases(cases);
}

}  // namespace
