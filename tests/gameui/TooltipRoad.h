// The tooltip tests' road: the world road with a small interface of the
// test's own in the install's FrameXML folder and the DejaVu font, read by
// the script host with the game interface's frame kinds; and a tooltip's
// lines as the tests read them, each line's shown left and right texts with
// their colours, compared and printed whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../app/WorldRoad.h"

#include "archive/Archive.h"
#include "gameui/GameUI.h"
#include "textures/Font.h"
#include "ui/FrameScript.h"

namespace tooltiptest {

// One line of a tooltip as a test reads it.
struct Line {
    Line(std::string l = "", uint32_t lc = 0, std::string r = "", uint32_t rc = 0)
        : left(std::move(l)), leftColor(lc), right(std::move(r)), rightColor(rc) {}
    std::string left;
    uint32_t leftColor;
    std::string right;
    uint32_t rightColor;
    bool operator==(const Line& o) const {
        return left == o.left && leftColor == o.leftColor && right == o.right && rightColor == o.rightColor;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Line& l) {
    out << "{\"" << l.left << "\" " << std::hex << l.leftColor;
    if (!l.right.empty()) {
        out << " | \"" << l.right << "\" " << l.rightColor;
    }
    return out << std::dec << "}";
}

// The tooltip's lines, top first; a side that is not shown reads empty.
inline std::vector<Line> Lines(const CGTooltip* tooltip) {
    std::vector<Line> out;
    for (uint32_t i = 0; i < tooltip->NumLines(); ++i) {
        Line l;
        CSimpleFontString* left = tooltip->LeftString(i);
        CSimpleFontString* right = tooltip->RightString(i);
        NVeltrax::CImVector c;
        if (left != nullptr && left->IsShown()) {
            l.left = left->GetText();
            left->GetVertexColor(c);
            l.leftColor = c.value;
        }
        if (right != nullptr && right->IsShown()) {
            l.right = right->GetText();
            right->GetVertexColor(c);
            l.rightColor = c.value;
        }
        out.push_back(l);
    }
    return out;
}

// The interface's files (name, text) written into FrameXML with a table of
// contents that lists TOC, the font in both font folders, the file layer
// over the install, the fonts, the script host and the frame kinds started.
class SmallInterfaceRoad : public WorldRoad {
protected:
    void StartInterface(const std::string& toc, const std::vector<std::pair<std::string, std::string>>& files) {
        namespace fs = std::filesystem;
        const std::string frameXml = m_root.Path() + "/Data/Interface/FrameXML";
        fs::create_directories(frameXml);
        std::ofstream(frameXml + "/FrameXML.toc") << "## Interface: 26\n" << toc << "\n";
        for (const auto& [name, text] : files) {
            std::ofstream(frameXml + "/" + name) << text;
        }
        for (const char* dir : {"/Fonts", "/Data/Fonts"}) {
            fs::create_directories(m_root.Path() + dir);
            fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_root.Path() + dir + "/DejaVuSans.ttf",
                          fs::copy_options::overwrite_existing);
        }
        QFile::SetBasePath(m_root.Path().c_str());
        QFile::SetDataPath("Data\\");
        QFile::RebuildHash();
        ASSERT_NE(GxuFontInitialize(), 0);
        FrameScript_Initialize();
        FrameXML_RegisterDefault();
        SimpleRegionsInitialize();
        ScriptEventsInitialize();
        CGGameUI::RegisterFrameFactories();
    }
    // Ends what StartInterface started, in the reverse order.
    static void StopInterface() {
        SimpleRegionsShutdown();
        FrameXML_ClearFactories();
        FrameScript_Destroy();
        GxuFontShutdown();
        QFile::Destroy();
    }
};

}  // namespace tooltiptest
