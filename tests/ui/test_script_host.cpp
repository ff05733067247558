// The script host: the 5.0 behaviour of the base and table functions, the
// error handler with chunk names and lines, `this` and argument globals,
// script objects with their checks, events and localised text, and the
// memory pool's counts.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <limits>

#include "UIFixture.h"
#include "base/Registry.h"
#include "base/os/Time.h"
#include "ui/FrameScriptInternal.h"
#include "ui/ScriptPool.h"

using uitest::Global;
using uitest::Log;

namespace {

class ScriptHost : public testing::Test {
protected:
    void SetUp() override { uitest::StartScripts(); }
    void TearDown() override { uitest::StopScripts(); }
};

// A script object of the test's own kind, with one method.
class Probe : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State* L, const char* name) override {
        return FrameScript_Object::LookupScriptMethod(L, name, s_methods);
    }
    static int Method_Poke(lua_State* L) {
        Probe* probe = FrameScript_GetObjectThis<Probe>(L);
        ++probe->pokes;
        return 0;
    }
    static FRAMESCRIPTMETHODTABLE s_methods;
    int pokes = 0;
};
FRAMESCRIPTMETHODTABLE Probe::s_methods;

const FrameScript_Method kProbeMethods[] = {{"Poke", Probe::Method_Poke}};

// Another kind, whose table a probe's method must refuse.
class Other : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

struct SNIPPET {
    const char* script;
    const char* result;
};

}  // namespace

TEST_F(ScriptHost, TheBehaviourScriptsWereWrittenFor) {
    const SNIPPET cases[] = {
        {"local n = 0 for k, v in pairs({a = 1, b = 2}) do n = n + v end result = n", "3"},
        {"local s = 0 for i, v in ipairs({1, 2, nil, 4}) do s = s + v end result = s", "3"},
        {"local f, t, i = ipairs({}) result = i", "0"},
        {"local f = pairs({}) result = (f == next) and 'next' or 'other'", "next"},
        {"result = (next({}) == nil) and 'empty' or 'full'", "empty"},
        {"local a, b = gcinfo() result = (type(a) == 'number' and type(b) == 'number' and b >= a) and 'two' or 'one'",
         "two"},
        {"local t = {unpack({1, 2, 3, n = 2})} result = table.getn(t)", "2"},
        {"result = table.getn({1, 2, 3, n = 5})", "5"},
        {"result = table.getn({1, 2, nil, 4})", "2"},
        {"local t = {} table.setn(t, 7) result = table.getn(t)", "7"},
        {"local t = {n = 1} table.setn(t, 4) result = t.n", "4"},
        {"local t = {n = 2} table.insert(t, 'x') result = t.n .. t[3]", "3x"},
        {"local t = {'a', 'c'} table.insert(t, 2, 'b') result = t[1] .. t[2] .. t[3]", "abc"},
        {"local t = {1, 2, 3, n = 3} local v = table.remove(t) result = t.n .. v", "23"},
        {"local t = {} table.insert(t, 3, 'x') result = table.getn(t) .. t[3]", "3x"},
        {"local t = {'a', 'b'} local v = table.remove(t, 5) result = table.getn(t) .. tostring(v) .. tostring(t[2])",
         "1nilnil"},
        {"local v = table.remove({}, -2147483646) result = tostring(v)", "nil"},
        {"local function f(...) return arg.n end result = f(1, 2, 3)", "3"},
        {"result = math.mod(7, 3)", "1"},
        {"local s = '' for w in string.gfind('a b', '%a') do s = s .. w end result = s", "ab"},
        {"setglobal('x', 1) result = getglobal('x')", "1"},
        {"result = tostring(getglobal('nothing'))", "nil"},
        {"result = tostring(getmetatable(setmetatable({}, {__metatable = 'locked'})))", "locked"},
        {"result = tonumber('ff', 16)", "255"},
        {"result = tostring(print) .. tostring(loadstring) .. tostring(dofile) .. tostring(io) .."
         " tostring(os) .. tostring(require) .. tostring(pcall) .. tostring(rawget) .."
         " tostring(collectgarbage) .. tostring(coroutine) .. tostring(debug) .. tostring(string.dump) .."
         " tostring(select) .. tostring(load) .. tostring(newproxy)",
         "nilnilnilnilnilnilnilnilnilnilnilnilnilnilnil"},
    };
    for (const SNIPPET& c : cases) {
        FrameScript_Execute("result = nil", "reset");
        FrameScript_Execute(c.script, "snippet");
        EXPECT_EQ(Global("result"), c.result) << c.script;
    }
    EXPECT_EQ(Global("errors"), "<none>");
    FrameScript_Execute("result = table.getn(errors)", "count");
    EXPECT_EQ(Global("result"), "0");
}

namespace {

// The debug output of a script run with that output on (it is read once, so
// a child of its own turns it on).
std::string DebugOutputOf(const char* script) {
    testsupport::TempFolder folder("ui_debuginfo");
    testsupport::ChildRun run = testsupport::RunInChild(
        [&] {
            QRegSetPreferencesDirectories(folder.Path().c_str(), folder.Path().c_str());
            QRegSaveValue("Internal", "OutputDebugString", 0, 1);
            FrameScript_Execute(script, "debuginfo");
        },
        testsupport::Capture::BothOutputs);
    return run.output;
}

}  // namespace

// debuginfo shows a table's number keys as their integer parts, the ends
// of the 32-bit range standing for keys beyond it.
TEST_F(ScriptHost, DebugInfoShowsNumberKeysAsTheirIntegerParts) {
    const std::string output =
        DebugOutputOf("local t = {} t[2.5] = 'x' t[-3.75] = 'y' t[1e300] = 'z' t[-1e300] = 'w' debuginfo(t)");
    for (const char* line : {"\n 2 = x\n", "\n -3 = y\n", "\n 2147483647 = z\n", "\n -2147483648 = w\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
    }
}

// debuginfo names a function the way its running call named it, and a
// function with no named call in progress as "<function>".
TEST_F(ScriptHost, DebugInfoNamesAFunctionByItsRunningCall) {
    const std::string output = DebugOutputOf(
        "function Outer()\n"
        "  local idle = function() end\n"
        "  debuginfo(Outer, idle)\n"
        "end\n"
        "Outer()");
    for (const char* line : {"\ndebuginfo[1] = Outer() defined [string \"debuginfo\"]:1\n",
                             "\ndebuginfo[2] = <function> defined [string \"debuginfo\"]:2\n",
                             "\nidle = <function> defined [string \"debuginfo\"]:2\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
    }
}

// A level or base is a whole number in its range: one past 2^32 is not cut
// back into it, and NaN is no number of either; each is the usage error.
TEST_F(ScriptHost, ALevelOrBaseOutOfRangeIsTheUsageError) {
    const SNIPPET refused[] = {
        {"tonumber('z', 2^32 + 36)", "base out of range"},
        {"tonumber('z', 37)", "base out of range"},
        {"tonumber('1', 1)", "base out of range"},
        {"tonumber('1', 0/0)", "base out of range"},
        {"tonumber('1', -2^32 + 16)", "base out of range"},
        {"error('boom', 2^32 + 1)", "level out of range"},
        {"error('boom', 0/0)", "level out of range"},
        {"error('boom', -2^31 - 1)", "level out of range"},
    };
    for (const SNIPPET& c : refused) {
        Log().clear();
        FrameScript_Execute(c.script, "range");
        ASSERT_EQ(Log().size(), 1u) << c.script;
        EXPECT_NE(Log()[0].find(c.result), std::string::npos) << c.script << ": " << Log()[0];
        EXPECT_EQ(Log()[0].find("boom"), std::string::npos) << c.script << ": " << Log()[0];
    }
    const SNIPPET kept[] = {
        {"result = tonumber('z', 36)", "35"},
        {"result = tonumber('11', 2.9)", "3"},
        {"result = tonumber('12', 10)", "12"},
        {"result = tonumber('12', nil)", "12"},
    };
    for (const SNIPPET& c : kept) {
        FrameScript_Execute("result = nil", "reset");
        FrameScript_Execute(c.script, "range");
        EXPECT_EQ(Global("result"), c.result) << c.script;
    }
    // Level 2^31 - 1 is a level, beyond every caller: the message stays bare.
    Log().clear();
    FrameScript_Execute("error('boom', 2^31 - 1)", "range");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("boom"), std::string::npos) << Log()[0];
}

TEST_F(ScriptHost, ReferencesNeverTakeTheSentinelNumbers) {
    for (int i = 0; i < 8; ++i) {
        int ref = FrameScript_CompileFunction("return 1", "ref");
        EXPECT_GE(ref, 3);
        FrameScript_ReleaseFunction(ref);
    }
    EXPECT_EQ(FrameScript_CompileFunction("this is not lua", "bad"), FRAMESCRIPT_NOCOMPILE);
}

TEST_F(ScriptHost, ErrorsReachTheHandlerWithChunkAndLine) {
    FrameScript_Execute("local a = 1\nlocal b = nil + 1", "Interface\\AddOns\\Kit\\kit.lua");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Interface\\AddOns\\Kit\\kit.lua\"]:2:"), std::string::npos) << Log()[0];
    Log().clear();
    FrameScript_Execute("local x = = 2", "Broken.lua");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("Broken.lua\"]:1:"), std::string::npos) << Log()[0];
    Log().clear();
    // A compiled chunk of the language's own binary form is never loaded.
    FrameScript_Execute("\033Lua\x51\x00\x01\x04\x08\x04\x08\x00", "binary");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("binary chunks are not accepted"), std::string::npos) << Log()[0];
    // A missing file reports nothing and answers 0.
    Log().clear();
    EXPECT_EQ(FrameScript_ExecuteFile("Interface\\Missing.lua"), 0);
    EXPECT_TRUE(Log().empty());
}

// The language gives its memory error to no message handler: the host
// reports it, and the state goes on working.
TEST_F(ScriptHost, AScriptRefusedByTheMemoryCapIsReported) {
    FrameScript_Execute("local s = string.rep('x', 256 * 1024 * 1024) Log('never')", "greedy");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("error not enough memory"), std::string::npos) << Log()[0];
    FrameScript_Execute("result = 1 + 1", "after");
    EXPECT_EQ(Global("result"), "2");
}

namespace {
int s_cappedRef = 0;
Probe* s_cappedProbe = nullptr;
}  // namespace

// The host's own work around a run (its message handler, `this`, the
// argument globals) is never refused by the state's memory cap: with no
// room left at all only the scripts' own requests and what their text
// compiles to fail, in a run from the top and in one that a script's
// function starts, and the client goes on.
TEST_F(ScriptHost, AStateAtItsMemoryCapRefusesOnlyTheScriptsRequests) {
    Probe probe;
    probe.RegisterScriptObject("Capped");
    s_cappedProbe = &probe;
    s_cappedRef = FrameScript_CompileFunction("grown = {}", "grow");
    FrameScript_RegisterFunction("RunNested", [](lua_State*) {
        FrameScript_Execute(s_cappedRef, s_cappedProbe);
        FrameScript_Execute(s_cappedRef, s_cappedProbe, "%s", "a text of its own");
        return 0;
    });
    const int outerRef = FrameScript_CompileFunction("RunNested()", "outer");
    SCRIPTPOOL* pool = FrameScript_GetPool();
    const size_t limit = pool->stateLimit;
    pool->stateLimit = 0;
    FrameScript_Execute("grown = {}", "top");
    EXPECT_EQ(FrameScript_CompileFunction("grown = {}", "refused"), FRAMESCRIPT_NOCOMPILE);
    FrameScript_Execute(s_cappedRef, &probe);
    FrameScript_Execute(s_cappedRef, &probe, "%s%d", "another text", 7);
    FrameScript_Execute(outerRef, &probe);
    pool->stateLimit = limit;
    FrameScript_ReleaseFunction(outerRef);
    EXPECT_EQ(probe.lua_registered, 1);
    FrameScript_Execute("result = type(grown) .. type(this) .. type(arg1)", "after");
    EXPECT_EQ(Global("result"), "nilnilnil");
    FrameScript_Execute(s_cappedRef, &probe);
    FrameScript_Execute("result = type(grown)", "after");
    EXPECT_EQ(Global("result"), "table");
    FrameScript_ReleaseFunction(s_cappedRef);
    FrameScript_UnregisterFunction("RunNested");
    probe.UnregisterScriptObject("Capped");
}

// A compatibility script runs at the set-up; one that does not compile,
// fails or never ends is reported on the console and the state starts
// without it.
TEST(ScriptCompat, AFailingCompatibilityScriptIsReportedAndSetAside) {
    static std::vector<std::string> s_console;
    ConsoleSetOutput([](const char* text, COLOR_T) { s_console.push_back(text); });
    FrameScript_SetRunLimit(100);
    const struct {
        const char* script;
        const char* report;  // null: runs cleanly
        const char* result;  // what a script sees afterwards
    } cases[] = {
        {"compatDone = 'yes'", nullptr, "yes2"},
        {"compatDone = 'yes' if then", "compat.lua", "nil2"},
        {"compatDone = 'yes' error('from the compat script')", "from the compat script", "yes2"},
        {"compatDone = 'yes' while true do end", "stopped", "yes2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        s_console.clear();
        {
            uitest::LooseFiles files;
            files.Write("Interface\\FrameXML\\compat.lua", c.script);
            EXPECT_EQ(FrameScript_Initialize(), 1);
            FrameScript_Execute("result = tostring(compatDone) .. (1 + 1)", "after");
            EXPECT_EQ(Global("result"), c.result);
            FrameScript_Destroy();
        }
        if (c.report == nullptr) {
            EXPECT_TRUE(s_console.empty());
        } else {
            ASSERT_EQ(s_console.size(), 1u);
            EXPECT_NE(s_console[0].find("Error executing compat script"), std::string::npos) << s_console[0];
            EXPECT_NE(s_console[0].find(c.report), std::string::npos) << s_console[0];
        }
    }
    FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
    ConsoleSetOutput(nullptr);
}

// A call that never ends is stopped with a script error once it has run for
// the limit (shortened here), a loop of tail calls too; what follows runs.
TEST_F(ScriptHost, AScriptThatNeverEndsIsStoppedByTheRunLimit) {
    FrameScript_SetRunLimit(200);
    const char* const loops[] = {"while true do end", "local function f() return f() end f()"};
    for (const char* loop : loops) {
        Log().clear();
        FrameScript_Execute(loop, "Interface\\AddOns\\Spin\\spin.lua");
        ASSERT_EQ(Log().size(), 1u) << loop;
        EXPECT_NE(Log()[0].find("spin.lua\"]:1: script ran longer than"), std::string::npos) << Log()[0];
    }
    FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
    FrameScript_Execute("result = 3", "after");
    EXPECT_EQ(Global("result"), "3");
}

namespace {

// The run clock on a counter that moves one millisecond at each reading, so
// that a run's length is a count of the host's checks, whatever the
// machine's speed.
uint64_t g_runClockUs = 0;
uint64_t SteppingClock() {
    g_runClockUs += 1000;
    return g_runClockUs;
}

// Runs each script as an add-on under a run limit of 50 ms on the stepping
// clock, and expects each to log the limit's stop and nothing else.
template <size_t N>
void ExpectEachStoppedByTheLimit(const char* const (&scripts)[N]) {
    std::vector<std::vector<std::string>> logged;
    OsTimeSetMonotonicSource(SteppingClock);
    FrameScript_SetRunLimit(50);
    for (const char* script : scripts) {
        Log().clear();
        FrameScript_Execute(script, "Interface\\AddOns\\Spin\\spin.lua");
        logged.push_back(Log());
    }
    FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
    OsTimeSetMonotonicSource(nullptr);
    for (size_t i = 0; i < N; ++i) {
        ASSERT_EQ(logged[i].size(), 1u) << scripts[i];
        EXPECT_NE(logged[i][0].find("spin.lua\"]:1: script ran longer than 0.05 seconds and was stopped"),
                  std::string::npos)
            << scripts[i] << ": " << logged[i][0];
    }
}

struct OVERRUNCASE {
    const char* name;
    const char* handler;  // the _ERRORMESSAGE of the run
    const char* onShow;   // the frame's OnShow
    const char* script;
    std::vector<std::string> logged;
};

}  // namespace

// A stop raised in a nested call ends the outermost call too, every call it
// makes after the stop is stopped again, and the handler that reports the
// stop is itself bounded. Each loop is bounded by a count, so that a host
// that lets a run slip past the limit logs "ran out" instead of hanging.
TEST(ScriptRunLimit, NestedCallsAndTheErrorHandlerCannotSlipPastIt) {
    const OVERRUNCASE cases[] = {
        {"a loop whose time goes to a heavy OnShow",
         "function _ERRORMESSAGE(m) Log('error', m) end",
         "for i = 1, 100000 do end",
         "for n = 1, 3000 do Lantern:Hide() Lantern:Show() end Log('ran out')",
         {"error [string \"Lantern:OnShow\"]:1: script ran longer than 0.05 seconds and was stopped"}},
        {"a handler that reports the stop and then loops",
         "function _ERRORMESSAGE(m) Log('error', m) for i = 1, 1000000 do end Log('handler ran out') end",
         "",
         "while true do end",
         {"error [string \"Interface\\AddOns\\Spin\\spin.lua\"]:1: script ran longer than 0.05 seconds and "
          "was stopped"}},
        {"a broken OnShow in a loop while the handler works through each report",
         "reports = 0 function _ERRORMESSAGE(m) reports = reports + 1 local s = '' for i = 1, 3000 do s = "
         "string.sub(s .. m, 1, 64) end end",
         "this is not a script",
         "for n = 1, 3000 do Lantern:Hide() Lantern:Show() end Log('ran out')",
         {}},
    };
    for (const OVERRUNCASE& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::UISession session;
        session.start = [&] {
            // The first _ERRORMESSAGE of a state is its handler until a flush.
            UnregisterSimpleFrameScriptMethods();
            FrameScript_Flush();
            RegisterSimpleFrameScriptMethods();
            FrameScript_RegisterFunction("Log", uitest::Script_Log);
            FrameScript_Execute(c.handler, "handler");
            std::string xml = std::string("<Ui><Frame name=\"Lantern\"><Scripts><OnShow>") + c.onShow +
                              "</OnShow></Scripts></Frame></Ui>";
            XMLTree* tree = XMLTree_Load(xml.c_str(), uint32_t(xml.size()));
            ASSERT_NE(tree, nullptr);
            CStatus status;
            FrameXML_RegisterDefault();
            ASSERT_NE(FrameXML_CreateFrame(XMLTree_GetRoot(tree)->GetChild(), nullptr, &status), nullptr);
            uitest::Log().clear();
            OsTimeSetMonotonicSource(SteppingClock);
            FrameScript_SetRunLimit(50);
            FrameScript_Execute(c.script, "Interface\\AddOns\\Spin\\spin.lua");
            FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
            OsTimeSetMonotonicSource(nullptr);
            EXPECT_EQ(uitest::Log(), c.logged);
            // The stop ends with the outermost call: the next one runs.
            FrameScript_Execute("Log('after')", "after");
            EXPECT_EQ(uitest::Log().back(), "after");
            XMLTree_Free(tree);
            FrameXML_ClearFactories();
        };
        uitest::RunUISession(session);
    }
}

// Insert and remove refuse a place before the array, where they would move
// every place from there up to it, with a usage error that changes nothing.
TEST_F(ScriptHost, TableInsertAndRemoveRefuseAPlaceBeforeTheArray) {
    const char* const calls[] = {"table.insert(t, -2147483646, 'x')", "table.insert(t, 0, 'x')",
                                 "table.remove(t, -2147483646)", "table.remove(t, 0)"};
    for (const char* call : calls) {
        Log().clear();
        FrameScript_Execute((std::string("t = {'a', 'b'} ") + call).c_str(), "place");
        ASSERT_EQ(Log().size(), 1u) << call;
        EXPECT_NE(Log()[0].find("position out of range"), std::string::npos) << Log()[0];
        FrameScript_Execute("result = table.getn(t) .. t[1] .. t[2] .. tostring(t[0])", "after");
        EXPECT_EQ(Global("result"), "2abnil") << call;
    }
}

// A move up to a size set far beyond the table's elements is stopped by the
// run limit like any script that runs on, and what follows runs.
TEST_F(ScriptHost, AMoveUpToAFarSizeIsStoppedByTheRunLimit) {
    const char* const scripts[] = {
        "local t = {'a'} table.setn(t, 2147483646) table.insert(t, 1, 'x') Log('ran out')",
        "local t = {'a', n = 2147483646} table.remove(t, 1) Log('ran out')",
        "local t = {} table.insert(t, 2147483646, 'x') table.insert(t, 1, 'y') Log('ran out')",
    };
    ExpectEachStoppedByTheLimit(scripts);
    FrameScript_Execute("result = 3", "after");
    EXPECT_EQ(Global("result"), "3");
}

namespace {

// Runs a call of the string library in a plain state, under a protected
// call: its results as "type:value|..", or "error:" and the message.
std::string RunStringCall(lua_State* L, const std::string& call) {
    const std::string chunk = "local function pack(...) return arg end local t = pack(pcall(function() return " + call +
                              " end)) local s = '' for i = 2, t.n do s = s .. type(t[i]) .. ':' .. tostring(t[i]) .. "
                              "'|' end if not t[1] then s = 'error:' .. s end return s";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "call") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        return std::string("no chunk: ") + lua_tostring(L, -1);
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

}  // namespace

// The host's pattern functions answer as the language's own do, for every
// kind of pattern item, capture and replacement, and for the errors of
// malformed patterns.
TEST(ScriptStringFunctions, MatchAsTheLanguagesOwn) {
    const char* const calls[] = {
        "string.find('hello world', 'o w')",
        "string.find('hello world', 'o', 6)",
        "string.find('hello world', 'l', -3)",
        "string.find('hello', 'l', 100)",
        "string.find('hello', '', 100)",
        "string.find('hello', 'l', -100)",
        "string.find('hello', 'l', 0/0)",
        "string.find('a.b', '.', 1, true)",
        "string.find('a+b', '+', 1, 1)",
        "string.find('key = value', '(%w+)%s*=%s*(%w+)')",
        "string.find('  x', '^%s*()')",
        "string.find('abc', '^b')",
        "string.find('abc', 'c$')",
        "string.find('a$c', '$c')",
        "string.find('THE (quick) fox', '%((%a+)%)')",
        "string.find('f(a(b)c)d', '%b()')",
        "string.find('f(a(b', '%b()')",
        "string.find('THE quick', '%f[%a]%a+', 4)",
        "string.find('hello', '%f[%z]')",
        "string.find('abab', '(ab)%1')",
        "string.find('x', '()()')",
        "string.find('aaa', 'a-b')",
        "string.find('aaab', 'a-b')",
        "string.find('aaab', 'a+')",
        "string.find('b', 'a?b')",
        "string.find('-12.5e3', '^[+-]?%d+%.?%d*')",
        "string.find('x]y', '[]]')",
        "string.find('a-z', '[a%-]+')",
        "string.find('Q9', '[^%l]+')",
        "string.find('hello\\0world', 'o\\0w')",
        "string.find('ab', 'a\\0z')",
        "string.find('\\0\\1', '%c+')",
        "string.find('x', '%')",
        "string.find('x', '[a')",
        "string.find('x', '%b')",
        "string.find('x', '%fa')",
        "string.find('x', '(x')",
        "string.find('x', 'x)')",
        "string.find('x', '%1')",
        "string.find('xx', '(x)%2')",
        "string.find(12345, 3)",
        "string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')",
        "string.match('  trim  ', '^%s*(.-)%s*$')",
        "string.match('abc', '()b()')",
        "string.match('abc', 'z')",
        "string.match('abc', 'b', 3)",
        "string.gsub('hello world', 'o', '0')",
        "string.gsub('hello world', '(o)', '[%1]', 1)",
        "string.gsub('hello', '', '-')",
        "string.gsub('abc', '%w', '%0%0')",
        "string.gsub('abc', '%w', '%%')",
        "string.gsub('abc', 'b', '%')",
        "string.gsub('abc', '(b)', '%2')",
        "string.gsub('abc', 'b', 7)",
        "string.gsub('abc', '^a', 'A')",
        "string.gsub('aaa', '^a', 'A')",
        "string.gsub('abc', '%w', {a = 1, b = true})",
        "string.gsub('abc', '%w', {a = false})",
        "string.gsub('abc', '%w', {a = {}})",
        "string.gsub('abc', '(%w)', function(c) return c == 'b' and 'B' or nil end)",
        "string.gsub('k=v, x=y', '(%w+)=(%w+)', function(k, v) return v .. '=' .. k end)",
        "string.gsub('abc', '%w', 'x', 0)",
        "string.gsub('abc', '%w', 'x', -1)",
        "string.gsub('abc', '%w', 'x', 0/0)",
        "string.gsub('abc', '%w', 'x', 2.9)",
        "string.gsub('abc', '%w')",
        "string.gsub('abc', '%w', true)",
        "string.gsub('abc', '()', '%1')",
        "string.gsub('ab', '.', {})",
    };
    lua_State* reference = luaL_newstate();
    luaL_openlibs(reference);
    lua_State* host = luaL_newstate();
    luaL_openlibs(host);
    FrameScript_RegisterStringFunctions(host);
    for (const char* call : calls) {
        EXPECT_EQ(RunStringCall(host, call), RunStringCall(reference, call)) << call;
    }
    const char* const iterations[] = {
        "(function() local s = '' for w in string.gmatch('one two  three', '%a+') do s = s .. w .. ',' end return s "
        "end)()",
        "(function() local s = '' for k, v in string.gfind('a=1, b=2', '(%w+)=(%w+)') do s = s .. v .. k end return "
        "s end)()",
        "(function() local s = '' for p in string.gmatch('abc', '()') do s = s .. p end return s end)()",
        "(function() local s = '' for w in string.gmatch('^a^b', '^.') do s = s .. w end return s end)()",
        "(function() local f = string.gmatch('ab', '.') return f(), f(), f() end)()",
    };
    for (const char* call : iterations) {
        EXPECT_EQ(RunStringCall(host, call), RunStringCall(reference, call)) << call;
    }
    // The host's own functions ran, not the library's.
    lua_getglobal(host, "string");
    lua_getfield(host, -1, "find");
    lua_getglobal(reference, "string");
    lua_getfield(reference, -1, "find");
    EXPECT_NE(lua_tocfunction(host, -1), lua_tocfunction(reference, -1));
    lua_close(host);
    lua_close(reference);
}

// A pattern that backtracks far longer than the run limit is stopped with
// the limit's script error, in each function that matches, however long the
// matcher would run on; the pattern is small enough that a matcher the stop
// cannot reach ends, logging "ran out".
TEST_F(ScriptHost, APatternThatRunsOnIsStoppedByTheRunLimit) {
    const char* const scripts[] = {
        "local s = string.rep('a', 30) local p = string.rep('a*', 6) .. 'b' string.find(s, p) Log('ran out')",
        "local s = string.rep('a', 30) local p = string.rep('a*', 6) .. 'b' string.match(s, p) Log('ran out')",
        "local s = string.rep('a', 30) local p = string.rep('a*', 6) .. 'b' string.gsub(s, p, '') Log('ran out')",
        "local s = string.rep('a', 30) local p = string.rep('a*', 6) .. 'b' for w in string.gmatch(s, p) do end "
        "Log('ran out')",
        "local s = string.rep('(', 60) for i = 1, 400 do string.find(s, '%b()') end "
        "Log('ran out')",
    };
    ExpectEachStoppedByTheLimit(scripts);
    // A pattern that ends in time is not stopped, and what follows runs.
    FrameScript_Execute("result = string.find(string.rep('a', 30), string.rep('a*', 6) .. 'a')", "after");
    EXPECT_EQ(Global("result"), "1");
}

namespace {

// Runs a chunk in a state under a protected call: its one result as text,
// or "error:" and the message.
std::string RunChunk(lua_State* L, const std::string& chunk) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "call") != 0) {
        std::string message = std::string("no chunk: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }
    const bool ok = lua_pcall(L, 0, 1, 0) == 0;
    const char* text = lua_tostring(L, -1);
    std::string result = std::string(ok ? "" : "error:") + (text != nullptr ? text : luaL_typename(L, -1));
    lua_pop(L, 1);
    return result;
}

// The script state's table and string functions against the language's own
// (a plain state with its libraries) on one chunk.
void ExpectAsTheLanguagesOwn(const char* const* chunks, size_t count) {
    lua_State* reference = luaL_newstate();
    luaL_openlibs(reference);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(RunChunk(FrameScript_GetContext(), chunks[i]), RunChunk(reference, chunks[i])) << chunks[i];
    }
    lua_close(reference);
}

}  // namespace

// The host's sort orders, and fails, as the language's own does: the same
// results for every order (equal keys too, where the sort is not stable),
// and the same errors for an order function that is no order, values that
// do not compare and arguments of the wrong kind. Its size is getn's.
TEST_F(ScriptHost, TheSortAnswersAsTheLanguagesOwn) {
    const char* const chunks[] = {
        "local t = {5, 2, 8, 1, 9, 3, 7} table.sort(t) return table.concat(t, ',')",
        "local t = {'pear', 'fig', 'apple', 'Zest', 'fig'} table.sort(t) return table.concat(t, ',')",
        "local t = {5, 2, 8, 1, 9} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
        "local t = {} table.sort(t) local u = {4} table.sort(u) return table.getn(t) .. u[1]",
        "local t = {2, 1} table.sort(t, nil) return table.concat(t, ',')",
        // Equal keys: where each record ends up is the algorithm's own.
        "local t, s = {}, '' for i = 1, 300 do t[i] = {k = math.mod(i * 37, 11), i = i} end "
        "table.sort(t, function(a, b) return a.k < b.k end) for i = 1, 300 do s = s .. t[i].i .. ' ' end return s",
        "local t = {} for i = 1, 100 do t[i] = math.mod(i * 7919, 101) end table.sort(t) return table.concat(t, ',')",
        "local t = {3, 1, 2, 5, 4} table.sort(t, function(a, b) return true end) return 'sorted'",
        "local t = {} for i = 1, 40 do t[i] = i end table.sort(t, function(a, b) return a <= b end) return 'sorted'",
        "local t = {1, 'x', 2} table.sort(t) return 'sorted'",
        "local t = {{}, {}} table.sort(t) return 'sorted'",
        "table.sort(nil) return 'sorted'",
        "table.sort({3, 2, 1}, 3) return 'sorted'",
        "table.sort({3, 2, 1}, function(a, b) error('no order') end) return 'sorted'",
        "local mt = {__lt = function(a, b) return a.v < b.v end} local t = {} for i = 1, 9 do "
        "t[i] = setmetatable({v = math.mod(i * 4, 9)}, mt) end table.sort(t) local s = '' for i = 1, 9 do "
        "s = s .. t[i].v end return s",
    };
    ExpectAsTheLanguagesOwn(chunks, sizeof chunks / sizeof chunks[0]);
    // The size is getn's: the field n, or the size setn gave.
    EXPECT_EQ(RunChunk(FrameScript_GetContext(), "local t = {3, 1, 2, n = 2} table.sort(t) return table.concat(t, ',')"),
              "1,3,2");
    EXPECT_EQ(RunChunk(FrameScript_GetContext(),
                       "local t = {3, 1, 2} table.setn(t, 2) table.sort(t) return table.concat(t, ',')"),
              "1,3,2");
}

// The repeat gives what the language's gives, for every kind of count.
TEST_F(ScriptHost, TheRepeatAnswersAsTheLanguagesOwn) {
    const char* const chunks[] = {
        "return string.rep('ab', 3)",
        "return string.rep('ab', 2.9)",
        "return string.rep('ab', '2')",
        "return string.rep(12, 2)",
        "return '[' .. string.rep('x', 0) .. string.rep('x', -5) .. string.rep('', 7) .. ']'",
        "return string.rep('a\0b', 3) == 'a\0ba\0ba\0b'",
        "local s = string.rep('tide', 100003) return string.len(s) .. string.sub(s, -9)",
        "return string.rep('x')",
        "return string.rep(nil, 2)",
        "return string.rep('x', 'many')",
    };
    ExpectAsTheLanguagesOwn(chunks, sizeof chunks / sizeof chunks[0]);
    // NaN repeats nothing; a count past the 32-bit range is the most there are.
    EXPECT_EQ(RunChunk(FrameScript_GetContext(), "return '[' .. string.rep('x', 0/0) .. ']'"), "[]");
    EXPECT_EQ(RunChunk(FrameScript_GetContext(), "return '[' .. string.rep('', 1e300) .. ']'"), "[]");
}

namespace {

// The run clock on the thread's processor time: a run's length is the work
// it did, whatever else the machine is doing.
uint64_t WorkClock() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

}  // namespace

// A sort driven to n^2 comparisons by an adversarial order (made here by
// the sort itself, with an order function that fixes each value only when
// it must) is stopped with the limit's script error, though its
// comparisons run no script code; the adversary is small enough that a sort
// the stop cannot reach ends, logging "ran out".
TEST_F(ScriptHost, AnAdversarialSortIsStoppedByTheRunLimit) {
    // Made without a limit: the making is no part of the check.
    FrameScript_SetRunLimit(0);
    FrameScript_Execute(
        "local n, gas, solid, candidate, value, order = 500, 500, 0, 0, {}, {} "
        "for i = 1, n do value[i] = gas order[i] = i end "
        "table.sort(order, function(x, y) "
        "  if value[x] == gas and value[y] == gas then "
        "    if x == candidate then value[x] = solid else value[y] = solid end solid = solid + 1 "
        "  end "
        "  if value[x] == gas then candidate = x elseif value[y] == gas then candidate = y end "
        "  return value[x] < value[y] "
        "end) "
        "adversary = {} for i = 1, n do adversary[i] = string.format('%05d', value[i]) end "
        "local copy, count = {}, 0 for i = 1, n do copy[i] = adversary[i] end "
        "table.sort(copy, function(a, b) count = count + 1 return a < b end) comparisons = count",
        "adversary");
    FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
    ASSERT_TRUE(Log().empty()) << Log()[0];
    // Far more than n log n, and far more than the limit lets through.
    EXPECT_GT(std::stoi(Global("comparisons")), 40000);
    const char* const scripts[] = {
        "local t = {} for i = 1, table.getn(adversary) do t[i] = adversary[i] end table.sort(t) Log('ran out')",
    };
    ExpectEachStoppedByTheLimit(scripts);
    FrameScript_Execute("result = 3", "after");
    EXPECT_EQ(Global("result"), "3");
}

// An empty text repeated as often as a count can say is made at once, and a
// result past the state's cap is refused before anything is copied: neither
// runs on inside the one call (the run limit counts the run's work here).
TEST_F(ScriptHost, ARepeatNeverRunsOnInsideOneCall) {
    OsTimeSetMonotonicSource(WorkClock);
    FrameScript_SetRunLimit(1000);
    FrameScript_Execute("local s = string.rep('', 2147483647) for i = 1, 5000 do end Log('empty', string.len(s))",
                        "repeat");
    FrameScript_Execute("local s = string.rep('x', 2147483647) Log('never')", "greedy");
    FrameScript_SetRunLimit(kFrameScriptRunLimitMs);
    OsTimeSetMonotonicSource(nullptr);
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[0], "empty 0");
    EXPECT_NE(Log()[1].find("error not enough memory"), std::string::npos) << Log()[1];
    FrameScript_Execute("result = string.rep('ab', 2)", "after");
    EXPECT_EQ(Global("result"), "abab");
}

// A pattern nested deeper than the matcher's own recursion may go is a
// script error, not the end of the client.
TEST_F(ScriptHost, APatternNestedTooDeeplyIsAScriptError) {
    FrameScript_Execute("string.find(string.rep('a', 5000), string.rep('a?', 5000)) Log('ran out')", "deep");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("pattern too complex"), std::string::npos) << Log()[0];
}

TEST_F(ScriptHost, TheFirstErrorHandlerStaysUntilTheNextFlush) {
    FrameScript_Execute("function _ERRORMESSAGE(m) Log('second') end", "swap");
    FrameScript_Execute("error('boom')", "raise");
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].substr(0, 5), "error");
}

TEST_F(ScriptHost, AFlushStartsAFreshStateWithItsOwnHandler) {
    FrameScript_Execute("kept = 'old'", "before");
    UnregisterSimpleFrameScriptMethods();
    FrameScript_Flush();
    RegisterSimpleFrameScriptMethods();
    EXPECT_EQ(Global("kept"), "<none>");
    FrameScript_RegisterFunction("Log", uitest::Script_Log);
    FrameScript_Execute("function _ERRORMESSAGE(m) Log('fresh handler') end", "handler");
    Log().clear();
    FrameScript_Execute("error('after the flush')", "raise");
    EXPECT_EQ(Log(), std::vector<std::string>{"fresh handler"});
}

TEST_F(ScriptHost, ThisAndArgumentsAreBoundOnlyDuringARun) {
    Probe outer;
    Probe inner;
    int innerRef = FrameScript_CompileFunction("Log('inner', type(this), arg1, arg2) this.mark = 'in'", "inner");
    int outerRef =
        FrameScript_CompileFunction("Log('outer', type(this)) RunInnerNow() Log('outer again', this.mark)", "outer");
    static int s_innerRef = 0;
    static Probe* s_inner = nullptr;
    s_innerRef = innerRef;
    s_inner = &inner;
    FrameScript_RegisterFunction("RunInnerNow", [](lua_State*) {
        FrameScript_Execute(s_innerRef, s_inner, "%d %s", 5, static_cast<const char*>(nullptr));
        return 0;
    });
    FrameScript_Execute(outerRef, &outer);
    FrameScript_Execute("Log('after', tostring(this), tostring(arg1))", "after");
    std::vector<std::string> expected = {"outer table", "inner table 5 nil", "outer again nil", "after nil nil"};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(outer.lua_registered, 0);
    EXPECT_EQ(inner.lua_registered, 0);
    // Nine arguments at most; "%x" takes nothing.
    Log().clear();
    int argsRef = FrameScript_CompileFunction("Log(arg1, arg2, arg9, tostring(arg10))", "args");
    FrameScript_Execute(argsRef, &outer, "%d%x%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "1 2 9 nil");
    FrameScript_ReleaseFunction(argsRef);
    FrameScript_ReleaseFunction(innerRef);
    FrameScript_ReleaseFunction(outerRef);
}

TEST_F(ScriptHost, MethodsFindOnlyLiveObjectsOfTheirKind) {
    FrameScript_Object::FillScriptMethodTable(kProbeMethods, 1, Probe::s_methods);
    {
        Probe probe;
        Other other;
        probe.RegisterScriptObject("ProbeOne");
        other.RegisterScriptObject("OtherOne");
        const char* calls[] = {
            "ProbeOne:Poke()",
            "ProbeOne.Poke({})",
            "ProbeOne.Poke(1)",
            "ProbeOne.Poke(OtherOne)",
            "poke = ProbeOne.Poke local k, v = next(ProbeOne)"
            " kept = {[0] = v} setmetatable(kept, getmetatable(ProbeOne))",
            "result = tostring(ProbeOne[{}])",
            // The lookup itself, called on what is not an object table.
            "looked = tostring(__framescript_meta.__index(7, 'Poke'))",
        };
        for (const char* call : calls) {
            FrameScript_Execute(call, "call");
        }
        EXPECT_EQ(probe.pokes, 1);
        EXPECT_EQ(Global("result"), "nil");
        EXPECT_EQ(Global("looked"), "nil");
        probe.UnregisterScriptObject("ProbeOne");
        other.UnregisterScriptObject("OtherOne");
    }
    // The probe is gone: a table a script made from its old key 0 finds no
    // method, and the method itself refuses it.
    FrameScript_Execute("kept:Poke()", "stale");
    FrameScript_Execute("poke(kept)", "stale");
    const char* expected[] = {
        "no live object", "Attempt to find 'this' in non-table object (used '.' instead of ':' ?)",
        "another kind",   "attempt to call method 'Poke'",
        "no live object",
    };
    ASSERT_EQ(Log().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NE(Log()[i].find(expected[i]), std::string::npos) << Log()[i];
    }
    FrameScript_Object::EmptyScriptMethodTable(Probe::s_methods);
}

// The argument checks of methods, each called by Check(helper, ...) on the
// arguments after the helper's name. Need* raise the usage text alone,
// Check* after the calling script's position; text takes a number too, a
// string does not, and numbers take a string that reads as one.
TEST_F(ScriptHost, ArgumentChecksAcceptTheirKindsAndRaiseTheUsageText) {
    FrameScript_RegisterFunction("Check", [](lua_State* L) {
        static const char kUsage[] = "Usage: Check(x, y)";
        const std::string helper = lua_tostring(L, 1);
        if (helper == "NeedNumbers") {
            FrameScript_NeedNumbers(L, 2, 2, kUsage);
        } else if (helper == "NeedString") {
            FrameScript_NeedString(L, 2, kUsage);
        } else if (helper == "NeedText") {
            FrameScript_NeedText(L, 2, kUsage);
        } else if (helper == "NeedArgCount") {
            FrameScript_NeedArgCount(L, 3, kUsage);
        } else if (helper == "CheckNumbers") {
            FrameScript_CheckNumbers(L, 2, 2, kUsage);
        } else if (helper == "CheckString") {
            FrameScript_CheckString(L, 2, kUsage);
        } else if (helper == "CheckText") {
            FrameScript_CheckText(L, 2, kUsage);
        } else if (helper == "UsageError") {
            FrameScript_UsageError(L, kUsage);
        }
        Log().push_back("passed");
        return 0;
    });
    const char kPlain[] = "error Usage: Check(x, y)";
    const char kPlaced[] = "error [string \"checks\"]:2: Usage: Check(x, y)";
    const SNIPPET cases[] = {
        // Numbers, a string that reads as one among them.
        {"Check('NeedNumbers', 1, 2.5)", "passed"},
        {"Check('NeedNumbers', '3', 4)", "passed"},
        {"Check('NeedNumbers', 1, 'x')", kPlain},
        {"Check('NeedNumbers', 1)", kPlain},
        // A string value only.
        {"Check('NeedString', 'a')", "passed"},
        {"Check('NeedString', 5)", kPlain},
        {"Check('NeedString', nil)", kPlain},
        // A string or a number.
        {"Check('NeedText', 'a')", "passed"},
        {"Check('NeedText', 5)", "passed"},
        {"Check('NeedText', {})", kPlain},
        {"Check('NeedText', true)", kPlain},
        {"Check('NeedText')", kPlain},
        // Exactly three arguments, the helper's name counted.
        {"Check('NeedArgCount', 1, 2)", "passed"},
        {"Check('NeedArgCount', 1)", kPlain},
        {"Check('NeedArgCount', 1, 2, 3)", kPlain},
        // The same kinds, raised at the calling line.
        {"Check('CheckNumbers', 1, '2')", "passed"},
        {"Check('CheckNumbers', 1, {})", kPlaced},
        {"Check('CheckString', 'a')", "passed"},
        {"Check('CheckString', 5)", kPlaced},
        {"Check('CheckText', 5)", "passed"},
        {"Check('CheckText', {})", kPlaced},
        {"Check('UsageError', 'a')", kPlaced},
    };
    for (const SNIPPET& c : cases) {
        Log().clear();
        // The call on the chunk's second line, so that the position is the call's.
        FrameScript_Execute((std::string("local pad = 0\n") + c.script).c_str(), "checks");
        EXPECT_EQ(Log(), std::vector<std::string>{c.result}) << c.script;
    }
}

TEST_F(ScriptHost, EventsReachSubscribersInOrderWithTheirOwnArguments) {
    const char* names[] = {"UNIT_AURA", "PLAYER_NAMED", "", "UNIT_AURA"};
    FrameScript_CreateEvents(names, 4);
    Probe a;
    Probe b;
    Probe quiet;
    FrameScript_Object::SetEventScript(a.m_onEvent, "Log('a', event, arg1, arg2)", "a");
    FrameScript_Object::SetEventScript(b.m_onEvent, "Log('b', event, arg1, arg2) UnregisterA()", "b");
    static Probe* s_a = nullptr;
    s_a = &a;
    FrameScript_RegisterFunction("UnregisterA", [](lua_State*) {
        s_a->UnregisterScriptEvent("unit_aura");
        return 0;
    });
    EXPECT_EQ(a.RegisterScriptEvent("unit_aura"), 0);
    EXPECT_EQ(a.RegisterScriptEvent("UNIT_AURA"), 1);
    EXPECT_EQ(b.RegisterScriptEvent("UNIT_AURA"), 0);
    EXPECT_EQ(quiet.RegisterScriptEvent("UNIT_AURA"), 0);
    FrameScript_SignalEvent(0, "%s%d", "Thornwick", 7);
    FrameScript_SignalEvent(3, "%s%d", "Marrowdale", 8);
    FrameScript_Execute("Log('after', tostring(event), tostring(arg1))", "after");
    std::vector<std::string> expected = {"a UNIT_AURA Thornwick 7", "b UNIT_AURA Thornwick 7",
                                         // b took a off the first slot only.
                                         "a UNIT_AURA Marrowdale 8", "b UNIT_AURA Marrowdale 8", "after nil nil"};
    EXPECT_EQ(Log(), expected);
    a.UnregisterAllScriptEvents();
    b.UnregisterAllScriptEvents();
    quiet.UnregisterAllScriptEvents();
    FrameScript_CreateEvents(nullptr, 0);
}

// Every handler of an event is bound afresh: its own object as `this` (its
// method reaches that object), and `event` and the arguments again, however
// the handler before it changed them; a failing handler reports through the
// error handler and the others still run. After the event all are cleared.
TEST_F(ScriptHost, EveryHandlerOfAnEventGetsItsOwnBindingsAndAFailureStopsNoOther) {
    FrameScript_Object::FillScriptMethodTable(kProbeMethods, 1, Probe::s_methods);
    const char* names[] = {"UNIT_AURA"};
    FrameScript_CreateEvents(names, 1);
    Probe named;
    Probe failing;
    Probe unnamed;
    Probe last;
    named.RegisterScriptObject("NamedProbe");
    FrameScript_Object::SetEventScript(named.m_onEvent,
                                       "Log('named', tostring(this == NamedProbe), event, arg1, arg2) this:Poke()"
                                       " event = 'spoiled' arg1 = 'spoiled' arg2 = nil this = nil",
                                       "named");
    FrameScript_Object::SetEventScript(failing.m_onEvent, "this:Poke() error('the handler fails')", "failing");
    FrameScript_Object::SetEventScript(unnamed.m_onEvent, "Log('unnamed', event, arg1, arg2) this:Poke()", "unnamed");
    FrameScript_Object::SetEventScript(last.m_onEvent,
                                       "Log('last', tostring(this == NamedProbe), event, arg1) this:Poke()", "last");
    for (Probe* probe : {&named, &failing, &unnamed, &last}) {
        probe->RegisterScriptEvent("UNIT_AURA");
    }
    FrameScript_SignalEvent(0, "%s%d", "Thornwick", 7);
    FrameScript_Execute("Log('after', tostring(this), tostring(event), tostring(arg1), tostring(arg2))", "after");
    const std::vector<std::string> expected = {
        "named true UNIT_AURA Thornwick 7", "error [string \"failing\"]:1: the handler fails",
        "unnamed UNIT_AURA Thornwick 7", "last false UNIT_AURA Thornwick", "after nil nil nil nil"};
    EXPECT_EQ(Log(), expected);
    for (Probe* probe : {&named, &failing, &unnamed, &last}) {
        EXPECT_EQ(probe->pokes, 1);
        probe->UnregisterAllScriptEvents();
    }
    EXPECT_EQ(named.lua_registered, 1);
    EXPECT_EQ(unnamed.lua_registered, 0);
    named.UnregisterScriptObject("NamedProbe");
    FrameScript_CreateEvents(nullptr, 0);
    FrameScript_Object::EmptyScriptMethodTable(Probe::s_methods);
}

// A handler may send another event and change the subscriptions of the one
// being sent: an object it subscribes runs in this sending, one it takes off
// does not, and after the inner event it has its own `this` back (the inner
// event's `event` and argument are cleared, as after any event).
TEST_F(ScriptHost, HandlersMaySendEventsAndChangeSubscriptionsWhileAnEventIsSent) {
    FrameScript_Object::FillScriptMethodTable(kProbeMethods, 1, Probe::s_methods);
    const char* names[] = {"UNIT_AURA", "PLAYER_NAMED"};
    FrameScript_CreateEvents(names, 2);
    Probe outer;
    Probe inner;
    Probe dropped;
    Probe joined;
    outer.RegisterScriptObject("OuterProbe");
    static Probe* s_dropped = nullptr;
    static Probe* s_joined = nullptr;
    s_dropped = &dropped;
    s_joined = &joined;
    FrameScript_RegisterFunction("SendInner", [](lua_State*) {
        s_joined->RegisterScriptEvent("UNIT_AURA");
        s_dropped->UnregisterScriptEvent("UNIT_AURA");
        FrameScript_SignalEvent(1, "%s", "Marrowdale");
        return 0;
    });
    FrameScript_Object::SetEventScript(
        outer.m_onEvent,
        "Log('outer', event, arg1) SendInner()"
        " Log('outer again', tostring(this == OuterProbe), tostring(event), tostring(arg1))"
        " this:Poke()",
        "outer");
    FrameScript_Object::SetEventScript(inner.m_onEvent, "Log('inner', event, arg1) this:Poke()", "inner");
    FrameScript_Object::SetEventScript(dropped.m_onEvent, "Log('dropped')", "dropped");
    FrameScript_Object::SetEventScript(joined.m_onEvent, "Log('joined', event, arg1, arg2) this:Poke()", "joined");
    outer.RegisterScriptEvent("UNIT_AURA");
    dropped.RegisterScriptEvent("UNIT_AURA");
    inner.RegisterScriptEvent("PLAYER_NAMED");
    FrameScript_SignalEvent(0, "%s%d", "Thornwick", 7);
    FrameScript_Execute("Log('after', tostring(this), tostring(event), tostring(arg1), tostring(arg2))", "after");
    const std::vector<std::string> expected = {"outer UNIT_AURA Thornwick", "inner PLAYER_NAMED Marrowdale",
                                               "outer again true nil nil", "joined UNIT_AURA Thornwick 7",
                                               "after nil nil nil nil"};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(outer.pokes, 1);
    EXPECT_EQ(inner.pokes, 1);
    EXPECT_EQ(joined.pokes, 1);
    EXPECT_EQ(outer.lua_registered, 1);
    EXPECT_EQ(inner.lua_registered, 0);
    EXPECT_EQ(joined.lua_registered, 0);
    for (Probe* probe : {&outer, &inner, &dropped, &joined}) {
        probe->UnregisterAllScriptEvents();
    }
    outer.UnregisterScriptObject("OuterProbe");
    FrameScript_CreateEvents(nullptr, 0);
    FrameScript_Object::EmptyScriptMethodTable(Probe::s_methods);
}

// While no error handler is kept, each handler's run looks for it again: one
// defined by a handler serves the failures of the handlers after it.
TEST_F(ScriptHost, AnErrorHandlerDefinedDuringAnEventServesTheHandlersAfterIt) {
    UnregisterSimpleFrameScriptMethods();
    FrameScript_Flush();
    RegisterSimpleFrameScriptMethods();
    FrameScript_RegisterFunction("Log", uitest::Script_Log);
    const char* names[] = {"UNIT_AURA"};
    FrameScript_CreateEvents(names, 1);
    Probe unheard;
    Probe defining;
    Probe heard;
    FrameScript_Object::SetEventScript(unheard.m_onEvent, "error('nobody listens')", "unheard");
    FrameScript_Object::SetEventScript(defining.m_onEvent, "function _ERRORMESSAGE(m) Log('late', m) end", "defining");
    FrameScript_Object::SetEventScript(heard.m_onEvent, "error('someone listens')", "heard");
    for (Probe* probe : {&unheard, &defining, &heard}) {
        probe->RegisterScriptEvent("UNIT_AURA");
    }
    FrameScript_SignalEvent(0);
    EXPECT_EQ(Log(), std::vector<std::string>{"late [string \"heard\"]:1: someone listens"});
    for (Probe* probe : {&unheard, &defining, &heard}) {
        probe->UnregisterAllScriptEvents();
    }
    FrameScript_CreateEvents(nullptr, 0);
}

// The interface's shutdown empties the event table, names and all, so that
// nothing of it is left for the process's exit to free.
TEST_F(ScriptHost, TheShutdownEmptiesTheEventTable) {
    const char* names[] = {"UNIT_AURA", "PLAYER_NAMED"};
    FrameScript_CreateEvents(names, 2);
    Probe probe;
    EXPECT_EQ(probe.RegisterScriptEvent("PLAYER_NAMED"), 0);
    uitest::StopScripts();
    EXPECT_EQ(FrameScript_GetEventCount(), 0u);
    uitest::StartScripts();
    EXPECT_EQ(probe.RegisterScriptEvent("PLAYER_NAMED"), 0);
}

TEST_F(ScriptHost, LocalisedTextThroughGlobalsAndScriptFunctions) {
    FrameScript_Execute(
        "GREETING = 'Well met' COUNT = 12"
        " function GetText(k, g, o) return k .. ':' .. tostring(g) .. ':' .. tostring(o) end"
        " function GetPluralIndex(n) if n == 1 then return 2 elseif n == 2 then return 1.9"
        " else return 'many' end end",
        "texts");
    EXPECT_STREQ(FrameScript_GetText("GREETING", -1, FRAMESCRIPT_GENDER_NONE), "Well met");
    EXPECT_STREQ(FrameScript_GetText("COUNT", -1, FRAMESCRIPT_GENDER_NONE), "12");
    EXPECT_STREQ(FrameScript_GetText("MISSING_KEY", -1, FRAMESCRIPT_GENDER_NONE), "");
    EXPECT_STREQ(FrameScript_GetText("KEY", 3, FRAMESCRIPT_GENDER_NONE), "KEY:nil:3");
    EXPECT_STREQ(FrameScript_GetText("KEY", 0, FRAMESCRIPT_GENDER_NONE), "KEY:nil:0");
    EXPECT_STREQ(FrameScript_GetText("KEY", -1, FRAMESCRIPT_GENDER_FEMALE), "KEY:3:nil");
    EXPECT_EQ(FrameScript_GetPluralIndex(1), 1);
    EXPECT_EQ(FrameScript_GetPluralIndex(2), 0);
    EXPECT_EQ(FrameScript_GetPluralIndex(3), 0);
}

// A failed GetText gives what the error handler returned, when that is
// text or a number, and an empty text otherwise: never the raw error.
TEST_F(ScriptHost, AFailedGetTextGivesTheHandlersResult) {
    struct Case {
        const char* handler;
        const char* getText;
        const char* text;
        size_t reports;
    } cases[] = {
        {"function _ERRORMESSAGE(m) Log(m) end", "", "", 1},
        {"function _ERRORMESSAGE(m) Log(m) end", "function GetText() error('no text') end", "", 1},
        {"", "function GetText() error('no text') end", "", 0},
        {"function _ERRORMESSAGE(m) Log(m) error('again') end", "function GetText() error('no text') end", "", 1},
        {"function _ERRORMESSAGE(m) Log(m) return 'handled' end", "function GetText() error('no text') end", "handled",
         1},
        {"function _ERRORMESSAGE(m) Log(m) return 7 end", "", "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handler << " / " << c.getText);
        UnregisterSimpleFrameScriptMethods();
        FrameScript_Flush();
        RegisterSimpleFrameScriptMethods();
        FrameScript_RegisterFunction("Log", uitest::Script_Log);
        FrameScript_Execute(c.handler, "handler");
        FrameScript_Execute(c.getText, "texts");
        Log().clear();
        EXPECT_STREQ(FrameScript_GetText("KEY", 1, FRAMESCRIPT_GENDER_NONE), c.text);
        EXPECT_EQ(Log().size(), c.reports);
    }
}

TEST_F(ScriptHost, ThePoolServesBlocksByClassAndPacesCollection) {
    FRAMESCRIPTPOOLSTATS before;
    FrameScript_GetPoolStats(before);
    EXPECT_EQ(before.threshold, 256u * 1024u);
    for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
        EXPECT_GE(before.chunks[i], 1u) << kFrameScriptBlockSizes[i];
    }
    // A load that leaves a lot of garbage crosses the threshold and collects.
    FrameScript_Execute("for i = 1, 40000 do local t = {i, tostring(i)} end", "garbage");
    FRAMESCRIPTPOOLSTATS after;
    FrameScript_GetPoolStats(after);
    EXPECT_GE(after.collections, 1u);
    EXPECT_LT(after.bytesInUse, 1024u * 1024u);
    // The next threshold follows the free space of the pools, at least a
    // quarter of what is in use.
    EXPECT_GE(after.threshold, after.bytesInUse + after.bytesInUse / 4);
    // Switched off, no collection runs however much is made.
    FrameScript_MemoryCleanup(0);
    FRAMESCRIPTPOOLSTATS off;
    FrameScript_GetPoolStats(off);
    FrameScript_Execute(
        "keep = {} for i = 1, 20000 do keep[i] = {i} end keep = nil"
        " for i = 1, 20000 do local t = {i} end",
        "more");
    FRAMESCRIPTPOOLSTATS still;
    FrameScript_GetPoolStats(still);
    EXPECT_EQ(still.collections, off.collections);
    EXPECT_GT(still.bytesInUse, off.bytesInUse + 512u * 1024u);
    FrameScript_MemoryCleanup(1);
    FRAMESCRIPTPOOLSTATS on;
    FrameScript_GetPoolStats(on);
    EXPECT_EQ(on.collections, still.collections + 1);
    EXPECT_LT(on.bytesInUse, still.bytesInUse);
}

namespace {

// The size class of a block of the pool: its block size, or 0 on the heap.
uint32_t ClassOf(SCRIPTPOOL* pool, void* block) {
    for (uint32_t i = 0; i < FRAMESCRIPT_POOL_CLASSES; ++i) {
        for (const MemChunk* chunk : pool->pools[i].m_memchunks) {
            if (chunk->Contains(block)) {
                return kFrameScriptBlockSizes[i];
            }
        }
    }
    return 0;
}

}  // namespace

TEST(ScriptPool, BlockClassesResizesAndThresholds) {
    SCRIPTPOOL* pool = ScriptPoolCreate();
    const struct {
        size_t request;
        uint32_t block;
    } classes[] = {{16, 16}, {17, 32}, {64, 64}, {65, 80}, {160, 160}, {161, 0}};
    for (const auto& c : classes) {
        void* block = luaM_irealloc(pool, nullptr, 0, c.request);
        EXPECT_EQ(ClassOf(pool, block), c.block) << c.request;
        luaM_irealloc(pool, block, c.request, 0);
    }
    EXPECT_EQ(pool->bytesInUse, 0u);

    void* block = luaM_irealloc(pool, nullptr, 0, 20);
    std::memset(block, 0x5A, 20);
    EXPECT_EQ(luaM_irealloc(pool, block, 20, 30), block);
    void* moved = luaM_irealloc(pool, block, 30, 70);
    EXPECT_NE(moved, block);
    EXPECT_EQ(ClassOf(pool, moved), 80u);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[19], 0x5A);
    void* big = luaM_irealloc(pool, nullptr, 0, 160);
    EXPECT_EQ(luaM_irealloc(pool, big, 160, 10), big);
    EXPECT_EQ(pool->bytesInUse, 80u);
    luaM_irealloc(pool, moved, 70, 0);
    luaM_irealloc(pool, big, 10, 0);

    std::vector<void*> blocks;
    for (int i = 0; i < 8193; ++i) {
        blocks.push_back(luaM_irealloc(pool, nullptr, 0, 16));
    }
    EXPECT_EQ(pool->pools[0].m_memchunks.size(), 2u);
    for (void* b : blocks) {
        luaM_irealloc(pool, b, 16, 0);
    }
    EXPECT_EQ(pool->pools[0].m_memchunks.size(), 2u);

    ScriptPoolDestroy(pool);

    // The 80-byte pool has no chunk yet: room is a quarter of what is in use.
    pool = ScriptPoolCreate();
    void* held = luaM_irealloc(pool, nullptr, 0, 4000);
    pool->threshold = 1u << 30;
    luaM_adjustGC(pool);
    EXPECT_EQ(pool->threshold, 4000u + 1000u);
    luaM_irealloc(pool, held, 4000, 0);
    ScriptPoolDestroy(pool);

    // One block taken from each class: the 160-byte pool, with 818 blocks
    // left, has the least free space and sets the room.
    pool = ScriptPoolCreate();
    std::vector<void*> one;
    for (size_t size : {16, 32, 64, 80, 160}) {
        one.push_back(luaM_irealloc(pool, nullptr, 0, size));
    }
    pool->threshold = 1u << 30;
    luaM_adjustGC(pool);
    EXPECT_EQ(pool->threshold, 352u + 818u * 160u);
    ScriptPoolDestroy(pool);
}

// A script number becomes an index or an integer only when it names one:
// NaN, infinities and values past the range are none.
TEST(ScriptNumbers, OnlyNumbersInRangeBecomeIndicesOrIntegers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct IndexCase {
        double value;
        uint32_t count;
        bool ok;
        uint32_t index;
    };
    const IndexCase indices[] = {
        {1, 3, true, 1},   {3, 3, true, 3},       {3.9, 3, true, 3},  {0.9, 3, false, 0}, {0, 3, false, 0},
        {4, 3, false, 0},  {-1, 3, false, 0},     {nan, 3, false, 0}, {inf, 3, false, 0}, {-inf, 3, false, 0},
        {1e300, 3, false, 0}, {1, 0, false, 0},   {4294967295.0, 4294967295u, true, 4294967295u},
    };
    for (const IndexCase& c : indices) {
        uint32_t index = 0;
        EXPECT_EQ(FrameScript_ToIndex(c.value, c.count, &index), c.ok) << c.value << " of " << c.count;
        if (c.ok) {
            EXPECT_EQ(index, c.index) << c.value;
        }
    }
    struct IntegerCase {
        double value;
        bool ok;
        int64_t out;
    };
    const IntegerCase integers[] = {
        {0, true, 0},          {-0.5, true, 0},          {9.7, true, 9},         {-9.7, true, -9},
        {2147483647, true, 2147483647}, {2147483648.0, false, 0}, {-2147483648.0, true, -2147483648LL},
        {-2147483649.0, false, 0}, {nan, false, 0},      {1e10, false, 0},       {-1e300, false, 0},
    };
    for (const IntegerCase& c : integers) {
        int64_t out = 0;
        EXPECT_EQ(FrameScript_ToInteger(c.value, INT32_MIN, INT32_MAX, &out), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.value;
        }
    }    // The saturating form: each end for the numbers beyond it, the caller's
    // value for NaN.
    const std::pair<double, int64_t> saturated[] = {
        {9.7, 9}, {-0.5, 0}, {-9.7, 0}, {300, 255}, {inf, 255}, {-inf, 0}, {1e300, 255}, {nan, 7},
    };
    for (const auto& [value, out] : saturated) {
        EXPECT_EQ(FrameScript_ToSaturated(value, 0, 255, 7), out) << value;
    }
}
