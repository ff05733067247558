#ifndef DB_DBTABLE_H
#define DB_DBTABLE_H

// The typed table: one object per record type holds every row of its file in
// one block (records, then the string block their texts point into) and an
// index by id. Tables load once at start-up and are read-only afterwards.
//
// Loading is one read of the header, one of all rows and one of the string
// block; the rows are converted in place into records. A file that breaks the
// format (column count, row size, counts, ids, string offsets, truncation)
// is refused with a message naming the file; through Load() that message is
// a fatal error, through LoadFromMemory() it is returned.

#include <cstdint>

#include "db/DBCatalogue.h"

// Result of a load.
enum DBLOADRESULT : uint32_t {
    DBLOAD_LOADED = 0,  // the table holds the file's rows
    DBLOAD_EMPTY = 1,   // wrong magic or no rows: the table stays empty and not loaded
    DBLOAD_FAILED = 2,  // malformed; the error text says why; the table is unchanged
};

// Where a table file's bytes come from.
class ClientDBSource {
public:
    virtual ~ClientDBSource() = default;
    // Reads up to `bytes` bytes at the current position; returns the count read.
    virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
    // Total size of the file in bytes.
    virtual uint64_t Size() = 0;
};

// A table file held in memory (tests, tools, files loaded whole).
class ClientDBMemorySource : public ClientDBSource {
public:
    ClientDBMemorySource(const void* data, uint32_t size);
    uint32_t Read(void* buffer, uint32_t bytes) override;
    uint64_t Size() override;

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position;
};

// The untyped state of one table.
struct ClientDBTableData {
    void* records = nullptr;  // numRecords records, then the string block
    int32_t numRecords = 0;
    void** recordsById = nullptr;  // maxID + 1 entries
    int32_t maxID = -1;
    uint32_t loaded = 0;
};

constexpr uint32_t DB_TABLE_MAGIC = 0x4342445Au;  // "ZDBC" as a little-endian word
constexpr uint32_t DB_HEADER_SIZE = 20;
constexpr uint32_t DB_ERROR_SIZE = 512;

//                      interface
// Loads a table of `desc` from `source` into an unloaded `table`. A refusal
// puts the line its fatal report names into `errorLine` when given.
DBLOADRESULT ClientDBLoadTable(const ClientDBDesc& desc, ClientDBSource& source, ClientDBTableData* table, char* error,
                               uint32_t errorSize, int* errorLine = nullptr);
// Loads the table's file through the file layer; every failure but a wrong
// magic or an empty file is fatal.
void ClientDBLoadFile(const ClientDBDesc& desc, ClientDBTableData* table);
// Frees a loaded table and leaves it in the constructed state.
void ClientDBFreeTable(ClientDBTableData* table);
// Largest id a table of `numRecords` rows may use (the id index stays bounded).
int32_t ClientDBIdLimit(int32_t numRecords);

template <class T>
class ZynClientDB {
public:
    //                  interface
    constexpr ZynClientDB() = default;
    ~ZynClientDB() {
        if (m_data.loaded) {
            Free();
        }
    }
    ZynClientDB(const ZynClientDB&) = delete;
    ZynClientDB& operator=(const ZynClientDB&) = delete;

    void Init() { m_data = ClientDBTableData{}; }
    void Load() { ClientDBLoadFile(ClientDBGetDesc(T::kTable), &m_data); }
    DBLOADRESULT LoadFromMemory(const void* data, uint32_t size, char* error, uint32_t errorSize);
    void Free() { ClientDBFreeTable(&m_data); }

    const T* GetRecord(int32_t id) const;
    const T* GetRecordByIndex(int32_t row) const;
    int32_t GetNumRecords() const { return m_data.numRecords; }
    int32_t GetMaxID() const { return m_data.maxID; }
    bool IsLoaded() const { return m_data.loaded != 0; }

private:
    ClientDBTableData m_data;
};

// ---------------------------------------------------------------------------

// Loads the table from a file image in memory.
template <class T>
DBLOADRESULT ZynClientDB<T>::LoadFromMemory(const void* data, uint32_t size, char* error, uint32_t errorSize) {
    ClientDBMemorySource source(data, size);
    return ClientDBLoadTable(ClientDBGetDesc(T::kTable), source, &m_data, error, errorSize);
}

// Returns the record with that id, or null outside 0..maxID or for a missing id.
template <class T>
const T* ZynClientDB<T>::GetRecord(int32_t id) const {
    if (id < 0 || id > m_data.maxID) {
        return nullptr;
    }
    return static_cast<const T*>(m_data.recordsById[id]);
}

// Returns the record of a 0-based row in file order, or null outside the table.
template <class T>
const T* ZynClientDB<T>::GetRecordByIndex(int32_t row) const {
    if (row < 0 || row >= m_data.numRecords) {
        return nullptr;
    }
    return static_cast<const T*>(m_data.records) + row;
}

#endif
