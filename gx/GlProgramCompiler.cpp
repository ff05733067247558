#include "gx/GlProgramCompiler.h"

#include <cstring>

#include "base/Thread.h"
#include "gx/GxGl.h"
#include "platform/GLContext.h"

// One request to the compile thread, and once its event is set, what it
// gave: a program text to compile, or a shared context to take up or to
// release.
struct GxProgramJob {
    enum Kind { Compile, Attach, Detach };
    Kind kind = Compile;
    PlatformGLSharedContext* shared = nullptr;  // Attach and Detach
    GLenum target = 0;
    char* text = nullptr;  // zero-terminated copy
    uint32_t length = 0;
    GxProgramJob* next = nullptr;
    // Written by the compile thread before `done` is set: a compile that ran
    // (or a context taken up), its object and validity.
    bool compiled = false;
    GLuint name = 0;
    bool valid = false;
    QEvent done{1, 0};

    ~GxProgramJob() { delete[] text; }
};

// The thread and the requests waiting for it.
struct GlProgramQueue {
    QThread thread;
    QSemaphore queued{0, 0x7FFFFFFF};
    CCritSect lock;
    // Under `lock`: the requests in order.
    GxProgramJob* first = nullptr;
    GxProgramJob* last = nullptr;
    // Main thread only: whether a compiler has the thread.
    bool taken = false;
};

namespace {

// The one queue, made with its thread by the first compiler and kept for
// the process. Main thread only, as the device.
GlProgramQueue* s_queue = nullptr;

// A job's compile on the thread's context. Unbound after it, so that the
// window's context alone holds the object and deleting it there frees it;
// finished, so that the object is whole for that context before it binds it.
void Compile(GxProgramJob* job) {
    job->valid = GlCompileProgramText(job->target, job->text, job->length, false, &job->name);
    g_gxGl.BindProgramARB(job->target, 0);
    g_gxGl.Finish();
    job->compiled = true;
}

// The next request, or null.
GxProgramJob* Take(GlProgramQueue* queue) {
    CCritSectLock hold(queue->lock);
    GxProgramJob* job = queue->first;
    if (job != nullptr) {
        queue->first = job->next;
        if (queue->first == nullptr) {
            queue->last = nullptr;
        }
    }
    return job;
}

// Queues a request for the thread.
void Queue(GlProgramQueue* queue, GxProgramJob* job) {
    {
        CCritSectLock hold(queue->lock);
        if (queue->last != nullptr) {
            queue->last->next = job;
        } else {
            queue->first = job;
        }
        queue->last = job;
    }
    queue->queued.Signal(1);
}

// The compile thread: serves the requests in order, for ever. Compiles need
// a context taken up; without one they come back uncompiled.
uint32_t CompileThread(void* param) {
    GlProgramQueue* queue = static_cast<GlProgramQueue*>(param);
    PlatformGLSharedContext* attached = nullptr;
    for (;;) {
        queue->queued.Wait(QINFINITE);
        GxProgramJob* job = Take(queue);
        if (job == nullptr) {
            continue;
        }
        switch (job->kind) {
            case GxProgramJob::Attach:
                attached = PlatformGLSharedContextAttach(job->shared) ? job->shared : nullptr;
                job->compiled = attached != nullptr;
                break;
            case GxProgramJob::Detach:
                if (attached == job->shared) {
                    PlatformGLSharedContextDetach(attached);
                    attached = nullptr;
                }
                break;
            case GxProgramJob::Compile:
                if (attached != nullptr) {
                    Compile(job);
                }
                break;
        }
        job->done.Set();
    }
}

}  // namespace

/// Generates, binds and loads, then reads the two results.
bool GlCompileProgramText(GLenum target, const char* text, uint32_t length, bool counted, GLuint* name) {
    auto gl = [counted]() -> const GxGlFunctions& {
        if (counted) {
            ++g_gxGlCalls;
        }
        return g_gxGl;
    };
    *name = 0;
    gl().GenProgramsARB(1, name);
    gl().BindProgramARB(target, *name);
    gl().ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(length), text);
    GLint errorPos = 0;
    GLint native = 0;
    gl().GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPos);
    gl().GetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    return errorPos == -1 && native != 0;
}

/// Prepares the shared context, then starts the thread if it is not
/// running yet and asks it to take the context up.
GlProgramCompiler* GlProgramCompiler::Start(PlatformGLWindow* window) {
    if (s_queue != nullptr && s_queue->taken) {
        return nullptr;
    }
    PlatformGLSharedContext* shared = PlatformGLSharedContextPrepare(window);
    if (shared == nullptr) {
        return nullptr;
    }
    if (s_queue == nullptr) {
        GlProgramQueue* queue = new GlProgramQueue;
        if (!QThread::Create(&CompileThread, queue, &queue->thread, "GxCompile")) {
            delete queue;
            PlatformGLSharedContextFree(shared);
            return nullptr;
        }
        s_queue = queue;
    }
    s_queue->taken = true;
    GxProgramJob* attach = new GxProgramJob;
    attach->kind = GxProgramJob::Attach;
    attach->shared = shared;
    Queue(s_queue, attach);
    return new GlProgramCompiler(s_queue, shared, attach);
}

/// Lets the thread compile what is queued and release the context, waits
/// for that, then frees the compiler.
void GlProgramCompiler::Stop(GlProgramCompiler* compiler) {
    if (compiler == nullptr) {
        return;
    }
    GxProgramJob* detach = new GxProgramJob;
    detach->kind = GxProgramJob::Detach;
    detach->shared = compiler->m_shared;
    Queue(compiler->m_queue, detach);
    detach->done.Wait(QINFINITE);
    delete detach;
    // Served before the release: the thread is done with both.
    compiler->m_attach->done.Wait(QINFINITE);
    delete compiler->m_attach;
    PlatformGLSharedContextFree(compiler->m_shared);
    compiler->m_queue->taken = false;
    delete compiler;
}

/// Queues a terminated copy of the text (some drivers read program text to
/// a zero byte whatever length they are given).
GxProgramJob* GlProgramCompiler::Submit(GLenum target, const uint8_t* text, uint32_t length) {
    GxProgramJob* job = new GxProgramJob;
    job->target = target;
    job->length = length;
    job->text = new char[length + 1];
    if (length != 0) {
        std::memcpy(job->text, text, length);
    }
    job->text[length] = '\0';
    Queue(m_queue, job);
    return job;
}

/// Waits for the job's event; the event's lock hands over what the thread
/// wrote before setting it.
bool GlProgramCompiler::Collect(GxProgramJob* job, GLuint* name, bool* valid) {
    job->done.Wait(QINFINITE);
    const bool compiled = job->compiled;
    *name = job->name;
    *valid = job->valid;
    delete job;
    return compiled;
}
