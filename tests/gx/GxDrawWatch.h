#ifndef TESTS_GX_GXDRAWWATCH_H
#define TESTS_GX_GXDRAWWATCH_H

// Watches the draws the device sends to the driver: while a watch lives,
// its callback runs just before each indexed draw, with the device's state
// as the draw reaches the driver.

#include "gx/GxGl.h"

class GxDrawWatch {
public:
    explicit GxDrawWatch(void (*onDraw)()) {
        Hooks& h = TheHooks();
        h.onDraw = onDraw;
        h.drawRangeElements = g_gxGl.DrawRangeElements;
        h.drawElements = g_gxGl.DrawElements;
        if (h.drawRangeElements != nullptr) {
            g_gxGl.DrawRangeElements = DrawRangeElements;
        }
        g_gxGl.DrawElements = DrawElements;
    }
    ~GxDrawWatch() {
        Hooks& h = TheHooks();
        g_gxGl.DrawRangeElements = h.drawRangeElements;
        g_gxGl.DrawElements = h.drawElements;
        h = Hooks();
    }
    GxDrawWatch(const GxDrawWatch&) = delete;
    GxDrawWatch& operator=(const GxDrawWatch&) = delete;

private:
    struct Hooks {
        void (*onDraw)() = nullptr;
        void (*drawRangeElements)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) = nullptr;
        void (*drawElements)(GLenum, GLsizei, GLenum, const void*) = nullptr;
    };
    static Hooks& TheHooks() {
        static Hooks s_hooks;
        return s_hooks;
    }
    static void DrawRangeElements(GLenum mode, GLuint first, GLuint last, GLsizei count, GLenum type, const void* at) {
        TheHooks().onDraw();
        TheHooks().drawRangeElements(mode, first, last, count, type, at);
    }
    static void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* at) {
        TheHooks().onDraw();
        TheHooks().drawElements(mode, count, type, at);
    }
};

#endif
