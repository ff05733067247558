#ifndef ARCHIVE_FILELAYER_H
#define ARCHIVE_FILELAYER_H

// Module state of the file layer shared by its source files. Not for other folders.

#include <cstdint>

#include "archive/QFile.h"

struct FILELAYERSTATE {
    char basePath[257];  // ends with '\' unless empty
    char dataPath[257];  // relative to the base path, ends with '\' unless empty
    uint32_t directAccess;
    bool checkDisk;        // s_bQFileCheckDisk
    bool hashInitialized;  // s_findFileHashInitialized
};

extern FILELAYERSTATE s_fileLayer;

// Stops the reader thread of asynchronous reads, if it runs.
void QFileStopReadThread();
// Empties the folder hash.
void QFileClearHash();

#endif
