// Fuzz target: one frame XML document loaded into a running interface (a UI
// root in an event context, the script state with the frame methods),
// parsed, its templates stored and its frames created and laid out, then
// torn down. Scripts in the document get an instruction budget so that a
// script that never ends is not taken for a hang of the loader.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include <cstdlib>
#include <unistd.h>

#include "fuzz/ui/FuzzUI.h"
#include "ui/FrameScript.h"

namespace {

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
    fuzzui::Input().ran = true;
    s_instructions = 0;
    CSimpleTop* top = fuzzui::BeginInterface();
    lua_sethook(FrameScript_GetContext(), Budget, LUA_MASKCOUNT, 1000);
    CStatus status;
    FrameXML_ProcessBuffer("Interface\\Fuzz\\Fuzz.xml", reinterpret_cast<const char*>(fuzzui::Input().data),
                           uint32_t(fuzzui::Input().size), &status);
    top->OnLayerUpdate(0.016f);
    std::vector<CSimpleFrame*> roots;
    top->EnumerateFrames(CollectRoots, &roots);
    for (CSimpleFrame* frame : roots) {
        frame->DelayedDelete();
    }
    top->OnLayerUpdate(0.016f);
    fuzzui::EndInterface(top);
    return 1;
}

}  // namespace

FUZZUI_TARGET(Start, size_t(1) << 20)
