// Saved variables: values of every kind written and read back unchanged,
// the forms older files hold, and files that hold anything else.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "gameui/GameUI.h"

namespace {

// Checks the saved variable writer and reader against real Lua interpreters. Write gathers the
// writer's output in a string through Append, and the tests compare that text directly or load it
// into a second State. Values are compared as text through State::Value, which evaluates an
// expression inside the interpreter. The later tests feed hand-written text to the reader, and the
// last one checks which names may serve as a path part.
void Append(const char* bytes, uint32_t size, void* param) { static_cast<std::string*>(param)->append(bytes, size); }

// Owns its interpreter and closes it on destruction, so hand it on by reference: a copy would
// close the same one twice.
struct State {
    lua_State* L = luaL_newstate();
    State() { luaL_openlibs(L); }
    ~State() { lua_close(L); }
    // ASSERT_EQ needs a void function and leaves only Run, so the caller carries on after a chunk
    // that fails.
    void Run(const std::string& chunk) const { ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1); }
    // An expression's value as text (its type name for tables).
    std::string Value(const std::string& expression) const {
        // Goes through the global probe, which each call overwrites, so no variable under test may
        // have that name.
        Run("probe = " + expression);
        lua_getglobal(L, "probe");
        std::string out;
        // Tests the exact type because lua_isstring also accepts numbers, which would then skip
        // the 17-digit form below.
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t size = 0;
            // Takes the length from Lua, as escapes holds a zero byte that would end a C string
            // early.
            const char* s = lua_tolstring(L, -1, &size);
            out.assign(s, size);
        } else if (lua_type(L, -1) == LUA_TNUMBER) {
            char text[48];
            // 17 significant digits tell any two doubles apart: 0.1 + 0.2 gives
            // 0.30000000000000004, where %g would give 0.3.
            std::snprintf(text, sizeof text, "%.17g", lua_tonumber(L, -1));
            out = text;
        } else if (lua_type(L, -1) == LUA_TBOOLEAN) {
            out = lua_toboolean(L, -1) ? "true" : "false";
        } else {
            out = lua_typename(L, lua_type(L, -1));
        }
        lua_pop(L, 1);
        return out;
    }
};

std::string Write(const State& s, const std::vector<const char*>& names) {
    std::string text;
    SavedVariablesWrite(s.L, names.data(), uint32_t(names.size()), Append, &text);
    return text;
}

TEST(SavedVariables, ValuesOfEveryKindComeBackUnchanged) {
    State before;
    // The numbers sit at the edges of a double: 2^53 + 2 needs 16 digits, 5e-324 is the smallest
    // positive value and 1/0 is infinity. The backslash ending escapes would swallow the closing
    // quote if written bare.
    before.Run(
        "long = string.rep('harbour', 400) .. '\"'"
        " escapes = 'a\\0b\\r\\n\\t\\\\' .. string.char(1, 127, 200) .. '\\\\'"
        " big = 2^53 + 2"
        " close = 0.1 + 0.2"
        " tiny = 5e-324"
        " huge = 1/0"
        " yes = true no = false"
        " nested = { 1, 'two', { deep = { deeper = 'end' } }, [10.5] = 'half', [true] = 'truth', [-3] = 'neg' }"
        " nested.self = nested"
        " nested.fn = print"
        " nested[print] = 'function key'");
    std::string text = Write(before, {"long", "escapes", "big", "close", "tiny", "huge", "yes", "no", "nested"});
    // A key without a text form must take its whole field with it, since Lua accepts no nil index
    // in a table.
    EXPECT_EQ(text.find("[nil]"), std::string::npos) << text;

    // A fresh interpreter, so a value can only come from the text.
    State after;
    ASSERT_TRUE(SavedVariablesRead(after.L, text.data(), uint32_t(text.size()), "test")) << text;
    struct Case {
        const char* expression;
    };
    const Case cases[] = {{"long"},
                          {"escapes"},
                          {"big"},
                          {"close"},
                          {"tiny"},
                          {"huge"},
                          {"yes"},
                          {"no"},
                          {"nested[1]"},
                          {"nested[2]"},
                          {"nested[3].deep.deeper"},
                          {"nested[10.5]"},
                          {"nested[true]"},
                          {"nested[-3]"}};
    for (const Case& c : cases) {
        EXPECT_EQ(after.Value(c.expression), before.Value(c.expression)) << c.expression;
    }
    // The cycle is written once (its way back as nil); values and keys
    // without a text form are left out.
    EXPECT_EQ(after.Value("nested.self"), "nil");
    EXPECT_EQ(after.Value("nested.fn"), "nil");
    // 400 times the 7 letters of harbour, plus the quote: 2801.
    EXPECT_EQ(after.Value("#long"), "2801");
}

TEST(SavedVariables, NilGlobalsAreLeftOutAndNoNamesWriteOneLine) {
    State s;
    s.Run("kept = 1");
    // The text opens with a line feed even when no variable follows, and a nil global adds
    // nothing.
    EXPECT_EQ(Write(s, {"missing", "kept"}), "\nkept = 1\n");
    EXPECT_EQ(Write(s, {}), "\n");
}

TEST(SavedVariables, OlderFilesReadBack) {
    // An escaped line feed, '%g' numbers, nil booleans and tab-indented
    // tables of [key] = value fields.
    const std::string old =
        "\nA = 1.5\nB = {\n\t[1] = \"x\\\ny\",\n\t[\"t\"] = {\n\t\t[\"n\"] = 1.23457e+06,\n\t},\n"
        "\t[\"b\"] = nil,\n}\nC = nil\n";
    State s;
    ASSERT_TRUE(SavedVariablesRead(s.L, old.data(), uint32_t(old.size()), "old"));
    EXPECT_EQ(s.Value("A"), "1.5");
    EXPECT_EQ(s.Value("B[1]"), "x\ny");
    // Six digits are all such a file kept, so 1.23457e+06 reads as exactly 1234570.
    EXPECT_EQ(s.Value("B.t.n"), "1234570");
    EXPECT_EQ(s.Value("B.b"), "nil");
    EXPECT_EQ(s.Value("C"), "nil");
}

TEST(SavedVariables, AFileRunsNoCodeAndStopsAtWhatItCannotRead) {
    struct Case {
        const char* text;
        const char* assignedFirst;  // the value of `first` afterwards
    };
    // Assignments completed before the bad spot stay; the one being read is dropped whole. So
    // first keeps 1 to 4, but is nil where its own table never closes.
    const Case cases[] = {
        {"first = 1\nsecond = print('x')\n", "1"},
        {"first = 2\nsecond = string.rep('x', 1e9)\n", "2"},
        {"first = 3\nsecond = { [1] = \"open\n", "3"},
        {"first = 4\nsecond = \"\\999\"\n", "4"},
        {"first = {{{{", "nil"},
    };
    for (const Case& c : cases) {
        // A new State for each row, or first could still hold the previous row's value.
        State s;
        std::string text = c.text;
        EXPECT_FALSE(SavedVariablesRead(s.L, text.data(), uint32_t(text.size()), "bad")) << c.text;
        EXPECT_EQ(s.Value("first"), c.assignedFirst) << c.text;
        EXPECT_EQ(s.Value("second"), "nil") << c.text;
    }
    // Nesting deeper than the reader follows is refused, not followed.
    State s;
    // The braces balance, so depth alone is the reason for refusal.
    std::string deep = "first = " + std::string(100000, '{') + std::string(100000, '}');
    EXPECT_FALSE(SavedVariablesRead(s.L, deep.data(), uint32_t(deep.size()), "deep"));
}

TEST(SavedVariables, AccountNamesBecomeOnlyPlainFolders) {
    struct Case {
        const char* name;
        bool fit;
    };
    // One dot inside a name is fine, two in a row are not, wherever they stand.
    const Case cases[] = {{"PLAYER", true},    {"Wren.Tide", true}, {"..", false},  {"a..b", false},
                          {"up\\down", false}, {"up/down", false},  {"c:", false},  {"bell\x07", false},
                          {"", false},         {nullptr, false},    {"\x7f", false}};
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, hence the substitute text.
        EXPECT_EQ(GameUINameIsPathPart(c.name), c.fit) << (c.name != nullptr ? c.name : "(null)");
    }
}

}  // namespace
