// Console commands and scripts: recording a script and running it, the
// history, completion, help, script-name rules and the nesting limit.

#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "ConsoleFixture.h"
#include "platform/Platform.h"

namespace {

// Feeds lines to ConsoleCommandExecute and checks what follows from them: the console lines
// captured in s_lines, the script files in the temporary install folder, and the arguments that
// the test command Say collects in g_said. The fixture makes a new console and empties s_lines for
// each test, so commands have to be registered again every time. It does not touch g_said, so a
// test that reads it clears it first.
std::vector<std::string> g_said;

// Receives the arguments without the command word. A line that runs it yields 1 from
// ConsoleCommandExecute, while a line taken into a recording yields 0, which lets the tests tell
// the two apart.
int Say(const char*, const char* arguments) {
    g_said.push_back(arguments);
    return 1;
}

using Console = ConsoleFixture;

TEST_F(Console, RecordAScriptThenRunIt) {
    g_said.clear();
    ASSERT_EQ(ConsoleCommandRegister("say", Say, CATEGORY_GAME, "[text] says it"), 1);
    EXPECT_EQ(ConsoleCommandExecute("new t.xvr", 1), 1);
    EXPECT_EQ(ConsoleCommandExecute("say hello world", 1), 0);  // recorded, not run
    EXPECT_EQ(ConsoleCommandExecute("say second", 1), 0);
    EXPECT_EQ(ConsoleCommandExecute("end", 1), 1);
    EXPECT_TRUE(g_said.empty());
    // Only the lines between "new" and "end" reach the file, one per line and unchanged.
    EXPECT_EQ(Read("XVR/t.xvr"), "say hello world\nsay second\n");
    EXPECT_EQ(ConsoleCommandExecute("run t verbose", 1), 1);
    EXPECT_EQ(g_said, (std::vector<std::string>{"hello world", "second"}));

    // The whole output is compared, so an additional line would fail too. The "Executing" lines
    // come from the word "verbose"; the name "t" is completed to t.xvr.
    const std::vector<Line> expected = {
        {"Begin Typing the commands", ECHO_COLOR},
        {"File written successfully", ECHO_COLOR},
        {"Executing ->say hello world", ECHO_COLOR},
        {"Executing ->say second", ECHO_COLOR},
    };
    EXPECT_EQ(s_lines, expected);

    // Recorded and script lines stay out of the history; a repeat is kept once.
    ConsoleCommandExecute("run t verbose", 1);
    // Index 0 is the newest entry. The script has now been run twice in a row, yet "end" follows
    // directly at index 1 because the repeat added no entry.
    EXPECT_STREQ(ConsoleCommandHistory(0), "run t verbose");
    EXPECT_STREQ(ConsoleCommandHistory(1), "end");
    EXPECT_STREQ(ConsoleCommandHistory(2), "new t.xvr");
    EXPECT_STREQ(ConsoleCommandHistory(32), "run t verbose");  // wraps
    EXPECT_EQ(ConsoleCommandHistoryDepth(), 32u);

    // Appending keeps the old lines.
    ConsoleCommandExecute("append t", 1);
    ConsoleCommandExecute("say third", 1);
    // The word that closes a recording is recognised in any case; otherwise "END" would have been
    // written to the file.
    ConsoleCommandExecute("END", 1);
    EXPECT_EQ(Read("XVR/t.xvr"), "say hello world\nsay second\nsay third\n");
}

TEST_F(Console, OverwriteNeedsALowerCaseY) {
    Write("XVR/x.xvr", "old\n");
    struct Case {
        const char* answer;
        const char* message;
        bool recording;
    };
    // The answers are told apart by their exact start: a capital "Y" aborts with a hint, "no"
    // cancels, and "yes" is accepted although it is longer than the single letter asked for.
    const Case cases[] = {
        {"Y", "You must type 'y' to confirm overwrite. Process aborted!", false},
        {"no", "Canceled File Creation", false},
        {"yes", "Begin Typing the commands", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        s_lines.clear();
        EXPECT_EQ(ConsoleCommandExecute("new x", 1), 0);
        // After the question the next line is taken as the answer and not looked up as a command.
        EXPECT_EQ(ConsoleCommandExecute(c.answer, 1), 0);
        if (c.recording) {
            EXPECT_EQ(ConsoleCommandExecute("new y", 1), 0);  // even a "new" line is recorded
        }
        // Shows which state the answer led to: with a recording open "end" writes the file,
        // without one it complains that nothing was begun.
        ConsoleCommandExecute("end", 1);
        ASSERT_EQ(s_lines.size(), 3u);
        EXPECT_EQ(s_lines[0].text, "File exists are you sure you want to Overwrite Y/N ?");
        EXPECT_EQ(s_lines[1].text, c.message);
        EXPECT_EQ(s_lines[2].text, c.recording ? "File written successfully"
                                               : "You must type 'new' 'filename' to begin creating an Exec file");
    }
    // Only the accepted answer writes, and it replaces the old content entirely with the one
    // recorded line.
    EXPECT_EQ(Read("XVR/x.xvr"), "new y\n");
}

TEST_F(Console, ScriptNamesStayInTheSettingsFolder) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The commands share the check for path characters but word a wrong extension differently. A
    // word that is no command, such as "foo", is tried as the script foo.xvr, which is why its
    // failure is reported as a missing file.
    const Case cases[] = {
        {"new ..\\x", "File Name cannot contain '\\' or '..'"},
        {"new a\\b", "File Name cannot contain '\\' or '..'"},
        {"type a/b", "File Name cannot contain '\\' or '..'"},
        {"run ../x", "File Name cannot contain '\\' or '..'"},
        {"new notes.txt", "Only '.xvr' extensions are allowed"},
        {"run notes.txt", "File must have '.xvr' extension"},
        {"foo", "Unable to load file XVR\\foo.xvr"},
        {"run", "Invalid number of parameters"},
        {"end", "You must type 'new' 'filename' to begin creating an Exec file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        s_lines.clear();
        ConsoleCommandExecute(c.line, 0);
        ASSERT_FALSE(s_lines.empty());
        // Only the first line is compared; whatever a command prints after it is ignored.
        EXPECT_EQ(s_lines[0].text, c.message);
    }
}

// A chain of distinct scripts stops at the depth limit; a script that runs
// itself (three times a pass, as an autoexec of three "run autoexec" lines
// would: 3^16 runs) is refused while it runs, so each runs once.
TEST_F(Console, ScriptsThatRunScriptsStopAtTheDepthLimit) {
    // With position 0, rfind can match only at the very start, so this counts the lines that begin
    // with the prefix.
    auto count = [](const char* prefix) {
        int n = 0;
        for (const Line& line : s_lines) {
            n += line.text.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    g_said.clear();
    ConsoleCommandRegister("say", Say, CATEGORY_GAME, nullptr);
    // Writes one script more than the limit allows, so the chain ends at the limit and not at a
    // missing file. Each names the next without "run", relying on unknown words being tried as
    // scripts.
    for (uint32_t i = 0; i <= CONSOLE_SCRIPT_MAX_DEPTH; ++i) {
        Write("XVR/chain" + std::to_string(i) + ".xvr", "say x\nchain" + std::to_string(i + 1) + "\n");
    }
    ConsoleCommandExecute("run chain0", 0);
    // chain0 counts as the first level, so the scripts numbered 0 to CONSOLE_SCRIPT_MAX_DEPTH - 1
    // each say one line and the next is refused.
    EXPECT_EQ(g_said.size(), CONSOLE_SCRIPT_MAX_DEPTH);
    EXPECT_EQ(count("Scripts nest too deep"), 1);

    g_said.clear();
    s_lines.clear();
    Write("XVR/autoexec.xvr", "say x\nrun autoexec.xvr\nrun autoexec.xvr\nrun AUTOEXEC.xvr\n");
    Write("XVR/outer.xvr", "run autoexec.xvr\nrun autoexec.xvr\n");
    ConsoleCommandExecute("run outer", 0);
    EXPECT_EQ(g_said.size(), 2u);  // once per run from outer
    // Two runs from outer, each with three refused calls to itself, give 6. The differently cased
    // AUTOEXEC.xvr is among them, so the check for a running script ignores case. The blank in the
    // prefix keeps "Scripts nest too deep" out of the count.
    EXPECT_EQ(count("Script "), 6);

    // Distinct scripts, each running the next three times: 3^16 runs
    // without the cap on runs.
    g_said.clear();
    s_lines.clear();
    for (uint32_t i = 0; i < CONSOLE_SCRIPT_MAX_DEPTH; ++i) {
        std::string next = "run tri" + std::to_string(i + 1) + "\n";
        Write("XVR/tri" + std::to_string(i) + ".xvr", "say x\n" + next + next + next);
    }
    ConsoleCommandExecute("run tri0", 0);
    // Each script that starts says one line before running others. The extra one is tri0, which
    // was started from outside and does not count as nested.
    EXPECT_EQ(g_said.size(), CONSOLE_SCRIPT_MAX_NESTED_RUNS + 1);
    EXPECT_GE(count("Scripts run too many scripts"), 1);
}

// A quit signal stops the scripts that run (also at start-up, when nothing
// reads the input yet); a second one ends the process.
TEST_F(Console, QuitSignalStopsScriptsAndASecondOneEndsTheProcess) {
    ConsoleCommandRegister("say", Say, CATEGORY_GAME, nullptr);
    Write("XVR/long.xvr", "say a\nsay b\n");
    // The block runs in a child process, so the signals do not reach the test program. Exit code 1
    // means the first signal was not noted or a script line still ran; 2 means the second signal
    // did not end the process. Either fails the test, which expects death by SIGINT.
    EXPECT_EXIT(
        {
            g_said.clear();
            PlatformInstallQuitSignals();
            raise(SIGINT);
            ConsoleCommandExecute("run long", 0);
            if (!g_said.empty() || !PlatformQuitRequested()) {
                _exit(1);
            }
            raise(SIGINT);
            _exit(2);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST_F(Console, CompletionWalksRegistrationOrderWithoutWrapping) {
    ConsoleCommandRegister("say", Say, CATEGORY_GAME, nullptr);
    const char* previous = nullptr;
    std::vector<std::string> forwards;
    // previous is both input and output: null starts the walk, and each hit replaces it with the
    // name from which the next call continues.
    while (ConsoleCommandComplete("", &previous, 0)) {
        forwards.push_back(previous);
    }
    // The built-in commands come first in the order the console registers them, so adding or
    // moving one changes this list.
    EXPECT_EQ(forwards, (std::vector<std::string>{"help", "quit", "ver", "run", "new", "append", "end", "type",
                                                  "dirxvr", "say"}));
    EXPECT_STREQ(previous, "say");  // unchanged at the end

    previous = nullptr;
    ASSERT_EQ(ConsoleCommandComplete("E", &previous, 0), 1);
    EXPECT_STREQ(previous, "end");
    EXPECT_EQ(ConsoleCommandComplete("E", &previous, 0), 0);
    // The last argument reverses the walk: from "end" it goes back to "append", registered just
    // before it.
    ASSERT_EQ(ConsoleCommandComplete("", &previous, 1), 1);
    EXPECT_STREQ(previous, "append");
    previous = nullptr;
    // Without a starting point only the first command, "help", is considered, so "quit" is not
    // found although it matches.
    EXPECT_EQ(ConsoleCommandComplete("q", &previous, 1), 0);  // backwards from nothing: the first only
}

TEST_F(Console, RegistrationIgnoresCaseAndLimitsTheLength) {
    EXPECT_EQ(ConsoleCommandRegister("foo", Say, CATEGORY_GAME, nullptr), 1);
    EXPECT_EQ(ConsoleCommandRegister("Foo", Say, CATEGORY_GAME, nullptr), 0);
    // The 26 letters and five digits make 31 characters, the longest name accepted; the next line
    // has 32 and is refused.
    EXPECT_EQ(ConsoleCommandRegister("abcdefghijklmnopqrstuvwxyz01234", Say, 0, nullptr), 1);
    EXPECT_EQ(ConsoleCommandRegister("abcdefghijklmnopqrstuvwxyz012345", Say, 0, nullptr), 0);
    g_said.clear();
    // Both blanks after the command word are dropped, while the text after them is passed on as it
    // stands.
    EXPECT_EQ(ConsoleCommandExecute("FOO  bar baz", 0), 1);
    EXPECT_EQ(g_said, (std::vector<std::string>{"bar baz"}));
}

TEST_F(Console, HelpListsCategoriesAndCommands) {
    const char* names[] = {"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"};
    for (const char* name : names) {
        ConsoleCommandRegister(name, Say, CATEGORY_GRAPHICS, nullptr);
    }
    ConsoleCommandExecute("help graphics", 0);
    ConsoleCommandExecute("help combat", 0);
    ConsoleCommandExecute("help ver", 0);
    // The list keeps its separator after the last name, an empty category prints NONE, and a
    // command without a help text gets a stock phrase.
    const std::vector<Line> expected = {
        {"Commands registered for the category graphics:", WARNING_COLOR},
        {"g1, g2, g3, g4, g5, g6, g7, g8, ", DEFAULT_COLOR},
        {"Commands registered for the category combat:", WARNING_COLOR},
        {"NONE", DEFAULT_COLOR},
        {"Help for command ver:", WARNING_COLOR},
        {"     ver No help yet", DEFAULT_COLOR},
    };
    EXPECT_EQ(s_lines, expected);
    s_lines.clear();
    ConsoleCommandExecute("help", 0);
    ASSERT_EQ(s_lines.size(), 3u);
    EXPECT_EQ(s_lines[1].text, "debug, graphics, console, combat, game, default, net, sound");
}

// "HeapUsage" exists between HeapUsageInitialize and HeapUsageDestroy and
// prints the object heaps' report in the highlight colour.
TEST_F(Console, HeapUsageCommandPrintsTheHeapReport) {
    auto reported = [] {
        for (const Line& line : s_lines) {
            // Only the end of the line is compared, as the text in front of it is not fixed by
            // this test.
            if (line.text.ends_with(" Heaps in use:")) {
                return true;
            }
        }
        return false;
    };
    // The word is unknown at this point and still produces output when it is tried as a script, so
    // the test looks for the report and not for silence.
    ConsoleCommandExecute("HeapUsage", 0);
    EXPECT_FALSE(reported());
    HeapUsageInitialize();
    s_lines.clear();
    EXPECT_EQ(ConsoleCommandExecute("HeapUsage", 0), 1);
    ASSERT_GE(s_lines.size(), 2u);
    EXPECT_TRUE(s_lines.front().text.ends_with(" Heaps in use:")) << s_lines.front().text;
    EXPECT_TRUE(s_lines.back().text.ends_with(" bytes allocated for heaps")) << s_lines.back().text;
    for (const Line& line : s_lines) {
        EXPECT_EQ(line.color, HIGHLIGHT_COLOR) << line.text;
    }
    HeapUsageDestroy();
    s_lines.clear();
    ConsoleCommandExecute("HeapUsage", 0);
    EXPECT_FALSE(reported());
}

// A recording a script left open ends with the console: the console made
// again runs its lines instead of recording them.
TEST_F(Console, ARecordingLeftOpenEndsWithTheConsole) {
    g_said.clear();
    // The script begins a recording and has no "end", so the recording is still open when the run
    // is over.
    Write("XVR/opens.xvr", "new left.xvr\n");
    ConsoleCommandExecute("run opens", 0);
    ConsoleCommandDestroy();
    ConsoleCommandInitialize();
    ConsoleCommandRegister("say", Say, CATEGORY_GAME, nullptr);
    // Had the recording survived, this line would have been stored in it and g_said would stay
    // empty.
    ConsoleCommandExecute("say now", 0);
    EXPECT_EQ(g_said, (std::vector<std::string>{"now"}));
}

}  // namespace
