#ifndef TESTS_GX_GXLEAKS_H
#define TESTS_GX_GXLEAKS_H

// The OpenGL driver keeps allocations for the life of the process and
// unloads its modules before the leak check runs, which leaves frames
// without names. Keeping the driver's modules loaded gives the frames their
// names, and the suppressions below leave the driver's own allocations out
// of the leak report; the device's and the tests' own stay checked. A test
// that must see the driver not loaded yet defines GX_LEAKS_KEEP_LATER
// before including this and calls gx_test::KeepDriverLoaded itself.

#include <dlfcn.h>

namespace gx_test {

inline int KeepDriverLoaded() {
    const char* modules[] = {"libEGL.so.1",
                             "libEGL_mesa.so.0",
                             "libGLX.so.0",
                             "libGLX_mesa.so.0",
                             "libGL.so.1",
                             "libglapi.so.0",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
    for (const char* m : modules) {
        dlopen(m, RTLD_LAZY | RTLD_NODELETE);
    }
    return 0;
}

#ifndef GX_LEAKS_KEEP_LATER
inline int s_keepDriverLoaded = KeepDriverLoaded();
#endif

}  // namespace gx_test

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libglapi\n"
           "leak:swrast_dri\n"
           "leak:libLLVM\n"
           "leak:libgallium\n"
           "leak:libdrm\n"
           "leak:libxcb\n"
           "leak:libX11\n"
           "leak:libfontconfig\n"
           "leak:libcairo\n"
           "leak:libpixman\n"
           "leak:libavformat\n"
           "leak:libavcodec\n"
           "leak:libSDL2\n"
           // The preferences registry lives until the base library stops,
           // which these test programs never do.
           "leak:LoadRegistryFile\n"
           "leak:CreateRegistryEntry\n";
}

#endif
