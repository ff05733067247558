// The cursor model: its mode, the animations asked for on top of it, the
// icon of what it holds, and the coin icons.

#include "gameui/cursor/Cursor.h"

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "model/build/ModelMesh.h"
#include "textures/Texture.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "ui/CSimpleTop.h"

using namespace gameui;

namespace {

const char* const kCursorSequences[kCursorAnimationCount] = {
    "Point",          "Cast",          "Buy",          "Attack",
    "Interact",       "Speak",         "Inspect",      "Pickup",
    "Taxi",           "Trainer",       "Mine",         "Skin",
    "GatherHerbs",    "PickLock",      "Mail",         "UnablePoint",
    "UnableCast",     "UnableBuy",     "UnableAttack", "UnableInteract",
    "UnableSpeak",    "UnableInspect", "UnablePickup", "UnableTaxi",
    "UnableTrainer",  "UnableMine",    "UnableSkin",   "UnableGatherHerbs",
    "UnablePickLock", "UnableMail",
};

struct CURSORSTATE {
    HMODEL__* model = nullptr;
    int32_t held = CURSOR_HELD_NONE;
    int32_t mode = CURSOR_POINT;
    int32_t sequence = CURSOR_NO_SEQUENCE;
};
CURSORSTATE* g_cursor = nullptr;
int32_t s_cursorMode = 0;
int32_t s_cursorSequence = 0;
// The square that shows the held icon at the cursor's tip; made on first
// use, its texture replaced by each new icon.
HMODEL__* s_cursorModel = nullptr;
constexpr uint32_t kIconTextureSlot = 1;
constexpr uint32_t kIconAttachment = 0;
constexpr uint32_t kPathBytes = 260;

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

void Play(int32_t sequence) {
    if (g_cursor->model != nullptr) {
        ModelSetSequence(g_cursor->model, uint32_t(sequence), 0);
    }
}

// Changes the held kind with the sound a spell icon's coming or going makes.
void SetHeld(int32_t held) {
    int32_t before = g_cursor->held;
    g_cursor->held = held;
    if (before != held && (before == CURSOR_HELD_SPELL || held == CURSOR_HELD_SPELL)) {
        PlayInterfaceSound(held == CURSOR_HELD_NONE ? "INTERFACESOUND_CURSORDROPOBJECT"
                                                    : "INTERFACESOUND_CURSORGRABOBJECT");
    }
}

// An icon's path in the icon folder.
void IconPath(const char* icon, char* out, uint32_t size) {
    const char* folder = ClientDBStringLookup(3);
    if (folder == nullptr) {
        folder = "";
    }
    if (icon == nullptr) {
        icon = "";
    }
    QStrPrintf(out, size, "%s%s%s", folder, folder[0] != 0 && icon[0] != 0 ? "\\" : "", icon);
}

void Unlink() {
    if (g_cursor->model != nullptr) {
        ModelClearAllLinks(g_cursor->model);
    }
}

// Puts the texture of a path on the icon square; false when the texture
// cannot be made (the square keeps what it showed).
bool ApplyIconTexture(const char* path, bool report) {
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    // A cursor without its model or a client without a device shows no
    // icon: the cursor still holds what it holds.
    if (g_cursor->model == nullptr || g_theGxDevicePtr == nullptr) {
        return true;
    }
    CStatus status;
    HTEXTURE__* texture = TextureCreate(path, CGxTexFlags(EGxTexFilter(0), 0, 0, 0, 0, 0, 1), &status, 0);
    if (report) {
        SysMsgAdd(status, 4);
    }
    if (texture == nullptr) {
        return false;
    }
    if (s_cursorModel != nullptr) {
        ModelReplaceTexture(s_cursorModel, kIconTextureSlot, texture, 0);
    } else {
        CreateCursorIconModel(texture);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    return true;
}

// Hangs the icon square at the cursor model's tip.
void LinkIcon() {
    Unlink();
    if (g_cursor->model == nullptr || s_cursorModel == nullptr) {
        return;
    }
    CSimpleFrame* parent = State().m_UISimpleParent;
    float scale = parent != nullptr ? parent->GetLayoutScale() : 1.0f;
    if (ModelAddLink(g_cursor->model, kIconAttachment, s_cursorModel, scale) == 0) {
        SysMsgAdd("Cursor model missing necessary attachment point", SYSMSG_ERROR, 4);
    }
}

// The held icon of an item's art: shown, or none without art.
void HoldItemIcon(const char* art) {
    Unlink();
    if (art == nullptr) {
        SetHeld(CURSOR_HELD_NONE);
        return;
    }
    char path[kPathBytes];
    IconPath(art, path, sizeof path);
    SetHeld(CURSOR_HELD_ITEM);
    if (ApplyIconTexture(path, true)) {
        LinkIcon();
    }
}

}  // namespace

/// The square the held icon is drawn on, with its texture.
void CreateCursorIconModel(HTEXTURE__* texture) {
    static const C3Vector kPositions[4] = {
        {-0.0144f, -0.0144f, 0.01f}, {-0.0144f, 0.0144f, 0.01f}, {0.0144f, -0.0144f, 0.01f}, {0.0144f, 0.0144f, 0.01f}};
    static const C3Vector kNormals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    static const C2Vector kTexCoords[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    static const uint16_t kIndices[4] = {1, 0, 3, 2};
    CloseModel(s_cursorModel);
    s_cursorModel = ModelCreateSimpleMesh("CursorGrabSpell", 4, kPositions, kNormals, kTexCoords,
                                          GxPrim_TriangleStrip, kIndices, 4, texture, GxBlend_Alpha, 0xE1,
                                          CImVector(0xFFFFFFFFu), kIconTextureSlot);
    if (s_cursorModel == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "s_cursorModel", false, 1);
    }
}

HMODEL__* CursorGetIconModel() { return s_cursorModel; }

/// Creates the cursor record and its model.
void CursorInitialize() {
    CursorDestroy();
    g_cursor = new CURSORSTATE();
    const char* path = ClientDBStringLookup(1);
    if (path != nullptr && path[0] != 0) {
        CModelCreate create = {2, kCursorSequences, kCursorAnimationCount, nullptr, 0, nullptr, 0};
        CStatus status;
        g_cursor->model = ModelCreate(path, &create, &status);
        SysMsgAdd(status, 4);
    }
}

void CursorDestroy() {
    if (g_cursor == nullptr) {
        CloseModel(s_cursorModel);
        return;
    }
    if (g_cursor->model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(g_cursor->model));
    }
    delete g_cursor;
    g_cursor = nullptr;
    CloseModel(s_cursorModel);
}

HMODEL__* CursorGetModel() { return g_cursor != nullptr ? g_cursor->model : nullptr; }

int32_t CursorGetMode() { return g_cursor != nullptr ? g_cursor->mode : int32_t(CURSOR_POINT); }

int32_t CursorGetSequence() { return g_cursor != nullptr ? g_cursor->sequence : CURSOR_NO_SEQUENCE; }

int32_t CursorGetHeld() { return g_cursor != nullptr ? g_cursor->held : CURSOR_HELD_NONE; }

/// Shows an animation for the moment; in Cast mode only Cast and its
/// Unable variant are taken.
void CursorModelSetSequence(int32_t sequence) {
    if (g_cursor == nullptr || sequence < 0 || sequence >= kCursorAnimationCount) {
        return;
    }
    if (s_cursorMode == CURSOR_CAST && sequence != CURSOR_CAST && sequence != int32_t(CURSOR_CAST + CURSOR_UNABLE)) {
        return;
    }
    s_cursorSequence = sequence;
    Play(sequence);
    g_cursor->sequence = sequence;
}

/// Shows the mode's animation again (in Cast mode only when forced).
void CursorResetCursor(int force) {
    if (g_cursor == nullptr || (s_cursorMode == CURSOR_CAST && force == 0)) {
        return;
    }
    s_cursorSequence = s_cursorMode;
    Play(g_cursor->mode);
    g_cursor->sequence = CURSOR_NO_SEQUENCE;
}

/// Sets the mode; an animation the world asked for survives the change
/// unless it was the old mode's own.
void CursorSetCursorMode(int32_t mode) {
    if (g_cursor == nullptr || mode < 0 || mode >= kCursorAnimationCount) {
        return;
    }
    g_cursor->mode = mode;
    if (g_cursor->sequence == CURSOR_NO_SEQUENCE) {
        Play(mode);
    }
    int32_t previousMode = s_cursorMode;
    int32_t previousRequest = s_cursorSequence;
    s_cursorMode = mode;
    CursorResetCursor(1);
    if (previousRequest != previousMode && previousRequest != previousMode + int32_t(CURSOR_UNABLE)) {
        CursorModelSetSequence(previousRequest);
    }
}

int32_t CursorGetSequenceFromName(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return CURSOR_NO_SEQUENCE;
    }
    for (int32_t i = 0; i < kCursorAnimationCount; ++i) {
        if (QStrCmpI(name, kCursorSequences[i]) == 0) {
            return i;
        }
    }
    return CURSOR_NO_SEQUENCE;
}

/// The held item's icon (none for an item that is not there).
void CursorSetHeldItem(uint64_t item) {
    if (g_cursor == nullptr) {
        return;
    }
    CGObject_C* object = item != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(item) : nullptr;
    HoldItemIcon(object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object)->GetInventoryArt()
                                                             : nullptr);
}

void CursorSetHeldVirtualItem(uint32_t displayId) {
    if (g_cursor == nullptr) {
        return;
    }
    const ItemDisplayInfoRec* rec =
        displayId != 0 && displayId <= 0x7FFFFFFFu ? g_itemDisplayInfoDB.GetRecord(int32_t(displayId)) : nullptr;
    HoldItemIcon(rec != nullptr ? rec->m_InventoryIcon : nullptr);
}

int CursorGrabMoney(uint32_t copper) {
    if (g_cursor == nullptr) {
        return 0;
    }
    static char s_path[kPathBytes];
    GetCurrencyIcon(int32_t(copper), s_path, sizeof s_path);
    if (!ApplyIconTexture(s_path, true) || g_cursor->held != CURSOR_HELD_NONE) {
        return 0;
    }
    SetHeld(CURSOR_HELD_MONEY);
    LinkIcon();
    return 1;
}

int CursorGrabSpell(const char* texture) {
    if (g_cursor == nullptr || texture == nullptr) {
        return 0;
    }
    if (!ApplyIconTexture(texture, false) || g_cursor->held != CURSOR_HELD_NONE) {
        return 0;
    }
    SetHeld(CURSOR_HELD_SPELL);
    LinkIcon();
    return 1;
}

void CursorDropMoney() {
    if (g_cursor != nullptr && g_cursor->held == CURSOR_HELD_MONEY) {
        Unlink();
        SetHeld(CURSOR_HELD_NONE);
    }
}

void CursorDropSpell() {
    if (g_cursor != nullptr && g_cursor->held == CURSOR_HELD_SPELL) {
        Unlink();
        SetHeld(CURSOR_HELD_NONE);
    }
}

/// The coin icon for an amount, compared as a signed number.
void GetCurrencyIcon(int32_t copper, char* buffer, uint32_t size) {
    const char* folder = ClientDBStringLookup(3);
    if (folder == nullptr) {
        folder = "";
    }
    const char* icon = copper < 10       ? "INV_Misc_Coin_05"
                       : copper < 100    ? "INV_Misc_Coin_06"
                       : copper < 1000   ? "INV_Misc_Coin_03"
                       : copper < 10000  ? "INV_Misc_Coin_04"
                       : copper < 100000 ? "INV_Misc_Coin_01"
                                         : "INV_Misc_Coin_02";
    QStrFormat(buffer, size, "%s%s%s", folder, folder[0] != 0 ? "\\" : "", icon);
}

void CGGameUI::HideCursor() {
    if (CSimpleTop::s_instance != nullptr) {
        CSimpleTop::s_instance->m_cursorShown = 0;
    }
}

void CGGameUI::ShowCursor() {
    if (CSimpleTop::s_instance != nullptr) {
        CSimpleTop::s_instance->m_cursorShown = 1;
    }
}
