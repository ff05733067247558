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

// The event of a button (SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT) going down or
// up at a point, unstamped.
inline SDL_Event ButtonEvent(bool down, Uint8 button, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A button going down or up at a point; the pointer is moved there by a
// Move first.
inline void Button(bool down, Uint8 button, int x, int y) {
    SDL_Event e = ButtonEvent(down, button, x, y);
    Push(e);
}

// A quick click: the pointer moved to the point and the button pressed and
// released there, all put in the queue at once (SDL's event filter and
// watchers, which look only at window events here, are passed by). A
// program that drains its queue each frame then takes the press and the
// release in the same frame, however long its frames or the pusher's
// thread take, as it would a person's quick click.
inline void Click(Uint8 button, int x, int y) {
    SDL_Event e[3];
    std::memset(&e[0], 0, sizeof e[0]);
    e[0].type = SDL_MOUSEMOTION;
    e[0].motion.x = x;
    e[0].motion.y = y;
    e[1] = ButtonEvent(true, button, x, y);
    e[2] = ButtonEvent(false, button, x, y);
    const Uint32 now = SDL_GetTicks();
    for (SDL_Event& one : e) {
        one.common.timestamp = now;
    }
    SDL_PeepEvents(e, 3, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace sdlinput

#endif
