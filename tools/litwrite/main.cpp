// litwrite SOURCE OUT.lit: writes the light file a source text describes
// (see LitWriter.h).

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/ToolHelp.h"
#include "tools/litwrite/LitWriter.h"

// Runs the tool from arguments to file: LitParse turns the whole source text into a list of
// lights, and LitWriteFile stores what LitWrite makes of that list. Help is answered before the
// argument count is checked. The output is touched only once parsing has succeeded. Exit code 2
// means wrong usage, 1 a failed step.
int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "litwrite SOURCE OUT.lit",
                        "Writes a map light file (lights, tracks, fog and sky keys) from a source text.")) {
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: litwrite SOURCE OUT.lit\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "litwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<LitLight> lights;
    std::string error;
    if (!LitParse(text.str(), lights, error)) {
        std::fprintf(stderr, "litwrite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!LitWriteFile(argv[2], LitWrite(lights))) {
        std::fprintf(stderr, "litwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
