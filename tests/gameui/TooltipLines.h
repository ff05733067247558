// A tooltip's lines as the tooltip tests read them: each line's shown left
// and right texts with their colours, compared and printed whole.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gameui/GameUI.h"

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

}  // namespace tooltiptest
