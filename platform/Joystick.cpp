/*
 * Opens SDL joysticks into a shared table of slots and reads them by polling. The slot index, 0 to
 * 7, is the handle the other calls look up; an invalid or closed handle reads as 0.
 */
#include "platform/Joystick.h"

#include <SDL.h>

namespace {

constexpr int kMaxJoysticks = 8;
SDL_Joystick* s_open[kMaxJoysticks] = {};

bool EnsureJoystickSubsystem() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) {
        return true;
    }
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

SDL_Joystick* Lookup(int handle) {
    if (handle < 0 || handle >= kMaxJoysticks) {
        return nullptr;
    }
    return s_open[handle];
}

}  // namespace

/// A free slot holding the opened device, or -1.
int PlatformJoystickOpen(int index) {
    if (index < 0 || !EnsureJoystickSubsystem()) {
        return -1;
    }
    // Refreshes SDL's device list first, so the count below reflects joysticks plugged in or
    // removed since the last update.
    SDL_JoystickUpdate();
    if (index >= SDL_NumJoysticks()) {
        return -1;
    }
    for (int slot = 0; slot < kMaxJoysticks; ++slot) {
        if (s_open[slot] == nullptr) {
            s_open[slot] = SDL_JoystickOpen(index);
            // A failed open stores null, so the slot stays free.
            return s_open[slot] != nullptr ? slot : -1;
        }
    }
    return -1;
}

/// Closes the slot's device and frees the slot.
void PlatformJoystickClose(int handle) {
    if (SDL_Joystick* joystick = Lookup(handle)) {
        SDL_JoystickClose(joystick);
        // The next open may reuse this slot, so a handle kept after closing can then name another
        // device.
        s_open[handle] = nullptr;
    }
}

/// Held buttons, the first in bit 0x1.
uint32_t PlatformJoystickButtons(int handle) {
    SDL_Joystick* joystick = Lookup(handle);
    if (joystick == nullptr) {
        return 0;
    }
    SDL_JoystickUpdate();
    int count = SDL_JoystickNumButtons(joystick);
    // The mask has 32 bits, and shifting by 32 or more would be undefined.
    if (count > 32) {
        count = 32;
    }
    uint32_t mask = 0;
    for (int button = 0; button < count; ++button) {
        if (SDL_JoystickGetButton(joystick, button) != 0) {
            mask |= 1u << button;
        }
    }
    return mask;
}

/// The axis clamped to -32767..32767.
int PlatformJoystickAxis(int handle, int axis) {
    SDL_Joystick* joystick = Lookup(handle);
    if (joystick == nullptr || axis < 0 || axis >= SDL_JoystickNumAxes(joystick)) {
        return 0;
    }
    SDL_JoystickUpdate();
    const int value = SDL_JoystickGetAxis(joystick, axis);
    // Only -32768 changes, becoming -32767, which makes both directions reach equally far.
    return value < -32767 ? -32767 : value;
}
