// Script objects (a table with the object at key 0 and the shared metatable),
// per-class method tables, handler scripts stored in objects, script events
// and localised text.

#include <cstring>
#include <unordered_set>
#include <vector>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/FrameScriptHost.h"
#include "ui/FrameScriptInternal.h"

namespace {

// Every live script object, so that a value of key 0 a script kept after its
// object died is refused.
std::unordered_set<const void*>& LiveObjects() {
    static std::unordered_set<const void*> s_live;
    return s_live;
}

// One slot of the event table. Walks in progress keep their cursor here, so
// that subscriptions removed during a firing shift the cursor with them.
struct EVENTSLOT {
    char* name = nullptr;
    std::vector<FrameScript_Object*> list;
    std::vector<uint32_t*> cursors;
};

// At namespace scope, made as the program loads: statics end in the reverse
// order of their start, so the table outlives a script shutdown registered
// at exit, which frees its names (a table made at first use would end first).
std::vector<EVENTSLOT> s_events;

std::vector<EVENTSLOT>& Events() { return s_events; }

void RemoveAt(EVENTSLOT& slot, uint32_t index) {
    slot.list.erase(slot.list.begin() + index);
    for (uint32_t* cursor : slot.cursors) {
        if (index < *cursor) {
            --*cursor;
        }
    }
}

bool RemoveFirst(EVENTSLOT& slot, const FrameScript_Object* object) {
    for (uint32_t i = 0; i < slot.list.size(); ++i) {
        if (slot.list[i] == object) {
            RemoveAt(slot, i);
            return true;
        }
    }
    return false;
}

void FreeEvents() {
    for (EVENTSLOT& slot : Events()) {
        if (!slot.list.empty()) {
            QErrDisplayError(QERR_ASSERTION, "FrameScript", __LINE__, "list.IsEmpty()", false, 1);
        }
        if (slot.name != nullptr) {
            QFREE(slot.name);
        }
    }
    Events().clear();
}


void AssertSlot(uint32_t index) {
    if (index >= Events().size()) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript", __LINE__, "index < s_scriptEvents.Count()", false, 1);
    }
    if (Events()[index].name == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript", __LINE__, "s_scriptEvents[index].name", false, 1);
    }
}

// Delivers a slot to every subscriber with a handler; `args` (may be null)
// is read once, for all of them.
void Deliver(uint32_t index, const char* format, va_list* args) {
    AssertSlot(index);
    FRAMESCRIPTHOSTWORK work;
    EVENTSLOT& slot = Events()[index];
    uint32_t cursor = 0;
    slot.cursors.push_back(&cursor);
    FRAMESCRIPTEVENTRUN run;
    const bool ready = FrameScript_BeginEvent(run, slot.name, format, args);
    // A handler may subscribe objects to any slot, which can move the
    // slots' lists: the list is read again after every handler.
    while (ready && cursor < Events()[index].list.size()) {
        FrameScript_Object* object = Events()[index].list[cursor];
        ++cursor;
        if (object->m_onEvent != FRAMESCRIPT_NOHANDLER) {
            FrameScript_RunEventHandler(run, object->m_onEvent, object);
        }
    }
    FrameScript_EndEvent(run);
    std::vector<uint32_t*>& cursors = Events()[index].cursors;
    for (size_t i = cursors.size(); i-- > 0;) {
        if (cursors[i] == &cursor) {
            cursors.erase(cursors.begin() + long(i));
            break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Objects

FrameScript_Object::FrameScript_Object() { LiveObjects().insert(this); }

/// The object may hold no binding; its OnEvent handler and subscriptions go.
FrameScript_Object::~FrameScript_Object() {
    if (lua_registered != 0) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript_Object", __LINE__, "!lua_registered", false, 1);
    }
    if (m_onEvent != FRAMESCRIPT_NOHANDLER) {
        FrameScript_ReleaseFunction(m_onEvent);
        m_onEvent = FRAMESCRIPT_NOHANDLER;
    }
    UnregisterAllScriptEvents();
    LiveObjects().erase(this);
}

const char* FrameScript_Object::GetName() const { return nullptr; }

FrameScript_Object* FrameScript_Object::FindLive(const void* address) {
    if (address == nullptr || LiveObjects().count(address) == 0) {
        return nullptr;
    }
    return static_cast<FrameScript_Object*>(const_cast<void*>(address));
}

/// Binds the object's table (made on the first binding) to a global name.
void FrameScript_Object::RegisterScriptObject(const char* name) {
    lua_State* L = FrameScript_GetContext();
    if (lua_registered > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, lua_objectRef);
    } else {
        lua_newtable(L);
        lua_pushlightuserdata(L, static_cast<FrameScript_Object*>(this));
        lua_rawseti(L, -2, 0);
        lua_getfield(L, LUA_GLOBALSINDEX, "__framescript_meta");
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, -2);
        } else {
            lua_pop(L, 1);
        }
        lua_pushvalue(L, -1);
        lua_objectRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ++lua_registered;
    if (std::strcmp(name, "this") == 0) {
        FrameScript_SetGlobalKey(L, FRAMESCRIPTKEY_THIS);
    } else {
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
}

/// Unbinds a global name; the table goes with the last binding.
void FrameScript_Object::UnregisterScriptObject(const char* name) {
    lua_State* L = FrameScript_GetContext();
    if (name == nullptr) {
        return;
    }
    if (lua_registered <= 0) {
        QErrDisplayError(QERR_ASSERTION, "FrameScript_Object", __LINE__, "lua_registered > 0", false, 1);
        return;
    }
    --lua_registered;
    if (lua_registered == 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, lua_objectRef);
        lua_objectRef = FRAMESCRIPT_NOREF;
    }
    lua_pushnil(L);
    if (std::strcmp(name, "this") == 0) {
        FrameScript_SetGlobalKey(L, FRAMESCRIPTKEY_THIS);
    } else {
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
}

void FrameScript_Object::PushScriptObject(lua_State* L) {
    if (lua_registered > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, lua_objectRef);
    } else {
        lua_pushnil(L);
    }
}

/// Looks a method up in one class's table and pushes it.
int FrameScript_Object::LookupScriptMethod(lua_State* L, const char* name, const FRAMESCRIPTMETHODTABLE& table) {
    if (!table.Initialized()) {
        return 0;
    }
    const FrameScriptObject_Variable* entry = table.Ptr(name);
    if (entry == nullptr) {
        return 0;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->ref);
    return 1;
}

int FrameScript_Object::LookupScriptMethod(lua_State* L) { return FrameScript_ObjectIndex(L); }

/// The `__index` of object tables: the method of the object at key 0.
int FrameScript_ObjectIndex(lua_State* L) {
    // Scripts can reach the lookup through the metatable and call it on any
    // value; raw access to a value that is not a table has no defined result.
    if (lua_type(L, 1) != LUA_TTABLE) {
        lua_pushnil(L);
        return 1;
    }
    lua_rawgeti(L, 1, 0);
    FrameScript_Object* object = nullptr;
    if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
        object = FrameScript_Object::FindLive(lua_touserdata(L, -1));
    }
    lua_pop(L, 1);
    int type = lua_type(L, 2);
    if (object != nullptr && (type == LUA_TSTRING || type == LUA_TNUMBER)) {
        lua_pushvalue(L, 2);
        const char* name = lua_tostring(L, -1);
        int found = object->LookupScriptMethod(L, name);
        if (found) {
            lua_remove(L, -2);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

/// Registers a class's methods; a name given twice is a programming error.
void FrameScript_Object::FillScriptMethodTable(const FrameScript_Method* rows, int count,
                                               FRAMESCRIPTMETHODTABLE& table) {
    lua_State* L = FrameScript_GetContext();
    for (int i = 0; i < count; ++i) {
        if (table.Initialized() && table.Ptr(rows[i].name) != nullptr) {
            QErrDisplayError(QERR_ASSERTION, "FrameScript_Object", __LINE__, "!entry", false, 1);
            continue;
        }
        FrameScriptObject_Variable* entry = table.New(rows[i].name);
        lua_pushcfunction(L, rows[i].method);
        entry->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

/// Releases a class's methods; the table stays usable.
void FrameScript_Object::EmptyScriptMethodTable(FRAMESCRIPTMETHODTABLE& table) {
    lua_State* L = FrameScript_GetContext();
    while (FrameScriptObject_Variable* entry = table.Head()) {
        luaL_unref(L, LUA_REGISTRYINDEX, entry->ref);
        table.Delete(entry);
    }
}

/// Compiles a handler script into a slot (0 for no text, -1 when it does not
/// compile), releasing what the slot held.
void FrameScript_Object::SetEventScript(int32_t& slot, const char* script, const char* chunkName) {
    if (slot != FRAMESCRIPT_NOHANDLER) {
        FrameScript_ReleaseFunction(slot);
        slot = FRAMESCRIPT_NOHANDLER;
    }
    if (script != nullptr && script[0] != '\0') {
        slot = FrameScript_CompileFunction(script, chunkName);
    }
}

void FrameScript_NeedNumbers(lua_State* L, int first, int count, const char* usage) {
    for (int i = first; i < first + count; ++i) {
        if (!lua_isnumber(L, i)) {
            FrameScript_DisplayError(L, "%s", usage);
        }
    }
}

void FrameScript_NeedString(lua_State* L, int index, const char* usage) {
    if (lua_type(L, index) != LUA_TSTRING) {
        FrameScript_DisplayError(L, "%s", usage);
    }
}

void FrameScript_NeedText(lua_State* L, int index, const char* usage) {
    if (!lua_isstring(L, index)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
}

void FrameScript_NeedArgCount(lua_State* L, int count, const char* usage) {
    if (lua_gettop(L) != count) {
        FrameScript_DisplayError(L, "%s", usage);
    }
}

void FrameScript_UsageError(lua_State* L, const char* usage) {
    luaL_error(L, "%s", usage);
    __builtin_unreachable();
}

void FrameScript_CheckNumbers(lua_State* L, int first, int count, const char* usage) {
    for (int i = first; i < first + count; ++i) {
        if (!lua_isnumber(L, i)) {
            FrameScript_UsageError(L, usage);
        }
    }
}

void FrameScript_CheckString(lua_State* L, int index, const char* usage) {
    if (lua_type(L, index) != LUA_TSTRING) {
        FrameScript_UsageError(L, usage);
    }
}

void FrameScript_CheckText(lua_State* L, int index, const char* usage) {
    if (!lua_isstring(L, index)) {
        FrameScript_UsageError(L, usage);
    }
}

int FrameScript_PushFlag(lua_State* L, bool yes) {
    if (yes) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

bool FrameScript_ToIndex(double value, uint32_t count, uint32_t* index) {
    // Written so that NaN, which fails every comparison, is no index.
    if (!(value >= 1.0 && value < static_cast<double>(count) + 1.0)) {
        return false;
    }
    *index = static_cast<uint32_t>(value);
    return true;
}

bool FrameScript_ToInteger(double value, int64_t minimum, int64_t maximum, int64_t* out) {
    // Compared after truncation's bounds: -0.5 truncates to 0, 9.7 to 9.
    if (!(value > static_cast<double>(minimum) - 1.0 && value < static_cast<double>(maximum) + 1.0)) {
        return false;
    }
    *out = static_cast<int64_t>(value);
    return true;
}

int64_t FrameScript_ToSaturated(double value, int64_t minimum, int64_t maximum, int64_t nan) {
    int64_t n = 0;
    if (FrameScript_ToInteger(value, minimum, maximum, &n)) {
        return n;
    }
    return value > 0.0 ? maximum : (value < 0.0 ? minimum : nan);
}

/// The object of a method call, checked to be a live object.
FrameScript_Object* FrameScript_GetObjectArg(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        FrameScript_DisplayError(L, "Attempt to find 'this' in non-table object (used '.' instead of ':' ?)");
    }
    lua_rawgeti(L, 1, 0);
    void* address = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    FrameScript_Object* object = FrameScript_Object::FindLive(address);
    if (object == nullptr) {
        FrameScript_DisplayError(L, "Attempt to call a method on a table that holds no live object");
    }
    return object;
}

// ---------------------------------------------------------------------------
// Events

/// Rebuilds the event table; no slot may still have subscribers.
void FrameScript_CreateEvents(const char* const* names, uint32_t count) {
    FreeEvents();
    Events().resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (names[i] != nullptr && names[i][0] != '\0') {
            Events()[i].name = QStrDup(names[i]);
        }
    }
}

uint32_t FrameScript_GetEventCount() { return uint32_t(Events().size()); }

/// Empties the event table at the interface's shutdown, while the memory its
/// names live in still stands (never at process exit); subscriptions left
/// are dropped with it.
void FrameScript_DestroyEvents() {
    for (EVENTSLOT& slot : Events()) {
        slot.list.clear();
        if (slot.name != nullptr) {
            QFREE(slot.name);
        }
    }
    Events().clear();
    Events().shrink_to_fit();
}

/// Subscribes to every slot of the name; 1 when already subscribed.
int FrameScript_Object::RegisterScriptEvent(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    for (EVENTSLOT& slot : Events()) {
        if (slot.name == nullptr || QStrCmpI(slot.name, name) != 0) {
            continue;
        }
        for (FrameScript_Object* object : slot.list) {
            if (object == this) {
                return 1;
            }
        }
        slot.list.push_back(this);
    }
    return 0;
}

/// Unsubscribes from the first slot of the name.
void FrameScript_Object::UnregisterScriptEvent(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    for (EVENTSLOT& slot : Events()) {
        if (slot.name != nullptr && QStrCmpI(slot.name, name) == 0) {
            RemoveFirst(slot, this);
            return;
        }
    }
}

void FrameScript_Object::UnregisterAllScriptEvents() {
    for (EVENTSLOT& slot : Events()) {
        RemoveFirst(slot, this);
    }
}

void FrameScript_SignalEvent(uint32_t index) { Deliver(index, nullptr, nullptr); }

void FrameScript_SignalEvent(uint32_t index, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Deliver(index, format, &args);
    va_end(args);
}

void FrameScript_SignalEventV(uint32_t index, const char* format, va_list* args) { Deliver(index, format, args); }

// ---------------------------------------------------------------------------
// Localised text

namespace {
const char* KeepText(lua_State* L);
}

int FrameScript_LoadTextTables(const char* path) { return FrameScript_ExecuteFile(path); }

namespace {
// Keeps the text on top of the stack alive in the registry until the next
// lookup, and returns it.
const char* KeepText(lua_State* L) {
    lua_pushvalue(L, -1);
    lua_tostring(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, "FrameScript_LastText");
    lua_getfield(L, LUA_REGISTRYINDEX, "FrameScript_LastText");
    const char* text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}
}  // namespace

/// The text of a key, through the script function GetText with a gender or
/// an ordinal; an empty text when there is none. After a failed GetText the
/// text is what the error handler returned (never the raw error). The text
/// stays valid until the next lookup.
const char* FrameScript_GetText(const char* key, int ordinal, FRAMESCRIPT_GENDER gender) {
    lua_State* L = FrameScript_GetContext();
    FRAMESCRIPTHOSTWORK work;
    const char* result = "";
    int top = lua_gettop(L);
    if (gender == FRAMESCRIPT_GENDER_NONE && ordinal < 0) {
        lua_getfield(L, LUA_GLOBALSINDEX, key);
    } else {
        int handler = FrameScript_PushErrorHandler(L);
        lua_getfield(L, LUA_GLOBALSINDEX, "GetText");
        lua_pushstring(L, key);
        if (gender != FRAMESCRIPT_GENDER_NONE) {
            lua_pushnumber(L, gender);
        } else {
            lua_pushnil(L);
        }
        if (ordinal >= 0) {
            lua_pushnumber(L, ordinal);
        } else {
            lua_pushnil(L);
        }
        FrameScript_PCall(L, 3, 1, handler);
    }
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        result = KeepText(L);
    }
    lua_settop(L, top);
    return result;
}

/// The index of the plural form of a number, from 0.
int FrameScript_GetPluralIndex(int number) {
    lua_State* L = FrameScript_GetContext();
    FRAMESCRIPTHOSTWORK work;
    int top = lua_gettop(L);
    int handler = FrameScript_PushErrorHandler(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "GetPluralIndex");
    lua_pushnumber(L, number);
    int result = 0;
    int64_t form = 0;
    if (FrameScript_PCall(L, 1, 1, handler) == 0 && lua_type(L, -1) == LUA_TNUMBER &&
        FrameScript_ToInteger(lua_tonumber(L, -1), INT32_MIN + 1, INT32_MAX, &form)) {
        result = int(form) - 1;
    }
    lua_settop(L, top);
    return result;
}
