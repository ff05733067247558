#ifndef APP_ERRORREPORT_H
#define APP_ERRORREPORT_H

// What the client adds to the base library's error reports: the header lines
// that describe the state of the game, and the launch of the error reporter
// with the report that was just written.
//
// The error reporter is a separate program named by the preferences value
// "ErrorReporter" (a string) of the key "Vaelmoor\Client": an absolute path
// of an executable. When the value is unset or not such a path, nothing is
// launched. It is read once at start-up, never on the crash path, and the
// reporter is started only for reports that end the process.

#include <cstdint>

//                      interface
// Fills `buffer` (size bytes) with the header lines; every line ends CR LF.
void ZynLogHeader(char* buffer, uint32_t size);
// Error handler: starts the reporter with the newest report; returns 1 so
// the report goes on to its alert.
int SendErrorLog(uint32_t code, const char* title, const char* file, int line, const char* message);
// Reads the reporter's path from the preferences (start-up).
void ErrorReporterLoadSetting();
// The reporter's path ("" when none is set).
const char* ErrorReporterPath();

#endif
