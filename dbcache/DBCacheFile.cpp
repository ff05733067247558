// Reading and writing the cache files of the ZDB folder.

#include "dbcache/DBCacheFile.h"

#include "base/Quarn.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

namespace {

constexpr const char* kFolder = "ZDB";
constexpr uint32_t kPathChars = 260;

}  // namespace

DBCacheFileImage::~DBCacheFileImage() {
    if (m_data != nullptr) {
        QMemFree(m_data, __FILE__, __LINE__, 0);
    }
}

/// Holds a QMemAlloc block of `size` bytes, freeing the one it held.
void DBCacheFileImage::Take(uint8_t* data, uint32_t size) {
    if (m_data != nullptr) {
        QMemFree(m_data, __FILE__, __LINE__, 0);
    }
    m_data = data;
    m_size = size;
}

/// "ZDB/<fileName>".
void DBCacheFilePath(const char* fileName, char* path, uint32_t size) {
    QStrPrintf(path, size, "%s/%s", kFolder, fileName);
}

/// Reads the whole file, after making the folder when it is missing.
bool DBCacheReadFile(const char* fileName, DBCacheFileImage& image) {
    OsCreateDirectory(kFolder, 0);
    char path[kPathChars];
    DBCacheFilePath(fileName, path, sizeof(path));
    HOSFILE__* file =
        OsCreateFile(path, OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING, OS_FILE_ATTRIBUTE_NORMAL, 0x3F3F3F3F);
    if (file == nullptr) {
        return false;
    }
    uint64_t length = OsGetFileSize(file);
    if (length > DBCACHE_MAX_FILE_BYTES) {
        OsCloseFile(file);
        return false;
    }
    uint32_t bytes = static_cast<uint32_t>(length);
    uint8_t* data = static_cast<uint8_t*>(QMemAlloc(bytes == 0 ? 1 : bytes, __FILE__, __LINE__, 0));
    uint32_t read = 0;
    bool ok = bytes == 0 || (OsReadFile(file, data, bytes, &read) && read == bytes);
    OsCloseFile(file);
    image.Take(data, ok ? bytes : read);
    return true;
}

/// Compares the header's four words with the instance's.
bool DBCacheCheckHeader(const DBCacheFileImage& image, uint32_t tag, uint32_t recordSize, uint32_t version) {
    if (image.Size() < DBCACHE_HEADER_SIZE) {
        return false;
    }
    const uint8_t* h = image.Data();
    return QLoadU32(h) == tag && QLoadU32(h + 4) == DBCACHE_BUILD && QLoadU32(h + 8) == recordSize &&
           QLoadU32(h + 12) == version;
}

DBCacheFileWriter::~DBCacheFileWriter() {
    if (m_file != nullptr) {
        OsCloseFile(m_file);
        OsDeleteFile(m_temp);
    }
}

/// Creates "<file>.tmp"; false (and a warning) when it cannot.
bool DBCacheFileWriter::Open(const char* fileName) {
    OsCreateDirectory(kFolder, 0);
    DBCacheFilePath(fileName, m_path, sizeof(m_path));
    QStrPrintf(m_temp, sizeof(m_temp), "%s.tmp", m_path);
    m_file = OsCreateFile(m_temp, OS_GENERIC_WRITE, OS_FILE_SHARE_READ, OS_CREATE_ALWAYS, OS_FILE_ATTRIBUTE_NORMAL,
                          0x3F3F3F3F);
    m_ok = m_file != nullptr;
    if (!m_ok) {
        Fail();
    }
    return m_ok;
}

/// Appends the bytes; a short write spoils the file.
void DBCacheFileWriter::Write(const void* data, uint32_t size) {
    if (!m_ok || size == 0) {
        return;
    }
    uint32_t written = 0;
    m_ok = OsWriteFile(m_file, data, size, &written) && written == size;
}

/// Closes the temporary file and renames it over the cache file.
bool DBCacheFileWriter::Commit() {
    if (m_file == nullptr) {
        return false;
    }
    OsCloseFile(m_file);
    m_file = nullptr;
    if (!m_ok || !OsMoveFile(m_temp, m_path)) {
        OsDeleteFile(m_temp);
        m_ok = false;
        Fail();
    }
    return m_ok;
}

// A read-only or full install: say so and leave the old file.
void DBCacheFileWriter::Fail() {
    SysMsgPrintf(SYSMSG_WARNING, "Cannot write the cache file %s; it is left as it was.", m_path);
}
