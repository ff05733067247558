#ifndef UI_FRAMESCRIPTINTERNAL_H
#define UI_FRAMESCRIPTINTERNAL_H

// The script host's shared state (ui/ only).

#include <cstdarg>
#include <cstdint>

#include "ui/FrameScriptHost.h"

struct lua_State;
struct SCRIPTPOOL;

// Globals the host writes on every run, kept as interned key strings in the
// registry so that a run does not intern their names again.
enum FRAMESCRIPTKEY : int {
    FRAMESCRIPTKEY_THIS = 0,
    FRAMESCRIPTKEY_EVENT,
    FRAMESCRIPTKEY_ERRORMESSAGE,
    FRAMESCRIPTKEY_ARG1,  // arg1 .. arg9 follow
    FRAMESCRIPTKEY_COUNT = FRAMESCRIPTKEY_ARG1 + 9,
};
// Sets the global of a key to the value on top of the stack (popped).
void FrameScript_SetGlobalKey(lua_State* L, int key);
// Pushes the value of the global of a key.
void FrameScript_GetGlobalKey(lua_State* L, int key);

// One event's run of its subscribers' handlers. What every handler is bound
// to is made once, when the run begins, and kept on the stack: the error
// handler, the event's name, the keys of `event`, `this` and the argument
// globals, and the argument values the format takes. Each handler then gets
// `event` and arg1..argN set again (a handler before it may have changed
// them), `this` bound to its object, and its run under the error handler;
// `this` is cleared once after the last, with `event` and the arguments.
// A run that cannot have its stack slots runs no handler (false, reported).
struct FRAMESCRIPTEVENTRUN {
    int top = 0;         // the stack's top before the run
    uint32_t args = 0;   // argument values kept
    uint32_t entry = 0;  // the run's place on the this stack, once a handler ran
    bool ran = false;    // a handler ran: the globals are cleared at the end
};
bool FrameScript_BeginEvent(FRAMESCRIPTEVENTRUN& run, const char* name, const char* format, va_list* args);
void FrameScript_RunEventHandler(FRAMESCRIPTEVENTRUN& run, int function, FrameScript_Object* object);
void FrameScript_EndEvent(FRAMESCRIPTEVENTRUN& run);

// The longest one call of the host may run before it is stopped with a
// script error: five seconds, however deeply handlers nest within it.
constexpr uint32_t kFrameScriptRunLimitMs = 5000;
// lua_pcall under the run limit; the error (a memory error too) reaches the
// handler once the call has unwound, and the handler runs under the limit.
// Only the call itself runs under the state's memory cap.
int FrameScript_PCall(lua_State* L, int nargs, int nresults, int handler);
// The host's own work for the rest of a scope (binding `this`, setting the
// argument globals, building the message handler): the state's memory cap
// refuses none of it, also when a script's function has called the host.
class FRAMESCRIPTHOSTWORK {
public:
    FRAMESCRIPTHOSTWORK();
    ~FRAMESCRIPTHOSTWORK();
    FRAMESCRIPTHOSTWORK(const FRAMESCRIPTHOSTWORK&) = delete;
    FRAMESCRIPTHOSTWORK& operator=(const FRAMESCRIPTHOSTWORK&) = delete;

private:
    SCRIPTPOOL* m_pool;
    int32_t m_saved;
};
// Another run limit (0 runs without one); tests shorten it.
void FrameScript_SetRunLimit(uint32_t milliseconds);
// Stops the running call with the run limit's script error once it has run
// past the limit: for the host's own functions whose loops a script sizes,
// where the instruction hook cannot reach.
void FrameScript_CheckRunLimit(lua_State* L);
// Pushes the error handler (fetching _ERRORMESSAGE again while nothing usable
// is stored) and returns its stack index.
int FrameScript_PushErrorHandler(lua_State* L);
// Compiles text (binary chunks refused); 0 on success with the chunk pushed,
// else nonzero with the message pushed.
int FrameScript_Load(lua_State* L, const char* text, uint32_t length, const char* chunkName);
SCRIPTPOOL* FrameScript_GetPool();
// Runs the pending collection check of the pool.
void FrameScript_CheckCollect();
// The base functions of the host (registered at set-up).
void FrameScript_RegisterBaseFunctions(lua_State* L);
// The 5.0 table functions over the opened table library.
void FrameScript_RegisterTableFunctions(lua_State* L);
// The pattern functions and the repeat of the string library, under the run
// limit and the memory cap.
void FrameScript_RegisterStringFunctions(lua_State* L);
// The object table's method lookup.
int FrameScript_ObjectIndex(lua_State* L);
// Empties the event table (the interface's shutdown).
void FrameScript_DestroyEvents();
// Empties every event slot's subscriptions of an object (destruction).
void FrameScript_DropEvents(FrameScript_Object* object);

#endif
