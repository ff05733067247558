// The sound system's script functions, handed to the interface engine from
// the sound's own table of names and functions.

#include "app/SoundScripts.h"

#include "sound/Sound.h"
#include "ui/FrameScript.h"

void SoundRegisterScriptFunctions() {
    if (FrameScript_GetContext() == nullptr) {
        return;
    }
    uint32_t count = 0;
    const SOUNDSCRIPTFUNCTION* functions = SoundScriptFunctions(&count);
    for (uint32_t i = 0; i < count; ++i) {
        FrameScript_RegisterFunction(functions[i].name, functions[i].function);
    }
}

void SoundUnregisterScriptFunctions() {
    if (FrameScript_GetContext() == nullptr) {
        return;
    }
    uint32_t count = 0;
    const SOUNDSCRIPTFUNCTION* functions = SoundScriptFunctions(&count);
    for (uint32_t i = 0; i < count; ++i) {
        FrameScript_UnregisterFunction(functions[i].name);
    }
}
