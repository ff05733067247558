#ifndef DBCACHE_ITEMTEXTCACHE_H
#define DBCACHE_ITEMTEXTCACHE_H

// The item-text record: one free text of at most 1999 characters (an item's
// text or a mail body). Packed form: the text and its terminator.

#include <cstdint>

#include "net/CDataStore.h"

class ItemTextCache_C {
public:
    static constexpr uint32_t kFileRecordSize = 2000;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const { msg.PutString(m_text); }
    void Unpack(CDataStore& msg) { msg.GetString(m_text, sizeof(m_text)); }

    char m_text[2000];
};

#endif
