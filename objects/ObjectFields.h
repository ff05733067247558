#ifndef OBJECTS_OBJECTFIELDS_H
#define OBJECTS_OBJECTFIELDS_H

// The field blocks of the game objects: the object types and their bits,
// every block's layout (the field names below are word indices within their
// own block), the descriptor table that says how each received word is
// stored, the saved-value lists that give the field-change handlers their
// previous values, and the typed views the classes read their fields
// through.

#include <cstdint>

// Object type ids and their bits; an object's OBJECT_FIELD_TYPE word holds
// its own bit and those of its bases.
enum OBJECT_TYPE_ID : uint32_t {
    ID_OBJECT = 0,
    ID_ITEM = 1,
    ID_CONTAINER = 2,
    ID_UNIT = 3,
    ID_PLAYER = 4,
    ID_GAMEOBJECT = 5,
    ID_DYNAMICOBJECT = 6,
    ID_CORPSE = 7,
    NUM_CLIENT_OBJECT_TYPES = 8,
};
enum OBJECT_TYPE : uint32_t {
    TYPE_OBJECT = 0x01,
    TYPE_ITEM = 0x02,
    TYPE_CONTAINER = 0x04,
    TYPE_UNIT = 0x08,
    TYPE_PLAYER = 0x10,
    TYPE_GAMEOBJECT = 0x20,
    TYPE_DYNAMICOBJECT = 0x40,
    TYPE_CORPSE = 0x80,
};
constexpr uint32_t NUM_OBJECT_TYPES = 10;

// Block sizes in words.
enum : uint32_t {
    OBJECT_BLOCK_WORDS = 6,
    ITEM_BLOCK_WORDS = 40,
    CONTAINER_BLOCK_WORDS = 42,
    UNIT_BLOCK_WORDS = 158,
    PLAYER_BLOCK_WORDS = 692,
    PLAYER_REMOTE_WORDS = 58,
    PLAYER_LOCAL_WORDS = 634,
    GAMEOBJECT_BLOCK_WORDS = 16,
    DYNAMICOBJECT_BLOCK_WORDS = 10,
    CORPSE_BLOCK_WORDS = 30,
};

// Whole field blocks in words, and the active player's.
enum : uint32_t {
    OBJECT_FIELD_COUNT = 6,
    ITEM_FIELD_COUNT = 46,
    CONTAINER_FIELD_COUNT = 88,
    UNIT_FIELD_COUNT = 164,
    PLAYER_FIELD_COUNT = 222,
    ACTIVE_PLAYER_FIELD_COUNT = 856,
    GAMEOBJECT_FIELD_COUNT = 22,
    DYNAMICOBJECT_FIELD_COUNT = 16,
    CORPSE_FIELD_COUNT = 36,
    MAX_FIELD_COUNT = ACTIVE_PLAYER_FIELD_COUNT,
    // The mask words a values part may carry: enough for the largest block.
    MAX_UPDATE_MASK_WORDS = ((MAX_FIELD_COUNT + 7) / 8 + 3) / 4,
};
static_assert(MAX_UPDATE_MASK_WORDS == 27, "the largest block needs 27 mask words");

enum OBJECT_FIELDS : uint32_t {
    OBJECT_FIELD_GUID = 0,
    OBJECT_FIELD_TYPE = 2,
    OBJECT_FIELD_ENTRY = 3,
    OBJECT_FIELD_SCALE_X = 4,
    OBJECT_FIELD_PADDING = 5,
};
enum ITEM_FIELDS : uint32_t {
    ITEM_FIELD_OWNER = 0,
    ITEM_FIELD_CONTAINED = 2,
    ITEM_FIELD_CREATOR = 4,
    ITEM_FIELD_GIFTCREATOR = 6,
    ITEM_FIELD_STACK_COUNT = 8,
    ITEM_FIELD_DURATION = 9,
    ITEM_FIELD_SPELL_CHARGES = 10,
    ITEM_FIELD_FLAGS = 15,
    ITEM_FIELD_ENCHANTMENT = 16,
    ITEM_FIELD_PROPERTY_SEED = 37,
    ITEM_FIELD_RANDOM_PROPERTIES_ID = 38,
    ITEM_FIELD_ITEM_TEXT_ID = 39,
};
enum CONTAINER_FIELDS : uint32_t {
    CONTAINER_FIELD_NUM_SLOTS = 0,
    CONTAINER_ALIGN_PAD = 1,
    CONTAINER_FIELD_SLOT_1 = 2,
};
enum UNIT_FIELDS : uint32_t {
    UNIT_FIELD_CHARM = 0,
    UNIT_FIELD_SUMMON = 2,
    UNIT_FIELD_CHARMEDBY = 4,
    UNIT_FIELD_SUMMONEDBY = 6,
    UNIT_FIELD_CREATEDBY = 8,
    UNIT_FIELD_TARGET = 10,
    UNIT_FIELD_CHANNEL_OBJECT = 12,
    UNIT_FIELD_HEALTH = 14,
    UNIT_FIELD_POWER1 = 15,
    UNIT_FIELD_POWER2 = 16,
    UNIT_FIELD_POWER3 = 17,
    UNIT_FIELD_POWER4 = 18,
    UNIT_FIELD_POWER5 = 19,
    UNIT_FIELD_MAXHEALTH = 20,
    UNIT_FIELD_MAXPOWER1 = 21,
    UNIT_FIELD_MAXPOWER2 = 22,
    UNIT_FIELD_MAXPOWER3 = 23,
    UNIT_FIELD_MAXPOWER4 = 24,
    UNIT_FIELD_MAXPOWER5 = 25,
    UNIT_FIELD_LEVEL = 26,
    UNIT_FIELD_FACTIONTEMPLATE = 27,
    UNIT_FIELD_BYTES_0 = 28,
    UNIT_VIRTUAL_ITEM_SLOT_DISPLAY = 29,
    UNIT_VIRTUAL_ITEM_INFO = 32,
    UNIT_FIELD_FLAGS = 38,
    UNIT_FIELD_AURA = 39,
    UNIT_FIELD_AURALEVELS = 95,
    UNIT_FIELD_AURAAPPLICATIONS = 105,
    UNIT_FIELD_AURAFLAGS = 115,
    UNIT_FIELD_AURASTATE = 122,
    UNIT_FIELD_BASEATTACKTIME = 123,
    UNIT_FIELD_BOUNDINGRADIUS = 125,
    UNIT_FIELD_COMBATREACH = 126,
    UNIT_FIELD_WEAPONREACH = 127,
    UNIT_FIELD_DISPLAYID = 128,
    UNIT_FIELD_MOUNTDISPLAYID = 129,
    UNIT_FIELD_MINDAMAGE = 130,
    UNIT_FIELD_MAXDAMAGE = 131,
    UNIT_FIELD_BYTES_1 = 132,
    UNIT_FIELD_PETNUMBER = 133,
    UNIT_FIELD_PET_NAME_TIMESTAMP = 134,
    UNIT_FIELD_PETEXPERIENCE = 135,
    UNIT_FIELD_PETNEXTLEVELEXP = 136,
    UNIT_DYNAMIC_FLAGS = 137,
    UNIT_CHANNEL_SPELL = 138,
    UNIT_MOD_CAST_SPEED = 139,
    UNIT_CREATED_BY_SPELL = 140,
    UNIT_NPC_FLAGS = 141,
    UNIT_NPC_EMOTESTATE = 142,
    UNIT_TRAINING_POINTS = 143,
    UNIT_FIELD_STAT0 = 144,
    UNIT_FIELD_STAT1 = 145,
    UNIT_FIELD_STAT2 = 146,
    UNIT_FIELD_STAT3 = 147,
    UNIT_FIELD_STAT4 = 148,
    UNIT_FIELD_RESISTANCES = 149,
    UNIT_FIELD_ATTACKPOWER = 156,
    UNIT_FIELD_BASE_MANA = 157,
};
enum PLAYER_FIELDS : uint32_t {
    PLAYER_SELECTION = 0,
    PLAYER_DUEL_ARBITER = 2,
    PLAYER_GUILDID = 4,
    PLAYER_GUILDRANK = 5,
    PLAYER_BYTES = 6,
    PLAYER_BYTES_2 = 7,
    PLAYER_BYTES_3 = 8,
    PLAYER_DUEL_TEAM = 9,
    PLAYER_GUILD_TIMESTAMP = 10,
    PLAYER_FIELD_PAD_0 = 11,
    PLAYER_FIELD_INV_SLOT_HEAD = 12,
    PLAYER_FIELD_PACK_SLOT_1 = 58,
    PLAYER_FIELD_BANK_SLOT_1 = 90,
    PLAYER_FIELD_BANKBAG_SLOT_1 = 138,
    PLAYER_FARSIGHT = 150,
    PLAYER__FIELD_COMBO_TARGET = 152,
    PLAYER_XP = 154,
    PLAYER_NEXT_LEVEL_XP = 155,
    PLAYER_SKILL_INFO_1_1 = 156,
    PLAYER_QUEST_LOG_1_1 = 540,
    PLAYER_CHARACTER_POINTS1 = 600,
    PLAYER_CHARACTER_POINTS2 = 601,
    PLAYER_TRACK_CREATURES = 602,
    PLAYER_TRACK_RESOURCES = 603,
    PLAYER_CHAT_FILTERS = 604,
    PLAYER_BLOCK_PERCENTAGE = 605,
    PLAYER_DODGE_PERCENTAGE = 606,
    PLAYER_PARRY_PERCENTAGE = 607,
    PLAYER_CRIT_PERCENTAGE = 608,
    PLAYER_EXPLORED_ZONES_1 = 609,
    PLAYER_REST_STATE_EXPERIENCE = 641,
    PLAYER_FIELD_COINAGE = 642,
    PLAYER_FIELD_POSSTAT0 = 643,
    PLAYER_FIELD_NEGSTAT0 = 648,
    PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE = 653,
    PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE = 660,
    PLAYER_FIELD_MOD_DAMAGE_DONE_POS = 667,
    PLAYER_FIELD_MOD_DAMAGE_DONE_NEG = 674,
    PLAYER_FIELD_MOD_DAMAGE_DONE_PCT = 681,
    PLAYER_FIELD_BYTES = 688,
    PLAYER_FIELD_ATTACKPOWERMODPOS = 689,
    PLAYER_FIELD_ATTACKPOWERMODNEG = 690,
    PLAYER_AMMO_ID = 691,
};
enum GAMEOBJECT_FIELDS : uint32_t {
    GAMEOBJECT_DISPLAYID = 0,
    GAMEOBJECT_FLAGS = 1,
    GAMEOBJECT_ROTATION = 2,
    GAMEOBJECT_STATE = 6,
    GAMEOBJECT_TIMESTAMP = 7,
    GAMEOBJECT_POS_X = 8,
    GAMEOBJECT_POS_Y = 9,
    GAMEOBJECT_POS_Z = 10,
    GAMEOBJECT_FACING = 11,
    GAMEOBJECT_DYN_FLAGS = 12,
    GAMEOBJECT_FACTION = 13,
    GAMEOBJECT_TYPE_ID = 14,
    GAMEOBJECT_LEVEL = 15,
};
enum DYNAMICOBJECT_FIELDS : uint32_t {
    DYNAMICOBJECT_CASTER = 0,
    DYNAMICOBJECT_BYTES = 2,
    DYNAMICOBJECT_SPELLID = 3,
    DYNAMICOBJECT_RADIUS = 4,
    DYNAMICOBJECT_POS_X = 5,
    DYNAMICOBJECT_POS_Y = 6,
    DYNAMICOBJECT_POS_Z = 7,
    DYNAMICOBJECT_FACING = 8,
    DYNAMICOBJECT_PAD = 9,
};
enum CORPSE_FIELDS : uint32_t {
    CORPSE_FIELD_OWNER = 0,
    CORPSE_FIELD_FACING = 2,
    CORPSE_FIELD_POS_X = 3,
    CORPSE_FIELD_POS_Y = 4,
    CORPSE_FIELD_POS_Z = 5,
    CORPSE_FIELD_DISPLAY_ID = 6,
    CORPSE_FIELD_ITEM = 7,
    CORPSE_FIELD_BYTES_1 = 26,
    CORPSE_FIELD_BYTES_2 = 27,
    CORPSE_FIELD_GUILD = 28,
    CORPSE_FIELD_FLAGS = 29,
};

// How a received word is kept.
enum MIRROR_FIELD_KIND : uint8_t {
    MIRROR_INT = 1,
    MIRROR_TWO_SHORT = 2,
    MIRROR_FLOAT = 3,
    MIRROR_GUID = 4,
    MIRROR_BYTES = 5,
};

// One field: its name, first word within its block, words, kind and the
// server's visibility number (carried, not acted on).
struct OBJDATADESCRIPTOR {
    const char* name;
    uint16_t index;
    uint16_t words;
    uint8_t kind;
    uint16_t visibility;
};

//                      interface
// Builds the per-word descriptor tables (one row per word of each type's
// whole field block).
void MirrorInitialize();
// The row of word `index` of a type (by its mask), or null for a word past
// the type's table or an unknown mask.
const OBJDATADESCRIPTOR* MirrorGetObjDataDescriptor(uint32_t typeMask, uint32_t index);
// The type id of a type mask, or NUM_CLIENT_OBJECT_TYPES for an unknown mask.
uint32_t ObjectTypeIdFromMask(uint32_t typeMask);
// The mask of a type id (0 for an id above 7).
uint32_t ObjectTypeMask(uint32_t typeId);
// The words of a type's field block; a player's is the active player's when
// asked so. 0 for an unknown mask.
uint32_t ObjectFieldCount(uint32_t typeMask, bool activePlayer);
// The saved slots of a type's saved-values area.
uint32_t ObjectSavedCount(uint32_t typeId, bool activePlayer);
// The block after `block` when walking an object's field block (8 at the end).
uint32_t IncTypeId(uint32_t typeMask, uint32_t block);
// Where a block starts in the whole field block, in words, and its words.
uint32_t BlockStartWord(uint32_t block);
uint32_t BlockWords(uint32_t block);
// The position of a word of a block in that block's saved list, or -1
// when the word keeps no previous value.
int32_t BlockSavedIndex(uint32_t block, uint32_t indexInBlock);
// The slots of the blocks before a block's own ones.
uint32_t BlockSavedBase(uint32_t block);
// Byte offset in the saved-values area of a byte offset in the whole field
// block (type id chooses the blocks), or of a byte offset within the type's
// own block. A word without a slot is a fatal error naming its view.
uint32_t GetSavedDataOffset(uint32_t typeId, uint32_t dataOffset);
uint32_t GetSavedDataOffsetRel(uint32_t typeId, uint32_t dataOffset);
// Reads of a block of 32-bit words.
uint64_t FieldGUID(const uint32_t* block, uint32_t index);
float FieldFloat(const uint32_t* block, uint32_t index);
// Inline: the stand state, stealth and sheath of every animation change read it.
inline uint8_t FieldByte(const uint32_t* block, uint32_t index, uint32_t byte) {
    return uint8_t(block[index] >> (8 * (byte & 3)));
}

#endif
