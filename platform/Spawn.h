#ifndef PLATFORM_SPAWN_H
#define PLATFORM_SPAWN_H

// Starting another program that outlives this one (the error reporter):
// posix_spawn with the program's absolute path and one argument, no shell,
// no search of PATH, default signal dispositions and an empty signal mask
// in the child. The child is never waited for.

//                      interface
// Starts `program` (an absolute path of an executable regular file) with
// `argument` as its only argument; true when it was started.
bool    PlatformSpawnDetached(const char* program, const char* argument);

#endif
