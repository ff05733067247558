#ifndef GAMEUI_TOOLTIPS_TOOLTIP_H
#define GAMEUI_TOOLTIPS_TOOLTIP_H

// The game tooltip: the frame kind "GameTooltip". A tooltip owns the line
// slots its XML names ("<name>TextLeft<n>" and "<name>TextRight<n>"), an
// optional health bar ("<name>StatusBar"), an owner frame and an anchor. It
// is filled line by line, sized to its text when shown, kept below the top
// of the screen, made to follow the cursor when anchored to it, and faded
// out over two seconds on request. The fillers describe items, units, game
// objects, corpses, spells, auras and talents; scripts drive any tooltip
// through its methods. The game interface keeps one main tooltip, driven
// from the object under the mouse.
//
// Every text of the interface data, the caches or the server that a filler
// formats goes through the checked formatter. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "ui/FrameScript.h"

class CLayoutFrame;
class CSimpleFontString;
class CSimpleStatusBar;
class CStatus;
class XMLNode;
class CGUnit_C;
struct SpellRec;
struct SpellItemEnchantmentRec;
struct TalentRec;
struct lua_State;

enum TOOLTIP_ANCHORPOINT : int32_t {
    ANCHOR_LEFT = 0,
    ANCHOR_RIGHT = 1,
    ANCHOR_BOTTOMLEFT = 2,
    ANCHOR_BOTTOMRIGHT = 3,
    ANCHOR_CURSOR = 4,
    ANCHOR_NONE = 5,
    ANCHOR_PRESERVE = 6,
    NUM_TOOLTIP_ANCHORPOINTS = 7,
};

// How much an effect description says: "_GEN", no suffix, "_VERBOSE".
enum TOOLTIP_DETAIL : int32_t {
    TOOLTIP_DETAIL_GENERAL = 0,
    TOOLTIP_DETAIL_NORMAL = 1,
    TOOLTIP_DETAIL_VERBOSE = 2,
};

// The enchantment slots of an item.
constexpr uint32_t TOOLTIP_ITEM_ENCHANTMENTS = 7;
constexpr uint32_t NUM_ITEM_QUALITIES = 7;

// The tooltip's script events (slots of the game's event list).
enum : uint32_t {
    EVENT_CLEAR_TOOLTIP = 314,
    EVENT_TOOLTIP_ANCHOR_DEFAULT = 315,
    EVENT_TOOLTIP_ADD_MONEY = 316,
};

// The tooltip colours and the skill difficulty colours.
extern const NVeltrax::CImVector TOOLTIP_COLOR_DEFAULT;
extern const NVeltrax::CImVector TOOLTIP_COLOR_WHITE;
extern const NVeltrax::CImVector TOOLTIP_COLOR_RED;
extern const NVeltrax::CImVector TOOLTIP_COLOR_GREY;
extern const NVeltrax::CImVector TOOLTIP_COLOR_GREEN;
extern const NVeltrax::CImVector TOOLTIP_COLOR_PURE_RED;
extern const NVeltrax::CImVector TOOLTIP_COLOR_OBJECT_BACKDROP;
extern const NVeltrax::CImVector DIFFICULTY_COLOR_TRIVIAL;
extern const NVeltrax::CImVector DIFFICULTY_COLOR_EASY;
extern const NVeltrax::CImVector DIFFICULTY_COLOR_MEDIUM;
extern const NVeltrax::CImVector DIFFICULTY_COLOR_OPTIMAL;
extern const NVeltrax::CImVector DIFFICULTY_COLOR_IMPOSSIBLE;
extern const NVeltrax::CImVector ITEM_QUALITY_COLOR[NUM_ITEM_QUALITIES];

// The colour of a skill value against the value a task requires.
NVeltrax::CImVector GetDifficultyColor(int32_t skill, int32_t required);

// A run of script method rows. The item, unit and spell methods each come
// from their own methods file as one such run (g_tooltipSpellMethods and
// the two of TooltipInternal.h); the method table is the general rows of
// TooltipMethods.cpp plus those runs.
struct TOOLTIPMETHODROWS {
    const FrameScript_Method* rows;
    int count;
};
extern const TOOLTIPMETHODROWS g_tooltipSpellMethods;

// The numbers of an item link "item:<id>:<enchantment>:<random properties>:<seed>"
// (the prefix in any letter case; a missing number is 0, each is clamped to
// 32 bits).
struct TOOLTIPITEMLINK {
    int32_t id = 0;
    int32_t enchantment = 0;
    int32_t randomProperties = 0;
    int32_t seed = 0;
};
// False when the text does not begin with the item prefix.
bool TooltipParseItemLink(const char* link, TOOLTIPITEMLINK* out);

class CGTooltip : public CSimpleFrame {
public:
    //                  interface: the frame
    static CSimpleFrame* Create(CSimpleFrame* parent);
    explicit CGTooltip(CSimpleFrame* parent);
    ~CGTooltip() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void PostLoadXML(const XMLNode* node, CStatus* status) override;
    void OnLayerUpdate(float elapsedSec) override;
    int HideThis() override;
    int ShowThis() override;

    //                  interface: lines, layout, owner
    // One line; the line limit and a line of two empty texts drop it. A
    // line with a right text never wraps.
    void AddLine(const char* left, const char* right, const NVeltrax::CImVector& leftColor,
                 const NVeltrax::CImVector& rightColor, int wrap);
    void AddLine(const char* left, const char* right, int wrap);
    // The line reset: every line hidden and emptied, the minimum width
    // gone, CLEAR_TOOLTIP fired. The padding stays.
    void ClearLines();
    void CalculateSize();
    // A null owner only detaches (cancels the pending item query, drops the
    // unit); an owner also anchors the tooltip and resets its lines.
    void SetOwner(CLayoutFrame* owner, TOOLTIP_ANCHORPOINT anchor, float offset);
    void FadeOut();
    // The frame's Show and Hide as the scripts see them: the shown flag,
    // then ShowThis or HideThis.
    void ShowTooltip();
    void HideTooltip();

    //                  interface: items
    // 1 when a line that counts down was added. Waits for the item record
    // (returns 0, the cache callback fills the tooltip on arrival).
    int SetItem(int32_t itemId, uint64_t queryGUID, uint64_t itemGUID, int nameOnly, int fifth, int useInstance,
                int nested);
    void ResetItemInstance();
    static const char* GetItemQualityColorString(uint32_t quality);
    // The global-string key of an inventory type's slot name ("INVTYPE_HEAD"
    // and so on); "" for a type outside the table.
    static const char* GetInventoryTypeToken(int32_t inventoryType);
    // One static buffer, overwritten by the next call.
    static const char* GetItemHyperlinkString(int32_t itemId, uint32_t quality, int32_t enchantment,
                                              int32_t randomProperties, int32_t seed, const char* name);

    //                  interface: units, game objects, corpses
    // Always 0; GUID 0 only detaches the health watch and hides the bar.
    int SetUnit(uint64_t guid);
    static void GetSummonedByString(const CGUnit_C* unit, char* buffer, uint32_t size);
    void SetObject(uint64_t guid);
    void SetCorpse(uint64_t guid);

    //                  interface: spells, auras, talents (their own files)
    bool SetSpell(uint32_t spellId, int compact, uint32_t cooldown, int pet, const TalentRec* talent);
    void SetBuff(uint32_t spellId, uint32_t casterLevel, uint32_t count, uint32_t effectMask);
    void SetTalent(const TalentRec* talent);
    bool AddTalentPrereqs(const TalentRec* talent);
    static void GetSpellTargetString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t effect);
    // One line for one effect, aura or enchantment slot from the global
    // string named after its kind; an empty buffer: nothing to show.
    static void GetSpellEffectString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t effect,
                                     uint32_t casterLevel, int pet, TOOLTIP_DETAIL detail);
    static void GetAuraEffectString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t effect,
                                    uint32_t casterLevel, int pet, TOOLTIP_DETAIL detail);
    static void GetItemEnchantString(char* buffer, uint32_t size, const SpellItemEnchantmentRec* enchantment,
                                     uint32_t slot, TOOLTIP_DETAIL detail);

    //                  interface: the class
    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    // The main tooltip of the game interface, or null.
    static CGTooltip* GetGameTooltip();
    // The live tooltip a cache callback's parameter names, or null (the
    // tooltip may be gone by the time the record arrives).
    static CGTooltip* FromCallbackParam(void* param);
    // A cache callback's parameter for this tooltip.
    void* CallbackParam() { return static_cast<FrameScript_Object*>(this); }

    static FRAMESCRIPTMETHODTABLE s_scriptMethods;
    static uint32_t m_spellID;

    //                  state read by the fillers and the tests
    CLayoutFrame* GetOwner() const { return m_owner; }
    TOOLTIP_ANCHORPOINT GetAnchorPoint() const { return m_anchorPoint; }
    uint32_t NumLines() const { return m_numLines; }
    uint32_t MaxLines() const { return m_maxLines; }
    CSimpleFontString* LeftString(uint32_t line) const;
    CSimpleFontString* RightString(uint32_t line) const;
    int LineWraps(uint32_t line) const;
    CSimpleStatusBar* GetStatusBar() const { return m_statusBar; }
    bool IsFading() const { return m_fading != 0; }
    float FadeTime() const { return m_fadeTime; }
    float Padding() const { return m_padding; }
    void SetPadding(float padding) { m_padding = padding; }
    float MoneyWidth() const { return m_moneyWidth; }
    void SetMoneyWidth(float width) { m_moneyWidth = width; }
    int32_t ItemID() const { return m_itemID; }
    // The GUID whose AI state lines the tooltip waits for; 0 for none.
    uint64_t DebugGUID() const { return m_debugGUID; }
    void SetDebugGUID(uint64_t guid) { m_debugGUID = guid; }

    CLayoutFrame* m_owner = nullptr;
    TOOLTIP_ANCHORPOINT m_anchorPoint = ANCHOR_LEFT;
    uint32_t m_numLines = 0;
    uint32_t m_maxLines = 0;
    TQFixedArray<CSimpleFontString*> m_leftStrings;
    TQFixedArray<CSimpleFontString*> m_rightStrings;
    TQFixedArray<int> m_lineWrap;
    CSimpleStatusBar* m_statusBar = nullptr;
    uint64_t m_unitGUID = 0;
    uint64_t m_objectGUID = 0;
    uint64_t m_debugGUID = 0;
    uint64_t m_itemGUID = 0;
    uint64_t m_corpseGUID = 0;
    int32_t m_itemID = 0;
    int32_t m_fading = 0;
    float m_fadeTime = 0.0f;
    float m_padding = 0.0f;
    float m_moneyWidth = 0.0f;
    // The item-instance block: the instance values of an item shown without
    // an item object (links, loot, mail, auction and trade listings).
    int32_t m_useInstance = 0;
    int32_t m_instEnchantments[TOOLTIP_ITEM_ENCHANTMENTS] = {};
    uint32_t m_instCooldown = 0;
    int32_t m_instProposedEnchant = 0;
    uint64_t m_instCreator = 0;
    uint64_t m_instGiftCreator = 0;
    int32_t m_instRandomPropertiesID = 0;
    int32_t m_instCharges = -1;
    int32_t m_instWrapped = 0;
    // Fill serials: every line reset and every owner change takes a fresh
    // serial; a filler notes the serial its fill (or its wait for a record)
    // runs under, and a cache callback refills only while the two agree, so
    // a tooltip hidden or refilled in the meantime is not touched.
    uint32_t m_fillSerial = 0;
    uint32_t m_itemSerial = 0;
    uint32_t m_objectSerial = 0;
    uint32_t m_corpseSerial = 0;
    void NewFillSerial();
};

// The cache callbacks of the fillers (the parameter is the tooltip, or the
// address of the member named).
void TooltipItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipItemPetitionCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipItemCreatorCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipObjectLockItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipCorpseNameCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipSpellItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipSpellCreatureStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
void TooltipSpellGameObjectStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
// The race and class lines an item's restriction masks give a player of
// the race and class: none, one "RACE_CLASS_ONLY" line, or the lists of
// "ITEM_RACES_ALLOWED" and "ITEM_CLASSES_ALLOWED". Each line is its string
// key, the text to format it with, and whether it shows red. The item
// tooltip and the skill panels' item lines both show these.
struct ItemRestrictionLine {
    const char* key;
    char text[512];
    bool red;
};
int ItemRaceClassLines(uint32_t raceMask, uint32_t classMask, int32_t playerRace, int32_t playerClass,
                       ItemRestrictionLine (&lines)[2]);
// The text key of an aura type, "INVALID_SPELL_AURA_EFFECT" for one without a row.
const char* GetSpellAuraEffectToken(int32_t auraType);
// The field mirror handler of the unit's health; the parameter is the bar.
int HealthUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);

#endif
