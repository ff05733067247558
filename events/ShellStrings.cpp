// The shell's strings table and the client's command-line option tables.
// The strings table holds the few localised texts the shell needs before
// anything else is loaded, read from lines of the form NAME = "value";.

#include <cstring>

#include "base/Quarn.h"
#include "events/Events.h"

namespace {

struct StringOffset : TQHashObject<StringOffset, HASHKEY_STR> {
    uint32_t m_offset;
};

TQHashTable<StringOffset, HASHKEY_STR> s_strings;
char* s_stringBlock = nullptr;

constexpr uint32_t kLineChars = 1024;

constexpr QCMDARGROW kTableA[] = {
    {0, CMD_640X480, "640x480", nullptr},
    {0, CMD_800X600, "800x600", nullptr},
    {0, CMD_1024X768, "1024x768", nullptr},
    {0, CMD_1280X960, "1280x960", nullptr},
    {0, CMD_1280X1024, "1280x1024", nullptr},
    {0, CMD_1600X1200, "1600x1200", nullptr},
    {0, CMD_16BIT, "16bit", nullptr},
    {0, CMD_UPTODATE, "uptodate", nullptr},
    {0, CMD_NO_SOUND, "nosound", nullptr},
    {0, CMD_NO_FIX_LAG, "nofixlag", nullptr},
    {0, CMD_D16, "d16", nullptr},
    {0, CMD_D24, "d24", nullptr},
    {0, CMD_D32, "d32", nullptr},
    {0, CMD_WINDOWED, "windowed", nullptr},
    {0, CMD_HW_DETECT, "hwdetect", nullptr},
    {0, CMD_SKIP_TOS, "skiptos", nullptr},
    {0, CMD_KEEP_SESSION, "keepsession", nullptr},
    {QCMD_TYPE_STRING, CMD_GX_OVERRIDE, "gxoverride", nullptr},
};

constexpr QCMDARGROW kTableB[] = {
    {0, CMD_D3D, "d3d", nullptr},
    {QCMD_TYPE_STRING, CMD_DATA_DIR, "datadir", nullptr},
    {0, CMD_NO_LAG_FIX, "nolagfix", nullptr},
    {QCMD_TYPE_STRING, CMD_LOADFILE, "loadfile", nullptr},
    {QCMD_TYPE_STRING, CMD_GAMETYPE, "gametype", nullptr},
    {0, CMD_OPENGL, "opengl", nullptr},
    {0, CMD_SW_TNL, "swtnl", nullptr},
    {0, CMD_TIMEDEMO, "timedemo", nullptr},
    {QCMD_TYPE_STRING, CMD_REZ, "rez", nullptr},
    {QCMD_TYPE_STRING, CMD_DEPTH, "depth", nullptr},
    {QCMD_TYPE_STRING, CMD_DETAIL, "detail", nullptr},
    {QCMD_TYPE_STRING, CMD_SOUND, "sound", nullptr},
    {0, CMD_FULL_SCREEN, "fullscreen", nullptr},
    {0, CMD_22050, "22050", nullptr},
    {0, CMD_NO_WARNINGS, "nowarnings", nullptr},
};
static_assert(sizeof(kTableA) / sizeof(kTableA[0]) == 18);
static_assert(sizeof(kTableB) / sizeof(kTableB[0]) == 15);

}  // namespace

namespace MacClient {

/// Fills the strings table from the strings file's text, replacing what an
/// earlier call read. Lines without "=" as their second token or without a
/// quoted value are ignored; a second double quote always ends a value.
void ParseStrings(const char* text) {
    s_strings.Clear();
    if (s_stringBlock != nullptr) {
        QMemFree(s_stringBlock, "MacClientStrings", 0, 0);
        s_stringBlock = nullptr;
    }
    if (text == nullptr) {
        return;
    }
    TQGrowableArray<char> block;
    const char* cursor = text;
    char line[kLineChars];
    while (*cursor != '\0') {
        QStrTokenize(&cursor, line, sizeof(line), "\r\n", nullptr);
        if (line[0] == '\0') {
            continue;
        }
        const char* lineCursor = line;
        char name[kLineChars];
        char equals[4];
        char value[kLineChars];
        bool quoted = false;
        QStrTokenize(&lineCursor, name, sizeof(name), " ", nullptr);
        QStrTokenize(&lineCursor, equals, sizeof(equals), " ", nullptr);
        if (name[0] == '\0' || std::strcmp(equals, "=") != 0) {
            continue;
        }
        QStrTokenize(&lineCursor, value, sizeof(value), "\";", &quoted);
        if (!quoted) {
            continue;
        }
        StringOffset* node = s_strings.New(name);
        node->m_offset = block.Count();
        block.Add(QStrLen(value) + 1, value);
    }
    s_stringBlock = static_cast<char*>(QMemAlloc(block.Count() ? block.Count() : 1, "MacClientStrings", 0, 0));
    if (block.Count() != 0) {
        std::memcpy(s_stringBlock, block.Ptr(), block.Count());
    }
}

/// Does nothing: the table lives until the process ends.
void UnloadStrings() {}

/// The value of a name, or the name itself when the table has none.
const char* GetString(const char* name) {
    if (name == nullptr || s_strings.Head() == nullptr) {
        return name;
    }
    StringOffset* node = s_strings.Ptr(name);
    return node != nullptr ? s_stringBlock + node->m_offset : name;
}

}  // namespace MacClient

/// Registers the first option table.
void CmdLineRegisterShellOptions() { QCmdRegisterArgList(kTableA, sizeof(kTableA) / sizeof(kTableA[0])); }

/// Registers the second option table and parses the program's command line.
int CmdLineProcess() {
    QCmdRegisterArgList(kTableB, sizeof(kTableB) / sizeof(kTableB[0]));
    return QCmdProcessCommandLine(nullptr, nullptr) ? 1 : 0;
}

/// An option's value text in one static buffer ("" when not given).
const char* CmdLineGetString(CMDOPT option) {
    static char s_buffer[260];
    QCmdGetString(option, s_buffer, sizeof(s_buffer));
    return s_buffer;
}

/// Non-zero when the option was given.
int CmdLineGetBool(CMDOPT option) { return QCmdGetBool(option) ? 1 : 0; }
