// The player object: the player's block and handler lists, the inventory
// view, and the active player's extension area.

#include "objects/player/Player_C.h"

#include <new>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "sound/Sound.h"

namespace {

constexpr uint32_t kEventMirrorTimerStop = 337;

}  // namespace

/// A player over its storage; the active player's 634 private handler
/// lists are built in the record's extension area.
CGPlayer_C::CGPlayer_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage)
    : CGUnit_C(time, create, storage),
      m_playerData(storage.fields + BlockStartWord(ID_PLAYER)),
      m_playerSaved(storage.saved + BlockSavedBase(ID_PLAYER)),
      m_activeHandlers(storage.extension) {
    bool active = m_activeHandlers != nullptr;
    m_inventory.slotCount = active ? 69 : 23;
    m_inventory.slots = m_playerData + PLAYER_FIELD_INV_SLOT_HEAD;
    m_inventory.owner = GetGUID();
    m_inventory.flag = 1;
    // The native display is the race's for the player's sex (the display id
    // differs while shapeshifted or transformed).
    if (int32_t native =
            CharRaceDisplayID(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0), FieldByte(m_unit, UNIT_FIELD_BYTES_0, 2))) {
        m_nativeDisplayID = native;
    }
    MovementLogWrite("Creating player guid (0x%016llX)\n", (unsigned long long)GetGUID());
    if (active) {
        for (uint32_t i = 0; i < PLAYER_LOCAL_WORDS; ++i) {
            new (&m_activeHandlers[i]) MIRRORHANDLERLIST();
        }
    }
}

/// Clears the player's lists; the extension area's lists are unlinked and
/// ended (the area itself is the record's).
CGPlayer_C::~CGPlayer_C() {
    if (m_activeHandlers != nullptr) {
        GameUIActivePlayerInWorld(0);
    }
    if (m_activeHandlers != nullptr && ClntObjMgrGetPlayerType() != PLAYER_BOT) {
        KillCombatTimers();
    }
    if (m_activeHandlers != nullptr) {
        for (uint32_t i = 0; i < PLAYER_LOCAL_WORDS; ++i) {
            m_activeHandlers[i].UnlinkAll();
            m_activeHandlers[i].~MIRRORHANDLERLIST();
        }
        m_activeHandlers = nullptr;
    }
    for (MIRRORHANDLERLIST& list : m_playerHandlers) {
        list.UnlinkAll();
    }
}

void CGPlayer_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGUnit_C::PostInit(time, create);
    if (IsActivePlayer()) {
        SetActiveMirrorHandlers();
        // error speech in the voice of the player's race and native sex
        SndInterfaceInitializeVocalUISounds(int32_t(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0)), GetNativeSex());
        ApplyInitialSpells();
        // A map load cleared the world's override light and sky: a ghost
        // entering the world sets them again.
        playerinternal::PlayerGhostPresentation(*this);
    }
    if (IsActivePlayer() && ClntObjMgrGetPlayerType() == PLAYER_NORMAL) {
        // The active player moves by this client's hand, and the character
        // is in the game once it stands in the world.
        m_activeMover = GetGUID();
        if (ClientServices_GetCurrent() != nullptr) {
            ClientServices_CharacterSetInGame(1);
        }
    }
    if (IsActivePlayer()) {
        GameUIActivePlayerInWorld(1);
    }
    GameUIEnablePartyMember(GetGUID(), 1);
}

/// A party member leaving view keeps its last stats; the active player's
/// own handlers go with it and its mirror timers stop.
void CGPlayer_C::Disable() {
    GameUIEnablePartyMember(GetGUID(), 0);
    if (IsActivePlayer()) {
        GameUIActivePlayerInWorld(0);
        UnsetActiveMirrorHandlers();
        for (const char* timer : {"EXHAUSTION", "BREATH", "FEIGNDEATH"}) {
            GameUISignalEvent(kEventMirrorTimerStop, "%s", timer);
        }
    }
    CGUnit_C::Disable();
}

void CGPlayer_C::Reenable() {
    CGUnit_C::Reenable();
    if (IsActivePlayer()) {
        SetActiveMirrorHandlers();
        GameUIActivePlayerInWorld(1);
    }
}

void CGPlayer_C::PreAnimate() {
    CGUnit_C::PreAnimate();
    UpdateIdleEmote(EventGetTime());
    if (IsActivePlayer()) {
        ProcessDeferredSpellMissList();
    }
}

void CGPlayer_C::PostReenable() {
    CGUnit_C::PostReenable();
    GameUIEnablePartyMember(GetGUID(), 1);
}

/// A player word; the active player's private words read 0 on others.
uint32_t CGPlayer_C::GetPlayerField(uint32_t index) const {
    if (index >= PLAYER_BLOCK_WORDS || (index >= PLAYER_REMOTE_WORDS && !IsActivePlayer())) {
        return 0;
    }
    return m_playerData[index];
}

uint64_t CGPlayer_C::GetActive() { return ClntObjMgrGetActivePlayer(); }

void CGPlayer_C::Initialize() {
    PlayerServicesReset();
    InitializeWeaponSubclassSpells();
    PlayerEquipmentInitialize();
    SpellFeedbackInitialize();
    PlayerCombatInitialize();
    PlayerFieldsInitialize();
}

void CGPlayer_C::Shutdown() {
    PlayerServicesReset();
    PlayerSpellsShutdown();
    PlayerEquipmentShutdown();
    PlayerCombatShutdown();
    SpellFeedbackShutdown();
    PlayerFieldsShutdown();
    FarSightReset();
}
