#ifndef GAMEUI_ACTIONS_ACTIONS_H
#define GAMEUI_ACTIONS_ACTIONS_H

// The player's actions as the interface shows them: the 120 action slots
// the server keeps for the character (spells, item types and macros), the
// spell book with its three lists and the shapeshift forms, and the buff
// bar's list of the player's auras. Each keeps its state in static members
// and offers its script functions; the lookups below are what other
// modules (the tooltip, the cursor) read.
//
// Everything runs on the main thread.

#include <cstdint>

struct lua_State;
struct GAMEUIIMPORTS;
struct SPELLUIIMPORTS;

constexpr uint32_t NUM_ACTION_SLOTS = 120;
constexpr uint32_t MAXIMUM_LEARNED_SPELLS = 1024;
constexpr uint32_t NUM_BUFF_ENTRIES = 56;

// What an action slot value holds (by its top four bits).
enum ACTIONKIND : uint32_t {
    ACTIONKIND_EMPTY = 0,
    ACTIONKIND_SPELL = 1,  // the spell id
    ACTIONKIND_MACRO = 2,  // the macro id
    ACTIONKIND_ITEM = 3,   // the item id: every item of that type in the bags
    ACTIONKIND_OTHER = 4,  // stored as sent, but shows and does nothing
};
constexpr uint32_t ACTION_MACRO_BIT = 0x40000000u;
constexpr uint32_t ACTION_ITEM_BIT = 0x80000000u;

// The macro table as the action bar reads it. The macro module fills it
// when it starts; every entry may be null and then answers "no macro".
struct ACTIONBARMACROS {
    // The macro's name, or null when no macro has the id.
    const char* (*name)(int32_t id) = nullptr;
    // The macro's full icon path ("" when no macro has the id).
    void (*fullIconPath)(int32_t id, char* buffer, uint32_t size) = nullptr;
    void (*run)(int32_t id) = nullptr;
    // Puts the macro on the cursor.
    void (*setCursorMacro)(int32_t id) = nullptr;
    // Whether a macro's lines are being run now.
    bool (*running)() = nullptr;
};
// Copies the table; null clears it.
void ActionBarSetMacros(const ACTIONBARMACROS* macros);

// The panels the action bar and the spell book ask about. Null entries
// answer none; a null pet entry answers the player's charmed or summoned
// unit.
struct ACTIONSPANELS {
    // The skill line of the open trade-skill window and the kind of the
    // open craft window (0: none open).
    int32_t (*tradeSkillLine)() = nullptr;
    int32_t (*craftType)() = nullptr;
    // The pet the pet bar shows.
    uint64_t (*pet)() = nullptr;
};
void ActionsSetPanels(const ACTIONSPANELS* panels);
uint64_t ActionsPetGuid();

class CGActionBar {
public:
    //                  interface: life
    static void InitializeGame();
    static void ShutdownGame();
    static void EnterWorld();
    static void UpdateBonusBar();

    //                  interface: the slots (index 0 to 119; others refused)
    static void SetAction(uint32_t slot, uint32_t value, int send);
    static void PickupAction(uint32_t slot);
    static void PutActionInSlot(uint32_t slot);
    static void UseAction(uint32_t slot, int checkCursor, int onSelf);

    //                  interface: what a slot shows
    // The value in a slot (0 for an index outside the table).
    static uint32_t GetAction(uint32_t slot);
    static ACTIONKIND KindOf(uint32_t value);
    // The spell, macro or item id of a value (0 for empty and other values).
    static int32_t IdOf(uint32_t value);
    static const char* GetTexture(uint32_t slot);
    static const char* GetAttackTexture();
    static int IsToggledAction(uint32_t slot);
    static int IsCurrentAction(uint32_t slot);
    static int IsAttackAction(uint32_t slot);
    static int IsUsableAction(uint32_t slot, int* notEnoughMana);
    // Start and duration in milliseconds; all 0 for slots without a cooldown.
    static void GetCooldown(uint32_t slot, unsigned long* start, unsigned* duration, unsigned* enable);
    static uint32_t GetBonusPage() { return m_bonusPage; }

    //                  interface: updates from the spell, item and macro code
    static void ShowGrid();
    static void HideGrid();
    static void UpdateSelection();
    static void UpdateCooldowns();
    static void UpdateUsable();
    static void UpdateItem(int32_t itemId);
    static void RemoveSpell(int32_t spell);
    static void ReplaceSpell(int32_t oldSpell, int32_t newSpell);
    static void RemoveMacro(int32_t id);
    static void UpdateMacro(int32_t id);

private:
    static void Store(uint32_t slot, uint32_t value, int send);
    static void Clear(uint32_t slot);
    static void PickupValue(uint32_t value, uint32_t slot);

    static int32_t m_slotActions[NUM_ACTION_SLOTS];
    static uint32_t m_bonusPage;
};

// The spell book's three lists.
enum UI_SPELL_TYPE : uint32_t { UI_SPELL_TYPE_SPELL = 0, UI_SPELL_TYPE_ABILITY = 1, UI_SPELL_TYPE_PET = 2 };

class CGSpellBook {
public:
    //                  interface: life
    static void InitializeGame();
    static void ShutdownGame();
    static void ClearSpells();

    //                  interface: learning and forgetting
    static void AddKnownSpell(int32_t spell, int32_t position, int announce, int32_t replaced);
    static void DelKnownSpell(int32_t spell, int keepForm);
    static void ReplaceSpell(int32_t oldSpell, int32_t newSpell);
    static void ClearPetSpells();
    static void AddPetSpell(int32_t spell);
    static void SetKnowsPetSpells(int knows);

    //                  interface: events
    static void UpdateSelection();
    static void UpdateCooldowns();
    static void UpdateUsable();
    static void UpdateSpells();

    //                  interface: book slots (0 to 1023; others refused)
    static void PickupSpell(uint32_t slot, UI_SPELL_TYPE type);
    static void CastSpell(uint32_t slot, UI_SPELL_TYPE type);
    static void SendSpellSlot(uint32_t slot, UI_SPELL_TYPE type);
    static int IsToggledSpell(uint32_t slot, UI_SPELL_TYPE type);
    static int IsSelectedSlot(uint32_t slot, UI_SPELL_TYPE type);
    static int32_t FindSpellByName(const char* name, const char* rank);
    static int GetSlotFromLua(lua_State* L, uint32_t* slot, UI_SPELL_TYPE* type);

    //                  interface: lookups
    // The spell in a book slot, 0 when free or outside the list.
    static int32_t GetSpell(uint32_t slot, UI_SPELL_TYPE type);
    static bool IsKnown(int32_t spell);
    // The known spells as bits (bit n of byte n / 8 is spell n) and their
    // count; null before the game's book is made.
    static const uint8_t* KnownSpellBits(uint32_t* bitCount);
    // The pet's list of MAXIMUM_LEARNED_SPELLS entries.
    static const int32_t* PetSpells();
    static int32_t NumKnownSpells();
    static bool KnowsPetSpells();
    static const int32_t* ShapeshiftForms(uint32_t* count);
    static const int32_t* UnlockSpells(uint32_t* count);
    static const int32_t* LanguageSpells(uint32_t* count);
    static int32_t SkinningSpell();
    static int32_t StuckSpell();
    static int32_t DuelSpell();

    //                  interface: shapeshift forms (index 0-based here)
    static void CastShapeshiftForm(uint32_t index);
};

// One entry of the buff bar.
struct CGBuffDesc {
    int32_t m_auraIndex = -1;
    int32_t m_spellID = 0;
    uint8_t m_level = 0;
    uint8_t m_applications = 0;
    uint8_t m_auraFlags = 0;
    int32_t m_untilCancelled = 0;

    // Fills the entry from the active player's aura slot (-1: free).
    void SetAuraIndex(int32_t slot);
};

// Buff filters.
enum : uint32_t {
    BUFFFILTER_HELPFUL = 0x1,
    BUFFFILTER_HARMFUL = 0x2,
    BUFFFILTER_PASSIVE = 0x4,
    BUFFFILTER_CANCELABLE = 0x10,
    BUFFFILTER_NOT_CANCELABLE = 0x20,
};

class CGBuffBar {
public:
    //                  interface
    static void InitializeGame();
    static void ShutdownGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void UpdateBuffs();
    static void UpdateDuration(uint32_t auraSlot, uint32_t milliseconds);
    // The entry (null for an index outside 0 to 55) and its time left.
    static const CGBuffDesc* GetBuffByIndex(int32_t index);
    static uint32_t GetBuffTimeLeftByIndex(int32_t index);
    static const CGBuffDesc* GetBuffByFilter(uint32_t n, uint32_t filter, int32_t* index);
    static uint32_t ParseFilter(const char* text);
    static int AuraUpdateHandler(uint64_t guid, uint32_t first, uint32_t count, const void* data, void* param);
};

//                      interface: script function tables
void ActionBarRegisterScriptFunctions();
void ActionBarUnregisterScriptFunctions();
void SpellBookRegisterScriptFunctions();
void SpellBookUnregisterScriptFunctions();
void SpellRegisterScriptFunctions();
void SpellUnregisterScriptFunctions();
void BuffBarRegisterScriptFunctions();
void BuffBarUnregisterScriptFunctions();

//                      interface: the imports they fill
// The objects' entries of the book, the bars and their refreshes; the
// spells' refreshes and pet. Call after the other modules filled theirs:
// a shared entry hands on what it does not answer.
void ActionsFillImports(GAMEUIIMPORTS& imports);
void ActionsFillSpellImports(SPELLUIIMPORTS& imports);

//                      interface: the texts scripts give
// "Name(Rank)" as CastSpellByName reads it.
void ActionsSplitSpellName(const char* text, char* name, uint32_t nameSize, char* rank, uint32_t rankSize);

//                      interface: shared by the three
// Whether an action on the player's behalf may run now: a key binding runs
// or a mouse press on a button is handled.
bool ActionsInHardwareEvent();
// The spell's icon (its toggled icon when asked), null without one.
const char* ActionsSpellIcon(int32_t spell, bool toggled);
// Whether the spell's aura is on the player in a cancelable slot (aura
// slots 0 to 39 with flag bit 0), for a spell with a toggled icon.
bool ActionsAuraToggled(int32_t spell);
// The shapeshift form a spell makes (0 for none) and the player's form.
int32_t ActionsSpellForm(int32_t spell);
int32_t ActionsPlayerForm();

#endif
