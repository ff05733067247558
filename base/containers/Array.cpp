#include "base/containers/Array.h"

namespace QArrayInternal {

// Reports an index at or past the count; the report is recoverable.
void ReportIndex(const char* file, int line, uint32_t index, uint32_t count) {
    QErrDisplayErrorFmt(QERR_INDEX_RANGE, file, line, true, 1, "index (0x%08X), array size (0x%08X)", index, count);
}

// Reports a bounds failure of an array over fixed storage; recoverable.
void ReportBounds() { QErrDisplayError(QERR_INDEX_RANGE, "", -2, nullptr, true, 1); }

// Reports an array that cannot be sized in 32 bits as the heap reports an
// exhausted heap: a fatal report naming the array.
void ReportTooLarge(const char* file, int line) {
    QErrPrepareAppFatal(file, line);
    QErrDisplayAppFatal("Out of memory! Trying to allocate %u bytes.", 0xFFFFFFFFu);
}

}  // namespace QArrayInternal
