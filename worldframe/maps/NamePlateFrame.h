#ifndef WORLDFRAME_MAPS_NAMEPLATEFRAME_H
#define WORLDFRAME_MAPS_NAMEPLATEFRAME_H

// Name plates: the small clickable frame over a unit in the world view with
// the unit's name, its level (or a skull or a sheep in its place), a health
// bar coloured by the unit's reaction to the player, a glow under the mouse
// and a short damage flash. The units module owns the plates (which units
// carry one, their order and their places on screen) and reaches these
// frames through the plate entries of UNITNAMEIMPORTS, which
// NamePlateFillImports fills; the plates are children of the world frame.

#include <cstdint>

#include "math/Math.h"
#include "ui/FrameScript.h"

class CGUnit_C;
struct UNITNAMEIMPORTS;

// A status bar that follows one unit's health fields.
class CGSimpleHealthBar : public CSimpleStatusBar {
public:
    //                  interface
    explicit CGSimpleHealthBar(CSimpleFrame* parent);
    ~CGSimpleHealthBar() override;
    // In automatic colour the bar is green above a fifth of its range and
    // red at or below it.
    bool SetValue(float value) override;
    // A fixed colour; automatic colouring ends.
    void SetStatusBarColor(const NVeltrax::CImVector& color) override;
    // Follows the unit's health and maximum health (null: none).
    void SetUnit(CGUnit_C* unit);

    uint64_t GetUnit() const { return m_unit; }
    bool IsAutoColor() const { return m_autoColor; }
    // The bar texture's colour (0 without a bar texture).
    NVeltrax::CImVector GetBarColor() const;

private:
    void Unfollow();

    uint64_t m_unit = 0;
    bool m_autoColor = true;
};

// The field-change handler of a followed unit's health; the parameter is the
// health bar. Always 1.
int SimpleHealthUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);

class CGNamePlateFrame : public CSimpleButton {
public:
    //                  interface
    explicit CGNamePlateFrame(CSimpleFrame* parent);
    ~CGNamePlateFrame() override;
    // Binds the plate to a unit (false, with an error report, for none).
    bool Initialize(CGUnit_C* unit);
    void UpdateLevelDisplay(bool updateText, const CGUnit_C* unit);
    void TriggerDamageFeedback();
    NVeltrax::C2Vector GetScreenCoords() const { return m_screenPos; }
    void SetScreenCoords(const NVeltrax::C2Vector& position) { m_screenPos = position; }

    void OnLayerUpdate(float elapsedSec) override;
    void OnLayerCursorEnter() override;
    void OnLayerCursorExit(int reason) override;
    void OnClick(uint32_t button, int fromScript) override;

    //                  state read by the tests
    uint64_t GetUnit() const { return m_unit; }
    CGSimpleHealthBar* GetHealthBar() const { return m_healthBar; }
    CSimpleFontString* GetNameText() const { return m_name; }
    CSimpleFontString* GetLevelText() const { return m_level; }
    CSimpleTexture* GetGlow() const { return m_glow; }
    CSimpleTexture* GetSkull() const { return m_skull; }
    CSimpleTexture* GetSheep() const { return m_sheep; }
    NVeltrax::CImVector GetReactionColor() const { return m_reactionColor; }
    int32_t GetDamageTimer() const { return m_damageTimer; }

    // The name's colour while the damage flash runs.
    static const NVeltrax::CImVector s_damageFlashColor;

private:
    uint64_t m_unit = 0;
    CSimpleTexture* m_border = nullptr;
    CSimpleTexture* m_glow = nullptr;
    CSimpleTexture* m_skull = nullptr;
    CSimpleTexture* m_sheep = nullptr;
    CSimpleFontString* m_name = nullptr;
    CSimpleFontString* m_level = nullptr;
    CGSimpleHealthBar* m_healthBar = nullptr;
    NVeltrax::C2Vector m_screenPos;
    NVeltrax::CImVector m_reactionColor;
    int32_t m_damageTimer = 0;
};

//                      interface: the units module's and the game interface's entries
// What the plates report to the game interface (null entries do nothing).
struct NAMEPLATEIMPORTS {
    // the unit under the mouse changed (0: none)
    void (*objectTrackChange)(uint64_t guid) = nullptr;
    // a plate was clicked with a mouse button
    void (*namePlateClicked)(uint64_t guid, uint32_t button) = nullptr;
};
void NamePlateSetImports(const NAMEPLATEIMPORTS* imports);
const NAMEPLATEIMPORTS& NamePlateImports();
// The plate entries of the units module's imports: plates made under the
// current world frame (none without one), their anchors placed through its
// camera.
void NamePlateFillImports(UNITNAMEIMPORTS& imports);
// The game interface's entries for a unit's plate: its damage flash, and its
// level shown again after the level field changed.
void NamePlateDamageFeedback(uint64_t guid);
void NamePlateUpdateLevel(uint64_t guid);

#endif
