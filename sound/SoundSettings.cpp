/*
 * Connects the console variables for sound to the engine and brings the sound system up and down.
 * Registration ties each live setting to a handler that parses its text and passes the value on,
 * while the latched ones have no handler. SndInterfaceInitialize registers the settings first,
 * then starts the engine and its tables unless sound is switched off; SndInterfaceDestroy undoes
 * this with the engine last. The small state here answers whether sound is enabled and holds the
 * functions supplied from outside.
 */
#include <cstdlib>

#include "archive/Archive.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "gx/GxConsole.h"
#include "sound/SoundInternal.h"

namespace {

struct SETTINGSSTATE {
    SOUNDIMPORTS imports = {};
    // Kept apart from `started`: with sound switched off the system counts as started, but not as
    // enabled.
    bool switchedOff = false;
    bool started = false;
};

SETTINGSSTATE s_settings;

// A missing value reads as 0, and so does text that does not begin with a number.
int IntOf(const char* value) { return std::atoi(value != nullptr ? value : "0"); }

float FloatOf(const char* value) { return static_cast<float>(std::atof(value != nullptr ? value : "0")); }

bool SpeakerModeHandler(CVar*, const char*, const char* value, void*) {
    Sound::SetSpeakerMode(IntOf(value));
    return true;
}

bool MusicVolumeHandler(CVar*, const char*, const char* value, void*) {
    Sound::SetMusicVolume(FloatOf(value));
    return true;
}

bool SoundVolumeHandler(CVar*, const char*, const char* value, void*) {
    Sound::SetSoundVolume(FloatOf(value));
    return true;
}

bool MasterVolumeHandler(CVar*, const char*, const char* value, void*) {
    Sound::SetMasterVolume(FloatOf(value));
    return true;
}

bool EnableSoundHandler(CVar*, const char*, const char* value, void*) {
    // The variable says "enabled" and the engine takes "mute", hence the inverted test: "1" gives
    // false.
    Sound::MuteSFX(IntOf(value) == 0);
    return true;
}

bool EnableMusicHandler(CVar*, const char*, const char* value, void*) {
    const bool on = IntOf(value) != 0;
    SndInterfaceZoneMusicPause(!on);
    if (on) {
        SndInterfaceSetGlueMusic("");
    } else {
        SndInterfaceStopGlueMusic(0.0f);
    }
    return true;
}

void RegisterCVars() {
    Hardware hardware;
    const bool detected = GetHardware(&hardware);
    struct LATCHED {
        const char* name;
        const char* help;
        const char* value;
    };
    // Kept for the configuration file only (the mixer runs at a fixed
    // rate and the cache at a fixed size).
    static const LATCHED kLatched[] = {
        {"SoundBufferSize", "sound buffer size (milliseconds)", SoundBufferSizeDefault(detected ? &hardware : nullptr)},
        {"SoundOutputSystem", "sound output system", "-1"},
        {"SoundDriver", "sound driver", "-1"},
        {"SoundMixer", "sound mixer", "-1"},
        {"SoundMinHardwareChannels", "sound minimum hardware channels", "-1"},
        {"SoundMaxHardwareChannels", "sound maximum hardware channels", "12"},
        {"SoundMixRate", "sound mix rate (Hz)", "44100"},
        {"SoundSoftwareChannels", "sound software channels", "12"},
        {"SoundInitFlags", "sound initialization flags", "128"},
        {"SoundMemoryCache", "sound cache memory size (MB)", "4"},
        {"SoundRolloffFactor", "sound rolloff factor", "4"},
    };
    for (const LATCHED& l : kLatched) {
        CVar::Register(l.name, l.help, CVAR_LATCHED, l.value, nullptr, CATEGORY_SOUND, false, nullptr);
    }
    CVar::Register("SoundSpeakerMode", "speakermode: 0=stereo,1=headphones,2=surround", 0, "0", SpeakerModeHandler,
                   CATEGORY_SOUND, false, nullptr);
    CVar::Register("MusicVolume", "music volume (0.0 to 1.0)", 0, "0.6", MusicVolumeHandler, CATEGORY_SOUND, false,
                   nullptr);
    CVar::Register("SoundVolume", "sound volume (0.0 to 1.0)", 0, "1.0", SoundVolumeHandler, CATEGORY_SOUND, false,
                   nullptr);
    CVar::Register("MasterVolume", "master volume (0.0 to 1.0)", 0, "1.0", MasterVolumeHandler, CATEGORY_SOUND, false,
                   nullptr);
    CVar::Register("MasterSoundEffects", "", 0, "1", EnableSoundHandler, CATEGORY_SOUND, false, nullptr);
    CVar::Register("EnableMusic", "Enables music", 0, "1", EnableMusicHandler, CATEGORY_SOUND, false, nullptr);
}

}  // namespace

// The record is filled in either way; false means that it names no CPU entry, and the caller then
// falls back to the defaults.
bool GetHardware(Hardware* hardware) {
    *hardware = ConsoleDeviceHardware();
    return hardware->cpuHw != nullptr;
}

const char* SoundBufferSizeDefault(const Hardware* hardware) {
    return hardware != nullptr && hardware->cpuIdx == 1 ? "50" : "100";
}

void SoundSetImports(const SOUNDIMPORTS* imports) {
    // The structure is copied, so the caller need not keep it. Null clears every import, and users
    // have to test a function for null before calling it.
    s_settings.imports = imports != nullptr ? *imports : SOUNDIMPORTS{};
}

const SOUNDIMPORTS& SoundImports() { return s_settings.imports; }

bool SoundFileNameIsSafe(const char* name) { return name != nullptr && QFileNameIsSafe(name); }

bool SoundCVarOn(const char* name) {
    CVar* var = CVar::Lookup(name);
    // A variable that is not registered counts as off.
    return var != nullptr && var->GetInt() != 0;
}

bool SoundSwitchedOff() { return s_settings.switchedOff; }

bool SndInterfaceEnabled() { return s_settings.started && !s_settings.switchedOff; }

// The settings always; the engine and the sound tables unless `nosound`.
void SndInterfaceInitialize() {
    // Comes before the early return, so the settings exist even in a run without sound.
    RegisterCVars();
    s_settings.switchedOff = CmdLineGetBool(CMD_NO_SOUND) != 0;
    s_settings.started = true;
    if (s_settings.switchedOff) {
        return;
    }
    Sound::Initialize();
    ISndInterfaceInitialize();
    GlueMusicInitialize();
    SoundIDInitialize();
}

void SndInterfaceDestroy() {
    SoundVocalClearFlags();
    ProviderPrefsShutdown();
    GlueMusicShutdown();
    SndInterfaceWorldDestroy();
    ISndInterfaceShutdown();
    g_isGhost = -1;
    g_underWater = -1;
    // Does no harm after a run without sound: there are no sounds and no heartbeat, and Shutdown
    // returns early when the engine was not initialized.
    Sound::Shutdown();
    s_settings.started = false;
}
