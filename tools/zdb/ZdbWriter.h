#ifndef TOOLS_ZDB_ZDBWRITER_H
#define TOOLS_ZDB_ZDBWRITER_H

// A writer of the client's cache files (the ZDB folder), kept apart from the
// client's own reader and writer so that fixtures check them: a 16-byte
// header (tag, build 3810, record size, version), records {key, u32 length,
// bytes}, an end marker; little-endian throughout.
//
// Source text, one item per line ('#' starts a comment):
//   file NAME TAG RECORDSIZE VERSION [guid]    a new file; guid: 64-bit keys
//   record KEY                                 a record of the current file
//   TYPE VALUE                                 a field: u8 i16 u32 i32 u64 f s
//   TYPE*N VALUE                               the field N times
//   end                                        ends the record
// Strings are in double quotes with \" \\ \n \t escapes; numbers decimal
// or 0x hexadecimal (negative decimal for the signed types).

#include <cstdint>
#include <string>
#include <vector>

struct ZdbRecord {
    uint64_t key = 0;
    std::vector<uint8_t> bytes;
};

struct ZdbFile {
    std::string name;
    uint32_t tag = 0;  // first character most significant
    uint32_t recordSize = 0;
    uint32_t version = 0;
    bool guidKey = false;
    std::vector<ZdbRecord> records;
};

// Little-endian field encoders for record bytes.
void ZdbPutU8(std::vector<uint8_t>& out, uint8_t v);
void ZdbPutU16(std::vector<uint8_t>& out, uint16_t v);
void ZdbPutU32(std::vector<uint8_t>& out, uint32_t v);
void ZdbPutU64(std::vector<uint8_t>& out, uint64_t v);
void ZdbPutF32(std::vector<uint8_t>& out, float v);
void ZdbPutString(std::vector<uint8_t>& out, const std::string& text);

// A tag from its four characters.
uint32_t ZdbTag(const char* text);
// The whole file image.
std::vector<uint8_t> ZdbImage(const ZdbFile& file);
// Parses source text; false with a message naming the line.
bool ZdbParseSource(const std::string& text, std::vector<ZdbFile>& files, std::string* error);
// Writes the image to a path; false when it cannot.
bool ZdbWriteFile(const std::string& path, const ZdbFile& file);

#endif
