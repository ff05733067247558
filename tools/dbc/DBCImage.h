#ifndef TOOLS_DBC_DBCIMAGE_H
#define TOOLS_DBC_DBCIMAGE_H

// Building table file images: from typed records (tests) and from the compact
// text source of the sample data (the table writer). A source holds sections
//
//   [Resistances fixed]      rows of one table follow, one per line ("fixed":
//                            the rows are never repeated for large sets)
//   0 0x1 0 "Physical"       values in column order; a localized string takes
//                            "text" (slot 0) or {"slot 0" "slot 1" ...}
//   #57 6 0 0                "#N" continues at file column N; a line that
//                            starts with it goes on with the row above
//
// Columns not given are 0 or the empty text. "//" starts a comment. Within
// quotes \" and \\ stand for themselves; other backslashes are literal.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"

// Rows of file columns and a string block with shared texts.
class DBCImageBuilder {
public:
    explicit DBCImageBuilder(const ClientDBDesc& desc);
    // Starts a new row of zero columns.
    void BeginRow();
    // Sets a 4-byte column (1-based file column) of the current row.
    void SetU32(uint32_t column, uint32_t value);
    void SetByte(uint32_t column, uint8_t value);
    void SetString(uint32_t column, const char* text);
    // The file image: header, rows, string block.
    std::vector<uint8_t> Finish() const;

private:
    uint32_t FileOffset(uint32_t column) const;
    uint32_t AddString(const char* text);

    const ClientDBDesc& m_desc;
    std::vector<uint8_t> m_rows;
    std::string m_strings;
    std::map<std::string, uint32_t> m_offsets;
    uint32_t m_numRows = 0;
};

// Image of `count` in-memory records of `desc` (null texts are empty).
std::vector<uint8_t> DBCImageFromRecords(const ClientDBDesc& desc, const void* records, uint32_t count);

template <class T>
std::vector<uint8_t> DBCImageOf(const std::vector<T>& records) {
    return DBCImageFromRecords(ClientDBGetDesc(T::kTable), records.data(), static_cast<uint32_t>(records.size()));
}

// Frees `table` and loads `rows` into it from their file image; false, with
// the loader's reason in `error`, when the image does not load. A table
// without rows stays empty (an image of no rows is not a loadable table).
template <class T>
bool DBCReloadTable(ZynClientDB<T>& table, const std::vector<T>& rows, std::string* error = nullptr) {
    table.Free();
    if (rows.empty()) {
        return true;
    }
    const std::vector<uint8_t> image = DBCImageOf(rows);
    char reason[DB_ERROR_SIZE] = {};
    if (table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), reason, sizeof reason) ==
        DBLOAD_LOADED) {
        return true;
    }
    if (error) {
        *error = reason;
    }
    return false;
}

// One parsed table section of a text source.
struct DBCTableSource {
    const ClientDBDesc* desc = nullptr;
    std::vector<std::string> rows;  // the row lines, unparsed
    int line = 0;
    bool fixed = false;  // "[Name fixed]": never repeated
};

// Splits a text source into table sections; false with `error` on a bad header.
bool DBCParseSource(const std::string& text, std::vector<DBCTableSource>* tables, std::string* error);
// Builds one table's image, each row repeated `repeat` times (copies shift
// the ids of tables with ids in the file by the largest id + 1).
bool DBCBuildTable(const DBCTableSource& table, uint32_t repeat, std::vector<uint8_t>* image, std::string* error);

#endif
