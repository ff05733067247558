#ifndef DB_CLIENTDB_H
#define DB_CLIENTDB_H

// The client database tables: the table file format, the typed tables with
// their records, the start-up load and checks, and the rules other subsystems
// apply to the rows. Code outside db/ includes this header only.

#include "db/DBCatalogue.h"
#include "db/DBRecord.h"
#include "db/DBRecords.h"
#include "db/DBTable.h"
#include "db/DBClient.h"
#include "db/DBArea.h"
#include "db/DBCharSections.h"
#include "db/DBChatChannels.h"
#include "db/DBDisplay.h"
#include "db/DBFaction.h"
#include "db/DBNames.h"
#include "db/DBSkill.h"
#include "db/DBSocial.h"
#include "db/DBSound.h"
#include "db/DBSpellRules.h"
#include "db/DBSpellVisual.h"

#endif
