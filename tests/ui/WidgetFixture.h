#ifndef TESTS_UI_WIDGETFIXTURE_H
#define TESTS_UI_WIDGETFIXTURE_H

// What the widget tests share: documents loaded into frames (their trees
// kept until FreeTrees), the loader's messages, script lines with what they
// logged, mouse events, and one table of script calls checked against their
// logs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DrawFixture.h"

namespace uitest {

inline std::vector<XMLTree*>& Trees() {
    static std::vector<XMLTree*> s_trees;
    return s_trees;
}

// The frames of one document's elements; its templates (virtual="true") are
// kept for the frames that inherit them. The trees stay until FreeTrees.
inline std::vector<CSimpleFrame*> Load(const char* xml, CStatus& status) {
    std::vector<CSimpleFrame*> frames;
    XMLTree* tree = XMLTree_Load(xml, uint32_t(std::strlen(xml)));
    EXPECT_NE(tree, nullptr) << xml;
    if (!tree) {
        return frames;
    }
    for (const XMLNode* n = XMLTree_GetRoot(tree)->GetChild(); n; n = n->GetSibling()) {
        const char* isVirtual = n->GetAttributeByName("virtual");
        if (isVirtual && !QStrCmpI(isVirtual, "true")) {
            FrameXML_StoreHashNode(n, n->GetAttributeByName("name"), &status);
        } else if (CSimpleFrame* f = FrameXML_CreateFrame(n, nullptr, &status)) {
            frames.push_back(f);
        }
    }
    CLayoutFrame::ResizeAllPending();
    Trees().push_back(tree);
    return frames;
}

inline void FreeTrees() {
    for (XMLTree* tree : Trees()) {
        XMLTree_Free(tree);
    }
    Trees().clear();
}

inline std::string Messages(const CStatus& status) {
    char text[4096];
    status.GetErrorStr(text, sizeof(text), STATUS_INFO);
    return text;
}

// The one frame of a document of one element, as a T; null, with the
// loader's messages reported, when the document makes another number of
// frames, and null when that frame is no T.
template <typename T>
T* LoadOne(const char* xml) {
    CStatus status;
    std::vector<CSimpleFrame*> frames = Load(xml, status);
    if (frames.size() != 1) {
        ADD_FAILURE() << frames.size() << " frames: " << Messages(status);
        return nullptr;
    }
    return dynamic_cast<T*>(frames[0]);
}

// Runs script lines and returns what they logged.
inline std::vector<std::string> RunScript(const char* script) {
    Log().clear();
    FrameScript_Execute(script, "widgets");
    return Log();
}

inline CMouseEvent Mouse(uint32_t button, float x, float y) {
    CMouseEvent event;
    event.data.button = button;
    event.data.x = x;
    event.data.y = y;
    return event;
}

// A script call and what it logs, joined by blanks; "error <text>" expects
// a script error that contains the text.
struct CALL {
    const char* script;
    const char* logged;
};

inline void RunCalls(const CALL* calls, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const CALL& call = calls[i];
        std::vector<std::string> lines = RunScript(call.script);
        std::string joined;
        for (const std::string& line : lines) {
            joined += (joined.empty() ? "" : " ") + line;
        }
        if (std::strncmp(call.logged, "error ", 6) == 0) {
            // A usage error reaches the error handler with its chunk and line.
            EXPECT_NE(joined.find(call.logged + 6), std::string::npos) << call.script << ": " << joined;
            EXPECT_EQ(joined.rfind("error ", 0), 0u) << call.script;
        } else {
            EXPECT_EQ(joined, call.logged) << call.script;
        }
    }
}

}  // namespace uitest

#endif
