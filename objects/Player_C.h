#ifndef OBJECTS_PLAYER_C_H
#define OBJECTS_PLAYER_C_H

// CGPlayer_C: every player character, the active player among them. The
// active player's field block is larger (856 words) and carries, in its
// record's extension area, one handler list per private player word.

#include <cstdint>

#include "objects/Unit_C.h"

struct SpellRec;

// The inventory slot view of a player.
struct CGBag_C {
    uint32_t        slotCount = 0;
    const uint32_t* slots = nullptr;  // the slot GUIDs, two words each
    uint64_t        owner = 0;
    uint8_t         flag = 0;

    //                  interface
    uint64_t        GetItemGUID(uint32_t slot) const {
        return slot < slotCount ? FieldGUID(slots, 2 * slot) : 0;
    }
};

class CGPlayer_C : public CGUnit_C {
public:
    //                  interface
                        CGPlayer_C(uint32_t time, const CClientObjCreate* create,
                                   const CGObjectStorage& storage);
                        ~CGPlayer_C();
    void                PostInit(uint32_t time, const CClientObjCreate& create);
    void                Disable() override;
    void                Reenable() override;
    void                PostReenable() override;
    void*               GetBag() override { return &m_inventory; }
    bool                IsActivePlayer() const { return m_activeHandlers != nullptr; }
    uint32_t            GetPlayerField(uint32_t index) const;
    static uint64_t     GetActive();
    static void         Initialize();
    static void         Shutdown();

    //                  interface: equipment on the model (unit display module)
    // Shows an item the player wears in equipment slots 0 to 18 on its
    // appearance; an item whose record is still awaited is shown when it comes.
    void                EquipItem(CGItem_C* item);
    void                EquipAllItems();
    int                 UpdateInventoryComponent(uint32_t offset, const void* previousValue);
    static int          OnUpdateInventoryComponent(uint64_t guid, uint32_t offset, uint32_t length,
                                                   const void* previous, void* param);
    // The hand item of virtual slot 0 to 2 as a creature's two-word entry
    // (class, subclass, inventory type, sheathe type) and its display id.
    bool                GetHandItem(uint32_t slot, uint32_t entry[2], int32_t* displayId) const;
    // The worn guild tabard shows the guild's design once the guild cache has it.
    void                ApplyGuildTabard();
    static void         TabardDrawCallback(int32_t guildId, const uint64_t& guid, void* userArg, bool success);
    // Saves a design at a tabard vendor (message 495); 0 when sent, else the
    // game error that refuses it (287 colours, 288 no guild, 289 a design
    // already, 290 not the guild master, 31 not enough money).
    int32_t             SaveTabard(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle,
                                   int32_t borderColor, int32_t backgroundColor, uint64_t vendor) const;

    //                  members, in declaration order
    uint32_t*           m_playerData;
    uint32_t*           m_playerSaved;
    MIRRORHANDLERLIST   m_playerHandlers[PLAYER_REMOTE_WORDS];
    MIRRORHANDLERLIST*  m_activeHandlers;  // PLAYER_LOCAL_WORDS lists; the active player only
    uint32_t            m_playerFlags = 0;
    int32_t             m_craftActivators[4] = {};
    uint32_t            m_nextIdleEmoteTime = 0;
    int32_t             m_pendingItemLoads = 0;
    uint8_t             m_readyToDraw = 0;
    uint64_t            m_unitBeingLooted = 0;
    uint64_t            m_lootSource = 0;
    CGBag_C             m_inventory;

    //                  names above heads (PlayerNames.cpp)
    // Appends "<guild>" (after a new line when asked) once the guild record
    // is cached; 0 when nothing was appended.
    int                 UpdatePlayerGuildNameText(char* buffer, uint32_t size, int newLine) const;

    //                  combat mode (PlayerCombat.cpp); everything acts for
    //                  the active player only
    void                CombatModeEnter(uint64_t target);
    void                CombatModeLeave();
    void                SetSheathed(bool sheathed);
    // Starts the combat-mode timer unless it runs: at once or in 500 ms.
    void                ResetCombatModeTimer(bool immediate);
    // Whether the auto-attack goes on (its target in reach after a swing).
    bool                OnAttackBreakHandler();
    void                OnAttackStart();
    void                OnAttackStop();
    void                OnAttackerStateChange(const ATTACKROUNDINFO& round);
    void                UnitHit(VICTIMSTATES state, uint64_t attacker);
    void                OnBadAttackPosition();
    void                OnBadAttackFacing();
    void                OnNotStanding();
    void                OnBadAttackTarget();
    static bool         IsInCombatMode();
    static uint64_t     CombatModeTarget();
    // The pending timers (0 none), and their end with the player module
    // or the active player.
    static uint32_t     CombatModeTimer();
    static uint32_t     AttackBreakTimer();
    static void         KillCombatTimers();

    //                  deferred spell feedback (SpellFeedback.cpp)
    // Shows the miss and the damage that waited for the player's swing.
    void                ProcessDeferredSpellFeedback();
};

// Combat mode's timers: the parameter is the player's GUID.
int     PlayerCombatModeHandler(const void* data, uint64_t player, void* param);
int     PlayerAttackBreakHandler(const void* data, uint64_t player, void* param);

// ---- deferred spell feedback (SpellFeedback.cpp) ----
// Spell damage waiting for the caster's swing; empty while target is 0.
struct DEFERREDSPELLDAMAGE {
    uint64_t    caster = 0;
    uint64_t    target = 0;
    int32_t     damage = 0;
    int32_t     school = 0;
    int32_t     absorbed = 0;
    bool        critical = false;
    int32_t     blocked = 0;
};
// A spell miss waiting for the swing (one record) or for its due time (the
// timed list, its nodes pooled).
struct DEFERREDSPELLMISS {
    TQLink<DEFERREDSPELLMISS> m_link;
    uint64_t    target = 0;
    uint64_t    caster = 0;
    int32_t     reason = 0;
    uint32_t    dueTime = 0;
};
// The most timed misses kept; a further one shows the oldest at once.
constexpr uint32_t DEFERREDSPELLMISS_MAX = 64;

// The floating text a spell's damage or miss puts over its target: the
// damage, a critical, a miss text by type (WORLDTEXTMISSTYPE: 3 block, 9
// absorb) or by miss reason; self for the player's own, not its pet's.
struct SPELLWORLDTEXT {
    enum Kind : uint32_t { NONE = 0, DAMAGE = 1, CRITICAL = 2, MISS_TYPE = 3, MISS_REASON_TEXT = 4 };
    Kind        kind = NONE;
    bool        self = false;
    int32_t     value = 0;
};

//                      interface
// The feedback of a miss (portrait for the player, floating text over an
// enemy of the player or its pet).
void    ShowSpellMissFeedback(uint64_t target, uint64_t caster, int32_t reason);
SPELLWORLDTEXT SpellMissWorldText(uint64_t target, uint64_t caster, int32_t reason);
SPELLWORLDTEXT SpellDamageWorldText(const DEFERREDSPELLDAMAGE& record);
// The portrait flags of a damage record (8 critical, 0x10000 absorbed,
// 0x40000 blocked).
uint32_t SpellDamageFeedbackFlags(const DEFERREDSPELLDAMAGE& record);
void    ProcessSpellDamageFeedback(const DEFERREDSPELLDAMAGE& record);
// Shows every timed miss whose time has come; once a frame.
void    ProcessDeferredSpellMissList();
// The two waiting records (the previous one shown first) and the timed list.
void    DeferSpellMiss(uint64_t target, uint64_t caster, int32_t reason);
void    DeferSpellDamage(const DEFERREDSPELLDAMAGE& record);
void    AddDelayedSpellMiss(uint64_t target, uint64_t caster, int32_t reason, uint32_t dueTime);
const DEFERREDSPELLDAMAGE& DeferredSpellDamage();
const DEFERREDSPELLMISS& DeferredSpellMiss();
uint32_t DelayedSpellMissCount();
// The player module's start (nothing waits) and end (every node freed).
void    SpellFeedbackInitialize();
void    SpellFeedbackShutdown();
// A GUID is the player's or its pet's (its controller is the player).
bool    IsPlayerSide(uint64_t guid, bool* self);

// ---- spell log messages (SpellLogMessages.cpp) ----
// Handlers of the player module's message table: 585 OnSpellMissLog, 586
// OnSpellExecuteLog, 587 OnDebugAuraProcMsg, 589 OnSpellDamageShield, 590
// OnSpellNonMeleeDamageLog, 592 OnResurrectFailed, 609 OnDamageImmunity,
// 633 OnSpellDispelLog.
// Target entries of the execute log that carry no bytes each write a line;
// one effect block writes at most this many, whatever count it gives.
constexpr int32_t SPELLEXECUTE_MAX_EMPTY_ENTRIES = 64;
int     OnSpellMissLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnSpellExecuteLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnDebugAuraProcMsg(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnSpellDamageShield(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnSpellNonMeleeDamageLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnResurrectFailed(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnDamageImmunity(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int     OnSpellDispelLog(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
void    SpellMissWorldFeedback(uint64_t target, uint64_t caster, int32_t spell, int32_t reason, int32_t delay,
                               bool onSwing);
bool    IsCombatSwingSpell(const SpellRec* spell);

// The inventory handlers that dress players (unit display module).
void    PlayerEquipmentInitialize();
void    PlayerEquipmentShutdown();

#endif
