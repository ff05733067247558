// Fuzzes text model files through the text reader into parsed model data.

#include <cstdint>

#include "model/MDLTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    static bool s_ready = (MDLFileInitialize(), true);
    (void)s_ready;
    auto* record = new MDLDATA;
    CStatus status;
    MDLFileReadMemory(data, uint32_t(size), 1, record, &status);
    delete record;
    return 0;
}
