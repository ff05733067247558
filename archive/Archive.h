#ifndef ARCHIVE_ARCHIVE_H
#define ARCHIVE_ARCHIVE_H

// The archive file system: every data file of the client is read through
// QFile (loose files, ".bz" files, KAF archives, zip files). Code outside
// archive/ includes this header only.

#include "archive/KafConstants.h"
#include "archive/KafFormat.h"
#include "archive/Comp.h"
#include "archive/Huffman.h"
#include "archive/IOUnits.h"
#include "archive/KafArchive.h"
#include "archive/ZipFile.h"
#include "archive/DiskPath.h"
#include "archive/QFile.h"

#endif
