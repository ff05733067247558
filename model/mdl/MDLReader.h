#ifndef MODEL_MDL_MDLREADER_H
#define MODEL_MDL_MDLREADER_H

// Inside the model file reader: the status reports every reader shares, the
// binary chunk readers and the object-id table, for model/mdl/ alone.

#include <cstdint>

#include "model/MDLTypes.h"
#include "model/mdl/MsgBuffer.h"

class CStatus;

// The reader's reports into a caller's sink.
class CMDLStatus {
public:
    explicit CMDLStatus(CStatus* sink) : m_sink(sink) {}

    void FatalBadFileName(const char* path);
    void FatalOverran(const char* section, int line);
    void FatalFlunked(const char* section, int line);
    void FatalNotFound(uint32_t token, int line);
    void Add(int severity, const char* text);  // a fixed text
    CStatus* Sink() const { return m_sink; }

    // Set when a binary record held its known key tracks out of their
    // order; the reader takes them in any order, the animation does not.
    bool tracksOutOfOrder = false;

private:
    CStatus* m_sink;
};

namespace MDL {

// Longest chain of models that name models (animation files, recursion and
// geometry models, attachments) followed while one model is built.
constexpr uint32_t kMaxModelDepth = 8;

void InitializeTokenText();
void DestroyTokenText();
const char* TokenText(uint32_t token);

int CallBinReadHandler(uint32_t tag, CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int BinToModelData(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);

// Model-level chunks.
int ReadBinVersion(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinModelGlobals(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinSequences(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinGlobalSequences(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinMaterials(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinTextures(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinTextureAnims(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinPivotPoints(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinCollision(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
// Geosets.
int ReadBinGeosets(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinGeosetAnim(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
// Node objects and cameras.
int ReadBinBone(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinLights(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinHelpers(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinAttachments(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinParticleEmitters(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinParticleEmitters2(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinCameras(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinEventObjects(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinHitTests(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);
int ReadBinRibbonEmitters(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status);

}  // namespace MDL

// Fields of binary records: three floats, and a fixed-size text field.
inline C3Vector GetVector(CMsgBuffer& buf) {
    float x = buf.GetFloat();
    float y = buf.GetFloat();
    float z = buf.GetFloat();
    return C3Vector(x, y, z);
}

template <uint32_t N>
void GetText(CMsgBuffer& buf, CMdlString<N>& text) {
    const uint8_t* field = buf.GetData(N);
    if (field != nullptr) {
        text.SetField(field, N);
    }
}

void SkipUnknown(CMsgBuffer& buf, uint32_t& count);

// Reads the tagged blocks of a record until `used` reaches `inclusive`;
// `block(tag)` reads the block of a tag it knows and returns 1, or 0 when
// that block fails, or -1 for a tag it does not know, which is skipped by its
// size word. Fails with FatalOverran(`overrun`) when the blocks pass the
// inclusive size; a buffer that ends before a tag fails as well, with that
// report only when `reportShort`. `order` lists the record's known tags in
// their order, four characters each; one met after a later one marks the
// status (tracksOutOfOrder).
template <class Block>
int ReadBinBlocks(CMsgBuffer& buf, uint32_t inclusive, uint32_t& used, const char* overrun, bool reportShort,
                  CMDLStatus& status, Block block, const char* order = nullptr) {
    size_t last = 0;
    while (used < inclusive) {
        if (buf.Bytes() < 4) {
            buf.MarkOverrun();
            if (reportShort) {
                status.FatalOverran(overrun, -1);
            }
            return 0;
        }
        uint32_t tag = buf.GetDword();
        used += 4;
        for (size_t k = 0; order != nullptr && order[4 * k] != 0; ++k) {
            const char* t = order + 4 * k;
            if (tag == QFourCCLE({t[0], t[1], t[2], t[3], 0})) {
                if (k + 1 < last) {
                    status.tracksOutOfOrder = true;
                }
                last = k + 1 > last ? k + 1 : last;
                break;
            }
        }
        int ok = block(tag);
        if (ok < 0) {
            SkipUnknown(buf, used);
        } else if (ok == 0) {
            return 0;
        }
        if (used > inclusive) {
            status.FatalOverran(overrun, -1);
            return 0;
        }
    }
    return 1;
}

// Key tracks: each adds every byte it consumed to `count` and returns 1/0.
int ReadBinFloatKeyFrames(MDLKEYTRACK<float>& track, CMsgBuffer& buf, uint32_t& count);
int ReadBinFloatKeyFrames(MDLKEYTRACK<C3Vector>& track, CMsgBuffer& buf, uint32_t& count);
int ReadBinFloatKeyFrames(MDLKEYTRACK<C3Color>& track, CMsgBuffer& buf, uint32_t& count);
int ReadBinQuatKeyFrames(MDLKEYTRACK<C4Quaternion>& track, CMsgBuffer& buf, uint32_t& count);
int ReadBinUintKeyFrames(MDLSIMPLEKEYTRACK<MDLINTKEY>& track, CMsgBuffer& buf, uint32_t& count);
int ReadBinEventKeyFrames(MDLSIMPLEKEYTRACK<MDLEVENTKEY>& track, CMsgBuffer& buf, uint32_t& count);
// Expands a compressed rotation; false when it has no valid fourth component.
bool MDLDecompressQuat(uint64_t bits, C4Quaternion* q);
// True when a compressed rotation has a valid fourth component.
bool MDLCheckQuat(uint64_t bits);

// Object-id table.
void ReadBinObjectEnd(MDLDATA* data, MDLGENOBJECT* object, uint32_t index, MDLOBJKIND kind);
// Registers a text object under `id`; false when the id is too large to keep.
bool ReadTextObjectEnd(MDLDATA* data, MDLGENOBJECT* object, uint32_t id, uint32_t index, MDLOBJKIND kind);
int ReadObjectPtrs(MDLDATA* data, CMDLStatus& status);

// The text reader: one whole text file (terminated by a zero byte).
int MDLTextRead(const char* text, uint32_t size, MDLDATA* data, CMDLStatus& status);

#endif
