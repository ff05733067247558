#ifndef GX_GLPROGRAMCOMPILER_H
#define GX_GLPROGRAMCOMPILER_H

// Fragment program texts compiled on a thread of their own, in a context
// that shares the window context's objects. The world makes its programs at
// the client's start; a software renderer takes half a millisecond and more
// for each, and the main thread has the interface to start meanwhile. A
// program is waited for when it is first asked about (its validity or its
// object), which the world does only once it draws.
//
// Where the driver offers no shared context, or the thread cannot make one,
// a program comes back uncompiled and its caller compiles it on its own
// thread, as without the compiler.
//
// The thread is started with the first compiler and lives as long as the
// process; each compiler hands it a shared context to take up, and takes it
// back at its end. Its context's whole release (the context, its surface
// and the thread's EGL state) is done, and waited for, at that end, and the
// thread never exits, so nothing of the driver runs on it afterwards, when a
// video restart may unload the driver.

#include <GL/gl.h>

#include <cstdint>

struct PlatformGLWindow;
struct PlatformGLSharedContext;
struct GxProgramJob;
struct GlProgramQueue;

// The device's compile step, on the calling thread's context: a new program
// object in *name, bound and loaded from `length` bytes of zero-terminated
// text, then its error position and native limits read. True when it
// compiled within the native limits. `counted` adds the calls to the
// device's call count, which is the main thread's alone.
bool GlCompileProgramText(GLenum target, const char* text, uint32_t length, bool counted, GLuint* name);

class GlProgramCompiler {
public:
    //                  interface
    // Gives the compile thread a context sharing the window's current one
    // (starting the thread the first time); null when the driver cannot
    // share it with another thread, or another compiler still has the
    // thread.
    static GlProgramCompiler* Start(PlatformGLWindow* window);
    // Compiles what is queued, then has the thread release its context and
    // waits until it has; frees the compiler. Jobs not yet collected stay
    // collectable. It must come after the window's context is deleted
    // (PlatformGLWindowDeleteContext) and before the window goes: programs
    // made here may live in that context until it ends, and each one's
    // parts made for this thread's context are freed into that context then.
    static void Stop(GlProgramCompiler* compiler);
    // Queues a copy of `length` bytes of program text for `target`; the job
    // is the caller's to collect.
    GxProgramJob* Submit(GLenum target, const uint8_t* text, uint32_t length);
    // Waits for the job and frees it. True with the new program object and
    // whether it compiled within the native limits; false when the thread
    // could not compile it (nothing was made).
    static bool Collect(GxProgramJob* job, GLuint* name, bool* valid);

    GlProgramCompiler(const GlProgramCompiler&) = delete;
    GlProgramCompiler& operator=(const GlProgramCompiler&) = delete;

private:
    GlProgramCompiler(GlProgramQueue* queue, PlatformGLSharedContext* shared, GxProgramJob* attach)
        : m_queue(queue), m_shared(shared), m_attach(attach) {}
    ~GlProgramCompiler() = default;

    GlProgramQueue* m_queue;
    PlatformGLSharedContext* m_shared;
    GxProgramJob* m_attach;  // the thread's taking up of m_shared
};

#endif
