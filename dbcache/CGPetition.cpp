// The petition record's wire form.

#include "dbcache/CGPetition.h"

/// The count clamped to 0..10.
uint32_t CGPetition::StringCount() const {
    if (m_numStrings < 0) {
        return 0;
    }
    return static_cast<uint32_t>(m_numStrings) < PETITION_MAX_STRINGS ? static_cast<uint32_t>(m_numStrings)
                                                                      : PETITION_MAX_STRINGS;
}

/// The wire form with the clamped count.
void CGPetition::Pack(CDataStore& msg) const {
    msg.Put(m_petitionID).Put(m_creatorGUID).PutString(m_title).PutString(m_text);
    for (int32_t v : m_values) {
        msg.Put(v);
    }
    msg.Put(m_value16).Put(m_extraValues[0]).Put(m_extraValues[1]);
    uint32_t count = StringCount();
    msg.Put(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        msg.PutString(m_strings[i]);
    }
    msg.Put(m_vendorValue);
}

/// Reads the wire form; extra strings are read into a scratch buffer.
void CGPetition::Unpack(CDataStore& msg) {
    msg.Get(m_petitionID).Get(m_creatorGUID).GetString(m_title, sizeof(m_title));
    msg.GetString(m_text, sizeof(m_text));
    for (int32_t& v : m_values) {
        msg.Get(v);
    }
    msg.Get(m_value16).Get(m_extraValues[0]).Get(m_extraValues[1]);
    int32_t wireCount = 0;
    msg.Get(wireCount);
    m_numStrings = wireCount;
    uint32_t kept = StringCount();
    m_numStrings = static_cast<int32_t>(kept);
    for (uint32_t i = 0; i < kept; ++i) {
        msg.GetString(m_strings[i], sizeof(m_strings[i]));
    }
    // Each string read takes at least one byte or overruns the message, so
    // the message's length bounds this loop whatever the count says.
    char scratch[64];
    for (int64_t i = kept; i < wireCount && !msg.IsOverrun(); ++i) {
        msg.GetString(scratch, sizeof(scratch));
    }
    msg.Get(m_vendorValue);
}
