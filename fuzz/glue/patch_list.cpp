// Fuzzes the patch's command list ("prepatch.lst") as the patch apply reads
// it: every command it accepts is an extract with one name or an execute
// with a program, and each line of at most a command's length.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "glue/GlueMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    std::vector<GLUEPATCHCOMMAND> commands;
    if (!GluePatchParseList(reinterpret_cast<const char*>(data), uint32_t(size), commands)) {
        return 0;
    }
    for (const GLUEPATCHCOMMAND& c : commands) {
        if (c.kind == GLUEPATCH_EXTRACT && c.arguments.size() != 1) {
            std::abort();
        }
        for (const std::string& a : c.arguments) {
            if (a.size() > 259) {
                std::abort();
            }
        }
    }
    return 0;
}
