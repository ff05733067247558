// The FreeType library (opened with the client's own memory functions) and
// the table of faces shared by every font of one file.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <strings.h>

#include <string>
#include <unordered_map>

#include "archive/Archive.h"
#include "textures/Font.h"

FT_LibraryRec_* g_FTLibrary = nullptr;

namespace {

void* FreeTypeAllocFunction(FT_Memory, long size) {
    QASSERT(size > 0);
    return QMemAlloc(uint32_t(size), "GxuFontUtil.cpp", __LINE__, 0);
}

void FreeTypeFreeFunction(FT_Memory, void* block) {
    if (block) {
        QMemFree(block, "GxuFontUtil.cpp", __LINE__, 0);
    }
}

void* FreeTypeReallocFunction(FT_Memory, long, long newSize, void* block) {
    QASSERT(newSize > 0);
    return QMemReAlloc(block, uint32_t(newSize), "GxuFontUtil.cpp", __LINE__, 0);
}

FT_MemoryRec_ s_ftMemory = {nullptr, FreeTypeAllocFunction, FreeTypeFreeFunction, FreeTypeReallocFunction};

// Faces by file name, compared without regard to case.
struct CaseHash {
    size_t operator()(const std::string& s) const { return QStrHashHT(s.c_str()); }
};
struct CaseEqual {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) == 0; }
};
std::unordered_map<std::string, FACEDATA*, CaseHash, CaseEqual> s_faces;

}  // namespace

/// Closes the face before its file bytes go, and leaves the table.
FACEDATA::~FACEDATA() {
    QASSERT(!selfReference);
    if (face) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (fileData) {
        QFile::Unload(fileData);
        fileData = nullptr;
    }
    if (name) {
        s_faces.erase(name);
        QFREE(name);
        name = nullptr;
    }
}

/// Opens the FreeType library with the client's memory functions.
int GxuFontInitialize() {
    if (g_FTLibrary) {
        return 1;
    }
    FT_Library library = nullptr;
    FT_Error error = FT_New_Library(&s_ftMemory, &library);
    QASSERT(!error);
    if (error) {
        return 0;
    }
    FT_Add_Default_Modules(library);
    g_FTLibrary = library;
    GxuFontWindowSizeChanged();
    return 1;
}

/// A new reference on the shared face of the file, loading it on first use.
HFACE__* FontFaceGetHandle(const char* name, FT_LibraryRec_* library) {
    if (!library || !name || !*name) {
        return nullptr;
    }
    auto found = s_faces.find(name);
    if (found != s_faces.end()) {
        QASSERT(found->second->selfReference);
        return reinterpret_cast<HFACE__*>(HandleDuplicate(found->second->selfReference));
    }
    void* bytes = nullptr;
    uint32_t size = 0;
    if (!QFile::Load(nullptr, name, &bytes, &size, 0, 3, nullptr) || !bytes || size == 0) {
        if (bytes) {
            QFile::Unload(bytes);
        }
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), FT_Long(size), 0, &face) ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        if (face) {
            FT_Done_Face(face);
        }
        QFile::Unload(bytes);
        return nullptr;
    }
    auto* data = new (QMemAlloc(sizeof(FACEDATA), "HFACE", 0, QMEM_ZERO)) FACEDATA();
    data->name = static_cast<char*>(QALLOC(QStrLen(name) + 1));
    QStrCopy(data->name, name, QStrLen(name) + 1);
    data->fileData = bytes;
    data->face = face;
    s_faces[data->name] = data;
    data->selfReference = HandleCreate(data, "HFACE");
    return reinterpret_cast<HFACE__*>(HandleDuplicate(data->selfReference));
}

FT_FaceRec_* FontFaceGetFace(HFACE__* handle) {
    if (!handle) {
        QErrPrepareAppFatal("GxuFontFace.cpp", __LINE__);
        QErrDisplayAppFatal("handle");
        QErrSetLastError(QERR_INVALID_PARAM);
        return nullptr;
    }
    QASSERT(handle->selfReference);
    return handle->face;
}

/// Releases one reference; with only the self reference left the face goes.
void FontFaceCloseHandle(HFACE__* handle) {
    if (!handle) {
        QErrPrepareAppFatal("GxuFontFace.cpp", __LINE__);
        QErrDisplayAppFatal("handle");
        QErrSetLastError(QERR_INVALID_PARAM);
        return;
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(handle));
    QASSERT(handle->m_refcount >= 1);
    QASSERT(handle->selfReference);
    if (handle->m_refcount == 1) {
        HOBJECT__* self = handle->selfReference;
        handle->selfReference = nullptr;
        HandleClose(self);
    }
}

/// The name under which the face was first loaded.
const char* FontFaceGetFontName(HFACE__* handle) {
    if (!handle) {
        QErrPrepareAppFatal("GxuFontFace.cpp", __LINE__);
        QErrDisplayAppFatal("handle");
        QErrSetLastError(QERR_INVALID_PARAM);
        return nullptr;
    }
    return handle->name;
}

uint32_t FontFaceCount() { return uint32_t(s_faces.size()); }
