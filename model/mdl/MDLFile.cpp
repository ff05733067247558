// The door into the model file reader: MDLFileRead for either file form,
// raw binary image access for model building's fast path, the reader's
// status reports and the chunk loop of binary files.

#include <cstdio>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "model/mdl/MDLBinary.h"
#include "model/mdl/MDLReader.h"

namespace {

// The reader's default sink: messages of callers that pass none stay here.
class CNullStatus : public CStatus {
public:
    ~CNullStatus() override = default;
};
// One object stands in for a null status in the public entries, so the code behind them can report
// without testing for null.
CNullStatus s_nullStatus;

// Entry c is the one-character text of c.
char s_tokenText[256][2];

// One file block kept between reads. Building a model reads its file whole
// and lets it go again at once, so the block is reused instead of being
// allocated, filled and freed for every file; files above the limit, and
// files read while the kept block is in use (a model naming models, another
// thread), get blocks of their own.
constexpr uint32_t kKeptBlockLimit = 1u << 20;
constexpr uint32_t kKeptBlockStep = 64u << 10;
// Guards the three variables below; they are read and changed only while it is held.
QInitCritSect s_keptLock{};
uint8_t* s_keptBlock = nullptr;
uint32_t s_keptCapacity = 0;
bool s_keptBusy = false;

// Hands out the kept block when it is free and the request is within the limit, else a new
// allocation. The contents are not cleared, so a caller may find bytes of an earlier file. Each
// block must go back through GiveBackBlock, or the kept one stays busy and later reads have to
// allocate.
uint8_t* TakeBlock(uint32_t bytes) {
    if (bytes <= kKeptBlockLimit) {
        TQScopedLock<QInitCritSect> lock(s_keptLock);
        if (!s_keptBusy) {
            // Growing frees first and copies nothing, since no one holds the old contents while
            // the block is not busy.
            if (s_keptCapacity < bytes) {
                if (s_keptBlock != nullptr) {
                    QMemFree(s_keptBlock, __FILE__, __LINE__, 0);
                }
                // Rounded up to whole steps so that slightly larger files reuse the block: 70000
                // bytes give 2 steps, 131072. The limit is itself 16 steps, so the capacity never
                // exceeds it.
                s_keptCapacity = (bytes + kKeptBlockStep - 1) / kKeptBlockStep * kKeptBlockStep;
                s_keptBlock = static_cast<uint8_t*>(QMemAlloc(s_keptCapacity, __FILE__, __LINE__, 0));
            }
            // Set under the same lock as the test, so two threads cannot both get the block.
            s_keptBusy = true;
            return s_keptBlock;
        }
    }
    return static_cast<uint8_t*>(QMemAlloc(bytes, __FILE__, __LINE__, 0));
}

// The address alone tells the kept block from the others: it is only marked free, while any other
// block is released. The inner scope ends the lock before that release.
void GiveBackBlock(uint8_t* block) {
    {
        TQScopedLock<QInitCritSect> lock(s_keptLock);
        if (block == s_keptBlock && s_keptBusy) {
            s_keptBusy = false;
            return;
        }
    }
    QMemFree(block, __FILE__, __LINE__, 0);
}

void FreeKeptBlock() {
    TQScopedLock<QInitCritSect> lock(s_keptLock);
    // A block still in use is left alone, since its holder is reading from it.
    if (s_keptBlock != nullptr && !s_keptBusy) {
        QMemFree(s_keptBlock, __FILE__, __LINE__, 0);
        s_keptBlock = nullptr;
        s_keptCapacity = 0;
    }
}

// The file's bytes in one block of size + 1 whose last byte is 0, so a text
// file is always terminated. The path buffer receives the file layer's name
// for it. The block goes back through GiveBackBlock.
uint8_t* LoadWholeFile(char* path, uint32_t* size) {
    QFile* file = nullptr;
    if (!QFile::Open(path, &file)) {
        return nullptr;
    }
    char actual[260];
    // The name is written back with a bound of 260, so the caller's path buffer must have that
    // many characters.
    if (QFile::GetActualFileName(file, actual, sizeof actual)) {
        QStrCopy(path, actual, 260);
    }
    uint32_t bytes = QFile::GetFileSize(file, nullptr);
    // UINT32_MAX is taken as a failed size query; it would also make bytes + 1 wrap to 0.
    if (bytes == UINT32_MAX) {
        QFile::Close(file);
        return nullptr;
    }
    uint8_t* block = TakeBlock(bytes + 1);
    if (block == nullptr) {
        QFile::Close(file);
        return nullptr;
    }
    uint32_t got = 0;
    int ok = QFile::Read(file, block, bytes, &got, nullptr, nullptr);
    QFile::Close(file);
    // A short read counts as failure. The block is given back here because the caller gets only
    // null and could not return it.
    if (!ok || got != bytes) {
        GiveBackBlock(block);
        return nullptr;
    }
    // Written for every file, because a reused block may still hold an earlier, longer file beyond
    // this point.
    block[bytes] = 0;
    *size = bytes;
    return block;
}

// Takes its text from the last error, so it has to run before another call replaces that error.
void ReportNotLoaded(CStatus* status, const char* path) {
    char error[256];
    // Keeps the buffer a valid empty string should no text be written to it.
    error[0] = 0;
    QErrGetErrorStr(QErrGetLastError(), error, sizeof error);
    status->Add(STATUS_FATAL, "%s: %s\n", path, error);
}

bool IsTextPath(const char* path) {
    const char* dot = QStrChrR(path, '.');
    // The length test comes first so that dot[3] exists and is the final character. "unit.MDL" is
    // text; "unit.mdx", "unit.mdlx" and a name without a dot are not.
    if (dot == nullptr || QStrLen(dot) != 4 || QStrCmpI(dot, ".md", 3) != 0) {
        return false;
    }
    return dot[3] == 'l' || dot[3] == 'L';
}

// Parses one loaded block; text when `text`, else binary.
int ParseBlock(const uint8_t* block, uint32_t size, bool text, MDLDATA* data, CMDLStatus& status) {
    if (text) {
        return MDLTextRead(reinterpret_cast<const char*>(block), size, data, status);
    }
    CMsgBuffer buf(block, size);
    int result = MDL::BinToModelData(buf, size, data, status);
    // BinToModelData counts the declared chunk sizes, while the buffer moves by what the decoders
    // took. Bytes left over mean the two disagree or the loop stopped early, so even a result of 1
    // turns into failure.
    if (buf.Bytes() != 0) {
        buf.Skip(buf.Bytes());
        result = 0;
    }
    return result;
}

// Tries the path as given, then the same name in the other form. The path is rewritten in place,
// so afterwards it names the file last tried.
int ReadMdlFile(char* path, MDLDATA* data, CMDLStatus& status) {
    bool text = IsTextPath(path);
    uint32_t size = 0;
    uint8_t* block = LoadWholeFile(path, &size);
    if (block == nullptr) {
        // The extension is cut at the last dot and replaced: "unit.mdl" becomes "unit.mdx". A name
        // without a dot counts as binary at first, so "unit" is retried as "unit.mdl" and parsed
        // as text.
        char* dot = QStrChrR(path, '.');
        if (dot != nullptr) {
            *dot = 0;
        }
        QStrPack(path, text ? ".mdx" : ".mdl", 260);
        // Flipped only after the extension was chosen from the old value; the parser must match
        // the file now being loaded.
        text = !text;
        block = LoadWholeFile(path, &size);
        if (block == nullptr) {
            ReportNotLoaded(status.Sink(), path);
            return 0;
        }
    }
    int result = ParseBlock(block, size, text, data, status);
    // Given back whether or not the parse succeeded. From here the next load may overwrite the
    // block, so the record must not point into it.
    GiveBackBlock(block);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Status reports

void CMDLStatus::FatalBadFileName(const char* path) {
    const char* dot = QStrChrR(path, '.');
    m_sink->Add(STATUS_FATAL, "Unrecognized file extension: \"%s\"\n", dot != nullptr ? dot : "");
}

// A line of -1 means there is no line to name, as for binary files; the two reports below follow
// the same convention.
void CMDLStatus::FatalOverran(const char* section, int line) {
    if (line == -1) {
        m_sink->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", section);
    } else {
        m_sink->Add(STATUS_FATAL, "Error (line %d): Section %s overran remaining buffer.\n", line, section);
    }
}

void CMDLStatus::FatalFlunked(const char* section, int line) {
    if (line == -1) {
        m_sink->Add(STATUS_FATAL, "Error: Could not create new %s section (out of memory?)\n", section);
    } else {
        m_sink->Add(STATUS_FATAL, "Error (line %d): Could not create new %s section (out of memory?)\n", line, section);
    }
}

// The token may be a single character or a keyword; TokenText gives the text of either.
void CMDLStatus::FatalNotFound(uint32_t token, int line) {
    if (line == -1) {
        m_sink->Add(STATUS_FATAL, "Error: Expected \"%s\"\n", MDL::TokenText(token));
    } else {
        m_sink->Add(STATUS_FATAL, "Error (line %d): Expected \"%s\"\n", line, MDL::TokenText(token));
    }
}

// The text goes through AddText and not as a format, so it is passed on as it stands.
void CMDLStatus::Add(int severity, const char* text) { m_sink->AddText(STATUS_TYPE(severity), text); }

// ---------------------------------------------------------------------------
// Token texts

void MDL::InitializeTokenText() {
    // Must run before TokenText is asked for a token below 256; until then the zeroed table gives
    // empty strings.
    for (uint32_t c = 0; c < 256; ++c) {
        s_tokenText[c][0] = char(c);
        s_tokenText[c][1] = 0;
    }
}

// The table is static storage, so there is nothing to release.
void MDL::DestroyTokenText() {}

// ---------------------------------------------------------------------------
// The binary chunk loop

// Walks the chunks of a whole binary file (magic included) and resolves the
// object-id table at the end.
int MDL::BinToModelData(CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    // The length is tested first, so a file shorter than the magic is rejected without reading it.
    if (buf.Bytes() < 4 || buf.GetDword() != MDL_MAGIC) {
        status.Add(STATUS_FATAL, "File is not a binary model file.\n");
        return 0;
    }
    // Starts at 4 for the magic and is 64 bits wide, so adding 32-bit chunk sizes cannot wrap it.
    // A file of 24 bytes with one 12-byte chunk ends at 4 + 8 + 12 = 24.
    uint64_t total = 4;
    uint8_t previousTag[4] = {0, 0, 0, 0};
    uint32_t previousEnd = 0;
    while (total < size) {
        if (buf.Bytes() < 8) {
            status.Add(STATUS_FATAL, "File ends inside a section header.\n");
            return 0;
        }
        // Taken before GetDword moves the buffer on, so the tag can be kept for the report in file
        // order.
        const uint8_t* tagBytes = buf.Here();
        uint32_t tag = buf.GetDword();
        uint32_t chunk = buf.GetUint();
        total += 8;
        // An empty chunk reaches no decoder, but is still remembered below as the previous
        // section.
        if (chunk != 0) {
            if (chunk > buf.Bytes()) {
                status.Add(STATUS_FATAL, "Section length was greater than bytes remaining in file.\n");
                // Zero bytes are shown as spaces, which is also what appears when the first chunk
                // fails and no section came before it.
                auto shown = [](uint8_t c) { return c == 0 ? ' ' : char(c); };
                status.Sink()->Add(STATUS_FATAL, "Section failed after section '%c%c%c%c' starting at offset %u\n",
                                   shown(previousTag[0]), shown(previousTag[1]), shown(previousTag[2]),
                                   shown(previousTag[3]), previousEnd);
                return 0;
            }
            if (!CallBinReadHandler(tag, buf, chunk, data, status)) {
                return 0;
            }
            total += chunk;
        }
        std::memcpy(previousTag, tagBytes, 4);
        previousEnd = buf.Offset();
    }
    if (total > size) {
        status.Add(STATUS_FATAL, "MDLFile overran total file size.\n");
        return 0;
    }
    // Runs after the last chunk, when the objects of the whole file are in the record.
    return ReadObjectPtrs(data, status);
}

// Finds the decoder by a linear search of the table; both the whole-file loop and the record
// reader come through here. An unknown tag is skipped with a warning and counts as success, so it
// does not stop a load.
int MDL::CallBinReadHandler(uint32_t tag, CMsgBuffer& buf, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    using Reader = int (*)(CMsgBuffer&, uint32_t, MDLDATA*, CMDLStatus&);
    static const struct {
        uint32_t tag;
        Reader reader;
    } s_readers[] = {
        {QFourCCLE("VERS"), ReadBinVersion},          {QFourCCLE("MODL"), ReadBinModelGlobals},
        {QFourCCLE("SEQS"), ReadBinSequences},        {QFourCCLE("GLBS"), ReadBinGlobalSequences},
        {QFourCCLE("MTLS"), ReadBinMaterials},        {QFourCCLE("TEXS"), ReadBinTextures},
        {QFourCCLE("TXAN"), ReadBinTextureAnims},     {QFourCCLE("GEOS"), ReadBinGeosets},
        {QFourCCLE("GEOA"), ReadBinGeosetAnim},       {QFourCCLE("BONE"), ReadBinBone},
        {QFourCCLE("LITE"), ReadBinLights},           {QFourCCLE("HELP"), ReadBinHelpers},
        {QFourCCLE("ATCH"), ReadBinAttachments},      {QFourCCLE("PIVT"), ReadBinPivotPoints},
        {QFourCCLE("PREM"), ReadBinParticleEmitters}, {QFourCCLE("PRE2"), ReadBinParticleEmitters2},
        {QFourCCLE("CAMS"), ReadBinCameras},          {QFourCCLE("EVTS"), ReadBinEventObjects},
        {QFourCCLE("HTST"), ReadBinHitTests},         {QFourCCLE("RIBB"), ReadBinRibbonEmitters},
        {QFourCCLE("CLID"), ReadBinCollision},
    };
    for (const auto& entry : s_readers) {
        if (entry.tag == tag) {
            int ok = entry.reader(buf, size, data, status);
            // A decoder may return success after reading past the end; the overrun overrides its
            // result.
            if (ok && buf.Overrun()) {
                ok = 0;
            }
            // The general message is added only if nothing of error severity or above was reported
            // yet, so it does not bury a more exact one.
            if (!ok && buf.Overrun() && status.Sink()->GetHighestSeverity() < STATUS_ERROR) {
                status.FatalOverran("file", -1);
            }
            return ok;
        }
    }
    status.Add(STATUS_WARNING, "Warning: Unknown section tag found. Skipping section.\n");
    buf.Skip(size);
    return 1;
}

// ---------------------------------------------------------------------------
// Public entries

void MDLFileInitialize() { MDL::InitializeTokenText(); }

void MDLFileDestroy() {
    MDL::DestroyTokenText();
    FreeKeptBlock();
}

const char* MDLTokenTextKeyword(uint32_t token);

// Tokens below 256 are characters and index the table; the rest are keywords.
const char* MDL::TokenText(uint32_t token) { return token < 256 ? s_tokenText[token] : MDLTokenTextKeyword(token); }

int MDLFileRead(const char* path, MDLDATA* data, CStatus* status) {
    if (path == nullptr || *path == 0 || data == nullptr) {
        QErrSetLastError(87);
        return 0;
    }
    if (status == nullptr) {
        status = &s_nullStatus;
    }
    // The reader works on this copy, because it may change both the name and the extension; the
    // caller's path stays as it was.
    QStrCopy(data->m_fileName, path, sizeof data->m_fileName);
    CMDLStatus mdlStatus(status);
    if (ReadMdlFile(data->m_fileName, data, mdlStatus)) {
        return 1;
    }
    // Prepended at the severity already reached, so that naming the file does not raise it. The
    // name is the one the caller asked for, even if the other form was tried last.
    status->Prepend(status->GetHighestSeverity(), "%s\n", path);
    return 0;
}

int MDLFileReadMemory(const uint8_t* bytes, uint32_t size, int text, MDLDATA* data, CStatus* status) {
    if (bytes == nullptr || data == nullptr) {
        QErrSetLastError(87);
        return 0;
    }
    if (status == nullptr) {
        status = &s_nullStatus;
    }
    CMDLStatus mdlStatus(status);
    // Only text is copied; a binary image is parsed where it lies.
    if (text) {
        // The text reader needs a terminating zero after the last byte.
        auto* copy = static_cast<uint8_t*>(QMemAlloc(size + 1, __FILE__, __LINE__, QMEM_ZERO));
        if (size != 0) {
            std::memcpy(copy, bytes, size);
        }
        int result = ParseBlock(copy, size, true, data, mdlStatus);
        QMemFree(copy, __FILE__, __LINE__, 0);
        return result;
    }
    return ParseBlock(bytes, size, false, data, mdlStatus);
}

// Returns the image from just past the magic, with a size to match: a 100-byte file gives 96. The
// pointer is not the start of the block, so it must be released with MDLFileBinaryUnload. The path
// buffer is rewritten as in LoadWholeFile.
uint8_t* MDLFileBinaryLoad(char* path, uint32_t* size, CStatus* status) {
    if (path == nullptr || size == nullptr) {
        QErrSetLastError(87);
        return nullptr;
    }
    if (status == nullptr) {
        status = &s_nullStatus;
    }
    uint32_t bytes = 0;
    uint8_t* block = LoadWholeFile(path, &bytes);
    if (block == nullptr) {
        ReportNotLoaded(status, path);
        return nullptr;
    }
    if (bytes < 4 || QLoadU32(block) != MDL_MAGIC) {
        GiveBackBlock(block);
        status->Add(STATUS_FATAL, "%s\nFile is not a binary model file.\n", path);
        return nullptr;
    }
    *size = bytes - 4;
    return block + 4;
}

const uint8_t* MDLFileBinarySeek(const uint8_t* image, uint32_t size, uint32_t tag) {
    if (image == nullptr) {
        QErrSetLastError(87);
        return nullptr;
    }
    MDLBINCHUNK chunk;
    // The result points at the chunk's size word, 4 bytes before its payload; for a chunk at the
    // start of the image that is image + 4.
    return MDLBinFindChunk(image, size, tag, &chunk) ? chunk.data - 4 : nullptr;
}

void MDLFileBinaryUnload(uint8_t* image) {
    // Steps back over the magic to the block's real start, the address GiveBackBlock compares;
    // null is ignored.
    if (image != nullptr) {
        GiveBackBlock(image - 4);
    }
}
