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

#include <GL/gl.h>

#include <cstdint>

struct PlatformGLWindow;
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
    // Starts the thread for the window's current context; null when the
    // driver cannot share it with another thread.
    static GlProgramCompiler* Start(PlatformGLWindow* window);
    // Compiles what is queued, ends the thread and frees the compiler. Jobs
    // not yet collected stay collectable.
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
    explicit GlProgramCompiler(GlProgramQueue* queue) : m_queue(queue) {}
    ~GlProgramCompiler();

    GlProgramQueue* m_queue;
};

#endif
