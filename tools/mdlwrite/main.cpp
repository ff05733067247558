// mdlwrite DESCRIPTION [BINARY.mdx] [TEXT.mdl]: writes one model described
// in DESCRIPTION as a binary file, a text file, or both.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/mdlwrite/MdlWriter.h"
#include "tools/ToolHelp.h"


// Reads the whole description into memory, parses it once into a heap-allocated MDLDATA, then
// writes that same model to each output path in turn. A parse failure ends the run before any
// output is written, while a failed write only sets the status to 1 and the loop goes on to the
// next path. Missing arguments return 2.
int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "mdlwrite DESCRIPTION [out.mdx] [out.mdl]",
                        "Writes the binary and text model files a model description names.")) {
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: mdlwrite DESCRIPTION [out.mdx] [out.mdl]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mdlwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    MDLDATA* model = new MDLDATA;
    std::string error;
    if (!MdlDescParse(text.str(), model, &error)) {
        std::fprintf(stderr, "mdlwrite: %s: %s\n", argv[1], error.c_str());
        delete model;
        return 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::string path = argv[i];
        // The suffix alone picks the format: "a.mdl" goes out as text, while "a.mdx", "a.Mdl" and
        // a bare ".mdl" go out as binary. The length test must come first, because size() - 4
        // would wrap on a shorter path.
        bool isText = path.size() > 4 &&
                      (path.compare(path.size() - 4, 4, ".mdl") == 0 || path.compare(path.size() - 4, 4, ".MDL") == 0);
        bool ok;
        if (isText) {
            std::string out = MdlWriteText(*model);
            ok = MdlWriteFile(path, out.data(), out.size());
        } else {
            std::vector<uint8_t> out = MdlWriteBinary(*model);
            ok = MdlWriteFile(path, out.data(), out.size());
        }
        if (!ok) {
            std::fprintf(stderr, "mdlwrite: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    delete model;
    return status;
}
