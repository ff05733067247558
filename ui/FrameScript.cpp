// The script host: the one script state, its set-up and flush, runs of
// handlers, text and files, the error handler, global script functions and
// collection control.

#include <cstring>
#include <vector>

#include <lua.hpp>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "ui/FrameScriptHost.h"
#include "ui/FrameScriptInternal.h"
#include "ui/ScriptPool.h"

namespace {

// The host's module state.
struct FRAMESCRIPTSTATE {
    lua_State* context = nullptr;
    SCRIPTPOOL* pool = nullptr;
    int32_t errorHandlerRef = 0;
    std::vector<FrameScript_Object*> thisStack;
    uint32_t thisDepth = 0;
    char argName[5] = {'a', 'r', 'g', '0', 0};
    int keyRefs[FRAMESCRIPTKEY_COUNT] = {};
    // The running call: how deeply the host's protected calls nest, when the
    // outermost began (or the error handler's own run, while one runs), and
    // whether the outermost was stopped and that stop reported. The start is
    // read at every handler's run, on the coarse counter: a limit of seconds
    // needs no finer clock.
    uint32_t runDepth = 0;
    uint32_t runStart = 0;
    uint32_t runLimitMs = kFrameScriptRunLimitMs;
    bool stopping = false;
    bool stopReported = false;
    bool inErrorHandler = false;
    bool afterUnwind = false;  // the message handler runs after its call's unwind
};

FRAMESCRIPTSTATE s_host;

// Instructions between two checks of the collection threshold inside a run.
constexpr int kCollectHookCount = 1000;

void AssertContext(int line) {
    if (s_host.context == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript", line, "s_context", false, 1);
    }
}

// Pushes the overrun error, with the place of the function at LEVEL (0: a
// hook runs in the frame of the function it interrupts; 1: the script that
// called a function of the host's).
void PushStopMessage(lua_State* L, int level = 0) {
    luaL_where(L, level);
    lua_pushfstring(L, "script ran longer than %f seconds and was stopped", lua_Number(s_host.runLimitMs) / 1000);
    lua_concat(L, 2);
}

// Stops the running call with the overrun error (at LEVEL, as for
// PushStopMessage) once it has passed the limit or was stopped already.
void StopWhenOver(lua_State* L, int level) {
    if (s_host.runDepth != 0 && s_host.runLimitMs != 0 &&
        (s_host.stopping || OsGetAsyncTimeMsCoarse() - s_host.runStart > s_host.runLimitMs)) {
        s_host.stopping = true;
        PushStopMessage(L, level);
        lua_error(L);
    }
}

// Every kCollectHookCount instructions: the collection threshold, and the
// run limit. A call of the host's that runs past the limit (a loop that
// never ends, in a downloaded add-on) is stopped with a script error, and
// stays stopped: every nested call it goes on to make is stopped again,
// until the outermost returns, so a loop whose time goes to nested calls
// ends too.
void CollectHook(lua_State* L, lua_Debug* /*ar*/) {
    if (s_host.pool != nullptr) {
        ScriptPoolCheckCollect(L, s_host.pool);
    }
    StopWhenOver(L, 0);
}

// Pushes the value of a registry reference; nil for 0 and the negative codes.
void PushRef(lua_State* L, int ref) {
    if (ref > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    } else {
        lua_pushnil(L);
    }
}

// Runs the function below the top with no arguments and no results under the
// handler at `handler`; discards an error. True when it ran cleanly.
bool CallUnder(lua_State* L, int handler) {
    bool ok = FrameScript_PCall(L, 0, 0, handler) == 0;
    if (!ok) {
        lua_pop(L, 1);
    }
    return ok;
}

void SetArgGlobal(lua_State* L, uint32_t position) {
    FrameScript_SetGlobalKey(L, FRAMESCRIPTKEY_ARG1 + int(position) - 1);
}

void ClearArgs(lua_State* L, uint32_t count) {
    for (uint32_t i = 1; i <= count; ++i) {
        lua_pushnil(L);
        SetArgGlobal(L, i);
    }
}

void PushKey(lua_State* L, int key) { lua_rawgeti(L, LUA_REGISTRYINDEX, s_host.keyRefs[key]); }

void MakeKeys(lua_State* L) {
    static const char* const kNames[FRAMESCRIPTKEY_ARG1] = {"this", "event", "_ERRORMESSAGE"};
    for (int key = 0; key < FRAMESCRIPTKEY_COUNT; ++key) {
        if (key < FRAMESCRIPTKEY_ARG1) {
            lua_pushstring(L, kNames[key]);
        } else {
            s_host.argName[3] = char('1' + (key - FRAMESCRIPTKEY_ARG1));
            lua_pushstring(L, s_host.argName);
        }
        s_host.keyRefs[key] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

// Runs a compiled handler with the error handler as message handler.
void RunReference(lua_State* L, int function) {
    int top = lua_gettop(L);
    int handler = FrameScript_PushErrorHandler(L);
    PushRef(L, function);
    CallUnder(L, handler);
    lua_settop(L, top);
    FrameScript_CheckCollect();
}

void SetUp() {
    if (s_host.context != nullptr) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript", __LINE__, "!s_context", false, 1);
    }
    s_host.pool = ScriptPoolCreate();
    lua_State* L = lua_newstate(luaM_irealloc, s_host.pool);
    s_host.context = L;
    lua_gc(L, LUA_GCSTOP, 0);
    lua_sethook(L, CollectHook, LUA_MASKCOUNT, kCollectHookCount);
    // References 1 and 2 are never handed out: a held value is 3 or more.
    for (int reserved = 0; reserved < 2;) {
        lua_pushboolean(L, 1);
        if (luaL_ref(L, LUA_REGISTRYINDEX) <= 2) {
            ++reserved;
        }
    }
    MakeKeys(L);
    lua_newtable(L);
    lua_pushcfunction(L, FrameScript_ObjectIndex);
    lua_setfield(L, -2, "__index");
    lua_setfield(L, LUA_GLOBALSINDEX, "__framescript_meta");
    FrameScript_RegisterBaseFunctions(L);
    static const lua_CFunction kOpeners[] = {luaopen_string, luaopen_table, luaopen_math};
    for (lua_CFunction opener : kOpeners) {
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 0);
    }
    // No binary chunks can be made either.
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    FrameScript_RegisterStringFunctions(L);
    FrameScript_RegisterTableFunctions(L);
    void* buffer = nullptr;
    uint32_t size = 0;
    if (QFile::LoadFile("Interface\\FrameXML\\compat.lua", &buffer, &size, 0, nullptr) != 0) {
        int status = FrameScript_Load(L, static_cast<const char*>(buffer), size, "compat.lua");
        QFile::Unload(buffer);
        if (status == 0) {
            status = FrameScript_PCall(L, 0, 0, 0);
        }
        // The script is interface data a player can change: one that fails
        // (or never ends) is reported, and the state goes on without it.
        if (status != 0) {
            const char* message = lua_tostring(L, -1);
            ConsoleWriteA("Error executing compat script: %s", ERROR_COLOR, message != nullptr ? message : "");
            lua_pop(L, 1);
        }
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "_ERRORMESSAGE");
    s_host.errorHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
}

void TearDown() {
    lua_close(s_host.context);
    s_host.context = nullptr;
    ScriptPoolDestroy(s_host.pool);
    s_host.pool = nullptr;
    s_host.thisStack.clear();
    s_host.thisStack.shrink_to_fit();
    s_host.thisDepth = 0;
    s_host.errorHandlerRef = 0;
}

// Pushes the values the format takes, FRAMESCRIPT_MAXARGS at most: %d, %u
// and %f as numbers, %s as a string (nil for null); any other conversion
// takes nothing. Returns how many it pushed.
uint32_t PushArgValues(lua_State* L, const char* format, va_list args) {
    uint32_t count = 0;
    if (format == nullptr || !lua_checkstack(L, int(FRAMESCRIPT_MAXARGS))) {
        return 0;
    }
    for (const char* p = format; *p != '\0' && count < FRAMESCRIPT_MAXARGS; ++p) {
        if (p[0] != '%' || p[1] == '\0') {
            continue;
        }
        switch (p[1]) {
            case 'd': lua_pushnumber(L, va_arg(args, int32_t)); break;
            case 'u': lua_pushnumber(L, va_arg(args, uint32_t)); break;
            case 'f': lua_pushnumber(L, va_arg(args, double)); break;
            case 's': {
                const char* text = va_arg(args, const char*);
                if (text != nullptr) {
                    lua_pushstring(L, text);
                } else {
                    lua_pushnil(L);
                }
                break;
            }
            default: continue;
        }
        ++p;
        ++count;
    }
    return count;
}

// Sets arg1..argN to the values the format takes.
uint32_t SetArgsV(lua_State* L, const char* format, va_list args) {
    const uint32_t count = PushArgValues(L, format, args);
    const int first = lua_gettop(L) - int(count) + 1;
    for (uint32_t i = 0; i < count; ++i) {
        lua_pushvalue(L, first + int(i));
        SetArgGlobal(L, i + 1);
    }
    lua_pop(L, int(count));
    return count;
}

}  // namespace

/// Creates the script state; returns 1.
int FrameScript_Initialize() {
    SetUp();
    return 1;
}

/// Closes the state, if any, and creates a fresh one.
void FrameScript_Flush() {
    if (s_host.context == nullptr) {
        return;
    }
    TearDown();
    SetUp();
}

/// Closes the state; none is left.
void FrameScript_Destroy() {
    AssertContext(__LINE__);
    TearDown();
    FrameScript_DestroyEvents();
}

lua_State* FrameScript_GetContext() {
    AssertContext(__LINE__);
    return s_host.context;
}

bool FrameScript_HasContext() { return s_host.context != nullptr; }

SCRIPTPOOL* FrameScript_GetPool() { return s_host.pool; }

void FrameScript_CheckCollect() {
    if (s_host.context != nullptr) {
        ScriptPoolCheckCollect(s_host.context, s_host.pool);
    }
}

FRAMESCRIPTHOSTWORK::FRAMESCRIPTHOSTWORK() : m_pool(s_host.pool), m_saved(0) {
    if (m_pool != nullptr) {
        m_saved = m_pool->scriptRunning;
        m_pool->scriptRunning = 0;
    }
}

FRAMESCRIPTHOSTWORK::~FRAMESCRIPTHOSTWORK() {
    // A flush inside the scope made another pool; the new one starts uncapped.
    if (m_pool != nullptr && m_pool == s_host.pool) {
        m_pool->scriptRunning = m_saved;
    }
}

// The globals table has no metatable (scripts cannot reach it), so raw
// access is ordinary access.
void FrameScript_SetGlobalKey(lua_State* L, int key) {
    PushKey(L, key);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

void FrameScript_GetGlobalKey(lua_State* L, int key) {
    PushKey(L, key);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

namespace {

// The message handler of a protected call, with the error handler as its
// upvalue: runs it on the error (before the unwind, so that it sees the
// stack where the error happened) and gives its one result as the error
// value, nil when it is not a function, fails or may not run. It runs under
// the limit as well: on the outermost call's clock for an ordinary error,
// and on a clock of its own when it reports a stop, so that it can report it
// but cannot loop for good. A stop is raised inside the run-limit hook,
// where the language runs no hooks, so its report waits for the unwind
// (the error stays the value until then). The handler is not run again from
// within itself, and the repeats of a stop already reported reach none.
// A script's own code, or what its text compiles to, for the rest of a
// scope: the one place the state's memory cap applies. Both run protected,
// so a refusal is the language's memory error.
class ScriptCapped {
public:
    ScriptCapped() : m_pool(s_host.pool), m_saved(m_pool != nullptr ? m_pool->scriptRunning : 0) {
        if (m_pool != nullptr) {
            m_pool->scriptRunning = 1;
        }
    }
    ~ScriptCapped() {
        if (m_pool != nullptr && m_pool == s_host.pool) {
            m_pool->scriptRunning = m_saved;
        }
    }
    ScriptCapped(const ScriptCapped&) = delete;
    ScriptCapped& operator=(const ScriptCapped&) = delete;

private:
    SCRIPTPOOL* m_pool;
    int32_t m_saved;
};

int CappedCall(lua_State* L, int nargs, int nresults, int messageHandler) {
    ScriptCapped capped;
    return lua_pcall(L, nargs, nresults, messageHandler);
}

int RunErrorHandler(lua_State* L) {
    if (s_host.stopping && !s_host.stopReported && !s_host.afterUnwind) {
        lua_settop(L, 1);
        return 1;
    }
    const bool repeatedStop = s_host.stopping && s_host.stopReported;
    if (!lua_isfunction(L, lua_upvalueindex(1)) || s_host.inErrorHandler || repeatedStop) {
        lua_pushnil(L);
        return 1;
    }
    const bool reportsStop = s_host.stopping;
    const uint32_t outerStart = s_host.runStart;
    if (reportsStop) {
        s_host.runStart = OsGetAsyncTimeMsCoarse();
        s_host.stopping = false;
    }
    s_host.inErrorHandler = true;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    s_host.inErrorHandler = false;
    if (reportsStop) {
        s_host.runStart = outerStart;
        s_host.stopping = true;
        s_host.stopReported = true;
    }
    return 1;
}

}  // namespace

/// lua_pcall under the run limit, with the handler at `handler` (0: none)
/// as its message handler: after a failure the value on the stack is the
/// handler's result (see RunErrorHandler), or the error itself without a
/// handler. A memory error, which the language hands to no message handler,
/// reaches it too once the collector has freed what it can.
int FrameScript_PCall(lua_State* L, int nargs, int nresults, int handler) {
    FRAMESCRIPTHOSTWORK work;
    if (handler < 0 && handler > LUA_REGISTRYINDEX) {
        handler = lua_gettop(L) + handler + 1;
    }
    if (s_host.runDepth == 0) {
        s_host.runStart = OsGetAsyncTimeMsCoarse();
        s_host.stopping = false;
        s_host.stopReported = false;
    } else if (s_host.stopping) {
        // A call begun by a call that was stopped does not run.
        lua_pop(L, nargs + 1);
        PushStopMessage(L);
        return LUA_ERRRUN;
    }
    ++s_host.runDepth;
    int messageHandler = 0;
    if (handler != 0) {
        messageHandler = lua_gettop(L) - nargs;
        lua_pushvalue(L, handler);
        lua_pushcclosure(L, RunErrorHandler, 1);
        lua_insert(L, messageHandler);
    }
    int status = CappedCall(L, nargs, nresults, messageHandler);
    if (status == LUA_ERRMEM) {
        const char* message = lua_tostring(L, -1);
        ConsoleWriteA("Script error: %s", ERROR_COLOR, message != nullptr ? message : "not enough memory");
        if (s_host.pool != nullptr) {
            ScriptPoolCollect(L, s_host.pool);
        }
    }
    if (messageHandler != 0 && (status == LUA_ERRMEM || (status != 0 && s_host.stopping && !s_host.stopReported))) {
        const bool outer = s_host.afterUnwind;
        s_host.afterUnwind = true;
        lua_pushvalue(L, messageHandler);
        lua_insert(L, -2);
        if (CappedCall(L, 1, 1, 0) != 0) {
            lua_pop(L, 1);
            lua_pushnil(L);
        }
        s_host.afterUnwind = outer;
    }
    if (messageHandler != 0) {
        lua_remove(L, messageHandler);
    }
    if (--s_host.runDepth == 0) {
        s_host.stopping = false;
        s_host.stopReported = false;
    }
    return status;
}

void FrameScript_SetRunLimit(uint32_t milliseconds) { s_host.runLimitMs = milliseconds; }

void FrameScript_CheckRunLimit(lua_State* L) { StopWhenOver(L, 1); }

int FrameScript_PushErrorHandler(lua_State* L) {
    if (s_host.errorHandlerRef <= 0) {
        FrameScript_GetGlobalKey(L, FRAMESCRIPTKEY_ERRORMESSAGE);
        s_host.errorHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    PushRef(L, s_host.errorHandlerRef);
    return lua_gettop(L);
}

int FrameScript_Load(lua_State* L, const char* text, uint32_t length, const char* chunkName) {
    if (length > 0 && text[0] == LUA_SIGNATURE[0]) {
        lua_pushfstring(L, "%s: binary chunks are not accepted", chunkName);
        return LUA_ERRSYNTAX;
    }
    ScriptCapped capped;
    return luaL_loadbuffer(L, text, length, chunkName);
}

/// Runs a compiled handler with `this` bound to the object.
void FrameScript_Execute(int function, FrameScript_Object* objectTHIS) {
    AssertContext(__LINE__);
    FRAMESCRIPTHOSTWORK work;
    if (function == 0) {
        QErrPrepareAppFatal("FrameScript", __LINE__);
        QErrDisplayAppFatal("%s", "function");
        return;
    }
    if (objectTHIS == nullptr) {
        QErrPrepareAppFatal("FrameScript", __LINE__);
        QErrDisplayAppFatal("%s", "objectTHIS");
        return;
    }
    PushThisStack(objectTHIS);
    RunReference(s_host.context, function);
    PopThisStack();
}

/// Runs a compiled handler with the arguments the format takes as arg1...
void FrameScript_ExecuteV(int function, FrameScript_Object* objectTHIS, const char* args_fmt, va_list args) {
    AssertContext(__LINE__);
    FRAMESCRIPTHOSTWORK work;
    if (function == 0 || args_fmt == nullptr) {
        QErrPrepareAppFatal("FrameScript", __LINE__);
        QErrDisplayAppFatal("%s", function == 0 ? "function" : "args_fmt");
        return;
    }
    lua_State* L = s_host.context;
    const uint32_t assigned = SetArgsV(L, args_fmt, args);
    if (objectTHIS != nullptr) {
        PushThisStack(objectTHIS);
    }
    RunReference(L, function);
    if (objectTHIS != nullptr) {
        PopThisStack();
    }
    ClearArgs(L, assigned);
}

void FrameScript_Execute(int function, FrameScript_Object* objectTHIS, const char* args_fmt, ...) {
    va_list args;
    va_start(args, args_fmt);
    FrameScript_ExecuteV(function, objectTHIS, args_fmt, args);
    va_end(args);
}

/// Compiles and runs script text; errors go to the error handler.
int FrameScript_ExecuteBuffer(const char* script, uint32_t length, const char* chunkName) {
    AssertContext(__LINE__);
    FRAMESCRIPTHOSTWORK work;
    lua_State* L = s_host.context;
    int top = lua_gettop(L);
    int handler = FrameScript_PushErrorHandler(L);
    bool ok = false;
    if (FrameScript_Load(L, script, length, chunkName) != 0) {
        // The handler reports the compile error; it is its own message handler.
        lua_pushvalue(L, handler);
        lua_insert(L, -2);
        if (FrameScript_PCall(L, 1, 0, handler) != 0) {
            lua_pop(L, 1);
        }
    } else {
        ok = CallUnder(L, handler);
    }
    lua_settop(L, top);
    FrameScript_CheckCollect();
    return ok ? 1 : 0;
}

void FrameScript_Execute(const char* script, const char* chunkName) {
    FrameScript_ExecuteBuffer(script, QStrLen(script), chunkName);
}

/// Reads and runs a script file: 0 when it cannot be read (no report) or
/// failed, 1 when it ran cleanly.
int FrameScript_ExecuteFile(const char* path) {
    AssertContext(__LINE__);
    void* buffer = nullptr;
    uint32_t size = 0;
    if (QFile::LoadFile(path, &buffer, &size, 0, nullptr) == 0) {
        return 0;
    }
    int ok = FrameScript_ExecuteBuffer(static_cast<const char*>(buffer), size, path);
    QFile::Unload(buffer);
    return ok;
}

/// The registry reference of the compiled text, or -1 (nothing reported).
int FrameScript_CompileFunction(const char* script, const char* chunkName) {
    AssertContext(__LINE__);
    lua_State* L = s_host.context;
    if (FrameScript_Load(L, script, QStrLen(script), chunkName) != 0) {
        lua_pop(L, 1);
        return FRAMESCRIPT_NOCOMPILE;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void FrameScript_ReleaseFunction(int reference) {
    if (reference > 2 && s_host.context != nullptr) {
        luaL_unref(s_host.context, LUA_REGISTRYINDEX, reference);
    }
}

void FrameScript_RegisterFunction(const char* name, lua_CFunction function) {
    lua_State* L = FrameScript_GetContext();
    lua_pushcfunction(L, function);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

void FrameScript_UnregisterFunction(const char* name) {
    lua_State* L = FrameScript_GetContext();
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

/// A string or number global as text (valid until the next script call).
bool FrameScript_GetVariable(const char* name, const char** value) {
    lua_State* L = FrameScript_GetContext();
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    bool found = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER;
    if (found) {
        *value = lua_tostring(L, -1);
    }
    lua_pop(L, 1);
    return found;
}

/// Raises a script error whose message is the formatted text, taken literally.
void FrameScript_DisplayError(lua_State* L, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    QStrVPrintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lua_pushstring(L, buffer);
    lua_error(L);
    __builtin_unreachable();
}

/// A full collection now; collection stays enabled only with leaveEnabled.
void FrameScript_MemoryCleanup(int leaveEnabled) {
    lua_State* L = FrameScript_GetContext();
    s_host.pool->gcEnabled = 1;
    s_host.pool->threshold = 0;
    ScriptPoolCheckCollect(L, s_host.pool);
    if (leaveEnabled == 0) {
        s_host.pool->gcEnabled = 0;
    }
}

void lua_enablegc(lua_State* /*L*/) { s_host.pool->gcEnabled = 1; }

void lua_disablegc(lua_State* /*L*/) { s_host.pool->gcEnabled = 0; }

void FrameScript_GetPoolStats(FRAMESCRIPTPOOLSTATS& stats) {
    stats = FRAMESCRIPTPOOLSTATS();
    if (s_host.pool == nullptr) {
        return;
    }
    stats.bytesInUse = s_host.pool->bytesInUse;
    stats.threshold = s_host.pool->threshold;
    stats.collections = s_host.pool->collections;
    if (s_host.pool->pools != nullptr) {
        for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
            const MemPool& p = s_host.pool->pools[i];
            stats.chunks[i] = uint32_t(p.m_memchunks.size());
            for (const MemChunk* chunk : p.m_memchunks) {
                stats.freeBlocks[i] += uint32_t(chunk->freeCount);
            }
        }
    }
}

namespace {

// The binding "this" of PushThisStack and PopThisStack: the counting of
// RegisterScriptObject and UnregisterScriptObject without looking the name
// up. `key` is the stack index of the key "this", or 0 to fetch it.
void BindThis(lua_State* L, FrameScript_Object* object, int key = 0) {
    if (object->lua_registered > 0) {
        if (key != 0) {
            lua_pushvalue(L, key);
        } else {
            PushKey(L, FRAMESCRIPTKEY_THIS);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->lua_objectRef);
        lua_rawset(L, LUA_GLOBALSINDEX);
        ++object->lua_registered;
        return;
    }
    object->RegisterScriptObject("this");
}

void UnbindThis(lua_State* L, FrameScript_Object* object, bool clearGlobal) {
    if (object->lua_registered > 1) {
        --object->lua_registered;
        if (clearGlobal) {
            lua_pushnil(L);
            FrameScript_SetGlobalKey(L, FRAMESCRIPTKEY_THIS);
        }
        return;
    }
    object->UnregisterScriptObject("this");
}

}  // namespace

/// Binds `this` to the object; the object below loses the binding.
void PushThisStack(FrameScript_Object* object) {
    lua_State* L = s_host.context;
    if (s_host.thisDepth == s_host.thisStack.size()) {
        s_host.thisStack.push_back(nullptr);
    }
    if (s_host.thisDepth > 0) {
        UnbindThis(L, s_host.thisStack[s_host.thisDepth - 1], true);
    }
    s_host.thisStack[s_host.thisDepth] = object;
    BindThis(L, object);
    ++s_host.thisDepth;
}

/// Undoes the latest PushThisStack.
void PopThisStack() {
    lua_State* L = s_host.context;
    --s_host.thisDepth;
    UnbindThis(L, s_host.thisStack[s_host.thisDepth], true);
    if (s_host.thisDepth > 0) {
        BindThis(L, s_host.thisStack[s_host.thisDepth - 1]);
    }
}

// ---------------------------------------------------------------------------
// Events

namespace {

// The stack of an event's run, from its first slot: then the argument
// values, then the keys of their globals.
enum : int {
    kRunHandler = 0,
    kRunName,
    kRunKeyEvent,
    kRunKeyThis,
    kRunValues,
};

// Sets the global whose key is at `key` to the value at `value`.
void SetGlobalFrom(lua_State* L, int key, int value) {
    lua_pushvalue(L, key);
    lua_pushvalue(L, value);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

}  // namespace

bool FrameScript_BeginEvent(FRAMESCRIPTEVENTRUN& run, const char* name, const char* format, va_list* args) {
    lua_State* L = s_host.context;
    run = FRAMESCRIPTEVENTRUN();
    run.top = lua_gettop(L);
    // The run's slots, and what one handler's run pushes above them.
    if (!lua_checkstack(L, kRunValues + 2 * int(FRAMESCRIPT_MAXARGS) + 4)) {
        ConsoleWriteA("Script error: %s", ERROR_COLOR, "no stack left to send an event");
        return false;
    }
    FrameScript_PushErrorHandler(L);
    lua_pushstring(L, name);
    PushKey(L, FRAMESCRIPTKEY_EVENT);
    PushKey(L, FRAMESCRIPTKEY_THIS);
    if (args != nullptr) {
        va_list copy;
        va_copy(copy, *args);
        run.args = PushArgValues(L, format, copy);
        va_end(copy);
    }
    for (uint32_t i = 0; i < run.args; ++i) {
        PushKey(L, FRAMESCRIPTKEY_ARG1 + int(i));
    }
    return true;
}

void FrameScript_RunEventHandler(FRAMESCRIPTEVENTRUN& run, int function, FrameScript_Object* object) {
    lua_State* L = s_host.context;
    const int base = run.top + 1;
    const int values = base + kRunValues;
    const int keys = values + int(run.args);
    if (s_host.errorHandlerRef <= 0) {
        // None kept yet: every run looks for it again, as a single run does.
        FrameScript_PushErrorHandler(L);
        lua_replace(L, base + kRunHandler);
    }
    SetGlobalFrom(L, base + kRunKeyEvent, base + kRunName);
    for (int i = 0; i < int(run.args); ++i) {
        SetGlobalFrom(L, keys + i, values + i);
    }
    // The first handler takes a place on the this stack (the object below
    // loses the binding); the others take it over in turn.
    if (!run.ran) {
        PushThisStack(object);
        run.entry = s_host.thisDepth - 1;
        run.ran = true;
    } else {
        s_host.thisStack[run.entry] = object;
        BindThis(L, object, base + kRunKeyThis);
    }
    const int top = lua_gettop(L);
    PushRef(L, function);
    CallUnder(L, base + kRunHandler);
    lua_settop(L, top);
    FrameScript_CheckCollect();
    // No script runs before the next handler binds `this` again.
    UnbindThis(L, object, false);
}

void FrameScript_EndEvent(FRAMESCRIPTEVENTRUN& run) {
    lua_State* L = s_host.context;
    if (run.ran) {
        const int base = run.top + 1;
        const int keys = base + kRunValues + int(run.args);
        lua_pushnil(L);
        SetGlobalFrom(L, base + kRunKeyEvent, lua_gettop(L));
        for (int i = 0; i < int(run.args); ++i) {
            SetGlobalFrom(L, keys + i, lua_gettop(L));
        }
        SetGlobalFrom(L, base + kRunKeyThis, lua_gettop(L));
        s_host.thisDepth = run.entry;
        if (s_host.thisDepth > 0) {
            BindThis(L, s_host.thisStack[s_host.thisDepth - 1]);
        }
    }
    lua_settop(L, run.top);
}
