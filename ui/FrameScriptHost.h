#ifndef UI_FRAMESCRIPTHOST_H
#define UI_FRAMESCRIPTHOST_H

// The interface's script host: the one script state, its base functions,
// runs of compiled handlers, text and files with `this` bound to the object
// whose handler runs, script errors reported to the script-defined global
// _ERRORMESSAGE, global script functions, collection control, script objects
// with per-class method tables, script events and localised text.
//
// References into the script registry: 0 no handler, -1 a script that did not
// compile, -2 no reference; a reference that holds a value is 3 or more.
// Everything runs on the main thread.

#include <cstdarg>
#include <cstdint>

#include "base/Quarn.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

constexpr int FRAMESCRIPT_NOHANDLER = 0;
constexpr int FRAMESCRIPT_NOCOMPILE = -1;
constexpr int FRAMESCRIPT_NOREF = -2;
constexpr uint32_t FRAMESCRIPT_MAXARGS = 9;

enum FRAMESCRIPT_GENDER : int32_t {
    FRAMESCRIPT_GENDER_NONE = 0,
    FRAMESCRIPT_GENDER_MALE = 2,
    FRAMESCRIPT_GENDER_FEMALE = 3,
};

class FrameScript_Object;

// One row of a class's method array.
struct FrameScript_Method {
    const char* name;
    lua_CFunction method;
};

// One method of a class's method table: its name and the registry reference
// of its C function.
struct FrameScriptObject_Variable : TQHashObject<FrameScriptObject_Variable, HASHKEY_STR> {
    int32_t ref;
};
using FRAMESCRIPTMETHODTABLE = TQHashTable<FrameScriptObject_Variable, HASHKEY_STR>;

// Base of every object that scripts can see. To scripts the object is a table
// whose key 0 holds the object as a light userdata value and whose metatable
// (`__framescript_meta`) looks methods up through the object's class.
class FrameScript_Object {
public:
    //                  interface
    FrameScript_Object();
    virtual ~FrameScript_Object();
    virtual const char* GetName() const;
    virtual int LookupScriptMethod(lua_State* L, const char* name) = 0;

    void RegisterScriptObject(const char* name);
    void UnregisterScriptObject(const char* name);
    // Pushes the object's table, making it (without a binding) when it has
    // none; pushes nil while no state exists.
    void PushScriptObject(lua_State* L);

    int RegisterScriptEvent(const char* name);
    void UnregisterScriptEvent(const char* name);
    void UnregisterAllScriptEvents();

    static int LookupScriptMethod(lua_State* L, const char* name, const FRAMESCRIPTMETHODTABLE& table);
    // The `__index` function of every object table.
    static int LookupScriptMethod(lua_State* L);
    static void FillScriptMethodTable(const FrameScript_Method* rows, int count, FRAMESCRIPTMETHODTABLE& table);
    static void EmptyScriptMethodTable(FRAMESCRIPTMETHODTABLE& table);
    static void SetEventScript(int32_t& slot, const char* script, const char* chunkName);
    // The live object at the address, or null: a script can hold the value of
    // key 0 longer than the object lives.
    static FrameScript_Object* FindLive(const void* address);

    FrameScript_Object(const FrameScript_Object&) = delete;
    FrameScript_Object& operator=(const FrameScript_Object&) = delete;

    int32_t lua_registered = 0;  // global names bound to the table
    int32_t lua_objectRef = FRAMESCRIPT_NOREF;
    int32_t m_onEvent = FRAMESCRIPT_NOHANDLER;
};

//                      interface: the host
int FrameScript_Initialize();
void FrameScript_Flush();
void FrameScript_Destroy();
lua_State* FrameScript_GetContext();
bool FrameScript_HasContext();
void FrameScript_Execute(int function, FrameScript_Object* objectTHIS);
void FrameScript_ExecuteV(int function, FrameScript_Object* objectTHIS, const char* args_fmt, va_list args);
void FrameScript_Execute(int function, FrameScript_Object* objectTHIS, const char* args_fmt, ...);
void FrameScript_Execute(const char* script, const char* chunkName);
int FrameScript_ExecuteFile(const char* path);
// Runs script text as FrameScript_Execute does; 1 when it compiled and ran.
int FrameScript_ExecuteBuffer(const char* script, uint32_t length, const char* chunkName);
int FrameScript_CompileFunction(const char* script, const char* chunkName);
void FrameScript_ReleaseFunction(int reference);
void FrameScript_RegisterFunction(const char* name, lua_CFunction function);
void FrameScript_UnregisterFunction(const char* name);
// Every function of a table whose rows each name one function ({name,
// function}), registered as global script functions, or unregistered again.
template <typename Row, size_t N>
void FrameScript_RegisterFunctions(const Row (&rows)[N]) {
    for (const Row& row : rows) {
        const auto& [name, function] = row;
        FrameScript_RegisterFunction(name, function);
    }
}
template <typename Row, size_t N>
void FrameScript_UnregisterFunctions(const Row (&rows)[N]) {
    for (const Row& row : rows) {
        FrameScript_UnregisterFunction(row.name);
    }
}
bool FrameScript_GetVariable(const char* name, const char** value);
// Raises a script error from a C script function. The format is the
// program's own; script text goes in as an argument.
[[noreturn]] void FrameScript_DisplayError(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FrameScript_MemoryCleanup(int leaveEnabled);
void lua_enablegc(lua_State* L);
void lua_disablegc(lua_State* L);
void PushThisStack(FrameScript_Object* object);
void PopThisStack();

// The object of a method call: key 0 of the first argument, checked to be a
// live object of class T. Anything else raises a script error.
FrameScript_Object* FrameScript_GetObjectArg(lua_State* L);
template <class T>
T* FrameScript_GetObjectThis(lua_State* L);
// The arguments of a method past its object: `count` numbers from `first`,
// a string at `index` (a string value, not a number), text at `index` (a
// string, or a number the script reads as text), or exactly `count`
// arguments with the object; each raises the method's usage text as the
// script's whole error when it is not so.
void FrameScript_NeedNumbers(lua_State* L, int first, int count, const char* usage);
void FrameScript_NeedString(lua_State* L, int index, const char* usage);
void FrameScript_NeedText(lua_State* L, int index, const char* usage);
void FrameScript_NeedArgCount(lua_State* L, int count, const char* usage);
// The same checks raising as the language's own argument checks do
// (luaL_error): the usage text after the calling script's position,
// "chunk:line: ". FrameScript_UsageError raises it unconditionally.
[[noreturn]] void FrameScript_UsageError(lua_State* L, const char* usage);
void FrameScript_CheckNumbers(lua_State* L, int first, int count, const char* usage);
void FrameScript_CheckString(lua_State* L, int index, const char* usage);
void FrameScript_CheckText(lua_State* L, int index, const char* usage);
// A script's yes or no: 1, or nil. Returns the count pushed (1).
int FrameScript_PushFlag(lua_State* L, bool yes);
// A script number as a 1-based index into a list of `count`, truncated
// toward zero: false for NaN and for anything outside 1..count, which is no
// index at all (the caller answers nil, nothing or its usage error).
bool FrameScript_ToIndex(double value, uint32_t count, uint32_t* index);
// A script number as an integer in [minimum, maximum], truncated toward
// zero: false for NaN and for anything outside the range.
bool FrameScript_ToInteger(double value, int64_t minimum, int64_t maximum, int64_t* out);
// The same, saturating: a number beyond either end gives that end, and NaN
// gives `nan` (the caller's value for no number).
int64_t FrameScript_ToSaturated(double value, int64_t minimum, int64_t maximum, int64_t nan);

//                      interface: script events
void FrameScript_CreateEvents(const char* const* names, uint32_t count);
uint32_t FrameScript_GetEventCount();
void FrameScript_SignalEvent(uint32_t index);
void FrameScript_SignalEvent(uint32_t index, const char* format, ...);
// The same with the values of the format in a list (null: no arguments).
void FrameScript_SignalEventV(uint32_t index, const char* format, va_list* args);

//                      interface: localised text
int FrameScript_LoadTextTables(const char* path);
const char* FrameScript_GetText(const char* key, int ordinal, FRAMESCRIPT_GENDER gender);
int FrameScript_GetPluralIndex(int number);

//                      interface: the memory pool of the state
// Counts of the pool, for tests and the idle check.
struct FRAMESCRIPTPOOLSTATS {
    uint32_t bytesInUse;     // the language's count of requested bytes
    uint32_t threshold;      // the next collection's threshold
    uint32_t chunks[5];      // chunks per size class
    uint32_t freeBlocks[5];  // free blocks per size class
    uint32_t collections;    // full collections run since set-up
};
constexpr uint32_t FRAMESCRIPT_POOL_CLASSES = 5;
extern const uint32_t kFrameScriptBlockSizes[FRAMESCRIPT_POOL_CLASSES];
void FrameScript_GetPoolStats(FRAMESCRIPTPOOLSTATS& stats);

// ---------------------------------------------------------------------------

template <class T>
T* FrameScript_GetObjectThis(lua_State* L) {
    FrameScript_Object* object = FrameScript_GetObjectArg(L);
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) {
        FrameScript_DisplayError(L, "Method called on an object of another kind");
    }
    return typed;
}

#endif
