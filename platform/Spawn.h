#ifndef PLATFORM_SPAWN_H
#define PLATFORM_SPAWN_H

// The one way the client starts other programs (the error reporter, the
// desktop's URL opener, processes asked for by name): posix_spawn with an
// argument list, never a shell, default signal dispositions and an empty
// signal mask in the child. Children are not waited for; those that have
// ended are reaped at every later start, so none stays a zombie for long.

//                      interface
// Starts `program` with `arguments` (a null-terminated list of the
// arguments after the program name; null for none). An absolute path must
// name an executable regular file; with `searchPath`, a name without a '/'
// is looked up in PATH. True when the program was started.
bool PlatformSpawn(const char* program, const char* const* arguments, bool searchPath);
// PlatformSpawn of an absolute path with one argument.
bool PlatformSpawnDetached(const char* program, const char* argument);

#endif
