#ifndef TOOLS_KAFWRITE_KAFWRITER_H
#define TOOLS_KAFWRITE_KAFWRITER_H

// Builds KAF archives with every storage form the reader supports: stored,
// multi-method compressed sectors (zlib, bzip2, implode, Huffman, IMA ADPCM
// and their combinations by the method mask), imploded files, single-unit
// and sector files, enciphered files with or without the offset/size key,
// "(listfile)", "(attributes)" with CRCs and MD5s, deletion markers, and the
// header after a prefix. Also ".bz" compressed loose files. The cipher and
// hash constants are the archive library's, so what this writes the client reads.

#include <cstdint>
#include <string>
#include <vector>

struct KafWriteFile {
    std::string name;  // game name, backslashes
    std::vector<uint8_t> data;
    uint32_t flags = 0;   // KAF_FILE_* (compression, cipher, single unit)
    uint8_t methods = 0;  // method mask for KAF_FILE_COMPRESS
    uint8_t huffmanType = 0;
    bool deleted = false;  // a deletion marker instead of a file
    bool badCrc = false;   // write a wrong CRC into "(attributes)"
};

struct KafWriteOptions {
    uint32_t sectorShift = 3;  // sector size 512 << shift
    uint32_t prefix = 0;       // bytes before the header (a multiple of 512)
    uint32_t hashCount = 0;    // 0: chosen from the file count
    bool listfile = true;
    bool attributes = true;
};

//                      interface
// Writes the archive; false with a message on failure.
bool KafWriteArchive(const std::string& path, const std::vector<KafWriteFile>& files, const KafWriteOptions& options,
                     std::string* error);
// What the reader will deliver for a file (differs from the data only for
// the lossy ADPCM methods).
std::vector<uint8_t> KafExpectedContents(const KafWriteFile& file, const KafWriteOptions& options);
// Writes a ".bz" compressed loose file of `data`.
bool KafWriteBz(const std::string& path, const std::vector<uint8_t>& data, std::string* error);
// Reads the whole file at `path` into `data`; false when it cannot be opened.
bool KafReadFile(const std::string& path, std::vector<uint8_t>* data);

// The compressors, each producing what the matching decoder reads.
std::vector<uint8_t> KafHuffmanEncode(const uint8_t* data, size_t size, uint8_t type);
std::vector<uint8_t> KafImplode(const uint8_t* data, size_t size, bool codedLiterals, uint32_t dictBits);
// Encodes 16-bit little-endian samples; `decoded` gets what the decoder will
// produce. Empty when the size is not a whole number of sample frames.
std::vector<uint8_t> KafAdpcmEncode(const uint8_t* data, size_t size, uint32_t channels, std::vector<uint8_t>* decoded);
// One sector through the methods of `mask` (mask byte first); `decoded` gets
// the sector as the reader will decode it.
std::vector<uint8_t> KafCompressSector(const uint8_t* data, size_t size, uint8_t mask, uint8_t huffmanType,
                                       std::vector<uint8_t>* decoded);

#endif
