#ifndef OBJECTS_CONTAINER_C_H
#define OBJECTS_CONTAINER_C_H

// CGContainer_C: an item that holds items (a bag). Its field block lists
// the GUIDs of the items in its slots; its slot view is a CGBag_C
// (objects/Player_C.h), the same view the player's inventory uses.

#include <cstdint>

#include "objects/items/Item_C.h"
#include "objects/player/Player_C.h"

// The slots a container's field block holds.
constexpr uint32_t MAX_CONTAINER_SLOTS = 20;

class CGContainer_C : public CGItem_C {
public:
    //                  interface
    CGContainer_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGContainer_C();
    static void Initialize();
    void Reenable() override;
    void* GetBag() override { return &m_bag; }
    uint32_t NumSlots() const { return m_bag.slotCount; }

    uint32_t* m_container;
    MIRRORHANDLERLIST m_containerHandlers[CONTAINER_BLOCK_WORDS];
    CGBag_C m_bag;
};

// The slot view of an object, or null when it holds no slots.
const CGBag_C* ObjectBag(CGObject_C* object);

#endif
