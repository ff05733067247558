#ifndef TESTS_SDLINPUTEVENTS_H
#define TESTS_SDLINPUTEVENTS_H

// What a person's keyboard and mouse put in a program's SDL event queue,
// for the libraries our tests and benchmarks preload into the real client
// program: each event is stamped with SDL's clock and pushed, as SDL's own
// input would be.

#include <SDL.h>

#include <cstring>
#include <string>

namespace sdlinput {

// Stamps an event with the queue's clock and puts it in.
inline void Push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}

// A key going down or up, by its scancode.
inline void Key(bool down, SDL_Scancode code) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    Push(e);
}

// Typed text, one character an event so that no character is cut.
inline void Text(const std::string& text) {
    for (char c : text) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = c;
        Push(e);
    }
}

// The pointer moved to a window point.
inline void Move(int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

// A button (SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT) going down or up at a
// point; the pointer is moved there by a Move first.
inline void Button(bool down, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

}  // namespace sdlinput

#endif
