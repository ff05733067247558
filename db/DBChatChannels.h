#ifndef DB_DBCHATCHANNELS_H
#define DB_DBCHATCHANNELS_H

// The lookup of a zone channel's row by its short name. The rules of the
// zone channels (names, joining, zone-attack warnings) and of text emotes are
// the chat code's own.

#include "db/DBRecords.h"

//                      interface
// First row whose short name equals `name` ignoring case, or null.
const ChatChannelsRec* ChatFindChannelByShortName(const char* name);

#endif
