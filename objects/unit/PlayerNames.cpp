// Names above heads: the name records hooked into the units' models, their
// text lines and colour, their floating world texts, the show masks and the
// per-frame steps.

#include "objects/unit/PlayerNames.h"

#include <cmath>

#include "base/Error.h"
#include "base/String.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

const char kDefaultFont[] = "Fonts\\DejaVuSans.ttf";
constexpr uint32_t kNameBufferBytes = 260;

// The show masks' variables: the player mask's bits 0 to 3, then the unit
// mask's. Entry 3 has no variable.
struct CVARINFO {
    const char* name;
    const char* help;
};
const CVARINFO s_cvarInfo[8] = {
    {"UnitNamePlayerName", "Toggles showing your name in worldname"},
    {"UnitNamePlayerGuild", "Toggles showing your guild in worldname"},
    {"UnitNamePlayerTitle", "Toggles showing your title in worldname"},
    {nullptr, nullptr},
    {"UnitNameUnitName", "Toggles showing units' names in worldname"},
    {"UnitNameUnitGuild", "Toggles showing units' guilds in worldname"},
    {"UnitNameUnitTitle", "Toggles showing units' titles in worldname"},
    {"UnitNameUnitSummonedBy", "Toggles showing units' owners in worldname"},
};

// The built-in forms of the localised texts the names use.
struct BUILTINTEXT {
    const char* key;
    const char* text;
};
const BUILTINTEXT kBuiltinTexts[] = {
    {"UNITNAME_TITLE", "%s"},
    {"XP", "XP"},
};

struct PLAYERNAMESTATE {
    PLAYERNAMELIST records;
    uint32_t frameStamp = 0;
    CGxFont* font = nullptr;
    CVar* unitShowMode = nullptr;
    uint32_t masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    UNITNAMEIMPORTS imports;
};
PLAYERNAMESTATE s_names;

bool UnitNameShowTypeCallback(CVar*, const char*, const char* value, void* arg) {
    const uintptr_t index = reinterpret_cast<uintptr_t>(arg);
    QASSERT(index < sizeof(s_cvarInfo) / sizeof(s_cvarInfo[0]));
    uint32_t& mask = s_names.masks[index / 4];
    const uint32_t bit = 1u << (index % 4);
    const uint32_t before = mask;
    if (value != nullptr && QStrToInt(value) != 0) {
        mask |= bit;
    } else {
        mask &= ~bit;
    }
    if (mask != before) {
        for (PLAYERNAMEDESC* r = s_names.records.Head(); r != nullptr; r = s_names.records.Next(r)) {
            r->m_flags |= PLAYERNAME_REBUILD;
        }
    }
    return true;
}

/// The text block's placement: at the pivot raised by the block's height,
/// turned to face along the camera's direction.
C44Matrix BillboardMatrix(const C3Vector& at, const C3Vector& facing) {
    C3Vector f = facing;
    if (!(f.SquaredMag() > 1e-12f)) {
        f = C3Vector(1.0f, 0.0f, 0.0f);
    }
    f.Normalize();
    C3Vector r(f.y, -f.x, 0.0f);
    if (!(r.SquaredMag() > 1e-12f)) {
        r = C3Vector(1.0f, 0.0f, 0.0f);
    }
    r.Normalize();
    const C3Vector u(r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x);
    return C44Matrix(r.x, r.y, r.z, 0.0f, u.x, u.y, u.z, 0.0f, f.x, f.y, f.z, 0.0f, at.x, at.y, at.z, 1.0f);
}

bool ObjectExists(uint64_t guid) { return guid != 0 && OBJECT_PTR(guid) != nullptr; }

void ReleaseWorldText(HWORLDTEXT__*& text) {
    if (text != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(text));
        text = nullptr;
    }
}

}  // namespace

void PlayerNameAppend(char* buffer, const char* text, uint32_t size) {
    const uint32_t length = QStrLen(buffer);
    if (length + 1 < size) {
        QStrCopy(buffer + length, text, size - length);
    }
}

void PlayerNameSetImports(const UNITNAMEIMPORTS* imports) {
    s_names.imports = imports != nullptr ? *imports : UNITNAMEIMPORTS();
}

const UNITNAMEIMPORTS& PlayerNameImports() { return s_names.imports; }

const char* PlayerNameText(const char* key) {
    if (s_names.imports.getText != nullptr) {
        if (const char* text = s_names.imports.getText(key)) {
            return text;
        }
    }
    for (const BUILTINTEXT& t : kBuiltinTexts) {
        if (QStrCmp(t.key, key) == 0) {
            return t.text;
        }
    }
    return key;
}

/// The font, the name mode and the masks' variables (each mask bit follows
/// its variable from the start); floating texts follow their objects while
/// the object manager knows them.
void PlayerNameInitialize() {
    WORLDTEXTIMPORTS textImports = WorldTextImports();  // the world frame's entries stay
    textImports.objectExists = ObjectExists;
    textImports.project = s_names.imports.screenCoordinates;
    WorldTextSetImports(textImports);
    if (s_names.font != nullptr) {
        GxuFontDestroyFont(s_names.font);
    }
    const char* fontName =
        s_names.imports.getGlobal != nullptr ? s_names.imports.getGlobal("UNIT_NAME_FONT") : kDefaultFont;
    if (fontName != nullptr && fontName[0] != '\0' && g_FTLibrary != nullptr) {
        GxuFontCreateFont(fontName, 0.99f, s_names.font, 4);
    }
    s_names.unitShowMode = CVar::Lookup("UnitNameRenderMode");
    if (s_names.unitShowMode == nullptr) {
        // The game interface registers the mode; until it runs, the default
        // it gives.
        s_names.unitShowMode = CVar::Register(
            "UnitNameRenderMode",
            "sets unitname mode (0=none,1=lockedunits/lockedplayers, 2=playersalways+lockedunits, 3=all units always",
            0, "2", nullptr, CATEGORY_GAME, false, nullptr);
    }
    for (uintptr_t i = 0; i < 8; ++i) {
        if (s_cvarInfo[i].name == nullptr) {
            continue;
        }
        CVar* var = CVar::Register(s_cvarInfo[i].name, s_cvarInfo[i].help, 0, "1", UnitNameShowTypeCallback, 1, false,
                                   reinterpret_cast<void*>(i));
        UnitNameShowTypeCallback(var, nullptr, var != nullptr ? var->GetString() : "1", reinterpret_cast<void*>(i));
    }
}

void PlayerNameShutdown() {
    WorldTextSetImports({});
    // The variable goes with the console; the next start looks it up again.
    s_names.unitShowMode = nullptr;
    if (s_names.font != nullptr) {
        GxuFontDestroyFont(s_names.font);
    }
    for (PLAYERNAMEDESC* r = s_names.records.Head(); r != nullptr; r = s_names.records.Next(r)) {
        if (r->m_nameString != nullptr) {
            GxuFontDestroyString(r->m_nameString);
        }
    }
}

/// The model-space place of a name on its model: the model's pivot object
/// (22, or 23 while mounted), raised to the top of the model's bounds when it
/// lies lower; on a model without it (the stand-in box among them) the top of
/// its bounds. The name stands on the pivot and the model is drawn with depth,
/// so a pivot inside the model would let the model hide its own name.
C3Vector PlayerNamePivot(HMODEL__* model, uint32_t object) {
    C3Vector pivot;
    CAaBox extents;
    const bool bounded = ModelGetExtents(model, &extents) != 0;
    if (!ModelGetModelSpacePivot(model, object, &pivot)) {
        if (bounded) {
            pivot = C3Vector(0.5f * (extents.b.x + extents.t.x), 0.5f * (extents.b.y + extents.t.y), extents.t.z);
        }
    } else if (bounded && pivot.z < extents.t.z) {
        pivot.z = extents.t.z;
    }
    return pivot;
}

/// A name record hooked into the unit's model at its name pivot (the
/// mounted pivot while mounted); null without a model.
HPLAYERNAME__* PlayerNameCreate(CGUnit_C* unit) {
    QASSERT(unit != nullptr);
    HMODEL__* model = unit->GetCharacterModel();
    if (model == nullptr) {
        return nullptr;
    }
    auto* desc = new PLAYERNAMEDESC();
    s_names.records.LinkNode(desc, LINK_BEFORE, nullptr);
    desc->m_unitPtr = unit;
    desc->m_lastFrame = s_names.frameStamp;
    desc->m_lastUpdateMs = OsGetAsyncTimeMsPrecise();
    const C3Vector pivot = PlayerNamePivot(model, unit->GetUnitField(UNIT_FIELD_MOUNTDISPLAYID) > 0 ? 23u : 22u);
    desc->m_model = model;
    ModelCustGeosetAdd(model, pivot, PlayerNameRenderCallback, desc, &desc->m_customGeoset);
    return reinterpret_cast<HPLAYERNAME__*>(HandleCreate(desc, "HPLAYERNAME"));
}

void PlayerNameClose(HPLAYERNAME__*& handle) {
    if (handle != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(handle));
        handle = nullptr;
    }
}

PLAYERNAMEDESC::~PLAYERNAMEDESC() {
    if (m_nameString != nullptr) {
        GxuFontDestroyString(m_nameString);
    }
    if (m_model != nullptr) {
        if (m_customGeoset >= 0) {
            ModelCustGeosetRemove(m_model, m_customGeoset);
        }
        HandleClose(reinterpret_cast<HOBJECT__*>(m_model));
    }
    for (HWORLDTEXT__*& text : m_worldText) {
        ReleaseWorldText(text);
    }
}

/// One frame's draw of the name at the pivot.
void PLAYERNAMEDESC::Render(const C44Matrix& pivotMatrix) {
    QASSERT(m_unitPtr != nullptr);
    if (m_flags & PLAYERNAME_TEXTS_HIDDEN) {
        for (HWORLDTEXT__* text : m_worldText) {
            WorldTextShow(text, 1);
        }
        m_flags &= ~uint32_t(PLAYERNAME_TEXTS_HIDDEN);
    }
    m_lastFrame = s_names.frameStamp;
    const int32_t mode = PlayerNameGetUnitNameMode();
    if (mode >= 0 && mode < 4) {
        const bool show = m_unitPtr->ShouldRenderUnitName(uint32_t(mode));
        if (show != ((m_flags & PLAYERNAME_SHOWN) != 0)) {
            m_unitPtr->PlayerNameVisibilityChanged(show);
        }
        if (!show) {
            m_flags &= ~uint32_t(PLAYERNAME_SHOWN);
        } else {
            m_flags |= PLAYERNAME_SHOWN;
            if (m_flags & PLAYERNAME_RECOLOR) {
                m_flags &= ~uint32_t(PLAYERNAME_RECOLOR);
                m_unitPtr->GetSelectionHighlightColor(&m_color);
                if (m_nameString != nullptr && !(m_flags & PLAYERNAME_REBUILD)) {
                    GxuFontSetStringColor(m_nameString, m_color);
                }
            }
            if (m_flags & PLAYERNAME_REBUILD) {
                if (m_nameString != nullptr) {
                    GxuFontDestroyString(m_nameString);
                }
                m_heightOffset = 0.0f;
                char buffer[kNameBufferBytes] = {};
                const uint32_t lines =
                    m_unitPtr->UpdateUnitNameString(s_names.masks[0], s_names.masks[1], buffer, sizeof buffer);
                m_heightOffset = 0.2f * float(lines);
                if (s_names.font != nullptr && buffer[0] != '\0') {
                    GxuFontCreateString(s_names.font, buffer, 0.2f, C3Vector(0.0f, 0.0f, 0.0f), 100000.0f, 100000.0f,
                                        0.0f, m_nameString, GxVJ_Bottom, GxHJ_Center, 200, m_color, 0.0f);
                }
                m_flags &= ~uint32_t(PLAYERNAME_REBUILD);
            }
            const C3Vector at(pivotMatrix.m30, pivotMatrix.m31, pivotMatrix.m32 + m_heightOffset);
            m_textMatrix = BillboardMatrix(at, CWorldScene::camVec);
            if (m_nameString != nullptr) {
                GxuFontRender(m_nameString, m_textMatrix);
            }
        }
    }
    m_position = C3Vector(pivotMatrix.m30, pivotMatrix.m31, pivotMatrix.m32);
    UpdateWorldPos();
}

/// Advances the floating texts by the time since their last update; the
/// finished ones are released.
void PLAYERNAMEDESC::UpdateWorldPos() {
    const uint32_t now = OsGetAsyncTimeMsPrecise();
    const int32_t elapsed = int32_t(now - m_lastUpdateMs);
    const float seconds = elapsed > 0 ? float(elapsed) * 0.001f : 0.0f;
    // The pivot's place came relative to the camera: the world frame's
    // matrix puts it back in the world.
    C44Matrix matrix;
    matrix.m30 = CWorldScene::camPos.x;
    matrix.m31 = CWorldScene::camPos.y;
    matrix.m32 = CWorldScene::camPos.z;
    for (HWORLDTEXT__*& text : m_worldText) {
        if (text == nullptr) {
            continue;
        }
        WorldTextUpdate(text, seconds, matrix, &m_position);
        if (WorldTextIsTextDone(text)) {
            ReleaseWorldText(text);
        }
    }
    m_lastUpdateMs = now;
}

void PlayerNameCreateText(HPLAYERNAME__* handle, WORLDTEXTTYPE type, const char* text, const CImVector* color) {
    if (ClntObjMgrGetPlayerType() != PLAYER_NORMAL || type >= NUM_WORLDTEXTTYPES) {
        return;
    }
    PLAYERNAMEDESC* desc = PlayerNameRecord(handle);
    if (desc == nullptr) {
        return;
    }
    for (HWORLDTEXT__*& slot : desc->m_worldText) {
        if (slot == nullptr) {
            slot = WorldTextCreate(type, text, desc->m_unitPtr ? desc->m_unitPtr->GetGUID() : 0, color);
            return;
        }
    }
}

void PlayerNameTriggerNameRegenerate(HPLAYERNAME__* handle) {
    if (PLAYERNAMEDESC* desc = PlayerNameRecord(handle)) {
        desc->m_flags |= PLAYERNAME_REBUILD;
    }
}

void PlayerNameTriggerColorUpdate(HPLAYERNAME__* handle) {
    if (PLAYERNAMEDESC* desc = PlayerNameRecord(handle)) {
        desc->m_flags |= PLAYERNAME_RECOLOR;
    }
}

void PlayerNameChangeLocation(HPLAYERNAME__* handle, const C3Vector& position) {
    PLAYERNAMEDESC* desc = PlayerNameRecord(handle);
    if (desc != nullptr && desc->m_unitPtr != nullptr && desc->m_customGeoset >= 0 && desc->m_model != nullptr) {
        ModelCustGeosetMove(desc->m_model, desc->m_customGeoset, position);
    }
}

void PlayerNameUpdateWorldText(HPLAYERNAME__* handle) {
    if (PLAYERNAMEDESC* desc = PlayerNameRecord(handle)) {
        desc->UpdateWorldPos();
    }
}

void PlayerNameUpdateEarly() { ++s_names.frameStamp; }

/// Records not drawn this frame hide their texts until they are drawn again.
void PlayerNameUpdateLate() {
    for (PLAYERNAMEDESC* r = s_names.records.Head(); r != nullptr; r = s_names.records.Next(r)) {
        if (r->m_lastFrame != s_names.frameStamp && !(r->m_flags & PLAYERNAME_TEXTS_HIDDEN)) {
            for (HWORLDTEXT__* text : r->m_worldText) {
                WorldTextShow(text, 0);
            }
            r->m_flags |= PLAYERNAME_TEXTS_HIDDEN;
        }
    }
}

void PlayerNameRenderWorldText() {
    for (PLAYERNAMEDESC* r = s_names.records.Head(); r != nullptr; r = s_names.records.Next(r)) {
        for (HWORLDTEXT__* text : r->m_worldText) {
            WorldTextRender(text);
        }
    }
}

int PlayerNameGetUnitNameMode() {
    QASSERT(s_names.unitShowMode != nullptr);
    return s_names.unitShowMode != nullptr ? s_names.unitShowMode->GetInt() : 0;
}

void PlayerNameRenderCallback(HMODEL__*, const C44Matrix& pivotMatrix, void* record) {
    QASSERT(record != nullptr);
    if (record != nullptr) {
        static_cast<PLAYERNAMEDESC*>(record)->Render(pivotMatrix);
    }
}

uint32_t PlayerNamePlayerMask() { return s_names.masks[0]; }

uint32_t PlayerNameUnitMask() { return s_names.masks[1]; }

uint32_t PlayerNameFrameStamp() { return s_names.frameStamp; }

PLAYERNAMELIST& PlayerNameList() { return s_names.records; }

void PlayerNameGuildCallback(int32_t, const uint64_t& guid, void*, bool success) {
    if (!success) {
        return;
    }
    CGObject_C* object = OBJECT_PTR(guid);
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->UpdateUnitNameText();
    }
}
