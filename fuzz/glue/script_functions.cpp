// Fuzzes the glue screens' start and their script functions: each input
// starts the glue as the client does (CGlueMgr::Initialize, which reads the
// install's locale file "Zyn.ini" and builds the screens), calls the
// functions the start added to the script host with arguments drawn from
// the input, and ends the glue again.
//
// The input: a byte n, then n bytes of the locale file's text, then a run
// of calls (see ScriptCalls.h). Functions that end the process, leave for a
// web page, reach a server or apply a patch are left out.

#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../FuzzFolder.h"
#include "../ScriptCalls.h"
#include "glue/GlueMgr.h"

namespace {

const std::vector<std::string> kLeftOut = {
    "QuitGame",      "QuitGameAndRunLauncher", "LaunchURL",      "DefaultServerLogin", "ChangeRealm",
    "RequestRealmList", "ConnectToServer",     "PatchDownloadApply", "AcceptTOS",      "EnterWorld",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    static std::vector<std::string> s_before;
    static bool once = [] {
        fuzzscript::StartHost();
        s_before = fuzzscript::GlobalFunctions(FrameScript_GetContext());
        std::atexit(fuzzscript::StopHost);
        return true;
    }();
    (void)once;

    const size_t iniLength = std::min<size_t>(data[0], size - 1);
    {
        std::ofstream ini(FuzzFolder() + "Zyn.ini", std::ios::binary | std::ios::trunc);
        ini.write(reinterpret_cast<const char*>(data + 1), std::streamsize(iniLength));
    }
    CGlueMgr::Initialize();
    lua_State* L = FrameScript_GetContext();
    static const std::vector<std::string> s_functions =
        fuzzscript::Added(s_before, fuzzscript::GlobalFunctions(L), kLeftOut);
    fuzzobjects::Reader in{data + 1 + iniLength, size - 1 - iniLength};
    for (uint32_t calls = 0; !in.Empty() && calls < 64; ++calls) {
        fuzzscript::Call(L, s_functions, in, "GlueParent");
    }
    CGlueMgr::Shutdown();
    // The client's own scripts run the collector as they go; these calls
    // run no script code, so the garbage of each start goes here.
    FrameScript_MemoryCleanup(1);
    return 0;
}
