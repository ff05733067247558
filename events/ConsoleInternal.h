#ifndef EVENTS_CONSOLEINTERNAL_H
#define EVENTS_CONSOLEINTERNAL_H

// Console helpers shared by the command and variable modules of events/.

#include <cstdint>

struct CONSOLECOMMAND;

//                      interface
CONSOLECOMMAND* ParseCommand(const char* commandLine, const char** command, const char** arguments);
int AddLineToExecFile(const char* line);
// True when a console command of that name (any letter case) exists.
bool ConsoleCommandExists(const char* command);
int s_CreatePathDirectories(const char* path);
// A whole file (client path) in a new QMemAlloc block with a terminating
// zero after its bytes; null when it cannot be read.
char* ConsoleLoadFile(const char* path, bool addTerminator, uint32_t* size);
// Writes a file through a temporary name renamed over the old one: -1 when
// the file cannot be created, 0 when writing failed (the old file stays),
// 1 when the new file is in place.
int ConsoleWriteFileReplacing(const char* path, const void* data, uint32_t size);

#endif
