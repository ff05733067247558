#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/DBTable.h"

namespace {

// A table file opened through the file layer.
class ClientDBFileSource : public ClientDBSource {
public:
    explicit ClientDBFileSource(QFile* file) : m_file(file) {}

    // Reads synchronously at the file position.
    uint32_t Read(void* buffer, uint32_t bytes) override {
        if (bytes == 0) {
            return 0;
        }
        uint32_t got = 0;
        if (!QFile::Read(m_file, buffer, bytes, &got, nullptr, nullptr)) {
            return got < bytes ? got : 0;
        }
        return got;
    }

    // The size as the file layer reports it.
    uint64_t Size() override {
        uint32_t high = 0;
        uint32_t low = QFile::GetFileSize(m_file, &high);
        return (static_cast<uint64_t>(high) << 32) | low;
    }

private:
    QFile* m_file;
};

}  // namespace

// Opens the table's file, loads it and turns every refusal into a fatal
// error naming the file; a wrong magic or no rows leave the table empty.
void ClientDBLoadFile(const ClientDBDesc& desc, ClientDBTableData* table) {
    if (table->loaded) {
        QErrPrepareAppFatal("ZynClientDB", 26);
        QErrDisplayAppFatal("Already loaded! Aborting to prevent memory leak!");
        return;
    }
    QFile* file = nullptr;
    if (!QFile::Open(desc.fileName, &file) || file == nullptr) {
        QErrPrepareAppFatal("ZynClientDB", 32);
        QErrDisplayAppFatal("Unable to open %s", desc.fileName);
        return;
    }
    char error[DB_ERROR_SIZE];
    ClientDBFileSource source(file);
    int line = 0;
    DBLOADRESULT result = ClientDBLoadTable(desc, source, table, error, sizeof error, &line);
    QFile::Close(file);
    if (result == DBLOAD_FAILED) {
        QErrPrepareAppFatal("ZynClientDB", line);
        QErrDisplayAppFatal("%s", error);
    }
}
