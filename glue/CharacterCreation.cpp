// The character-creation screen's state: the races a player may choose, the
// classes of the chosen race, the character being designed with its looks
// and start outfit, its facing in the scene; and its 21 script functions.
// The request goes through the glue manager once the name passes the name
// rules.

#include <lua.hpp>

#include <cmath>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "glue/GlueMgr.h"
#include "math/Math.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

// Keeps one designed character alive while scripts change its race, sex, class and looks. A change
// of race or sex draws new looks and goes through CreateComponent, which frees the old character,
// builds another and dresses it; a change of class or of a single look works on the character that
// stands. The race list is filled once by Initialize, while the class list is rebuilt with each
// character built. Scripts count from 1 and the lists from 0, so the shift happens on the way in.
// The scene's model belongs to a frame that a script must name first; without it nothing can be
// linked or turned.
int32_t CCharacterCreation::m_raceIndex = -1;
// A class record's ID, not a position in Classes(); Dress matches it against the start outfits.
int32_t CCharacterCreation::m_selectedClassID = 1;
// In radians, and kept when the character is rebuilt, so a new character faces the way the last
// one did.
float CCharacterCreation::m_charFacing = 0.0f;
// Owned here: CreateComponent makes it and frees the one before, Shutdown frees the last. Null
// until a build succeeds.
CCharacterComponent* CCharacterCreation::m_character = nullptr;
// Set by script and never freed here; Initialize and Shutdown only drop the pointer.
CSimpleModel* CCharacterCreation::m_charCustomizeFrame = nullptr;
// The race and sex last asked of CreateComponent. Race() and Sex() answer with them while no
// character stands.
int32_t CCharacterCreation::m_designRace = 0;
int32_t CCharacterCreation::m_designSex = 0;

namespace {

// 180 / pi and pi / 180: scripts speak in degrees, m_charFacing holds radians.
constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;

// Race IDs in the order of the race table. m_raceIndex points into this list, so its order must
// not change while an index is held. The static is made on first use, whatever the order in which
// other statics start.
std::vector<int32_t>& Races() {
    static std::vector<int32_t> s_races;
    return s_races;
}
// Pointers to the class table's records, not copies. An entry may be null, so users test it before
// reading.
std::vector<const ChrClassesRec*>& Classes() {
    static std::vector<const ChrClassesRec*> s_classes;
    return s_classes;
}

// A value from 0 to n - 1; the test for 0 keeps the remainder from dividing by zero.
uint32_t Random(uint32_t n) { return n != 0 ? NVeltrax::CRandom::uint32_(g_rndSeed) % n : 0; }

// For names that must be strings: null becomes empty text, where PushName would give nil.
const char* LocName(const char* text) { return text != nullptr ? text : ""; }

// The number of choices of a customization kind for a race and sex (hair
// colours for the hair style given).
int32_t Choices(int32_t kind, int32_t race, int32_t sex, int32_t hairStyle) {
    // These numbers must stay in step with CHAR_CUSTOMIZATION_TYPE and with the array in
    // CycleCharCustomization. An unknown kind has 0 choices, so a script is told that it cannot be
    // changed.
    switch (kind) {
        case 0: return CCharacterComponent::GetNumPlayerSkin(race, sex);
        case 1: return CCharacterComponent::GetNumFaces(race, sex);
        case 2: return CCharacterComponent::GetNumHairStyle(race, sex);
        case 3: return CCharacterComponent::GetNumHairColor(race, sex, hairStyle);
        case 4: return CCharacterComponent::GetNumBeards(race, sex);
        default: return 0;
    }
}

// Only race and sex are filled in here; the caller draws the looks, and CreateComponent supplies
// the model.
ComponentData FreshRecord(int32_t race, int32_t sex) {
    ComponentData data;
    data.race = race;
    data.sex = sex;
    return data;
}

// A random choice of a kind with n choices: never the last one.
int32_t Draw(int32_t n) { return n >= 2 ? int32_t(Random(uint32_t(n - 1))) : 0; }

// Race and sex must be set beforehand, as they decide every count.
void GetRandomVariations(ComponentData& data) {
    data.skinColor = Draw(CCharacterComponent::GetNumPlayerSkin(data.race, data.sex));
    data.hairStyle = Draw(CCharacterComponent::GetNumHairStyle(data.race, data.sex));
    // Drawn after the hair style, because the number of colours depends on it.
    data.hairColor = Draw(CCharacterComponent::GetNumHairColor(data.race, data.sex, data.hairStyle));
    data.facialHair = Draw(CCharacterComponent::GetNumBeards(data.race, data.sex));
    data.face = Draw(CCharacterComponent::GetNumFaces(data.race, data.sex));
}

// Null both when no frame is set and when the frame has no model, so callers need one test.
HMODEL__* FrameModel() {
    return CCharacterCreation::m_charCustomizeFrame != nullptr ? CCharacterCreation::m_charCustomizeFrame->GetModel()
                                                               : nullptr;
}

void ApplyFacing() {
    if (HMODEL__* scene = FrameModel()) {
        float f = CCharacterCreation::m_charFacing;
        // The angle becomes a unit vector in the ground plane: 0 gives (1, 0, 0), and a quarter
        // turn, 1.5708, gives (0, 1, 0).
        ModelApplyObjectFaceDir(scene, 0, NVeltrax::C3Vector(std::cos(f), std::sin(f), 0.0f));
    }
}

// Links the designed character into the scene at link 0.
bool LinkIntoScene() {
    HMODEL__* scene = FrameModel();
    if (scene == nullptr || CCharacterCreation::m_character == nullptr) {
        return false;
    }
    // The link is emptied first, so that the former character does not stay beside the new one.
    if (!ModelClearLink(scene, 0)) {
        return false;
    }
    ModelAddLink(scene, 0, CCharacterCreation::m_character->Model(), 1.0f);
    // The facing is set on the scene's link, so it is applied again once the new character hangs
    // there.
    ApplyFacing();
    return true;
}

int32_t IndexArg(lua_State* L, int index, const char* usage) {
    if (!lua_isnumber(L, index)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    // Callers step the value by one: its neighbours must fit an int too.
    int64_t value = 0;
    // A number outside the range yields -1, which the callers that expect an index treat as no
    // choice.
    if (!FrameScript_ToInteger(lua_tonumber(L, index), INT32_MIN + 2, INT32_MAX - 1, &value)) {
        return -1;
    }
    return int32_t(value);
}

void PushName(lua_State* L, const char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

int Script_SetCharCustomizeFrame(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCharCustomizeFrame(\"frameName\")");
    }
    // An unknown name or a frame of another kind fails the cast, and the earlier frame stays in
    // use.
    if (auto* model = dynamic_cast<CSimpleModel*>(SimpleFrameRegistryGetEntry(lua_tostring(L, 1), 0))) {
        CCharacterCreation::m_charCustomizeFrame = model;
    }
    return 0;
}

// The name is checked further in SetCharCustomizeModel, which ignores one it cannot use.
int Script_SetCharCustomizeBackground(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCharCustomizeBackground(\"filename\")");
    }
    CCharacterCreation::SetCharCustomizeModel(lua_tostring(L, 1));
    return 0;
}

int Script_ResetCharCustomize(lua_State*) {
    CCharacterCreation::ResetCharCustomizeInfo();
    return 0;
}

// Two results in every case, the display name and the client file string, so a script can assign
// both at once.
int Script_GetNameForRace(lua_State* L) {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(CCharacterCreation::Race());
    if (race == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    lua_pushstring(L, LocName(race->m_DisplayName.Get()));
    PushName(L, race->m_ClientFileString);
    return 2;
}

int Script_GetFactionForRace(lua_State* L) {
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(CCharacterCreation::Race());
    // The path runs from race to faction template to faction group; a gap at any step ends in two
    // nils.
    const FactionTemplateRec* faction = race != nullptr ? g_factionTemplateDB.GetRecord(race->m_FactionID) : nullptr;
    if (const FactionGroupRec* group = faction != nullptr ? FactionGroupForMask(uint32_t(faction->m_FactionGroup)) : nullptr) {
        lua_pushstring(L, group->m_Name.Get());
        PushName(L, group->m_InternalName);
        return 2;
    }
    lua_pushnil(L);
    lua_pushnil(L);
    return 2;
}

// One result per race, in list order: the third name returned belongs to index 3 of
// SetSelectedRace.
int Script_GetAvailableRaces(lua_State* L) {
    int pushed = 0;
    for (int32_t id : Races()) {
        const ChrRacesRec* race = g_chrRacesDB.GetRecord(id);
        // Lua promises a C function only a limited number of free stack slots, so room is asked
        // for before each push.
        lua_checkstack(L, 1);
        // A missing record still takes its place as empty text; leaving it out would shift the
        // indices after it.
        lua_pushstring(L, race != nullptr ? LocName(race->m_DisplayName.Get()) : "");
        ++pushed;
    }
    return pushed;
}

// Follows the order of Classes(), so a name's position is the index that SetSelectedClass takes.
int Script_GetClassesForRace(lua_State* L) {
    int pushed = 0;
    for (const ChrClassesRec* rec : Classes()) {
        lua_checkstack(L, 1);
        lua_pushstring(L, rec != nullptr ? LocName(rec->m_DisplayName.Get()) : "");
        ++pushed;
    }
    return pushed;
}

int Script_GetSelectedRace(lua_State* L) {
    // With no race chosen, -1 becomes 0, which is no valid script index.
    lua_pushnumber(L, CCharacterCreation::m_raceIndex + 1);
    return 1;
}

int Script_GetSelectedSex(lua_State* L) {
    // Sex 0 and 1 are 1 and 2 to a script.
    lua_pushnumber(L, CCharacterCreation::Sex() + 1);
    return 1;
}

int Script_GetSelectedClass(lua_State* L) {
    lua_pushnumber(L, CCharacterCreation::m_selectedClassID + 1);
    const ChrClassesRec* rec = g_chrClassesDB.GetRecord(CCharacterCreation::m_selectedClassID);
    // The file name is nil when the class ID has no record.
    PushName(L, rec != nullptr ? rec->m_Filename : nullptr);
    return 2;
}

int Script_SetSelectedRace(lua_State* L) {
    int32_t index = IndexArg(L, 1, "Usage: SetSelectedRace(index)");
    // Index 1 is the first race of the list. Lower values are dropped before the cast, which would
    // turn a negative into a huge unsigned number.
    if (index >= 1) {
        CCharacterCreation::SetSelectedRace(uint32_t(index - 1));
    }
    return 0;
}

int Script_SetSelectedSex(lua_State* L) {
    int32_t value = IndexArg(L, 1, "Usage: SetSelectedSex(index)");
    if (value >= 1) {
        CCharacterCreation::SetSelectedSex(uint32_t(value - 1));
    }
    return 0;
}

int Script_SetSelectedClass(lua_State* L) {
    CCharacterCreation::SetSelectedClass(IndexArg(L, 1, "Usage: SetSelectedClass(index)"));
    return 0;
}

int Script_UpdateCustomizationBackground(lua_State*) {
    if (CCharacterCreation::m_raceIndex >= 0) {
        CCharacterCreation::SetSelectedRace(uint32_t(CCharacterCreation::m_raceIndex));
    }
    return 0;
}

int Script_UpdateCustomizationScene(lua_State*) {
    if (CCharacterCreation::m_character != nullptr) {
        CCharacterCreation::m_character->RenderPrep(1);
    }
    return 0;
}

// The answer is 1 or nil rather than 1 or 0, because 0 counts as true in Lua.
int Script_HasCharCustomization(lua_State* L) {
    int32_t kind = IndexArg(L, 1, "Usage: HasCharCustomization(index)") - 1;
    const ComponentData* data =
        CCharacterCreation::m_character != nullptr ? &CCharacterCreation::m_character->Data() : nullptr;
    // A kind needs two choices before cycling can show a difference. Hair colours are counted for
    // the hair style now worn.
    if (data != nullptr && Choices(kind, data->race, data->sex, data->hairStyle) >= 2) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_CycleCharCustomization(lua_State* L) {
    // The second argument is tested before the first is read, so a call without a delta is
    // reported first.
    if (!lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "Usage: CycleCharCustomization(index, delta)");
    }
    const int32_t index = IndexArg(L, 1, "Usage: CycleCharCustomization(index, delta)");
    // Anything below 1 becomes kind -1, which CycleCharCustomization refuses.
    const int32_t kind = index >= 1 ? index - 1 : -1;
    CCharacterCreation::CycleCharCustomization(CHAR_CUSTOMIZATION_TYPE(kind),
                                               IndexArg(L, 2, "Usage: CycleCharCustomization(index, delta)"));
    return 0;
}

int Script_RandomizeCharCustomization(lua_State*) {
    CCharacterCreation::RandomizeCharCustomization();
    return 0;
}

int Script_GetCharacterFacing(lua_State* L) {
    lua_pushnumber(L, CCharacterCreation::m_charFacing * kDegrees);
    return 1;
}

// Stores the angle even when no scene exists yet; LinkIntoScene applies it later. An argument of
// 90 is kept as about 1.5708.
int Script_SetCharacterFacing(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCharacterFacing(degrees)");
    }
    CCharacterCreation::m_charFacing = float(lua_tonumber(L, 1)) * kRadians;
    ApplyFacing();
    // The script gets its own argument back, free of the rounding that a trip through radians
    // would add.
    lua_pushvalue(L, 1);
    return 1;
}

int Script_CreateCharacter(lua_State* L) {
    // The type is compared exactly, because lua_isstring would accept a number as well. Whatever
    // is not a string goes on as null and ends in the error dialog.
    CCharacterCreation::CreateCharacter(lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
    return 0;
}

// Registering and unregistering both walk this table, so one new row is enough to add a function
// to both.
const FrameScript_Method kFunctions[] = {
    {"SetCharCustomizeFrame", Script_SetCharCustomizeFrame},
    {"SetCharCustomizeBackground", Script_SetCharCustomizeBackground},
    {"ResetCharCustomize", Script_ResetCharCustomize},
    {"GetNameForRace", Script_GetNameForRace},
    {"GetFactionForRace", Script_GetFactionForRace},
    {"GetAvailableRaces", Script_GetAvailableRaces},
    {"GetClassesForRace", Script_GetClassesForRace},
    {"GetSelectedRace", Script_GetSelectedRace},
    {"GetSelectedSex", Script_GetSelectedSex},
    {"GetSelectedClass", Script_GetSelectedClass},
    {"SetSelectedRace", Script_SetSelectedRace},
    {"SetSelectedSex", Script_SetSelectedSex},
    {"SetSelectedClass", Script_SetSelectedClass},
    {"UpdateCustomizationBackground", Script_UpdateCustomizationBackground},
    {"UpdateCustomizationScene", Script_UpdateCustomizationScene},
    {"HasCharCustomization", Script_HasCharCustomization},
    {"CycleCharCustomization", Script_CycleCharCustomization},
    {"RandomizeCharCustomization", Script_RandomizeCharCustomization},
    {"GetCharacterFacing", Script_GetCharacterFacing},
    {"SetCharacterFacing", Script_SetCharacterFacing},
    {"CreateCharacter", Script_CreateCharacter},
};

}  // namespace

// Reads the race table, so that must be loaded first. Clearing the list beforehand keeps a second
// call from doubling the races.
void CCharacterCreation::Initialize() {
    Races().clear();
    m_charCustomizeFrame = nullptr;
    m_charFacing = 0.0f;
    for (int32_t i = 0; i < g_chrRacesDB.GetNumRecords(); ++i) {
        const ChrRacesRec* race = g_chrRacesDB.GetRecordByIndex(i);
        // Races with the lowest flag bit set are left out and so can be neither listed, selected
        // nor drawn at random.
        if (race != nullptr && !(uint32_t(race->m_Flags) & 1u)) {
            Races().push_back(race->m_ID);
        }
    }
}

void CCharacterCreation::Shutdown() {
    if (m_character != nullptr) {
        CCharacterComponent::FreeComponent(m_character);
        // With the pointer cleared, a second call frees nothing, and Race() and Sex() fall back on
        // the last design.
        m_character = nullptr;
    }
    m_charCustomizeFrame = nullptr;
}

int32_t CCharacterCreation::Race() { return m_character != nullptr ? m_character->Data().race : m_designRace; }
int32_t CCharacterCreation::Sex() { return m_character != nullptr ? m_character->Data().sex : m_designSex; }
uint32_t CCharacterCreation::RaceCount() { return uint32_t(Races().size()); }
uint32_t CCharacterCreation::ClassCount() { return uint32_t(Classes().size()); }

void CCharacterCreation::SetCharCustomizeModel(const char* file) {
    // Nothing can be loaded before a script has named the frame. The file name also comes from a
    // script, so it must pass the file name check.
    if (m_charCustomizeFrame == nullptr || file == nullptr || file[0] == '\0' || !FrameXML_SafeFileName(file)) {
        return;
    }
    static const char* const kAttachments[2] = {"CharacterAttachment", "PetAttachment"};
    // The 2 after kAttachments is the length of that array; both must change together.
    const CModelCreate create = {4, nullptr, 0, kAttachments, 2, nullptr, 0};
    m_charCustomizeFrame->SetModel(file, &create, nullptr);
    // The new scene model holds no character yet, so the present one is linked again. With none
    // designed this does nothing, hence the result is ignored.
    LinkIntoScene();
}

void CCharacterCreation::GetRandomData(ComponentData& data) {
    data.sex = int32_t(Random(2));
    // Race and sex come before the looks, whose ranges depend on them. An empty list gives race 0,
    // since there is nothing to index.
    data.race = Races().empty() ? 0 : Races()[Random(uint32_t(Races().size()))];
    GetRandomVariations(data);
}

void CCharacterCreation::ResetCharCustomizeInfo() {
    HMODEL__* scene = FrameModel();
    // Without a scene whose link can be cleared, the design stays entirely as it was.
    if (scene == nullptr || !ModelClearLink(scene, 0)) {
        return;
    }
    ComponentData data;
    GetRandomData(data);
    // Set before the build, because Dress picks the outfit by this class.
    m_selectedClassID = 1;
    // The character is built but not linked here; loading a background afterwards links it.
    CreateComponent(data, false);
    // The race was drawn by ID, so its position is searched for: with races 1, 2 and 5, race 5
    // gives index 2. A race not in the list leaves -1.
    m_raceIndex = -1;
    for (size_t i = 0; i < Races().size(); ++i) {
        if (Races()[i] == Race()) {
            m_raceIndex = int32_t(i);
            break;
        }
    }
}

/// Builds the designed character from the record; false when no model
/// could be made.
bool CCharacterCreation::CreateComponent(ComponentData& data, bool link) {
    // Noted before any step can fail, so Race() and Sex() still have an answer if no character
    // results.
    m_designRace = data.race;
    m_designSex = data.sex;
    // The classes follow the race at once; indices a script held for the former race no longer
    // apply.
    CalcClasses(data.race);
    const CreatureModelDataRec* model = Player_C_GetModelName(data.race, data.sex);
    if (model == nullptr || model->m_ModelName == nullptr || model->m_ModelName[0] == '\0') {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("Error, model name for player race %d and sex %d not found!", int(data.race),
                            int(data.sex));
        return false;
    }
    if (m_character != nullptr) {
        CCharacterComponent::FreeComponent(m_character);
        m_character = nullptr;
    }
    data.hModel = ObjectModelCreate(model->m_ModelName, 25, 0x100800);
    // The old character is gone by now, so failure leaves m_character null, and the methods that
    // need a character must test for that.
    if (data.hModel == nullptr) {
        return false;
    }
    ModelSetSequence(data.hModel, 0, 0);
    m_character = CCharacterComponent::AllocComponent();
    m_character->Init(&data);
    // Only after Init, as dressing reads the component's record and model.
    Dress();
    // When linking was asked for, false may also mean that the character exists but has no scene
    // to stand in.
    return !link || LinkIntoScene();
}

void CCharacterCreation::CalcClasses(int32_t race) {
    Classes().clear();
    for (int32_t i = 0; i < g_charBaseInfoDB.GetNumRecords(); ++i) {
        const CharBaseInfoRec* rec = g_charBaseInfoDB.GetRecordByIndex(i);
        if (rec != nullptr && int32_t(rec->m_RaceID) == race) {
            // Each row pairs one race with one class, and row order becomes the script's class
            // index. A missing class record is stored as null, which keeps the later positions
            // unchanged.
            Classes().push_back(g_chrClassesDB.GetRecord(rec->m_ClassID));
        }
    }
}

// Takes everything off, then puts on the start outfit for race, class and sex. It works on the
// standing component, so a change of class needs no new model.
void CCharacterCreation::Dress() {
    if (m_character == nullptr) {
        return;
    }
    HMODEL__* model = m_character->Model();
    for (int32_t slot = 0; slot < NUM_ITEM_SLOTS; ++slot) {
        m_character->RemoveItem(ITEM_SLOT(slot));
    }
    // Hand items hang on the model itself, outside the item slots, so the loop above does not
    // reach them.
    CCharacterComponent::RemoveHandItem(model, 15, 0, false);
    CCharacterComponent::RemoveHandItem(model, 16, 0, false);
    CCharacterComponent::RemoveHandItem(model, 16, 0, true);
    const ComponentData& data = m_character->Data();
    for (int32_t i = 0; i < g_charStartOutfitDB.GetNumRecords(); ++i) {
        const CharStartOutfitRec* outfit = g_charStartOutfitDB.GetRecordByIndex(i);
        // The first record that matches all three wins, and the return below ends the search. With
        // no match the character stays bare.
        if (outfit == nullptr || outfit->m_RaceID != data.race || outfit->m_ClassID != m_selectedClassID ||
            outfit->m_SexID != data.sex) {
            continue;
        }
        // Each entry goes on by its inventory type; the body's item slots
        // have none for the hands, so the start weapons are not shown here.
        for (int32_t e = 0; e < 12; ++e) {
            // Entries of 0 or less hold no item.
            if (outfit->m_DisplayItemID[e] > 0) {
                m_character->AddItemByType(outfit->m_InventoryType[e], outfit->m_DisplayItemID[e]);
            }
        }
        return;
    }
}

void CCharacterCreation::SetSelectedRace(uint32_t index) {
    // Choosing the present race again is ignored, which keeps the looks from being drawn anew.
    if (index >= Races().size() || int32_t(index) == m_raceIndex) {
        return;
    }
    m_raceIndex = int32_t(index);
    // The sex carries over and has to be read now, while the old character still exists;
    // CreateComponent frees it.
    ComponentData data = FreshRecord(Races()[index], Sex());
    GetRandomVariations(data);
    if (!Classes().empty() && Classes()[0] != nullptr && m_selectedClassID != Classes()[0]->m_ID) {
        m_selectedClassID = Classes()[0]->m_ID;
    }
    CreateComponent(data, true);
}

// Race and class stay, so m_raceIndex remains right. The looks are drawn again, because their
// counts differ by sex.
void CCharacterCreation::SetSelectedSex(uint32_t sex) {
    if (sex > 1 || int32_t(sex) == Sex()) {
        return;
    }
    ComponentData data = FreshRecord(Race(), int32_t(sex));
    GetRandomVariations(data);
    CreateComponent(data, true);
}

// Takes the script's index unshifted, unlike the race and sex setters: 1 means Classes()[0].
void CCharacterCreation::SetSelectedClass(int32_t index) {
    if (index < 1 || uint32_t(index) > Classes().size()) {
        return;
    }
    const ChrClassesRec* rec = Classes()[size_t(index - 1)];
    if (rec == nullptr || rec->m_ID == m_selectedClassID) {
        return;
    }
    m_selectedClassID = rec->m_ID;
    // Only the clothes depend on the class, so looks and model are kept.
    Dress();
}

void CCharacterCreation::CycleCharCustomization(CHAR_CUSTOMIZATION_TYPE kind, int32_t delta) {
    // The range test on kind also guards the index into the five-entry array below.
    if (delta == 0 || kind < CHAR_CUSTOMIZE_SKIN || kind >= NUM_CHAR_CUSTOMIZATION_TYPES || m_character == nullptr) {
        return;
    }
    const ComponentData& data = m_character->Data();
    int32_t n = Choices(kind, data.race, data.sex, data.hairStyle);
    // In the order of the kinds. The values are copied before a setter changes the record they
    // come from.
    const int32_t current[5] = {data.skinColor, data.face, data.hairStyle, data.hairColor, data.facialHair};
    // A delta of any size is added once; past either end the value wraps
    // to the other.
    const int64_t sum = int64_t(current[kind]) + int64_t(delta);
    // With 9 choices, 2 + 3 gives 5, 8 + 3 = 11 gives 0, and 0 - 1 gives 8. A step past the end
    // lands on the first choice and does not carry the rest over. The sum has 64 bits, so a huge
    // delta cannot overflow it.
    int32_t value = int32_t(sum);
    if (sum < 0) {
        value = n - 1;
    } else if (sum >= n) {
        value = 0;
    }
    switch (kind) {
        case CHAR_CUSTOMIZE_SKIN: m_character->SetSkinColor(value, true); break;
        case CHAR_CUSTOMIZE_FACE: m_character->SetFace(value, true); break;
        case CHAR_CUSTOMIZE_HAIR_STYLE: m_character->SetHairStyle(value); break;
        case CHAR_CUSTOMIZE_HAIR_COLOR: m_character->SetHairColor(value, true); break;
        default: m_character->SetBeardStyle(value, true); break;
    }
}

void CCharacterCreation::RandomizeCharCustomization() {
    if (m_character == nullptr) {
        return;
    }
    // A scratch record that only carries the drawn looks to the setters. Race and sex do not
    // change, so the same model serves.
    ComponentData data = FreshRecord(Race(), Sex());
    GetRandomVariations(data);
    m_character->SetSkinColor(data.skinColor, false);
    m_character->SetHairColor(data.hairColor, false);
    m_character->SetHairStyle(data.hairStyle);
    m_character->SetFace(data.face, false);
    m_character->SetBeardStyle(data.facialHair, false);
    Dress();
}

/// Checks the name by the name rules, then asks for the character.
void CCharacterCreation::CreateCharacter(const char* name) {
    // A code of 63 is the only one that lets the request through; a missing name gets 55 without
    // reaching the validator.
    int code = name == nullptr ? 55 : ClientServices_CharacterValidateName(name);
    if (code != 63) {
        // The service, its token or the text may each be missing. Every gap ends in empty text, so
        // the dialog still opens.
        const char* token = GlueServices().getErrorToken != nullptr ? GlueServices().getErrorToken(code) : nullptr;
        const char* text = token != nullptr ? FrameScript_GetText(token, -1, FRAMESCRIPT_GENDER_NONE) : "";
        GlueSignalEvent(GLUE_OPEN_STATUS_DIALOG, "%s%s", "OKAY", text != nullptr ? text : "");
        return;
    }
    // Zeroed, so the looks stay 0 when no character stands.
    CHARACTER_CREATE_INFO info = {};
    QStrCopy(info.name, name, sizeof info.name);
    const ComponentData* data = m_character != nullptr ? &m_character->Data() : nullptr;
    // Each of these fields is one byte in the request, so IDs and choices must lie within 0 to
    // 255.
    info.race = uint8_t(Race());
    info.classId = uint8_t(m_selectedClassID);
    info.sex = uint8_t(Sex());
    if (data != nullptr) {
        info.skin = uint8_t(data->skinColor);
        info.face = uint8_t(data->face);
        info.hairStyle = uint8_t(data->hairStyle);
        info.hairColor = uint8_t(data->hairColor);
        info.facialHair = uint8_t(data->facialHair);
    }
    // The request lives on this stack frame, so its address is good only during the call.
    CGlueMgr::CreateCharacter(&info);
}

void CharacterCreateRegisterScriptFunctions() {
    // Without a script context there is nothing to register with; this must be called again once
    // one exists.
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_RegisterFunction(row.name, row.method);
    }
}

void CharacterCreateUnregisterScriptFunctions() {
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_UnregisterFunction(row.name);
    }
}
