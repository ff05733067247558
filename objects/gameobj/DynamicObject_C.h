#ifndef OBJECTS_DYNAMICOBJECT_C_H
#define OBJECTS_DYNAMICOBJECT_C_H

// CGDynamicObject_C: a spell's effect on an area of the ground (a lasting
// area effect, or the point a far-sight spell looks from), shown with the
// area model of the spell's visual scaled over the radius, the kit's sound
// and, for one kit effect, falling shards.

#include <cstdint>

#include "objects/Object_C.h"

class Sound;
struct SpellVisualEffectNameRec;

// The kit effect kind of falling shards.
constexpr int32_t DYNOBJ_KIT_SHARDS = 9;

class CGDynamicObject_C : public TGObjectBlock<ID_DYNAMICOBJECT, DYNAMICOBJECT_BLOCK_WORDS> {
public:
    //                  interface: lifetime
    CGDynamicObject_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGDynamicObject_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    static void Initialize();
    void Disable() override;
    void Reenable() override;

    //                  interface: placement and look
    NVeltrax::C3Vector GetPosition() const override;
    float GetFacing() const override;
    float GetScale() const override { return m_scale; }
    const char* GetModelFileName() const override;
    int UpdateModelLoadStatus() override;
    uint8_t GetKind() const { return FieldByte(m_block, DYNAMICOBJECT_BYTES, 0); }
    const SpellVisualEffectNameRec* GetVisualEffectNameRec() const;
    // Starts the kit's shards and sound.
    void ObjectVisKitProc();
    static void AnimEventCallback(const char* event, const NVeltrax::C3Vector& position, void* param, uint32_t value);
    static int AnimFinishedCallback(uint32_t sequence, void* param);

    //                  members after the base and the view
    uint8_t m_hasStand : 1 = 0;
    uint8_t m_hasHold : 1 = 0;
    float m_scale = 1.0f;
    void* m_shardVisual = nullptr;
    Sound* m_kitSound = nullptr;
    // The active player's far sight looks from this object.
    uint8_t m_farSightFocus = 0;

private:
    void StopKitSound();
};

#endif
