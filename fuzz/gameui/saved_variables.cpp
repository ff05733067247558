// The saved-variables reader: "name = value" lines of nil, booleans,
// numbers, quoted strings and nested tables, read into a script state; what
// it assigned is written again and read back.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gameui/GameUI.h"

namespace {

void Append(const char* bytes, uint32_t size, void* param) { static_cast<std::string*>(param)->append(bytes, size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        return 0;
    }
    SavedVariablesRead(L, reinterpret_cast<const char*>(data), uint32_t(size), "fuzz");
    static const char* const kNames[] = {"a", "b", "Ledger", "x"};
    std::string text;
    SavedVariablesWrite(L, kNames, 4, Append, &text);
    lua_State* again = luaL_newstate();
    if (again != nullptr) {
        SavedVariablesRead(again, text.data(), uint32_t(text.size()), "again");
        lua_close(again);
    }
    lua_close(L);
    return 0;
}
