// The platform joystick over SDL's virtual device: a handle for the first
// attached joystick, its buttons as a mask and its axes in range, and -1
// once nothing is attached.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Joystick.h"

namespace {

TEST(PlatformJoystick, VirtualDeviceButtonsAndAxes) {
    EXPECT_EQ(PlatformJoystickOpen(0), -1) << "nothing attached";
    // Attaching a virtual device needs the joystick subsystem up; this init is paired with the
    // quit at the end.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 3, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const int handle = PlatformJoystickOpen(0);
    ASSERT_GE(handle, 0);
    // SDL finds a joystick by instance ID only once it is open, so this lookup has to follow the
    // platform open.
    SDL_Joystick* sdl = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(sdl, nullptr);

    EXPECT_EQ(PlatformJoystickButtons(handle), 0u);
    // Buttons stay pressed from one row to the next, so the masks add up: 0x1, then 0x1 | 0x2 =
    // 0x3, then 0x7. SDL passes on virtual state at a joystick update, and the test runs none
    // itself, so the read must see to it.
    const struct {
        int button;
        uint32_t mask;
    } buttons[] = {{0, 0x1}, {1, 0x3}, {2, 0x7}};
    for (const auto& b : buttons) {
        SDL_JoystickSetVirtualButton(sdl, b.button, SDL_PRESSED);
        EXPECT_EQ(PlatformJoystickButtons(handle), b.mask) << b.button;
    }
    SDL_JoystickSetVirtualButton(sdl, 0, SDL_RELEASED);
    EXPECT_EQ(PlatformJoystickButtons(handle), 0x6u);

    // The lowest raw value, -32768, reads as -32767, which keeps the range symmetric; axis 2 comes
    // twice to show a later value replacing the earlier.
    const struct {
        int axis;
        Sint16 value;
        int expected;
    } axes[] = {{0, 1234, 1234}, {1, -32768, -32767}, {2, 32767, 32767}, {2, -20000, -20000}};
    for (const auto& a : axes) {
        SDL_JoystickSetVirtualAxis(sdl, a.axis, a.value);
        EXPECT_EQ(PlatformJoystickAxis(handle, a.axis), a.expected) << a.axis;
    }
    EXPECT_EQ(PlatformJoystickAxis(handle, 3), 0) << "no such axis";
    EXPECT_EQ(PlatformJoystickAxis(handle + 1, 0), 0) << "no such handle";
    EXPECT_EQ(PlatformJoystickButtons(-1), 0u);

    PlatformJoystickClose(handle);
    EXPECT_EQ(PlatformJoystickButtons(handle), 0u) << "closed";
    PlatformJoystickClose(handle);  // twice is harmless
    SDL_JoystickDetachVirtual(device);
    // The subsystem is still up here, so the -1 comes from the missing device.
    EXPECT_EQ(PlatformJoystickOpen(0), -1) << "detached";
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
