#include "db/DBChatChannels.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

// Returns the first row whose short name matches, ignoring case.
const ChatChannelsRec* ChatFindChannelByShortName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if (QStrCmpI(rec->m_ShortName.Get(), name) == 0) {
            return rec;
        }
    }
    return nullptr;
}
