// Fuzz target: SimpleHTML documents (the text a script or a file gives a
// SimpleHTML frame), set twice on one frame of a running interface so the
// second document also clears the first. Every region made must belong to
// the frame, and a text that does not parse shows as one plain region.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ui/FuzzUI.h"
#include "ui/FrameScript.h"

namespace {


void Check(CSimpleHTML* html, int result) {
    for (CSimpleRegion* region : html->Content()) {
        if (region->GetFrame() != html) {
            __builtin_trap();
        }
    }
    if (result == 0 && html->Content().size() != 1) {
        __builtin_trap();
    }
}

int Start(const void*, void*) {
    fuzzui::Input().ran = true;
    CSimpleTop* top = fuzzui::BeginInterface();
    auto* html = static_cast<CSimpleHTML*>(Create_SimpleHTML(nullptr));
    html->SetWidth(0.4f);
    html->SetHeight(0.3f);
    html->SetPoint(FRAMEPOINT_CENTER, top, FRAMEPOINT_CENTER, 0.0f, 0.0f, 1);
    CLayoutFrame::ResizeAllPending();
    std::string text(reinterpret_cast<const char*>(fuzzui::Input().data), fuzzui::Input().size);
    CStatus status;
    Check(html, html->SetText(text.c_str(), &status));
    CLayoutFrame::ResizeAllPending();
    Check(html, html->SetText(text.c_str(), nullptr));
    top->OnLayerUpdate(0.016f);
    delete html;
    fuzzui::EndInterface(top);
    return 1;
}

}  // namespace

FUZZUI_TARGET(Start, size_t(1) << 18)
