#ifndef WORLDFRAME_MAPS_MINIMAPFRAME_H
#define WORLDFRAME_MAPS_MINIMAPFRAME_H

// The minimap frame: the frame kind "Minimap" that draws, inside its own
// rectangle, the terrain tiles around the player cut to the round mask, the
// icons of near points of interest and the blips of tracked objects, with
// the zoom and ping script methods. At most one lives at a time.

#include <cstdint>
#include <vector>

#include "gx/GxTypes.h"
#include "math/Math.h"
#include "ui/CSimpleFontString.h"
#include "ui/widgets/CSimpleModel.h"
#include "ui/FrameScript.h"
#include "worldframe/maps/Minimap.h"

class CGUnit_C;

class CGMinimapFrame : public CSimpleFrame {
public:
    //                  interface
    static CSimpleFrame* Create(CSimpleFrame* parent);
    explicit CGMinimapFrame(CSimpleFrame* parent);
    ~CGMinimapFrame() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void SetLayoutScale(float scale, bool force) override;
    // After the XML: the tooltip frame "<name>Tooltip" and its text
    // "<name>TooltipText".
    void PostLoadXML(const XMLNode* node, CStatus* status) override;
    // The cursor over an icon, a blip or a rim arrow shows its name in the
    // tooltip.
    int OnLayerTrackUpdate(const CMouseEvent& event) override;
    // The player arrow: centred once its model has loaded, turned with the
    // player.
    void OnLayerUpdate(float elapsedSec) override;
    void OnLayerCursorExit(int reason) override;
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override;
    using CSimpleFrame::OnFrameRender;
    static void RenderCallback(void* frame);
    void Render();
    // Before the first frame of a world: the minimap takes the active
    // player's place, so the tiles it shows are asked for before it draws.
    static void PrepareTiles();
    // The interior picture: the render target's content, the sorted quads
    // drawn into it, one quad, and the target's window about the player.
    static void MinimapTextureCallback(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth,
                                       uint32_t level, void* userArg, uint32_t& pitch, const void*& bits);
    static void RenderInsideTexture(const NVeltrax::CImVector& colour);
    static void RenderInsideQuad(const QUADDATA& quad, const NVeltrax::CImVector& colour);
    static void RenderInside(const NVeltrax::C2Vector& origin, float size, const NVeltrax::C2Vector& centre,
                             const NVeltrax::CImVector& colour);
    static MinimapTexParams s_minimapTexParams;

    // World entry and exit: the module's map start and textures, and their end.
    static void Initialize(int32_t mapId);
    static void Shutdown();
    static bool IsInitialized();
    // A ping of a unit at a world position: stored, and "MINIMAP_PING" fired.
    static void SetPingPosition(uint64_t guid, const NVeltrax::C2Vector& position);
    // The last ping's offset from the player in fractions of the minimap.
    static NVeltrax::C2Vector GetPingOffset();
    // A ping at an offset from the minimap's centre, in pixels of the
    // 1024-pixel-wide reference screen; (0, 0) pings the player's place.
    void PingLocation(float x, float y);

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;
    static CGMinimapFrame* s_live;
    static NVeltrax::C2Vector m_pingPosition;

    //                  state read by the tests
    const std::vector<POIINFO>& Icons() const { return m_icons; }
    const std::vector<OBJINFO>& Blips(uint32_t category) const { return m_blips[category]; }
    const std::vector<POIDIRECTIONDATA>& DistantPOI() const { return m_distant; }
    const PARTYMEMBERINFO& PartyMember(uint32_t slot) const { return m_party[slot]; }
    NVeltrax::C2Vector CentrePoint() const { return m_centre; }
    // Indoors: the player's place in the interior target (0 to 1).
    NVeltrax::C2Vector InsideCentre() const { return m_insideCentre; }
    float Radius() const { return m_radius; }
    // The frame's map colour of the last draw.
    NVeltrax::CImVector MapColor() const { return m_mapColor; }

    CSimpleFrame* m_tooltip = nullptr;
    CSimpleFontString* m_tooltipText = nullptr;
    // The rim arrows (three distant points, four party members and the
    // pet) and the player's arrow in the middle, made after the XML.
    CSimpleModel* m_distantArrows[3] = {};
    CSimpleModel* m_partyArrows[NUM_PARTYMEMBERINFO] = {};
    CSimpleModel* m_playerArrow = nullptr;
    int32_t m_modelBaseLevel = 0;
    float m_playerFacing = -10000.0f;

private:
    int UpdateTiles(CGUnit_C* player);
    void ShowTooltip(const char* text, const NVeltrax::CImVector& colour, float x, float y);
    void HideTooltip();
    bool ArrowUnderCursor(const CSimpleModel* arrow, const NVeltrax::CRect& rect, float cx, float cy) const;
    void PlaceArrows();
    bool m_playerArrowCentred = false;
    void RenderIcons(const NVeltrax::C2Vector& origin, float scale);
    void RenderBlips(const NVeltrax::C2Vector& origin);

    std::vector<POIINFO> m_icons;
    std::vector<OBJINFO> m_blips[NUM_BLIPCATEGORIES];
    std::vector<POIDIRECTIONDATA> m_distant;
    PARTYMEMBERINFO m_party[NUM_PARTYMEMBERINFO];
    uint32_t m_lastBlipRefresh = 0;
    NVeltrax::C2Vector m_centre;
    NVeltrax::C2Vector m_insideCentre;
    float m_radius = 0.0f;
    NVeltrax::CImVector m_mapColor;
    NVeltrax::CImVector m_tooltipColor = NVeltrax::CImVector(0u);
};

// The frame kind "Minimap" for the frame XML.
void MinimapFrameRegisterFactory();

#endif
