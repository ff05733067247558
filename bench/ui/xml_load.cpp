// A 1 MiB interface document (templates, frames with anchors, layers and
// handler scripts) read into the interface's element tree, against expat
// parsing the same bytes into a plain tree of its own (names, attribute
// pairs and text kept in standard strings).

#include <expat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchRatio.h"
#include "ui/FrameScript.h"

namespace {

// Appends one uniquely named frame at a time until the text passes 1 MiB less 2048 bytes. The size
// is tested before each append, so the last frame can run past that limit; one frame is well under
// 2048 bytes, so the finished document stays below 1 MiB.
std::string MakeDocument() {
    std::string doc = "<Ui>\n";
    for (int i = 0; doc.size() < (1u << 20) - 2048; ++i) {
        std::string n = std::to_string(i);
        doc +=
            "  <Frame name=\"Ledger" + n +
            "\" inherits=\"LedgerTemplate\" frameStrata=\"DIALOG\" hidden=\"true\">\n"
            "    <Size><AbsDimension x=\"" +
            std::to_string(100 + i % 50) +
            "\" y=\"40\"/></Size>\n"
            "    <Anchors><Anchor point=\"TOPLEFT\" relativeTo=\"Ledger" +
            std::to_string(i > 0 ? i - 1 : 0) +
            "\" relativePoint=\"BOTTOMLEFT\"><Offset><AbsDimension x=\"0\" y=\"-4\"/></Offset></Anchor></Anchors>\n"
            "    <Layers><Layer level=\"ARTWORK\"><FontString name=\"$parentText\" inherits=\"GameFontNormal\" text=\"Entry " +
            n +
            "\"/></Layer></Layers>\n"
            "    <Scripts>\n      <OnLoad>\n        this:RegisterEvent(\"PLAYER_NAMED\")\n        this.count = " +
            n +
            "\n      </OnLoad>\n"
            "      <OnEvent>if event == \"PLAYER_NAMED\" then this.count = this.count + 1 end</OnEvent>\n    </Scripts>\n"
            "  </Frame>\n";
    }
    doc += "</Ui>\n";
    return doc;
}

// Built on the first call and kept, so both sides parse identical bytes. Each side calls this
// before its timed loop, which keeps the building out of the measurement.
const std::string& Document() {
    static const std::string s_doc = MakeDocument();
    return s_doc;
}

struct PlainNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    // Children are owned here, so destroying the root frees the whole tree; parent is only a back
    // pointer.
    std::vector<std::unique_ptr<PlainNode>> children;
    PlainNode* parent = nullptr;
};

struct PlainTree {
    std::unique_ptr<PlainNode> root;
    // The innermost open element: null before the root starts and again once it has closed.
    PlainNode* current = nullptr;
};

void XMLCALL PlainStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    PlainTree* tree = static_cast<PlainTree*>(user);
    auto node = std::make_unique<PlainNode>();
    node->name = name;
    // Expat passes names and values alternately, ended by a null name, hence the step of two.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        node->attributes.emplace_back(attributes[i], attributes[i + 1]);
    }
    node->parent = tree->current;
    // Taken before the move below, which leaves node empty.
    PlainNode* raw = node.get();
    if (tree->current != nullptr) {
        tree->current->children.push_back(std::move(node));
    } else {
        tree->root = std::move(node);
    }
    tree->current = raw;
}

void XMLCALL PlainEnd(void* user, const XML_Char*) {
    PlainTree* tree = static_cast<PlainTree*>(user);
    // Expat reports an end only for an element it has started, so current is not null here.
    tree->current = tree->current->parent;
}

void XMLCALL PlainText(void* user, const XML_Char* text, int length) {
    PlainTree* tree = static_cast<PlainTree*>(user);
    if (tree->current != nullptr) {
        // Expat's text is not null-terminated and may arrive in pieces, so it is appended by
        // length. For <a>x<b/>y</a>, a ends up with "xy".
        tree->current->text.append(text, size_t(length));
    }
}

void Ours(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        XMLTree* tree = XMLTree_Load(doc.data(), uint32_t(doc.size()));
        benchmark::DoNotOptimize(tree);
        // Freeing is timed too, matching the reference, whose PlainTree is destroyed at the end of
        // each iteration.
        XMLTree_Free(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void Reference(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        PlainTree tree;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &tree);
        XML_SetElementHandler(parser, PlainStart, PlainEnd);
        XML_SetCharacterDataHandler(parser, PlainText);
        // The whole document goes in as one final buffer; its size, below 1 MiB, fits an int.
        XML_Parse(parser, doc.data(), int(doc.size()), XML_TRUE);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(tree.root.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

CLIENT_BENCH_PAIR("ui/xml_load", 2.0, Ours, Reference);

}  // namespace
