#ifndef TESTS_UI_UIFIXTURE_H
#define TESTS_UI_UIFIXTURE_H

// Shared set-up of the interface engine tests: a script state whose
// _ERRORMESSAGE keeps the messages it is given, a log script function, loose
// files in a temporary install folder, and sessions of the event engine in
// which a UI root exists and synthetic input runs through the real loop.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "ui/FrameScript.h"

namespace uitest {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> s_log;
    return s_log;
}

// The script function Log(...): its arguments joined by blanks, one entry.
inline int Script_Log(lua_State* L) {
    std::string line;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        if (i > 1) {
            line += ' ';
        }
        const char* text = lua_tostring(L, i);
        line += text != nullptr ? text : (lua_isnil(L, i) ? "nil" : lua_typename(L, lua_type(L, i)));
    }
    Log().push_back(line);
    return 0;
}

inline void StartScripts() {
    Log().clear();
    FrameScript_Initialize();
    FrameScript_RegisterFunction("Log", Script_Log);
    FrameScript_Execute("errors = {} function _ERRORMESSAGE(m) table.insert(errors, m) Log('error', m) end", "harness");
    RegisterSimpleFrameScriptMethods();
}

// The file layer's folder table (made by the set-up's look for the
// compatibility script) goes with the scripts.
inline void StopScripts() {
    UnregisterSimpleFrameScriptMethods();
    FrameScript_Destroy();
    QFile::Destroy();
}

// A global as text ("<none>" when it is neither string nor number).
inline std::string Global(const char* name) {
    const char* value = nullptr;
    return FrameScript_GetVariable(name, &value) ? std::string(value) : std::string("<none>");
}

// Loose files in a fresh install folder, found through the file layer.
class LooseFiles {
public:
    LooseFiles() : m_folder("uicore") {
        QFile::DisableQFileCheckDisk();
        QFile::SetBasePath(m_folder.Path().c_str());
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
    }
    ~LooseFiles() { QFile::Destroy(); }

    // Writes a file under a game path ("Interface\\A\\b.xml").
    void Write(const std::string& gamePath, const std::string& text) {
        std::string path = m_folder.Path();
        std::string part;
        for (char c : gamePath) {
            if (c == '\\') {
                path += "/" + part;
                mkdir(path.c_str(), 0755);
                part.clear();
            } else {
                part += c;
            }
        }
        testsupport::WriteBytes(path + "/" + part, text);
        QFile::RebuildHash();
    }

private:
    testsupport::TempFolder m_folder;
};

// One run of the event engine with an interactive context on a fake clock
// and a 1024 x 768 window without system events. `start` runs in the
// context's first event with a UI root standing; the input it posts is then
// processed by the loop; `finish` runs in the context's last event, before
// the frames, the root and the script state go. Input posted with Post
// enters the loop after `start`, in order.
struct UISession {
    std::function<void()> start;
    std::function<void()> finish;
};

struct OSRECORD {
    OSINPUT kind;
    int32_t v[4];
};

// Input waiting to enter the OS ring, which holds 16 records: the session
// feeds it a few at a time from the context's idle events.
inline std::vector<OSRECORD>& Pending() {
    static std::vector<OSRECORD> s_pending;
    return s_pending;
}

inline void Post(OSINPUT kind, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    Pending().push_back(OSRECORD{kind, {v1, v2, v3, v4}});
}

inline int FeedInput(const void*, void*) {
    static size_t s_next = 0;
    std::vector<OSRECORD>& pending = Pending();
    if (s_next > pending.size()) {
        s_next = 0;
    }
    for (int i = 0; i < 8 && s_next < pending.size(); ++i, ++s_next) {
        const OSRECORD& r = pending[s_next];
        OsInputPostEvent(r.kind, r.v[0], r.v[1], r.v[2], r.v[3]);
    }
    if (s_next == pending.size()) {
        OsInputPostEvent(OS_INPUT_CLOSE, 0, 0, 0, 0);
        pending.clear();
        s_next = 0;
    }
    return 1;
}

inline uint32_t& FakeNow() {
    static uint32_t s_now = 0;
    return s_now;
}

inline void RunUISession(const UISession& session) {
    static const UISession* s_current = nullptr;
    s_current = &session;
    FakeNow() = 0xFFFFFF00u;
    static const OSINPUTSOURCE source = {[](uint32_t, void*) { return false; },
                                         nullptr,
                                         nullptr,
                                         [](int* w, int* h, void*) {
                                             *w = 1024;
                                             *h = 768;
                                         },
                                         nullptr,
                                         nullptr};
    OsInputSetSource(&source);
    EventSetClock([] { return FakeNow(); });
    EventSetWaitHook([](uint32_t ms) {
        if (ms != 0xFFFFFFFFu) {
            FakeNow() += ms;
        }
    });
    EventInitialize(1, 0);
    EventCreateContextEx(
        1,
        [](const void*, void*) {
            StartScripts();
            new CSimpleTop();
            Pending().clear();
            if (s_current->start) {
                s_current->start();
            }
            EventRegisterEx(EVENT_ID_IDLE, FeedInput, nullptr, 0.0f);
            return 1;
        },
        [](const void*, void*) {
            EventUnregisterEx(EVENT_ID_IDLE, FeedInput, nullptr, 0xFFFFFFFFu);
            if (s_current->finish) {
                s_current->finish();
            }
            CSimpleTop* top = CSimpleTop::s_instance;
            std::vector<CSimpleFrame*> roots;
            top->EnumerateFrames(
                [](CSimpleFrame* frame, void* param) {
                    if (frame->GetParent() == nullptr) {
                        static_cast<std::vector<CSimpleFrame*>*>(param)->push_back(frame);
                    }
                    return 1;
                },
                &roots);
            for (CSimpleFrame* frame : roots) {
                delete frame;
            }
            FrameXML_FreeHashNodes();
            delete top;
            StopScripts();
            return 1;
        },
        10, 0);
    EventDoMessageLoop();
    EventDestroy();
    EventSetWaitHook(nullptr);
    EventSetClock(nullptr);
    OsInputSetSource(nullptr);
    s_current = nullptr;
}

// Window pixels (origin top-left) of a point in screen units.
inline void ToPixels(float x, float y, int32_t* px, int32_t* py) {
    float nx = 0.0f;
    float ny = 0.0f;
    DDCToNDC(x, y, &nx, &ny);
    *px = int32_t(nx * 1024.0f + 0.5f);
    *py = int32_t((1.0f - ny) * 768.0f + 0.5f);
}

}  // namespace uitest

#endif
