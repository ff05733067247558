#ifndef TOOLS_MDLWRITE_MDLWRITER_H
#define TOOLS_MDLWRITE_MDLWRITER_H

// Writes model files. One logical model, held as parsed model data
// (MDLDATA), goes out as a binary model file (magic, chunks, every key-track
// encoding, compressed rotations, padded geosets) and as a keyword text file
// with CR LF line ends. The model comes from a compact line description (see
// MdlDescParse), so fixtures and the sample install are small sources.
//
// The writer numbers node objects in the order its binary file stores them
// (bones, lights, helpers, attachments, particle emitters of both kinds,
// events, hit-test shapes, ribbons) and gives every object its id, its
// pivot and its parent by name; the text file states the same ids.

#include <cstdint>
#include <string>
#include <vector>

#include "model/MDLTypes.h"

// Damaged variants of a binary file, for the readers' tests.
enum class MdlDamage {
    TruncatedHeader,  // the file ends inside the first chunk header
    ChunkPastEnd,     // the last chunk announces more bytes than the file has
    BadMagic,
};

//                      interface
// Parses a description into `model`; false with a message naming the line.
bool MdlDescParse(const std::string& text, MDLDATA* model, std::string* error);
std::vector<uint8_t> MdlWriteBinary(const MDLDATA& model);
std::string MdlWriteText(const MDLDATA& model);
// A chunk as the binary file holds it: tag, size, payload.
std::vector<uint8_t> MdlChunk(const char (&tag)[5], const std::vector<uint8_t>& payload);
std::vector<uint8_t> MdlDamageBinary(const std::vector<uint8_t>& file, MdlDamage damage);
// The 64-bit form of a unit rotation.
uint64_t MdlCompressQuat(const C4Quaternion& q);
bool MdlWriteFile(const std::string& path, const void* bytes, size_t size);
// A description written as a binary model file at `path`; false with a
// message when it does not parse or the file cannot be written.
bool MdlWriteDescBinary(const std::string& path, const std::string& description, std::string* error);

#endif
