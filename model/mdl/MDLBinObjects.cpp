// Binary model files: node objects (BONE, LITE, HELP, ATCH, PREM, PRE2,
// EVTS, HTST, RIBB), cameras (CAMS), and the object-id table shared by both
// readers.

#include <type_traits>

#include "base/Quarn.h"
#include "model/MDLTracks.h"
#include "model/mdl/MDLReader.h"

namespace {

// A static colour is stored with its components reversed.
C3Color GetColorReversed(CMsgBuffer& buf) {
    // Named locals fix the read order, because C++ does not say in which order call arguments are
    // evaluated. Stored values 0.1, 0.2, 0.9 become C3Color(0.9, 0.2, 0.1).
    float a = buf.GetFloat();
    float b = buf.GetFloat();
    float c = buf.GetFloat();
    return C3Color(c, b, a);
}

// One keyed track of a record; the overloads pick the track's reader.
int ReadKeys(MDLKEYTRACK<float>& t, CMsgBuffer& buf, uint32_t& used) { return ReadBinFloatKeyFrames(t, buf, used); }
int ReadKeys(MDLKEYTRACK<C3Vector>& t, CMsgBuffer& buf, uint32_t& used) { return ReadBinFloatKeyFrames(t, buf, used); }
int ReadKeys(MDLKEYTRACK<C3Color>& t, CMsgBuffer& buf, uint32_t& used) { return ReadBinFloatKeyFrames(t, buf, used); }
// Rotations have a reader of their own. A new track type needs an overload in this group before
// ReadTrack can take it.
int ReadKeys(MDLKEYTRACK<C4Quaternion>& t, CMsgBuffer& buf, uint32_t& used) {
    return ReadBinQuatKeyFrames(t, buf, used);
}
int ReadKeys(MDLSIMPLEKEYTRACK<MDLINTKEY>& t, CMsgBuffer& buf, uint32_t& used) {
    return ReadBinUintKeyFrames(t, buf, used);
}

// Reads a track and reports `message` (when given) if it fails.
template <class Track>
int ReadTrack(Track& track, CMsgBuffer& buf, uint32_t& used, CMDLStatus& status, const char* message) {
    int r = ReadKeys(track, buf, used);
    if (!r && message != nullptr) {
        status.Add(STATUS_ERROR, message);
    }
    return r;
}

// One row of a kind's track table, read when its tag is met (`record` and
// `tag` name the record and the block's tag where it expands).
#define MDL_READ_ROW(t, rec, anim, message, ...)                  \
    if (tag == QFourCCLE(t)) {                                    \
        return ReadTrack(record.rec, buf, used, status, message); \
    }

// Reads the part that node records share: 96 fixed bytes, then the tracks listed in
// MDL_GENOBJECT_TRACKS. It has its own size and its own `used`, apart from those of the record
// around it, and adds its total to `count` on success.
int ReadBinGenObject(MDLGENOBJECT& object, CMsgBuffer& buf, CMDLStatus& status, uint32_t& count) {
    if (buf.Bytes() < 96) {
        buf.MarkOverrun();
        status.FatalOverran("Genobject keys", -1);
        return 0;
    }
    uint32_t inclusive = buf.GetUint();
    // A declared size below the fixed part is raised to it, so ReadBinBlocks never starts with
    // `used` beyond `inclusive`. A stored 0 therefore means a part without tracks.
    if (inclusive < 96) {
        inclusive = 96;
    }
    GetText(buf, object.m_name);
    object.m_objectId = buf.GetUint();
    object.m_parentId = buf.GetInt();
    object.m_flags = buf.GetUint();
    uint32_t used = 96;
    // MDL_READ_ROW spells out the name `record`, so each reader that uses the macro first binds
    // its object to that name.
    MDLGENOBJECT& record = object;
    // The track table is expanded twice, as the tests inside the lambda and as the arguments after
    // it, so a row added to MDL_GENOBJECT_TRACKS reaches both. A tag that matches no row ends in
    // -1.
    int ok = ReadBinBlocks(
        buf, inclusive, used, "Genobject keys", true, status,
        [&](uint32_t tag) {
            MDL_GENOBJECT_TRACKS(MDL_READ_ROW)
            return -1;
        },
        MDL_GENOBJECT_TRACKS(MDL_TRACK_TAG));
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

// A float track entry of a record's block table.
struct FloatTrackRow {
    uint32_t tag;
    // Points into the record being filled, so a row must not outlive that record.
    MDLKEYTRACK<float>* track;
    const char* message;
};

// Reads the first row whose tag matches; -1 means that none did, the same answer the macro-built
// lambdas give. `count` must not exceed the number of rows, as the array arrives as a bare
// pointer.
int ReadFloatRows(uint32_t tag, CMsgBuffer& buf, uint32_t& used, CMDLStatus& status, const FloatTrackRow* rows,
                  uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i].tag == tag) {
            return ReadTrack(*rows[i].track, buf, used, status, rows[i].message);
        }
    }
    return -1;
}

// Records that begin with an inclusive size and the generic part.
int BeginRecord(CMsgBuffer& buf, MDLGENOBJECT& object, CMDLStatus& status, uint32_t& used, uint32_t* inclusive,
                const char* genMessage) {
    if (buf.Bytes() < 4) {
        buf.MarkOverrun();
        return 0;
    }
    *inclusive = buf.GetUint();
    // `used` is set here, not added to, so its earlier value does not matter. ReadBinGenObject
    // then adds its own length: a generic part without tracks leaves 4 + 96 = 100.
    used = 4;
    if (!ReadBinGenObject(object, buf, status, used)) {
        if (genMessage != nullptr) {
            status.Add(STATUS_ERROR, genMessage);
        }
        return 0;
    }
    return 1;
}

int ReadBinLight(CMsgBuffer& buf, MDLLIGHTSECTION& light, CMDLStatus& status, uint32_t& count, uint32_t version) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, light, status, used, &inclusive, "Error reading gen object portion of light.\n")) {
        return 0;
    }
    // Type, two attenuation values, colour and intensity take 4 + 8 + 12 + 4 = 28 bytes; from
    // version 700 on, m_ambColor and m_ambIntensity add 16. `fixed` serves both the bounds test
    // and the tally, so it has to agree with the reads between them.
    uint32_t fixed = version >= 700 ? 44 : 28;
    if (buf.Bytes() < fixed) {
        buf.MarkOverrun();
        return 0;
    }
    light.m_type = buf.GetUint();
    light.m_attenuationStart = buf.GetFloat();
    light.m_attenuationEnd = buf.GetFloat();
    light.m_color = GetColorReversed(buf);
    light.m_intensity = buf.GetFloat();
    if (version >= 700) {
        light.m_ambColor = GetColorReversed(buf);
        light.m_ambIntensity = buf.GetFloat();
    }
    used += fixed;
    MDLLIGHTSECTION& record = light;
    int ok = ReadBinBlocks(
        buf, inclusive, used, "Lights", true, status,
        [&](uint32_t tag) {
            MDL_LIGHT_TRACKS(MDL_READ_ROW)
            return -1;
        },
        MDL_LIGHT_TRACKS(MDL_TRACK_TAG));
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

int ReadBinAttachment(CMsgBuffer& buf, MDLATTACHMENTSECTION& attachment, CMDLStatus& status, uint32_t& count) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, attachment, status, used, &inclusive, "Error reading gen object portion of attachment.\n")) {
        return 0;
    }
    // The id takes 4 bytes, the geoset animation index a single byte and the path 260, which makes
    // 265.
    if (buf.Bytes() < 265) {
        buf.MarkOverrun();
        return 0;
    }
    attachment.m_attachmentId = buf.GetUint();
    attachment.m_geosetAnimIndex = buf.GetByte();
    GetText(buf, attachment.m_path);
    used += 265;
    MDLATTACHMENTSECTION& record = attachment;
    int ok = ReadBinBlocks(buf, inclusive, used, "Attachment visKeys", true, status, [&](uint32_t tag) {
        MDL_ATTACHMENT_TRACKS(MDL_READ_ROW)
        return -1;
    });
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

int ReadBinParticleEmitter(CMsgBuffer& buf, MDLPARTICLEEMITTER& emitter, CMDLStatus& status, uint32_t& count) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, emitter, status, used, &inclusive,
                     "Error reading gen object portion of particle emitter.\n")) {
        return 0;
    }
    if (buf.Bytes() < 284) {
        buf.MarkOverrun();
        return 0;
    }
    emitter.m_emissionRate = buf.GetFloat();
    emitter.m_gravity = buf.GetFloat();
    emitter.m_longitude = buf.GetFloat();
    emitter.m_latitude = buf.GetFloat();
    GetText(buf, emitter.m_particle.m_path);
    emitter.m_particle.m_lifeSpan = buf.GetFloat();
    emitter.m_particle.m_initVelocity = buf.GetFloat();
    used += 284;
    // Built anew for each emitter, because the rows hold the addresses of its own tracks, two of
    // them inside the nested m_particle.
    const FloatTrackRow rows[] = {
        {QFourCCLE("KPEE"), &emitter.m_emissionRateKeys, "Error reading emission rate portion of particle emitter.\n"},
        {QFourCCLE("KPEG"), &emitter.m_gravityKeys, "Error reading gravity portion of particle emitter.\n"},
        {QFourCCLE("KPLN"), &emitter.m_longitudeKeys, "Error reading longitude portion of particle emitter.\n"},
        {QFourCCLE("KPLT"), &emitter.m_latitudeKeys, "Error reading latitude portion of particle emitter.\n"},
        {QFourCCLE("KPEL"), &emitter.m_particle.m_lifeSpanKeys,
         "Error reading particle life portion of particle emitter.\n"},
        {QFourCCLE("KPES"), &emitter.m_particle.m_initVelocityKeys,
         "Error reading particle speed portion of particle emitter.\n"},
        {QFourCCLE("KVIS"), &emitter.m_visibilityKeys, "Error reading visibility keys portion of particle emitter.\n"},
    };
    // The 7 passed to ReadFloatRows is the length of `rows`. A row added to the table is not
    // searched until this number grows with it.
    int ok = ReadBinBlocks(buf, inclusive, used, "ParticleEmitters", true, status,
                           [&](uint32_t tag) { return ReadFloatRows(tag, buf, used, status, rows, 7); });
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

// The record comes in four steps: outer size and generic part, a fixed block, a run of spline
// points, then tagged tracks. The buffer is read straight through, so a field added, dropped or
// moved shifts everything after it.
int ReadBinParticleEmitter2(CMsgBuffer& buf, MDLPARTICLEEMITTER2& e, CMDLStatus& status, uint32_t& count) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, e, status, used, &inclusive, "Error reading gen object portion of ParticleEmitter2.\n")) {
        return 0;
    }
    // The 791 bytes run from the dword dropped just below to the point count, both included. A
    // change to a fixed field, or to the length of an array filled by the loops, must change this
    // number here and in the tally.
    if (buf.Bytes() < 791) {
        buf.MarkOverrun();
        return 0;
    }
    buf.GetUint();
    e.m_emitterType = buf.GetUint();
    e.m_speed = buf.GetFloat();
    e.m_variation = buf.GetFloat();
    e.m_latitude = buf.GetFloat();
    e.m_longitude = buf.GetFloat();
    e.m_gravity = buf.GetFloat();
    e.m_zSource = buf.GetFloat();
    e.m_lifeSpan = buf.GetFloat();
    e.m_emissionRate = buf.GetFloat();
    e.m_length = buf.GetFloat();
    e.m_width = buf.GetFloat();
    e.m_rows = buf.GetUint();
    e.m_columns = buf.GetUint();
    e.m_headOrTail = buf.GetUint();
    e.m_tailLength = buf.GetFloat();
    e.m_time = buf.GetFloat();
    for (auto& color : e.m_segmentColor) {
        color = GetColorReversed(buf);
    }
    for (auto& alpha : e.m_alpha) {
        alpha = buf.GetByte();
    }
    for (auto& scaling : e.m_particleScaling) {
        scaling = buf.GetFloat();
    }
    // The four runs of three values lie one after another in the file, and this list gives their
    // order.
    for (uint32_t* run : {e.m_lifeSpanUVAnim, e.m_decayUVAnim, e.m_tailUVAnim, e.m_tailDecayUVAnim}) {
        for (int i = 0; i < 3; ++i) {
            run[i] = buf.GetUint();
        }
    }
    e.m_blendMode = buf.GetUint();
    e.m_textureId = buf.GetUint();
    e.m_priorityPlane = buf.GetInt();
    e.m_replaceableId = buf.GetUint();
    GetText(buf, e.m_geometryModel);
    GetText(buf, e.m_recursionModel);
    e.m_fps = buf.GetFloat();
    e.m_twinkleOnOff = buf.GetFloat();
    e.m_twinkleScaleMin = buf.GetFloat();
    e.m_twinkleScaleMax = buf.GetFloat();
    e.m_ivelScale = buf.GetFloat();
    for (auto& t : e.m_tumble) {
        t = buf.GetFloat();
    }
    e.m_drag = buf.GetFloat();
    e.m_particleRotation = buf.GetFloat();
    e.m_wind = GetVector(buf);
    e.m_windParam = buf.GetFloat();
    for (auto& f : e.m_followParams) {
        f = buf.GetFloat();
    }
    uint32_t points = buf.GetUint();
    used += 791;
    // The extra 4 is for m_squirt, which follows the points, so five points need 5 * 12 + 4 = 64
    // bytes. The sum is done in 64 bits because `points` comes straight from the file. Once it
    // passes, the 32-bit sum added to `used` below holds the same value.
    if (uint64_t(points) * 12 + 4 > buf.Bytes()) {
        buf.MarkOverrun();
        return 0;
    }
    if (points != 0) {
        e.m_splinePoints.SetCount(points);
        for (uint32_t i = 0; i < points; ++i) {
            e.m_splinePoints[i] = GetVector(buf);
        }
    }
    e.m_squirt = buf.GetUint();
    used += points * 12 + 4;
    MDLPARTICLEEMITTER2& record = e;
    int ok = ReadBinBlocks(
        buf, inclusive, used, "ParticleEmitters2", true, status,
        [&](uint32_t tag) {
            MDL_EMITTER2_TRACKS(MDL_READ_ROW)
            return -1;
        },
        MDL_EMITTER2_TRACKS(MDL_TRACK_TAG));
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

// A camera has no generic part, so it reads its size and name itself instead of calling
// BeginRecord. The fixed bytes are the size, an 80-byte name, two vectors and three floats: 4 + 80
// + 24 + 12 = 120.
int ReadBinCamera(CMsgBuffer& buf, MDLCAMERASECTION& camera, CMDLStatus& status, uint32_t& count) {
    if (buf.Bytes() < 120) {
        buf.MarkOverrun();
        return 0;
    }
    uint32_t inclusive = buf.GetUint();
    GetText(buf, camera.m_name);
    camera.m_position = GetVector(buf);
    camera.m_fieldOfView = buf.GetFloat();
    camera.m_farClip = buf.GetFloat();
    camera.m_nearClip = buf.GetFloat();
    camera.m_target.m_position = GetVector(buf);
    uint32_t used = 120;
    MDLCAMERASECTION& record = camera;
    int ok = ReadBinBlocks(
        buf, inclusive, used, "Camera", true, status,
        [&](uint32_t tag) {
            MDL_CAMERA_TRACKS(MDL_READ_ROW)
            return -1;
        },
        MDL_CAMERA_TRACKS(MDL_TRACK_TAG));
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

// The optional block is handled by hand here, without ReadBinBlocks. When the generic part already
// fills the declared size, 100 of 100 for instance, no block is looked for and m_eventKeys is not
// touched.
int ReadBinEvent(CMsgBuffer& buf, MDLEVENTSECTION& event, CMDLStatus& status, uint32_t& count) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, event, status, used, &inclusive, "Error reading gen object portion of event.\n")) {
        return 0;
    }
    // At most one block; what follows it is the next record.
    if (used < inclusive) {
        if (buf.Bytes() < 4) {
            buf.MarkOverrun();
            return 0;
        }
        uint32_t tag = buf.GetDword();
        used += 4;
        if (tag == QFourCCLE("KEVT")) {
            if (!ReadBinEventKeyFrames(event.m_eventKeys, buf, used)) {
                status.Add(STATUS_ERROR, "Error reading event keys portion of event object.\n");
                return 0;
            }
        } else {
            SkipUnknown(buf, used);
        }
    }
    count += used;
    return 1;
}

// A shape's length follows from its type, so the stored size is read and dropped, and no tagged
// blocks are looked for after the floats. When the generic part has no tracks, a type 2 shape
// takes 4 + 96 + 1 + 16 = 117 bytes.
int ReadBinHitTest(CMsgBuffer& buf, MDLHITTESTSHAPE& shape, CMDLStatus& status, uint32_t& count) {
    if (buf.Bytes() < 4) {
        buf.MarkOverrun();
        return 0;
    }
    buf.GetUint();
    uint32_t used = 4;
    if (!ReadBinGenObject(shape, buf, status, used)) {
        return 0;
    }
    shape.m_shapeType = buf.GetByte();
    used += 1;
    static const uint32_t s_floats[] = {6, 5, 4, 2};
    // Types 0, 1, 2 and 3 carry six, five, four and two floats. The test against 4 keeps a larger
    // type from indexing past the table; such a shape is accepted with no floats.
    uint32_t floats = shape.m_shapeType < 4 ? s_floats[shape.m_shapeType] : 0;
    if (buf.Bytes() < floats * 4) {
        buf.MarkOverrun();
        return 0;
    }
    for (uint32_t i = 0; i < floats; ++i) {
        shape.m_shape[i] = buf.GetFloat();
    }
    used += floats * 4;
    count += used;
    return 1;
}

int ReadBinRibbon(CMsgBuffer& buf, MDLRIBBONEMITTER& ribbon, CMDLStatus& status, uint32_t& count) {
    uint32_t used = 0;
    uint32_t inclusive = 0;
    if (!BeginRecord(buf, ribbon, status, used, &inclusive, "Error reading gen object portion of RibbonEmitter.\n")) {
        return 0;
    }
    // A dropped dword, three floats, a colour and seven more 4-byte values: 4 + 12 + 12 + 28 = 56.
    if (buf.Bytes() < 56) {
        buf.MarkOverrun();
        return 0;
    }
    buf.GetUint();
    ribbon.m_heightAbove = buf.GetFloat();
    ribbon.m_heightBelow = buf.GetFloat();
    ribbon.m_alpha = buf.GetFloat();
    ribbon.m_color = GetColorReversed(buf);
    ribbon.m_lifeSpan = buf.GetFloat();
    ribbon.m_textureSlot = buf.GetUint();
    ribbon.m_emissionRate = buf.GetUint();
    ribbon.m_rows = buf.GetUint();
    ribbon.m_columns = buf.GetUint();
    ribbon.m_materialId = buf.GetUint();
    ribbon.m_gravity = buf.GetFloat();
    used += 56;
    MDLRIBBONEMITTER& record = ribbon;
    int ok = ReadBinBlocks(
        buf, inclusive, used, "RibbonEmitters", true, status,
        [&](uint32_t tag) {
            MDL_RIBBON_TRACKS(MDL_READ_ROW)
            return -1;
        },
        MDL_RIBBON_TRACKS(MDL_TRACK_TAG));
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

// The common shape of the ten node chunks.
template <class T, class ReadRecord>
int ReadNodeChunk(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status, TQGrowableArray<T>& array,
                  uint32_t header, MDLOBJKIND kind, const char* name, const char* overrun, const char* message,
                  ReadRecord read) {
    // The header is 4 bytes for a lone count, or 8 when a second dword follows it. `read` is what
    // differs between the chunks: it fills one record and adds that record's length to `used`.
    if (size < header) {
        status.FatalOverran(overrun, -1);
        return 0;
    }
    uint32_t hint = buf.GetUint();
    if (header == 8) {
        buf.GetUint();
    }
    array.Clear();
    // The count is a hint for the reservation, so a chunk of 800 bytes reserves at most 100
    // records. The loop goes by bytes and would read more or fewer.
    array.Reserve(hint < size / 8 ? hint : size / 8, 0);
    uint32_t used = header;
    while (used < size) {
        T* record = array.New();
        if (record == nullptr) {
            status.FatalFlunked(name, -1);
            return 0;
        }
        // A failed record stays in the array but gets no entry in the object table, since
        // ReadBinObjectEnd runs after this test. With a null `message`, nothing is added to what
        // the reader reported.
        if (!read(*record, used)) {
            if (message != nullptr) {
                status.Add(STATUS_ERROR, message);
            }
            return 0;
        }
        // A record can run past its chunk and still lie inside the buffer, so a successful read
        // does not settle this.
        if (used > size) {
            status.FatalOverran(overrun, -1);
            return 0;
        }
        // Decided at compile time, as the call would not compile for a record type without this
        // base. Helpers are plain MDLGENOBJECT and still qualify, because std::is_base_of counts a
        // class as its own base. The index is that of the record just read.
        if constexpr (std::is_base_of_v<MDLGENOBJECT, T>) {
            ReadBinObjectEnd(data, record, array.Count() - 1, kind);
        }
    }
    return 1;
}

}  // namespace

int MDL::ReadBinBone(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_bones, 4, MDLKIND_BONE, "Bone", "Bone",
                         "Error reading gen object portion of bone.\n", [&](MDLBONESECTION& bone, uint32_t& used) {
                             // A bone has no outer size: two 4-byte ids follow the generic part
                             // directly, so the smallest bone takes 96 + 8 = 104 bytes. Ids that
                             // are cut short fail with the same message as a bad generic part.
                             if (!ReadBinGenObject(bone, buf, status, used) || buf.Bytes() < 8) {
                                 return 0;
                             }
                             bone.m_geosetId = buf.GetInt();
                             bone.m_geosetAnimId = buf.GetInt();
                             used += 8;
                             return 1;
                         });
}

int MDL::ReadBinHelpers(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_helpers, 4, MDLKIND_HELPER, "Helper", "Helper",
                         "Error reading gen object portion of helper.\n", [&](MDLGENOBJECT& helper, uint32_t& used) {
                             return ReadBinGenObject(helper, buf, status, used);
                         });
}

int MDL::ReadBinLights(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    // The light layout depends on this value, so the version chunk has to be read before this one.
    uint32_t version = data->m_formatVersion;
    return ReadNodeChunk(
        buf, size, data, status, data->m_lights, 4, MDLKIND_LIGHT, "Light", "Light", "Error reading light section.\n",
        [&](MDLLIGHTSECTION& light, uint32_t& used) { return ReadBinLight(buf, light, status, used, version); });
}

// The one node chunk with an 8-byte header. Its message is null, so the text of a failure comes
// from ReadBinAttachment and what it calls.
int MDL::ReadBinAttachments(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(
        buf, size, data, status, data->m_attachments, 8, MDLKIND_ATTACHMENT, "Attachment", "Attachment", nullptr,
        [&](MDLATTACHMENTSECTION& a, uint32_t& used) { return ReadBinAttachment(buf, a, status, used); });
}

int MDL::ReadBinParticleEmitters(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(
        buf, size, data, status, data->m_particleEmitters, 4, MDLKIND_EMITTER, "ParticleEmitter",
        "ParticleEmitter Section", "Error reading particle emitter.\n",
        [&](MDLPARTICLEEMITTER& e, uint32_t& used) { return ReadBinParticleEmitter(buf, e, status, used); });
}

int MDL::ReadBinParticleEmitters2(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(
        buf, size, data, status, data->m_particleEmitters2, 4, MDLKIND_EMITTER2, "ParticleEmitter2",
        "ParticleEmitter2 Section", "Error reading ParticleEmitter2.\n",
        [&](MDLPARTICLEEMITTER2& e, uint32_t& used) { return ReadBinParticleEmitter2(buf, e, status, used); });
}

// Kind 0 goes unused, because ReadNodeChunk makes no object-table entry for a camera.
int MDL::ReadBinCameras(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_cameras, 4, MDLOBJKIND(0), "Camera", "Camera",
                         "Failure reading camera section.\n",
                         [&](MDLCAMERASECTION& c, uint32_t& used) { return ReadBinCamera(buf, c, status, used); });
}

int MDL::ReadBinEventObjects(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_eventObjects, 4, MDLKIND_EVENT, "EventObject", "EventObject",
                         nullptr,
                         [&](MDLEVENTSECTION& e, uint32_t& used) { return ReadBinEvent(buf, e, status, used); });
}

// ReadBinHitTest adds no text of its own, so this message covers a failure in the floats as well.
int MDL::ReadBinHitTests(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_hitTestShapes, 4, MDLKIND_HITTEST, "Hit test", "Hit test",
                         "Error reading gen object portion of hit test shape.\n",
                         [&](MDLHITTESTSHAPE& h, uint32_t& used) { return ReadBinHitTest(buf, h, status, used); });
}

int MDL::ReadBinRibbonEmitters(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    return ReadNodeChunk(buf, size, data, status, data->m_ribbonEmitters, 4, MDLKIND_RIBBON, "RibbonEmitter",
                         "RibbonEmitter Section", "Error reading RibbonEmitter.\n",
                         [&](MDLRIBBONEMITTER& r, uint32_t& used) { return ReadBinRibbon(buf, r, status, used); });
}

// ---------------------------------------------------------------------------
// The object-id table

void ReadBinObjectEnd(MDLDATA* data, MDLGENOBJECT* object, uint32_t index, MDLOBJKIND kind) {
    // The id read from the file is replaced by the object's slot, taken before New while the count
    // still equals that slot. Starting from an empty table, three bones and then two helpers get
    // ids 0 to 2 and 3 to 4, so the order of the chunks fixes the ids.
    object->m_objectId = data->m_objects.Count();
    MDLOBJECTENTRY* entry = data->m_objects.New();
    // Four bits of kind sit above 28 bits of index: kind 2 with index 5 packs to 0x20000005. An
    // index stays right while the arrays still grow, which is why `object` is left null for
    // ReadObjectPtrs to fill.
    entry->kindIndex = (uint32_t(kind) << 28) | (index & 0x0FFFFFFFu);
    entry->object = nullptr;
}

// Here the caller supplies the id, and ids may arrive in any order, so the entry goes to slot `id`
// rather than to the end. A repeated id takes over the slot. When the result is false, neither the
// object nor the table has changed.
bool ReadTextObjectEnd(MDLDATA* data, MDLGENOBJECT* object, uint32_t id, uint32_t index, MDLOBJKIND kind) {
    // Ids far beyond any real model would only grow the table; the gap check
    // rejects them anyway.
    if (id >= 0x10000u) {
        return false;
    }
    object->m_objectId = id;
    // Id 7 in a table of 3 makes 8 entries, and slots 3 to 6 wait for their own objects.
    if (id >= data->m_objects.Count()) {
        data->m_objects.SetCount(id + 1);
    }
    data->m_objects[id].kindIndex = (uint32_t(kind) << 28) | (index & 0x0FFFFFFFu);
    data->m_objects[id].object = nullptr;
    return true;
}

namespace {

// Gives a pointer to the common base, or null when the index is out of range, so a bad index takes
// the same error path as an unknown kind.
template <class T>
MDLGENOBJECT* Entry(TQGrowableArray<T>& array, uint32_t index) {
    return index < array.Count() ? static_cast<MDLGENOBJECT*>(&array[index]) : nullptr;
}

}  // namespace

// Every entry becomes the object it names, id by id.
int ReadObjectPtrs(MDLDATA* data, CMDLStatus& status) {
    // Must run after the last record has been added: the pointers stored here lead into the
    // arrays, and later growth could leave them dangling. An empty table succeeds.
    for (uint32_t id = 0; id < data->m_objects.Count(); ++id) {
        MDLOBJECTENTRY& entry = data->m_objects[id];
        uint32_t index = entry.kindIndex & 0x0FFFFFFFu;
        MDLGENOBJECT* object = nullptr;
        // Undoes the packing, so 0x20000005 gives kind 2 and index 5. A kind without a case leaves
        // `object` null, so a new kind needs a case here as well as a reader.
        switch (entry.kindIndex >> 28) {
            case MDLKIND_HELPER: object = Entry(data->m_helpers, index); break;
            case MDLKIND_LIGHT: object = Entry(data->m_lights, index); break;
            case MDLKIND_BONE: object = Entry(data->m_bones, index); break;
            case MDLKIND_ATTACHMENT: object = Entry(data->m_attachments, index); break;
            case MDLKIND_EMITTER: object = Entry(data->m_particleEmitters, index); break;
            case MDLKIND_EVENT: object = Entry(data->m_eventObjects, index); break;
            case MDLKIND_EMITTER2: object = Entry(data->m_particleEmitters2, index); break;
            case MDLKIND_HITTEST: object = Entry(data->m_hitTestShapes, index); break;
            case MDLKIND_RIBBON: object = Entry(data->m_ribbonEmitters, index); break;
            default: break;
        }
        // The first unresolved id ends the pass; entries before it already hold their pointers.
        if (object == nullptr) {
            status.Add(STATUS_FATAL, "Found gaps in sequence of object ID's. Unable to fix up object pointers.\n");
            return 0;
        }
        entry.object = object;
    }
    return 1;
}
