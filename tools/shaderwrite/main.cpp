// shaderwrite SOURCE-DIR OUT-DIR: writes the pixel programs of SOURCE-DIR
// (*.fp) as OUT-DIR/Shaders/Pixel/*.zsd.

#include <cstdio>
#include <string>

#include "tools/shaderwrite/ShaderWriter.h"
#include "tools/ToolHelp.h"


int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "shaderwrite SOURCE-DIR OUT-DIR",
                        "Writes the shader program files from their sources.")) {
        return 0;
    }
    // Comes after the help check, since a call for help need not have both folders. Exit code 2
    // means wrong usage, 1 a failed run.
    if (argc != 3) {
        std::fprintf(stderr, "usage: shaderwrite SOURCE-DIR OUT-DIR\n");
        return 2;
    }
    std::string error;
    // Stops at the first failing source; files written before it stay in the output folder.
    if (!ShaderWriteAll(argv[1], argv[2], error)) {
        std::fprintf(stderr, "shaderwrite: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
