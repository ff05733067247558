#ifndef ARCHIVE_COMP_H
#define ARCHIVE_COMP_H

// Decompression of archive sectors. A sector of a multi-method file starts
// with a method mask; QCompDecompress2 undoes the named methods in the order
// bzip2, implode, zlib, Huffman, ADPCM stereo, ADPCM mono, alternating between
// the destination and one intermediate buffer. Also the two zlib wrappers of
// the base library. Every method has the form (destination, in-out size,
// source, source size, archive name for reports) and leaves the number of
// bytes it produced in the size.
//
// Sources may be read up to 4 bytes past their end by the bit readers'
// look-ahead only in the sense that buffers handed over carry that room; the
// readers themselves never load past the end.

#include <cstdint>

// Method mask bits of a compressed sector.
enum : uint8_t {
    QCOMP_HUFFMAN = 0x01,
    QCOMP_ZLIB = 0x02,
    QCOMP_PKWARE = 0x08,
    QCOMP_BZIP2 = 0x10,
    QCOMP_ADPCM_MONO = 0x40,
    QCOMP_ADPCM_STEREO = 0x80,
    QCOMP_KNOWN = 0xDB,  // every bit of the method table
};

// Room a compressed source keeps after its last byte.
constexpr uint32_t QCOMP_SOURCE_SLACK = 4;

// Results of blast (the implode decoder).
enum : int {
    BLAST_OK = 0,
    BLAST_OUTPUT_STOP = 1,   // the output callback refused
    BLAST_INPUT_END = 2,     // the input ended early
    BLAST_BAD_LITERAL = -1,  // literal-mode byte not 0 or 1
    BLAST_BAD_DICT = -2,     // dictionary byte not 4, 5 or 6
    BLAST_DIST_FAR = -3,     // a copy reaches before the first byte
    BLAST_BAD_CODE = -4,     // no symbol within 13 bits
};

// Input callback: points *buffer at the next chunk and returns its length
// (0: no more input). Output callback: takes `length` bytes; nonzero stops.
using BLAST_IN = uint32_t (*)(void* how, const uint8_t** buffer);
using BLAST_OUT = int (*)(void* how, const uint8_t* buffer, uint32_t length);

using QCOMPMETHOD = int (*)(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                            const char* archivename);

//                      interface
int QCompDecompress2(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename);
// A buffer of at least `size` bytes (plus the look-ahead room); *shared is 1
// for the module's shared buffer, 0 for a private one. Give it back with
// s_FreeDecompressBuffer.
void* s_AllocDecompressBuffer(uint32_t size, int* shared);
void s_FreeDecompressBuffer(void* buffer, int shared);

int ImaAdpcmMonoDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                           const char* archivename);
int ImaAdpcmStereoDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize,
                             const char* archivename);
uint32_t ImaAdpcmDecompress(void* dest, uint32_t destsize, const void* source, uint32_t sourcesize, uint32_t channels);
int HuffmanDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename);
int ZlibDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename);
int PkwareDecompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename);
int Bzip2Decompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, const char* archivename);
int zlib_uncompress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize);
int zlib_compress(void* dest, uint32_t* destsize, const void* source, uint32_t sourcesize, int level);
int blast(BLAST_IN infun, void* inhow, BLAST_OUT outfun, void* outhow);

// The standard IMA ADPCM step sizes (89 entries) and this format's index
// adjustment by the low five bits of a code byte.
extern const int32_t g_imaStepTable[89];
extern const int32_t g_imaIndexAdjust[32];

// The implode code tables in their compact form (run length in the high four
// bits, code length in the low four) and the length symbols' bases and extra bits.
extern const uint8_t g_implodeLiteralLengths[98];
extern const uint8_t g_implodeLengthLengths[6];
extern const uint8_t g_implodeDistanceLengths[7];
extern const uint16_t g_implodeLengthBase[16];
extern const uint8_t g_implodeLengthExtra[16];

// Reports corrupt archive data (code 0x85100083, the name as the source
// file, line -4). Ends the program, except in fuzzing builds, where the
// caller goes on with its failure result.
void QCompReportCorrupt(const char* name, const char* text);

#endif
