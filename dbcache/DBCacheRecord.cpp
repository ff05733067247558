// Owned string slots of the cache records.

#include "dbcache/DBCacheRecord.h"

#include "base/Quarn.h"

/// A copy the record owns.
char* DBCacheDupString(const char* text) { return QStrDupA(text, __FILE__, __LINE__); }

/// Frees the slot's string, if any.
void DBCacheFreeString(char*& slot) {
    if (slot != nullptr) {
        QMemFree(slot, __FILE__, __LINE__, 0);
        slot = nullptr;
    }
}

/// Takes over another slot's string.
void DBCacheMoveString(char*& to, char*& from) {
    if (&to == &from) {
        return;
    }
    DBCacheFreeString(to);
    to = from;
    from = nullptr;
}

/// The string and its terminator; an empty string for an empty slot.
void DBCachePutString(CDataStore& msg, const char* slot) { msg.PutString(slot != nullptr ? slot : ""); }
