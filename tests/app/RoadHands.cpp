// The road test's hands on the real client program: a library preloaded
// into it (LD_PRELOAD) that follows the file named by ROAD_HANDS, one
// command a line, and turns each into what a person's keyboard and mouse
// would put in the program's SDL event queue; and that writes the next
// frame drawn to a file on request. Nothing in the client changes: its
// events come through its own input translation, its frames are read back
// just before they are shown.
//
//   key down NAME | key up NAME     a key by its SDL scancode name ("W", "Return", "Left Ctrl")
//   hold NAME MS                    a key held for MS milliseconds of the program's frames
//   text WORDS                      typed text (the rest of the line)
//   move X Y                        the pointer to a window point
//   press left|right X Y            a button down at a point
//   release left|right X Y          ... and up
//   click left|right X Y            a quick click there: move, press and release at once
//   shot PATH                       the next frame, as a binary PPM, to PATH
//   watch GUID PATH                 a unit's model, as each frame ends, to PATH
//   console PATH                    the console's lines, oldest first, to PATH as the next frame ends
//   size W H                        the window made W x H pixels as the next frame ends, as a person
//                                   dragging its corner would
//
// The file is read as it grows; a command line is taken once it is whole.
// A hold keeps the commands after it waiting until its key is up again.
//
// A watch (GUID 0: the active player) reads the client's own objects
// through their public header, at the end of each frame on the drawing
// thread, and appends a line to its file whenever what it reads changed:
// "sequence S hand H items D0 ... D11 play P hands L R weapon W mark M upper U",
// the primary sequence the unit's model plays, how many models hang at its
// right hand's attachment point, the item display ids of its appearance's
// twelve item slots (0 for none), the index in the model file of the
// sequence it plays; where the drawing puts the hands this frame: how far
// (in thousandths of a yard) the upper end of each hand's box is from the
// lower end of its forearm, left and right, and the model at the right
// hand's point from the right hand's middle (-1 for what the model lacks);
// how wide the model hung over the head is (in thousandths, 0 for none);
// and the animation the unit plays on its upper body (its blows and casts
// play there while the legs keep the whole body's); or "none" while there
// is no such unit or model. The client's layers are found at run time
// (they are shared libraries then); without them a watch writes "no
// objects" once.
//
// The program's input step drains its event queue once a frame and reads
// its own clock as it handles each event, so the time it sees between two
// events is the time between the frames that take them, not the time
// between their pushes: a click (whose press and release the program must
// see less than 800 ms apart) goes in at once, and a hold is timed by the
// frames that take its key down and up.
//
// The console's lines are read from the console screen's own list, on the
// drawing thread that alone keeps it; without the client's layers the file
// says "no console".

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SdlInputEvents.h"
#include "objects/Objects.h"
#include "model/IModel.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/scene/GeosetRender.h"
#include "screen/ConsoleScreen.h"

// Weak, so that a client built without its layers as shared libraries still
// takes the library: a watch then says it cannot read the objects.
[[gnu::weak]] CGObject_C* ClntObjMgrObjectPtr(uint64_t guid, const char* file, int line);
[[gnu::weak]] uint64_t ClntObjMgrGetActivePlayer();
[[gnu::weak]] int ModelGetPrimarySequenceId(HMODEL__* model, uint32_t* seqId);
[[gnu::weak]] int ModelGetNumLinkedAtPoint(HMODEL__* model, uint32_t attachmentId, uint32_t* numLinked);
[[gnu::weak]] int ModelGetLinkPoint(HMODEL__* model, uint32_t attachmentId, HMODEL__** modelList,
                                    uint32_t* entriesInOut);
[[gnu::weak]] void HandleClose(HOBJECT__* handle);
[[gnu::weak]] int ModelGetExtents(HMODEL__* model, NVeltrax::CAaBox* box);
[[gnu::weak]] bool IModelDerefHandle(HMODEL__* model, CModelBase** data, CModelShared** shared);
[[gnu::weak]] NVeltrax::C44Matrix* MatrixDerefBones(CModelBase* data);
[[gnu::weak]] void ModelSetFrameCounter(MODELFRAMEFUNC func);
[[gnu::weak]] uint32_t ModelFrameCounter();
[[gnu::weak]] int AnimGetPrimarySequence(HANIM__* anim, uint32_t* index);
[[gnu::weak]] const CONSOLELINE* ConsoleScreenLine(uint32_t n);
[[gnu::weak]] bool GeosetPlaceVertices(const CGeosetShared& geo, const NVeltrax::C44Matrix* bones,
                                       uint32_t numMatrices, std::vector<NVeltrax::C3Vector>* out);

namespace {

std::mutex s_lock;
std::string s_shotPath;     // the frame asked for, taken by the next swap
std::string s_consolePath;  // the console's lines asked for, taken by the next swap
int s_sizeW = 0, s_sizeH = 0;  // the window size asked for, taken by the next swap

// The key of a hold, moved on by the swaps: it goes down as one frame ends,
// so that the next frame's input step takes it, and up as the frame ends
// whose end is nearest to the wanted time after that.
struct Hold {
    SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
    Uint32 ms = 0;
    bool wanted = false;  // a hold is asked for and not over
    bool down = false;    // its key is down, since `since`
    Uint32 since = 0;     // the end of the frame that put it down
    Uint32 lastEnd = 0;   // the end of the frame before this one
};
Hold s_hold;
std::condition_variable s_holdOver;

// A unit watched, and what its file says last.
struct Watch {
    uint64_t guid = 0;
    std::string path;
    std::string last;
};
std::vector<Watch> s_watches;  // under s_lock

// The model layer's look into a model (weak: null without the layers).
bool (*const s_deref)(HMODEL__*, CModelBase**, CModelShared**) = IModelDerefHandle;

// A reference the link query handed out.
void Release(HMODEL__* model) {
    if (model != nullptr && HandleClose != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

// Thousandths of a yard between two points.
long Apart(const NVeltrax::C3Vector& a, const NVeltrax::C3Vector& b) {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::lround(std::sqrt(x * x + y * y + z * z) * 1000.0);
}

// The mean of the placed vertices of a geoset that pass a test of their
// place in the model; false for none.
template <class Pick>
bool MeanOf(const CGeosetShared& g, const std::vector<NVeltrax::C3Vector>& placed, Pick pick, NVeltrax::C3Vector* out) {
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (uint32_t v = 0; v < g.numVertices && v < placed.size(); ++v) {
        if (pick(g.vertices[v].position)) {
            sum[0] += placed[v].x;
            sum[1] += placed[v].y;
            sum[2] += placed[v].z;
            ++n;
        }
    }
    if (n != 0) {
        *out = NVeltrax::C3Vector(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
    }
    return n != 0;
}

uint32_t s_drawnFrame = 0;
uint32_t DrawnFrame() { return s_drawnFrame; }

// " hands L R weapon W": where the drawing puts the hands (the hands'
// geoset, 401) against the forearms' lower ends (the body's, 0) and the
// model at the right hand's point. A forearm ends where its hand begins:
// the body's vertices at the height of the top of the hand's box, on the
// hand's side.
std::string HandsState(HMODEL__* model) {
    long left = -1, right = -1, weapon = -1;
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    const NVeltrax::C44Matrix* bones = nullptr;
    if (s_deref == nullptr || MatrixDerefBones == nullptr || GeosetPlaceVertices == nullptr ||
        ModelGetLinkPoint == nullptr || ModelSetFrameCounter == nullptr || ModelFrameCounter == nullptr) {
        return " hands -1 -1 weapon -1";
    }
    // The frame just shown counted itself done before its swap: its bone
    // matrices are read under its own number, which the model layer's
    // counter (the device's frame number, no function of the client's own)
    // gives again once the reading is over.
    s_drawnFrame = ModelFrameCounter() - 1;
    ModelSetFrameCounter(DrawnFrame);
    if (s_deref(model, &data, &shared) && shared != nullptr && (bones = MatrixDerefBones(data)) != nullptr) {
        const CGeosetShared* body = nullptr;
        const CGeosetShared* hands = nullptr;
        for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
            body = shared->m_geosets[g].selectionGroup == 0 ? &shared->m_geosets[g] : body;
            hands = shared->m_geosets[g].selectionGroup == 401 ? &shared->m_geosets[g] : hands;
        }
        std::vector<NVeltrax::C3Vector> bodyAt, handsAt;
        if (body != nullptr && hands != nullptr && GeosetPlaceVertices(*body, bones, shared->m_numMatrices, &bodyAt) &&
            GeosetPlaceVertices(*hands, bones, shared->m_numMatrices, &handsAt)) {
            for (int side = 0; side < 2; ++side) {
                auto onSide = [side](const NVeltrax::C3Vector& p) { return side == 0 ? p.y > 0.1f : p.y < -0.1f; };
                float wrist = -1e9f;
                for (uint32_t v = 0; v < hands->numVertices; ++v) {
                    const NVeltrax::C3Vector& p = hands->vertices[v].position;
                    wrist = onSide(p) && p.z > wrist ? p.z : wrist;
                }
                NVeltrax::C3Vector top, end, middle;
                const bool found =
                    MeanOf(*hands, handsAt, [&](const NVeltrax::C3Vector& p) { return onSide(p) && p.z > wrist - 1e-4f; },
                           &top) &&
                    MeanOf(*body, bodyAt,
                           [&](const NVeltrax::C3Vector& p) { return onSide(p) && std::fabs(p.z - wrist) < 1e-4f; }, &end);
                (side == 0 ? left : right) = found ? Apart(top, end) : -1;
                HMODEL__* held = nullptr;
                uint32_t entries = 1;
                if (side == 1 && MeanOf(*hands, handsAt, onSide, &middle) &&
                    ModelGetLinkPoint(model, 1, &held, &entries) && entries >= 1 && held != nullptr) {
                    CModelBase* heldData = nullptr;
                    CModelShared* heldShared = nullptr;
                    if (s_deref(held, &heldData, &heldShared) && heldData != nullptr) {
                        const NVeltrax::C44Matrix& m = heldData->m_transform;
                        weapon = Apart(NVeltrax::C3Vector(m.m30, m.m31, m.m32), middle);
                    }
                    Release(held);
                }
            }
        }
    }
    ModelSetFrameCounter(nullptr);
    return " hands " + std::to_string(left) + " " + std::to_string(right) + " weapon " + std::to_string(weapon);
}

// " mark M": the width of the first model over the head (point 18).
std::string MarkState(HMODEL__* model) {
    HMODEL__* mark = nullptr;
    uint32_t entries = 1;
    NVeltrax::CAaBox box;
    long width = 0;
    if (ModelGetLinkPoint != nullptr && ModelGetExtents != nullptr && ModelGetLinkPoint(model, 18, &mark, &entries) &&
        entries >= 1 && mark != nullptr && ModelGetExtents(mark, &box)) {
        width = std::lround(double(box.t.x - box.b.x) * 1000.0);
    }
    if (entries >= 1) {
        Release(mark);
    }
    return " mark " + std::to_string(width);
}

// What a watch reads of its unit now.
std::string WatchedState(uint64_t guid) {
    if (ClntObjMgrObjectPtr == nullptr || ClntObjMgrGetActivePlayer == nullptr ||
        ModelGetPrimarySequenceId == nullptr || ModelGetNumLinkedAtPoint == nullptr) {
        return "no objects";
    }
    if (ClntObjMgrGetActivePlayer() == 0) {
        return "none";
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid != 0 ? guid : ClntObjMgrGetActivePlayer(), __FILE__, __LINE__);
    if (object == nullptr || !object->IsA(TYPE_UNIT) || object->m_model == nullptr) {
        return "none";
    }
    const CGUnit_C* unit = static_cast<const CGUnit_C*>(object);
    uint32_t sequence = 0, hand = 0;
    if (!ModelGetPrimarySequenceId(unit->m_model, &sequence)) {
        return "none";
    }
    ModelGetNumLinkedAtPoint(unit->m_model, 1, &hand);
    std::string state = "sequence " + std::to_string(sequence) + " hand " + std::to_string(hand) + " items";
    const CCharacterComponent* component = unit->GetCharComponent();
    for (int slot = 0; slot < NUM_ITEM_SLOTS; ++slot) {
        const ItemDisplayInfoRec* display = component != nullptr ? component->ItemDisplay(ITEM_SLOT(slot)) : nullptr;
        state += " " + std::to_string(display != nullptr ? display->m_ID : 0);
    }
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    uint32_t index = 0xFFFFFFFFu;
    if (s_deref != nullptr && AnimGetPrimarySequence != nullptr && s_deref(unit->m_model, &data, &shared) && data != nullptr && data->m_anim != nullptr) {
        AnimGetPrimarySequence(data->m_anim, &index);
    }
    state += " play " + std::to_string(index == 0xFFFFFFFFu ? -1L : long(index));
    return state + HandsState(unit->m_model) + MarkState(unit->m_model) + " upper " +
           std::to_string(unit->m_currentAnims[1]);
}

// Appends each watch's new state to its file (on the drawing thread, after
// the swap, under s_lock).
void WatchAtFrameEnd() {
    for (Watch& w : s_watches) {
        std::string state = WatchedState(w.guid);
        if (state == w.last) {
            continue;
        }
        w.last = state;
        if (FILE* f = std::fopen(w.path.c_str(), "a")) {
            std::fprintf(f, "%s\n", state.c_str());
            std::fclose(f);
        }
    }
}

// Writes the console's lines, oldest first, but for its input line
// (through a temporary file renamed into place).
void WriteConsole(const std::string& path) {
    std::vector<std::string> lines;
    if (ConsoleScreenLine == nullptr) {
        lines.push_back("no console");
    } else {
        for (uint32_t n = 0; const CONSOLELINE* line = ConsoleScreenLine(n); ++n) {
            if (line->caret == 0 && line->text != nullptr) {
                lines.emplace_back(line->text, line->length);
            }
        }
    }
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) {
        return;
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::fprintf(f, "%s\n", it->c_str());
    }
    std::fclose(f);
    std::rename(temporary.c_str(), path.c_str());
}

void Key(bool down, const std::string& name) {
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) {
        std::fprintf(stderr, "roadhands: no key %s\n", name.c_str());
        return;
    }
    sdlinput::Key(down, code);
}

Uint8 ButtonOf(const std::string& which) { return which == "right" ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT; }

void Button(bool down, const std::string& which, int x, int y) {
    sdlinput::Move(x, y);
    sdlinput::Button(down, ButtonOf(which), x, y);
}

// Holds a key for a time of the program's frames; returns once it is up.
void HoldKey(const std::string& name, int ms) {
    SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
    if (code == SDL_SCANCODE_UNKNOWN || ms < 0) {
        std::fprintf(stderr, "roadhands: no hold of %s for %d ms\n", name.c_str(), ms);
        return;
    }
    std::unique_lock<std::mutex> g(s_lock);
    s_hold = Hold{code, Uint32(ms), true, false, 0, 0};
    s_holdOver.wait(g, [] { return !s_hold.wanted; });
}

// Moves a hold on as a frame ends (on the drawing thread, after the swap).
void HoldAtFrameEnd() {
    std::lock_guard<std::mutex> g(s_lock);
    if (!s_hold.wanted) {
        return;
    }
    const Uint32 now = SDL_GetTicks();
    if (!s_hold.down) {
        sdlinput::Key(true, s_hold.code);
        s_hold.down = true;
        s_hold.since = now;
    } else {
        // The next frame is taken to end a frame like this one later: the
        // key goes up now when this end is the nearer of the two.
        const Uint32 held = now - s_hold.since;
        const Uint32 frame = now - s_hold.lastEnd;
        if (held + frame / 2 >= s_hold.ms) {
            sdlinput::Key(false, s_hold.code);
            s_hold.wanted = false;
            s_holdOver.notify_all();
        }
    }
    s_hold.lastEnd = now;
}

void Run(const std::string& line) {
    char word[16] = {}, arg[256] = {};
    int x = 0, y = 0;
    int name = 0;
    if (std::sscanf(line.c_str(), "key %15s %n", word, &name) == 1 && name > 0 && size_t(name) < line.size()) {
        // The name is the rest of the line: SDL's names have spaces ("Left Ctrl").
        Key(std::strcmp(word, "down") == 0, line.substr(size_t(name)));
    } else if (std::sscanf(line.c_str(), "hold %255s %d", arg, &x) == 2) {
        HoldKey(arg, x);
    } else if (std::sscanf(line.c_str(), "click %15s %d %d", word, &x, &y) == 3) {
        sdlinput::Click(ButtonOf(word), x, y);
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
    } else if (std::sscanf(line.c_str(), "size %d %d", &x, &y) == 2 && x > 0 && y > 0) {
        std::lock_guard<std::mutex> g(s_lock);
        s_sizeW = x;
        s_sizeH = y;
    } else if (line.rfind("console ", 0) == 0) {
        std::lock_guard<std::mutex> g(s_lock);
        s_consolePath = line.substr(8);
    } else if (std::sscanf(line.c_str(), "watch %255s %n", arg, &x) == 1 && x > 0 && size_t(x) < line.size()) {
        std::lock_guard<std::mutex> g(s_lock);
        s_watches.push_back(Watch{std::strtoull(arg, nullptr, 0), line.substr(size_t(x)), ""});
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
    HoldAtFrameEnd();
    std::lock_guard<std::mutex> g(s_lock);
    if (s_sizeW > 0) {
        SDL_SetWindowSize(window, s_sizeW, s_sizeH);
        s_sizeW = s_sizeH = 0;
    }
    WatchAtFrameEnd();
    if (!s_consolePath.empty()) {
        WriteConsole(s_consolePath);
        s_consolePath.clear();
    }
}
