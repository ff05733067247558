#ifndef APP_SOUNDSCRIPTS_H
#define APP_SOUNDSCRIPTS_H

// The sound script functions ("PlaySound", "PlayMusic", "PlaySoundFile",
// "StopMusic") in the interface engine's script state: registered when the
// interface's script state starts, removed before it ends. The shell does
// it because the sound system sits below the interface engine.

//                      interface
void SoundRegisterScriptFunctions();
void SoundUnregisterScriptFunctions();

#endif
