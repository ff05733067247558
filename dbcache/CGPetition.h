#ifndef DBCACHE_CGPETITION_H
#define DBCACHE_CGPETITION_H

// The petition record (a guild charter when bit 0 of value 0 is set). Wire
// form of the reply and of the purchase request: int32 id, u64 creator,
// title (at most 255 characters), text (at most 4095), eight int32, one
// int16, two int32, int32 string count, that many strings (at most 63
// characters each), u32 vendor value.

#include <cstdint>

#include "net/CDataStore.h"

constexpr uint32_t PETITION_MAX_STRINGS = 10;

class CGPetition {
public:
    static constexpr uint32_t kFileRecordSize = 5056;
    static constexpr uint32_t kFileVersion = 1;

    //                  interface
    // Writes the wire form; at most the record's 10 strings, whatever the
    // count holds.
    void Pack(CDataStore& msg) const;
    // Reads the wire form. The count is clamped to 0..10: strings beyond the
    // tenth are read past and dropped, so the fields after them still read.
    void Unpack(CDataStore& msg);
    bool IsGuildCharter() const { return (m_values[0] & 1) != 0; }
    uint32_t StringCount() const;

    int32_t m_petitionID;
    uint64_t m_creatorGUID;
    char m_title[256];
    char m_text[4096];
    int32_t m_values[8];
    int16_t m_value16;
    int32_t m_extraValues[2];
    char m_strings[PETITION_MAX_STRINGS][64];
    int32_t m_numStrings;
    uint32_t m_vendorValue;
};

#endif
