// The minimap frame: its life, its drawing each frame (tiles, point of
// interest icons, blips) and the ping.

#include "worldframe/maps/MinimapFrame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "base/Error.h"
#include "base/Handle.h"
#include "base/String.h"
#include "base/os/Time.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gx/Gx.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "map/Map.h"
#include "model/IModel.h"
#include "ui/Coordinate.h"
#include "ui/XMLTree.h"
#include "ui/SimpleRegistry.h"
#include "world/World.h"

using namespace NVeltrax;

// Turns the active player's surroundings into a round map with icons, blips and rim arrows, and
// answers the cursor over them with a tooltip. Initialize loads the shared textures and the render
// target; before it has run, and after Shutdown, Render returns without drawing. OnFrameRender
// queues RenderCallback, which leads to Render; that refreshes the tiles, draws them outdoors or
// the interior picture indoors, and stores icon and blip positions that OnLayerTrackUpdate later
// tests against the cursor. Textures and tile parameters are shared statics, and PrepareTiles,
// Shutdown and the texture callback reach the last created frame through s_live.
CGMinimapFrame* CGMinimapFrame::s_live = nullptr;
// Held in world coordinates rather than as an offset, so that GetPingOffset can work out the place
// on the map afresh as the player moves.
C2Vector CGMinimapFrame::m_pingPosition;
// Initialize creates the target in here and Shutdown destroys it and resets the rest. A nonzero
// update makes the next indoor Render redraw the target; indoor chooses between the tiles and the
// interior picture.
MinimapTexParams CGMinimapFrame::s_minimapTexParams;

namespace {

constexpr uint32_t kEventMinimapPing = 329;
// The arrow under the cursor (none yet: -1) and whether the minimap's own
// tooltip shows.
int32_t s_hoverDistantPOI = -1;
int32_t s_hoverPartyMember = -1;
// Set for icon and blip tooltips only. An arrow's tooltip leaves it 0, and that is what lets
// Render hide the tooltip once the arrow under the cursor is gone.
int32_t s_tooltipShown = 0;
// The half sizes serve both the drawn quads and the cursor test in OnLayerTrackUpdate, so a change
// here keeps what is seen and what can be hovered in step.
constexpr float kIconHalf = 0.00625f;
constexpr float kBlipHalf = 0.003125f;
const float s_blipScale[NUM_BLIPCATEGORIES] = {1.0f, 1.0f, 1.0f, 1.0f, 1.3f};
constexpr uint32_t kBlipRefreshMs = 999;

struct FRAMESTATE {
    bool initialized = false;
    HTEXTURE__* mask = nullptr;
    HTEXTURE__* icons = nullptr;
    HTEXTURE__* blips = nullptr;
    C2Vector iconTexCoords[16][4];
    // Asks UpdateTiles to rebuild the quads even when the player's place is unchanged. It is
    // cleared only by an outdoor rebuild, so a request made indoors waits until the player is
    // outside.
    int32_t forceQuadUpdate = 1;
};
FRAMESTATE s_frame;
// Both sides of the square target; the creation and the redraw request in Render must use the same
// number.
constexpr uint32_t kInteriorTargetSize = 256;

// Gives null without a device, quietly, since nothing can be drawn then. With a device a failed
// load is reported under handleName, and the null is still returned, so users of these handles
// test them first.
HTEXTURE__* LoadTexture(const char* path, const char* handleName) {
    if (g_theGxDevicePtr == nullptr) {
        return nullptr;
    }
    const CGxTexFlags flags(GxTex_LinearMipNearest, 0, 0, 0, 0, 0, 1);
    CStatus status;
    HTEXTURE__* texture = TextureCreate(path, flags, &status, 1);
    if (texture == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, handleName, true, 1);
    }
    return texture;
}

// Takes the handle by reference and nulls it, so closing the same slot twice does nothing the
// second time and a later null test sees it as absent.
void CloseTexture(HTEXTURE__*& texture) {
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
        texture = nullptr;
    }
}

// The type is checked before the cast, so a missing object or one that is not a unit comes back as
// null. Each caller here treats null as having no player and leaves its work undone.
CGUnit_C* ActivePlayer() {
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// The map's colour: the day's second colour lightened, then most of the way
// from the first colour to it.
CImVector MapColour(uint8_t alpha) {
    const DNInfo* info = DayNightGetInfo();
    const CImVector a = info != nullptr ? info->ambientColor : CImVector(0xFFFFFFFFu);
    const CImVector b = info != nullptr ? info->directColor : CImVector(0xFFFFFFFFu);
    auto channel = [](CImVector c, int shift) { return int((c.value >> shift) & 0xFF); };
    // The weights 77, 151 and 28 add up to 256, so this is a weighted brightness from 0 to 255,
    // raised by 96. A grey of 128 gives 128 + 96 = 224; white would give 351 and is capped at 255,
    // which keeps the blend below from overshooting.
    int lum = (77 * channel(b, 16) + 151 * channel(b, 8) + 28 * channel(b, 0)) / 256 + 96;
    if (lum > 255) {
        lum = 255;
    }
    uint32_t out = uint32_t(alpha) << 24;
    for (int shift : {16, 8, 0}) {
        const int bb = channel(b, shift);
        // Moves the channel towards 255 by lum/256 of the distance left: 128 with lum 224 becomes
        // 128 + 224 * 127 / 256 = 239. Even a black colour is lifted, to 95, because lum is at
        // least 96.
        const int lit = bb + lum * (255 - bb) / 256;
        const int ca = channel(a, shift);
        // Goes three quarters of the way from the first colour to the lightened one: from 64
        // towards 239 gives 64 + 175 * 192 / 256 = 195. The result lies between the two, so it
        // fits in a byte even when the difference is negative.
        const int c = ca + (lit - ca) * 192 / 256;
        out |= uint32_t(c & 0xFF) << shift;
    }
    return CImVector(out);
}

// Corners come in the order bottom left, bottom right, top left, top right, and the texture
// coordinates must follow the same order. The caller sets the texture and the blending beforehand;
// nothing here touches render state.
void DrawQuad(const C3Vector (&corners)[4], const C2Vector* texCoords, const CImVector& colour) {
    static const C3Vector normal(0.0f, 0.0f, 1.0f);
    // As a strip this gives the triangles bottom left, top left, bottom right and top left, bottom
    // right, top right, which together fill the quad.
    static const uint16_t indices[4] = {0, 2, 1, 3};
    const CImVector colours[4] = {colour, colour, colour, colour};
    // The strides are byte sizes: 12 for three floats, 4 for a packed colour, 8 for two floats.
    // The normal's stride of 0 makes all four vertices read the single normal.
    GxPrimLockVertexPtrs(4, corners, 12, &normal, 0, colours, 4, nullptr, 0, texCoords, 8, nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
}

// Gives the offset as a fraction of the map's width, with the middle at 0 and the rim at 0.5.
// World x points up the map and world y to the left, hence the swap and the sign. With a view
// radius of 50, a ping 25 further along x gives (0, 0.25).
C2Vector PingOffset(const C2Vector& ping, const C3Vector& player) {
    const float span = 2.0f * MinimapGetViewRadius();
    const float dx = (ping.x - player.x) / span, dy = (ping.y - player.y) / span;
    return C2Vector(-dy, dx);
}

}  // namespace

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

CSimpleFrame* CGMinimapFrame::Create(CSimpleFrame* parent) { return new CGMinimapFrame(parent); }

CGMinimapFrame::CGMinimapFrame(CSimpleFrame* parent) : CSimpleFrame(parent) {
    // The last frame created becomes the one that the static functions work on.
    s_live = this;
    EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
}

CGMinimapFrame::~CGMinimapFrame() {
    // Tested because a newer frame may have taken over s_live; destroying the older one must not
    // detach it.
    if (s_live == this) {
        s_live = nullptr;
    }
}

int CGMinimapFrame::LookupScriptMethod(lua_State* L, const char* name) {
    // The frame's own methods are searched first, so one of them wins over a method of the same
    // name in CSimpleFrame.
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CGMinimapFrame::SetLayoutScale(float scale, bool force) {
    CSimpleFrame::SetLayoutScale(scale, force);
    // The tile quads are computed with the layout scale baked in, so they have to be rebuilt even
    // if the player stands still.
    s_frame.forceQuadUpdate = 1;
}

// Builds the child models and finds the tooltip, after the base class has handled the node so that
// the frame's name and level can be used. A missing or empty model attribute falls back to the
// default path.
void CGMinimapFrame::PostLoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::PostLoadXML(node, status);
    const char* arrowPath = node != nullptr ? node->GetAttributeByName("minimapArrowModel") : nullptr;
    const char* playerPath = node != nullptr ? node->GetAttributeByName("minimapPlayerModel") : nullptr;
    if (arrowPath == nullptr || arrowPath[0] == '\0') {
        arrowPath = "Interface\\Minimap\\Rotating-MinimapArrow.mdx";
    }
    if (playerPath == nullptr || playerPath[0] == '\0') {
        playerPath = "Interface\\Minimap\\MinimapArrow.mdx";
    }
    // The order matters: the names are addressed by index, 0 for party arrows, and 1, 2 or 3 for
    // distant points as picked by kind in Render.
    static const char* const kSequences[4] = {"GroupArrow", "CorpseArrow", "GuideArrow", "Arrow"};
    CModelCreate create{};
    create.loadFlags = 2;
    create.sequenceNames = kSequences;
    create.numSequenceNames = 4;
    HMODEL__* arrow = ModelCreate(arrowPath, &create, nullptr);
    if (arrow == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "!\"Invalid minimapArrowModel in Minmap.xml\"", true, 1);
    }
    // Distant arrows are later set to this level plus their kind, and party arrows sit one below
    // it. On a frame of level 2 the base is 5, party arrows are at 4 and a distant point of kind
    // -2 is at 3, under the party.
    m_modelBaseLevel = GetFrameLevel() + 3;
    // Captures arrow by reference and duplicates it for each child, so it must run before the
    // handle is closed below. Without a model the child frame is still made, hidden and empty,
    // which keeps the arrow arrays filled.
    auto makeArrow = [&](uint32_t sequence, bool party) {
        auto* model = new CSimpleModel(this);
        model->SetPoint(FRAMEPOINT_CENTER, this, FRAMEPOINT_CENTER, 0.003f, 0.003f, 1);
        model->SetWidth(0.1f);
        model->SetHeight(0.1f);
        model->SetModelScale(0.4f);
        model->Hide();
        if (party) {
            model->SetFrameLevel(m_modelBaseLevel - 1, 1);
        }
        if (arrow != nullptr) {
            HMODEL__* copy = ModelDuplicate(arrow, 0);
            model->SetModel(copy);
            // Drops this function's own handle to the duplicate, relying on the child frame to
            // hold the model from SetModel onwards.
            if (copy != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(copy));
            }
            model->SetSequence(sequence);
        }
        return model;
    };
    for (CSimpleModel*& model : m_partyArrows) {
        model = makeArrow(0, true);
    }
    for (CSimpleModel*& model : m_distantArrows) {
        model = makeArrow(3, false);
    }
    if (arrow != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(arrow));
    }
    m_playerArrow = new CSimpleModel(this);
    m_playerArrow->SetPoint(FRAMEPOINT_CENTER, this, FRAMEPOINT_CENTER, 0.001f, 0.001f, 1);
    m_playerArrow->SetModel(playerPath, nullptr, nullptr);
    if (m_playerArrow->GetModel() == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "!\"Invalid minimapArrowModel in Minmap.xml\"", true, 1);
    }
    // Centring needs the loaded model, so it is left to OnLayerUpdate.
    m_playerArrowCentred = false;
    const char* name = GetName();
    // The tooltip pieces are found by name in the registries: a frame called Minimap looks for
    // MinimapTooltipText and MinimapTooltip. An unnamed frame searches for the bare suffixes.
    char tooltip[300];
    QStrPrintf(tooltip, sizeof tooltip, "%sTooltipText", name != nullptr ? name : "");
    m_tooltipText = static_cast<CSimpleFontString*>(SimpleFontStringRegistryGetEntry(tooltip, 0));
    if (m_tooltipText == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "m_tooltipText", true, 1);
    } else {
        // Remembers the text's own colour, because ShowTooltip overwrites it, for instance with
        // grey for a blip in another building, and later tooltips need the original back.
        m_tooltipText->GetVertexColor(m_tooltipColor);
    }
    QStrPrintf(tooltip, sizeof tooltip, "%sTooltip", name != nullptr ? name : "");
    m_tooltip = SimpleFrameRegistryGetEntry(tooltip, 0);
    if (m_tooltip == nullptr) {
        QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, "m_tooltip", true, 1);
    }
}

void CGMinimapFrame::OnLayerUpdate(float elapsedSec) {
    CSimpleFrame::OnLayerUpdate(elapsedSec);
    // Centres the arrow whenever its model has just loaded, and once for a model found already
    // loaded without that being signalled. The flag keeps the second case from repeating every
    // update.
    if (m_playerArrow != nullptr && m_playerArrow->GetModel() != nullptr &&
        (m_playerArrow->ModelJustLoaded() ||
         (!m_playerArrowCentred && ModelIsLoaded(m_playerArrow->GetModel(), 1)))) {
        m_playerArrow->SetPosition(
            C3Vector(0.5f * m_playerArrow->GetWidth(), 0.5f * m_playerArrow->GetHeight(), 0.0f));
        m_playerArrowCentred = true;
    }
    if (CGUnit_C* player = ActivePlayer()) {
        // Without a player the last facing stays in place.
        m_playerFacing = player->GetFacing();
        if (m_playerArrow != nullptr) {
            m_playerArrow->SetFacing(m_playerFacing);
        }
    }
}

/// The rim arrows of the distant points and of the party members outside
/// the minimap, each on a circle about the middle of its model frame,
/// pointing along its facing.
void CGMinimapFrame::PlaceArrows() {
    // Facing 0 puts the arrow at the top, (0.048, 0.0936); a quarter turn puts it at the left,
    // (0.0024, 0.048). Growing angles therefore run anticlockwise, matching the swapped axes of
    // the map.
    auto place = [](CSimpleModel* model, float facing) {
        model->SetPosition(C3Vector(0.048f - 0.0456f * std::sin(facing), 0.048f + 0.0456f * std::cos(facing), 0.0f));
        model->SetFacing(facing);
    };
    for (uint32_t i = 0; i < 3 && i < m_distant.size(); ++i) {
        if (m_distantArrows[i] != nullptr) {
            place(m_distantArrows[i], m_distant[i].facing);
        }
    }
    for (uint32_t i = 0; i < NUM_PARTYMEMBERINFO; ++i) {
        if (m_partyArrows[i] != nullptr && m_party[i].arrow) {
            place(m_partyArrows[i], m_party[i].facing);
        }
    }
}

void CGMinimapFrame::HideTooltip() {
    if (m_tooltip != nullptr) {
        m_tooltip->Hide();
    }
}

void CGMinimapFrame::ShowTooltip(const char* text, const CImVector& colour, float x, float y) {
    if (m_tooltip == nullptr || m_tooltipText == nullptr) {
        return;
    }
    // Setting the text and measuring it happens only when the text differs or is empty, so moving
    // the cursor over one object does not redo the layout. The extra 0.015 is the margin beside
    // the text.
    if (std::strcmp(m_tooltipText->GetText(), text) != 0 || m_tooltipText->GetText()[0] == '\0') {
        m_tooltipText->SetText(text);
        m_tooltip->SetWidth(m_tooltipText->GetStringWidth() + 0.015f);
    }
    m_tooltipText->SetVertexColor(colour);
    const float scale = GetLayoutScale() > 0.0f ? GetLayoutScale() : 1.0f;
    // The tooltip hangs by the middle of its bottom edge, so its centre may come no closer to the
    // right screen edge than half its width.
    const float widest = NDCToDDCWidth(1.0f) - 0.5f * m_tooltip->GetWidth();
    x = x < widest ? x : widest;
    CLayoutFrame* parent = m_tooltip->GetParent() != nullptr ? static_cast<CLayoutFrame*>(m_tooltip->GetParent())
                                                             : static_cast<CLayoutFrame*>(CSimpleTop::s_instance);
    m_tooltip->ClearAllPoints(0);
    // The cursor is in screen units while anchor offsets are given before layout scaling, hence
    // the division; at a scale of 2, x = 0.4 is passed as 0.2. A scale of zero or less was
    // replaced by 1 above to keep this defined.
    m_tooltip->SetPoint(FRAMEPOINT_BOTTOM, parent, FRAMEPOINT_BOTTOMLEFT, x / scale, y / scale, 1);
    m_tooltip->Show();
}

// Searches icons, blips and rim arrows in that order, and the first hit ends the search. Returns 0
// only if the base class declines the event or the frame has no rectangle; over an empty spot it
// hides the tooltip and still returns 1.
int CGMinimapFrame::OnLayerTrackUpdate(const CMouseEvent& event) {
    s_tooltipShown = 0;
    // Cleared on every cursor event, so that Render sees an arrow index only if this event found
    // one.
    s_hoverDistantPOI = s_hoverPartyMember = -1;
    CRect rect;
    if (!CSimpleFrame::OnLayerTrackUpdate(event) || !GetRect(&rect)) {
        HideTooltip();
        return 0;
    }
    const float cx = event.data.x, cy = event.data.y;
    // Icons first, in drawing order.
    for (const POIINFO& icon : m_icons) {
        if (std::fabs(rect.minx + icon.position.x - cx) <= kIconHalf &&
            std::fabs(rect.miny + icon.position.y - cy) <= kIconHalf) {
            ShowTooltip(icon.name.c_str(), m_tooltipColor, cx, cy);
            s_tooltipShown = 1;
            return 1;
        }
    }
    // Then the blips, by category: the object's name, or the cached name of
    // one gone from the client; grey for one in another building.
    for (uint32_t category = 0; category < NUM_BLIPCATEGORIES; ++category) {
        const float half = kBlipHalf * s_blipScale[category];
        for (const OBJINFO& blip : m_blips[category]) {
            if (std::fabs(rect.minx + blip.position.x - cx) > half ||
                std::fabs(rect.miny + blip.position.y - cy) > half) {
                continue;
            }
            const char* name = nullptr;
            CGObject_C* object = OBJECT_PTR(blip.guid);
            if (object != nullptr && object->IsA(TYPE_UNIT)) {
                name = static_cast<CGUnit_C*>(object)->GetUnitName();
            } else if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
                name = static_cast<CGGameObject_C*>(object)->GetName();
            } else if (const NameCache* cached = g_nameDBCache.GetRecord(blip.guid)) {
                name = cached->m_name;
            }
            // A blip without a known name is passed over rather than ending the search, so a named
            // one lying under it can still answer.
            if (name == nullptr || name[0] == '\0') {
                continue;
            }
            ShowTooltip(name, blip.otherMapObject ? CImVector(0xFFB0B0B0u) : m_tooltipColor, cx, cy);
            s_tooltipShown = 1;
            return 1;
        }
    }
    // Last the rim arrows: the topmost distant point's arrow under the
    // cursor, unless a party member's arrow lies above it there.
    int32_t distant = -1, party = -1;
    // Only meaningful once distant is set, which is why both loops test distant < 0 before
    // comparing levels.
    int32_t level = 0;
    for (uint32_t i = 0; i < 3 && i < m_distant.size(); ++i) {
        if (ArrowUnderCursor(m_distantArrows[i], rect, cx, cy) &&
            (distant < 0 || m_distantArrows[i]->GetFrameLevel() > level)) {
            distant = int32_t(i);
            level = m_distantArrows[i]->GetFrameLevel();
        }
    }
    for (uint32_t i = 0; i < NUM_PARTYMEMBERINFO; ++i) {
        // An equal level does not count as above, so the distant point keeps the cursor then. The
        // first party arrow that qualifies ends the loop.
        if (ArrowUnderCursor(m_partyArrows[i], rect, cx, cy) &&
            (distant < 0 || m_partyArrows[i]->GetFrameLevel() > level)) {
            party = int32_t(i);
            break;
        }
    }
    if (party >= 0) {
        ShowTooltip(m_party[party].name, m_tooltipColor, cx, cy);
        s_hoverPartyMember = party;
        return 1;
    }
    if (distant >= 0) {
        ShowTooltip(m_distant[size_t(distant)].name, m_tooltipColor, cx, cy);
        s_hoverDistantPOI = distant;
        return 1;
    }
    HideTooltip();
    return 1;
}

/// Whether a shown rim arrow covers the cursor: a box 0.015 wide and high
/// from the arrow's model position (in the minimap's rectangle, scaled),
/// lifted by 0.001.
bool CGMinimapFrame::ArrowUnderCursor(const CSimpleModel* arrow, const CRect& rect, float cx, float cy) const {
    if (arrow == nullptr || !arrow->IsShown()) {
        return false;
    }
    const float scale = GetLayoutScale();
    // Model positions are kept unscaled, while the rectangle and the cursor are in screen units.
    // At scale 1, an arrow for facing 0 covers x from 0.048 to 0.063 and y from 0.0946 to 0.1096,
    // measured from the frame's lower left corner.
    const float px = arrow->GetPosition().x * scale, py = arrow->GetPosition().y * scale;
    return cx >= rect.minx + px && cx <= rect.minx + px + 0.015f && cy >= rect.miny + py + 0.001f &&
           cy <= rect.miny + py + 0.016f;
}

void CGMinimapFrame::OnLayerCursorExit(int reason) {
    HideTooltip();
    s_tooltipShown = 0;
    s_hoverDistantPOI = s_hoverPartyMember = -1;
    CSimpleFrame::OnLayerCursorExit(reason);
}

/// A ping at an offset from the minimap's centre, in pixels of the
/// 1024-pixel-wide reference screen (none: the player's own place): kept
/// here when the player is in no party, else sent for the party to see.
void CGMinimapFrame::PingLocation(float x, float y) {
    CGUnit_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    const float r = MinimapGetViewRadius();
    float dx = 0.0f, dy = 0.0f;
    // Removes the aspect compensation from the pixel offsets before they are turned into screen
    // widths; both axes use the same conversion, so a distance keeps its length in either
    // direction.
    const float compensation = 1024.0f * CoordinateGetAspectCompensation();
    const float across = NDCToDDCWidth(x / compensation);
    const float up = NDCToDDCWidth(y / compensation);
    const float width = GetWidth(), height = GetHeight();
    // A frame without size has no scale to convert with, so the offset stays zero and the ping
    // falls on the player.
    if (width > 0.0f && height > 0.0f) {
        // The inverse of PingOffset's axis swap: up the screen is world +x and to the right is
        // world -y. On a square frame with a view radius of 50, a click a quarter of the width to
        // the right gives dy = -25.
        dx = 2.0f * r * up / width;
        dy = -2.0f * r * across / height;
    }
    const C3Vector p = player->GetPosition();
    const C2Vector target(p.x + dx, p.y + dy);
    const MINIMAPIMPORTS& imports = MinimapImports();
    const bool inParty = imports.partyMember != nullptr && imports.partyMember(0) != 0;
    // In a party nothing is stored here; m_pingPosition changes only through SetPingPosition. A
    // missing partyMember import counts as being alone.
    if (!inParty) {
        SetPingPosition(player->GetGUID(), target);
    } else if (imports.sendPing != nullptr) {
        imports.sendPing(target.x, target.y);
    }
}

void CGMinimapFrame::Initialize(int32_t mapId) {
    s_frame.initialized = true;
    MinimapInitialize(mapId);
    s_frame.mask = LoadTexture("Textures\\MinimapMask.ztx", "s_minimapMaskTexture");
    s_frame.icons = LoadTexture("Interface\\Minimap\\POIIcons.ztx", "s_iconTexture");
    s_frame.blips = LoadTexture("Interface\\Minimap\\ObjectIcons.ztx", "s_blipTexture");
    s_minimapTexParams.radius = 10.0f;
    s_minimapTexParams.update = 0;
    // An existing target is kept, so running this again does not create a second one. Without a
    // device there is none, and the interior picture is skipped.
    if (g_theGxDevicePtr != nullptr && s_minimapTexParams.target == nullptr) {
        const CGxCaps& caps = GxCaps();
        EGxTexFormat format = GxTex_Argb8888;
        // The 32-bit format is preferred; Rgb565 is taken when the device cannot render into the
        // first.
        if (caps.m_rttFormat[GxTex_Argb8888] == 0) {
            format = GxTex_Rgb565;
            if (caps.m_rttFormat[GxTex_Rgb565] == 0) {
                QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__,
                                 "!(\"CGMinimapFrame::Initialize(): can't get render target for minimap\")", true, 1);
            }
        }
        GxTexCreate(kInteriorTargetSize, kInteriorTargetSize, format, CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 1, 1),
                    nullptr, MinimapTextureCallback, s_minimapTexParams.target);
    }
    // Cuts the sheet into four by four cells, each a quarter of the texture wide. Cell 5 is column
    // 1, row 1, so s and t both run from 0.25 to 0.5. The lower corners take the larger t because
    // v grows downwards. Icons index this by icon number, blips by category.
    for (uint32_t i = 0; i < 16; ++i) {
        const float s = float(32 * (i % 4)) / 128.0f, s1 = float(32 * (i % 4 + 1)) / 128.0f;
        const float t = float(32 * (i / 4)) / 128.0f, t1 = float(32 * (i / 4 + 1)) / 128.0f;
        s_frame.iconTexCoords[i][0] = C2Vector(s, t1);
        s_frame.iconTexCoords[i][1] = C2Vector(s1, t1);
        s_frame.iconTexCoords[i][2] = C2Vector(s, t);
        s_frame.iconTexCoords[i][3] = C2Vector(s1, t);
    }
    s_frame.forceQuadUpdate = 1;
}

void CGMinimapFrame::Shutdown() {
    MinimapShutdown();
    QUADDATA* quads = MinimapQuads();
    for (uint32_t i = 0; i < MAX_QUADDATA; ++i) {
        // The tile textures are held in the shared quad array, so they are released here along
        // with the frame's own, and each entry is put back to an empty state.
        CloseTexture(quads[i].texture);
        quads[i].flags = 0;
        quads[i].area = MINIMAPAREA{-1, -1};
    }
    CloseTexture(s_frame.icons);
    CloseTexture(s_frame.blips);
    CloseTexture(s_frame.mask);
    if (s_minimapTexParams.target != nullptr && g_theGxDevicePtr != nullptr) {
        GxTexDestroy(s_minimapTexParams.target);
    }
    // Also forgets the target pointer, so that the next Initialize sees none and creates a new
    // one.
    s_minimapTexParams = MinimapTexParams();
    if (s_live != nullptr) {
        s_live->m_icons.clear();
        for (std::vector<OBJINFO>& list : s_live->m_blips) {
            list.clear();
        }
        // Zero stands for never collected and makes the next Render gather the blips at once.
        s_live->m_lastBlipRefresh = 0;
    }
    s_frame.initialized = false;
}

bool CGMinimapFrame::IsInitialized() { return s_frame.initialized; }

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void CGMinimapFrame::OnFrameRender(CRenderBatch* batch, uint32_t layer) {
    CSimpleFrame::OnFrameRender(batch, layer);
    if (layer == 0) {
        // Queued for layer 0 only, so the map is drawn once per frame render. The batch keeps a
        // raw pointer to this frame until the callback runs.
        batch->QueueCallback(RenderCallback, this);
    }
}

void CGMinimapFrame::RenderCallback(void* frame) {
    if (frame != nullptr) {
        static_cast<CGMinimapFrame*>(frame)->Render();
    }
}

/// Follows the player's place: the tiles about it (asked for when the place
/// changes) and their quads at the frame's scale; nonzero when it changed.
int CGMinimapFrame::UpdateTiles(CGUnit_C* player) {
    QUADDATA* quads = MinimapQuads();
    MinimapTexParams& params = s_minimapTexParams;
    const int changed = MinimapUpdate(player, CGPlayer_C::GetNewContinentID(), player->GetPosition(), &m_centre,
                                      &m_radius, quads, params, s_frame.forceQuadUpdate);
    // Indoors the quads are not laid out for the screen and the forced update stays pending.
    // Outdoors every quad is rebuilt from the centre and radius that MinimapUpdate has just
    // written.
    if (!params.indoor && (changed || s_frame.forceQuadUpdate)) {
        const float scale = GetLayoutScale();
        for (uint32_t i = 0; i < MAX_QUADDATA; ++i) {
            quads[i].UpdateData(i, m_centre, m_radius, scale);
        }
        s_frame.forceQuadUpdate = 0;
    }
    return changed;
}

/// The shown minimap takes the active player's place ahead of its drawing.
void CGMinimapFrame::PrepareTiles() {
    // Uses the same conditions as Render, apart from the rectangle, so tiles are not requested for
    // a map that would not be drawn.
    CGUnit_C* player = ActivePlayer();
    if (s_live != nullptr && s_frame.mask != nullptr && s_frame.initialized && player != nullptr &&
        s_live->IsVisible()) {
        s_live->UpdateTiles(player);
    }
}

void CGMinimapFrame::Render() {
    CGUnit_C* player = ActivePlayer();
    CRect rect;
    // All the early exits come before GxRsPush, so the push and the pop at the end stay paired.
    if (s_frame.mask == nullptr || !IsVisible() || !s_frame.initialized || player == nullptr || !GetRect(&rect)) {
        return;
    }
    const float scale = GetLayoutScale();
    const C3Vector position = player->GetPosition();
    QUADDATA* quads = MinimapQuads();
    MinimapTexParams& params = s_minimapTexParams;
    const int changed = UpdateTiles(player);
    GxRsPush();
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_Fogging, 0);
    GxRsSet(GxRs_DepthTest, 0);
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    m_mapColor = MapColour(GetAlpha());
    const C2Vector origin(rect.minx, rect.miny);
    if (!params.indoor) {
        for (uint32_t i = 0; i < 4; ++i) {
            quads[i].Render(origin, m_mapColor, s_frame.mask);
        }
    } else {
        if (params.update && params.target != nullptr) {
            uint32_t pitch = 0;
            const void* bits = nullptr;
            // Calls the texture callback directly to redraw the target now, before RenderInside
            // samples it. The pitch and bits are dummies that the callback ignores.
            MinimapTextureCallback(GxTex_GetLevel, kInteriorTargetSize, kInteriorTargetSize, 0, 0, nullptr, pitch,
                                   bits);
            params.update = 0;
        }
        // The player's place in the target: the interior's space turned as
        // the picture is, a third of the target per radius about its middle.
        const C3Vector local =
            C44Matrix::mul3v33m_(C44Matrix::mul3v33m_(position - params.origin, params.inverse), params.matrix);
        const float r = params.radius > 0.0f ? params.radius : 10.0f;
        // Scales to the target's 0 to 1 range: with a radius of 10, a player 5 units along x lands
        // at 0.333 * 5 / 10 + 0.5 = 0.667. RenderInside then shows a third to each side, from
        // 0.333 to 1.
        m_insideCentre = C2Vector(0.33333334f * local.x / r + 0.5f, 0.33333334f * local.y / r + 0.5f);
        RenderInside(origin, 0.108f * scale, m_insideCentre, CImVector((uint32_t(GetAlpha()) << 24) | 0xFFFFFFu));
    }
    RenderIcons(origin, scale);
    // Fetched ahead of the blips and arrows, as both are built from these records.
    MinimapGetPartyMembers(m_party);
    const uint32_t now = EventGetTime();
    // Collecting is limited to a changed place or a full second passed; in between, blips keep
    // their stored map positions. The unsigned difference stays right when the millisecond clock
    // wraps.
    if (changed || m_lastBlipRefresh == 0 || now - m_lastBlipRefresh > kBlipRefreshMs) {
        // A clock reading of 0 is stored as 1, because 0 means that no refresh has happened.
        m_lastBlipRefresh = now != 0 ? now : 1;
        MinimapCollectBlips(player, position, MinimapGetViewRadius(), scale, m_blips);
        for (const PARTYMEMBERINFO& member : m_party) {
            if (member.blip) {
                OBJINFO info;
                info.guid = member.guid;
                info.position =
                    WorldPosToMinimapFrameCoords(position, MinimapGetViewRadius(), member.x, member.y, scale);
                m_blips[BLIP_PARTY_MEMBER].push_back(info);
            }
        }
    }
    // The rim arrows: a new set of distant points shows its arrows (indoors
    // only the gossip and corpse ones), each with its kind's sequence; the
    // party's arrows follow their records; all are placed every frame.
    if (MinimapGetDistantPOI(m_distant)) {
        for (uint32_t i = 0; i < 3; ++i) {
            CSimpleModel* model = m_distantArrows[i];
            if (model == nullptr) {
                continue;
            }
            if (i < m_distant.size() && (!params.indoor || m_distant[i].dynamic)) {
                model->Show();
                model->SetFrameLevel(m_modelBaseLevel + m_distant[i].kind, 1);
                const int32_t kind = m_distant[i].kind;
                model->SetSequence(kind == DYNAMIC_POI_CORPSE ? 1u : (kind == -2 ? 3u : 2u));
            } else {
                model->Hide();
            }
        }
    }
    for (uint32_t i = 0; i < NUM_PARTYMEMBERINFO; ++i) {
        if (m_partyArrows[i] != nullptr) {
            if (m_party[i].arrow) {
                m_partyArrows[i]->Show();
            } else {
                m_partyArrows[i]->Hide();
            }
        }
    }
    // The tooltip of an arrow that went away goes with it; a hover lasts
    // from one cursor event to the next draw.
    const bool distantGone = s_hoverDistantPOI >= 0 && s_hoverDistantPOI < 3 &&
                             m_distantArrows[s_hoverDistantPOI] != nullptr &&
                             !m_distantArrows[s_hoverDistantPOI]->IsShown();
    // The bounds are checked before indexing, since -1 stands for no hover. Arrow visibility was
    // settled just above, so this sees the state of the current draw.
    const bool partyGone = s_hoverPartyMember >= 0 && s_hoverPartyMember < int32_t(NUM_PARTYMEMBERINFO) &&
                           m_partyArrows[s_hoverPartyMember] != nullptr &&
                           !m_partyArrows[s_hoverPartyMember]->IsShown();
    // An icon or blip tooltip sets s_tooltipShown and is left alone here.
    if ((distantGone || partyGone) && !s_tooltipShown) {
        HideTooltip();
    }
    PlaceArrows();
    s_hoverDistantPOI = s_hoverPartyMember = -1;
    RenderBlips(origin);
    GxRsPop();
}

// ---------------------------------------------------------------------------
// The interior picture
// ---------------------------------------------------------------------------

/// The device asks for the target's content: the interior
/// quads drawn into it, on black of the frame's alpha.
void CGMinimapFrame::MinimapTextureCallback(EGxTexCommand command, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                                            uint32_t&, const void*&) {
    MinimapTexParams& params = s_minimapTexParams;
    if (command != GxTex_GetLevel || params.target == nullptr) {
        return;
    }
    float v[6];
    // The viewport is saved because this can run in the middle of Render; it is restored after the
    // target is switched back, so the screen drawing goes on as before.
    GxXformViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
    GxDevSetRenderTarget(GxBuffer_Color, params.target, 0);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    const uint32_t alpha = s_live != nullptr ? uint32_t(s_live->GetAlpha()) : 255u;
    const CImVector clear = GxSceneClearColor();
    GxSceneSetClearColor(CImVector(alpha << 24));
    GxSceneClear(3);
    // Put back at once, so the black meant for this target does not become the scene's clear
    // colour.
    GxSceneSetClearColor(clear);
    RenderInsideTexture(CImVector((alpha << 24) | 0xFFFFFFu));
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxXformSetViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
}

/// The sorted interior quads through an orthographic camera three radii
/// across, centred on the interior's origin.
void CGMinimapFrame::RenderInsideTexture(const CImVector& colour) {
    const MinimapTexParams& params = s_minimapTexParams;
    const float r = params.radius;
    C44Matrix projection, view, ortho;
    GxXformProjection(projection);
    GxXformView(view);
    // Three radii across means that one radius takes a third of the target, the ratio that Render
    // and RenderInside rely on. Changing the 1.5 here means changing their 0.333 as well.
    GxuXformCreateOrtho(-1.5f * r, 1.5f * r, -1.5f * r, 1.5f * r, -1000.0f, 1000.0f, ortho);
    GxXformSetProjection(ortho);
    GxXformSetView(C44Matrix());
    GxRsPush();
    for (EGxRenderState state : {GxRs_Culling, GxRs_Lighting, GxRs_Fogging, GxRs_DepthTest, GxRs_DepthWrite}) {
        GxRsSet(state, int32_t(0));
    }
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxXformPush(GxXform_World);
    // Into the interior's space about its origin, then turned as the map.
    C44Matrix world;
    // The origin is taken into the interior's own space first. Its negative goes in the
    // translation row, and multiplying by params.matrix afterwards makes the turn happen about
    // that origin rather than about zero.
    const C3Vector o = params.origin * params.inverse;
    world.m30 = -o.x;
    world.m31 = -o.y;
    world.m32 = -o.z;
    GxXformSet(GxXform_World, world * params.matrix);
    // Depth testing is off, so the order of the linked list alone decides which quad covers which.
    for (QUADDATA* quad = RenderInsideSortQuads(MinimapQuads()); quad != nullptr; quad = quad->next) {
        RenderInsideQuad(*quad, colour);
    }
    GxXformPop(GxXform_World);
    GxRsPop();
    GxXformSetView(view);
    GxXformSetProjection(projection);
}

void CGMinimapFrame::RenderInsideQuad(const QUADDATA& quad, const CImVector& colour) {
    // A quad with no texture is left out, and the black background shows in its place.
    CGxTex* texture = quad.texture != nullptr ? TextureGetGxTex(quad.texture, 0, nullptr) : nullptr;
    if (texture == nullptr) {
        return;
    }
    const float z = quad.sortKey;
    const C3Vector corners[4] = {C3Vector(quad.box.b.x, quad.box.b.y, z), C3Vector(quad.box.t.x, quad.box.b.y, z),
                                 C3Vector(quad.box.t.x, quad.box.t.y, z), C3Vector(quad.box.b.x, quad.box.t.y, z)};
    static const C2Vector coords[4] = {C2Vector(0.0f, 1.0f), C2Vector(1.0f, 1.0f), C2Vector(1.0f, 0.0f),
                                       C2Vector(0.0f, 0.0f)};
    // These corners run round the quad, unlike those of DrawQuad, so the strip needs the order 0,
    // 1, 3, 2.
    static const uint16_t indices[4] = {0, 1, 3, 2};
    const CImVector colours[4] = {colour, colour, colour, colour};
    GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    GxPrimLockVertexPtrs(4, corners, 12, nullptr, 0, colours, 4, nullptr, 0, coords, 8, nullptr, 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
}

/// The window of two radii about the player out of the target, cut by the
/// round mask, over the frame's square.
void CGMinimapFrame::RenderInside(const C2Vector& origin, float size, const C2Vector& centre,
                                  const CImVector& colour) {
    CGxTex* target = s_minimapTexParams.target;
    CGxTex* mask = s_frame.mask != nullptr ? TextureGetGxTex(s_frame.mask, 1, nullptr) : nullptr;
    if (target == nullptr) {
        return;
    }
    const C3Vector corners[4] = {C3Vector(origin.x, origin.y, 0.0f), C3Vector(origin.x + size, origin.y, 0.0f),
                                 C3Vector(origin.x, origin.y + size, 0.0f),
                                 C3Vector(origin.x + size, origin.y + size, 0.0f)};
    const float third = 0.33333334f;
    // The target's rows run from its top down: its up is the picture's low v.
    const C2Vector picture[4] = {
        C2Vector(centre.x - third, 1.0f - (centre.y - third)), C2Vector(centre.x + third, 1.0f - (centre.y - third)),
        C2Vector(centre.x - third, 1.0f - (centre.y + third)), C2Vector(centre.x + third, 1.0f - (centre.y + third))};
    static const C2Vector cut[4] = {C2Vector(0.0f, 1.0f), C2Vector(1.0f, 1.0f), C2Vector(0.0f, 0.0f),
                                    C2Vector(1.0f, 0.0f)};
    static const C3Vector normal(0.0f, 0.0f, 1.0f);
    static const uint16_t indices[4] = {0, 2, 1, 3};
    const CImVector colours[4] = {colour, colour, colour, colour};
    GxRsSet(GxRs_Texture0, static_cast<void*>(target));
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(mask));
    GxRsSet(GxRs_TexBlend0, 1);
    GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), 1);
    // The mask travels as a second set of texture coordinates. If its texture is not available,
    // the set is null with a stride of 0 and the picture is drawn as a full square.
    GxPrimLockVertexPtrs(4, corners, 12, &normal, 0, colours, 4, nullptr, 0, picture, 8,
                         mask != nullptr ? cut : nullptr, mask != nullptr ? 8 : 0);
    GxPrimDrawElements(GxPrim_TriangleStrip, 4, indices);
    GxPrimUnlockVertexPtrs();
    // Unbinds the mask, so that the icons and blips drawn next are not cut by it.
    GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(nullptr));
}

void CGMinimapFrame::RenderIcons(const C2Vector& origin, float scale) {
    int32_t changed = 0;
    const std::vector<const MINIMAPPOI*>& pois = MinimapGetPOI(&changed);
    // The size test keeps both lists the same length even if no change was reported, since the
    // loop below indexes pois by the position in m_icons.
    if (changed || m_icons.size() != pois.size()) {
        m_icons.assign(pois.size(), POIINFO());
        for (size_t i = 0; i < pois.size(); ++i) {
            m_icons[i].icon = pois[i]->icon;
            m_icons[i].name = pois[i]->name;
        }
    }
    const float r = MinimapGetWorldRadius();
    const C3Vector centre = MinimapPosition();
    CGxTex* texture = s_frame.icons != nullptr ? TextureGetGxTex(s_frame.icons, 1, nullptr) : nullptr;
    if (texture != nullptr) {
        GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    }
    for (size_t i = 0; i < m_icons.size(); ++i) {
        POIINFO& info = m_icons[i];
        // The sheet has 16 cells; a larger icon number would read past the coordinate table.
        if (info.icon >= 16) {
            continue;
        }
        const C2Vector at = WorldPosToMinimapFrameCoords(centre, r, pois[i]->x, pois[i]->y, scale);
        const float cx = origin.x + at.x, cy = origin.y + at.y;
        info.corners[0] = C3Vector(cx - kIconHalf, cy - kIconHalf, 0.0f);
        info.corners[1] = C3Vector(cx + kIconHalf, cy - kIconHalf, 0.0f);
        info.corners[2] = C3Vector(cx - kIconHalf, cy + kIconHalf, 0.0f);
        info.corners[3] = C3Vector(cx + kIconHalf, cy + kIconHalf, 0.0f);
        // Stored relative to the frame's corner and even when no texture is there to draw, because
        // the cursor test adds the rectangle's corner itself.
        info.position = at;
        if (texture != nullptr) {
            DrawQuad(info.corners, s_frame.iconTexCoords[info.icon], CImVector(0xFFFFFFFFu));
        }
    }
}

void CGMinimapFrame::RenderBlips(const C2Vector& origin) {
    CGxTex* texture = s_frame.blips != nullptr ? TextureGetGxTex(s_frame.blips, 1, nullptr) : nullptr;
    if (texture == nullptr) {
        return;
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(texture));
    for (uint32_t category = 0; category < NUM_BLIPCATEGORIES; ++category) {
        const float half = kBlipHalf * s_blipScale[category];
        for (const OBJINFO& blip : m_blips[category]) {
            const float cx = origin.x + blip.position.x, cy = origin.y + blip.position.y;
            const C3Vector corners[4] = {C3Vector(cx - half, cy - half, 0.0f), C3Vector(cx + half, cy - half, 0.0f),
                                         C3Vector(cx - half, cy + half, 0.0f), C3Vector(cx + half, cy + half, 0.0f)};
            // The category number doubles as the cell number in the four by four sheet, so the
            // order of the categories must match the order of the pictures.
            DrawQuad(corners, s_frame.iconTexCoords[category],
                     blip.otherMapObject ? CImVector(0xFFB0B0B0u) : CImVector(0xFFFFFFFFu));
        }
    }
}

// ---------------------------------------------------------------------------
// The ping
// ---------------------------------------------------------------------------

void CGMinimapFrame::SetPingPosition(uint64_t guid, const C2Vector& position) {
    CGUnit_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    m_pingPosition = position;
    // Stays "player" for the player's own ping, for a zero guid and for a sender not found among
    // the four members. Member index 0 becomes "party1", as the script unit names count from one.
    char unit[16] = "player";
    const MINIMAPIMPORTS& imports = MinimapImports();
    for (uint32_t i = 0; i < 4 && imports.partyMember != nullptr; ++i) {
        if (guid != 0 && imports.partyMember(i) == guid) {
            std::snprintf(unit, sizeof unit, "party%u", i + 1);
            break;
        }
    }
    const C2Vector offset = PingOffset(position, player->GetPosition());
    // Signalled only when the event table is long enough to hold this event's index.
    if (kEventMinimapPing < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(kEventMinimapPing, "%s%f%f", unit, double(offset.x), double(offset.y));
    }
}

C2Vector CGMinimapFrame::GetPingOffset() {
    CGUnit_C* player = ActivePlayer();
    // Worked out from the player's present position, so the result drifts across the map as the
    // player walks; without a player it is the middle.
    return player != nullptr ? PingOffset(m_pingPosition, player->GetPosition()) : C2Vector(0.0f, 0.0f);
}

// Ties the Minimap XML element to Create, so loading such an element builds this frame; this has
// to run before that XML is loaded.
void MinimapFrameRegisterFactory() { FrameXML_RegisterFactory("Minimap", CGMinimapFrame::Create); }
