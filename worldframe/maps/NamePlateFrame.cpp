// Name plates and their health bars: the plate's regions and layout, the
// level, skull and sheep display, the reaction colour, the mouse-over glow,
// the damage flash and the plate's alpha under a locked target; the health
// bar that follows one unit's health fields.

#include "worldframe/maps/NamePlateFrame.h"

#include <cstdio>

#include "base/Error.h"
#include "objects/Objects.h"
#include "worldframe/WorldFrame.h"

using namespace NVeltrax;

namespace {

// Builds the plates shown over units and links them to their callers through tables of function
// pointers. NamePlateFillImports hands the units module the means to create, bind, place and
// destroy plates, while s_imports carries clicks and mouse tracking the other way. A plate is
// constructed empty and then bound to a unit by Initialize, which may happen again with another
// unit. Plates and bars keep the unit's guid, not a pointer, so later uses look it up and must
// cope with its absence. The health bar registers for its unit's fields and has to let go before
// it ends or changes unit.
const char kFallbackFont[] = "Fonts\\DejaVuSans.ttf";

const CImVector kHostile(0xFFFF0000u);
const CImVector kPlayer(0xFF0000FFu);
const CImVector kFriendly(0xFF00FF00u);
const CImVector kOther(0xFFFFFF00u);
const CImVector kWhite(0xFFFFFFFFu);
const CImVector kMouseOver(0xFFFFFF00u);
const CImVector kShadow(0xFF000000u);

constexpr int32_t kDamageFlashMs = 5000;
// A hostile unit this many levels above the player shows the skull.
constexpr int32_t kSkullLevels = 15;

NAMEPLATEIMPORTS s_imports;

// Gives null for guid 0, for an object that is not present and for one that is not a unit, so
// callers need a single test.
CGUnit_C* UnitOf(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(guid);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

int32_t Field(const CGUnit_C* unit, uint32_t index) { return int32_t(unit->GetUnitField(index)); }

// Without a graphics device the file is not loaded, but the region is still made, so layout code
// can rely on it.
CSimpleTexture* NewTexture(CSimpleFrame* frame, uint32_t layer, EGxBlend blend, const char* file, int shown) {
    auto* texture = new CSimpleTexture(frame, layer, shown);
    if (g_theGxDevicePtr != nullptr) {
        texture->SetTexture(file, 0);
    }
    texture->SetBlendMode(blend);
    return texture;
}

CSimpleFontString* NewText(CSimpleFrame* frame, const char* font, float height) {
    auto* text = new CSimpleFontString(frame, DRAWLAYER_ARTWORK, 1);
    if (g_theGxDevicePtr != nullptr) {
        text->SetFont(font, height, 0);
    }
    text->SetVertexColor(kWhite);
    text->AddShadow(kShadow, C2Vector(0.001f, -0.001f));
    // The text ends up on the overlay layer, while the border stays on the artwork layer.
    text->SetFrame(frame, DRAWLAYER_OVERLAY, 1);
    return text;
}

// Null when the unit is absent, has no plate, or its plate record has lost its frame in
// ~CGNamePlateFrame.
CGNamePlateFrame* PlateOf(uint64_t guid) {
    CGUnit_C* unit = UnitOf(guid);
    NAMEPLATE* plate = unit != nullptr ? unit->GetNamePlate() : nullptr;
    return plate != nullptr ? static_cast<CGNamePlateFrame*>(plate->frame) : nullptr;
}

}  // namespace

// The name turns red while it flashes, so the flash is seen against the
// white and yellow name colours.
const CImVector CGNamePlateFrame::s_damageFlashColor(0xFFFF2020u);

// ---------------------------------------------------------------------------
// The health bar
// ---------------------------------------------------------------------------

CGSimpleHealthBar::CGSimpleHealthBar(CSimpleFrame* parent) : CSimpleStatusBar(parent) {}

// The registered handlers hold this bar's address; left in place, they would be called with a bar
// that no longer exists.
CGSimpleHealthBar::~CGSimpleHealthBar() { Unfollow(); }

// Each call must name the same field, handler and parameter as its partner in SetUnit, so the two
// lists have to be changed together. With no unit followed it does nothing.
void CGSimpleHealthBar::Unfollow() {
    if (m_unit != 0) {
        ClntObjMgrUnsetObjMirrorHandler(m_unit, ID_UNIT, 4 * UNIT_FIELD_HEALTH, SimpleHealthUpdateHandler, this);
        ClntObjMgrUnsetObjMirrorHandler(m_unit, ID_UNIT, 4 * UNIT_FIELD_MAXHEALTH, SimpleHealthUpdateHandler, this);
    }
    m_unit = 0;
}

// Lets go of the old unit before taking the new one, so one bar never listens to two. A null unit
// only stops the following: the bar keeps its last range and value.
void CGSimpleHealthBar::SetUnit(CGUnit_C* unit) {
    Unfollow();
    if (unit == nullptr) {
        return;
    }
    m_unit = unit->GetGUID();
    if (m_unit != 0) {
        // Handlers are registered by byte offset and size, while fields are numbered in 4-byte
        // steps: field 10 would start at byte 40.
        ClntObjMgrSetObjMirrorHandler(m_unit, ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, SimpleHealthUpdateHandler, this,
                                      HANDLER_PRIORITY_LOW);
        ClntObjMgrSetObjMirrorHandler(m_unit, ID_UNIT, 4 * UNIT_FIELD_MAXHEALTH, 4, SimpleHealthUpdateHandler, this,
                                      HANDLER_PRIORITY_LOW);
    }
    // Filled at once, without waiting for the first field change.
    SetMinMaxValues(0.0f, float(Field(unit, UNIT_FIELD_MAXHEALTH)));
    SetValue(float(Field(unit, UNIT_FIELD_HEALTH)));
}

bool CGSimpleHealthBar::SetValue(float value) {
    const bool set = CSimpleStatusBar::SetValue(value);
    if (m_autoColor) {
        // Green above 0.2, red at 0.2 and below. The base class method is called by name because
        // this class's own version would switch the automatic colour off.
        CSimpleStatusBar::SetStatusBarColor(GetAnimValue() > 0.2f ? CImVector(0xFF00FF00u) : CImVector(0xFFFF0000u));
    }
    return set;
}

// A colour set from outside ends the green and red switching, and nothing here turns it back on.
// Plates rely on this to keep their reaction colour at low health.
void CGSimpleHealthBar::SetStatusBarColor(const CImVector& color) {
    CSimpleStatusBar::SetStatusBarColor(color);
    m_autoColor = false;
}

CImVector CGSimpleHealthBar::GetBarColor() const {
    CImVector color(0u);
    if (GetBarTexture() != nullptr) {
        GetBarTexture()->GetVertexColor(color);
    }
    return color;
}

// Serves both health fields: it reads both values from the unit and ignores the data passed in, so
// either change renews the whole bar. If the unit is gone the bar stays as it is.
int SimpleHealthUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void* param) {
    if (param == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "parameter", true, 1);
        return 1;
    }
    auto* bar = static_cast<CGSimpleHealthBar*>(param);
    if (const CGUnit_C* unit = UnitOf(guid)) {
        bar->SetMinMaxValues(0.0f, float(Field(unit, UNIT_FIELD_MAXHEALTH)));
        bar->SetValue(float(Field(unit, UNIT_FIELD_HEALTH)));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The plate
// ---------------------------------------------------------------------------

CGNamePlateFrame::CGNamePlateFrame(CSimpleFrame* parent) : CSimpleButton(parent) {
    m_border = NewTexture(this, DRAWLAYER_ARTWORK, GxBlend_Alpha, "Interface\\Tooltips\\Nameplate-Border", 1);
    m_border->SetAllPoints(this, 1);

    m_healthBar = new CGSimpleHealthBar(this);
    m_healthBar->SetBarTexture("Interface\\TargetingFrame\\UI-TargetingFrame-BarFill", DRAWLAYER_ARTWORK);
    // One level below the plate, so the border is drawn over the bar.
    m_healthBar->SetFrameLevel(GetFrameLevel() - 1, 0);

    // Made hidden; OnLayerCursorEnter and OnLayerCursorExit show and hide it.
    m_glow = NewTexture(this, DRAWLAYER_HIGHLIGHT, GxBlend_Add, "Interface\\Tooltips\\Nameplate-Glow", 0);
    m_glow->SetAllPoints(this, 1);

    const char* font = FrameScript_GetText("NAMEPLATE_FONT", -1, FRAMESCRIPT_GENDER_NONE);
    if (font == nullptr || font[0] == '\0') {
        font = kFallbackFont;
    }
    m_name = NewText(this, font, 0.01f);
    m_name->SetPoint(FRAMEPOINT_BOTTOM, this, FRAMEPOINT_CENTER, 0.0f, 0.0f, 1);
    m_level = NewText(this, font, 0.009f);

    // Both pictures are centred on the level text because they stand in for it; UpdateLevelDisplay
    // leaves one of the three showing. The loop runs over the members' addresses so that it can
    // assign them.
    for (CSimpleTexture** slot : {&m_skull, &m_sheep}) {
        const char* file = slot == &m_skull ? "Interface\\TargetingFrame\\UI-TargetingFrame-Skull"
                                            : "Interface\\TargetingFrame\\UI-TargetingFrame-Sheep";
        *slot = NewTexture(this, DRAWLAYER_OVERLAY, GxBlend_Alpha, file, 1);
        (*slot)->SetWidth(0.01f);
        (*slot)->SetHeight(0.01f);
        (*slot)->SetPoint(FRAMEPOINT_CENTER, m_level, FRAMEPOINT_CENTER, 0.0f, 0.0f, 1);
    }
    SetClickAction(0x500);
}

/// A plate goes with its parent, the world frame, while the units module may
/// still hold it: the module's record forgets the frame.
CGNamePlateFrame::~CGNamePlateFrame() {
    // The plate may be in use or waiting for reuse, so both lists are searched. Only the frame
    // pointer is cleared; the record stays in its list.
    for (NAMEPLATELIST* list : {&NamePlateActiveList(), &NamePlateFreeList()}) {
        for (NAMEPLATE* p = list->Head(); p != nullptr; p = list->Next(p)) {
            if (p->frame == this) {
                p->frame = nullptr;
            }
        }
    }
}

// Binds the plate to a unit and redoes all that depends on it, as the plate may have served
// another unit before. A null unit is reported and leaves the earlier binding in place.
bool CGNamePlateFrame::Initialize(CGUnit_C* unit) {
    if (unit == nullptr) {
        QErrDisplayError(QERR_INVALID_PARAM, __FILE__, __LINE__, "unit", true, 1);
        return false;
    }
    m_unit = unit->GetGUID();
    m_name->SetText(unit->GetUnitName());
    m_healthBar->SetUnit(unit);
    char text[16];
    // Written here although UpdateLevelDisplay writes it again below: that call returns at once
    // without an active player, and the plate would then keep the level of its previous unit.
    std::snprintf(text, sizeof text, "%d", Field(unit, UNIT_FIELD_LEVEL));
    m_level->SetText(text);

    const CGUnit_C* player = UnitOf(ClntObjMgrGetActivePlayer());
    const int32_t reaction = player != nullptr ? unit->UnitReaction(player) : 0;
    // The order decides: a hostile player is red, any other player blue, and only then do units
    // with a reaction of 4 or more turn green. A reaction of 2 or 3 gives yellow. Without an
    // active player the reaction is a mere 0, hence the null tests beside it.
    if (player != nullptr && reaction <= 1) {
        m_reactionColor = kHostile;
    } else if (unit->IsA(TYPE_PLAYER)) {
        m_reactionColor = kPlayer;
    } else if (player != nullptr && reaction >= 4) {
        m_reactionColor = kFriendly;
    } else {
        m_reactionColor = kOther;
    }
    m_healthBar->SetStatusBarColor(m_reactionColor);

    const float width = 0.1f, height = 0.025f;
    SetWidth(width);
    SetHeight(height);
    m_healthBar->ClearAllPoints(1);
    // Offsets and sizes are shares of the plate. The bar starts 0.0031 from the left and is 0.0804
    // wide, so it ends at 0.0835; the level text is centred at 0.0908, to the right of it.
    m_healthBar->SetPoint(FRAMEPOINT_BOTTOMLEFT, this, FRAMEPOINT_BOTTOMLEFT, 0.031f * width, 0.125f * height, 1);
    m_healthBar->SetWidth(0.804f * width);
    m_healthBar->SetHeight(0.281f * height);
    m_level->ClearAllPoints(1);
    m_level->SetPoint(FRAMEPOINT_CENTER, this, FRAMEPOINT_BOTTOMRIGHT, -0.092f * width, 0.284f * height, 1);
    m_glow->SetAllPoints(this, 1);
    UpdateLevelDisplay(true, unit);
    return true;
}

// Chooses between level text, skull and sheep by comparing the unit with the active player. With
// either of them missing, the display stays unchanged.
void CGNamePlateFrame::UpdateLevelDisplay(bool updateText, const CGUnit_C* unit) {
    const CGUnit_C* player = UnitOf(ClntObjMgrGetActivePlayer());
    if (player == nullptr || unit == nullptr) {
        return;
    }
    const int32_t level = Field(unit, UNIT_FIELD_LEVEL);
    if (updateText) {
        char text[16];
        std::snprintf(text, sizeof text, (unit->GetUnitFlags() & 0x40) ? "%d+" : "%d", level);
        m_level->SetText(text);
    }
    const bool hostile = unit->UnitReaction(player) <= 1;
    // Tested before the skull, so a hostile unit that counts as trivial shows the sheep whatever
    // its level.
    if (hostile && CGPlayer_C::UnitIsTrivial(unit)) {
        m_level->Hide();
        m_skull->Hide();
        m_sheep->Show();
    } else if (hostile && Field(player, UNIT_FIELD_LEVEL) <= level - kSkullLevels) {
        // For a player of level 20 the skull starts at unit level 35, since 35 - 15 is 20; a unit
        // of level 34 still shows its number.
        m_level->Hide();
        m_skull->Show();
        m_sheep->Hide();
    } else {
        m_level->Show();
        m_skull->Hide();
        m_sheep->Hide();
    }
}

// A further hit during the flash starts the full time again.
void CGNamePlateFrame::TriggerDamageFeedback() {
    m_damageTimer = kDamageFlashMs;
    m_name->SetVertexColor(s_damageFlashColor);
}

void CGNamePlateFrame::OnLayerUpdate(float elapsedSec) {
    if (m_damageTimer >= 0) {
        // The time is cut to whole milliseconds, so a frame of 0.0166 seconds takes off 16.
        m_damageTimer -= int32_t(1000.0f * elapsedSec);
        if (m_damageTimer <= 0) {
            // The glow tells whether the cursor is over the plate, so the name returns to the
            // colour that fits now, not the one it had when the flash began.
            m_name->SetVertexColor(m_glow->IsShown() ? kMouseOver : kWhite);
        }
    }
    const uint64_t locked = GameUILockedTarget();
    // Full alpha when no target is locked or this unit is the locked one; otherwise 127, which
    // also applies when the plate's unit is gone.
    const uint8_t alpha = UnitOf(m_unit) != nullptr && (locked == 0 || locked == m_unit) ? 255 : 127;
    if (GetAlpha() != alpha) {
        SetAlpha(alpha);
    }
    CSimpleButton::OnLayerUpdate(elapsedSec);
}

void CGNamePlateFrame::OnLayerCursorEnter() {
    if (s_imports.objectTrackChange != nullptr) {
        s_imports.objectTrackChange(m_unit);
    }
    m_glow->Show();
    // A running flash keeps its colour; OnLayerUpdate picks the mouse-over colour when it ends.
    if (m_damageTimer <= 0) {
        m_name->SetVertexColor(kMouseOver);
    }
    CSimpleButton::OnLayerCursorEnter();
}

void CGNamePlateFrame::OnLayerCursorExit(int reason) {
    if (s_imports.objectTrackChange != nullptr) {
        // Guid 0 tells the listener that no unit is under the cursor any more.
        s_imports.objectTrackChange(0);
    }
    m_glow->Hide();
    if (m_damageTimer <= 0) {
        m_name->SetVertexColor(kWhite);
    }
    CSimpleButton::OnLayerCursorExit(reason);
}

void CGNamePlateFrame::OnClick(uint32_t button, int fromScript) {
    if (s_imports.namePlateClicked != nullptr) {
        s_imports.namePlateClicked(m_unit, button);
    }
    CSimpleButton::OnClick(button, fromScript);
}

// ---------------------------------------------------------------------------
// The units module's and the game interface's entries
// ---------------------------------------------------------------------------

void NamePlateSetImports(const NAMEPLATEIMPORTS* imports) {
    // Null puts back an empty table; the plate methods test each entry before calling it.
    s_imports = imports != nullptr ? *imports : NAMEPLATEIMPORTS();
}

const NAMEPLATEIMPORTS& NamePlateImports() { return s_imports; }

// The frame crosses to the units module as a void pointer. It is made from a CGNamePlateFrame
// pointer and must be cast back to exactly that type, as all entries here do.
void NamePlateFillImports(UNITNAMEIMPORTS& imports) {
    imports.plateScreenCoordinates = WorldFramePlateCoordinates;
    imports.plateCreate = []() -> void* {
        CGWorldFrame* world = CGWorldFrame::s_currentWorldFrame;
        // Without a world frame there is no parent, so the result is null and no plate is made.
        return world != nullptr ? new CGNamePlateFrame(world) : nullptr;
    };
    imports.plateBind = [](void* frame, uint64_t guid) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        plate->Initialize(UnitOf(guid));
        if (CGWorldFrame::s_currentWorldFrame != nullptr) {
            CGWorldFrame::s_currentWorldFrame->SetNamePlateUpdate();
        }
    };
    imports.plateShow = [](void* frame, bool show) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        if (show) {
            plate->Show();
        } else {
            plate->Hide();
        }
    };
    imports.plateUpdateLevel = [](void* frame) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        // The text depends on the unit alone, so it is left as it is; only the choice between
        // number, skull and sheep is made again.
        plate->UpdateLevelDisplay(false, UnitOf(plate->GetUnit()));
    };
    imports.platePlace = [](void* frame, float x, float y) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        CSimpleFrame* parent = plate->GetParent();
        plate->SetScreenCoords(C2Vector(x, y));
        // The old anchor has to go first, or the plate would be held by two. The new one puts the
        // top edge at the given point, so the plate hangs below it.
        plate->ClearAllPoints(1);
        plate->SetPoint(FRAMEPOINT_TOP, parent, FRAMEPOINT_BOTTOMLEFT, x, y, 1);
    };
    imports.plateSize = [](void* frame, float& width, float& height) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        width = plate->GetWidth();
        height = plate->GetHeight();
    };
    imports.plateDisableEvent = [](void* frame, bool disable) {
        auto* plate = static_cast<CGNamePlateFrame*>(frame);
        if (disable) {
            plate->DisableEvent(SIMPLE_EVENT_MOUSE);
        } else {
            plate->EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
        }
    };
    imports.plateDestroy = [](void* frame) { delete static_cast<CGNamePlateFrame*>(frame); };
}

void NamePlateDamageFeedback(uint64_t guid) {
    // A unit without a plate is passed over silently.
    if (CGNamePlateFrame* plate = PlateOf(guid)) {
        plate->TriggerDamageFeedback();
    }
}

void NamePlateUpdateLevel(uint64_t guid) {
    if (CGNamePlateFrame* plate = PlateOf(guid)) {
        // Here the unit's own level may have changed, so the text is rewritten too.
        plate->UpdateLevelDisplay(true, UnitOf(guid));
    }
}
