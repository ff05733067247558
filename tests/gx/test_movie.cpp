// Movie playback: decoding through FFmpeg, captions, letterbox, cancel.

#include "GxLeaks.h"
#include <chrono>
#include <cstdlib>
#include <string>

#include "GxFixture.h"
#include "events/Events.h"
#include "platform/Platform.h"
#include "tests/TestSupport.h"

namespace {

// Writes a YUV4MPEG2 movie of `frames` frames, 32 x 16 at 25 Hz: the left
// half black, the right half white (full-range luma, neutral chroma).
std::string WriteY4m(const char* name, int frames) {
    std::string path = testing::TempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "YUV4MPEG2 W32 H16 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n");
    for (int i = 0; i < frames; ++i) {
        std::fputs("FRAME\n", f);
        // The luma plane comes first: 32 x 16 = 512 bytes, one per pixel, with the step from 0 to
        // 255 between columns 15 and 16.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                std::fputc(x < 16 ? 0 : 255, f);
            }
        }
        // 4:2:0 halves both dimensions, so the two chroma planes hold 16 x 8 bytes apiece, 256
        // together. With the luma, that makes 768 bytes after the FRAME line; a different count
        // would shift the frames that follow.
        for (int k = 0; k < 2 * 16 * 8; ++k) {
            std::fputc(128, f);
        }
    }
    std::fclose(f);
    return path;
}

}  // namespace

TEST(GxMovieTest, DecodesFramesAndRefusesOtherFiles) {
    std::string path = WriteY4m("gx_movie_a.y4m", 5);
    int32_t status = 1;
    PlatformMovie* movie = PlatformMovieOpen(path.c_str(), &status);
    ASSERT_NE(movie, nullptr);
    uint32_t w = 0, h = 0;
    PlatformMovieSize(movie, &w, &h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    uint32_t pixels[32 * 16];
    double t = -1;
    int frames = 0;
    // Starts below zero so that a first frame stamped 0 still passes the strictly-increasing
    // check.
    double last = -1;
    while (PlatformMovieNextFrame(movie, pixels, &t)) {
        EXPECT_GT(t, last);
        last = t;
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    // Frame i is stamped i / 25 s, so the fifth has 4 / 25 = 0.16 s.
    EXPECT_NEAR(last, 4.0 / 25.0, 1e-6);
    // Read after the call that ended the loop, so the buffer must still hold the last frame.
    // Columns 2 and 29 of row 3 lie well away from the edge at column 16, and the mask ignores the
    // top byte.
    EXPECT_LE(pixels[3 * 32 + 2] & 0xFFFFFFu, 0x030303u);   // black half
    EXPECT_GE(pixels[3 * 32 + 29] & 0xFFFFFFu, 0xFCFCFCu);  // white half
    PlatformMovieClose(movie);

    std::string junk = testing::TempDir() + "/gx_movie_junk.avi";
    testsupport::WriteBytes(junk, "this is not a movie file at all");
    // Both failures return null; only the status tells them apart.
    EXPECT_EQ(PlatformMovieOpen(junk.c_str(), &status), nullptr);
    EXPECT_EQ(status, PLATFORM_MOVIE_UNREADABLE);
    EXPECT_EQ(PlatformMovieOpen((junk + ".missing").c_str(), &status), nullptr);
    EXPECT_EQ(status, PLATFORM_MOVIE_MISSING);
}

TEST(GxMovieTest, CaptionsLetterboxAndTiming) {
    GxMovieClearSubtitles();
    GxMovieAddSubtitle("never", 0.0f, 0.0f);
    GxMovieAddSubtitle("", 1.0f, 2.0f);
    GxMovieAddSubtitle("one<P>two", 1.0f, 3.0f);
    GxMovieAddSubtitle("three", 2.0f, 4.0f);
    char text[256];
    float next = 0;
    EXPECT_EQ(GxMovieSubtitlesAt(0.5f, text, sizeof(text), &next), 0u);
    // The returned time is the next change in what is shown, be it a start or an end: 1.0 and 2.0
    // are starts, the later 3.0 is the end of the first caption.
    EXPECT_EQ(next, 1.0f);
    // The empty caption also spans 1.5 but is not counted.
    EXPECT_EQ(GxMovieSubtitlesAt(1.5f, text, sizeof(text), &next), 1u);
    EXPECT_STREQ(text, "one\rtwo");
    EXPECT_EQ(next, 2.0f);
    EXPECT_EQ(GxMovieSubtitlesAt(2.5f, text, sizeof(text), &next), 2u);
    EXPECT_STREQ(text, "one\rtwo\r\rthree");
    EXPECT_EQ(next, 3.0f);
    GxMovieClearSubtitles();
    int32_t x, y, w, h;
    // Height limits: 800 / 480 scales 640 to 1066.67, cut to 1066, and the bars are (1280 - 1066)
    // / 2 = 107 wide.
    GxMovieLetterbox(640, 480, 1280, 800, &x, &y, &w, &h);
    EXPECT_EQ(w, 1066);
    EXPECT_EQ(h, 800);
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 0);
    // Width limits: 240 x 800 / 640 = 300, leaving (600 - 300) / 2 = 150 above.
    GxMovieLetterbox(640, 240, 800, 600, &x, &y, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(y, 150);
}

TEST_F(GxDeviceTest, PlayMovieRunsToItsEndOrUntilEscape) {
    std::string path = WriteY4m("gx_movie_b.y4m", 5);
    TQGrowableArray<MOVIECAPTION> captions;
    *captions.New() = MOVIECAPTION{0, 150, "Hello<p>world", 0};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GxDevPlayMovie(path.c_str(), &captions), 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Five frames at 25 Hz last 0.2 s, so a player that ignored the timestamps would finish too
    // early.
    EXPECT_GE(seconds, 0.15);
    // The window is drawn by the game again afterwards: the clear colour.
    EXPECT_EQ(Pixel(400, 300), 0xFF000000u);

    std::string longMovie = WriteY4m("gx_movie_c.y4m", 250);  // ten seconds
    // Escape, Space or a click ends it.
    const struct {
        OSINPUT kind;
        int32_t key;
    } cancels[] = {{OS_INPUT_KEY_DOWN, KEY_ESCAPE}, {OS_INPUT_KEY_DOWN, KEY_SPACE}, {OS_INPUT_MOUSE_DOWN, 0}};
    for (const auto& c : cancels) {
        // Queued beforehand because the play call blocks until playback ends.
        OsInputPostEvent(c.kind, c.key, 0, 0, 0);
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(GxDevPlayMovie(longMovie.c_str(), nullptr), 1);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The result is 1 for a cancelled and a finished movie alike, so only the elapsed time
        // shows that the input worked.
        EXPECT_LT(seconds, 5.0) << int(c.kind) << " " << c.key;
    }
    EXPECT_EQ(GxDevPlayMovie((path + ".missing").c_str(), nullptr), 1);
}
