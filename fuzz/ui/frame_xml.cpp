// Fuzz target: one frame XML document loaded into a running interface (a UI
// root in an event context, the script state with the frame methods),
// parsed, its templates stored and its frames created and laid out, then
// torn down. Scripts in the document get an instruction budget so that a
// script that never ends is not taken for a hang of the loader.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "events/Events.h"
#include "ui/FrameScript.h"

namespace {

const uint8_t* s_data = nullptr;
size_t s_size = 0;
uint32_t s_now = 0;
uint32_t s_instructions = 0;

void Budget(lua_State* L, lua_Debug*) {
    s_instructions += 1000;
    if (s_instructions > 2000000) {
        luaL_error(L, "instruction budget spent");
    }
}

int CollectRoots(CSimpleFrame* frame, void* param) {
    if (frame->GetParent() == nullptr) {
        static_cast<std::vector<CSimpleFrame*>*>(param)->push_back(frame);
    }
    return 1;
}

int Start(const void*, void*) {
    FrameScript_Initialize();
    RegisterSimpleFrameScriptMethods();
    FrameXML_RegisterDefault();
    lua_sethook(FrameScript_GetContext(), Budget, LUA_MASKCOUNT, 1000);
    CSimpleTop* top = new CSimpleTop();
    CStatus status;
    FrameXML_ProcessBuffer("Interface\\Fuzz\\Fuzz.xml", reinterpret_cast<const char*>(s_data),
                           uint32_t(s_size), &status);
    top->OnLayerUpdate(0.016f);
    std::vector<CSimpleFrame*> roots;
    top->EnumerateFrames(CollectRoots, &roots);
    for (CSimpleFrame* frame : roots) {
        frame->DelayedDelete();
    }
    top->OnLayerUpdate(0.016f);
    FrameXML_FreeHashNodes();
    delete top;
    FrameXML_ClearFactories();
    UnregisterSimpleFrameScriptMethods();
    FrameScript_Destroy();
    OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) {
        return 0;
    }
    s_data = data;
    s_size = size;
    s_instructions = 0;
    static const OSINPUTSOURCE source = {
        [](uint32_t, void*) { return false; }, nullptr, nullptr,
        [](int* w, int* h, void*) { *w = 1024; *h = 768; }, nullptr, nullptr};
    OsInputSetSource(&source);
    EventSetClock([] { return s_now; });
    EventSetWaitHook([](uint32_t ms) { s_now += ms == 0xFFFFFFFFu ? 1 : ms; });
    EventInitialize(1, 0);
    EventCreateContextEx(1, Start, nullptr, 10, 0);
    EventDoMessageLoop();
    EventDestroy();
    return 0;
}
