// The player object: the player's block and handler lists, the inventory
// view, and the active player's extension area.

#include "objects/player/Player_C.h"

#include <new>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "objects/unit/PlayerNames.h"
#include "model/IModel.h"
#include "net/ClientServices.h"
#include "sound/Sound.h"

namespace {

constexpr uint32_t kEventMirrorTimerStop = 337;
constexpr uint32_t kEventPlayerPetChanged = 173;

bool s_playerBounds = false;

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
    // The native display is the race's own model for the player's native
    // sex (the display id differs while shapeshifted or transformed); a
    // race without a record or a sex past female keeps the display id.
    const int32_t nativeSex = FieldByte(m_playerData, PLAYER_BYTES_3, 0);
    if (nativeSex == 0 || nativeSex == 1) {
        if (int32_t native = CharRaceDisplayID(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0), nativeSex)) {
            m_nativeDisplayID = native;
        }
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
    // A guild line still waiting for its guild's record is no longer wanted.
    if (const int32_t guild = int32_t(GetPlayerField(PLAYER_GUILDID))) {
        g_guildInfoCache.CancelCallback(guild, PlayerNameGuildCallback, this);
    }
    if (m_activeHandlers != nullptr) {
        ActivePlayerDestruct();
    }
}

/// The object with the private handler lists is the active player's; the
/// lists are ended here, the area they live in is the record's.
void CGPlayer_C::ActivePlayerDestruct() {
    if (m_activeHandlers == nullptr) {
        return;
    }
    if (ClntObjMgrGetPlayerType() != PLAYER_BOT) {
        KillCombatTimers();
        GameUIActivePlayerInWorld(0);
    }
    ClearPendingItemExpirations();
    for (uint32_t i = 0; i < PLAYER_LOCAL_WORDS; ++i) {
        m_activeHandlers[i].UnlinkAll();
        m_activeHandlers[i].~MIRRORHANDLERLIST();
    }
    m_activeHandlers = nullptr;
}

/// The player's set-up once its fields are in: its name and guild, the
/// worn tabard; for the active player its handlers, voice, spells, ghost
/// state, pet, mover and the interface's enter-world.
void CGPlayer_C::PostInit(uint32_t time, const CClientObjCreate& create) {
    CGUnit_C::PostInit(time, create);
    GetUnitName();
    playerinternal::GuildRefresh(this);
    // Posed again with its tabard and, made on a mount, seated on it: the
    // unit's own pose came before the mount.
    Animate();
    if (IsActivePlayer()) {
        SetActiveMirrorHandlers();
        // error speech in the voice of the player's race and native sex
        SndInterfaceInitializeVocalUISounds(int32_t(FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0)), GetNativeSex());
        g_itemDBCache.VerifyCache(this, nullptr, nullptr);
        ApplyInitialSpells();
        // A map load cleared the world's override light and sky: a ghost
        // entering the world sets them again.
        playerinternal::PlayerGhostPresentation(*this);
        ActivePlayerEntersWorld();
    }
    GameUIEnablePartyMember(GetGUID(), 1);
}

/// The active player's last set-up steps: its pet is watched, it moves by
/// this client's hand when the client controls it, the interface enters
/// the world, and the pending cinematic or the world itself ends the
/// loading screen.
void CGPlayer_C::ActivePlayerEntersWorld() {
    uint64_t pet = GetUnitGUID(UNIT_FIELD_CHARM);
    if (pet == 0) {
        pet = GetUnitGUID(UNIT_FIELD_SUMMON);
    }
    if (pet != 0) {
        if (CGUnit_C* unit = playerinternal::ObjectOf<CGUnit_C>(pet, TYPE_UNIT)) {
            unit->RegisterScript();
        }
        GameUISignalEvent(kEventPlayerPetChanged);
    }
    const bool interactive = ClntObjMgrGetPlayerType() == PLAYER_NORMAL;
    if (interactive) {
        SetActiveMover(IsClientControlled() ? GetGUID() : 0);
        GameUIActivePlayerInWorld(1);
        GameUIUpdateActivePlayer();
    }
    if (ClientServices_GetCurrent() != nullptr) {
        ClientServices_CharacterSetInGame(1);
    }
    if (int32_t cinematic = PlayerGetPendingCinematic()) {
        GameUIStartCinematic(cinematic);
        PlayerClearPendingCinematic();
    } else if (m_move.m_transport != 0 && OBJECT_PTR(m_move.m_transport) != nullptr) {
        // the transport shows through while its map parts still load
        GameUILoadingScreenSetTransparent(1);
    } else {
        GameUILoadingScreenDisable();
    }
}

/// Out of range: the party slot dims; the active player's own handlers go
/// with it, its mirror timers stop and the interface leaves the world.
void CGPlayer_C::Disable() {
    GameUIEnablePartyMember(GetGUID(), 0);
    if (IsActivePlayer()) {
        UnsetActiveMirrorHandlers();
        for (const char* timer : {"EXHAUSTION", "BREATH", "FEIGNDEATH"}) {
            GameUISignalEvent(kEventMirrorTimerStop, "%s", timer);
        }
        GameUIActivePlayerInWorld(0);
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

void CGPlayer_C::PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer) {
    CGUnit_C::PreAnimate(now, lockedTarget, activePlayer);
    UpdateIdleEmote(now);
    if (IsActivePlayer()) {
        ProcessDeferredSpellMissList();
    }
}

void CGPlayer_C::PostReenable() {
    CGUnit_C::PostReenable();
    GameUIEnablePartyMember(GetGUID(), 1);
}

/// The active player's bounding sphere shown or hidden (a script's debug
/// toggle).
void CGPlayer_C::TogglePlayerBounds() {
    CGPlayer_C* player = playerinternal::ActivePlayer();
    HMODEL__* model = player != nullptr ? player->GetCharacterModel() : nullptr;
    if (model == nullptr) {
        return;
    }
    s_playerBounds = !s_playerBounds;
    if (s_playerBounds) {
        ModelShowBoundingSphere(model);
    } else {
        ModelHideBounds(model);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
}

bool CGPlayer_C::PlayerBoundsShown() { return s_playerBounds; }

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
