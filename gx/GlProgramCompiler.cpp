#include "gx/GlProgramCompiler.h"

#include <cstring>

#include "base/Thread.h"
#include "gx/GxGl.h"
#include "platform/GLContext.h"

// One program text and, once its event is set, what compiling it gave.
struct GxProgramJob {
    GLenum target = 0;
    char* text = nullptr;  // zero-terminated copy
    uint32_t length = 0;
    GxProgramJob* next = nullptr;
    // Written by the compile thread before `done` is set.
    bool compiled = false;
    GLuint name = 0;
    bool valid = false;
    QEvent done{1, 0};

    ~GxProgramJob() { delete[] text; }
};

// The thread, its shared context and the jobs waiting for it.
struct GlProgramQueue {
    PlatformGLSharedContext* shared = nullptr;
    QThread thread;
    QSemaphore queued{0, 0x7FFFFFFF};
    CCritSect lock;
    // Under `lock`: the jobs in order, and the request to end.
    GxProgramJob* first = nullptr;
    GxProgramJob* last = nullptr;
    bool stop = false;
};

namespace {

// A job's compile on the thread's context. Unbound after it, so that the
// window's context alone holds the object and deleting it there frees it;
// finished, so that the object is whole for that context before it binds it.
void Compile(GxProgramJob* job) {
    job->valid = GlCompileProgramText(job->target, job->text, job->length, false, &job->name);
    g_gxGl.BindProgramARB(job->target, 0);
    g_gxGl.Finish();
    job->compiled = true;
}

// The compile thread: makes its context, then compiles each queued job in
// turn until asked to end with nothing queued. Without a context every job
// comes back uncompiled.
uint32_t CompileThread(void* param) {
    GlProgramQueue* state = static_cast<GlProgramQueue*>(param);
    const bool attached = PlatformGLSharedContextAttach(state->shared);
    for (;;) {
        state->queued.Wait(QINFINITE);
        GxProgramJob* job = nullptr;
        {
            CCritSectLock hold(state->lock);
            job = state->first;
            if (job != nullptr) {
                state->first = job->next;
                if (state->first == nullptr) {
                    state->last = nullptr;
                }
            } else if (state->stop) {
                break;
            }
        }
        if (job != nullptr) {
            if (attached) {
                Compile(job);
            }
            job->done.Set();
        }
    }
    if (attached) {
        PlatformGLSharedContextDetach(state->shared);
    }
    return 0;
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

/// Prepares the shared context and starts the thread that makes it.
GlProgramCompiler* GlProgramCompiler::Start(PlatformGLWindow* window) {
    PlatformGLSharedContext* shared = PlatformGLSharedContextPrepare(window);
    if (shared == nullptr) {
        return nullptr;
    }
    GlProgramQueue* state = new GlProgramQueue;
    state->shared = shared;
    if (!QThread::Create(&CompileThread, state, &state->thread, "GxCompile")) {
        PlatformGLSharedContextFree(shared);
        delete state;
        return nullptr;
    }
    return new GlProgramCompiler(state);
}

/// Lets the thread compile what is queued and end, then frees the compiler.
void GlProgramCompiler::Stop(GlProgramCompiler* compiler) {
    if (compiler == nullptr) {
        return;
    }
    {
        CCritSectLock hold(compiler->m_queue->lock);
        compiler->m_queue->stop = true;
    }
    compiler->m_queue->queued.Signal(1);
    compiler->m_queue->thread.Wait(QINFINITE);
    delete compiler;
}

GlProgramCompiler::~GlProgramCompiler() {
    PlatformGLSharedContextFree(m_queue->shared);
    delete m_queue;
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
    {
        CCritSectLock hold(m_queue->lock);
        if (m_queue->last != nullptr) {
            m_queue->last->next = job;
        } else {
            m_queue->first = job;
        }
        m_queue->last = job;
    }
    m_queue->queued.Signal(1);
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
