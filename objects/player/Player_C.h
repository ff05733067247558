#ifndef OBJECTS_PLAYER_C_H
#define OBJECTS_PLAYER_C_H

// CGPlayer_C: every player character, the active player among them. The
// active player's field block is larger (856 words) and carries, in its
// record's extension area, one handler list per private player word.

#include <cstdint>
#include <vector>

#include "objects/ObjMessages.h"
#include "objects/items/Container_C.h"
#include "objects/player/AreaList.h"
#include "objects/unit/Unit_C.h"

class CGGameObject_C;

class CGPetition;
struct SpellRec;
class CDataStore;
struct EmotesTextRec;
class QuestCache;
class CGItem_C;
class ItemStats_C;
class CDataStore;
struct CTerrainClickEvent;

// Inventory moves: one equip awaiting an item record or a bind confirmation
// (a source container of 0 marks a free entry), and the times that came for
// an item before its object.
struct ITEMSWAP {
    uint64_t sourceContainer = 0;
    uint64_t destinationContainer = 0;  // 0 for an automatic equip
    int32_t sourceSlot = -1;
    int32_t destinationSlot = -1;
    int32_t itemId = 0;
};
struct ITEMEXPIRATION {
    uint64_t guid = 0;
    uint32_t durationLeft = 0;
    uint32_t enchantmentTimeLeft[7] = {};
};

// ---- known spells and skills ----
constexpr uint32_t NUM_SPELL_CAST_UI_TYPES = 4;
constexpr uint32_t NUM_ACTION_BUTTONS = 120;
// One entry of the spells sent at login: the spell and its spell-book slot
// (|slot| - 1; 0 lets the book choose).
struct InitialSpellStruct {
    uint16_t spell;
    int16_t slot;
};
// The known trade-skill spells of one skill line, in the order learned.
struct TRADESKILLLINE {
    int32_t skillLine = 0;
    std::vector<int32_t> spells;
};
// The spell that grants a proficiency.
struct PROFICIENCYSPELL {
    int32_t key = 0;
    int32_t spell = 0;
};

// The price of a guild tabard design, in copper.
uint32_t GuildGetTabardCost();

class CGPlayer_C : public CGUnit_C {
public:
    //                  interface
    CGPlayer_C(uint32_t time, const CClientObjCreate* create, const CGObjectStorage& storage);
    ~CGPlayer_C();
    void PostInit(uint32_t time, const CClientObjCreate& create);
    void Disable() override;
    void Reenable() override;
    void PostReenable() override;
    void ActivePlayerEntersWorld();
    // The active player's own end (from the destructor): its combat timers
    // and the world left (but for a bot), the pending item times, and its
    // private handler lists emptied.
    void ActivePlayerDestruct();
    void PreAnimate(uint32_t now, uint64_t lockedTarget, uint64_t activePlayer) override;
    using CGUnit_C::PreAnimate;
    void* GetBag() override { return &m_inventory; }
    //                  drawing and sounds (PlayerOverrides.cpp)
    bool ShouldRender(uint32_t flags) override;
    bool IsReadyToDraw() const override;
    uint32_t GetImpactType() const override;
    void PlayFoleySound() override;
    // A player's cries: rarer swings and wounds than a creature's, from its
    // head, the active player's own in the player sound category.
    void PlayUnitSound(uint32_t soundType, int force) override;
    const ItemStats_C* GetChestItem() const;
    // The chest item's description, else the unit's answer.
    const uint32_t* GetDefendingItem() const override;
    // The locked target while the player is attacking it, else its own.
    uint64_t GetLocalTarget() const override;
    // The worn hand items (main hand, off hand, ranged) in place of the
    // unit's virtual item fields.
    const uint32_t* GetVirtualItem(uint32_t slot, bool ignoreDisarm) const override;
    uint32_t GetVirtualItemDisplayID(uint32_t slot) const override;
    // A player's name shows in modes 2 and 3, the locked target's in mode
    // 1; the active player's only while "UnitNameRenderOwn" is on.
    bool ShouldRenderUnitName(uint32_t mode) const override;
    // The active player's lines are the first mask's, another player's the
    // second's.
    uint32_t UpdateUnitNameString(uint32_t playerMask, uint32_t unitMask, char* buffer, uint32_t size) const override;
    // A player plays the animations it is asked for, unless mounted or in a
    // form that moves as a creature does.
    bool KeepsRequestedAnim() const override;
    // Race and sex, skin, face and hair from the player's fields.
    bool GetComponentAppearance(ComponentData* data) const override;
    // The player's own facing stays while it is idle under unit flag 0x8.
    bool FacesTargetWhenIdle() const override;
    // The active player reacts to its own stand-state changes.
    bool ReactsToStandState() const override;
    // A ghost: bit 0x10 of PLAYER_BYTES_2's first byte.
    bool IsGhost() const override;
    // The quest dialog open on a giver that gives no more quests ends.
    void OnQuestGiverGone(uint64_t giver) override;
    // The name from the name cache (asked for when missing).
    const char* GetUnitName() override;
    // A player never has a name plate.
    void NamePlateUpdate() override {}
    bool CanGainXP() const override { return true; }
    static int32_t GetNewContinentID();
    bool IsActivePlayer() const { return m_activeHandlers != nullptr; }
    uint32_t GetPlayerField(uint32_t index) const override;
    static uint64_t GetActive();
    // The active player's bounding sphere on or off (off at start).
    static void TogglePlayerBounds();
    static bool PlayerBoundsShown();
    static void Initialize();
    static void Shutdown();

    //                  interface: equipment on the model (unit display module)
    // Shows an item the player wears in equipment slots 0 to 18 on its
    // appearance; an item whose record is still awaited is shown when it comes.
    void EquipItem(CGItem_C* item);
    void EquipAllItems() override;
    int UpdateInventoryComponent(uint32_t offset, const void* previousValue);
    static int OnUpdateInventoryComponent(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                          void* param);
    // The hand item of virtual slot 0 to 2 as a creature's two-word entry
    // (class, subclass, inventory type, sheathe type) and its display id.
    bool GetHandItem(uint32_t slot, uint32_t entry[2], int32_t* displayId) const;
    // A two-handed main-hand item empties no off hand of a player.
    bool MainHandHidesOffHand() const override;
    // The quiver worn in a bag slot beside a drawn bow, and its removal.
    void ShowQuiver(HMODEL__* model) override;
    void ClearQuiver() override;
    // The worn guild tabard shows the guild's design once the guild cache has it.
    void ApplyGuildTabard();
    // The design preview of the tabard vendor ends: the preview's images go
    // and a worn guild tabard shows the guild's design again.
    void TurnOffGuildTabardPurchase();
    int32_t GuildTabardDisplay() const;
    static void TabardDrawCallback(int32_t guildId, const uint64_t& guid, void* userArg, bool success);
    // Saves a design at a tabard vendor (message 495); 0 when sent, else the
    // game error that refuses it (287 colours, 288 no guild, 289 a design
    // already, 290 not the guild master, 31 not enough money).
    int32_t SaveTabard(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle, int32_t borderColor,
                       int32_t backgroundColor, uint64_t vendor) const;

    //                  members, in declaration order
    uint32_t* m_playerData;
    uint32_t* m_playerSaved;
    MIRRORHANDLERLIST* m_activeHandlers;  // PLAYER_LOCAL_WORDS lists; the active player only
    uint32_t m_playerFlags = 0;
    int32_t m_craftActivators[4] = {};
    uint32_t m_nextIdleEmoteTime = 0;
    int32_t m_pendingItemLoads = 0;
    mutable uint32_t m_defendingItem[2] = {};  // GetDefendingItem's description
    uint8_t m_readyToDraw = 0;
    uint64_t m_unitBeingLooted = 0;
    uint64_t UnitBeingLooted() const override { return m_unitBeingLooted; }
    float PlayerReachSq(bool loot, uint64_t victim) const override;
    uint64_t m_lootSource = 0;
    CGBag_C m_inventory;

    //                  names above heads (PlayerNames.cpp)
    // Appends "<guild>" (after a new line when asked) once the guild record
    // is cached; 0 when nothing was appended.
    int UpdatePlayerGuildNameText(char* buffer, uint32_t size, int newLine) const override;

    //                  player services: vendors and loot (PlayerLoot.cpp)
    // The bag index and slot of a carried item (bag 255: the player's own
    // slot list); false, with 255 for what is not found, when it is not.
    bool GetPackAndSlot(uint64_t item, uint8_t* bag, uint8_t* slot) const;
    static void SellItem(uint64_t vendor, uint64_t item, uint8_t count);
    static void XBuyItem(uint64_t vendor, uint32_t itemId, uint8_t count, uint8_t flag);
    static void XBuyItemInSlot(uint64_t vendor, uint32_t itemId, uint8_t count, uint64_t bag, uint8_t slot);
    void LootUnit(uint64_t unit, int rangeFlag);
    void LootMoney() const;
    static void LootRelease(uint64_t object);
    static void AutoStoreLootItem(uint8_t lootSlot);
    void PutLootInSlot(uint64_t bag, uint8_t slot, uint8_t lootSlot) const;
    void OnLootGameObject(uint64_t object);
    void OpenLootItem(uint64_t item);
    void OpenWrappedItem(uint64_t item) const;
    void StartGiftWrap(uint64_t paper);
    void GiftWrap(uint64_t item);
    static bool IsGiftWrapping() { return s_giftWrapItem != 0; }
    // Gives the wrapping paper back: unlocked, the cursor out of its mode.
    static void CancelGiftWrap();
    void SplitItem(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag, uint8_t dstSlot, uint8_t count) const;
    void AutoStoreItemInBag(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag) const;
    // The loot slots 0 to 15; 0 for a slot past them (a script's index).
    static uint32_t GetLootItem(uint32_t slot);
    static uint32_t GetLootItemDisplayID(uint32_t slot);
    static uint32_t GetLootItemQuantity(uint32_t slot);
    static int32_t GetLootItemSeed(uint32_t slot);
    static uint32_t GetLootItemRandomPropertiesID(uint32_t slot);
    static uint64_t s_lastVendorListReceived;
    static uint64_t s_giftWrapItem;

    //                  player services: groups, guilds and petitions (PlayerGroup.cpp)
    // Each returns 1 when the request was sent, else 0.
    static int InviteToGroup(uint64_t guid);
    static int AcceptGroup();
    static int DeclineGroup();
    static int Uninvite(uint64_t guid);
    static int SetNewLeader(uint64_t guid);
    static int SetLootMethod(uint32_t method, uint64_t masterLooter);
    static int LeaveGroup();
    static int AcceptGuild();
    static int DeclineGuild();
    static int BuyPetition(uint64_t registrar, const CGPetition& petition);
    static int RequestPetitionSignatures(uint64_t charter);
    int TurnInGuildCharter();
    int TalkToTabardVendor(uint64_t vendor);
    //                  combat mode (PlayerCombat.cpp); everything acts for
    //                  the active player only
    void CombatModeEnter(uint64_t target);
    void CombatModeLeave() override;
    bool CombatModeOn() const override { return IsInCombatMode(); }
    void RefreshQuestStatus() override { UpdateQuestStatusAll(); }
    void SetSheathed(bool sheathed);
    // Starts the combat-mode timer unless it runs: at once or in 500 ms.
    void ResetCombatModeTimer(bool immediate);
    // Whether the auto-attack goes on (its target in reach after a swing).
    bool OnAttackBreakHandler();
    void OnAttackStart() override;
    // The unit's end of an auto-attack with its victim stays in reach.
    using CGUnit_C::OnAttackStop;
    void OnAttackStop() override;
    void OnAttackerStateChange(const ATTACKROUNDINFO& round) override;
    void UnitHit(VICTIMSTATES state, uint64_t attacker) override;
    void OnBadAttackPosition() override;
    void OnBadAttackFacing() override;
    void OnNotStanding() override;
    void OnBadAttackTarget() override;
    static bool IsInCombatMode();
    static uint64_t CombatModeTarget();
    // The pending timers (0 none), and their end with the player module
    // or the active player.
    static uint32_t CombatModeTimer();
    static uint32_t AttackBreakTimer();
    static void KillCombatTimers();

    //                  deferred spell feedback (SpellFeedback.cpp)
    // Shows the miss and the damage that waited for the player's swing.
    void ProcessDeferredSpellFeedback() override;
    void OnSwingFeedbackDue() override;

    //                  known spells and skills (PlayerSpells.cpp)
    // Records a spell the player now knows; refresh renews the trainer and
    // talents, addToSpellBook hands it to the spell book.
    void AddKnownSpell(int32_t spell, int32_t slot, int refresh, int addToSpellBook);
    void DelKnownSpell(int32_t spell, int silent);
    // The known spells of a skill line (null when none were learned).
    const std::vector<int32_t>* GetTradeSkills(int32_t skillLine) const;
    // The craft spells of a craft window kind 1 to 3 (null for others).
    const std::vector<int32_t>* GetCraftSkills(uint32_t kind) const;
    int32_t GetCraftSkillActivator(uint32_t kind) const;
    // The spell of a proficiency key, 0 when none.
    int32_t GetProficiencySpell(int32_t key) const;
    // The passive weapon-skill spell of the weapon in hand 0 (main) or 1 (off).
    int32_t GetWeaponSpell(uint32_t hand) const;
    static bool CanDualWield();
    static int32_t GetDefenseSpell();
    // The weapon-subclass spell of a subclass (0 beyond the table).
    static int32_t GetWeaponSubclassSpell(uint32_t subclass);
    // The login spells and the action bar the server sent, kept until the
    // active player is set up.
    static const InitialSpellStruct* InitialSpells(uint32_t* count);
    static uint32_t ActionButton(uint32_t slot);
    // The active player's set-up: the login spells into the tables and the
    // book, then the action bar.
    void ApplyInitialSpells();
    static int OnActionButtons(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnInitialSpells(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnLearnedSpell(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnSupercededSpell(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnPetSpells(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    //                  field-change handlers (PlayerFields.cpp)
    // The active player's own handlers, set while it is set up and enabled.
    void SetActiveMirrorHandlers();
    void UnsetActiveMirrorHandlers();
    void PlayerFlagsChanged(uint8_t previous);
    // Sends a text emote at a target (0: none, or the player itself).
    void SendTextEmote(const EmotesTextRec* emote, uint64_t target);
    // The rested player's idle yawn, when its time has come.
    void UpdateIdleEmote(uint32_t now);
    static int GuildIDUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int GuildRankUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                      void* param);
    static int DuelTeamUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                     void* param);
    static int OnUpdatePlayerFlags(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static int OnUpdateGuild(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static void GuildTimestampChanged(int32_t guildId, const uint64_t& guid, void* param, bool success);
    static void QuestAcceptedCallback(int32_t questId, const uint64_t& key, void* param, bool success);

    //                  queries (PlayerQueries.cpp)
    // The entry 0 to 127 of a skill line, or -1.
    int32_t GetSkillIndex(int32_t skillLine) const;
    int32_t GetSkillRank(int32_t skillLine) const;
    int32_t GetSpellRank(int32_t spell) const override;
    int32_t GetSpellCastingTime(int32_t spell) const override;
    // Rank and modifier of the defense skill, or of the weapon skill of a
    // hand; 0 (both 0) when the player has none.
    int GetDefenseSkillRank(int32_t* rank, int32_t* modifier) const;
    int GetAttackSkillRank(uint32_t hand, int32_t* rank, int32_t* modifier) const;
    void GetResistanceAndBuffs(uint32_t school, int32_t* base, int32_t* total, int32_t* totalNotNegative,
                               int32_t* positive, int32_t* negative) const;
    int32_t GetNativeSex() const;
    // The localised away, busy or game-master text while its flag is set.
    void GetAFKText(char* buffer, uint32_t size) const override { GetFlagText(0x02, buffer, size); }
    void GetDNDText(char* buffer, uint32_t size) const override { GetFlagText(0x04, buffer, size); }
    void GetGMText(char* buffer, uint32_t size) const override { GetFlagText(0x08, buffer, size); }
    // UNIT_AFFILIATION of a GUID toward the active player.
    static int32_t GetGUIDAffiliation(uint64_t guid);
    static bool IsActivePlayerOrPetOrTotem(uint64_t guid, int* isPlayer);
    static bool UnitIsTrivial(const CGUnit_C* unit);
    // A unit's combat and weapon reach; the active player's reach across to
    // a far side of the given reach (the one sum of the melee range).
    static float UnitReach(const CGUnit_C& unit);
    float CombatReachTo(float farSide) const;
    static float GetPlayerCombatReach(uint64_t victim);
    static float GetPlayerLootReachSq(uint64_t victim);
    // An item's slot in the inventory view, 255 when it is not there.
    uint32_t FindSlotIndex(uint64_t item) const;
    void ReadItem(uint64_t container, uint32_t slot) const;
    void HandleRepopRequest() const;
    static void UpdateQuestStatusAll();
    static void UpdateQuestStatus(uint64_t guid);
    void UpdateTaxiStatus(const CGUnit_C* unit) const;
    void PlayMacroSound(int32_t kind) const;
    bool CanLoot(const CGUnit_C* unit) const;
    bool CanTrack(const CGUnit_C* unit) const;
    // A game object whose lock the player's resource tracking shows.
    bool CanTrack(const CGGameObject_C* object) const;
    int32_t GetDefaultLanguage() const;
    int32_t GetPVPFactionIndex() const;
    float GetMountScale() const override;
    static bool IsQuestUnit(const CGUnit_C* unit);
    CGUnit_C* GetPossessedUnit() const;
    void OnLevelChange() override;
    int32_t SpellRankAt(int32_t spell, uint32_t depth) const;
    int SkillOfSpell(int32_t spell, int32_t* rank, int32_t* modifier) const;
    void GetFlagText(uint8_t flag, char* buffer, uint32_t size) const;
    //                  known spells and skills
    std::vector<TRADESKILLLINE> m_tradeSkillLines;
    std::vector<PROFICIENCYSPELL> m_proficiencySpells;
    std::vector<int32_t> m_craftSpells[NUM_SPELL_CAST_UI_TYPES];
    //                  inventory moves (objects/items/InventoryMoves.cpp)
    // Equips the cursor's item, asking first for one that binds when equipped.
    void AutoEquipCursorItem(int skipBindConfirm);
    // Places an item from one position to another (source container 0: an
    // item that sits in no container), asking first when the item going
    // onto the body binds when equipped.
    void SwapItems(uint64_t item, uint64_t sourceContainer, int32_t sourceSlot, uint64_t destinationContainer,
                   int32_t destinationSlot, int skipBindConfirm);
    // 1 when the player may use an item of the record, else 0 with the game error.
    int CanUseItem(const ItemStats_C* stats, uint32_t& error) const;
    // The answer to a pending equip's confirmation.
    static void ClearPendingEquip(uint32_t index, int accept);
    // The times that came for an item before its object (made when missing).
    static ITEMEXPIRATION* GetPendingItemExpirationNode(uint64_t guid);
    // Hands an item its pending times once its object has its record.
    static void UpdatePendingItemExpiration(uint64_t guid);
    // The bag index of a container in requests: the inventory slot holding
    // it, or 255 (the player itself, or not found).
    uint8_t GetBagIndex(uint64_t container) const;
    // Messages 488 (item time left) and 489 (enchantment time left).
    static int OnItemEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    // Frees the pending equips and item times (game end).
    static void InventoryMovesShutdown();
    // Forgets the item times still waiting for their items.
    static void ClearPendingItemExpirations();

    //                  items (objects/items/Item_C.cpp)
    // The enchantment visual of a worn hand item on its model at the hand or
    // sheath link (the link form: the item model attached there).
    void UpdateObjComponentVisuals(const CGItem_C* item);
    void UpdateObjComponentVisuals(const CGItem_C* item, int32_t link);
    // The item of virtual slot 0 (main hand) or 1 (off hand) at a link.
    void UpdateObjComponentVisuals(int32_t link, uint32_t slot) override;

    //                  equipping from a bag and slot checks (objects/items/InventoryMoves.cpp)
    // Puts the item at a container's slot on the cursor and equips it.
    void AutoEquipItem(uint64_t container, int32_t slot, int skipBindConfirm);
    // Whether an item may go into a slot of the player: a bag holding items
    // only into a bag slot, any item only where it fits.
    bool ValidateSlot(uint32_t slot, uint64_t item) const;
    //                  far sight (objects/player/FarSight.cpp)
    // Turns far sight on (the camera follows the object the far-sight field
    // names) or off; SetFarSightFocus turns it on unless it is on already.
    void ToggleFarSight();
    void SetFarSightFocus(CGObject_C* object);
    static int FarsightChangeHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous,
                                     void* param);
    // What the world frame's camera follows: the active camera's target while
    // it has one, else the far-sight object, else the active player.
    static uint64_t GetCameraTarget();
    //                  quest givers and quests (objects/player/PlayerQuests.cpp)
    static void TalkToGossip(uint64_t giver);
    static void QueryQuest(uint64_t giver, int32_t quest);
    static void AcceptQuest(uint64_t giver, int32_t quest);
    static void CompleteQuest(uint64_t giver, int32_t quest);
    static void GiveQuestItems(uint64_t giver, int32_t quest);
    static void GetQuestReward(uint64_t giver, int32_t quest, int32_t choice);
    static void QuestLogRemoveQuest(uint8_t slot);
    static void PushQuestToParty(int32_t quest);
    static void AnswerQuestShare(uint64_t sharer, uint8_t result);
    // Credits an item of a quest's requirements; true when the quest needs the item.
    static bool OnQuestItemLoot(const QuestCache* quest, int32_t item, int32_t count);

    //                  trainers, taxis and NPC interaction (objects/player/PlayerNpc.cpp)
    // Opens the first service an NPC offers; with the range flag a far NPC
    // is walked to first.
    void HandleInteraction(CGUnit_C* unit, bool rangeFlag);
    // A healer's GUID asks to confirm the experience loss; zero confirms.
    void TalkToSpiritHealer(uint64_t guid);
    static void TalkToTrainer(uint64_t guid);
    static void StartTaxi(uint64_t flightMaster, uint32_t sourceNode, uint32_t destinationNode);
    void ShowTaxiNodes(CDataStore* msg);

    //                  other requests (objects/player/PlayerOtherRequests.cpp)
    static void InspectPlayer(uint64_t guid);
    static void AcceptResurrectRequest(uint8_t accept);
    void CreateGMTicket(uint8_t category, const char* text) const;
    static void UpdateGMTicket(uint8_t category, const char* text);
    static void GetGMTicket();
    static void DeleteGMTicket();
    CGItem_C* GetSoulstone() const;
    int UseSoulstone();
    int OnAttackIconPressed();
    void PlayVocalMacro(uint32_t category, uint32_t variation);
    void GetVoiceMacroString(uint32_t category, uint32_t variation, char* buffer, uint32_t size) const;

    //                  death and stance reactions (objects/player/PlayerQueries.cpp)
    // The player's health fell to 0: a party member's death is told; the
    // active player's target, loot and spell go, its release timer starts.
    void OnDeath() override;
    // The active player's stand state changed: sitting down tells the
    // scripts, closes the loot window and leaves combat mode; standing up
    // tells the scripts and lets the held movement keys move it again.
    void OnStandStateChanged(uint32_t previous, uint32_t now) override;
    // Draws the weapons when sheathed, sheathes them when drawn.
    void ToggleSheathe();
    // The player's own step when its death shows: the interface redraws the
    // active player unless it is falling.
    void OnDeathShown() override;

    //                  mount, languages, tracking and spell sounds (objects/player/PlayerQueries.cpp)
    // Whether the world lets the player mount where it stands (the spell
    // checks' own answer when they were handed one).
    int CanBeMounted() const override;
    // The locked target's name line follows the player's mount.
    void OnMount() override;
    void OnDismount() override;
    // 1 with the rank (bonus and modifier added) of a language the active
    // player has learned, else 0; an index past the spell book's table is 0.
    int GetLanguageSkill(uint32_t index, int32_t* rank) const;
    // The sound of the unit's current spell-event spell's visual.
    void HandleSpellEventSound() override;
    // A click on the ground: kind 4 tracks the point, any other drops the
    // cursor's item or clears the target; 1, or 0 without an active player.
    static int OnTerrainClick(const CTerrainClickEvent& event);
};

// A click on the world's ground the world frame hands to the player.
struct CTerrainClickEvent {
    enum : uint32_t { KIND_TRACK = 4 };
    uint32_t kind = 0;
    NVeltrax::C3Vector point;
};

// Combat mode's end with the player module: its timers are killed.
void PlayerCombatShutdown();
// Combat mode's timers: the parameter is the player's GUID.
int PlayerCombatModeHandler(const void* data, uint64_t player, void* param);
int PlayerAttackBreakHandler(const void* data, uint64_t player, void* param);


// The type handlers of every player (game start and exit).
void PlayerFieldsInitialize();
void PlayerFieldsShutdown();
// Known spells: the weapon-subclass table and the defense spell (game
// start), and the module's lists freed (game exit).
void InitializeWeaponSubclassSpells();
void PlayerSpellsShutdown();
void BotClientAddKnownSpell(CGPlayer_C* player, int32_t spell);
// far sight: the game's end forgets the focus.
void FarSightReset();
// The lowest set bit of mask (-1 for 0); true when exactly one is set.
bool FindFirstSetBit(uint32_t mask, int32_t* index);

// The inventory handlers that dress players (unit display module).
void PlayerEquipmentInitialize();
void PlayerEquipmentShutdown();

// ---- area triggers and zone tracking (AreaTriggers.cpp) ----
// Loads the trigger rows of a map and starts the 100 ms check when it has
// any; the check re-arms itself and follows map changes.
void AreaTriggersInitialize(uint32_t mapId);
int AreaTriggerCheck(const void* data, void* param);
// Kills the pending check (the player module's client shutdown).
void AreaTriggersShutdown();
uint32_t AreaTriggerTimer();
int32_t AreaTriggerCurrent();

#endif
