// Frame XML: the tree and its value readers, and documents loaded through
// the loader into frames (templates, inheritance, "$parent" names, handlers,
// attributes), with the messages that bad documents produce.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "screen/SysMsg.h"
#include "ui/SimpleRegistry.h"

using uitest::Log;

namespace {

// Copies the text of each entry, in list order, so that a test can compare the whole list at once.
// An unexpected extra message then fails a test just as a lost one does.
std::vector<std::string> Messages(const CStatus& status) {
    std::vector<std::string> texts;
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        texts.push_back(e->text);
    }
    return texts;
}

// Matches the whole text exactly, not a part of it, so a message that differs in one character
// counts as absent. Use it where other messages may be present too; compare Messages itself where
// order and completeness matter.
bool HasMessage(const CStatus& status, const std::string& text) {
    for (const std::string& m : Messages(status)) {
        if (m == text) {
            return true;
        }
    }
    return false;
}

// Leaves out the loader's optional line argument. The result is null for a refused document;
// otherwise the test has to hand the tree to XMLTree_Free.
XMLTree* Parse(const std::string& text) { return XMLTree_Load(text.data(), uint32_t(text.size())); }

// Looks in context 0 and compares case-sensitively, so the name must be spelled as in the
// document. Null means that no frame of that name is registered.
CSimpleFrame* Frame(const char* name) { return SimpleFrameRegistryGetEntry(name, 0); }

// The result depends on the aspect ratio in force. At 4:3 the full 1024 units span 0.8, so Px(100)
// is 100 / 1024 * 0.8 = 0.078125.
float Px(float pixels) { return PixelsToDDC(pixels); }

}  // namespace

TEST(XMLTree, BodiesAttributesAndOffsets) {
    XMLTree* tree = Parse(
        "<Ui>\n"
        "  <Empty A='1'/>\n"
        "  <Text>  word  </Text>\n"
        "  <Script>\n    local a = 1\n    -- note\n    Log(a)\n  </Script>\n"
        "  <Mixed>first run<Br/>second run</Mixed>\n"
        "  <Twice X='upper' x='lower'/>\n"
        "</Ui>");
    ASSERT_NE(tree, nullptr);
    const XMLNode* root = XMLTree_GetRoot(tree);
    // An element without text has a null body, not an empty string, so callers have to test for
    // null. The lookup also shows that child names are matched without regard to case.
    EXPECT_EQ(root->GetChildByName("empty")->GetBody(), nullptr);
    EXPECT_STREQ(root->GetChildByName("EMPTY")->GetAttributeByName("a"), "1");
    EXPECT_STREQ(root->GetChildByName("Text")->GetBody(), "word");
    // Joined lines: the comment now runs to the end of the whole text.
    EXPECT_STREQ(root->GetChildByName("Script")->GetBody(), "local a = 1 -- note Log(a)");
    const XMLNode* mixed = root->GetChildByName("Mixed");
    EXPECT_STREQ(mixed->GetBody(), "first run second run");
    // The offset is the length of the parent's body when the child began: "first run" has 9
    // characters. The space that joins the second run is added later and is not counted.
    EXPECT_EQ(mixed->GetChild()->GetBodyOffset(), 9);
    // X and x are different names to XML, so the document is accepted. The reader's lookup ignores
    // case and returns the first match in document order.
    EXPECT_STREQ(root->GetChildByName("Twice")->GetAttributeByName("x"), "upper");
    XMLTree_Free(tree);

    // The closing tag of Ui on the third line does not match the open Frame. That is where parsing
    // stops, and the loader reports lines counted from 1.
    uint32_t line = 0;
    const std::string broken = "<Ui>\n<Frame>\n</Ui>";
    EXPECT_EQ(XMLTree_Load(broken.data(), uint32_t(broken.size()), &line), nullptr);
    EXPECT_EQ(line, 3u);
    // A document type, with or without entities, is refused.
    EXPECT_EQ(Parse("<!DOCTYPE Ui [<!ENTITY a 'aaaa'>]><Ui>&a;</Ui>"), nullptr);
    EXPECT_EQ(Parse("<!DOCTYPE Ui SYSTEM 'file:///etc/passwd'><Ui/>"), nullptr);
    // Nesting beyond the limit fails cleanly.
    std::string deep;
    // The loop includes the limit itself and so opens kXMLMaxDepth + 1 elements, one more than
    // allowed. The second loop closes them all, so the text is well-formed and depth is the one
    // reason left for refusing it.
    for (uint32_t i = 0; i <= kXMLMaxDepth; ++i) {
        deep += "<a>";
    }
    for (uint32_t i = 0; i <= kXMLMaxDepth; ++i) {
        deep += "</a>";
    }
    EXPECT_EQ(Parse(deep), nullptr);
}

// A body read in many pieces (each character reference is one) is whole,
// and its room grows by doubling: never more than twice what it holds, so
// reading it costs its length, not its length times its pieces.
TEST(XMLTree, ABodyOfManyPiecesGrowsByDoubling) {
    std::string text = "<Ui><Script>";
    std::string expected;
    for (int i = 0; i < 4000; ++i) {
        // The reference &#x41; is the letter A and arrives apart from the x before it. The reader
        // joins separate pieces with a space, so one pass adds "x A" to the body.
        text += "x&#x41;";
        expected += "x A";
        // The separator stands between passes and not after the last one. The expected text is
        // thus 4000 * 3 + 3999 = 15999 characters long, which is also the offset at which Child
        // begins.
        if (i + 1 < 4000) {
            expected += ' ';
        }
    }
    text += "<Child/>tail</Script></Ui>";
    XMLTree* tree = Parse(text);
    ASSERT_NE(tree, nullptr);
    const XMLNode* script = XMLTree_GetRoot(tree)->GetChildByName("Script");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(std::string(script->GetBody()), expected + " tail");
    EXPECT_EQ(script->GetChild()->GetBodyOffset(), int32_t(expected.size()));
    // With " tail" the body has 16004 characters, so the bound is 2 * 16005 + 32 = 32042. The
    // fixed 32 leaves slack for a small first allocation; growing by more than doubling would
    // break the bound.
    EXPECT_LE(script->m_bodyRoom, 2 * (script->m_bodyLength + 1) + 32);
    XMLTree_Free(tree);
}

// Children keep document order at every level, also after a nested element
// ends and its parent takes more children; attributes keep theirs.
TEST(XMLTree, ChildrenAndAttributesInDocumentOrder) {
    XMLTree* tree = Parse(
        "<Ui>"
        "<A><A1/><A2><Deep/></A2><A3/></A>"
        "<B/>"
        "<C k1='v1' k2='' k3='third value'><C1 only='1'/></C>"
        "<D/>"
        "</Ui>");
    ASSERT_NE(tree, nullptr);
    // Each element as NAME(children), walked by first child and next sibling.
    std::string shape;
    // The walk uses its own stack instead of recursion. A null entry on it stands for the closing
    // parenthesis of an element whose children have all been visited.
    std::vector<const XMLNode*> stack = {XMLTree_GetRoot(tree)};
    // Holds the expected parent for each real node waiting on the stack, in the same order. Null
    // markers have no entry here, which is why the marker branch above must not pop this list.
    std::vector<const XMLNode*> parents = {nullptr};
    while (!stack.empty()) {
        const XMLNode* node = stack.back();
        stack.pop_back();
        if (node == nullptr) {
            shape += ")";
            continue;
        }
        EXPECT_EQ(node->GetParent(), parents.back());
        parents.pop_back();
        // A space goes before a name unless it is the first of the text or follows an opening
        // parenthesis. After "A(" comes "A1" directly, but after "A1()" comes " A2".
        shape += std::string(shape.empty() || shape.back() == '(' ? "" : " ") + node->GetName() + "(";
        // Pushed before the children, the marker comes off the stack after all of them and their
        // descendants, so the parenthesis closes in the right place.
        stack.push_back(nullptr);
        std::vector<const XMLNode*> children;
        for (const XMLNode* child = node->GetChild(); child != nullptr; child = child->GetSibling()) {
            children.push_back(child);
        }
        // The children are pushed in reverse so that the first one ends on top and is visited
        // first. Pushing them forwards would write the siblings backwards and hide a real ordering
        // mistake in the tree.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
            parents.push_back(node);
        }
    }
    EXPECT_EQ(shape, "Ui(A(A1() A2(Deep()) A3()) B() C(C1()) D())");

    const XMLNode* c = XMLTree_GetRoot(tree)->GetChildByName("C");
    // An assertion that ends the test, because the loop below reads attributes 0 to 2 by index.
    ASSERT_EQ(c->GetAttributeCount(), 3);
    // An attribute with an empty value still counts and reads as "", unlike a missing one.
    const char* expected[][2] = {{"k1", "v1"}, {"k2", ""}, {"k3", "third value"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(c->GetAttribute(i).name, expected[i][0]);
        EXPECT_STREQ(c->GetAttribute(i).value, expected[i][1]);
    }
    EXPECT_STREQ(c->GetName(), "C");
    EXPECT_STREQ(c->GetChild()->GetAttributeByName("ONLY"), "1");
    EXPECT_EQ(XMLTree_GetRoot(tree)->GetChildByName("D")->GetAttributeCount(), 0);
    XMLTree_Free(tree);
}

TEST(XMLTree, ValueReaders) {
    // Has to come before the readers, because absolute sizes are converted with the current aspect
    // ratio. At 4:3 the screen is 0.8 wide and 0.6 high.
    CoordinateSetAspectRatio(4.0f / 3.0f);
    XMLTree* tree = Parse(
        "<Ui>"
        "<Size><AbsDimension x='512' y='512'/></Size>"
        "<Half><AbsDimension x='100'/></Half>"
        "<Rel><RelDimension x='0.25' y='0.5'/></Rel>"
        "<Size2/>"
        "<Offset><Thing/><AbsDimension x='4' y='4'/></Offset>"
        "<Value><AbsValue val='16'/></Value>"
        "<Inset><AbsInset left='1' right='2' top='3' bottom='4'/></Inset>"
        "<Black/>"
        "<Color r='2' g='-1' b='0.5' a='0.5'/>"
        "<Gradient orientation='SIDEWAYS'><MinColor r='1'/><MaxColor g='1'/></Gradient>"
        "</Ui>");
    ASSERT_NE(tree, nullptr);
    const XMLNode* root = XMLTree_GetRoot(tree);
    // One status collects the messages of all the calls below; the exact list near the end
    // therefore also proves that the successful reads reported nothing.
    CStatus status;
    float x = -1.0f;
    float y = -1.0f;
    EXPECT_EQ(LoadXML_Dimensions(root->GetChildByName("Size"), x, y, &status), 1);
    EXPECT_NEAR(x, 0.4f, 1e-6f);  // half the width of a 4:3 screen
    EXPECT_NEAR(y, 0.4f, 1e-6f);  // the same length, not half the height
    EXPECT_EQ(LoadXML_Dimensions(root->GetChildByName("Half"), x, y, &status), 1);
    EXPECT_NEAR(x, Px(100), 1e-6f);
    // The missing y is written as 0. Had the reader left it alone, y would still hold the 0.4 of
    // the call before.
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(LoadXML_Dimensions(root->GetChildByName("Rel"), x, y, &status), 1);
    // Relative values come through as written, without the conversion that absolute ones get.
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    // A failed read still clears the outputs: x held 0.25 from the call before and is 0
    // afterwards.
    EXPECT_EQ(LoadXML_Dimensions(root->GetChildByName("Size2"), x, y, &status), 0);
    EXPECT_EQ(x, 0.0f);
    // The first child decides the result. Thing is unknown, so the read fails even though a valid
    // AbsDimension follows it.
    EXPECT_EQ(LoadXML_Dimensions(root->GetChildByName("Offset"), x, y, &status), 0);
    float v = 0.0f;
    EXPECT_EQ(LoadXML_Value(root->GetChildByName("Value"), v, &status), 1);
    EXPECT_NEAR(v, Px(16), 1e-6f);
    float l = 0, r = 0, t = 0, b = 0;
    EXPECT_EQ(LoadXML_Insets(root->GetChildByName("Inset"), l, r, t, b, &status), 1);
    EXPECT_NEAR(l, Px(1), 1e-7f);
    EXPECT_NEAR(r, Px(2), 1e-7f);
    EXPECT_NEAR(t, Px(3), 1e-7f);
    EXPECT_NEAR(b, Px(4), 1e-7f);
    NVeltrax::CImVector color;
    LoadXML_Color(root->GetChildByName("Black"), color, &status);
    // With no attributes given, the colour channels default to 0 and alpha to full, which makes
    // opaque black.
    EXPECT_EQ(color.value, 0xFF000000u);
    LoadXML_Color(root->GetChildByName("Color"), color, &status);
    // Channels are clamped to the range 0 to 1 and then rounded: red 2 becomes FF, green -1
    // becomes 00, and 0.5 * 255 = 127.5 becomes 80 hexadecimal for both blue and alpha.
    EXPECT_EQ(color.value, 0x80FF0080u);
    // Starts as vertical, so the horizontal result below shows that an unknown orientation is
    // reported and then replaced by horizontal, not left as it was.
    ORIENTATION orientation = ORIENTATION_VERTICAL;
    // Both colours start with a value the document does not contain, so a colour the reader failed
    // to write would show up.
    NVeltrax::CImVector minColor(0x12345678u);
    NVeltrax::CImVector maxColor(0x12345678u);
    LoadXML_Gradient(root->GetChildByName("Gradient"), orientation, minColor, maxColor, &status);
    EXPECT_EQ(orientation, ORIENTATION_HORIZONTAL);
    EXPECT_EQ(minColor.value, 0xFFFF0000u);
    EXPECT_EQ(maxColor.value, 0xFF00FF00u);
    std::vector<std::string> expected = {
        "No child node in element: Size2",
        "Unknown child node in Offset element: Thing",
        "Unknown orientation SIDEWAYS in element Gradient",
    };
    EXPECT_EQ(Messages(status), expected);
    XMLTree_Free(tree);

    // Besides the word TRUE, a text counts as true when it begins with a number other than 0:
    // "12abc" is accepted, while "yes" has no leading number and is false.
    for (const char* yes : {"TRUE", "1", "12abc"}) {
        EXPECT_TRUE(StringToBOOL(yes)) << yes;
    }
    for (const char* no : {"0", "yes", "false"}) {
        EXPECT_FALSE(StringToBOOL(no)) << no;
    }
    uint32_t justify = 0;
    EXPECT_EQ(StringToJustify("middle", justify), 1);
    EXPECT_EQ(justify, 16u);
    uint32_t layer = 0;
    EXPECT_EQ(StringToDrawLayer("Artwork", layer), 1);
    EXPECT_EQ(layer, 2u);
    // The starting value is one that a failed lookup has to leave untouched. The British spelling
    // is not a known point, so the call returns 0 and point stays at the top.
    FRAMEPOINT point = FRAMEPOINT_TOP;
    EXPECT_EQ(StringToFramePoint("CENTRE", point), 0);
    EXPECT_EQ(point, FRAMEPOINT_TOP);
    EGxBlend blend = GxBlend_Opaque;
    EXPECT_EQ(StringToBlendMode("add", blend), 1);
    EXPECT_EQ(blend, GxBlend_Add);
}

namespace {

// One document test: the files to write, the table of contents to load and the checks to make
// afterwards.
struct DOCUMENTCASE {
    const char* name;
    // Maps the path of each file to its contents. The order of the map has no effect on loading,
    // which follows the table of contents and the include elements.
    std::map<std::string, std::string> files;
    const char* toc;  // loaded with FrameXML_CreateFrames
    // Called inside the running session, while the frames and the script state still exist, with
    // the messages of the load.
    std::function<void(const CStatus&)> check;
};

// Writes the files, then loads and checks them inside one interface session. The start function
// captures by reference, which works because the session is run before this function returns.
void RunDocument(const DOCUMENTCASE& c) {
    uitest::LooseFiles files;
    for (const auto& f : c.files) {
        files.Write(f.first, f.second);
    }
    uitest::UISession session;
    session.start = [&] {
        CStatus status;
        // The element types must be registered before the load, or elements such as Frame would be
        // reported as unknown types.
        FrameXML_RegisterDefault();
        FrameXML_CreateFrames(c.toc, &status);
        // Anchors and sizes set by the load are resolved here, so the checks can ask for finished
        // rectangles.
        CLayoutFrame::ResizeAllPending();
        // Adds the case name to failures raised in the check, since all the cases share this one
        // function.
        SCOPED_TRACE(c.name);
        c.check(status);
        // Comes after the check because a check may load further documents itself, which needs the
        // registered types.
        FrameXML_ClearFactories();
    };
    uitest::RunUISession(session);
}

// Bank overrides the template's hidden flag, while Vault keeps it and names the template in
// another case. Bar and the unnamed frame after it test what "$parent" becomes when the direct
// parent has no name.
const char* kTemplates = R"(<Ui>
  <Frame name="WindowTemplate" virtual="true" hidden="true" frameStrata="HIGH" movable="true">
    <Size><AbsDimension x="200" y="100"/></Size>
    <Frames>
      <Frame name="$parentClose">
        <Size><AbsDimension x="10" y="10"/></Size>
        <Anchors><Anchor point="TOPRIGHT"/></Anchors>
      </Frame>
    </Frames>
    <Scripts><OnShow>Log("show", this:GetName())</OnShow></Scripts>
  </Frame>
  <Frame name="Bank" inherits="WindowTemplate" hidden="false">
    <Anchors><Anchor point="CENTER"/></Anchors>
    <Scripts><OnLoad>Log("load", this:GetName(), tostring(this:IsShown()))</OnLoad></Scripts>
  </Frame>
  <Frame name="Vault" inherits="windowtemplate">
    <Anchors><Anchor point="TOPLEFT"><Offset><AbsDimension x="10" y="-10"/></Offset></Anchor></Anchors>
    <Scripts><OnLoad>Log("load", this:GetName(), tostring(this:IsShown()))</OnLoad></Scripts>
  </Frame>
  <Frame name="Bar">
    <Frames><Frame><Frames><Frame name="$parentButton"/></Frames></Frame></Frames>
  </Frame>
  <Frame><Frames><Frame name="$parentLonely"/></Frames></Frame>
  <Frame name="Cover" setAllPoints="true"/>
  <Frame name="Stray" parent="Bank"/>
</Ui>)";

// Each fault should cost only the attribute or child that holds it, so the elements around it are
// still checked for their values. The order matters for Loop: its second definition comes after
// Looped and before LoopedLate, to show which of the two is inherited.
const char* kBadAttributes = R"(<Ui>
  <Frame name="Odd" frameLevel="0" frameStrata="SCREEN" alpha="2" id="-1" setAllPoints="true">
    <Anchors>
      <Anchor point="MIDDLE"/>
      <Anchor point="LEFT" relativePoint="SIDE"/>
      <Anchor point="TOP" relativeTo="Nowhere"/>
      <Anchor relativeTo="Nowhere"/>
    </Anchors>
  </Frame>
  <Frame alpha="0.5" id="4"><Scripts><OnLoad>Log("never")</OnLoad></Scripts></Frame>
  <Widget name="Gadget"/>
  <Frame name="Heir" inherits="Ghost"/>
  <Frame name="Odd"/>
  <Frame name="Loop" virtual="true" inherits="Loop"><Size><AbsDimension x="1" y="1"/></Size></Frame>
  <Frame name="Looped" inherits="Loop"/>
  <Frame name="Loop" virtual="true"/>
  <Frame name="LoopedLate" inherits="Loop"/>
  <Frame name="Orphan" parent="Nobody"/>
  <Frame name="FlagTemplate" virtual="true" toplevel="true" movable="true"/>
  <Frame name="Deck" inherits="FlagTemplate" toplevel="false" alpha="-1" frameLevel="7" enableKeyboard="true">
    <Anchors><Anchor point="TOP" relativePoint="EDGE"/></Anchors>
    <TitleRegion>
      <Size><AbsDimension x="50" y="10"/></Size>
      <Anchors><Anchor point="TOP" relativeTo="$parent"/></Anchors>
    </TitleRegion>
    <ResizeBounds>
      <minResize><AbsDimension x="10" y="20"/></minResize><maxResize><AbsDimension x="300" y="400"/></maxResize>
    </ResizeBounds>
    <HitRectInsets><AbsInset left="1" right="2" top="3" bottom="4"/></HitRectInsets>
    <Layers><Ink/><Layer level="OVERLAY"><Brush/></Layer></Layers>
    <Scripts>
      <OnLoad>error("sunk")</OnLoad><OnMouseWheel>Log("wheel")</OnMouseWheel><OnEvent>Log("event")</OnEvent>
    </Scripts>
  </Frame>
  <Frame virtual="true"/>
  <Frame name="Mouse" enableMouse="false"><Scripts><OnEnter>Log("enter")</OnEnter><OnLeave/></Scripts></Frame>
</Ui>)";

}  // namespace

TEST(FrameXML, TemplatesInheritanceAndParentNames) {
    RunDocument({"templates",
                 {{"Interface\\Kit\\Kit.toc", "## Title: Kit\n# a comment\n\nKit.xml"},
                  {"Interface\\Kit\\Kit.xml", kTemplates}},
                 "Interface\\Kit\\Kit.toc",
                 [](const CStatus& status) {
                     // The streamed part is evaluated only if the check fails, and then the list
                     // has at least one entry, so taking the first is valid.
                     EXPECT_TRUE(Messages(status).empty()) << Messages(status)[0];
                     CSimpleFrame* bank = Frame("Bank");
                     CSimpleFrame* vault = Frame("Vault");
                     ASSERT_NE(bank, nullptr);
                     ASSERT_NE(vault, nullptr);
                     // The element's hidden wins over its template's.
                     EXPECT_TRUE(bank->IsVisible());
                     EXPECT_FALSE(vault->IsShown());
                     EXPECT_EQ(bank->GetFrameStrata(), FRAME_STRATA_HIGH);
                     EXPECT_TRUE(bank->GetFrameFlags() & FRAME_FLAG_MOVABLE);
                     // Each frame made from the template names its child after itself.
                     ASSERT_NE(Frame("BankClose"), nullptr);
                     ASSERT_NE(Frame("VaultClose"), nullptr);
                     EXPECT_EQ(Frame("BankClose")->GetParent(), bank);
                     CRect rect;
                     ASSERT_TRUE(bank->GetRect(&rect));
                     // The size comes from the template: 200 units are 200 / 1024 * 0.8 = 0.15625.
                     EXPECT_NEAR(rect.maxx - rect.minx, Px(200), 1e-6f);
                     // A CENTER anchor without a relative frame, on a frame without a parent, uses
                     // the middle of the screen, at 0.8 / 2 = 0.4.
                     EXPECT_NEAR((rect.minx + rect.maxx) / 2, 0.4f, 1e-6f);
                     CRect close;
                     ASSERT_TRUE(Frame("BankClose")->GetRect(&close));
                     // The child's TOPRIGHT anchor names no relative frame either; it has a
                     // parent, so its corner falls on the parent's corner.
                     EXPECT_NEAR(close.maxx, rect.maxx, 1e-6f);
                     EXPECT_NEAR(close.maxy, rect.maxy, 1e-6f);
                     // The frame between Bar and the button has no name, so "$parent" takes the
                     // name of the nearest ancestor that has one.
                     EXPECT_NE(Frame("BarButton"), nullptr);
                     // Here no ancestor has a name, and "$parent" becomes "Top".
                     EXPECT_NE(Frame("TopLonely"), nullptr);
                     ASSERT_TRUE(Frame("Cover")->GetRect(&rect));
                     EXPECT_NEAR(rect.maxx, 0.8f, 1e-6f);
                     EXPECT_EQ(Frame("Stray")->GetParent(), bank);
                     // OnLoad, then OnShow only for the frame that ends visible.
                     std::vector<std::string> expected = {"load Bank 1", "show Bank", "load Vault nil"};
                     EXPECT_EQ(Log(), expected);
                     // Scripts see each named frame as a global.
                     FrameScript_Execute("Log(Bank:GetName(), tostring(VaultClose:GetParent() == Vault))", "globals");
                     EXPECT_EQ(Log().back(), "Bank true");
                 }});
}

TEST(FrameXML, BadAttributesAreReportedAndSkipped) {
    RunDocument({"bad attributes",
                 {{"Interface\\Odd.toc", "Odd.xml"}, {"Interface\\Odd.xml", kBadAttributes}},
                 "Interface\\Odd.toc",
                 [](const CStatus& status) {
                     // Checks that each message is present and nothing about order or extra
                     // messages, so a newly added message does not break this test.
                     for (const char* text : {
                              "Unknown frame level: 0",
                              "SETALLPOINTS set to true in frame with anchors (ignored)",
                              "Invalid anchor point in frame: MIDDLE",
                              "Invalid anchor point in frame: SIDE",
                              "Couldn't find relative frame: Nowhere",
                              "Invalid anchor point in frame: ",
                              "An unnamed frame cannot have a 'Scripts' element",
                              "Unknown frame type: Widget",
                              "Couldn't find inherited node: Ghost",
                              "Frame named 'Odd' already registered",
                              "Template inherits itself: Loop",
                              "Unnamed virtual node at top level",
                              "Virtual object named Loop already exists",
                              "Couldn't find frame parent: Nobody",
                              "Invalid anchor point in frame: EDGE",
                              "Couldn't find relative frame: $parent",
                              "Unknown child node in Layers element: Ink",
                              "Unknown child node in Layer element: Brush",
                          }) {
                         EXPECT_TRUE(HasMessage(status, text)) << text;
                     }
                     CSimpleFrame* odd = Frame("Odd");
                     // The second element named Odd was refused, so the name still leads to the
                     // first one, whose values are checked below.
                     ASSERT_NE(odd, nullptr);
                     // Alpha 2 is clamped to 1 and stored as 255.
                     EXPECT_EQ(odd->GetAlpha(), 255);
                     // A negative id is not taken over; the frame keeps 0.
                     EXPECT_EQ(odd->GetID(), 0);
                     // SCREEN is not a stratum accepted here, so the frame keeps the default.
                     EXPECT_EQ(odd->GetFrameStrata(), FRAME_STRATA_MEDIUM);
                     EXPECT_EQ(odd->GetFrameLevel(), 0);
                     EXPECT_EQ(Frame("Gadget"), nullptr);
                     ASSERT_NE(Frame("Looped"), nullptr);
                     // The first template of a name is the one inherited.
                     ASSERT_NE(Frame("LoopedLate"), nullptr);
                     // The first Loop has a size and the later one has none, so a width above 0
                     // tells which of them was inherited. It also shows that a template inheriting
                     // itself still applies its own contents.
                     EXPECT_GT(Frame("LoopedLate")->GetWidth(), 0.0f);
                     // An OnEnter with text enables the mouse; an empty OnLeave sets nothing.
                     CSimpleFrame* mouse = Frame("Mouse");
                     // The element says enableMouse="false", yet the handler turns the mouse on,
                     // so the handler has the last word.
                     EXPECT_TRUE(mouse->GetEventMask() & (1u << SIMPLE_EVENT_MOUSE));
                     EXPECT_EQ(mouse->GetHandler(FRAMEHANDLER_ONLEAVE), 0);
                     EXPECT_NE(mouse->GetHandler(FRAMEHANDLER_ONENTER), 0);
                     // The frame has no name and cannot be looked up, so it is found by going
                     // through all frames. The callback captures nothing and reports through its
                     // parameter.
                     bool sawHalf = false;
                     CSimpleTop::s_instance->EnumerateFrames(
                         [](CSimpleFrame* frame, void* param) {
                             // The alpha attribute is truncated, unlike a colour channel: 0.5 *
                             // 255 = 127.5 is stored as 127, where a colour gives 128.
                             if (frame->GetName() == nullptr && frame->GetAlpha() == 127) {
                                 EXPECT_EQ(frame->GetID(), 4);
                                 *static_cast<bool*>(param) = true;
                             }
                             return 1;
                         },
                         &sawHalf);
                     EXPECT_TRUE(sawHalf);
                     // A template's flag is cleared by false; alpha -1 gives 0;
                     // an anchor with a bad relative point is skipped; the
                     // title region's "$parent" names nothing; bounds, insets,
                     // the wheel and key kinds, the event
                     // slot and the handlers' chunk names.
                     CSimpleFrame* deck = Frame("Deck");
                     ASSERT_NE(deck, nullptr);
                     // The mask keeps both flags, so one comparison shows that toplevel was
                     // cleared by the element while movable was still inherited.
                     EXPECT_EQ(deck->GetFrameFlags() & (FRAME_FLAG_TOPLEVEL | FRAME_FLAG_MOVABLE),
                               uint32_t(FRAME_FLAG_MOVABLE));
                     EXPECT_EQ(deck->GetAlpha(), 0);
                     EXPECT_EQ(deck->GetFrameLevel(), 7);
                     EXPECT_EQ(deck->GetPoint(FRAMEPOINT_TOP), nullptr);
                     ASSERT_NE(deck->GetTitleRegion(), nullptr);
                     EXPECT_FLOAT_EQ(deck->GetTitleRegion()->GetWidth(), NDCToDDCWidth(50.0f / 1024.0f));
                     EXPECT_EQ(deck->GetTitleRegion()->GetPoint(FRAMEPOINT_TOP), nullptr);
                     // The pairs are stored with y at index 0 and x at index 1: minResize x="10"
                     // is read at index 1, and maxResize y="400" at index 0. Both axes are scaled
                     // as widths.
                     EXPECT_FLOAT_EQ(deck->m_minResize[1], NDCToDDCWidth(10.0f / 1024.0f));
                     EXPECT_FLOAT_EQ(deck->m_maxResize[0], NDCToDDCWidth(400.0f / 1024.0f));
                     // The insets use the fields of a rectangle: right="2" is held in maxx and
                     // bottom="4" in miny.
                     EXPECT_FLOAT_EQ(deck->m_hitRectInsets.maxx, NDCToDDCWidth(2.0f / 1024.0f));
                     EXPECT_FLOAT_EQ(deck->m_hitRectInsets.miny, NDCToDDCWidth(4.0f / 1024.0f));
                     const uint32_t kinds = (1u << SIMPLE_EVENT_MOUSEWHEEL) | (1u << SIMPLE_EVENT_KEY) |
                                            (1u << SIMPLE_EVENT_CHAR);
                     // Comparing with the whole mask requires all three kinds; a plain test for
                     // non-zero would pass with one. The wheel kind comes from its handler, the
                     // key and character kinds from enableKeyboard.
                     EXPECT_EQ(deck->GetEventMask() & kinds, kinds);
                     // A wheel handler by itself does not enable the other mouse events.
                     EXPECT_EQ(deck->GetEventMask() & (1u << SIMPLE_EVENT_MOUSE), 0u);
                     EXPECT_GT(deck->m_onEvent, 0);
                     ASSERT_EQ(Log().size(), 1u);  // the unnamed frame's OnLoad never ran
                     // The chunk name is built from the frame's name and the handler's, so the
                     // error leads back to its element. Its line number counts within the
                     // handler's text, not within the document.
                     EXPECT_NE(Log()[0].find("Deck:OnLoad\"]:1: sunk"), std::string::npos) << Log()[0];
                 }});
}

TEST(FrameXML, ParseErrorsIncludesAndScripts) {
    // The table of contents has Windows line ends and a blank line, and its faulty entries stand
    // between good ones, so a failed document must not stop those after it.
    RunDocument({"parse errors",
                 {{"Interface\\Main.toc", "Good.xml\r\n\r\nBad.xml\r\n..\\Outside.xml\r\nCycle.xml"},
                  {"Interface\\Good.xml",
                   "<Ui><Script file='first.lua'>Log('body', tostring(first))</Script>"
                   "<Script>error('line one')</Script><Frame name='Good'/>"
                   "<Script file='missing.lua'/><Include file='Gone.xml'/></Ui>"},
                  {"Interface\\first.lua", "first = 'ran'"},
                  {"Interface\\Bad.xml", "<Ui>\n<Frame name='Half'>\n</Ui>"},
                  {"Interface\\Cycle.xml",
                   "<Ui><Include file='Back.xml'/><Include file='..\\x.xml'/>"
                   "<Include/><Frame name='AfterCycle'/></Ui>"},
                  {"Interface\\Back.xml", "<Ui><Include file='Cycle.xml'/><Frame name='Back'/></Ui>"}},
                 "Interface\\Main.toc",
                 [](const CStatus& status) {
                     EXPECT_NE(Frame("Good"), nullptr);
                     // The document is parsed completely before frames are made from it, so a
                     // fault on its last line leaves no half-built frame behind.
                     EXPECT_EQ(Frame("Half"), nullptr);
                     EXPECT_TRUE(HasMessage(status, "Couldn't parse XML in Interface\\Bad.xml"));
                     EXPECT_TRUE(HasMessage(status, "Interface\\Bad.xml:3: the document is not well-formed"));
                     EXPECT_TRUE(HasMessage(status, "Refused file name outside its folder: ..\\Outside.xml"));
                     EXPECT_TRUE(HasMessage(status, "Refused file name outside its folder: ..\\x.xml"));
                     // Cycle.xml includes Back.xml, which includes Cycle.xml again. Only that
                     // inner include is refused, and both documents go on, so the frames Back and
                     // AfterCycle exist.
                     EXPECT_TRUE(HasMessage(status, "Document includes itself: Interface\\Cycle.xml"));
                     EXPECT_TRUE(HasMessage(status, "Element 'Include' without file attribute"));
                     EXPECT_TRUE(HasMessage(status, "Couldn't open Interface\\missing.lua"));
                     EXPECT_TRUE(HasMessage(status, "Couldn't open Interface\\Gone.xml"));
                     EXPECT_NE(Frame("Back"), nullptr);
                     EXPECT_NE(Frame("AfterCycle"), nullptr);
                     ASSERT_GE(Log().size(), 2u);
                     // The file named by a script element runs before the element's own text:
                     // first.lua sets the variable that the body then logs.
                     EXPECT_EQ(Log()[0], "body ran");
                     // A script error is logged and does not end the load; the frame Good, which
                     // follows it in the same document, was still made.
                     EXPECT_NE(Log()[1].find("Interface\\Good.xml:<Scripts>\"]:1: line one"), std::string::npos)
                         << Log()[1];
                 }});
}

TEST(FrameXML, ProgressOfATableOfContents) {
    uitest::LooseFiles files;
    files.Write("Interface\\P.toc", "# comment\nA.xml\nB.xml");
    files.Write("Interface\\A.xml", "<Ui/>");
    files.Write("Interface\\B.xml", "<Ui/>");
    // Static because the callback is a lambda without captures; it is cleared below so that
    // repeated runs of the test start from an empty list.
    static std::vector<float> s_fractions;
    s_fractions.clear();
    uitest::UISession session;
    session.start = [] {
        FrameXML_RegisterLoadProgressCallback([](float f, void*) { s_fractions.push_back(f); }, nullptr);
        CStatus status;
        EXPECT_EQ(FrameXML_CreateFrames("Interface\\P.toc", &status), 1);
        EXPECT_EQ(FrameXML_CreateFrames("Interface\\None.toc", &status), 0);
        EXPECT_TRUE(HasMessage(status, "Couldn't open Interface\\None.toc"));
        // The callback is taken off again so that later loads in this program do not add to the
        // list.
        FrameXML_RegisterLoadProgressCallback(nullptr, nullptr);
    };
    uitest::RunUISession(session);
    std::vector<float> expected = {0.5f, 1.0f, 1.5f};
    // Exact comparison works here because multiples of one half have an exact floating point form.
    EXPECT_EQ(s_fractions, expected);
}

// A chain of templates each inheriting the next is read only so deep: the
// rest is reported and skipped, and the frame is still made.
TEST(FrameXML, ALongChainOfTemplatesIsCutAndReported) {
    std::string doc = "<Ui>";
    // Far more links than the loader's limit, so following the chain by unlimited recursion would
    // put the stack at risk.
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        doc += "<Button name='T" + std::to_string(i) + "' virtual='true' inherits='T" + std::to_string(i + 1) + "'/>";
    }
    // The last template inherits nothing, so the chain has a proper end and no missing template
    // adds a message of its own.
    doc += "<Button name='T" + std::to_string(n) + "' virtual='true'/><Button name='Deep' inherits='T0'/></Ui>";
    RunDocument({"deep", {{"Interface\\Main.toc", "Deep.xml"}, {"Interface\\Deep.xml", doc}}, "Interface\\Main.toc",
                 [](const CStatus& status) {
                     EXPECT_NE(Frame("Deep"), nullptr);
                     // The chain starts at T0, so T0 to T99 are read, which is 100 templates, and
                     // T100 is the first one skipped.
                     EXPECT_TRUE(HasMessage(status, "Templates inherit too deeply; skipped: T100"));
                 }});
}

namespace {

// With the debug level above 0 the loader traces what it reads; templates
// live for one load run.
TEST(FrameXML, TracesAndTheEndOfALoadRun) {
    // Set before the document runs, because the load happens inside RunDocument and the messages
    // are recorded while it goes on.
    FrameXML_SetDebugLevel(1);
    RunDocument({"traces",
                 {{"Interface\\Trace.toc", "Traced.xml"},
                  {"Interface\\Traced.xml",
                   "<Ui><Frame name='Traced'/><Frame/><Frame name='TracedTemplate' virtual='true'/></Ui>"}},
                 "Interface\\Trace.toc",
                 [](const CStatus& status) {
                     for (const char* text : {
                              "** Loading table of contents Interface\\Trace.toc",
                              "++ Loading file Interface\\Traced.xml",
                              "-- Creating Frame named Traced",
                              "-- Creating unnamed Frame",
                              "-- Added virtual frame TracedTemplate",
                          }) {
                         EXPECT_TRUE(HasMessage(status, text)) << text;
                     }
                     FrameXML_SetDebugLevel(0);
                     // Drops the templates kept for the load run. The document below can then no
                     // longer inherit TracedTemplate, though the session and its frames are still
                     // there.
                     FrameXML_FreeHashNodes();
                     // A fresh status, so the message looked for can come only from the second
                     // load.
                     CStatus later;
                     const char doc[] = "<Ui><Frame name='Heir' inherits='TracedTemplate'/></Ui>";
                     // The length leaves out the terminating zero of the array, which is not part
                     // of the document.
                     FrameXML_ProcessBuffer("Interface\\Later.xml", doc, sizeof doc - 1, &later);
                     EXPECT_TRUE(HasMessage(later, "Couldn't find inherited node: TracedTemplate"));
                     EXPECT_NE(Frame("Heir"), nullptr);
                 }});
    // Repeated outside the session so that the level does not stay at 1 for later tests if the
    // check above was not reached.
    FrameXML_SetDebugLevel(0);
}

}  // namespace

// The registry: three name spaces compared case-sensitively, the first owner
// of a name keeping it with one warning per refused add, and invalid names
// refused with last error 87. The registry owns nothing, so stand-in
// addresses serve as objects.
TEST(FrameXML, TheRegistryKeepsThreeCaseSensitiveNameSpaces) {
    // Names left by earlier tests would turn the first add below into a duplicate.
    SimpleFrameRegistryClear();
    int slots[4] = {};
    auto* first = reinterpret_cast<CSimpleFrame*>(&slots[0]);
    auto* second = reinterpret_cast<CSimpleFrame*>(&slots[1]);
    auto* texture = reinterpret_cast<CSimpleRegion*>(&slots[2]);
    auto* string = reinterpret_cast<CSimpleRegion*>(&slots[3]);
    static std::vector<std::string> s_said;
    s_said.clear();
    // Reporting is switched on and its levels and categories opened up, so that the registry's
    // warnings reach the callback.
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    // The severity is put in front of the text, so the expected lines check both; the warnings
    // arrive as severity 1.
    SysMsgSetCallback(
        [](const char* text, SYSMSG_TYPE severity) { s_said.push_back(std::to_string(int(severity)) + " " + text); });
    EXPECT_EQ(SimpleFrameRegistryAddEntry("Harbour", first, 0), 1);
    EXPECT_EQ(SimpleFrameRegistryAddEntry("Harbour", second, 0), 0);
    EXPECT_EQ(SimpleTextureRegistryAddEntry("Harbour", texture, 0), 1);
    // Adding the same object again under its own name is refused as well; the check is on the
    // name, not on the object.
    EXPECT_EQ(SimpleTextureRegistryAddEntry("Harbour", texture, 0), 0);
    EXPECT_EQ(SimpleFontStringRegistryAddEntry("Harbour", string, 0), 1);
    EXPECT_EQ(SimpleFontStringRegistryAddEntry("Harbour", string, 0), 0);
    SysMsgSetCallback(nullptr);
    // Six adds, three of them refused, give three lines: a successful add says nothing. Font
    // strings are called "string" in the text.
    EXPECT_EQ(s_said, (std::vector<std::string>{
                          "1 Warning, trying to add duplicate frame \"Harbour\" in context 0!",
                          "1 Warning, trying to add duplicate texture \"Harbour\" in context 0!",
                          "1 Warning, trying to add duplicate string \"Harbour\" in context 0!",
                      }));
    EXPECT_EQ(SimpleFrameRegistryGetEntry("Harbour", 0), first);
    EXPECT_EQ(SimpleTextureRegistryGetEntry("Harbour", 0), texture);
    EXPECT_EQ(SimpleFontStringRegistryGetEntry("Harbour", 0), string);
    EXPECT_EQ(SimpleFrameRegistryGetEntry("harbour", 0), nullptr);
    // A name is bound to its context: the entry made in context 0 is not found in context 1.
    EXPECT_EQ(SimpleFrameRegistryGetEntry("Harbour", 1), nullptr);
    // Cleared first so that the error read afterwards must come from the next call and not from an
    // earlier one.
    QErrSetLastError(0);
    EXPECT_EQ(SimpleFrameRegistryAddEntry("", second, 0), 0);
    EXPECT_EQ(QErrGetLastError(), uint32_t(QERR_INVALID_PARAM));
    QErrSetLastError(0);
    // A null name is refused like an empty one, and a lookup reports it through the last error as
    // an add does.
    EXPECT_EQ(SimpleFrameRegistryGetEntry(nullptr, 0), nullptr);
    EXPECT_EQ(QErrGetLastError(), uint32_t(QERR_INVALID_PARAM));
    // A removed name may be taken by another object.
    SimpleFrameRegistryRemoveEntry("Harbour", 0);
    EXPECT_EQ(SimpleFrameRegistryGetEntry("Harbour", 0), nullptr);
    // Removing the frame leaves the texture of the same name alone, since each kind has its own
    // name space.
    EXPECT_EQ(SimpleTextureRegistryGetEntry("Harbour", 0), texture);
    EXPECT_EQ(SimpleFrameRegistryAddEntry("Harbour", second, 0), 1);
    EXPECT_EQ(SimpleFrameRegistryGetEntry("Harbour", 0), second);
    // Clearing empties every name space; an add makes context 0 again.
    SimpleFrameRegistryClear();
    EXPECT_EQ(SimpleFrameRegistryGetEntry("Harbour", 0), nullptr);
    EXPECT_EQ(SimpleTextureRegistryGetEntry("Harbour", 0), nullptr);
    EXPECT_EQ(SimpleFontStringRegistryGetEntry("Harbour", 0), nullptr);
    EXPECT_EQ(SimpleFrameRegistryAddEntry("Harbour", first, 0), 1);
    // The entries point into the local array slots, so they must be gone before the function
    // returns.
    SimpleFrameRegistryClear();
}
