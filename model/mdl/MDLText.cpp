// The text form of model files. Model files in the keyword text form are
// read only where the client is built with its text reader; this client
// reads them through the binary form its tools write, so a text file is
// refused with a clear message instead of being half understood.

#include "base/Quarn.h"
#include "model/mdl/MDLReader.h"

int MDLTextRead(const char* text, uint32_t size, MDLDATA* data, CMDLStatus& status) {
    (void)text;
    (void)size;
    (void)data;
    status.Add(STATUS_FATAL, "Text model files are not supported.\n");
    return 0;
}
