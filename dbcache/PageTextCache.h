#ifndef DBCACHE_PAGETEXTCACHE_H
#define DBCACHE_PAGETEXTCACHE_H

// The page-text record: one page (at most 1023 characters) and the id of the
// page that follows (0 for the last). Packed form: the text, int32 next page.

#include <cstdint>

#include "net/CDataStore.h"

class PageTextCache {
public:
    static constexpr uint32_t kFileRecordSize = 1028;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    void Pack(CDataStore& msg) const;

    char m_text[1024];
    int32_t m_nextPage;
};

class PageTextCache_C : public PageTextCache {
public:
    //                  interface
    void Unpack(CDataStore& msg);
};

#endif
