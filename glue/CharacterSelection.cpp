// The character-selection screen's state: the account's characters on the
// realm as the world server last listed them, the selected one, and the
// model frame that shows it; and its eight script functions.

#include <lua.hpp>

#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "glue/GlueMgr.h"
#include "math/Math.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

// Holds the account's character list and shows the selected character, with its pet, in a model
// frame. A request empties the list and the stand; when the reply is in, UpdateCharacterList
// refills the list through a callback, picks a character and has ShowCharacter build it. Models
// are made only when a character is first shown and are kept in its entry until the list is
// cleared. RenderPrep then drives the idle fidgets of a fully rested character, with the
// animation's end handler setting the time of the next. List indices start at 0, those seen by
// scripts at 1.
int32_t CCharacterSelection::m_selectionIndex = 0;
// Named by script and not owned; until it is set, characters are built but linked nowhere.
CSimpleModel* CCharacterSelection::m_modelFrame = nullptr;
// Record IDs found by InitExhaustionAnims, to be compared with a character's rest state. Both are
// 0 when nothing was found.
int32_t CCharacterSelection::m_mostRested = 0;
int32_t CCharacterSelection::m_mostExhausted = 0;
// One model shared by the characters that need it; made in Initialize and closed in Shutdown.
HMODEL__* CCharacterSelection::m_sleepModel = nullptr;
// Entries hold raw pointers to their component and pet model, so they must go through
// DestroyEntry; clearing the vector alone would leak both.
std::vector<CharacterSelectionDisplay> CCharacterSelection::m_characterList;

namespace {

constexpr const char* kRegistryKey = "Vaelmoor\\Client";

std::vector<CharacterSelectionDisplay>& List() { return CCharacterSelection::m_characterList; }

constexpr const char* kSleepModel = "Spells\\Sleep_State_Head.mdx";
// The 6 also appears as the remainder in UpdateRestStateFeedback, and each number needs the end
// handler that ShowCharacter sets.
const uint32_t kFidgets[6] = {67, 70, 82, 74, 66, 68};

// The next idle fidget of a fully rested character, in milliseconds; -1
// when none is due.
int64_t s_nextFidget = -1;
NVeltrax::CRndSeed s_fidgetSeed(0);

// Hidden while a fidget plays and shown again when it ends or the character is shown anew.
void ShowLinks(HMODEL__* model, int show) {
    CCharacterComponent::ShowLink(model, 1, show);
    CCharacterComponent::ShowLink(model, 2, show);
    CCharacterComponent::ShowLink(model, 0, show);
}

// A fidget has ended: stand, and the next one in 6 to 9 seconds.
int TorsoAnimEndHandler(uint32_t, void*) {
    // Acts on whoever is selected now, not on the model that finished. The selection may have
    // changed or the list been emptied meanwhile, hence the tests.
    CharacterSelectionDisplay* entry = CCharacterSelection::Entry(CCharacterSelection::m_selectionIndex);
    if (entry != nullptr && entry->component != nullptr && entry->component->Model() != nullptr) {
        HMODEL__* model = entry->component->Model();
        ShowLinks(model, 1);
        ModelSetSequence(model, 0, 0);
        // A remainder of 1500 puts the next fidget 7.5 seconds ahead.
        s_nextFidget = int64_t(OsGetAsyncTimeMsPrecise()) + 6000 + int64_t(s_fidgetSeed.Next() % 3000);
    }
    return 1;
}

void ApplyTabard(CCharacterComponent* component, const int32_t values[GUILD_TABARD_VALUES]) {
    component->ApplyGuildColor(values[0], values[1], values[2], values[3], values[4]);
}

// A guild record has arrived: every listed character of that guild that
// stands dressed takes its tabard.
void GuildCallback(int32_t guildId, const uint64_t&, void*, bool found) {
    // No guild, or a record that was not found, leaves the characters as they are.
    if (guildId == 0 || !found) {
        return;
    }
    for (uint32_t i = 0; i < CCharacterSelection::Count(); ++i) {
        CharacterSelectionDisplay* entry = CCharacterSelection::Entry(int32_t(i));
        int32_t values[GUILD_TABARD_VALUES];
        // The list may have been rebuilt since the request, so entries are matched by guild ID.
        // One without a component is passed over; it asks for its tabard when it is dressed. No
        // callback is given here, as the record has just arrived.
        if (entry->component != nullptr && int32_t(entry->info.guild) == guildId &&
            GuildGetGuildTabard(entry->info.guid, guildId, nullptr, values)) {
            ApplyTabard(entry->component, values);
        }
    }
}

void UpdateRestStateFeedback(HMODEL__* model, int32_t rest) {
    int64_t now = int64_t(OsGetAsyncTimeMsPrecise());
    // Three things hold a fidget back: none is scheduled, its time has not come, or the character
    // is not fully rested.
    if (s_nextFidget < 0 || now < s_nextFidget || rest != CCharacterSelection::m_mostRested) {
        return;
    }
    uint32_t fidget = kFidgets[s_fidgetSeed.Next() % 6];
    if (!ModelSetRandomSequenceFidget(model, fidget, 0)) {
        ModelSetSequence(model, 0, 0);
        // A fidget that did not start has no end to report, so the next try, 6 seconds on, must be
        // set here.
        s_nextFidget = now + 6000;
        return;
    }
    // Nothing is due while this one plays, which keeps a second from cutting in;
    // TorsoAnimEndHandler sets the next time.
    s_nextFidget = -1;
    ShowLinks(model, 0);
}

// Frees the models but leaves the entry in the list. Cleared pointers make a second call harmless.
void DestroyEntry(CharacterSelectionDisplay& entry) {
    if (entry.component != nullptr) {
        CCharacterComponent::FreeComponent(entry.component);
        entry.component = nullptr;
    }
    if (entry.petModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(entry.petModel));
        entry.petModel = nullptr;
    }
}

// Clears one attachment link of the model frame's model.
void ClearLink(uint32_t link) {
    CSimpleModel* frame = CCharacterSelection::m_modelFrame;
    // Without a frame, or a model in it, there is no link to clear.
    if (frame == nullptr) {
        return;
    }
    if (HMODEL__* model = frame->GetModel()) {
        ModelClearLink(model, link);
    }
}

// The 1-based index of the first argument, or a usage error.
int32_t IndexArg(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    // An index whose 0-based value an int cannot hold is outside the list.
    int64_t index = 0;
    if (!FrameScript_ToInteger(lua_tonumber(L, 1), INT32_MIN + 2, INT32_MAX, &index)) {
        return -1;
    }
    // Script index 1 becomes 0, and 0 becomes -1, for which Entry() returns null.
    return int32_t(index) - 1;
}

int Script_SetCharSelectModelFrame(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCharSelectModelFrame(\"frameName\")");
    }
    CSimpleFrame* frame = SimpleFrameRegistryGetEntry(lua_tostring(L, 1), 0);
    // A name that is unknown or belongs to another kind of frame leaves the earlier frame in
    // place.
    if (auto* model = dynamic_cast<CSimpleModel*>(frame)) {
        CCharacterSelection::m_modelFrame = model;
    }
    return 0;
}

int Script_SetCharSelectBackground(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SetCharSelectBackground(\"filename\")");
    }
    const char* file = lua_tostring(L, 1);
    CSimpleModel* frame = CCharacterSelection::m_modelFrame;
    // An empty name, or one that fails the file name check, keeps the present background.
    if (frame != nullptr && file[0] != '\0' && FrameXML_SafeFileName(file)) {
        static const char* const kAttachments[2] = {"CharacterAttachment", "PetAttachment"};
        const CModelCreate create = {4, nullptr, 0, kAttachments, 2, nullptr, 0};
        // Only the background is set; a character enters the new scene with the next
        // ShowCharacter.
        frame->SetModel(file, &create, nullptr);
    }
    return 0;
}

// Only sends the request; the script hears of the result through the list update event.
int Script_GetCharacterListUpdate(lua_State*) {
    CCharacterSelection::OnGetCharacterList();
    return 0;
}

int Script_GetNumCharacters(lua_State* L) {
    lua_pushnumber(L, CCharacterSelection::Count());
    return 1;
}

int Script_GetCharacterInfo(lua_State* L) {
    CharacterSelectionDisplay* entry = CCharacterSelection::Entry(IndexArg(L, "Usage: GetCharacterInfo(index)"));
    // The same six results as for a real character, so a script can assign them without a test.
    // Level 0 marks the gap, since a listed character has at least level 1.
    if (entry == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnil(L);
        return 6;
    }
    const CHARACTER_INFO& info = entry->info;
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(info.race);
    const ChrClassesRec* chrClass = g_chrClassesDB.GetRecord(info.classId);
    const AreaTableRec* area = g_areaTableDB.GetRecord(int32_t(info.zone));
    lua_pushstring(L, info.name);
    // Names without a record become empty text, while an unknown zone below is nil, so a script
    // can tell it apart.
    lua_pushstring(L, race != nullptr && race->m_DisplayName.Get() ? race->m_DisplayName.Get() : "");
    lua_pushstring(L, chrClass != nullptr && chrClass->m_DisplayName.Get() ? chrClass->m_DisplayName.Get() : "");
    lua_pushnumber(L, info.level);
    if (area != nullptr && area->m_AreaName.Get() != nullptr) {
        lua_pushstring(L, area->m_AreaName.Get());
    } else {
        lua_pushnil(L);
    }
    lua_pushstring(L, race != nullptr && race->m_ClientFileString ? race->m_ClientFileString : "");
    return 6;
}

int Script_SelectCharacter(lua_State* L) {
    // An index outside the list selects the first character instead of failing.
    CCharacterSelection::SelectCharacter(IndexArg(L, "Usage: SelectCharacter(index)"));
    return 0;
}

int Script_DeleteCharacter(lua_State* L) {
    CharacterSelectionDisplay* entry = CCharacterSelection::Entry(IndexArg(L, "Usage: DeleteCharacter(index)"));
    if (entry != nullptr) {
        // Identified by GUID, as positions may change. The list itself is not touched here.
        CGlueMgr::DeleteCharacter(entry->info.guid);
    }
    return 0;
}

int Script_UpdateSelectionCustomizationScene(lua_State*) {
    CCharacterSelection::RenderPrep();
    return 0;
}

const FrameScript_Method kFunctions[] = {
    {"SetCharSelectModelFrame", Script_SetCharSelectModelFrame},
    {"SetCharSelectBackground", Script_SetCharSelectBackground},
    {"GetCharacterListUpdate", Script_GetCharacterListUpdate},
    {"GetNumCharacters", Script_GetNumCharacters},
    {"GetCharacterInfo", Script_GetCharacterInfo},
    {"SelectCharacter", Script_SelectCharacter},
    {"DeleteCharacter", Script_DeleteCharacter},
    {"UpdateSelectionCustomizationScene", Script_UpdateSelectionCustomizationScene},
};

}  // namespace

void CCharacterSelection::Initialize() {
    m_modelFrame = nullptr;
    // Reads the exhaustion table, which must be loaded by now.
    InitExhaustionAnims();
    s_fidgetSeed.SetSeed(OsGetAsyncTimeMsPrecise());
    m_sleepModel = ModelCreate(kSleepModel, nullptr, nullptr);
}

void CCharacterSelection::Shutdown() {
    // The characters go first, since the sleep model may still be linked to one of them.
    ClearList();
    m_modelFrame = nullptr;
    // Nobody is left to fidget, so the schedule is dropped as well.
    s_nextFidget = -1;
    if (m_sleepModel != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_sleepModel));
        m_sleepModel = nullptr;
    }
}

/// The most rested and most exhausted rest states: the largest and the
/// smallest experience factor, the record nearest the end winning ties.
void CCharacterSelection::InitExhaustionAnims() {
    m_mostRested = 0;
    m_mostExhausted = 0;
    int32_t count = g_exhaustionDB.GetNumRecords();
    // A table of more than 32 records is not searched, and both states stay 0.
    if (count > 32) {
        return;
    }
    float best = 0.0f;
    float worst = 1000000.0f;
    // Walking from the end with strict comparisons lets the later record win: with factors 2.0,
    // 1.0 and 2.0, the third is the most rested and the second the most exhausted.
    for (int32_t i = count - 1; i >= 0; --i) {
        const ExhaustionRec* rec = g_exhaustionDB.GetRecordByIndex(i);
        if (rec == nullptr) {
            continue;
        }
        if (rec->m_XPMultiplier > best) {
            best = rec->m_XPMultiplier;
            m_mostRested = rec->m_ID;
        }
        if (rec->m_XPMultiplier < worst) {
            worst = rec->m_XPMultiplier;
            m_mostExhausted = rec->m_ID;
        }
    }
}

// A pet's size grows evenly with its level between the family's two bounds, but never falls below
// its display scale. From 0.5 at level 10 to 1.0 at level 60, level 35 gives 25 / 50 of the way,
// 0.75; a display scale of 0.9 would win over that.
float CharacterSelectionPetScale(float displayScale, float minScale, int32_t minLevel, float maxScale, int32_t maxLevel,
                                 uint32_t level) {
    float family = minScale;
    // Equal or reversed level bounds would divide by zero or run backwards, so the smallest scale
    // stands.
    if (maxLevel > minLevel) {
        int64_t steps = int64_t(level) - minLevel;
        // Levels outside the bounds take the nearest end: level 70 counts as 60 in the example.
        steps = steps < 0 ? 0 : (steps > maxLevel - minLevel ? maxLevel - minLevel : steps);
        family = minScale + float(steps) / float(maxLevel - minLevel) * (maxScale - minScale);
    }
    return family > displayScale ? family : displayScale;
}

void CCharacterSelection::ClearList() {
    for (CharacterSelectionDisplay& entry : List()) {
        DestroyEntry(entry);
    }
    List().clear();
}

uint32_t CCharacterSelection::Count() { return uint32_t(List().size()); }

// The pointer leads into the vector, so it is good only until an entry is added or the list is
// cleared.
CharacterSelectionDisplay* CCharacterSelection::Entry(int32_t index) {
    if (index < 0 || uint32_t(index) >= List().size()) {
        return nullptr;
    }
    return &List()[size_t(index)];
}

void CCharacterSelection::OnGetCharacterList() {
    // The old list goes before the request is sent, so the screen shows no character until the
    // reply is in.
    ClearList();
    ClearCharacterModel();
    ClearPetModel();
    CGlueMgr::GetCharacterList();
}

/// The list has arrived: rebuild it and select the character that last
/// entered the world from this account.
void CCharacterSelection::UpdateCharacterList() {
    // The callback only appends, so a list that is not emptied would hold each character twice.
    ClearList();
    if (GlueServices().enumerateCharacters != nullptr) {
        // The list is read right after this call, so the enumeration has to run its callbacks
        // before it returns.
        GlueServices().enumerateCharacters(EnumerateCharactersCallback, nullptr);
    }
    int32_t index = 0;
    if (!List().empty()) {
        char last[65] = {};
        QRegLoadString(kRegistryKey, "LastAccount", 0, last, sizeof last);
        // The stored position counts only for the account that wrote it; the names are compared
        // without regard to case.
        if (QStrCmpI(last, CGlueMgr::m_accountName) == 0) {
            uint32_t value = 0;
            QRegLoadValue(kRegistryKey, "LastCharacter", 0, &value);
            int32_t stored = int32_t(value);
            // The list may have shrunk since: a stored 4 with three characters falls back to 0.
            index = stored < 0 || uint32_t(stored) >= List().size() ? 0 : stored;
        }
        m_selectionIndex = index;
        ShowCharacter();
        GlueSignalEvent(GLUE_UPDATE_SELECTED_CHARACTER, "%d", index + 1);
    } else {
        m_selectionIndex = 0;
        // Finds no entry and returns before it clears anything, which is why both links are
        // cleared below.
        ShowCharacter();
        GlueSignalEvent(GLUE_UPDATE_SELECTED_CHARACTER, "%d", 1);
        ClearCharacterModel();
        ClearPetModel();
    }
    // Sent last, when list and selection agree, so a script that reads both sees matching values.
    GlueSignalEvent(GLUE_CHARACTER_LIST_UPDATE);
}

/// One character of the list; the list never holds more than a realm
/// allows, so further characters are dropped.
void CCharacterSelection::EnumerateCharactersCallback(const CHARACTER_INFO* info, void* /*param*/) {
    if (info == nullptr || List().size() >= MAX_CHARACTERS_PER_REALM) {
        return;
    }
    CharacterSelectionDisplay entry;
    entry.info = *info;
    // The terminator is forced, because the name is later handed to Lua as a C string.
    entry.info.name[sizeof entry.info.name - 1] = '\0';
    // Raised to 1, so level 0 can stand for no character in GetCharacterInfo.
    if (entry.info.level == 0) {
        entry.info.level = 1;
    }
    List().push_back(entry);
}

void CCharacterSelection::SelectCharacter(int32_t index) {
    // Falls back to 0 even for an empty list; ShowCharacter then finds no entry and shows nothing.
    m_selectionIndex = index >= 0 && uint32_t(index) < List().size() ? index : 0;
    ShowCharacter();
    GlueSignalEvent(GLUE_UPDATE_SELECTED_CHARACTER, "%d", m_selectionIndex + 1);
}

/// Builds the stand's scene for the selected character: its appearance,
/// its pose by rest state, its equipment while it is to be dressed, its pet.
void CCharacterSelection::ShowCharacter() {
    CharacterSelectionDisplay* entry = Entry(m_selectionIndex);
    if (entry == nullptr) {
        return;
    }
    // Both links are emptied before anything is built, so a failure below leaves an empty stand
    // and not the former character.
    ClearCharacterModel();
    ClearPetModel();
    const CHARACTER_INFO& info = entry->info;
    int32_t rest = info.state;
    bool restArea = (info.flags & 2) != 0;
    // Built on the first showing only; selecting the character again reuses the component.
    if (entry->component == nullptr) {
        // A race and sex without a model stand empty.
        const CreatureModelDataRec* model = Player_C_GetModelName(info.race, info.sex);
        if (model == nullptr || model->m_ModelName == nullptr || model->m_ModelName[0] == '\0') {
            return;
        }
        ComponentData data;
        data.race = info.race;
        data.sex = info.sex;
        data.skinColor = info.skin;
        data.face = info.face;
        data.hairStyle = info.hairStyle;
        data.hairColor = info.hairColor;
        data.facialHair = info.facialHair;
        data.hModel = ObjectModelCreate(model->m_ModelName, 25, 0x100800);
        if (data.hModel == nullptr) {
            return;
        }
        entry->component = CCharacterComponent::AllocComponent();
        entry->component->Init(&data);
        if (rest == m_mostRested) {
            for (uint32_t fidget : kFidgets) {
                // Each fidget reports its end, and without that no further one would be scheduled.
                ModelSetSeqFinishedHandler(entry->component->Model(), fidget, TorsoAnimEndHandler, nullptr);
            }
        } else if (restArea && m_sleepModel != nullptr) {
            // Only for a character in a rest area that is not fully rested, the same case that
            // takes pose 14 below.
            ModelAddLink(entry->component->Model(), 20, m_sleepModel, 1.0f);
            ModelSetSequence(m_sleepModel, 0, 0);
        }
    }
    HMODEL__* character = entry->component->Model();
    // In a rest area the fully rested stand in pose 0 and the others take 14; elsewhere the most
    // exhausted take 97 and the rest 0.
    uint32_t pose = restArea ? (rest == m_mostRested ? 0u : 14u) : (rest == m_mostExhausted ? 97u : 0u);
    ModelSetSequence(character, pose, 4);
    if (rest == m_mostRested) {
        // The first fidget is due half a second after the character appears.
        s_nextFidget = int64_t(OsGetAsyncTimeMsPrecise()) + 500;
    }
    // Equipment stays on the component, so it is put on once and not at each showing.
    if (entry->dressPending) {
        for (int32_t slot = 0; slot < NUM_DRESSED_SLOTS; ++slot) {
            int32_t display = int32_t(info.itemDisplay[slot]);
            // Empty slots and the ranged slot show nothing.
            if (display == 0 || slot == INVSLOT_RANGED) {
                continue;
            }
            if (slot == INVSLOT_MAINHAND || slot == INVSLOT_OFFHAND) {
                // Hands hold items only in pose 0; in the other poses the record stays null and
                // nothing is added.
                const ItemDisplayInfoRec* rec = pose == 0 ? g_itemDisplayInfoDB.GetRecord(display) : nullptr;
                if (rec != nullptr) {
                    CCharacterComponent::AddHandItem(character, rec, slot, 0, false, info.inventoryType[slot] == 14,
                                                     false);
                }
            } else {
                entry->component->AddItemBySlot(INVENTORY_SLOTS(slot), display);
            }
            int32_t values[GUILD_TABARD_VALUES];
            if (slot == INVSLOT_TABARD && info.guild != 0 &&
                GuildGetGuildTabard(info.guid, int32_t(info.guild), GuildCallback, values)) {
                ApplyTabard(entry->component, values);
            }
        }
        entry->dressPending = 0;
    }
    // A fidget may have hidden the links when this character was last shown.
    ShowLinks(character, 1);
    float petScale = 1.0f;
    const CreatureDisplayInfoRec* petDisplay =
        info.petDisplay != 0 ? g_creatureDisplayInfoDB.GetRecord(int32_t(info.petDisplay)) : nullptr;
    const CreatureModelDataRec* petModel =
        petDisplay != nullptr ? g_creatureModelDataDB.GetRecord(petDisplay->m_ModelID) : nullptr;
    if (petModel != nullptr && petModel->m_ModelName != nullptr) {
        if (entry->petModel != nullptr) {
            // The pet's model is made anew at each showing, so the earlier one is closed first.
            HandleClose(reinterpret_cast<HOBJECT__*>(entry->petModel));
        }
        entry->petModel = ObjectModelCreate(petModel->m_ModelName, 9, 0x100800);
        // Both records scale the pet: 1.5 and 0.5 give 0.75, which its family may still raise.
        petScale = petDisplay->m_CreatureModelScale * petModel->m_ModelScale;
        if (const CreatureFamilyRec* family = g_creatureFamilyDB.GetRecord(int32_t(info.petFamily))) {
            petScale = CharacterSelectionPetScale(petScale, family->m_MinScale, family->m_MinScaleLevel,
                                                  family->m_MaxScale, family->m_MaxScaleLevel, info.petLevel);
        }
    }
    HMODEL__* scene = m_modelFrame != nullptr ? m_modelFrame->GetModel() : nullptr;
    // Without a scene the models stay in the entry, ready for a later showing.
    if (scene != nullptr) {
        ModelAddLink(scene, 0, character, 1.0f);
        // Making the pet's model may have failed; the character then stands alone.
        if (entry->petModel != nullptr && petModel != nullptr) {
            ModelAddLink(scene, 1, entry->petModel, petScale);
            ModelSetSequence(entry->petModel, 0, 4);
            CCharacterComponent::ReplaceMonsterSkin(entry->petModel, petDisplay, petModel);
        }
    }
}

void CCharacterSelection::RenderPrep() {
    CharacterSelectionDisplay* entry = Entry(m_selectionIndex);
    if (entry == nullptr || entry->component == nullptr) {
        return;
    }
    entry->component->RenderPrep(1);
    // Fidgets advance only through this call, so a scene that is not prepared starts none.
    if (entry->component->Model() != nullptr && entry->info.state == m_mostRested) {
        UpdateRestStateFeedback(entry->component->Model(), entry->info.state);
    }
}

// Link 0 carries the character and link 1 the pet, as ShowCharacter places them.
void CCharacterSelection::ClearCharacterModel() { ClearLink(0); }

void CCharacterSelection::ClearPetModel() { ClearLink(1); }

void CharSelectRegisterScriptFunctions() {
    // Nothing is registered without a script context, so this has to run after one is made.
    if (!FrameScript_HasContext()) {
        return;
    }
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_RegisterFunction(row.name, row.method);
    }
}

void CharSelectUnregisterScriptFunctions() {
    if (!FrameScript_HasContext()) {
        return;
    }
    // Walks the table used for registering, so each name added there is removed again.
    for (const FrameScript_Method& row : kFunctions) {
        FrameScript_UnregisterFunction(row.name);
    }
}
