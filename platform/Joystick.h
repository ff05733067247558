#ifndef PLATFORM_JOYSTICK_H
#define PLATFORM_JOYSTICK_H

// Joysticks over SDL. The first open starts SDL's joystick subsystem when
// nobody has yet. A handle is a small number of our own (0 and up), -1 when
// the device cannot be opened. Buttons come as a mask: bit 1 (0x1) is the
// first button, bit 2 (0x2) the second, up to 32 buttons. Axes are 0 x,
// 1 y, 2 throttle, each from -32767 to 32767. Reads refresh the device's
// state first, so they work without an event loop. Main thread only.

#include <cstdint>

//                      interface
// Opens the joystick at `index` (0 the first attached); -1 when there is none.
int PlatformJoystickOpen(int index);
// Closes a handle; an unknown handle is ignored.
void PlatformJoystickClose(int handle);
// The mask of held buttons; 0 for an unknown handle.
uint32_t PlatformJoystickButtons(int handle);
// The axis's position; 0 for an unknown handle or axis.
int PlatformJoystickAxis(int handle, int axis);

#endif
