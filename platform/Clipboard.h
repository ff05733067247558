#ifndef PLATFORM_CLIPBOARD_H
#define PLATFORM_CLIPBOARD_H

// Plain-text clipboard over SDL. The clipboard needs SDL's video subsystem;
// the first call starts it when nobody has yet (once per run). Without a
// display, or when the video subsystem cannot start, every call fails at once.
// Bytes pass through unchanged (SDL's text is UTF-8). Main thread only.

#include <cstddef>

//                      interface
// Length of the clipboard's text (0 when it holds none), copying the text
// and its terminator into `buffer` only when it is shorter than `size`;
// -1 when the clipboard cannot be reached.
long PlatformClipboardGetText(char* buffer, size_t size);
// Replaces the clipboard's text; false when the clipboard cannot be reached.
bool PlatformClipboardSetText(const char* text);

#endif
