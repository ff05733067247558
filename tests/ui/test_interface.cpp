// The whole interface engine on a test interface of our own: a window with a
// backdrop, a title, an emblem texture, a text that wraps and a button that
// counts its clicks from its OnClick script, loaded from the test install's
// archive, with an add-on loaded after it. It is drawn headless and checked
// feature by feature in the frame and against a stored reference, then
// driven by synthetic mouse and key input through the event engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "archive/Archive.h"
#include "gx/Gx.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"

namespace {

// The device's window (the event engine's window for input is 1024 x 768;
// both are 4:3, so the interface looks the same in each).
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCell = 8;  // reference cells of 8 x 8 pixels

struct Pixels {
    std::vector<uint32_t> argb;  // rows from the top
    uint32_t At(int x, int y) const { return argb[size_t(y) * kWidth + size_t(x)]; }
};

Pixels ReadFrame() {
    CiRect rect(0, 0, kHeight, kWidth);
    TQGrowableArray<CImVector> read;
    GxDevReadPixels(rect, read);
    Pixels p;
    p.argb.assign(size_t(kWidth) * kHeight, 0);
    if (read.Count() != uint32_t(kWidth * kHeight)) {
        return p;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            p.argb[size_t(y) * kWidth + size_t(x)] = read[uint32_t(y * kWidth + x)].value;
        }
    }
    return p;
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

bool Near(uint32_t c, uint32_t want, int tolerance = 10) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(Channel(c, shift) - Channel(want, shift)) > tolerance) {
            return false;
        }
    }
    return true;
}

// The window rectangle of a layout frame, in pixels from the top-left.
struct PixelRect {
    int left, top, right, bottom;
};

void ToFramePixels(float x, float y, int* px, int* py) {
    float nx = 0.0f;
    float ny = 0.0f;
    DDCToNDC(x, y, &nx, &ny);
    *px = int(std::lround(nx * float(kWidth)));
    *py = int(std::lround((1.0f - ny) * float(kHeight)));
}

PixelRect RectOf(CLayoutFrame* frame) {
    CRect r;
    EXPECT_TRUE(frame->GetRect(&r));
    PixelRect out{};
    ToFramePixels(r.minx, r.maxy, &out.left, &out.top);
    ToFramePixels(r.maxx, r.miny, &out.right, &out.bottom);
    return out;
}

// The event engine's window pixel of the middle of a layout frame.
void InputCenter(CLayoutFrame* frame, int32_t* x, int32_t* y) {
    CRect r;
    frame->GetRect(&r);
    uitest::ToPixels((r.minx + r.maxx) * 0.5f, (r.miny + r.maxy) * 0.5f, x, y);
}

int CountPixels(const Pixels& p, const PixelRect& r, bool (*match)(uint32_t)) {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(kHeight, r.bottom); ++y) {
        for (int x = std::max(0, r.left); x < std::min(kWidth, r.right); ++x) {
            n += match(p.At(x, y)) ? 1 : 0;
        }
    }
    return n;
}

bool IsWhite(uint32_t c) { return Channel(c, 16) > 200 && Channel(c, 8) > 200 && Channel(c, 0) > 200; }

bool IsYellow(uint32_t c) { return Channel(c, 16) > 180 && Channel(c, 8) > 180 && Channel(c, 0) < 100; }

// The frame averaged over cells, as text lines of hexadecimal colours.
std::vector<uint32_t> Cells(const Pixels& p) {
    std::vector<uint32_t> cells;
    for (int cy = 0; cy < kHeight / kCell; ++cy) {
        for (int cx = 0; cx < kWidth / kCell; ++cx) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < kCell; ++y) {
                for (int x = 0; x < kCell; ++x) {
                    uint32_t c = p.At(cx * kCell + x, cy * kCell + y);
                    sum[0] += (c >> 16) & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += c & 0xFF;
                }
            }
            uint32_t n = kCell * kCell;
            cells.push_back((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
        }
    }
    return cells;
}

std::string ReferencePath() { return std::string(UI_TEST_SOURCE) + "/data/interface_reference.txt"; }

void WriteReference(const std::vector<uint32_t>& cells) {
    std::string text;
    char word[16];
    for (size_t i = 0; i < cells.size(); ++i) {
        std::snprintf(word, sizeof(word), "%06X", cells[i]);
        text += word;
        text += (i + 1) % (kWidth / kCell) == 0 ? "\n" : " ";
    }
    testsupport::WriteBytes(ReferencePath(), text);
}

std::vector<uint32_t> ReadReference() {
    std::string text = testsupport::ReadBytes(ReferencePath(), "");
    std::vector<uint32_t> cells;
    const char* p = text.c_str();
    char* end = nullptr;
    for (unsigned long v = std::strtoul(p, &end, 16); end != p; v = std::strtoul(p, &end, 16)) {
        cells.push_back(uint32_t(v));
        p = end;
    }
    return cells;
}

struct Observed {
    bool loaded = false;
    PixelRect window{}, title{}, emblem{}, body{}, counter{};
    Pixels first;
    Pixels afterClicks;
    uint32_t bodyLines = 0;
    std::string counterText;
    std::string clicks, lastKey, addOnSaw, addOnLoads;
    std::string statusText;
    // The widgets' rectangles by name, and the SimpleHTML frame's links.
    std::vector<std::pair<std::string, PixelRect>> widgets;
    size_t chartLinks = 0;
    std::string chartLink;
};

const char* const kWidgets[] = {"HarbourTick",    "HarbourEntry",      "HarbourTide",  "HarbourHull",
                                "HarbourNotices", "HarbourLog",        "HarbourChart", "HarbourHold",
                                "HarbourPalette", "HarbourFigurehead", "HarbourVoyage"};

void Render() {
    GxRsInit();
    GxRsSet(GxRs_Culling, 0);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxXformSet(GxXform_World, C44Matrix());
    GxSceneSetClearColor(CImVector(0xFF000000u));
    GxSceneClear(3);
    CSimpleTop::s_instance->OnLayerUpdate(0.0f);
    CSimpleTop::s_instance->OnLayerRender();
}

class InterfaceTest : public uitest::DrawTest {};

TEST_F(InterfaceTest, TheTestInterfaceLoadsDrawsAndAnswersInput) {
    static Observed seen;
    seen = Observed();
    uitest::RunDrawSession(
        [] {
            CStatus status;
            seen.loaded = FrameXML_CreateFrames("Interface\\FrameXML\\FrameXML.toc", &status) != 0;
            ADDONIMPORTS imports = {};
            imports.createFrames = FrameXML_CreateFrames;
            AddOnSetImports(&imports);
            InitializeAddOns();
            LoadAddOns(&status);
            ShutdownAddOns(false);
            AddOnSetImports(nullptr);
            char text[4096];
            status.GetErrorStr(text, sizeof(text), STATUS_INFO);
            seen.statusText = text;

            Render();
            seen.first = ReadFrame();
            CSimpleFrame* window = SimpleFrameRegistryGetEntry("HarbourWindow", 0);
            CSimpleFrame* counter = SimpleFrameRegistryGetEntry("HarbourCounter", 0);
            CSimpleRegion* title = SimpleFontStringRegistryGetEntry("HarbourWindowTitle", 0);
            CSimpleRegion* emblem = SimpleTextureRegistryGetEntry("HarbourWindowEmblem", 0);
            CSimpleRegion* body = SimpleFontStringRegistryGetEntry("HarbourWindowBody", 0);
            if (!window || !counter || !title || !emblem || !body) {
                return;
            }
            for (const char* name : kWidgets) {
                if (CSimpleFrame* frame = SimpleFrameRegistryGetEntry(name, 0)) {
                    seen.widgets.emplace_back(name, RectOf(frame));
                }
            }
            if (auto* chart = dynamic_cast<CSimpleHTML*>(SimpleFrameRegistryGetEntry("HarbourChart", 0))) {
                seen.chartLinks = chart->ActiveHyperlinks().size();
                seen.chartLink = seen.chartLinks ? chart->ActiveHyperlinks()[0]->GetLink() : "";
            }
            seen.window = RectOf(window);
            seen.counter = RectOf(counter);
            seen.title = RectOf(title);
            seen.emblem = RectOf(emblem);
            seen.body = RectOf(body);
            auto* bodyString = static_cast<CSimpleFontString*>(body);
            uint32_t starts[8] = {};
            seen.bodyLines = bodyString->WrapText(bodyString->GetText(), bodyString->GetWidth(), starts, 8);

            // Three clicks in the middle of the counter, a key for the window.
            int32_t cx = 0;
            int32_t cy = 0;
            InputCenter(counter, &cx, &cy);
            int32_t wx = 0;
            int32_t wy = 0;
            uitest::ToPixels(0.05f, 0.55f, &wx, &wy);
            OsInputPostEvent(OS_INPUT_MOUSE_MOVE, 0, cx, cy, 0);
            for (int i = 0; i < 3; ++i) {
                OsInputPostEvent(OS_INPUT_MOUSE_DOWN, 1, cx, cy, 0);
                OsInputPostEvent(OS_INPUT_MOUSE_UP, 1, cx, cy, 0);
            }
            // A press outside the counter counts nothing.
            OsInputPostEvent(OS_INPUT_MOUSE_MOVE, 0, wx, wy, 0);
            OsInputPostEvent(OS_INPUT_MOUSE_DOWN, 1, wx, wy, 0);
            OsInputPostEvent(OS_INPUT_MOUSE_UP, 1, wx, wy, 0);
            OsInputPostEvent(OS_INPUT_KEY_DOWN, 0x5A, 0, 0, 0);
            OsInputPostEvent(OS_INPUT_KEY_UP, 0x5A, 0, 0, 0);
        },
        [] {
            seen.clicks = uitest::Global("HarbourClicks");
            seen.lastKey = uitest::Global("HarbourLastKey");
            seen.addOnSaw = uitest::Global("TideLogSawWindow");
            seen.addOnLoads = uitest::Global("TideLogLoads");
            if (CSimpleRegion* text = SimpleFontStringRegistryGetEntry("HarbourCounterText", 0)) {
                seen.counterText = static_cast<CSimpleFontString*>(text)->GetText();
            }
            Render();
            seen.afterClicks = ReadFrame();
        });

    ASSERT_TRUE(seen.loaded) << seen.statusText;
    ASSERT_GT(seen.window.right, seen.window.left) << seen.statusText;
    const Pixels& p = seen.first;
    ASSERT_EQ(p.argb.size(), size_t(kWidth) * kHeight);

    // The window is 400 x 300 interface pixels (768 to the window's height)
    // in the middle of the window.
    EXPECT_NEAR(seen.window.right - seen.window.left, 400 * kHeight / 768, 2);
    EXPECT_NEAR(seen.window.bottom - seen.window.top, 300 * kHeight / 768, 2);
    EXPECT_NEAR(seen.window.left + seen.window.right, kWidth, 2);

    // Backdrop: the gold border along the edges, the blue tiled background
    // inside the insets; outside the window the clear colour stays black.
    const PixelRect& w = seen.window;
    EXPECT_TRUE(Near(p.At(w.left + 6, (w.top + w.bottom) / 2), 0xD0A020))
        << std::hex << p.At(w.left + 6, (w.top + w.bottom) / 2);
    EXPECT_TRUE(Near(p.At((w.left + w.right) / 2, w.top + 3), 0xD0A020));
    EXPECT_TRUE(Near(p.At(w.left + 2, w.top + 2), 0xD0A020));  // a corner piece
    EXPECT_TRUE(Near(p.At(w.left + 24, w.bottom - 24), 0x203080)) << std::hex << p.At(w.left + 24, w.bottom - 24);
    EXPECT_TRUE(Near(p.At(w.left - 20, w.top + 20), 0x000000));

    // Title: white text pixels in the title's own rectangle, over blue.
    EXPECT_GT(CountPixels(p, seen.title, IsWhite), 40);
    EXPECT_NEAR((seen.title.left + seen.title.right) / 2, (w.left + w.right) / 2, 2);

    // Emblem: the green image fills its 64 x 64 rectangle.
    EXPECT_NEAR(seen.emblem.right - seen.emblem.left, 64 * kHeight / 768, 2);
    PixelRect inner{seen.emblem.left + 2, seen.emblem.top + 2, seen.emblem.right - 2, seen.emblem.bottom - 2};
    EXPECT_EQ(CountPixels(p, inner, [](uint32_t c) { return Near(c, 0x20C040); }),
              (inner.right - inner.left) * (inner.bottom - inner.top));

    // The body wraps: yellow pixels on its first line and on its second
    // line, one line of 16 interface pixels lower; nothing yellow left of
    // its rectangle.
    EXPECT_GE(seen.bodyLines, 2u);
    const int line = 16 * kHeight / 768;
    PixelRect line1{seen.body.left, seen.body.top, seen.body.right, seen.body.top + line};
    PixelRect line2{seen.body.left, seen.body.top + line + 1, seen.body.right, seen.body.top + 2 * line + 4};
    EXPECT_GT(CountPixels(p, line1, IsYellow), 40);
    EXPECT_GT(CountPixels(p, line2, IsYellow), 40);
    PixelRect beside{w.left + 8, seen.body.top, seen.emblem.left - 2, seen.body.top + 2 * line};
    EXPECT_EQ(CountPixels(p, beside, IsYellow), 0);

    // The counter: green with its text "0" before the clicks.
    EXPECT_TRUE(Near(p.At(seen.counter.left + 4, seen.counter.top + 4), 0x339933, 12));
    EXPECT_GT(CountPixels(p, seen.counter, IsWhite), 10);

    // One of each widget around the window, each checked for its feature
    // against the black of the frame without it.
    ASSERT_EQ(seen.widgets.size(), sizeof kWidgets / sizeof kWidgets[0]) << seen.statusText;
    auto widget = [&](const char* name) {
        for (const auto& entry : seen.widgets) {
            if (entry.first == name) {
                return entry.second;
            }
        }
        return PixelRect{};
    };
    auto area = [](const PixelRect& r) { return (r.right - r.left) * (r.bottom - r.top); };
    auto green = [](uint32_t c) { return Near(c, 0x20C040); };
    auto lit = [](uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0) > 60; };
    auto part = [](PixelRect r, float left, float top, float right, float bottom) {
        int w = r.right - r.left;
        int h = r.bottom - r.top;
        return PixelRect{r.left + int(float(w) * left), r.top + int(float(h) * top), r.left + int(float(w) * right),
                         r.top + int(float(h) * bottom)};
    };
    // The check button is checked: its check texture fills it.
    PixelRect tick = widget("HarbourTick");
    EXPECT_GE(CountPixels(p, tick, green), area(tick) * 8 / 10);
    // The edit box shows its text in white.
    EXPECT_GT(CountPixels(p, widget("HarbourEntry"), IsWhite), 30);
    // The slider at its maximum: the thumb at the right end only.
    PixelRect tide = widget("HarbourTide");
    EXPECT_GT(CountPixels(p, part(tide, 0.92f, 0.0f, 1.0f, 1.0f), green), 100);
    EXPECT_EQ(CountPixels(p, part(tide, 0.0f, 0.0f, 0.85f, 1.0f), green), 0);
    // The status bar at a quarter: filled over its left quarter.
    PixelRect hull = widget("HarbourHull");
    EXPECT_GE(CountPixels(p, part(hull, 0.0f, 0.0f, 0.23f, 1.0f), green), area(part(hull, 0, 0, 0.23f, 1)) * 9 / 10);
    EXPECT_EQ(CountPixels(p, part(hull, 0.28f, 0.0f, 1.0f, 1.0f), green), 0);
    // The message frame (three rows of 16 from its top): its one message on
    // the bottom row.
    PixelRect notices = widget("HarbourNotices");
    EXPECT_GT(CountPixels(p, part(notices, 0.0f, 0.53f, 1.0f, 0.85f), IsWhite), 30);
    EXPECT_EQ(CountPixels(p, part(notices, 0.0f, 0.0f, 1.0f, 0.5f), lit), 0);
    // The scrolling message frame: five of its six lines, the newest at the
    // bottom, one to a row.
    PixelRect log = widget("HarbourLog");
    for (int row = 0; row < 5; ++row) {
        EXPECT_GT(CountPixels(p, part(log, 0.0f, 0.2f * float(row), 1.0f, 0.2f * float(row + 1)), IsYellow), 20) << row;
    }
    // SimpleHTML: the header with its link at the top left, the right-aligned
    // paragraph at the right, one hyperlink button carrying the link.
    PixelRect chart = widget("HarbourChart");
    EXPECT_GT(CountPixels(p, part(chart, 0.0f, 0.0f, 0.5f, 0.3f), IsWhite), 30);
    EXPECT_GT(CountPixels(p, part(chart, 0.75f, 0.35f, 1.0f, 0.75f), IsWhite), 20);
    EXPECT_EQ(CountPixels(p, part(chart, 0.0f, 0.35f, 0.6f, 0.75f), lit), 0);
    EXPECT_EQ(seen.chartLinks, 1u);
    EXPECT_EQ(seen.chartLink, "pier:3");
    // The scroll frame: its child fills it and is cut at its bottom edge.
    PixelRect hold = widget("HarbourHold");
    EXPECT_GE(CountPixels(p, hold, IsYellow), area(hold) * 9 / 10);
    PixelRect belowHold{hold.left, hold.bottom + 2, hold.right, hold.bottom + 30};
    EXPECT_EQ(CountPixels(p, belowHold, lit), 0);
    // The colour select: red at the wheel's left edge, cyan at its right,
    // its corners empty; the value bar white at the top, dark at the bottom.
    PixelRect palette = widget("HarbourPalette");
    int wheel = (palette.bottom - palette.top);
    int mid = (palette.top + palette.bottom) / 2;
    uint32_t left = p.At(palette.left + 3, mid);
    uint32_t right = p.At(palette.left + wheel - 4, mid);
    EXPECT_TRUE(Channel(left, 16) > 200 && Channel(left, 8) < 90 && Channel(left, 0) < 90) << std::hex << left;
    EXPECT_TRUE(Channel(right, 16) < 90 && Channel(right, 8) > 200 && Channel(right, 0) > 200) << std::hex << right;
    EXPECT_EQ(CountPixels(p, PixelRect{palette.left, palette.top, palette.left + 8, palette.top + 8}, lit), 0);
    EXPECT_TRUE(IsWhite(p.At(palette.right - 6, palette.top + 2)))
        << std::hex << p.At(palette.right - 6, palette.top + 2);
    EXPECT_LT(Channel(p.At(palette.right - 6, palette.bottom - 2), 16), 30);
    // A model frame whose file is missing and a movie frame draw nothing.
    EXPECT_EQ(CountPixels(p, widget("HarbourFigurehead"), lit), 0);
    EXPECT_EQ(CountPixels(p, widget("HarbourVoyage"), lit), 0);
    EXPECT_NE(seen.statusText.find("Bad model file: World\\Harbour\\Figurehead.mdx"), std::string::npos);

    // The whole frame against the stored reference, cell by cell.
    if (const char* dump = std::getenv("UI_DUMP_FRAME")) {
        std::string ppm = "P6\n800 600\n255\n";
        for (uint32_t c : p.argb) {
            ppm += char(c >> 16 & 0xFF);
            ppm += char(c >> 8 & 0xFF);
            ppm += char(c & 0xFF);
        }
        testsupport::WriteBytes(dump, ppm);
    }
    std::vector<uint32_t> cells = Cells(p);
    if (std::getenv("UI_WRITE_REFERENCE")) {
        WriteReference(cells);
    }
    std::vector<uint32_t> reference = ReadReference();
    ASSERT_EQ(reference.size(), cells.size()) << ReferencePath();
    int differing = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        differing += Near(cells[i], reference[i], 24) ? 0 : 1;
    }
    EXPECT_LE(differing, 4);

    // Input: three clicks make the text read 3; the key reached the window.
    EXPECT_EQ(seen.clicks, "3");
    EXPECT_EQ(seen.counterText, "3");
    EXPECT_EQ(seen.lastKey, "Z");
    // The counter's text changed on screen; the emblem did not move.
    int changed = 0;
    for (int y = seen.counter.top; y < seen.counter.bottom; ++y) {
        for (int x = seen.counter.left; x < seen.counter.right; ++x) {
            changed += seen.afterClicks.At(x, y) != p.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(seen.afterClicks.At((seen.emblem.left + seen.emblem.right) / 2, seen.emblem.top + 8),
              p.At((seen.emblem.left + seen.emblem.right) / 2, seen.emblem.top + 8));

    // The add-on loaded after the interface (it saw its globals), once; its
    // scripts outside its folder were refused.
    EXPECT_EQ(seen.addOnSaw, "true") << seen.statusText;
    EXPECT_EQ(seen.addOnLoads, "1");
    EXPECT_NE(seen.statusText.find("Loading add-on TideLog"), std::string::npos);
    EXPECT_NE(seen.statusText.find("Refused file name outside its folder: ..\\..\\..\\Data\\Escape.lua"),
              std::string::npos)
        << seen.statusText;
    EXPECT_NE(seen.statusText.find("Refused file name outside its folder: Interface\\FrameXML\\HarbourWindow.lua"),
              std::string::npos)
        << seen.statusText;
}

}  // namespace
