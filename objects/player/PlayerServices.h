#ifndef OBJECTS_PLAYERSERVICES_H
#define OBJECTS_PLAYERSERVICES_H

// The active player's services over the world server: the player module's
// start and stop, its table of message handlers, and the state the vendor,
// loot, group, guild and petition answers keep for the interface to read.

#include <cstdint>

#include "net/NetClient.h"
#include "objects/ObjMessages.h"

// One entry of a vendor's list (slot 0: an empty entry).
struct VendorItem {
    uint32_t slot;
    uint32_t itemId;
    uint32_t displayId;
    int32_t available;
    int32_t price;
    int32_t extra;
    int32_t stack;
};

// One loot slot (all zero: empty).
struct LootSlot {
    uint32_t itemId;
    uint32_t displayId;
    uint32_t quantity;
    int32_t seed;
    uint32_t randomPropertiesId;
};

// One charter offer of a guild registrar.
struct PetitionVendorItem {
    uint32_t index;
    uint32_t value1;
    uint32_t value2;
    int32_t cost;
    int32_t flags;
};

constexpr uint32_t MAX_VENDOR_ITEMS = 128;
constexpr uint32_t MAX_LOOT_ITEMS = 16;
constexpr uint32_t MAX_PARTY_MEMBERS = 5;
constexpr uint32_t MAX_PETITION_ITEMS = 10;
constexpr uint32_t MAX_PETITION_SIGNERS = 10;
constexpr uint32_t MAX_GUILD_RANKS = 10;

// Module start and stop (each game start and end).
void PlayerClientInitialize();
void PlayerClientShutdown();
void PlayerInitializeSounds();
void PlayerShutdownSounds();
void PlayerInitializeMessageHandlers();
void PlayerShutdownMessageHandlers();

// The module's message ids in registration order, with their handlers (null
// for a handler another module supplies).
const OBJMESSAGEROW* PlayerMessageTable(uint32_t* count);

// The handlers of the table.
int OnPlayerEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnVendorEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnLootEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
// combat mode: the server ends the active player's combat mode (332)
int OnCancelCombat(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupInvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupCancel(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupDecline(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupUninvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupNewLeader(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupDestroy(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGroupCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildInvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildDecline(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildInfo(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildEmblemError(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnGuildEmblemActivate(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnNpcPetitionEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The state the answers keep, read by the panels.
struct PLAYERBINDPOINT {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t extra = 0;
    uint32_t areaId = 0;
    int32_t valid = 0;
};
const VendorItem* PlayerVendorItems();  // MAX_VENDOR_ITEMS entries
uint64_t PlayerLastVendorListReceived();
const PetitionVendorItem* PlayerPetitionVendorItems(uint32_t* count);
const PLAYERBINDPOINT& PlayerBindPoint();
uint64_t PlayerLastBinder();
int32_t PlayerGetPendingCinematic();
void PlayerClearPendingCinematic();
uint32_t PlayerGetProficiency(uint32_t itemClass);  // 0 for a class above 15
// items: the mask the proficiency answer stores (a class above 15 is dropped)
void PlayerSetProficiency(uint32_t itemClass, uint32_t subclassMask);
int32_t PlayerGuildMemberNotify();
// The player module's part of CGPlayer_C::Initialize and Shutdown: the bind
// point's valid flag, the last binder, the vendor list owner, the gift wrap.
void PlayerServicesReset();
int32_t Player_C_SetPlayerRender(int32_t render);
int32_t Player_C_TogglePlayerRender();
int32_t Player_C_GetPlayerRender();
// The copper text of an amount: "1 Gold, 5 Copper" from the localised
// denominations, largest first, zero parts left out.
void PlayerFormatMoney(uint32_t copper, char* out, uint32_t size);

// ---- quest givers and quests, trainers, taxis and the other requests ----
// (PlayerQuests.cpp, PlayerNpc.cpp, PlayerOtherRequests.cpp)
constexpr uint32_t MAX_QUEST_GREETING = 32;   // the greeting's status list
constexpr uint32_t MAX_QUESTS_DISPLAYED = 8;  // the panel's quests in all
constexpr uint32_t MAX_QUESTS_IN_PROGRESS = 7;
constexpr uint32_t MAX_QUEST_PANEL_ITEMS = 6;    // each of choices, rewards, required items
constexpr uint32_t MAX_QUEST_OFFER_CHOICES = 6;  // stored from a details or reward offer
constexpr uint32_t MAX_QUEST_OFFER_REWARDS = 4;
constexpr uint32_t MAX_QUEST_EMOTES = 4;
constexpr uint32_t MAX_TRAINER_SERVICES = 256;
constexpr uint32_t MAX_ITEM_CLASSES = 16;

// An item of a quest offer as the server sends it.
struct QUESTITEM {
    int32_t itemId = 0;
    int32_t count = 0;
    int32_t displayId = 0;
};
// One quest of a greeting.
struct QUESTLISTENTRY {
    int32_t questId = 0;
    int32_t level = 0;
    int32_t status = 0;
    char title[64] = {};
};
enum QUESTPANELSTATE : int32_t {
    QUESTPANEL_CLOSED = -1,
    QUESTPANEL_GREETING = 0,
    QUESTPANEL_DETAILS = 1,
    QUESTPANEL_PROGRESS = 2,
    QUESTPANEL_REWARD = 3,
};
// The quest dialogue the interface shows.
struct QUESTPANEL {
    int32_t state = QUESTPANEL_CLOSED;
    uint64_t npc = 0;
    int32_t questId = 0;
    // The pages' texts: they outlive a closed dialogue until the next greeting.
    char greetingText[512] = {};
    char questText[2048] = {};  // the details page
    char progressText[2048] = {};
    char rewardText[2048] = {};
    char title[512] = {};
    char objectives[2048] = {};
    QUESTLISTENTRY available[MAX_QUESTS_DISPLAYED];
    uint32_t numAvailable = 0;
    QUESTLISTENTRY inProgress[MAX_QUESTS_IN_PROGRESS];
    uint32_t numInProgress = 0;
    QUESTITEM choices[MAX_QUEST_PANEL_ITEMS];
    uint32_t numChoices = 0;
    QUESTITEM rewards[MAX_QUEST_PANEL_ITEMS];
    uint32_t numRewards = 0;
    QUESTITEM required[MAX_QUEST_PANEL_ITEMS];
    uint32_t numRequired = 0;
    int32_t rewardMoney = 0;  // copper the quest pays
    int32_t moneyToGet = 0;   // copper the quest costs
    int32_t rewardSpell = 0;
    int32_t closeOnDecline = 0;
    bool completable = false;
    int32_t chosenItem = 0;  // the reward item the player took
};
// The greeting's status list (the giver and up to 32 quests).
struct QUESTSTATUSLIST {
    uint64_t giver = 0;
    uint32_t count = 0;
    int32_t questIds[MAX_QUEST_GREETING] = {};
    int32_t statuses[MAX_QUEST_GREETING] = {};
    int32_t levels[MAX_QUEST_GREETING] = {};
};
const QUESTPANEL& PlayerQuestPanel();
const QUESTSTATUSLIST& PlayerQuestStatusList();
// The panel's answers to the player: the reward chosen (remembered for the
// completion line), and the dialogue closed.
void PlayerQuestChooseReward(int32_t itemId);
void PlayerQuestGiverFinished();
int32_t PlayerQuestFailureReason();
// Each module's state back to rest (the player's start and end).
void PlayerQuestsReset();
void PlayerNpcReset();
void PlayerOtherRequestsReset();

// One service of a trainer's list.
struct TRAINERSERVICE {
    int32_t spell = 0;
    uint8_t state = 0;
    uint32_t cost = 0;
    int32_t cost2 = 0;
    int32_t cost3 = 0;
    uint8_t level = 0;
    uint32_t skillLine = 0;
    uint32_t skillRank = 0;
    int32_t abilities[3] = {};
};
struct TRAINERLIST {
    uint64_t trainer = 0;
    int32_t type = 0;
    uint32_t count = 0;
    TRAINERSERVICE services[MAX_TRAINER_SERVICES];
    char greeting[512] = {};
};
const TRAINERLIST& PlayerTrainerServices();
uint64_t PlayerLastTrainerRequest();
uint64_t PlayerSpiritHealer();
// The last taxi node message: the flight master, its node and the masks.
struct TAXINODES {
    uint32_t showMap = 0;
    uint64_t flightMaster = 0;
    uint32_t currentNode = 0;
    uint64_t knownMask = 0;
    uint64_t secondMask = 0;
};
const TAXINODES& PlayerTaxiNodes();

int OnQuestGiverEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnQuestUpdate(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnQuestConfirm(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnTrainerEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int HandlePartyMemberStats(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnReadItemResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnPlayEmote(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnInspectNotify(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnProficiency(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnResurrectRequest(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int OnMirrorTimerEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The party panel's record of a member's statistics.
struct PARTYMEMBERSTATS {
    uint64_t guid = 0;
    int32_t health = 0, maxHealth = 0;
    uint8_t powerType = 0;
    int32_t power = 0, maxPower = 0;
    int32_t level = 0, zone = 0, extra = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t flags = 0;  // 0x1 online, 0x4 ghost, 0x8 PvP
};
// A member's record (made for every member of the party as the party
// panel lists it); null for a GUID outside the party.
const PARTYMEMBERSTATS* PlayerPartyMemberStats(uint64_t guid);
// The pending resurrection offer (0 none) and its sickness byte.
void PlayerSetResurrectOffer(uint64_t offerer, uint32_t sickness);
uint64_t PlayerResurrectOfferer();
uint32_t PlayerResurrectOfferSickness();
int ResurrectHasSickness();

#endif
