#ifndef DBCACHE_DBCACHEFILE_H
#define DBCACHE_DBCACHEFILE_H

// The cache files of the ZDB folder. A file is a 16-byte header (u32 tag,
// u32 build 3810, u32 record size, u32 record format version), then records
// {key (u32, or u64 for a GUID key), u32 length, packed record}, then an end
// marker of a zero key and a zero length; every number little-endian.
// Files are read whole and written whole, through a temporary file renamed
// over the old one, so a failed write leaves the old file.

#include <cstdint>

constexpr uint32_t DBCACHE_HEADER_SIZE = 16;
constexpr uint32_t DBCACHE_BUILD = 3810;
// The longest packed record any cache writes (an NPC text of sixteen
// 1023-character texts); every record a save writes loads again.
constexpr uint32_t DBCACHE_MAX_RECORD_BYTES = 16640;
// Bytes a save gathers before it writes them.
constexpr uint32_t DBCACHE_WRITE_CHUNK = 65536;
// Larger files are not read (they load nothing and are rewritten at exit).
constexpr uint32_t DBCACHE_MAX_FILE_BYTES = 256u << 20;

// The bytes of a cache file read whole.
class DBCacheFileImage {
public:
    DBCacheFileImage() = default;
    ~DBCacheFileImage();
    DBCacheFileImage(const DBCacheFileImage&) = delete;
    DBCacheFileImage& operator=(const DBCacheFileImage&) = delete;

    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    void Take(uint8_t* data, uint32_t size);

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

//                      interface
// "ZDB/<fileName>" into a 260-byte buffer.
void DBCacheFilePath(const char* fileName, char* path, uint32_t size);
// Makes the ZDB folder when missing, then reads the file whole; false when it
// is missing, unreadable or larger than DBCACHE_MAX_FILE_BYTES.
bool DBCacheReadFile(const char* fileName, DBCacheFileImage& image);
// True when the image is at least a header and the header names this tag,
// build, record size and version.
bool DBCacheCheckHeader(const DBCacheFileImage& image, uint32_t tag, uint32_t recordSize, uint32_t version);

// Replaces a cache file through "<file>.tmp": Open makes the ZDB folder when
// missing and creates the temporary file, Write appends, Commit renames it
// over the file. On any failure the old file stays, a warning goes to the
// system messages and Commit returns false; a writer dropped before Commit
// removes its temporary file.
class DBCacheFileWriter {
public:
    DBCacheFileWriter() = default;
    ~DBCacheFileWriter();
    DBCacheFileWriter(const DBCacheFileWriter&) = delete;
    DBCacheFileWriter& operator=(const DBCacheFileWriter&) = delete;

    bool Open(const char* fileName);
    void Write(const void* data, uint32_t size);
    bool Commit();

private:
    void Fail();

    struct HOSFILE__* m_file = nullptr;
    bool m_ok = false;
    char m_path[260] = {};
    char m_temp[268] = {};
};

#endif
