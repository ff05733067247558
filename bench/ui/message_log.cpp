// A scrolling message frame holding 1,000 lines, 100 new lines added per
// frame at the bottom and the frame laid out and updated, against the same
// work done plainly: each of the 100 new lines copied into a ring of 1,000
// and measured, the rows from the newest down given their texts until the
// frame's height is full after every line (the frame lays its rows out
// again for each message it takes at the bottom), and once per frame the
// rows that fit laid out directly, one text block each; the two taking
// turns a frame at a time, on the process's CPU.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchInterface.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "gx/Gx.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"
#include "ui/SimpleRegions.h"
#include "ui/TextBlock.h"

namespace {

constexpr int kLines = 1000;
constexpr int kPerFrame = 100;
constexpr int kTexts = 4096;
constexpr uint32_t kFlags = 0x1 | 0x8;  // left, top
// The frame's rows measure with "line breaks ignored" added, and build a
// text without colour codes with "no colour codes" too: the plain loop hands
// the text engine the same flags.
constexpr uint32_t kRowFlags = kFlags | 0x4000;
constexpr uint32_t kBuildFlags = kRowFlags | 0x400;

struct Log {
    bool ready = false;
    HEVENTCONTEXT context = nullptr;
    CSimpleMessageScrollFrame* frame = nullptr;
    std::vector<std::string> texts;
    HTEXTFONT__* font = nullptr;
    float width = 0.0f;
    CRect rect;
};

Log& Data() {
    static Log log = [] {
        Log l;
        if (!BenchStartInterface(&l.context)) {
            return l;
        }
        l.frame = static_cast<CSimpleMessageScrollFrame*>(Create_SimpleScrollingMessageFrame(nullptr));
        l.frame->SetMaxLines(kLines);
        l.frame->SetWidth(0.4f);
        l.frame->SetHeight(0.3f);
        l.frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.01f, 0.01f, 1);
        CSimpleFontStringAttributes& attributes = l.frame->DefaultAttributes();
        attributes.m_fontName.Copy("DejaVuSans.ttf");
        attributes.m_textHeight = 0.012f;
        attributes.m_stringFlags = kFlags;
        attributes.m_changed = 0x1F;
        CLayoutFrame::ResizeAllPending();
        for (int i = 0; i < kTexts; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "[Harbour] Deckhand %d: the tide turns at bell %d near pier %d", i, i % 8,
                          (i * 7) % 31);
            l.texts.push_back(text);
        }
        for (int i = 0; i < kLines; ++i) {
            l.frame->AddMessage(l.texts[size_t(i % kTexts)].c_str(), nullptr, 0);
        }
        CLayoutFrame::ResizeAllPending();
        l.font = TextBlockGenerateFont("DejaVuSans.ttf", 0, 0.012f);
        l.frame->GetRect(&l.rect);
        l.width = l.rect.maxx - l.rect.minx;
        l.ready = l.font != nullptr && l.frame->GetNumDisplayed() > 0;
        return l;
    }();
    return log;
}

// One frame's 100 new lines, laid out and updated by the frame.
void Ours(int) {
    Log& l = Data();
    if (!l.ready) {
        return;
    }
    static size_t next = 0;
    for (int i = 0; i < kPerFrame; ++i) {
        l.frame->AddMessage(l.texts[next].c_str(), nullptr, 0);
        next = (next + 1) % l.texts.size();
    }
    CSimpleTop::s_instance->OnLayerUpdate(0.016f);
}

// The same frame done plainly. A frame resting at the bottom lays its rows
// out again for every message added, not once per frame: each new message
// is measured as it comes (a message may wrap: what fits is known only by
// measuring), and the rows from the newest down take their texts until the
// frame's height is full, the older messages' heights kept from their own
// measuring. Once per frame the rows that fit are laid out directly, one
// text block each. Both sides step through the same texts, so after each
// step the frame shows what this lays out; a count that differs ends the
// program, as a reference doing other work must.
void Reference(int) {
    Log& l = Data();
    if (!l.ready) {
        return;
    }
    // A message of the ring, or a row's copy of it, with its height.
    struct Entry {
        std::string text;
        float height = 0.0f;
    };
    static size_t next = 0;
    static std::vector<HTEXTBLOCK__*> blocks;
    static std::vector<Entry> ring(kLines);
    static std::vector<Entry> rows;
    static size_t newest = 0;
    size_t shown = 0;
    for (int i = 0; i < kPerFrame; ++i) {
        newest = (newest + 1) % ring.size();
        Entry& entry = ring[newest];
        entry.text = l.texts[next];
        entry.height = TextBlockGetWrappedTextHeight(l.font, entry.text.c_str(), 0.012f, l.width, 0.0f, kRowFlags);
        next = (next + 1) % l.texts.size();
        float bottom = l.rect.miny;
        shown = 0;
        for (size_t k = 0; k < ring.size(); ++k) {
            const Entry& e = ring[(newest + ring.size() - k) % ring.size()];
            if (e.text.empty() || bottom + e.height > l.rect.maxy) {
                break;
            }
            if (shown == rows.size()) {
                rows.emplace_back();
            }
            rows[shown].text = e.text;
            rows[shown].height = e.height;
            ++shown;
            bottom += e.height;
        }
    }
    float bottom = l.rect.miny;
    for (size_t i = 0; i < shown; ++i) {
        blocks.push_back(TextBlockCreate(l.font, rows[i].text.c_str(), CImVector(0xFFFFFFFFu),
                                         C3Vector(l.rect.minx, bottom, 0.0f), 0.012f, l.width, rows[i].height,
                                         kBuildFlags, 0.0f, 0.0f));
        bottom += rows[i].height;
    }
    if (blocks.size() != size_t(l.frame->GetNumDisplayed())) {
        std::fprintf(stderr, "ui/message_log: the plain loop fits %zu lines, the frame shows %d\n", blocks.size(),
                     l.frame->GetNumDisplayed());
        std::exit(1);
    }
    for (HTEXTBLOCK__* block : blocks) {
        TextBlockClose(block);
    }
    blocks.clear();
}

// The two take turns a frame at a time, timed on the process's CPU: the
// frames are short against the changes of a shared machine's load.
CLIENT_BENCH_PAIR_INTERLEAVED("ui/message_log", 1.5, 200, 3, Ours, Reference, BenchClock::ProcessCpu);

}  // namespace
