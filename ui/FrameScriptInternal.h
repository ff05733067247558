#ifndef UI_FRAMESCRIPTINTERNAL_H
#define UI_FRAMESCRIPTINTERNAL_H

// The script host's shared state (ui/ only).

#include <cstdint>

#include "ui/FrameScriptHost.h"

struct lua_State;
struct SCRIPTPOOL;

// Pushes the error handler (fetching _ERRORMESSAGE again while nothing usable
// is stored) and returns its stack index.
int         FrameScript_PushErrorHandler(lua_State* L);
// Compiles text (binary chunks refused); 0 on success with the chunk pushed,
// else nonzero with the message pushed.
int         FrameScript_Load(lua_State* L, const char* text, uint32_t length, const char* chunkName);
SCRIPTPOOL* FrameScript_GetPool();
// Runs the pending collection check of the pool.
void        FrameScript_CheckCollect();
// The base functions of the host (registered at set-up).
void        FrameScript_RegisterBaseFunctions(lua_State* L);
// The 5.0 table functions over the opened table library.
void        FrameScript_RegisterTableFunctions(lua_State* L);
// The object table's method lookup.
int         FrameScript_ObjectIndex(lua_State* L);
// Empties every event slot's subscriptions of an object (destruction).
void        FrameScript_DropEvents(FrameScript_Object* object);

#endif
