#ifndef ARCHIVE_ZIPFILE_H
#define ARCHIVE_ZIPFILE_H

// Standard zip files used as archives: one disk, entries stored or deflated,
// names under 256 bytes. The central directory is read once at open; the
// entries of every open zip archive live in one table keyed by name without
// case (names use backslashes), and the archive opened first wins a lookup.
// No locks: the file layer serialises reads of one entry with its lock.


#include <cstdio>
#include <cstdint>

#include "base/Quarn.h"

constexpr uint32_t ZIPFILE_MAX_PATH = 256;
constexpr uint32_t DEFLATED = 8;

struct ZipFileArchive : TQLinkedNode<ZipFileArchive> {
    FILE* file = nullptr;
    char name[256] = {};
    uint32_t openFileCount = 0;
};

struct ZipFileDirEntry : TQHashObject<ZipFileDirEntry, HASHKEY_CONSTSTRI> {
    ZipFileArchive* archive;
    char name[ZIPFILE_MAX_PATH];
    uint32_t dataOffset;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t compressionMethod;
};

// FCB flags.
enum : uint32_t {
    ZIPFCB_FAILED = 1,      // every later read or seek fails
    ZIPFCB_NEED_INPUT = 2,  // the decompressor wants more input
    ZIPFCB_STREAM = 4,      // the decompressor is initialised
};

struct ZipFileFCB {
    ZipFileDirEntry* dirEntry;
    uint32_t flags;
    uint32_t position;
    uint32_t consumed;
    uint32_t produced;
    // The entry's inflate stream, in room kept here so that this header
    // need not bring in the compression library's (ZipFile.cpp checks the fit).
    alignas(16) unsigned char streamRoom[128];
    uint8_t input[4096];
};

using ZIPFILELISTCALLBACK = int (*)(const char* name, void* param);

//                      interface
ZipFileArchive* ZipFileOpenArchive(const char* path);
void ZipFileCloseArchive(unsigned long archive);
ZipFileFCB* ZipFileOpenFile(const char* name, unsigned long archive);
int ZipFileReadFile(ZipFileFCB* fcb, void* buffer, uint32_t bytes, uint32_t* bytesRead);
int ZipFileSetFilePointer(ZipFileFCB* fcb, int32_t offset, int32_t origin);
uint32_t ZipFileGetFilePointer(ZipFileFCB* fcb);
uint32_t ZipFileGetFileSize(ZipFileFCB* fcb);
void ZipFileCloseFile(ZipFileFCB* fcb);
int ZipFileFileExists(const char* name);
int ZipFileList(unsigned long archive, ZIPFILELISTCALLBACK callback, void* param);
int GetDirEntry(const char* name, ZipFileDirEntry** entry);

#endif
