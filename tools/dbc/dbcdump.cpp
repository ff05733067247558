// dbcdump: prints a client database table file through the typed loader,
// one row a line, columns separated by commas, texts resolved and quoted.
//
//   dbcdump FILE [--as NAME]     NAME is the table (default: the file's name)

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/dbc/DBCImage.h"
#include "tools/ToolHelp.h"


namespace {

// Prints a text as a CSV field.
void PrintText(const char* text) {
    std::putchar('"');
    // A null text prints the same as an empty one, as two quotes.
    for (const char* p = text ? text : ""; *p; ++p) {
        // A quote inside the text is written twice, the CSV way of escaping it: a"b comes out as
        // "a""b".
        if (*p == '"') {
            std::putchar('"');
        }
        std::putchar(*p);
    }
    std::putchar('"');
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(
            argc, argv, "dbcdump FILE [--as NAME]",
            "Prints a client database table file, one row a line (NAME: the table, by default the file's name).")) {
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: dbcdump FILE [--as NAME]\n");
        return 2;
    }
    std::string name = argv[1];
    // Either kind of slash ends the directory part, so paths in both styles give the bare file
    // name.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    // The length test comes first so that the subtraction cannot wrap on a short name; a file
    // called just ".dbc" keeps its name. The comparison is case-sensitive.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dbc") == 0) {
        name.resize(name.size() - 4);
    }
    // The option is recognised only right after FILE. Its value replaces the derived name as it
    // stands, with no suffix removed.
    if (argc >= 4 && std::strcmp(argv[2], "--as") == 0) {
        name = argv[3];
    }
    // Descriptors are looked up by the client's path with a backslash, so "Spell" becomes
    // "DBFilesClient\Spell.dbc" whatever directory FILE is in.
    const std::string file = "DBFilesClient\\" + name + ".dbc";
    const ClientDBDesc* desc = ClientDBFindDesc(file.c_str());
    if (desc == nullptr) {
        std::fprintf(stderr, "dbcdump: no table named %s\n", name.c_str());
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dbcdump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string image = bytes.str();
    // The size is tested first, which keeps the four-byte read inside the image.
    if (image.size() < 4 || QLoadU32(reinterpret_cast<const uint8_t*>(image.data())) != DB_TABLE_MAGIC) {
        std::fprintf(stderr, "dbcdump: %s is not a table file\n", argv[1]);
        return 1;
    }
    ClientDBMemorySource source(image.data(), static_cast<uint32_t>(image.size()));
    ClientDBTableData table;
    char error[DB_ERROR_SIZE];
    DBLOADRESULT result = ClientDBLoadTable(*desc, source, &table, error, sizeof error);
    if (result == DBLOAD_FAILED) {
        std::fprintf(stderr, "dbcdump: %s\n", error);
        return 1;
    }
    for (int32_t r = 0; r < table.numRecords; ++r) {
        // Records are stepped by their size in memory, not by the row size in the file. The cast
        // makes the multiplication use size_t.
        const uint8_t* rec = static_cast<const uint8_t*>(table.records) + static_cast<size_t>(r) * desc->memSize;
        bool first = true;
        uint32_t mem = 0;
        for (uint32_t i = 0; i < desc->numRuns; ++i) {
            const DBColumnRun& run = desc->runs[i];
            // The offset is rebuilt the way the record is laid out: after three byte columns it is
            // 3, and a run that aligns to 4 then starts at 4. Leaving this out would shift every
            // later column.
            mem = DBAlignUp(mem, DBColMemAlign(run.kind));
            for (uint32_t c = 0; c < run.count; ++c) {
                const uint8_t* field = rec + mem + c * DBColMemBytes(run.kind);
                // A localized string prints as nine values: eight texts and then the 32-bit word
                // stored behind their pointers.
                const uint32_t values = run.kind == DBCOL_LOCSTR ? 9 : 1;
                for (uint32_t v = 0; v < values; ++v) {
                    if (!first) {
                        std::putchar(',');
                    }
                    first = false;
                    const char* text = nullptr;
                    switch (run.kind) {
                        case DBCOL_BYTE: std::printf("%u", *field); break;
                        case DBCOL_FLOAT: std::printf("%g", static_cast<double>(QLoadF32(field))); break;
                        case DBCOL_FLAGS: std::printf("0x%X", QLoadU32(field)); break;
                        case DBCOL_INT: std::printf("%d", QLoadI32(field)); break;
                        case DBCOL_STRING:
                            // The record holds a pointer to the text, so the pointer itself is
                            // copied out before printing.
                            std::memcpy(&text, field, sizeof text);
                            PrintText(text);
                            break;
                        case DBCOL_LOCSTR:
                            if (v < 8) {
                                std::memcpy(&text, field + v * sizeof(const char*), sizeof text);
                                PrintText(text);
                            } else {
                                std::printf("0x%X", QLoadU32(field + 8 * sizeof(const char*)));
                            }
                            break;
                    }
                }
            }
            mem += DBColMemBytes(run.kind) * run.count;
        }
        // An assigned id is not one of the column runs, so it is added as a last value.
        if (desc->idAssigned) {
            std::printf(",%d", QLoadI32(rec + desc->idOffset));
        }
        std::putchar('\n');
    }
    // The table is freed only after the last row, because the printed records belong to it.
    ClientDBFreeTable(&table);
    return 0;
}
