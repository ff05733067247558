// The frame XML loader: tables of contents, frame documents with their
// Include, Script and template elements, the factory table of frame kinds
// and the templates of one load run.

#include "ui/FrameXML.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "ui/CLayoutFrame.h"
#include "ui/CSimpleFrame.h"
#include "ui/AddOns.h"
#include "ui/FrameScriptHost.h"
#include "ui/widgets/SimpleWidgets.h"
#include "ui/SimpleRegistry.h"

namespace {

// Makes the key under which names and paths are stored and looked up, so that case doesn't matter:
// "MyFrame" and "MYFRAME" both give "MYFRAME". Just the letters a to z change, whatever the
// locale, and other bytes stay as they are. The name must not be null.
std::string Fold(const char* name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return key;
}

// Documents nested by Include deeper than this are refused, and no document
// includes itself through the chain.
constexpr uint32_t kMaxIncludeDepth = 32;
// Frames created inside frames (through Frames elements and templates).
constexpr uint32_t kMaxFrameDepth = 100;
// Templates applied during one top-level document, so that templates whose
// child frames inherit templates cannot multiply without end.
constexpr uint32_t kMaxTemplateApplications = 20000;
// Templates being applied at once (each inheriting the next, across the
// frames created inside them): every one is a level of recursion, and a
// long chain in a document must not exhaust the stack.
constexpr uint32_t kMaxTemplateDepth = 100;

// One entry of the stack of templates now being read in.
struct TEMPLATEUSE {
    const void* object;
    const XMLNode* node;
};

// The loader's state, for the whole run of the program.
struct FRAMEXMLSTATE {
    std::unordered_map<std::string, FRAMEFACTORY> factories;
    std::unordered_map<std::string, REGIONLOADER> regionLoaders;
    BACKDROPLOADER backdropLoader = nullptr;
    // The nodes belong to the trees below, so an entry is good just as long as its tree is.
    std::unordered_map<std::string, const XMLNode*> templates;
    // Each parsed document is kept here until FrameXML_FreeHashNodes, because a template stored
    // from it may be read long after the document itself is done.
    std::vector<XMLTree*> trees;
    int debugLevel = 0;
    void (*progress)(float, void*) = nullptr;
    void* progressParam = nullptr;
    // Folded paths of the documents now open, the outermost first. An empty chain means that no
    // document is being processed.
    std::vector<std::string> includeChain;
    std::vector<TEMPLATEUSE> applying;
    uint32_t frameDepth = 0;
    // A running total that doesn't go down when a template is finished, unlike the size of
    // `applying`, which is the present nesting.
    uint32_t applications = 0;
};

// Built at the first call, so a registration may come before anything else in this file has run.
FRAMEXMLSTATE& State() {
    static FRAMEXMLSTATE s_state;
    return s_state;
}

CFrameXMLStatus& DefaultStatus() {
    static CFrameXMLStatus s_status;
    return s_status;
}

// The part of a path up to and including its last backslash.
std::string Folder(const char* path) {
    // "UI\A\b.xml" gives "UI\A\", ready to have a file name appended. A path with no backslash
    // gives an empty folder.
    const char* slash = QStrChrR(path, '\\');
    return slash != nullptr ? std::string(path, size_t(slash - path + 1)) : std::string();
}

// A file name from a document stays inside its document's folder.
bool SafeRelativeName(const char* name) {
    // Refuses names that start at a root or a drive, as "C:x" does. The test for an empty name
    // comes before name[1] is read.
    if (name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':')) {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // would be refused as control characters.
        if (uint8_t(*p) < 0x20) {
            return false;
        }
    }
    // Two dots are refused anywhere, so "a..b.xml" fails along with "..\b.xml".
    return QStrStr(name, "..") == nullptr;
}

// Looks through the open documents, not all that were ever loaded: a file may be included twice in
// a row, but not from within itself.
bool InChain(const std::string& path) {
    std::string key = Fold(path.c_str());
    for (const std::string& entry : State().includeChain) {
        if (entry == key) {
            return true;
        }
    }
    return false;
}

void ProcessElement(const XMLNode* node, const char* path, const std::string& folder, CStatus* status);

// Parses the text and handles the children of the root in document order. The name of the root
// isn't looked at. The result is 0 just for text that doesn't parse; trouble in a single element
// is reported through status and the next element still runs.
int ProcessParsed(const char* path, const char* text, uint32_t size, CStatus* status) {
    FRAMEXMLSTATE& state = State();
    uint32_t line = 0;
    XMLTree* tree = XMLTree_Load(text, size, &line);
    if (tree == nullptr) {
        status->Add(STATUS_ERROR, "Couldn't parse XML in %s", path);
        status->Add(STATUS_ERROR, "%s:%u: the document is not well-formed", path, line);
        return 0;
    }
    state.trees.push_back(tree);
    // Pushed before the elements are processed, so that an Include among them finds this document
    // in the chain. The pop below must match it, or later loads would count as nested.
    state.includeChain.push_back(Fold(path));
    std::string folder = Folder(path);
    for (const XMLNode* node = XMLTree_GetRoot(tree)->GetChild(); node != nullptr; node = node->GetSibling()) {
        ProcessElement(node, path, folder, status);
    }
    state.includeChain.pop_back();
    return 1;
}

int ProcessDocument(const char* path, CStatus* status) {
    FRAMEXMLSTATE& state = State();
    if (state.debugLevel > 0) {
        status->Add(STATUS_WARNING, "++ Loading file %s", path);
    }
    // Tested before the file is read. With 32 documents open the next one is refused, even if it
    // isn't in the chain, and the same message serves both cases.
    if (InChain(path) || state.includeChain.size() >= kMaxIncludeDepth) {
        status->Add(STATUS_ERROR, "Document includes itself: %s", path);
        return 0;
    }
    void* buffer = nullptr;
    uint32_t size = 0;
    if (QFile::LoadFile(path, &buffer, &size, 0, nullptr) == 0) {
        status->Add(STATUS_ERROR, "Couldn't open %s", path);
        return 0;
    }
    int ok = ProcessParsed(path, static_cast<const char*>(buffer), size, status);
    // The tree outlives this buffer, so stored nodes must not depend on the text.
    QFile::Unload(buffer);
    return ok;
}

// Handles one element directly under a document's root: an Include, a Script, a virtual node kept
// as a template, or else a frame to create now without a parent.
void ProcessElement(const XMLNode* node, const char* path, const std::string& folder, CStatus* status) {
    const char* name = node->GetName();
    if (QStrCmpI(name, "Include") == 0) {
        const char* file = node->GetAttributeByName("file");
        if (file == nullptr) {
            status->Add(STATUS_ERROR, "Element 'Include' without file attribute");
            return;
        }
        if (!SafeRelativeName(file)) {
            status->Add(STATUS_ERROR, "Refused file name outside its folder: %s", file);
            return;
        }
        std::string joined = folder.empty() ? std::string(file) : folder + file;
        // The result is dropped: a failed Include has already been reported, and the elements
        // after it are still processed.
        ProcessDocument(joined.c_str(), status);
        return;
    }
    if (QStrCmpI(name, "Script") == 0) {
        if (const char* file = node->GetAttributeByName("file")) {
            if (!SafeRelativeName(file)) {
                status->Add(STATUS_ERROR, "Refused file name outside its folder: %s", file);
            } else {
                // A bare name is looked for beside the document, while a name with a backslash is
                // taken as a full path. In a document in "UI\A\", "x.lua" becomes "UI\A\x.lua",
                // but "UI\B\x.lua" stays as written.
                std::string script = QStrChr(file, '\\') == nullptr ? folder + file : std::string(file);
                if (!AddOnDocumentMayName(path, script.c_str())) {
                    status->Add(STATUS_ERROR, "Refused file name outside its folder: %s", file);
                } else if (!FrameScript_ExecuteFile(script.c_str())) {
                    status->Add(STATUS_ERROR, "Couldn't open %s", script.c_str());
                }
            }
        }
        // An element may have both a file and a body. The file runs first, and the body runs even
        // if the file was refused or not found.
        if (node->GetBody() != nullptr) {
            char chunk[271];
            // The chunk's name carries the document's path, so that inline script can be traced to
            // it.
            QStrPrintf(chunk, sizeof chunk, "%s:<Scripts>", path);
            FrameScript_Execute(node->GetBody(), chunk);
        }
        return;
    }
    const char* isVirtual = node->GetAttributeByName("virtual");
    if (isVirtual != nullptr && QStrCmpI(isVirtual, "true") == 0) {
        const char* templateName = node->GetAttributeByName("name");
        if (templateName == nullptr || templateName[0] == '\0') {
            status->Add(STATUS_WARNING, "Unnamed virtual node at top level");
        } else {
            // Stored without creating anything; the node is read when another element names it in
            // its inherits attribute.
            FrameXML_StoreHashNode(node, templateName, status);
        }
        return;
    }
    FrameXML_CreateFrame(node, nullptr, status);
}

}  // namespace

bool FrameXML_SafeFileName(const char* name) { return name != nullptr && SafeRelativeName(name); }

/// Formats the message and writes it to the debug output.
void CFrameXMLStatus::Add(int severity, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    QStrVPrintf(buffer, sizeof buffer, format, args);
    va_end(args);
    (void)severity;
    QOutputDebugStringText(buffer);
}

CFrameXMLStatus* FrameXML_GetDefaultStatus() { return &DefaultStatus(); }

// The first factory under a name stays: a second one is reported as an assertion and not stored.
// Names are compared without case.
int FrameXML_RegisterFactory(const char* name, FRAMEFACTORY factory) {
    if (!State().factories.emplace(Fold(name), factory).second) {
        QErrDisplayError(QERR_ASSERTION, "FrameXML", __LINE__, "!\"Frame type is already registered\"", false, 1);
    }
    return 1;
}

/// The built-in frame kinds of the engine itself.
int FrameXML_RegisterDefault() {
    SimpleWidgetsRegisterFactoriesBeforeFrame();
    FrameXML_RegisterFactory("Frame", Create_SimpleFrame);
    SimpleWidgetsRegisterFactoriesAfterFrame();
    return 1;
}

void FrameXML_ClearFactories() { State().factories.clear(); }

// Unlike a factory, a later loader replaces the earlier one of the same name, and null removes it.
void FrameXML_RegisterRegionLoader(const char* name, REGIONLOADER loader) {
    if (loader == nullptr) {
        State().regionLoaders.erase(Fold(name));
    } else {
        State().regionLoaders[Fold(name)] = loader;
    }
}

REGIONLOADER FrameXML_FindRegionLoader(const char* name) {
    auto found = State().regionLoaders.find(Fold(name));
    return found != State().regionLoaders.end() ? found->second : nullptr;
}

void FrameXML_RegisterBackdropLoader(BACKDROPLOADER loader) { State().backdropLoader = loader; }

BACKDROPLOADER FrameXML_GetBackdropLoader() { return State().backdropLoader; }

int FrameXML_GetDebugLevel() { return State().debugLevel; }

void FrameXML_SetDebugLevel(int level) { State().debugLevel = level; }

void FrameXML_RegisterLoadProgressCallback(void (*callback)(float, void*), void* param) {
    State().progress = callback;
    // Without a callback the parameter is dropped too, so no stale pointer is kept.
    State().progressParam = callback != nullptr ? param : nullptr;
}

// Keeps the pointer, not a copy, so the node must live until FrameXML_FreeHashNodes. On a
// duplicate name the first template stays and the new one is ignored with a warning.
void FrameXML_StoreHashNode(const XMLNode* node, const char* name, CStatus* status) {
    if (State().debugLevel > 0) {
        status->Add(STATUS_WARNING, "-- Added virtual frame %s", name);
    }
    if (!State().templates.emplace(Fold(name), node).second) {
        status->Add(STATUS_WARNING, "Virtual object named %s already exists", name);
    }
}

// Null if no template has that name. The node must not be used after FrameXML_FreeHashNodes.
const XMLNode* FrameXML_FindHashNode(const char* name) {
    auto found = State().templates.find(Fold(name));
    return found != State().templates.end() ? found->second : nullptr;
}

// Drops the templates first, as they point into the trees freed next. It must not be called while
// a document or a template is being processed, since their nodes would go with it.
void FrameXML_FreeHashNodes() {
    State().templates.clear();
    for (XMLTree* tree : State().trees) {
        XMLTree_Free(tree);
    }
    State().trees.clear();
}

/// Reads the element's template through `apply` first; a template already
/// being applied further up (to this object or any other) is refused, and so
/// is any beyond the budget of one document.
void FrameXML_ApplyInherits(const XMLNode* node, CStatus* status,
                            void (*apply)(void* object, const XMLNode* node, CStatus* status), void* object) {
    // The whole attribute is one template name; a list isn't split. Each refusal below just skips
    // the template, and the caller goes on with the element.
    const char* inherits = node->GetAttributeByName("inherits");
    if (inherits == nullptr || inherits[0] == '\0') {
        return;
    }
    const XMLNode* templateNode = FrameXML_FindHashNode(inherits);
    if (templateNode == nullptr) {
        status->Add(STATUS_WARNING, "Couldn't find inherited node: %s", inherits);
        return;
    }
    FRAMEXMLSTATE& state = State();
    // If A inherits B and B inherits A, the stack holds A, then A and B, and the second request
    // for A stops here. The test is by node, so a loop through child frames is caught as well.
    for (const TEMPLATEUSE& use : state.applying) {
        if (use.node == templateNode) {
            status->Add(STATUS_WARNING, "Template inherits itself: %s", inherits);
            return;
        }
    }
    // This bounds the total work, and the next test bounds the recursion: many short chains can
    // reach the first without coming near the second.
    if (state.applications >= kMaxTemplateApplications) {
        status->Add(STATUS_WARNING, "Too many inherited templates; skipped: %s", inherits);
        return;
    }
    if (state.applying.size() >= kMaxTemplateDepth) {
        status->Add(STATUS_WARNING, "Templates inherit too deeply; skipped: %s", inherits);
        return;
    }
    ++state.applications;
    state.applying.push_back(TEMPLATEUSE{object, templateNode});
    apply(object, templateNode, status);
    // Once popped, the template can be used again, for instance by a sibling frame.
    state.applying.pop_back();
}

/// Creates one frame from an element through its kind's factory and reads
/// the element into it.
CSimpleFrame* FrameXML_CreateFrame(const XMLNode* node, CSimpleFrame* parent, CStatus* status) {
    if (status == nullptr) {
        status = &DefaultStatus();
    }
    FRAMEXMLSTATE& state = State();
    const char* name = node->GetAttributeByName("name");
    if (state.debugLevel > 0) {
        if (name != nullptr && name[0] != '\0') {
            status->Add(STATUS_WARNING, "-- Creating %s named %s", node->GetName(), name);
        } else {
            status->Add(STATUS_WARNING, "-- Creating unnamed %s", node->GetName());
        }
    }
    auto factory = state.factories.find(Fold(node->GetName()));
    if (factory == state.factories.end()) {
        status->Add(STATUS_WARNING, "Unknown frame type: %s", node->GetName());
        return nullptr;
    }
    if (state.frameDepth >= kMaxFrameDepth) {
        status->Add(STATUS_WARNING, "Frames nested too deep: %s", node->GetName());
        return nullptr;
    }
    const char* parentName = node->GetAttributeByName("parent");
    // A parent named in the element replaces the one passed in. If that name isn't registered, the
    // frame is still created, with a null parent.
    if (parentName != nullptr && parentName[0] != '\0') {
        parent = SimpleFrameRegistryGetEntry(parentName, 0);
        if (parent == nullptr) {
            status->Add(STATUS_WARNING, "Couldn't find frame parent: %s", parentName);
        }
    }
    CSimpleFrame* frame = factory->second(parent);
    if (frame == nullptr) {
        status->Add(STATUS_WARNING, "Unable to create frame type: %s", node->GetName());
        return nullptr;
    }
    // Must be worked out before frameDepth is raised. A frame inside no other starts a fresh
    // template budget if at most one document is open; in an included document it adds to the
    // count already running.
    bool outermost = state.frameDepth == 0 && state.includeChain.size() <= 1;
    if (outermost) {
        state.applications = 0;
    }
    // Frames created while this element is read see the raised depth, so the limit above holds for
    // the whole nest.
    ++state.frameDepth;
    frame->PreLoadXML(node, status);
    frame->LoadXML(node, status);
    frame->PostLoadXML(node, status);
    --state.frameDepth;
    CLayoutFrame::ResizePending();
    return frame;
}

int FrameXML_ProcessFile(const char* path, CStatus* status) {
    if (status == nullptr) {
        status = &DefaultStatus();
    }
    // An empty chain marks a top-level document, which gets a new template budget. A call made
    // while another document is open keeps the count.
    if (State().includeChain.empty()) {
        State().applications = 0;
    }
    return ProcessDocument(path, status);
}

// Processes text already in memory. The path isn't opened: it names the document in messages and
// in the chain, and its folder is where relative file names are looked for. The text stays the
// caller's.
int FrameXML_ProcessBuffer(const char* path, const char* text, uint32_t size, CStatus* status) {
    if (status == nullptr) {
        status = &DefaultStatus();
    }
    if (State().includeChain.empty()) {
        State().applications = 0;
    }
    return ProcessParsed(path, text, size, status);
}

/// Reads a table of contents and processes every file it lists.
int FrameXML_CreateFrames(const char* tocPath, CStatus* status) {
    if (status == nullptr) {
        status = &DefaultStatus();
    }
    FRAMEXMLSTATE& state = State();
    if (state.debugLevel > 0) {
        status->Add(STATUS_WARNING, "** Loading table of contents %s", tocPath);
    }
    std::string folder = Folder(tocPath);
    if (folder.size() >= 260) {
        folder.clear();
    }
    void* buffer = nullptr;
    uint32_t size = 0;
    if (QFile::LoadFile(tocPath, &buffer, &size, 1, nullptr) == 0) {
        status->Add(STATUS_ERROR, "Couldn't open %s", tocPath);
        return 0;
    }
    const char* text = static_cast<const char*>(buffer);
    uint32_t total = 0;
    // A first pass over the text, since the progress callback needs a total before the first file
    // is loaded.
    for (uint32_t i = 0; i < size;) {
        while (i < size && text[i] == '\n') {
            ++i;
        }
        if (i < size && text[i] != '#') {
            ++total;
        }
        while (i < size && text[i] != '\n') {
            ++i;
        }
    }
    uint32_t read = 0;
    uint32_t i = 0;
    while (i < size) {
        uint32_t start = i;
        while (i < size && text[i] != '\r' && text[i] != '\n') {
            ++i;
        }
        uint32_t length = i - start;
        // Takes a whole run of line ends at once, so "\r\n" is one break and blank lines
        // disappear. An empty line is left just at the start of the text.
        while (i < size && (text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
        if (length == 0) {
            continue;
        }
        std::string line(text + start, length < 1023 ? length : 1023);
        // Lines that begin with '#' skip the name test, so they may hold any text without a
        // report.
        if (line[0] != '#' && !SafeRelativeName(line.c_str())) {
            status->Add(STATUS_ERROR, "Refused file name outside its folder: %s", line.c_str());
        } else if (line[0] != '#') {
            std::string path = folder + line;
            // A joined path is cut to 259 characters, not refused, and is then looked up in its
            // short form.
            if (path.size() > 259) {
                path.resize(259);
            }
            FrameXML_ProcessFile(path.c_str(), status);
        }
        ++read;
        // The total is 0 if the table has nothing but '#' lines, and the division must not run
        // then.
        if (total != 0 && state.progress != nullptr) {
            state.progress(float(read) / float(total), state.progressParam);
        }
    }
    QFile::Unload(buffer);
    return 1;
}
