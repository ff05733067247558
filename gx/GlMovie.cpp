/*
 * Plays a movie in a blocking loop that decodes frames by the clock, draws them as a textured
 * quad, and lays captions over the bottom of the window. Captions are first copied into a shared
 * list; at each change of text the list is queried, the text is wrapped and drawn with cairo into
 * a pixel buffer, and a texture callback hands that buffer to the device. The list and the cancel
 * flag are file-wide, so one playback can run at a time. Render states and matrices are saved
 * before the loop and put back after it.
 */
#include <cairo.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "events/Events.h"
#include "gx/CGxDeviceOpenGl.h"
#include "gx/Gx.h"
#include "gx/GxInternal.h"
#include "platform/Platform.h"

namespace {

// The caption renderer is opened when the first caption is drawn rather
// than resolved, with its own dependencies, at every start of the client.
struct CairoLibrary {
    // True only once all the pointers below are resolved. Callers must check it before using any
    // of them.
    bool ok = false;
    // Taking the types from the cairo header keeps each pointer in step with the real signature
    // without linking to the library.
    decltype(&::cairo_text_extents) text_extents = nullptr;
    decltype(&::cairo_image_surface_create_for_data) image_surface_create_for_data = nullptr;
    decltype(&::cairo_create) create = nullptr;
    decltype(&::cairo_select_font_face) select_font_face = nullptr;
    decltype(&::cairo_set_font_size) set_font_size = nullptr;
    decltype(&::cairo_font_extents) font_extents = nullptr;
    decltype(&::cairo_set_source_rgba) set_source_rgba = nullptr;
    decltype(&::cairo_rectangle) rectangle = nullptr;
    decltype(&::cairo_fill) fill = nullptr;
    decltype(&::cairo_move_to) move_to = nullptr;
    decltype(&::cairo_show_text) show_text = nullptr;
    decltype(&::cairo_destroy) destroy = nullptr;
    decltype(&::cairo_surface_flush) surface_flush = nullptr;
    decltype(&::cairo_surface_destroy) surface_destroy = nullptr;
};

const CairoLibrary& Cairo() {
    static CairoLibrary s_cairo;
    static std::once_flag s_once;
    // Loading is tried once per process, so a failure is remembered and not retried. The library
    // is never closed, which keeps the pointers valid.
    std::call_once(s_once, [] {
        CairoLibrary& c = s_cairo;
        void* library = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
        bool ok = true;
        // The call stands before "&& ok" so that it still runs after an earlier failure, while ok
        // can no longer return to true.
        ok = PlatformResolve(library, "cairo_text_extents", c.text_extents) && ok;
        ok = PlatformResolve(library, "cairo_image_surface_create_for_data", c.image_surface_create_for_data) && ok;
        ok = PlatformResolve(library, "cairo_create", c.create) && ok;
        ok = PlatformResolve(library, "cairo_select_font_face", c.select_font_face) && ok;
        ok = PlatformResolve(library, "cairo_set_font_size", c.set_font_size) && ok;
        ok = PlatformResolve(library, "cairo_font_extents", c.font_extents) && ok;
        ok = PlatformResolve(library, "cairo_set_source_rgba", c.set_source_rgba) && ok;
        ok = PlatformResolve(library, "cairo_rectangle", c.rectangle) && ok;
        ok = PlatformResolve(library, "cairo_fill", c.fill) && ok;
        ok = PlatformResolve(library, "cairo_move_to", c.move_to) && ok;
        ok = PlatformResolve(library, "cairo_show_text", c.show_text) && ok;
        ok = PlatformResolve(library, "cairo_destroy", c.destroy) && ok;
        ok = PlatformResolve(library, "cairo_surface_flush", c.surface_flush) && ok;
        ok = PlatformResolve(library, "cairo_surface_destroy", c.surface_destroy) && ok;
        c.ok = ok;
    });
    return s_cairo;
}

// A caption covers start up to but not including end, in seconds. The text is owned by the entry,
// allocated with new[] and released in ClearSubtitles.
struct Subtitle {
    float start;
    float end;
    char* text;
};

// The subtitles of the movie being played; empty outside a playback.
TQGrowableArray<Subtitle> s_subtitles;
// Polled once per pass of the playback loop. It is zeroed just before that loop starts, so a
// request made earlier has no effect.
int s_cancel = 0;

void ClearSubtitles() {
    for (uint32_t i = 0; i < s_subtitles.Count(); ++i) {
        // The struct has no destructor, so the texts have to be freed before the count is reset
        // and their pointers are lost.
        delete[] s_subtitles[i].text;
    }
    s_subtitles.SetCount(0);
}

// Pixels a texture callback hands to the device.
struct MovieImage {
    // Rows are packed without padding, width pixels each. Textures keep the address of this object
    // as their callback argument, so it must outlive them and stay in place.
    TQGrowableArray<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

void ImageUpdate(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void* userArg, uint32_t& stride,
                 const void*& pixels) {
    MovieImage* image = static_cast<MovieImage*>(userArg);
    // Other commands need no work, because the pixels already exist. The device gets a pointer
    // into the image, not a copy, and a stride in bytes: 1024 pixels give 4096.
    if (command == GxTex_GetLevel) {
        stride = image->width * 4;
        pixels = image->pixels.Ptr();
    }
}

uint32_t NextPow2(uint32_t v) {
    // Results run from 8 to 2048: 5 gives 8, 720 gives 1024, and 3000 gives 2048, which is smaller
    // than the input. Callers must allow for that cap.
    uint32_t p = 8;
    while (p < v && p < 2048) {
        p <<= 1;
    }
    return p;
}

// Splits text into lines that fit `width` pixels (words wrapped, '\r' breaks).
void LayoutLines(cairo_t* cr, const char* text, double width, TQGrowableArray<char>& out, uint32_t* lineCount) {
    // The output is one string in which each line ends in '\n' and the whole in '\0';
    // RenderCaption relies on that form. An empty paragraph still yields a line, so "A\r\rB" gives
    // three lines, the middle one empty.
    out.SetCount(0);
    *lineCount = 0;
    const char* p = text;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\r') {
            ++end;
        }
        // One paragraph: greedy word wrap.
        const char* word = p;
        TQGrowableArray<char> line;
        while (word < end) {
            const char* wend = word;
            while (wend < end && *wend != ' ') {
                ++wend;
            }
            // The candidate is the current line plus the next word, measured as a whole so that
            // spacing is included. Words are rejoined with one space, so runs of spaces collapse.
            TQGrowableArray<char> trial;
            trial.Add(line.Count(), line.Ptr());
            if (trial.Count() != 0) {
                *trial.New() = ' ';
            }
            trial.Add(uint32_t(wend - word), word);
            *trial.New() = '\0';
            cairo_text_extents_t ext;
            Cairo().text_extents(cr, trial.Ptr(), &ext);
            // The second condition lets a word wider than the box stand alone on its line and
            // overflow it. Without it an empty line would be emitted before such a word.
            if (ext.x_advance > width && line.Count() != 0) {
                out.Add(line.Count(), line.Ptr());
                *out.New() = '\n';
                *lineCount += 1;
                line.SetCount(0);
                line.Add(uint32_t(wend - word), word);
            } else {
                line.SetCount(0);
                // The count less one leaves out the terminator that was added just for measuring.
                line.Add(trial.Count() - 1, trial.Ptr());
            }
            word = wend;
            while (word < end && *word == ' ') {
                ++word;
            }
        }
        out.Add(line.Count(), line.Ptr());
        *out.New() = '\n';
        *lineCount += 1;
        // Steps over the '\r' but not over the final '\0', which ends the outer loop. A single
        // '\r' at the very end therefore adds no extra line.
        p = *end == '\r' ? end + 1 : end;
    }
    *out.New() = '\0';
}

// Draws the caption text into the caption image: translucent black behind
// the text, the lines centred in white. Returns the height the text needs.
uint32_t RenderCaption(MovieImage& image, const char* text, double fontSize) {
    // Cleared before the early return too, so the previous caption does not remain in the image. A
    // return of 0 tells the playback loop to draw no caption.
    std::memset(image.pixels.Ptr(), 0, size_t(image.pixels.Count()) * 4);
    if (text == nullptr || *text == '\0' || !Cairo().ok) {
        return 0;
    }
    cairo_surface_t* surface =
        Cairo().image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.Ptr()), CAIRO_FORMAT_ARGB32,
                                              int(image.width), int(image.height), int(image.width * 4));
    cairo_t* cr = Cairo().create(surface);
    Cairo().select_font_face(cr, "sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    Cairo().set_font_size(cr, fontSize);
    double margin = image.width / 20.0;
    double boxWidth = image.width - 2.0 * margin;
    TQGrowableArray<char> lines;
    uint32_t count = 0;
    LayoutLines(cr, text, boxWidth, lines, &count);
    cairo_font_extents_t font;
    Cairo().font_extents(cr, &font);
    double textHeight = font.height * count;
    // The caption area is as tall as the band or the text plus 20, whichever
    // is more, so a tall text 10 above the area's bottom and a short one 10
    // below the band's top both start 10 below the area's top.
    const double top = 10.0;
    // The box goes down first and the text over it, since cairo paints in call order.
    Cairo().set_source_rgba(cr, 0.0, 0.0, 0.0, 0.25);
    Cairo().rectangle(cr, margin, top, boxWidth, textHeight);
    Cairo().fill(cr);
    Cairo().set_source_rgba(cr, 1.0, 1.0, 1.0, 1.0);
    // cairo places text by its baseline, so the first line starts one ascent below the top of the
    // box.
    double y = top + font.ascent;
    char* line = lines.Ptr();
    while (*line != '\0') {
        // The search always finds a newline, because LayoutLines closes each line with one.
        // Overwriting it cuts the buffer into separate strings for cairo.
        char* nl = std::strchr(line, '\n');
        *nl = '\0';
        cairo_text_extents_t ext;
        Cairo().text_extents(cr, line, &ext);
        Cairo().move_to(cr, margin + (boxWidth - ext.x_advance) / 2.0, y);
        Cairo().show_text(cr, line);
        y += font.height;
        line = nl + 1;
    }
    Cairo().destroy(cr);
    // Pending drawing must reach the pixel array before the texture callback reads it. Destroying
    // the surface leaves the array alone, as it belongs to the image.
    Cairo().surface_flush(surface);
    Cairo().surface_destroy(surface);
    return uint32_t(std::ceil(textHeight));
}

}  // namespace

/// Adds a caption from start to end seconds; <p> (either case) breaks the line.
void GxMovieAddSubtitle(const char* text, float start, float end) {
    // An empty or reversed interval could never be shown, so it is dropped here along with missing
    // text.
    if (start >= end || text == nullptr || *text == '\0') {
        return;
    }
    size_t len = std::strlen(text);
    // The source length is enough, since a replacement only shortens: "Hi<P>you" has 8 characters
    // and becomes 6.
    char* copy = new char[len + 1];
    size_t o = 0;
    for (size_t i = 0; i < len; ++i) {
        // The length check keeps the test inside the text, so an unfinished "<p" at the end is
        // copied as it stands.
        if (text[i] == '<' && i + 2 < len && (text[i + 1] == 'p' || text[i + 1] == 'P') && text[i + 2] == '>') {
            copy[o++] = '\r';
            i += 2;
        } else {
            copy[o++] = text[i];
        }
    }
    copy[o] = '\0';
    Subtitle* s = s_subtitles.New();
    s->start = start;
    s->end = end;
    s->text = copy;
}

/// The text shown at t, joined with an empty line between captions; sets
/// the next time the text changes.
uint32_t GxMovieSubtitlesAt(float t, char* out, uint32_t size, float* next) {
    *next = INFINITY;
    // With captions from 1 to 4 and from 3 to 5, t = 3 shows both and sets next to 4. When no
    // start or end lies after t, next stays infinite and the caller need not ask again.
    uint32_t shown = 0;
    if (size != 0) {
        out[0] = '\0';
    }
    for (uint32_t i = 0; i < s_subtitles.Count(); ++i) {
        const Subtitle& s = s_subtitles[i];
        if (s.start > t && s.start < *next) {
            *next = s.start;
        }
        if (s.end > t && s.end < *next) {
            *next = s.end;
        }
        if (s.start <= t && t < s.end) {
            if (shown != 0) {
                // Two breaks, because the first merely ends the line and the second makes the
                // empty one.
                QStrPack(out, "\r\r", size);
            }
            QStrPack(out, s.text, size);
            shown += 1;
        }
    }
    return shown;
}

/// Empties the caption list.
void GxMovieClearSubtitles() { ClearSubtitles(); }

/// The movie's box letterboxed into a port of W x H (x, y from the top left).
void GxMovieLetterbox(uint32_t movieW, uint32_t movieH, uint32_t W, uint32_t H, int32_t* x, int32_t* y, int32_t* w,
                      int32_t* h) {
    // A movie relatively wider than the port fills its width, otherwise its height. In a 1280 x
    // 720 port, 1280 x 640 lands at y = 40 with its size unchanged, and 640 x 480 becomes 960 x
    // 720 at x = 160. A movie height of 0 counts as square.
    float a = movieH != 0 ? float(movieW) / float(movieH) : 1.0f;
    if (H != 0 && a > float(W) / float(H)) {
        *w = int32_t(W);
        *h = int32_t(float(W) / a);
    } else {
        *h = int32_t(H);
        *w = int32_t(float(H) * a);
    }
    *x = (int32_t(W) - *w) / 2;
    *y = (int32_t(H) - *h) / 2;
}

/// Ends a playing movie.
void CancelVideoPlayback() { s_cancel = 1; }

/// Plays a movie over the whole window, letterboxed, with its captions in
/// the band below; Escape, Space, a click or a resized window end it.
/// Always 1: the caller carries on as if the movie had ended.
int CGxDeviceOpenGl::DevicePlayMovie(const char* path, void* captions) {
    if (m_glWindow == nullptr || m_presentationMode == 0) {
        Log("Unable to open movie window\n");
        return 1;
    }
    ClearSubtitles();
    if (captions != nullptr) {
        const TQGrowableArray<MOVIECAPTION>* list = static_cast<const TQGrowableArray<MOVIECAPTION>*>(captions);
        for (uint32_t i = 0; i < list->Count(); ++i) {
            const MOVIECAPTION& c = (*list)[i];
            // Caption times arrive in milliseconds, so 1500 becomes 1.5 seconds.
            GxMovieAddSubtitle(c.text, float(c.startMs) / 1000.0f, float(c.endMs) / 1000.0f);
        }
    }
    int32_t status = 0;
    PlatformMovie* movie = PlatformMovieOpen(path, &status);
    if (movie == nullptr) {
        if (status == PLATFORM_MOVIE_MISSING) {
            OsOutputDebugString("Movie is missing (%d, '%s')", int(status), path ? path : "");
        } else {
            OsOutputDebugString("MovieImportFile failed (%d, '%s')", int(status), path ? path : "");
        }
        ClearSubtitles();
        return 1;
    }
    uint32_t mw = 0;
    uint32_t mh = 0;
    PlatformMovieSize(movie, &mw, &mh);
    // NextPow2 stops at 2048, so a larger movie would not fit the frame buffer, and the row copy
    // below would run past its rows.
    if (mw > 2048 || mh > 2048) {
        OsOutputDebugString("MovieImportFile failed (%d, '%s')", -1, path);
        PlatformMovieClose(movie);
        ClearSubtitles();
        return 1;
    }
    // The layout is worked out once from this size, which is why a later change of the window size
    // ends the playback.
    uint32_t W = uint32_t(m_defWindowRect.maxx);
    uint32_t H = uint32_t(m_defWindowRect.maxy);
    int32_t bx, by, bw, bh;
    GxMovieLetterbox(mw, mh, W, H, &bx, &by, &bw, &bh);
    // The free strip under the picture, 40 pixels in the 1280 x 640 example of a 1280 x 720
    // window.
    uint32_t band = H - uint32_t(by + bh);
    // A thirtieth of the window height, at most 24: a height of 600 gives 20, while 720 and above
    // give 24.
    double fontSize = double(H) / 30.0 < 24.0 ? double(H) / 30.0 : 24.0;

    MovieImage frame;
    frame.width = NextPow2(mw);
    frame.height = NextPow2(mh);
    // Keeps the sides within a ratio of 8 to 1. A 2048 x 100 movie starts as 2048 x 128 and has
    // its height doubled to 256.
    while (frame.width > 8 * frame.height) {
        frame.height <<= 1;
    }
    while (frame.height > 8 * frame.width) {
        frame.width <<= 1;
    }
    frame.pixels.SetCount(frame.width * frame.height);
    // The decoder fills rows of exactly mw pixels, while the texture image has wider, power-of-two
    // rows, hence two buffers.
    TQGrowableArray<uint32_t> decoded;
    decoded.SetCount(mw * mh);
    MovieImage caption;
    caption.width = NextPow2(W);
    caption.height = NextPow2(H / 2 > 8 ? H / 2 : 8);
    caption.pixels.SetCount(caption.width * caption.height);
    CGxTex* frameTex = nullptr;
    CGxTex* captionTex = nullptr;
    CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 0);
    GxTexCreate(frame.width, frame.height, GxTex_Argb8888, flags, &frame, ImageUpdate, frameTex);
    GxTexCreate(caption.width, caption.height, GxTex_Argb8888, flags, &caption, ImageUpdate, captionTex);

    GxRsPush();
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_Culling, 0);
    // Projection and view are replaced, not pushed, so they are kept in locals and set back by
    // hand after the loop.
    C44Matrix savedProj;
    C44Matrix savedView;
    XformProjection(savedProj);
    XformView(savedView);
    GxXformPush(GxXform_World, C44Matrix());
    C44Matrix ortho;
    // Top and bottom are given so that y grows downwards, letting the quads use window pixels
    // counted from the top left, as GxMovieLetterbox does.
    GxuXformCreateOrtho(0.0f, float(W), float(H), 0.0f, 0.0f, 1.0f, ortho);
    GxXformSetProjection(ortho);
    GxXformSetView(C44Matrix());

    s_cancel = 0;
    // The clock starts after opening and texture creation, so the time they take does not skip
    // frames.
    uint64_t startMs = OsGetAsyncTimeMsPrecise();
    // Below any possible t, which forces a frame to be decoded on the first pass.
    double frameTime = -1.0;
    bool ended = false;
    float nextChange = 0.0f;
    uint32_t captionHeight = 0;
    char text[1024];
    while (!ended && !s_cancel) {
        double t = double(OsGetAsyncTimeMsPrecise() - startMs) / 1000.0;
        // The latest frame due by now.
        while (frameTime <= t) {
            double seconds = 0.0;
            if (!PlatformMovieNextFrame(movie, decoded.Ptr(), &seconds)) {
                ended = true;
                break;
            }
            frameTime = seconds;
            // Copied row by row because the row lengths differ: a 720-pixel row goes into the left
            // part of a 1024-pixel one.
            for (uint32_t row = 0; row < mh; ++row) {
                std::memcpy(frame.pixels.Ptr() + size_t(row) * frame.width, decoded.Ptr() + size_t(row) * mw,
                            size_t(mw) * 4);
            }
            GxTexUpdate(frameTex, 0, 0, int32_t(mw), int32_t(mh), 0);
        }
        // Text is laid out again only when a caption starts or ends. The initial 0 makes the first
        // pass do it as well.
        if (float(t) >= nextChange) {
            GxMovieSubtitlesAt(float(t), text, sizeof(text), &nextChange);
            captionHeight = RenderCaption(caption, text, fontSize);
            GxTexUpdate(captionTex, 0, 0, 0, 0, 0);
        }
        SceneClear(3);
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
        GxRsSet(GxRs_Texture0, static_cast<void*>(frameTex));
        // Only the filled corner of the texture is sampled: 720 x 480 in 1024 x 512 gives u =
        // 0.703125 and v = 0.9375.
        float u = float(mw) / float(frame.width);
        float v = float(mh) / float(frame.height);
        C3Vector quad[4] = {C3Vector(float(bx), float(by), 0.5f), C3Vector(float(bx + bw), float(by), 0.5f),
                            C3Vector(float(bx + bw), float(by + bh), 0.5f), C3Vector(float(bx), float(by + bh), 0.5f)};
        C2Vector uv[4] = {C2Vector(0.0f, 0.0f), C2Vector(u, 0.0f), C2Vector(u, v), C2Vector(0.0f, v)};
        CImVector white[4] = {CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu),
                              CImVector(0xFFFFFFFFu)};
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GxPrimLockVertexPtrs(4, quad, 12, nullptr, 0, white, 4, nullptr, 0, uv, 8, nullptr, 0);
        GxPrimDrawElements(GxPrim_Triangles, 6, indices);
        if (captionHeight != 0) {
            // The caption area keeps its bottom edge at the window's bottom.
            uint32_t areaH = band > captionHeight + 20 ? band : captionHeight + 20;
            areaH = areaH < caption.height ? areaH : caption.height;
            float top = float(H) - float(areaH);
            C3Vector cq[4] = {C3Vector(0.0f, top, 0.5f), C3Vector(float(W), top, 0.5f),
                              C3Vector(float(W), float(H), 0.5f), C3Vector(0.0f, float(H), 0.5f)};
            float cu = float(W) / float(caption.width);
            float cv = float(areaH) / float(caption.height);
            C2Vector cuv[4] = {C2Vector(0.0f, 0.0f), C2Vector(cu, 0.0f), C2Vector(cu, cv), C2Vector(0.0f, cv)};
            // Drawn after the opaque movie quad and with alpha blending, so the picture shows
            // through where the caption area overlaps it.
            GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
            GxRsSet(GxRs_Texture0, static_cast<void*>(captionTex));
            GxPrimLockVertexPtrs(4, cq, 12, nullptr, 0, white, 4, nullptr, 0, cuv, 8, nullptr, 0);
            GxPrimDrawElements(GxPrim_Triangles, 6, indices);
        }
        PlatformGLSwap(m_glWindow);
        OSINPUT kind;
        int32_t a, b, c, d;
        // Drains the queue on each pass, so input that arrives during the movie is consumed here,
        // including events that do not end it.
        while (OsInputGet(&kind, &a, &b, &c, &d)) {
            if ((kind == OS_INPUT_KEY_DOWN && (a == KEY_ESCAPE || a == KEY_SPACE)) || kind == OS_INPUT_MOUSE_DOWN) {
                s_cancel = 1;
            }
        }
        int32_t wx, wy, ww, wh;
        PlatformGLWindowRect(m_glWindow, &wx, &wy, &ww, &wh);
        if (uint32_t(ww) != W || uint32_t(wh) != H) {
            s_cancel = 1;  // the game window was resized
        }
    }
    // The texture is detached before it is destroyed, so the render state does not refer to a dead
    // one.
    GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
    GxXformPop(GxXform_World);
    GxXformSetProjection(savedProj);
    GxXformSetView(savedView);
    GxRsPop();
    // Textures go before the function returns, since their callback argument points at the local
    // images.
    GxTexDestroy(frameTex);
    GxTexDestroy(captionTex);
    PlatformMovieClose(movie);
    ClearSubtitles();
    ISceneBegin(3);
    return 1;
}
