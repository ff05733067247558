#ifndef DBCACHE_DBCACHERECORD_H
#define DBCACHE_DBCACHERECORD_H

// What the record types of the caches share: owned string slots and the
// rule every reader follows (strings read with a bound, copied when kept).
// A record type T offers Unpack(CDataStore&) (from a reply or a file, into a
// zero-filled record), Pack(CDataStore&) const (the same fields in the same
// order), kFileRecordSize and kFileVersion (the file header's figures), and
// move assignment; records that own strings free them when destroyed and
// when refilled.

#include <cstdint>

#include "net/CDataStore.h"

//                      interface
// A QStrDupA copy of the text.
char* DBCacheDupString(const char* text);
// Frees an owned string slot (null does nothing) and leaves it null.
void DBCacheFreeString(char*& slot);
// Moves an owned string slot: frees `to`, takes `from`, leaves `from` null.
void DBCacheMoveString(char*& to, char*& from);
// Writes an owned string slot whole with its terminator ("" for null).
void DBCachePutString(CDataStore& msg, const char* slot);

#endif
