#ifndef ARCHIVE_DISKPATH_H
#define ARCHIVE_DISKPATH_H

// The one road from a game path to a disk path. Game paths use backslashes
// and ignore case; the disk here is case-sensitive. QFileNativePath turns
// backslashes into slashes, drops "." components and doubled slashes (the
// base library's OsFileConvertSlashes), and
// when the path does not exist as written corrects the case of each
// component against the folder listing. Every disk open by a game path goes
// through it.

#include <sys/stat.h>

#include <cstdint>

//                      interface
// In place: '/' becomes '\', so that a disk or zip name reads as a game name.
void QFileToBackslashes(char* path);
// In place: corrects the letter case of each component from `component` on
// that does not exist as written, against its folder's entries.
void convert_case(char* path, char* component);
// Normalises `path` into `out` (size bytes) and finds it on disk; true when
// it exists (its stat in *st when given).
bool QFileNativePath(const char* path, char* out, uint32_t size, struct stat* st);
// True when the path exists as a regular file (normalised path in `out`).
bool QFileNativeRegular(const char* path, char* out, uint32_t size);
// A relative name that stays inside the folder it is looked up in: no
// leading separator, no drive prefix, no ".." component, no control
// character. Names from data that fail this never reach the disk.
bool QFileNameIsSafe(const char* name);
// True when a name (not null) holds a ".." component or a control
// character, whatever its start.
bool QFileNameLeavesFolder(const char* name);

#endif
