// Binary model files: the model-level chunks VERS, MODL, SEQS, GLBS, TEXS,
// MTLS, TXAN, PIVT and CLID.

#include "base/Quarn.h"
#include "model/mdl/MDLBinary.h"
#include "model/mdl/MDLReader.h"

namespace {

// One texture layer inside a material; adds its consumption to `count`.
int ReadBinLayer(CMsgBuffer& buf, MDLTEXLAYER& layer, uint32_t& count, CMDLStatus& status) {
    // Seven 4-byte fields make up the 28 bytes, so this one test covers every read down to
    // m_alpha.
    if (buf.Bytes() < 28) {
        buf.MarkOverrun();
        status.FatalOverran("TexLayer", -1);
        return 0;
    }
    uint32_t inclusive = buf.GetUint();
    layer.m_filterMode = buf.GetUint();
    layer.m_shading = buf.GetUint();
    layer.m_textureId = buf.GetUint();
    layer.m_textureAnimId = buf.GetUint();
    layer.m_coordId = buf.GetUint();
    layer.m_alpha = buf.GetFloat();
    // `used` starts with the fixed part, its own size field included. The lambda captures it by
    // reference so that the key readers can add what they consume.
    uint32_t used = 28;
    int ok = ReadBinBlocks(buf, inclusive, used, "TexLayer", false, status, [&](uint32_t tag) {
        if (tag == QFourCCLE("KMTA")) {
            return ReadBinFloatKeyFrames(layer.m_alphaKeys, buf, used);
        }
        if (tag == QFourCCLE("KMTF")) {
            return ReadBinUintKeyFrames(layer.m_textureIdKeys, buf, used);
        }
        // Kept apart from the readers' 0 for failure: -1 says that neither track owns this tag.
        return -1;
    });
    if (!ok) {
        return 0;
    }
    count += used;
    return 1;
}

int ReadBinMaterial(CMsgBuffer& buf, MDLMATERIALSECTION& material, uint32_t& count, CMDLStatus& status) {
    if (buf.Bytes() < 12) {
        buf.MarkOverrun();
        status.FatalOverran("Material", -1);
        return 0;
    }
    uint32_t inclusive = buf.GetUint();
    material.m_priorityPlane = buf.GetInt();
    // The count comes from the file, so it is tested before SetCount makes room for it. The
    // product is taken in 64 bits: 153391696 layers times 28 is 4294967488, which in 32 bits would
    // wrap to 192 and could pass.
    uint32_t layers = buf.GetUint();
    // Every layer takes at least 28 bytes.
    if (uint64_t(layers) * 28 > buf.Bytes()) {
        status.FatalOverran("Material", -1);
        return 0;
    }
    material.m_layers.SetCount(layers);
    uint32_t used = 12;
    for (uint32_t i = 0; i < layers; ++i) {
        if (!ReadBinLayer(buf, material.m_layers[i], used, status)) {
            return 0;
        }
    }
    // The declared size is compared with the bytes really consumed. One layer without tracks gives
    // 12 + 28 = 40, so a declared 39 fails here.
    if (used > inclusive) {
        status.FatalOverran("Material", -1);
        return 0;
    }
    count += used;
    return 1;
}

}  // namespace

// Nothing is read unless the size is exactly 4. The value steers later reading: ReadBinLights
// takes m_formatVersion from `data`, so it has to be stored before the lights are read.
int MDL::ReadBinVersion(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size != 4) {
        status.Add(STATUS_ERROR, "Invalid VERX section detected in model.\n");
        return 0;
    }
    data->m_formatVersion = buf.GetUint();
    return 1;
}

int MDL::ReadBinModelGlobals(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size != MDL_BIN_MODEL_BYTES) {
        status.Add(STATUS_ERROR, "Invalid MODL section detected in model.\n");
        return 0;
    }
    MDLMODELSECTION& model = data->m_model;
    GetText(buf, model.m_name);
    GetText(buf, model.m_animationFile);
    model.m_bounds.m_boundsRadius = buf.GetFloat();
    model.m_bounds.m_minimumExtent = GetVector(buf);
    model.m_bounds.m_maximumExtent = GetVector(buf);
    model.m_flags = buf.GetByte();
    // The count is not stored, since m_objects grows as node records arrive. With 960 bytes left
    // the cap is 960 / 96 + 1 = 11, so a count of 5000 reserves 11 and a count of 4 reserves 4.
    uint32_t objects = buf.GetUint();
    // Only a hint: room is reserved for no more objects than the file could
    // hold (every object takes at least 96 bytes).
    uint32_t cap = buf.Bytes() / 96 + 1;
    data->m_objects.Reserve(objects < cap ? objects : cap, 0);
    return 1;
}

int MDL::ReadBinSequences(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    // A chunk under 4 bytes has no count to read, so 0 stands in and the next test rejects it.
    // Otherwise the count must explain the size exactly: 3 sequences need 3 * 140 + 4 = 424 bytes.
    // The 64-bit product keeps a huge count from wrapping round to a matching size.
    uint32_t count = size >= 4 ? buf.GetUint() : 0;
    if (size < 4 || uint64_t(count) * 140 + 4 != size) {
        status.Add(STATUS_ERROR, "Invalid SEQX section detected in model -- nonintegral number of sequences.\n");
        return 0;
    }
    data->m_sequences.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        MDLSEQUENCESSECTION& seq = data->m_sequences[i];
        // Fifteen 4-byte values take 60 of the 140 bytes, which leaves 80 for the name.
        GetText(buf, seq.m_name);
        seq.m_intervalStart = buf.GetInt();
        seq.m_intervalEnd = buf.GetInt();
        seq.m_moveSpeed = buf.GetFloat();
        seq.m_flags = buf.GetUint();
        seq.m_bounds.m_boundsRadius = buf.GetFloat();
        seq.m_bounds.m_minimumExtent = GetVector(buf);
        seq.m_bounds.m_maximumExtent = GetVector(buf);
        seq.m_frequency = buf.GetFloat();
        seq.m_replayMin = buf.GetInt();
        seq.m_replayMax = buf.GetInt();
        seq.m_blendTime = buf.GetUint();
    }
    return 1;
}

// The chunk stores no count; the size gives it. 12 bytes mean three durations and an empty chunk
// means none.
int MDL::ReadBinGlobalSequences(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size % 4 != 0) {
        status.Add(STATUS_ERROR,
                   "Invalid GLBX section detected in model -- nonintegral number "
                   "of global sequences.\n");
        return 0;
    }
    data->m_globalSequences.SetCount(size / 4);
    for (uint32_t i = 0; i < size / 4; ++i) {
        data->m_globalSequences[i].m_duration = buf.GetUint();
    }
    return 1;
}

int MDL::ReadBinTextures(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size % MDL_BIN_TEXTURE_BYTES != 0) {
        status.Add(STATUS_ERROR, "Invalid TXTX section detected in model -- nonintegral number of textures.\n");
        return 0;
    }
    data->m_textures.SetCount(size / MDL_BIN_TEXTURE_BYTES);
    for (uint32_t i = 0; i < size / MDL_BIN_TEXTURE_BYTES; ++i) {
        MDLTEXTURESECTION& texture = data->m_textures[i];
        texture.m_replaceableId = buf.GetUint();
        GetText(buf, texture.m_image);
        texture.m_flags = buf.GetUint();
    }
    return 1;
}

// Materials vary in length, so the loop runs on bytes consumed, not on the stored count. A failure
// returns at once and leaves the materials read so far in `data`.
int MDL::ReadBinMaterials(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size < 8) {
        status.FatalOverran("MaterialSection", -1);
        return 0;
    }
    uint32_t hint = buf.GetUint();
    buf.GetUint();
    data->m_materials.Clear();
    // The stored count merely sizes the reservation, capped by the 12 bytes of the smallest
    // material: a 128-byte chunk reserves at most 10.
    data->m_materials.Reserve(hint < size / 12 ? hint : size / 12, 0);
    uint32_t used = 8;
    while (used < size) {
        MDLMATERIALSECTION* material = data->m_materials.New();
        if (material == nullptr) {
            status.FatalFlunked("MaterialSection", -1);
            return 0;
        }
        if (!ReadBinMaterial(buf, *material, used, status)) {
            return 0;
        }
        if (used > size) {
            status.FatalOverran("MaterialSection", -1);
            return 0;
        }
    }
    return 1;
}

// Each record is a size followed by tagged tracks. `record` measures the current animation against
// its own size, while `used` measures all of them against the chunk.
int MDL::ReadBinTextureAnims(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    if (size < 4) {
        status.FatalOverran("TexAnim", -1);
        return 0;
    }
    uint32_t hint = buf.GetUint();
    data->m_textureAnims.Clear();
    data->m_textureAnims.Reserve(hint < size / 4 ? hint : size / 4, 0);
    uint32_t used = 4;
    while (used < size) {
        MDLTEXANIMSECTION* anim = data->m_textureAnims.New();
        if (anim == nullptr) {
            status.FatalFlunked("TexAnim", -1);
            return 0;
        }
        if (buf.Bytes() < 4) {
            buf.MarkOverrun();
            status.FatalOverran("TexAnim", -1);
            return 0;
        }
        uint32_t inclusive = buf.GetUint();
        // The size field itself is counted, so even a declared size of 0 adds 4 to `used` and the
        // outer loop moves on.
        uint32_t record = 4;
        while (record < inclusive) {
            if (buf.Bytes() < 4) {
                buf.MarkOverrun();
                status.FatalOverran("TexAnim", -1);
                return 0;
            }
            uint32_t tag = buf.GetDword();
            // Counting the tag before its block is read means that every pass adds at least 4,
            // which lets the loop end.
            record += 4;
            if (tag == QFourCCLE("KTAT")) {
                if (!ReadBinFloatKeyFrames(anim->m_translationKeys, buf, record)) {
                    status.Add(STATUS_ERROR, "Error reading transkeys of texanim.\n");
                    return 0;
                }
            } else if (tag == QFourCCLE("KTAR")) {
                if (!ReadBinQuatKeyFrames(anim->m_rotationKeys, buf, record)) {
                    status.Add(STATUS_ERROR, "Error reading rotkeys of texanim.\n");
                    return 0;
                }
            } else if (tag == QFourCCLE("KTAS")) {
                if (!ReadBinFloatKeyFrames(anim->m_scalingKeys, buf, record)) {
                    status.Add(STATUS_ERROR, "Error reading scalekeys of texanim.\n");
                    return 0;
                }
            } else {
                // An unfamiliar tag is no error; its block is skipped and the record goes on.
                SkipUnknown(buf, record);
            }
        }
        used += record;
        if (used > size) {
            status.FatalOverran("TexAnim", -1);
            return 0;
        }
    }
    return 1;
}

int MDL::ReadBinPivotPoints(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    // Cleared before the size test, so a bad chunk leaves no pivots from an earlier read.
    data->m_pivotPoints.Clear();
    if (size % MDL_BIN_PIVOT_BYTES != 0) {
        status.FatalOverran("Pivot", -1);
        return 0;
    }
    data->m_pivotPoints.Reserve(size / MDL_BIN_PIVOT_BYTES, 0);
    for (uint32_t i = 0; i < size / MDL_BIN_PIVOT_BYTES; ++i) {
        *data->m_pivotPoints.New() = GetVector(buf);
    }
    return 1;
}

namespace {

// One tagged sub-section of the collision chunk: tag, count, elements.
template <class T, class Fill>
int ReadCollisionPart(CMsgBuffer& buf, uint32_t tag, uint32_t elementSize, TQGrowableArray<T>& array, uint32_t& used,
                      Fill fill) {
    // Too few bytes or a different tag fails without marking an overrun here. ReadBinCollision
    // relies on that to decide whether to add its own message.
    if (buf.Bytes() < 8 || buf.GetDword() != tag) {
        return 0;
    }
    uint32_t count = buf.GetUint();
    used += 8;
    // With 12-byte elements and 100 bytes left, 8 elements pass (96) and 9 do not (108). The test
    // also bounds the product added to `used` below.
    if (uint64_t(count) * elementSize > buf.Bytes()) {
        buf.MarkOverrun();
        return 0;
    }
    // An empty part is valid: the array is left untouched and the 8 bytes of tag and count are
    // still tallied.
    if (count != 0) {
        array.SetCount(count);
        for (uint32_t i = 0; i < count; ++i) {
            array[i] = fill(buf);
        }
    }
    used += count * elementSize;
    return 1;
}

}  // namespace

// Vertices, triangle indices and normals must come in this order, and none may be left out, though
// each may be empty. For example, 8 vertices, 36 indices and 12 normals take (8 + 96) + (8 + 72) +
// (8 + 144) = 336 bytes. A chunk of size 0 succeeds and changes nothing.
int MDL::ReadBinCollision(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    uint32_t used = 0;
    while (used < size) {
        if (!ReadCollisionPart(buf, QFourCCLE("VRTX"), 12, data->m_collisionVertices, used, GetVector)) {
            if (!buf.Overrun()) {
                status.Sink()->Add(STATUS_ERROR, "Invalid %s section in Geoset.\n", "vertex");
            }
            return 0;
        }
        if (!ReadCollisionPart(buf, QFourCCLE("TRI "), 2, data->m_collisionTriIndices, used,
                               [](CMsgBuffer& b) { return b.GetWord(); })) {
            if (!buf.Overrun()) {
                status.Sink()->Add(STATUS_ERROR, "Invalid %s section.\n", "triangle index");
            }
            return 0;
        }
        if (!ReadCollisionPart(buf, QFourCCLE("NRMS"), 12, data->m_collisionNormals, used, GetVector)) {
            if (!buf.Overrun()) {
                status.Sink()->Add(STATUS_ERROR, "Invalid %s section in Geoset.\n", "facet normal");
            }
            return 0;
        }
        if (used > size) {
            status.FatalOverran("Collision", -1);
            return 0;
        }
    }
    return 1;
}
