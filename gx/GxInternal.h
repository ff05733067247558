#ifndef GX_GXINTERNAL_H
#define GX_GXINTERNAL_H

// Checks shared by the gx sources. A facade argument check is a fatal
// application error naming the check; should the report return, the call
// sets last error 87 and returns its failure value without touching the
// device. Device invariants are assertions.

#include "base/Quarn.h"

#define GX_APPCHECK(cond, text)                      \
    do {                                             \
        if (!(cond)) {                               \
            QErrPrepareAppFatal(__FILE__, __LINE__); \
            QErrDisplayAppFatal("%s", text);         \
            QErrSetLastError(QERR_INVALID_PARAM);    \
            return;                                  \
        }                                            \
    } while (0)

#define GX_APPCHECK_R(cond, text, fail)              \
    do {                                             \
        if (!(cond)) {                               \
            QErrPrepareAppFatal(__FILE__, __LINE__); \
            QErrDisplayAppFatal("%s", text);         \
            QErrSetLastError(QERR_INVALID_PARAM);    \
            return fail;                             \
        }                                            \
    } while (0)

// An assertion whose report carries the given text.
#define GX_ASSERT(cond, text) \
    ((cond) ? (void)0 : (void)QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, text, false, 1))

#endif
