// dbcwrite: writes every client database table from the compact text source.
//
//   dbcwrite SOURCE OUTDIR [--repeat N] [--repeat-table NAME=N]
//
// Files go to OUTDIR/DBFilesClient/<Name>.dbc. A table the source does not
// list gets one row of zeros with id 1. --repeat repeats the rows of every
// table not marked fixed N times (ids shifted), for sets of real size.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/dbc/DBCImage.h"
#include "tools/ToolHelp.h"


namespace {

// Writes a file whole; false on failure.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open leaves the stream in a failed state, in which the write does nothing, so this
    // one test covers both cases.
    return static_cast<bool>(out);
}

// "DBFilesClient\\Spell.dbc" -> "Spell.dbc".
std::string BaseName(const char* fileName) {
    // A name without a backslash is returned whole.
    const char* slash = std::strrchr(fileName, '\\');
    return slash ? slash + 1 : fileName;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "dbcwrite SOURCE OUTDIR [--repeat N] [--repeat-table NAME=N]",
                        "Writes the client database tables a table description holds.")) {
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: dbcwrite SOURCE OUTDIR [--repeat N] [--repeat-table NAME=N]\n");
        return 2;
    }
    uint32_t repeat = 1;
    std::map<std::string, uint32_t> tableRepeat;
    // Options are read as pairs of name and value after the two positional arguments; the loop
    // condition guarantees that argv[i + 1] is a value.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--repeat") {
            repeat = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (opt == "--repeat-table") {
            const std::string arg = argv[i + 1];
            const size_t eq = arg.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "dbcwrite: bad --repeat-table %s\n", argv[i + 1]);
                return 2;
            }
            // "Spell=5" is split into the key "Spell" and the count 5. Naming the same table again
            // replaces its count.
            tableRepeat[arg.substr(0, eq)] = static_cast<uint32_t>(std::strtoul(arg.c_str() + eq + 1, nullptr, 10));
        } else {
            std::fprintf(stderr, "dbcwrite: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dbcwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<DBCTableSource> tables;
    std::string error;
    if (!DBCParseSource(text.str(), &tables, &error)) {
        std::fprintf(stderr, "dbcwrite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[2]) / "DBFilesClient";
    std::filesystem::create_directories(dir);
    // The loop runs over the known tables rather than the parsed sections, so a table gets its
    // file whether or not the source mentions it.
    for (uint32_t t = 0; t < NUM_DBTABLES; ++t) {
        const ClientDBDesc& desc = ClientDBGetDesc(static_cast<DBTABLE>(t));
        DBCTableSource table;
        for (const DBCTableSource& s : tables) {
            // Sections are matched by the address of the descriptor, not by name. The search does
            // not stop at a hit, so with two sections for one table the later one is used.
            if (s.desc == &desc) {
                table = s;
            }
        }
        // A descriptor that is still null means that no section matched.
        if (table.desc == nullptr) {
            table.desc = &desc;
            // With assigned ids the file has no id column, so an empty line gives the row of
            // zeros; otherwise the first column is set to 1 as the id.
            table.rows.push_back(desc.idAssigned ? "" : "1");
        }
        std::string name = BaseName(desc.fileName);
        // The last four characters, ".dbc", are cut off to get the name that --repeat-table uses
        // as its key.
        std::string stem = name.substr(0, name.size() - 4);
        uint32_t times = table.fixed ? 1 : repeat;
        // A count given for one table wins over both --repeat and the fixed mark: with --repeat 10
        // --repeat-table Spell=3, Spell is repeated 3 times even if its section is fixed.
        if (tableRepeat.count(stem)) {
            times = tableRepeat[stem];
        }
        std::vector<uint8_t> image;
        // The reported line is the one kept for the whole section, not that of a single row.
        if (!DBCBuildTable(table, times, &image, &error)) {
            std::fprintf(stderr, "dbcwrite: %s (line %d): %s\n", argv[1], table.line, error.c_str());
            return 1;
        }
        // Tables are written one by one, so a failure here or above leaves the files of earlier
        // tables in place.
        if (!WriteFile(dir / name, image)) {
            std::fprintf(stderr, "dbcwrite: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
