// zdbwrite SOURCE OUTDIR: writes every file of a cache-file source into
// OUTDIR.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/zdb/ZdbWriter.h"
#include "tools/ToolHelp.h"


int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "zdbwrite SOURCE OUTDIR", "Writes the cache files a cache description names.")) {
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: zdbwrite SOURCE OUTDIR\n");
        return 2;
    }
    // Binary mode leaves carriage returns in the text; the parser's word reading takes them for
    // white space.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zdbwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ZdbFile> files;
    std::string error;
    // The whole source is parsed before anything is written, so a syntax error leaves OUTDIR
    // untouched.
    if (!ZdbParseSource(text.str(), files, &error)) {
        std::fprintf(stderr, "zdbwrite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const ZdbFile& file : files) {
        // The name from the source is used as it stands, extension included, and OUTDIR must
        // already exist.
        std::string path = std::string(argv[2]) + "/" + file.name;
        if (!ZdbWriteFile(path, file)) {
            std::fprintf(stderr, "zdbwrite: cannot write %s\n", path.c_str());
            // Files written before the failing one are kept.
            return 1;
        }
    }
    return 0;
}
