#ifndef TESTS_DB_DBTESTUTIL_H
#define TESTS_DB_DBTESTUTIL_H

// Shared helpers of the table tests: filling a client table from rows the
// test builds, through the same file image the table writer makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "tools/dbc/DBCImage.h"

// Frees TABLE and loads ROWS into it from their file image; the load must
// succeed. A table without rows stays empty.
template <class T>
void Reload(ZynClientDB<T>& table, const std::vector<T>& rows) {
    std::string error;
    ASSERT_TRUE(DBCReloadTable(table, rows, &error)) << error;
}

// A sound of one file in the "Sound" folder at full volume, heard to 40
// yards, with no provider preferences.
inline SoundEntriesRec PlainSoundEntry(int32_t id, const char* name, const char* file) {
    SoundEntriesRec entry{};
    entry.m_ID = id;
    entry.m_Name = name;
    entry.m_FileName[0] = file;
    entry.m_FolderName = "Sound";
    entry.m_Volume = 1.0f;
    entry.m_CutoffDistance = 40.0f;
    entry.m_SamplePreferencesID = -1;
    return entry;
}

// An area row with its parent area (0 for none) and its name in the first
// language.
inline AreaTableRec AreaRow(int32_t id, int32_t parent, const char* name) {
    AreaTableRec area{};
    area.m_ID = id;
    area.m_ParentAreaID = parent;
    area.m_AreaName.m_text[0] = name;
    return area;
}

#endif
