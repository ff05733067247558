#ifndef UI_ADDONS_H
#define UI_ADDONS_H

// Add-ons: interface extensions the player installs as folders under
// "Interface\AddOns\", each with a table of contents named after its folder.
// This module finds them, reads their tag lines (title, notes, interface
// number, dependencies), keeps the account's list of disabled add-ons,
// says whether an add-on can load and why not, and loads the enabled ones
// after their dependencies through the frame loader. It also owns the
// interface versions: the code's and the one the main table of contents
// declares. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Quarn.h"

class CStatus;

enum UIADDON_LOADABLE_REASON : int32_t {
    UIADDON_LOADABLE = 0,
    UIADDON_MISSING = 1,
    UIADDON_DISABLED = 2,
    UIADDON_INTERFACE_VERSION = 3,
};

constexpr uint32_t CODE_INTERFACE_VERSION = 26;
// The account folder used when no login has named one (or its name is unfit
// for a path).
constexpr const char kAddOnDefaultAccount[] = "Default";

// One installed add-on, keyed by its folder name (ignoring case).
class UIADDON : public TQHashObject<UIADDON, HASHKEY_STRI> {
public:
    int32_t loaded = 0;  // LoadAddOn started on it
    uint32_t interfaceVersion = 0;
    uint8_t disabled = 0;
    uint8_t examining = 0;  // inside IsAddOnLoadable's walk
    std::string title;
    std::string notes;
    bool hasNotes = false;
    std::vector<std::string> dependencies;
};

// What the add-on module needs from above it: the key-binding reader of the
// game interface, and the frame loader's reader of a table of contents.
// Either may be null: without a binding reader "Bindings.xml" is not read;
// without a table reader nothing loads.
struct ADDONIMPORTS {
    void (*loadBindings)(const char* path, CStatus* status);
    int (*createFrames)(const char* tocPath, CStatus* status);
};

//                      interface: the add-on table
void AddOnSetImports(const ADDONIMPORTS* imports);
const ADDONIMPORTS& AddOnImports();
// The locale code whose localised Title and Notes lines count ("enUS").
void AddOnSetLocale(const char* localeCode);
void InitializeAddOns();
void ShutdownAddOns(bool save);
void GetAddOns(std::vector<const char*>& names);
const char* GetAddOnTitle(const char* name);
const char* GetAddOnNotes(const char* name);
bool IsAddOnDisabled(const char* name);
void SetAddOnDisabled(const char* name, bool disabled);
void ResetDisabledAddOns();
bool IsAddOnLoadable(const char* name, UIADDON_LOADABLE_REASON& reason, UIADDON_LOADABLE_REASON& depReason);
// "LOADABLE", "MISSING", "DISABLED", "INTERFACE_VERSION".
const char* AddOnReasonName(UIADDON_LOADABLE_REASON reason);
void LoadAddOns(CStatus* status);
bool LoadAddOn(const char* name, CStatus* status);
bool DeleteAddOn(const char* name);
void DeleteInterfaceFiles();
uint32_t GetCodeInterfaceVersion();
uint32_t GetDataInterfaceVersion();
// The installed add-on's record, or null.
const UIADDON* AddOnFind(const char* name);

//                      interface: the disabled list
void LoadDisabledList();
void SaveDisabledList();
// "XVR\Account\<account>\DisabledAddOns.txt" for the current login, with
// the default account when there is none or its name is unfit for a path.
void AddOnDisabledListPath(char* buffer, uint32_t size);

//                      interface: file names in add-on documents
// False when a document of an add-on folder names a file outside that
// add-on's folder (a full game path into the interface or another add-on);
// documents outside the add-on folder may name any file the loader allows.
bool AddOnDocumentMayName(const char* documentPath, const char* path);

//                      interface: tag lines (one reader for both files)
// Reads the tag lines of a table of contents into the record: the
// interface number, title and notes (localised lines for the locale only)
// and dependency names. `size` bytes of `text`; no terminator needed.
void AddOnReadTags(UIADDON& addon, const char* text, uint32_t size, const char* localeCode);
// The number of the first "## Interface: " line, 0 when there is none.
uint32_t AddOnReadInterfaceVersion(const char* text, uint32_t size);

#endif
