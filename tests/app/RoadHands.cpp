// The road test's hands on the real client program: a library preloaded
// into it (LD_PRELOAD) that follows the file named by ROAD_HANDS, one
// command a line, and turns each into what a person's keyboard and mouse
// would put in the program's SDL event queue; and that writes the next
// frame drawn to a file on request. Nothing in the client changes: its
// events come through its own input translation, its frames are read back
// just before they are shown.
//
//   key down NAME | key up NAME     a key by its SDL scancode name ("W", "Return")
//   text WORDS                      typed text (the rest of the line)
//   move X Y                        the pointer to a window point
//   press left|right X Y            a button down at a point
//   release left|right X Y          ... and up
//   shot PATH                       the next frame, as a binary PPM, to PATH
//
// The file is read as it grows; a command line is taken once it is whole.

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SdlInputEvents.h"

namespace {

std::mutex s_lock;
std::string s_shotPath;  // the frame asked for, taken by the next swap

void Key(bool down, const std::string& name) {
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) {
        std::fprintf(stderr, "roadhands: no key %s\n", name.c_str());
        return;
    }
    sdlinput::Key(down, code);
}

void Button(bool down, const std::string& which, int x, int y) {
    sdlinput::Move(x, y);
    sdlinput::Button(down, which == "right" ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT, x, y);
}

void Run(const std::string& line) {
    char word[16] = {}, arg[256] = {};
    int x = 0, y = 0;
    if (std::sscanf(line.c_str(), "key %15s %255s", word, arg) == 2) {
        Key(std::strcmp(word, "down") == 0, arg);
    } else if (line.rfind("text ", 0) == 0) {
        sdlinput::Text(line.substr(5));
    } else if (std::sscanf(line.c_str(), "move %d %d", &x, &y) == 2) {
        sdlinput::Move(x, y);
    } else if (std::sscanf(line.c_str(), "press %15s %d %d", word, &x, &y) == 3) {
        Button(true, word, x, y);
    } else if (std::sscanf(line.c_str(), "release %15s %d %d", word, &x, &y) == 3) {
        Button(false, word, x, y);
    } else if (line.rfind("shot ", 0) == 0) {
        std::lock_guard<std::mutex> g(s_lock);
        s_shotPath = line.substr(5);
    } else if (!line.empty()) {
        std::fprintf(stderr, "roadhands: not a command: %s\n", line.c_str());
    }
}

// Follows the command file until the program ends.
void Follow(std::string path) {
    int fd = -1;
    while (fd < 0) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Events wait for the event queue.
            while (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Run(line);
        }
    }
}

__attribute__((constructor)) void Start() {
    const char* path = std::getenv("ROAD_HANDS");
    if (path != nullptr && path[0] != '\0') {
        std::thread(Follow, std::string(path)).detach();
    }
}

// Reads the frame about to be shown and writes it as PPM (through a
// temporary file renamed into place, so a reader never sees half of one).
void Shoot(SDL_Window* window, const std::string& path) {
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (readPixels == nullptr || w <= 0 || h <= 0) {
        return;
    }
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    constexpr unsigned kRGBA = 0x1908, kUnsignedByte = 0x1401;
    readPixels(0, 0, w, h, kRGBA, kUnsignedByte, rgba.data());
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int row = h - 1; row >= 0; --row) {
        for (int col = 0; col < w; ++col) {
            std::fwrite(&rgba[(size_t(row) * size_t(w) + size_t(col)) * 4], 1, 3, f);
        }
    }
    std::fclose(f);
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    std::string shot;
    {
        std::lock_guard<std::mutex> g(s_lock);
        shot.swap(s_shotPath);
    }
    if (!shot.empty()) {
        Shoot(window, shot);
    }
    if (real != nullptr) {
        real(window);
    }
}
