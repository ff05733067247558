#ifndef APP_HARDWARE_H
#define APP_HARDWARE_H

// The video hardware table for the graphics layer's hardware detection: the
// table is a client database table and the graphics layer sits below the
// database layer, so the shell hands the graphics layer a provider that
// loads the table and gives its rows in the graphics layer's own form.

#include <cstdint>

#include "gx/Gx.h"

//                      interface
// The provider installed with GxHardwareSetVideoTable: on the first call
// loads "DBFilesClient\VideoHardware.dbc" unless the table is loaded (a
// missing or malformed file is fatal; a wrong magic or no rows gives false)
// and hands out its rows, row 0 first. The rows live until the process ends.
bool ClientVideoHardwareRows(const GxVideoHardwareRow** rows, uint32_t* count);

#endif
