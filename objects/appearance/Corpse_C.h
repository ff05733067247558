#ifndef OBJECTS_CORPSE_C_H
#define OBJECTS_CORPSE_C_H

// CGCorpse_C: a dead player's body left in the world, shown with the
// player's model and appearance laid on the slope, and the bones that stay
// once the body is claimed.

#include <cstdint>

#include "objects/Object_C.h"

class CCharacterComponent;

// CORPSE_FIELD_FLAGS: the body was claimed (the corpse is bones).
constexpr uint32_t CORPSE_CLAIMED = 0x1;
// Deeper than this below a liquid surface a corpse lies submerged.
constexpr float CORPSE_SUBMERGED_DEPTH = 0.6666667f;

class CGCorpse_C : public TGObjectBlock<ID_CORPSE, CORPSE_BLOCK_WORDS> {
public:
    //                  interface: lifetime
    CGCorpse_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGCorpse_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    static void Initialize();
    static void Shutdown();
    void Disable() override;
    void Reenable() override;

    //                  interface: placement and look
    NVeltrax::C3Vector GetPosition() const override;
    float GetFacing() const override;
    NVeltrax::C3Vector GetGroundNormal() const override { return m_groundNormal; }
    const char* GetModelFileName() const override;
    int UpdateModelLoadStatus() override;
    bool IsClaimed() const { return (m_block[CORPSE_FIELD_FLAGS] & CORPSE_CLAIMED) != 0; }
    bool CanHighlight() const { return !IsClaimed(); }
    void OnRightClick() {}
    // Averages the normals of the ground facets under the body.
    void SetOrientation();
    // The body laid on the slope.
    void GetWorldMatrix(NVeltrax::C44Matrix* out) override;
    // 0 for a body whose texture is not ready and for bones under water.
    bool ShouldRender(uint32_t renderFlags) override;
    // The grey circle laid on the ground under the body.
    void RenderTargetSelection() override;
    // Unit reaction: the faction template of the owner's race (0 without a
    // race row), for helping the corpse's owner.
    int32_t GetFactionTemplate() const;
    // Dresses the body from the slots' display ids.
    void Dress();
    static int CorpseFlagUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                       void* param);

    //                  members after the base and the corpse view
    CCharacterComponent* m_charComponent = nullptr;
    NVeltrax::C3Vector m_groundNormal = NVeltrax::C3Vector(0.0f, 0.0f, 1.0f);
    uint8_t m_submerged = 0;
    float m_selectionRadius = 0.0f;

private:
    bool IsActivePlayersBody() const;
};

#endif
