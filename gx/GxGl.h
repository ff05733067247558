/*
 * Builds a table of OpenGL function pointers from two macro lists and routes calls through it
 * while counting them. The lists are the single source: the struct expands both into typed pointer
 * members, so a new entry point becomes a member as soon as its list entry exists. GxGlLoad has to
 * fill the shared table while a context is current, before the first GXGL call, because GXGL calls
 * through the pointer without testing it. After that a call reads its pointer from the table and
 * raises the shared counter, which GxGlCallCount reports.
 */
#ifndef GX_GXGL_H
#define GX_GXGL_H

// The OpenGL entry points the device uses, looked up by name when a context
// is attached. Every call goes through GXGL(Name)(...), which counts it, so
// tests and benchmarks can see exactly how many calls reached OpenGL.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// An entry holds the function name, the return type and the parameter list, in that order. The
// name leaves off the gl prefix but keeps a suffix such as ARB, since that is part of the real
// name: BindProgramARB stands for glBindProgramARB. The parameter list stays in its own
// parentheses so that its commas don't split the macro argument: X(DepthRange, void, (GLclampd,
// GLclampd)) passes three arguments, not four. The types must match the real OpenGL prototype,
// because an address found by name carries no type and the compiler can't catch a mismatch. Every
// line but the last needs its trailing backslash.
#define GX_GL_FUNCTIONS(X)                                                                                          \
    X(Enable, void, (GLenum))                                                                                       \
    X(Disable, void, (GLenum))                                                                                      \
    X(EnableClientState, void, (GLenum))                                                                            \
    X(DisableClientState, void, (GLenum))                                                                           \
    X(DepthMask, void, (GLboolean))                                                                                 \
    X(ColorMask, void, (GLboolean, GLboolean, GLboolean, GLboolean))                                                \
    X(ActiveTexture, void, (GLenum))                                                                                \
    X(ClientActiveTexture, void, (GLenum))                                                                          \
    X(TexGeni, void, (GLenum, GLenum, GLint))                                                                       \
    X(TexGenfv, void, (GLenum, GLenum, const GLfloat*))                                                             \
    X(TexEnvi, void, (GLenum, GLenum, GLint))                                                                       \
    X(TexEnvf, void, (GLenum, GLenum, GLfloat))                                                                     \
    X(PolygonOffset, void, (GLfloat, GLfloat))                                                                      \
    X(PolygonMode, void, (GLenum, GLenum))                                                                          \
    X(BlendFunc, void, (GLenum, GLenum))                                                                            \
    X(AlphaFunc, void, (GLenum, GLclampf))                                                                          \
    X(MatrixMode, void, (GLenum))                                                                                   \
    X(LoadMatrixf, void, (const GLfloat*))                                                                          \
    X(LoadIdentity, void, ())                                                                                       \
    X(CullFace, void, (GLenum))                                                                                     \
    X(Materialfv, void, (GLenum, GLenum, const GLfloat*))                                                           \
    X(Materialf, void, (GLenum, GLenum, GLfloat))                                                                   \
    X(ColorMaterial, void, (GLenum, GLenum))                                                                        \
    X(LightModelfv, void, (GLenum, const GLfloat*))                                                                 \
    X(LightModeli, void, (GLenum, GLint))                                                                           \
    X(Lightfv, void, (GLenum, GLenum, const GLfloat*))                                                              \
    X(Lightf, void, (GLenum, GLenum, GLfloat))                                                                      \
    X(Fogi, void, (GLenum, GLint))                                                                                  \
    X(Fogf, void, (GLenum, GLfloat))                                                                                \
    X(Fogfv, void, (GLenum, const GLfloat*))                                                                        \
    X(DepthFunc, void, (GLenum))                                                                                    \
    X(Viewport, void, (GLint, GLint, GLsizei, GLsizei))                                                             \
    X(DepthRange, void, (GLclampd, GLclampd))                                                                       \
    X(Scissor, void, (GLint, GLint, GLsizei, GLsizei))                                                              \
    X(Clear, void, (GLbitfield))                                                                                    \
    X(ClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                                                   \
    X(ClearDepth, void, (GLclampd))                                                                                 \
    X(Color4f, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                                          \
    X(VertexPointer, void, (GLint, GLenum, GLsizei, const void*))                                                   \
    X(NormalPointer, void, (GLenum, GLsizei, const void*))                                                          \
    X(ColorPointer, void, (GLint, GLenum, GLsizei, const void*))                                                    \
    X(TexCoordPointer, void, (GLint, GLenum, GLsizei, const void*))                                                 \
    X(VertexAttribPointerARB, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))                       \
    X(EnableVertexAttribArrayARB, void, (GLuint))                                                                   \
    X(DisableVertexAttribArrayARB, void, (GLuint))                                                                  \
    X(DrawElements, void, (GLenum, GLsizei, GLenum, const void*))                                                   \
    X(DrawRangeElements, void, (GLenum, GLuint, GLuint, GLsizei, GLenum, const void*))                              \
    X(PointSize, void, (GLfloat))                                                                                   \
    X(LineWidth, void, (GLfloat))                                                                                   \
    X(GenTextures, void, (GLsizei, GLuint*))                                                                        \
    X(DeleteTextures, void, (GLsizei, const GLuint*))                                                               \
    X(BindTexture, void, (GLenum, GLuint))                                                                          \
    X(TexParameteri, void, (GLenum, GLenum, GLint))                                                                 \
    X(TexParameterf, void, (GLenum, GLenum, GLfloat))                                                               \
    X(TexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))               \
    X(TexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))            \
    X(CompressedTexImage2D, void, (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*))           \
    X(CompressedTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)) \
    X(GetTexImage, void, (GLenum, GLint, GLenum, GLenum, void*))                                                    \
    X(PixelStorei, void, (GLenum, GLint))                                                                           \
    X(ReadBuffer, void, (GLenum))                                                                                   \
    X(ReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                    \
    X(CopyTexImage2D, void, (GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint))                         \
    X(CopyTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))                       \
    X(Finish, void, ())                                                                                             \
    X(GetIntegerv, void, (GLenum, GLint*))                                                                          \
    X(GetFloatv, void, (GLenum, GLfloat*))                                                                          \
    X(GetString, const GLubyte*, (GLenum))                                                                          \
    X(GetError, GLenum, ())                                                                                         \
    X(GenProgramsARB, void, (GLsizei, GLuint*))                                                                     \
    X(BindProgramARB, void, (GLenum, GLuint))                                                                       \
    X(ProgramStringARB, void, (GLenum, GLenum, GLsizei, const void*))                                               \
    X(DeleteProgramsARB, void, (GLsizei, const GLuint*))                                                            \
    X(ProgramLocalParameter4fvARB, void, (GLenum, GLuint, const GLfloat*))                                          \
    X(ProgramEnvParameter4fvARB, void, (GLenum, GLuint, const GLfloat*))                                            \
    X(GetProgramivARB, void, (GLenum, GLenum, GLint*))                                                              \
    X(GenFramebuffers, void, (GLsizei, GLuint*))                                                                    \
    X(DeleteFramebuffers, void, (GLsizei, const GLuint*))                                                           \
    X(BindFramebuffer, void, (GLenum, GLuint))                                                                      \
    X(FramebufferRenderbuffer, void, (GLenum, GLenum, GLenum, GLuint))                                              \
    X(CheckFramebufferStatus, GLenum, (GLenum))                                                                     \
    X(GenRenderbuffers, void, (GLsizei, GLuint*))                                                                   \
    X(DeleteRenderbuffers, void, (GLsizei, const GLuint*))                                                          \
    X(BindRenderbuffer, void, (GLenum, GLuint))                                                                     \
    X(RenderbufferStorage, void, (GLenum, GLenum, GLsizei, GLsizei))

// The buffer-object entry points: the vertex-buffer capability is off
// unless all of them are present.
#define GX_GL_BUFFER_FUNCTIONS(X)                                          \
    X(BindBufferARB, void, (GLenum, GLuint))                               \
    X(DeleteBuffersARB, void, (GLsizei, const GLuint*))                    \
    X(GenBuffersARB, void, (GLsizei, GLuint*))                             \
    X(BufferDataARB, void, (GLenum, GLsizeiptr, const void*, GLenum))      \
    X(BufferSubDataARB, void, (GLenum, GLintptr, GLsizeiptr, const void*)) \
    X(MapBufferARB, void*, (GLenum, GLenum))                               \
    X(UnmapBufferARB, GLboolean, (GLenum))

// One function pointer per list entry, named after that entry. The struct has no constructor or
// default values, so an instance created as a plain local variable holds indeterminate pointers
// until something assigns them. Because the pointers are fully typed, arguments convert as in a
// normal call: GXGL(ClearDepth)(1) passes 1 as a GLclampd. Member order follows list order, so
// inserting an entry in the middle shifts the offsets of those after it, and all code that uses
// the struct has to be rebuilt together.
struct GxGlFunctions {
// Turns one entry into a member declaration: X(Enable, void, (GLenum)) becomes void(*Enable)
// (GLenum); and X(GetString, const GLubyte*, (GLenum)) becomes const GLubyte*(*GetString)
// (GLenum);. The parentheses around *name are what make it a pointer to a function; without them
// it would declare a member function returning a pointer. The semicolon is part of this macro, so
// the lists carry no separators and can be expanded by another macro that needs different
// punctuation.
#define GX_GL_DECLARE(name, ret, args) ret(*name) args;
    // Both lists expand into the same struct, so a name may appear in only one of them; a
    // duplicate would declare the same member twice and fail to compile. Callers use GXGL the same
    // way for either list, and the split matters at load time: under the contract of GxGlLoad, a
    // missing core function makes the load fail, while a missing buffer function is reported
    // through *buffersComplete. Moving an entry between the lists therefore changes what its
    // absence means.
    GX_GL_FUNCTIONS(GX_GL_DECLARE)
    GX_GL_BUFFER_FUNCTIONS(GX_GL_DECLARE)
#undef GX_GL_DECLARE
};

// One table serves the whole program, not one per context. On some platforms, Windows among them,
// extension addresses may differ between contexts, so the pointers should be taken as valid for
// the context that was current during the load. Buffer entries may be null after a load that
// reported them incomplete, so code must check that result before calling them.
extern GxGlFunctions g_gxGl;
// GXGL raises this before the call itself is made, and merely naming an entry counts too: testing
// GXGL(MapBufferARB) against null adds one although nothing reaches OpenGL. Test
// g_gxGl.MapBufferARB directly instead, which leaves the count alone. The increment is a plain,
// non-atomic one, so GXGL must not run on two threads at once. To measure a stretch of work,
// subtract two readings: 120 before and 127 after means 7 calls.
extern uint64_t g_gxGlCalls;

// Counts one call and yields the entry point.
#define GXGL(name) (++g_gxGlCalls, g_gxGl.name)

//                      interface
// Looks every entry point up in the current context's library. Returns
// false when a core entry point is missing; *buffersComplete tells whether
// all buffer-object entry points were found.
bool GxGlLoad(bool* buffersComplete);
// Calls made through GXGL since the process started.
uint64_t GxGlCallCount();

#endif
