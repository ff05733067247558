#include "db/DBTable.h"

#include <cstdarg>
#include <cstring>

#include "base/Quarn.h"

namespace {

constexpr int kDBLineColumns = 50;
constexpr int kDBLineRowSize = 55;
constexpr int kDBLineStrings = 82;

const char s_emptyText[] = "";

// One conversion step: `count` like columns from the file row into the record.
struct ConvertOp {
    DBCOLKIND kind;
    uint32_t count;
    uint32_t fileOffset;
    uint32_t memOffset;
};

// Formats an error text into the caller's buffer.
void SetError(char* error, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void SetError(char* error, uint32_t size, const char* format, ...) {
    if (error == nullptr || size == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    QStrVPrintf(error, size, format, args);
    va_end(args);
}

// Builds the conversion steps of a record type; returns their number.
uint32_t BuildOps(const ClientDBDesc& desc, ConvertOp* ops, uint32_t maxOps) {
    uint32_t fileOff = 0;
    uint32_t memOff = 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < desc.numRuns && n < maxOps; ++i) {
        const DBColumnRun& run = desc.runs[i];
        memOff = DBAlignUp(memOff, DBColMemAlign(run.kind));
        // Adjacent 4-byte scalars convert alike whatever their kind: one step.
        const bool scalar = run.kind == DBCOL_INT || run.kind == DBCOL_FLAGS || run.kind == DBCOL_FLOAT;
        if (scalar && n > 0 && ops[n - 1].kind == DBCOL_INT && ops[n - 1].memOffset + 4 * ops[n - 1].count == memOff) {
            ops[n - 1].count += run.count;
        } else {
            ops[n++] = ConvertOp{scalar ? DBCOL_INT : run.kind, run.count, fileOff, memOff};
        }
        fileOff += DBColFileBytes(run.kind) * run.count;
        memOff += DBColMemBytes(run.kind) * run.count;
    }
    return n;
}

// Resolves one string offset; null when it lies outside the string block.
const char* ResolveString(uint32_t offset, const char* strings, uint32_t stringSize) {
    if (offset < stringSize) {
        return strings + offset;
    }
    // A file without texts still gives its string columns offset 0.
    if (stringSize == 0 && offset == 0) {
        return s_emptyText;
    }
    return nullptr;
}

// Converts one file row into a cleared record; false (with the error set) on
// a string offset outside the string block.
bool ConvertRow(const ClientDBDesc& desc, const ConvertOp* ops, uint32_t numOps, const uint8_t* row, uint8_t* rec,
                const char* strings, uint32_t stringSize, int32_t rowIndex, char* error, uint32_t errorSize) {
    std::memset(rec, 0, desc.memSize);
    for (uint32_t i = 0; i < numOps; ++i) {
        const ConvertOp& op = ops[i];
        const uint8_t* src = row + op.fileOffset;
        uint8_t* dst = rec + op.memOffset;
        switch (op.kind) {
            case DBCOL_BYTE: std::memcpy(dst, src, op.count); break;
            case DBCOL_INT:
            case DBCOL_FLAGS:
            case DBCOL_FLOAT:
                // Little-endian file values on a little-endian host (Bytes.h
                // asserts it): a run of 4-byte columns converts as one copy.
                std::memcpy(dst, src, 4 * op.count);
                break;
            case DBCOL_STRING:
            case DBCOL_LOCSTR: {
                const uint32_t texts = op.kind == DBCOL_STRING ? 1u : 8u;
                const uint32_t memStride = DBColMemBytes(op.kind);
                const uint32_t fileStride = DBColFileBytes(op.kind);
                for (uint32_t c = 0; c < op.count; ++c) {
                    const uint8_t* s = src + c * fileStride;
                    uint8_t* d = dst + c * memStride;
                    for (uint32_t t = 0; t < texts; ++t) {
                        uint32_t offset = QLoadU32(s + 4 * t);
                        const char* text = ResolveString(offset, strings, stringSize);
                        if (text == nullptr) {
                            SetError(error, errorSize,
                                     "%s has a string offset outside its string block "
                                     "(row %d, offset %u, block %u bytes)",
                                     desc.fileName, rowIndex, offset, stringSize);
                            return false;
                        }
                        std::memcpy(d + t * sizeof(const char*), &text, sizeof text);
                    }
                    if (op.kind == DBCOL_LOCSTR) {
                        QStoreU32(d + 8 * sizeof(const char*), QLoadU32(s + 32));
                    }
                }
                break;
            }
        }
    }
    return true;
}

}  // namespace

ClientDBMemorySource::ClientDBMemorySource(const void* data, uint32_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0), m_position(0) {}

// Copies up to `bytes` bytes from the current position and advances it.
uint32_t ClientDBMemorySource::Read(void* buffer, uint32_t bytes) {
    uint32_t left = m_size - m_position;
    uint32_t n = bytes < left ? bytes : left;
    if (n > 0) {
        std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
    }
    return n;
}

// Returns the image size.
uint64_t ClientDBMemorySource::Size() { return m_size; }

// Largest id for a table of `numRecords` rows: sparse ids are allowed, an id
// index of billions of entries is not.
int32_t ClientDBIdLimit(int32_t numRecords) {
    int64_t limit = 65536 + 64 * static_cast<int64_t>(numRecords < 0 ? 0 : numRecords);
    return limit > 0x00FFFFFF ? 0x00FFFFFF : static_cast<int32_t>(limit);
}

// Reads, checks and converts one table file; on DBLOAD_FAILED the error names
// the file and the table is left as it was.
DBLOADRESULT ClientDBLoadTable(const ClientDBDesc& desc, ClientDBSource& source, ClientDBTableData* table, char* error,
                               uint32_t errorSize, int* errorLine) {
    if (error != nullptr && errorSize > 0) {
        error[0] = '\0';
    }
    // The report lines of the loader's fatal errors: the row size and the
    // string table have their own, every other refusal shares the columns'.
    int unusedLine = 0;
    int& reportLine = errorLine != nullptr ? *errorLine : unusedLine;
    reportLine = kDBLineColumns;
    if (table->loaded) {
        SetError(error, errorSize, "Already loaded! Aborting to prevent memory leak!");
        return DBLOAD_FAILED;
    }

    uint8_t header[DB_HEADER_SIZE] = {};
    uint32_t got = source.Read(header, DB_HEADER_SIZE);
    if (got < 4 || QLoadU32(header) != DB_TABLE_MAGIC) {
        return DBLOAD_EMPTY;
    }
    if (got < DB_HEADER_SIZE) {
        SetError(error, errorSize, "%s has a truncated header", desc.fileName);
        return DBLOAD_FAILED;
    }
    const int32_t numRecords = QLoadI32(header + 4);
    const uint32_t numColumns = QLoadU32(header + 8);
    const uint32_t rowSize = QLoadU32(header + 12);
    const uint32_t stringSize = QLoadU32(header + 16);
    if (numRecords == 0) {
        return DBLOAD_EMPTY;
    }
    if (numRecords < 0) {
        SetError(error, errorSize, "%s has a negative record count (%d)", desc.fileName, numRecords);
        return DBLOAD_FAILED;
    }
    if (numColumns != desc.numColumns) {
        SetError(error, errorSize, "%s has wrong number of columns (found %i, expected %i)", desc.fileName,
                 static_cast<int>(numColumns), static_cast<int>(desc.numColumns));
        return DBLOAD_FAILED;
    }
    if (rowSize != desc.rowSize) {
        reportLine = kDBLineRowSize;
        SetError(error, errorSize, "%s has wrong row size (found %i, expected %i)", desc.fileName,
                 static_cast<int>(rowSize), static_cast<int>(desc.rowSize));
        return DBLOAD_FAILED;
    }

    // Sizes in 64 bits: a count times a size must not wrap, and the block
    // must fit one allocation.
    const uint64_t rowBytes = static_cast<uint64_t>(numRecords) * rowSize;
    const uint64_t recordBytes = static_cast<uint64_t>(numRecords) * desc.memSize;
    const uint64_t blockBytes = recordBytes + stringSize;
    if (blockBytes > 0x7FFFFFFFu) {
        SetError(error, errorSize, "%s is too large (%d rows, %u bytes of strings)", desc.fileName, numRecords,
                 stringSize);
        return DBLOAD_FAILED;
    }
    const uint64_t available = source.Size() > DB_HEADER_SIZE ? source.Size() - DB_HEADER_SIZE : 0;
    if (rowBytes > available) {
        char line[DB_ERROR_SIZE];
        QStrPrintf(line, sizeof line, "Error reading %s", desc.recordName);
        ConsoleWrite(line, DEFAULT_COLOR);
        // Rows cut short leave no string block to read after them; a table
        // without texts has none to miss and is refused for its rows.
        if (stringSize > 0) {
            reportLine = kDBLineStrings;
            SetError(error, errorSize, "%s: Cannot read string table", desc.fileName);
        } else {
            SetError(error, errorSize, "%s is cut short inside its rows (%d rows of %u bytes)", desc.fileName,
                     numRecords, rowSize);
        }
        return DBLOAD_FAILED;
    }
    // The string block follows the rows in the file: its claimed size is
    // checked against the file before anything is sized from it.
    if (stringSize > available - rowBytes) {
        reportLine = kDBLineStrings;
        SetError(error, errorSize, "%s: Cannot read string table", desc.fileName);
        return DBLOAD_FAILED;
    }

    uint8_t* block = static_cast<uint8_t*>(QMemAlloc(static_cast<uint32_t>(blockBytes), "ZynClientDB", 65, 0));
    char* strings = reinterpret_cast<char*>(block + recordBytes);
    // The raw rows go at the end of the record area; converting row r writes
    // only over raw rows up to r, since a record is never smaller than its row.
    uint8_t* raw = block + (recordBytes - rowBytes);
    if (source.Read(raw, static_cast<uint32_t>(rowBytes)) != rowBytes) {
        QMemFree(block, "ZynClientDB", 131, 0);
        char line[DB_ERROR_SIZE];
        QStrPrintf(line, sizeof line, "Error reading %s", desc.recordName);
        ConsoleWrite(line, DEFAULT_COLOR);
        SetError(error, errorSize, "%s: Cannot read its rows", desc.fileName);
        return DBLOAD_FAILED;
    }
    if (source.Read(strings, stringSize) != stringSize) {
        reportLine = kDBLineStrings;
        QMemFree(block, "ZynClientDB", 131, 0);
        SetError(error, errorSize, "%s: Cannot read string table", desc.fileName);
        return DBLOAD_FAILED;
    }
    if (stringSize > 0 && strings[stringSize - 1] != '\0') {
        reportLine = kDBLineStrings;
        QMemFree(block, "ZynClientDB", 131, 0);
        SetError(error, errorSize, "%s: string table does not end with a zero byte", desc.fileName);
        return DBLOAD_FAILED;
    }

    ConvertOp ops[DB_MAX_RUNS];
    const uint32_t numOps = BuildOps(desc, ops, DB_MAX_RUNS);
    const int32_t idLimit = ClientDBIdLimit(numRecords);
    int32_t maxID = 0;
    uint8_t rowBuffer[DB_MAX_ROW_SIZE];
    for (int32_t r = 0; r < numRecords; ++r) {
        std::memcpy(rowBuffer, raw + static_cast<uint64_t>(r) * rowSize, rowSize);
        uint8_t* rec = block + static_cast<uint64_t>(r) * desc.memSize;
        if (!ConvertRow(desc, ops, numOps, rowBuffer, rec, strings, stringSize, r, error, errorSize)) {
            QMemFree(block, "ZynClientDB", 131, 0);
            return DBLOAD_FAILED;
        }
        int32_t id = r;
        if (desc.idAssigned) {
            QStoreU32(rec + desc.idOffset, static_cast<uint32_t>(r));
        } else {
            id = QLoadI32(rec + desc.idOffset);
        }
        if (id < 0 || id > idLimit) {
            QMemFree(block, "ZynClientDB", 131, 0);
            SetError(error, errorSize, "%s has a record id out of range (row %d, id %d)", desc.fileName, r, id);
            return DBLOAD_FAILED;
        }
        if (id > maxID) {
            maxID = id;
        }
    }

    void** index = static_cast<void**>(QMemAlloc(
        static_cast<uint32_t>(sizeof(void*) * (static_cast<uint64_t>(maxID) + 1)), "ZynClientDB", 86, QMEM_ZERO));
    for (int32_t r = 0; r < numRecords; ++r) {
        uint8_t* rec = block + static_cast<uint64_t>(r) * desc.memSize;
        index[QLoadI32(rec + desc.idOffset)] = rec;
    }

    table->records = block;
    table->numRecords = numRecords;
    table->recordsById = index;
    table->maxID = maxID;
    table->loaded = 1;
    return DBLOAD_LOADED;
}

// Frees a loaded table's block and id index and resets it to empty.
void ClientDBFreeTable(ClientDBTableData* table) {
    if (table->records != nullptr) {
        QMemFree(table->records, "ZynClientDB", 131, 0);
    }
    if (table->recordsById != nullptr) {
        QMemFree(table->recordsById, "ZynClientDB", 132, 0);
    }
    *table = ClientDBTableData{};
}
