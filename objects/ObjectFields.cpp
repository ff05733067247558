// The field descriptor tables, the saved-value lists and the word store.

#include "objects/ObjectFields.h"

#include <cstring>

#include "base/Quarn.h"

namespace {

// Descriptor rows of each block, as {name, first word in block, words, kind,
// visibility}.
const OBJDATADESCRIPTOR kObjectRows[] = {
    {"OBJECT_FIELD_GUID", 0, 2, MIRROR_GUID, 1},   {"OBJECT_FIELD_TYPE", 2, 1, MIRROR_INT, 1},
    {"OBJECT_FIELD_ENTRY", 3, 1, MIRROR_INT, 1},   {"OBJECT_FIELD_SCALE_X", 4, 1, MIRROR_FLOAT, 1},
    {"OBJECT_FIELD_PADDING", 5, 1, MIRROR_INT, 1},
};
// Fill places rows by their order and word counts and never reads the first-word column, so rows
// must stay in ascending order with no gaps, and each first word must equal the sum of the counts
// above it. Here the last row starts at 39 and has 1 word, which makes the block 40 words long.
const OBJDATADESCRIPTOR kItemRows[] = {
    {"ITEM_FIELD_OWNER", 0, 2, MIRROR_GUID, 1},
    {"ITEM_FIELD_CONTAINED", 2, 2, MIRROR_GUID, 1},
    {"ITEM_FIELD_CREATOR", 4, 2, MIRROR_GUID, 1},
    {"ITEM_FIELD_GIFTCREATOR", 6, 2, MIRROR_GUID, 1},
    {"ITEM_FIELD_STACK_COUNT", 8, 1, MIRROR_INT, 20},
    {"ITEM_FIELD_DURATION", 9, 1, MIRROR_INT, 20},
    {"ITEM_FIELD_SPELL_CHARGES", 10, 5, MIRROR_INT, 20},
    {"ITEM_FIELD_FLAGS", 15, 1, MIRROR_TWO_SHORT, 1},
    {"ITEM_FIELD_ENCHANTMENT", 16, 21, MIRROR_INT, 1},
    {"ITEM_FIELD_PROPERTY_SEED", 37, 1, MIRROR_INT, 1},
    {"ITEM_FIELD_RANDOM_PROPERTIES_ID", 38, 1, MIRROR_INT, 1},
    {"ITEM_FIELD_ITEM_TEXT_ID", 39, 1, MIRROR_INT, 4},
};
// The pad row has to stay although it carries visibility 0: it takes up word 1, so that the slots
// start at word 2. The 40 slot words are 20 GUIDs of two words each, ending at word 41.
const OBJDATADESCRIPTOR kContainerRows[] = {
    {"CONTAINER_FIELD_NUM_SLOTS", 0, 1, MIRROR_INT, 1},
    {"CONTAINER_ALIGN_PAD", 1, 1, MIRROR_BYTES, 0},
    {"CONTAINER_FIELD_SLOT_1", 2, 40, MIRROR_GUID, 1},
};
// The rows add up to 158 words, 0 to 157. That total also fixes where the player block starts: 6
// object words + 158 = word 164. A word added or removed here moves every player word and must be
// matched in kBlocks and BlockOfOffset.
const OBJDATADESCRIPTOR kUnitRows[] = {
    {"UNIT_FIELD_CHARM", 0, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_SUMMON", 2, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_CHARMEDBY", 4, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_SUMMONEDBY", 6, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_CREATEDBY", 8, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_TARGET", 10, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_CHANNEL_OBJECT", 12, 2, MIRROR_GUID, 1},
    {"UNIT_FIELD_HEALTH", 14, 1, MIRROR_INT, 256},
    {"UNIT_FIELD_POWER1", 15, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_POWER2", 16, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_POWER3", 17, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_POWER4", 18, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_POWER5", 19, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MAXHEALTH", 20, 1, MIRROR_INT, 256},
    {"UNIT_FIELD_MAXPOWER1", 21, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MAXPOWER2", 22, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MAXPOWER3", 23, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MAXPOWER4", 24, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MAXPOWER5", 25, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_LEVEL", 26, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_FACTIONTEMPLATE", 27, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_BYTES_0", 28, 1, MIRROR_BYTES, 1},
    {"UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", 29, 3, MIRROR_INT, 1},
    {"UNIT_VIRTUAL_ITEM_INFO", 32, 6, MIRROR_BYTES, 1},
    {"UNIT_FIELD_FLAGS", 38, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_AURA", 39, 56, MIRROR_INT, 1},
    {"UNIT_FIELD_AURALEVELS", 95, 10, MIRROR_BYTES, 1},
    {"UNIT_FIELD_AURAAPPLICATIONS", 105, 10, MIRROR_BYTES, 1},
    {"UNIT_FIELD_AURAFLAGS", 115, 7, MIRROR_BYTES, 1},
    {"UNIT_FIELD_AURASTATE", 122, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_BASEATTACKTIME", 123, 2, MIRROR_INT, 1},
    {"UNIT_FIELD_BOUNDINGRADIUS", 125, 1, MIRROR_FLOAT, 1},
    {"UNIT_FIELD_COMBATREACH", 126, 1, MIRROR_FLOAT, 1},
    {"UNIT_FIELD_WEAPONREACH", 127, 1, MIRROR_FLOAT, 1},
    {"UNIT_FIELD_DISPLAYID", 128, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MOUNTDISPLAYID", 129, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_MINDAMAGE", 130, 1, MIRROR_FLOAT, 38},
    {"UNIT_FIELD_MAXDAMAGE", 131, 1, MIRROR_FLOAT, 38},
    {"UNIT_FIELD_BYTES_1", 132, 1, MIRROR_BYTES, 1},
    {"UNIT_FIELD_PETNUMBER", 133, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_PET_NAME_TIMESTAMP", 134, 1, MIRROR_INT, 1},
    {"UNIT_FIELD_PETEXPERIENCE", 135, 1, MIRROR_INT, 4},
    {"UNIT_FIELD_PETNEXTLEVELEXP", 136, 1, MIRROR_INT, 4},
    {"UNIT_DYNAMIC_FLAGS", 137, 1, MIRROR_INT, 256},
    {"UNIT_CHANNEL_SPELL", 138, 1, MIRROR_INT, 1},
    {"UNIT_MOD_CAST_SPEED", 139, 1, MIRROR_INT, 1},
    {"UNIT_CREATED_BY_SPELL", 140, 1, MIRROR_INT, 1},
    {"UNIT_NPC_FLAGS", 141, 1, MIRROR_INT, 1},
    {"UNIT_NPC_EMOTESTATE", 142, 1, MIRROR_INT, 1},
    {"UNIT_TRAINING_POINTS", 143, 1, MIRROR_TWO_SHORT, 4},
    {"UNIT_FIELD_STAT0", 144, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_STAT1", 145, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_STAT2", 146, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_STAT3", 147, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_STAT4", 148, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_RESISTANCES", 149, 7, MIRROR_INT, 38},
    {"UNIT_FIELD_ATTACKPOWER", 156, 1, MIRROR_INT, 6},
    {"UNIT_FIELD_BASE_MANA", 157, 1, MIRROR_INT, 6},
};
// Word 58 is a dividing line: the rows before it have visibility 1, apart from the pad, and the
// rows from it on have visibility 2. The saved list breaks at the same word, and ObjectSavedCount
// relies on that for remote players.
const OBJDATADESCRIPTOR kPlayerRows[] = {
    {"PLAYER_SELECTION", 0, 2, MIRROR_GUID, 1},
    {"PLAYER_DUEL_ARBITER", 2, 2, MIRROR_GUID, 1},
    {"PLAYER_GUILDID", 4, 1, MIRROR_INT, 1},
    {"PLAYER_GUILDRANK", 5, 1, MIRROR_INT, 1},
    {"PLAYER_BYTES", 6, 1, MIRROR_BYTES, 1},
    {"PLAYER_BYTES_2", 7, 1, MIRROR_BYTES, 1},
    {"PLAYER_BYTES_3", 8, 1, MIRROR_BYTES, 1},
    {"PLAYER_DUEL_TEAM", 9, 1, MIRROR_INT, 1},
    {"PLAYER_GUILD_TIMESTAMP", 10, 1, MIRROR_INT, 1},
    {"PLAYER_FIELD_PAD_0", 11, 1, MIRROR_INT, 0},
    {"PLAYER_FIELD_INV_SLOT_HEAD", 12, 46, MIRROR_GUID, 1},
    {"PLAYER_FIELD_PACK_SLOT_1", 58, 32, MIRROR_GUID, 2},
    {"PLAYER_FIELD_BANK_SLOT_1", 90, 48, MIRROR_GUID, 2},
    {"PLAYER_FIELD_BANKBAG_SLOT_1", 138, 12, MIRROR_GUID, 2},
    {"PLAYER_FARSIGHT", 150, 2, MIRROR_GUID, 2},
    {"PLAYER__FIELD_COMBO_TARGET", 152, 2, MIRROR_GUID, 2},
    {"PLAYER_XP", 154, 1, MIRROR_INT, 2},
    {"PLAYER_NEXT_LEVEL_XP", 155, 1, MIRROR_INT, 2},
    {"PLAYER_SKILL_INFO_1_1", 156, 384, MIRROR_TWO_SHORT, 2},
    {"PLAYER_QUEST_LOG_1_1", 540, 60, MIRROR_INT, 2},
    {"PLAYER_CHARACTER_POINTS1", 600, 1, MIRROR_INT, 2},
    {"PLAYER_CHARACTER_POINTS2", 601, 1, MIRROR_INT, 2},
    {"PLAYER_TRACK_CREATURES", 602, 1, MIRROR_INT, 2},
    {"PLAYER_TRACK_RESOURCES", 603, 1, MIRROR_INT, 2},
    {"PLAYER_CHAT_FILTERS", 604, 1, MIRROR_INT, 2},
    {"PLAYER_BLOCK_PERCENTAGE", 605, 1, MIRROR_FLOAT, 2},
    {"PLAYER_DODGE_PERCENTAGE", 606, 1, MIRROR_FLOAT, 2},
    {"PLAYER_PARRY_PERCENTAGE", 607, 1, MIRROR_FLOAT, 2},
    {"PLAYER_CRIT_PERCENTAGE", 608, 1, MIRROR_FLOAT, 2},
    {"PLAYER_EXPLORED_ZONES_1", 609, 32, MIRROR_BYTES, 2},
    {"PLAYER_REST_STATE_EXPERIENCE", 641, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_COINAGE", 642, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_POSSTAT0", 643, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_POSSTAT1", 644, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_POSSTAT2", 645, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_POSSTAT3", 646, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_POSSTAT4", 647, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_NEGSTAT0", 648, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_NEGSTAT1", 649, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_NEGSTAT2", 650, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_NEGSTAT3", 651, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_NEGSTAT4", 652, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE", 653, 7, MIRROR_INT, 2},
    {"PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE", 660, 7, MIRROR_INT, 2},
    {"PLAYER_FIELD_MOD_DAMAGE_DONE_POS", 667, 7, MIRROR_INT, 2},
    {"PLAYER_FIELD_MOD_DAMAGE_DONE_NEG", 674, 7, MIRROR_INT, 2},
    {"PLAYER_FIELD_MOD_DAMAGE_DONE_PCT", 681, 7, MIRROR_INT, 2},
    {"PLAYER_FIELD_BYTES", 688, 1, MIRROR_BYTES, 2},
    {"PLAYER_FIELD_ATTACKPOWERMODPOS", 689, 1, MIRROR_INT, 2},
    {"PLAYER_FIELD_ATTACKPOWERMODNEG", 690, 1, MIRROR_INT, 2},
    {"PLAYER_AMMO_ID", 691, 1, MIRROR_INT, 2},
};
// Sixteen words, 0 to 15, placed straight after the 6 object words.
const OBJDATADESCRIPTOR kGameObjectRows[] = {
    {"GAMEOBJECT_DISPLAYID", 0, 1, MIRROR_INT, 1},  {"GAMEOBJECT_FLAGS", 1, 1, MIRROR_INT, 1},
    {"GAMEOBJECT_ROTATION", 2, 4, MIRROR_FLOAT, 1}, {"GAMEOBJECT_STATE", 6, 1, MIRROR_INT, 1},
    {"GAMEOBJECT_TIMESTAMP", 7, 1, MIRROR_INT, 1},  {"GAMEOBJECT_POS_X", 8, 1, MIRROR_FLOAT, 1},
    {"GAMEOBJECT_POS_Y", 9, 1, MIRROR_FLOAT, 1},    {"GAMEOBJECT_POS_Z", 10, 1, MIRROR_FLOAT, 1},
    {"GAMEOBJECT_FACING", 11, 1, MIRROR_FLOAT, 1},  {"GAMEOBJECT_DYN_FLAGS", 12, 1, MIRROR_INT, 256},
    {"GAMEOBJECT_FACTION", 13, 1, MIRROR_INT, 1},   {"GAMEOBJECT_TYPE_ID", 14, 1, MIRROR_INT, 1},
    {"GAMEOBJECT_LEVEL", 15, 1, MIRROR_INT, 1},
};
// Ten words. This block has no saved list, so all its words map to -1 and an object of this type
// keeps just the 3 slots of its object block.
const OBJDATADESCRIPTOR kDynamicObjectRows[] = {
    {"DYNAMICOBJECT_CASTER", 0, 2, MIRROR_GUID, 1}, {"DYNAMICOBJECT_BYTES", 2, 1, MIRROR_BYTES, 1},
    {"DYNAMICOBJECT_SPELLID", 3, 1, MIRROR_INT, 1}, {"DYNAMICOBJECT_RADIUS", 4, 1, MIRROR_FLOAT, 1},
    {"DYNAMICOBJECT_POS_X", 5, 1, MIRROR_FLOAT, 1}, {"DYNAMICOBJECT_POS_Y", 6, 1, MIRROR_FLOAT, 1},
    {"DYNAMICOBJECT_POS_Z", 7, 1, MIRROR_FLOAT, 1}, {"DYNAMICOBJECT_FACING", 8, 1, MIRROR_FLOAT, 1},
    {"DYNAMICOBJECT_PAD", 9, 1, MIRROR_BYTES, 1},
};
// Thirty words, 0 to 29. CORPSE_FIELD_ITEM is a single row for 19 words, so a lookup of any of
// them returns the same row with first word 7.
const OBJDATADESCRIPTOR kCorpseRows[] = {
    {"CORPSE_FIELD_OWNER", 0, 2, MIRROR_GUID, 1},     {"CORPSE_FIELD_FACING", 2, 1, MIRROR_FLOAT, 1},
    {"CORPSE_FIELD_POS_X", 3, 1, MIRROR_FLOAT, 1},    {"CORPSE_FIELD_POS_Y", 4, 1, MIRROR_FLOAT, 1},
    {"CORPSE_FIELD_POS_Z", 5, 1, MIRROR_FLOAT, 1},    {"CORPSE_FIELD_DISPLAY_ID", 6, 1, MIRROR_INT, 1},
    {"CORPSE_FIELD_ITEM", 7, 19, MIRROR_INT, 1},      {"CORPSE_FIELD_BYTES_1", 26, 1, MIRROR_BYTES, 1},
    {"CORPSE_FIELD_BYTES_2", 27, 1, MIRROR_BYTES, 1}, {"CORPSE_FIELD_GUILD", 28, 1, MIRROR_INT, 1},
    {"CORPSE_FIELD_FLAGS", 29, 1, MIRROR_INT, 1},
};

// Where one block sits in the two layouts of an object: the full field block and the smaller saved
// area. Both lay the parent blocks first, so start and savedBase are sums over the parents, not
// over the preceding entries of kBlocks.
struct BlockInfo {
    const OBJDATADESCRIPTOR* rows;
    uint32_t rowCount;
    uint32_t words;
    uint32_t start;      // first word in the whole field block
    uint32_t savedBase;  // slots of the blocks before
    const char* view;    // the view's name in reports
};

#define ROWS(a) a, uint32_t(sizeof(a) / sizeof(a[0]))
// Indexed by type id, so the order must follow the ids. The starts and saved bases are written by
// hand and must agree with the rows and saved ranges. A container starts at 6 + 40 = 46, and its
// saved base is 3 object slots + 28 item slots = 31. A player starts at 6 + 158 = 164, with base 3
// + 124 = 127. Items, units and the other direct children of the object block share 6 and 3.
const BlockInfo kBlocks[NUM_CLIENT_OBJECT_TYPES] = {
    {ROWS(kObjectRows), OBJECT_BLOCK_WORDS, 0, 0, "objectmirror"},
    {ROWS(kItemRows), ITEM_BLOCK_WORDS, 6, 3, "itemmirror"},
    {ROWS(kContainerRows), CONTAINER_BLOCK_WORDS, 46, 31, "containermirror"},
    {ROWS(kUnitRows), UNIT_BLOCK_WORDS, 6, 3, "unitmirror"},
    {ROWS(kPlayerRows), PLAYER_BLOCK_WORDS, 164, 127, "playermirror"},
    {ROWS(kGameObjectRows), GAMEOBJECT_BLOCK_WORDS, 6, 3, "gameobjectmirror"},
    {ROWS(kDynamicObjectRows), DYNAMICOBJECT_BLOCK_WORDS, 6, 3, "dynamicobjectmirror"},
    {ROWS(kCorpseRows), CORPSE_BLOCK_WORDS, 6, 3, "corpsemirror"},
};
#undef ROWS

// Saved ranges per block (first, last inclusive); the player's skill words
// are added by rule.
struct SavedRange {
    // Word numbers count from the start of the block, not of the whole field block.
    uint16_t first, last;
};
// Three slots, which is the saved base of each block that directly follows the object block.
const SavedRange kObjectSaved[] = {{3, 5}};
// 1 + 1 + 5 + 21 = 28 slots. Changing a range here shifts the container's saved base of 31.
const SavedRange kItemSaved[] = {{0, 0}, {8, 8}, {10, 14}, {16, 36}};
const SavedRange kContainerSaved[] = {{2, 41}};
// 8 + 22 + 57 + 10 + 5 + 5 + 16 + 1 = 124 slots. Word 158 is the one after the block's end, yet it
// takes a slot, and the player's saved base of 127 counts it.
const SavedRange kUnitSaved[] = {{0, 7},     {10, 31},   {38, 94},   {115, 124},
                                 {128, 132}, {134, 138}, {141, 156}, {158, 158}};
// Word 16 is the one after the end of this 16-word block; it takes the second slot.
const SavedRange kGameObjectSaved[] = {{6, 6}, {16, 16}};
// Word 30 is the one after the end; word 29 is the block's last.
const SavedRange kCorpseSaved[] = {{29, 30}};

// The whole-block tables: one row per word, and each block's word-to-slot map
// (one more entry than words for the lists that name the word after the end).
OBJDATADESCRIPTOR s_objDescriptors[OBJECT_FIELD_COUNT];
OBJDATADESCRIPTOR s_itemDescriptors[ITEM_FIELD_COUNT];
OBJDATADESCRIPTOR s_containerDescriptors[CONTAINER_FIELD_COUNT];
OBJDATADESCRIPTOR s_unitDescriptors[UNIT_FIELD_COUNT];
// Sized for the active player, whose layout is the longest. TableOf hands out this same table and
// length for any player mask, so a row lookup does not tell active and remote players apart.
OBJDATADESCRIPTOR s_playerDescriptors[ACTIVE_PLAYER_FIELD_COUNT];
OBJDATADESCRIPTOR s_gameObjectDescriptors[GAMEOBJECT_FIELD_COUNT];
OBJDATADESCRIPTOR s_dynamicObjectDescriptors[DYNAMICOBJECT_FIELD_COUNT];
OBJDATADESCRIPTOR s_corpseDescriptors[CORPSE_FIELD_COUNT];

// Positions count within one block; add the block's savedBase to get a slot of the object. All
// rows have the width of the player block, and the tail that a shorter block does not use stays
// -1.
int16_t s_savedIndex[NUM_CLIENT_OBJECT_TYPES][PLAYER_BLOCK_WORDS + 1];
uint16_t s_savedCount[NUM_CLIENT_OBJECT_TYPES];
// Set once the tables and lists are complete. The lookups that read them test it and build on
// first use, so an explicit MirrorInitialize call beforehand is optional for them.
bool s_built = false;

// Writes 0 as a plain "saved" mark; BuildSavedLists replaces it with the real position afterwards.
// Because marking is separate from numbering, ranges may be marked in any order, and marking a
// word twice would still give it one slot.
void MarkRanges(uint32_t block, const SavedRange* ranges, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t w = ranges[i].first; w <= ranges[i].last; ++w) {
            s_savedIndex[block][w] = 0;
        }
    }
}

// Works in three passes that must keep their order: set all words to -1, mark the saved ones with
// 0, then number the marks from low to high word. The reset also makes a second run give the same
// result, since old positions would otherwise remain in the map.
void BuildSavedLists() {
    for (auto& row : s_savedIndex) {
        for (int16_t& v : row) {
            v = -1;
        }
    }
    MarkRanges(ID_OBJECT, kObjectSaved, 1);
    MarkRanges(ID_ITEM, kItemSaved, 4);
    MarkRanges(ID_CONTAINER, kContainerSaved, 1);
    MarkRanges(ID_UNIT, kUnitSaved, 8);
    MarkRanges(ID_GAMEOBJECT, kGameObjectSaved, 2);
    MarkRanges(ID_CORPSE, kCorpseSaved, 1);
    // Player: the words every player keeps, then the active player's own.
    static const SavedRange kPlayerSaved[] = {{4, 5}, {7, 10}, {12, 57}, {58, 155}, {540, 601}, {609, 642}, {653, 692}};
    // The ranges hold 2 + 4 + 46 + 98 + 62 + 34 + 40 = 286 words, the last being word 692, one
    // after the block's end. The first three ranges stop at word 57 and make up the 52 slots of a
    // remote player, so they must stay the lowest ones.
    MarkRanges(ID_PLAYER, kPlayerSaved, 7);
    for (uint32_t w = PLAYER_SKILL_INFO_1_1; w < PLAYER_QUEST_LOG_1_1; ++w) {
        // The skill words come in groups of three, and the first of each group keeps no previous
        // value. Of the 384 words in the row table 256 are therefore saved, which brings the
        // active player's own block to 286 + 256 = 542 slots.
        if ((w - PLAYER_SKILL_INFO_1_1) % 3 != 0) {
            s_savedIndex[ID_PLAYER][w] = 0;
        }
    }
    // The lists are ascending, so a slot is the count of marked words before.
    for (uint32_t b = 0; b < NUM_CLIENT_OBJECT_TYPES; ++b) {
        int16_t n = 0;
        // The bound is inclusive because the map has one entry more than the player block has
        // words, and player word 692 sits in it.
        for (uint32_t w = 0; w <= PLAYER_BLOCK_WORDS; ++w) {
            if (s_savedIndex[b][w] == 0) {
                // Writing position 0 over a mark of 0 does no harm, as the pass visits each word
                // once. For the unit block, words 0 to 7 get positions 0 to 7, words 8 and 9 stay
                // -1, and word 10 gets position 8.
                s_savedIndex[b][w] = n++;
            }
        }
        s_savedCount[b] = uint16_t(n);
    }
}

// Copies each row once per word it covers, so the table can be indexed directly by word. Returns
// the next free position, which lets Build chain the blocks. The copies keep the row's own first
// word, so a word's place inside its field is its index in the block minus that value.
uint32_t Fill(OBJDATADESCRIPTOR* dest, uint32_t at, uint32_t block) {
    const BlockInfo& info = kBlocks[block];
    for (uint32_t r = 0; r < info.rowCount; ++r) {
        for (uint32_t w = 0; w < info.rows[r].words; ++w) {
            dest[at++] = info.rows[r];
        }
    }
    return at;
}

// N is taken from the array itself, so the table size cannot be passed wrongly. Blocks must be
// listed parent first, since their order becomes the word order of the finished table.
template <uint32_t N>
void Build(OBJDATADESCRIPTOR (&dest)[N], std::initializer_list<uint32_t> blocks) {
    uint32_t at = 0;
    for (uint32_t block : blocks) {
        at = Fill(dest, at, block);
    }
    // Ties the rows to the field-count constants: for a unit, 6 + 158 words have to fill the array
    // exactly. It checks the total, not the first-word column.
    QASSERT(at == N && "d == destArraySize");
}

// The descriptor table of a mask and its length.
const OBJDATADESCRIPTOR* TableOf(uint32_t mask, uint32_t& length) {
    // Compares whole masks, not single bits: a container is 0x07, its own bit plus those of item
    // and object. Any other combination gives null and length 0.
    switch (mask) {
        case 0x01: length = OBJECT_FIELD_COUNT; return s_objDescriptors;
        case 0x03: length = ITEM_FIELD_COUNT; return s_itemDescriptors;
        case 0x07: length = CONTAINER_FIELD_COUNT; return s_containerDescriptors;
        case 0x09: length = UNIT_FIELD_COUNT; return s_unitDescriptors;
        case 0x19: length = ACTIVE_PLAYER_FIELD_COUNT; return s_playerDescriptors;
        case 0x21: length = GAMEOBJECT_FIELD_COUNT; return s_gameObjectDescriptors;
        case 0x41: length = DYNAMICOBJECT_FIELD_COUNT; return s_dynamicObjectDescriptors;
        case 0x81: length = CORPSE_FIELD_COUNT; return s_corpseDescriptors;
        default: length = 0; return nullptr;
    }
}

// The block a byte offset of the whole field block lies in, for a type.
uint32_t BlockOfOffset(uint32_t typeId, uint32_t dataOffset) {
    // 24 bytes are the 6 object words that start every type's field block. An unknown type id also
    // falls back to the object block, so the result is always a valid index into kBlocks.
    if (dataOffset < 24 || typeId >= NUM_CLIENT_OBJECT_TYPES) {
        return ID_OBJECT;
    }
    switch (typeId) {
        case ID_ITEM: return ID_ITEM;
        // 184 = 4 * 46, the byte where the container block starts; it must follow kBlocks.
        case ID_CONTAINER: return dataOffset < 184 ? ID_ITEM : ID_CONTAINER;
        case ID_UNIT: return ID_UNIT;
        // 656 = 4 * 164, the start of the player block in bytes.
        case ID_PLAYER: return dataOffset < 656 ? ID_UNIT : ID_PLAYER;
        default: return typeId;
    }
}

}  // namespace

/// Builds the whole-block descriptor tables and the saved lists.
void MirrorInitialize() {
    // Each list repeats the chain of parent blocks that IncTypeId walks for the same type; the two
    // must agree, or a word would be given the wrong row.
    Build(s_objDescriptors, {ID_OBJECT});
    Build(s_itemDescriptors, {ID_OBJECT, ID_ITEM});
    Build(s_containerDescriptors, {ID_OBJECT, ID_ITEM, ID_CONTAINER});
    Build(s_unitDescriptors, {ID_OBJECT, ID_UNIT});
    Build(s_playerDescriptors, {ID_OBJECT, ID_UNIT, ID_PLAYER});
    Build(s_gameObjectDescriptors, {ID_OBJECT, ID_GAMEOBJECT});
    Build(s_dynamicObjectDescriptors, {ID_OBJECT, ID_DYNAMICOBJECT});
    Build(s_corpseDescriptors, {ID_OBJECT, ID_CORPSE});
    BuildSavedLists();
    // Comes last, so the flag never stands for half-built tables. Nothing called above tests it,
    // so the build cannot start itself again.
    s_built = true;
}

/// The row of one word of a type's field block, or null.
const OBJDATADESCRIPTOR* MirrorGetObjDataDescriptor(uint32_t typeMask, uint32_t index) {
    if (!s_built) {
        MirrorInitialize();
    }
    uint32_t length = 0;
    const OBJDATADESCRIPTOR* table = TableOf(typeMask, length);
    // The index counts from the start of the whole field block. With mask 0x09, index 20 returns
    // the UNIT_FIELD_HEALTH row, whose first word is 14 because rows count from their own block:
    // 20 - 6 = 14.
    return (table != nullptr && index < length) ? &table[index] : nullptr;
}

/// The type id of a mask.
uint32_t ObjectTypeIdFromMask(uint32_t typeMask) {
    switch (typeMask) {
        case 0x01: return ID_OBJECT;
        case 0x03: return ID_ITEM;
        case 0x07: return ID_CONTAINER;
        case 0x09: return ID_UNIT;
        case 0x19: return ID_PLAYER;
        case 0x21: return ID_GAMEOBJECT;
        case 0x41: return ID_DYNAMICOBJECT;
        case 0x81: return ID_CORPSE;
        // One past the last type id, which the block lookups below treat as out of range and
        // answer with 0 or -1.
        default: return NUM_CLIENT_OBJECT_TYPES;
    }
}

/// The mask of a type id.
uint32_t ObjectTypeMask(uint32_t typeId) {
    // The same masks as the hex cases above, in type id order: 25 is 0x19, 33 is 0x21, 65 is 0x41
    // and 129 is 0x81. An unknown id gives 0, a mask no table matches.
    static const uint32_t kMasks[NUM_CLIENT_OBJECT_TYPES] = {1, 3, 7, 9, 25, 33, 65, 129};
    return typeId < NUM_CLIENT_OBJECT_TYPES ? kMasks[typeId] : 0;
}

/// The words of a type's field block.
uint32_t ObjectFieldCount(uint32_t typeMask, bool activePlayer) {
    // Players are handled first because TableOf knows one length per mask and would give the
    // active player's for both. For the other types the flag has no effect.
    if (typeMask == 0x19) {
        return activePlayer ? ACTIVE_PLAYER_FIELD_COUNT : PLAYER_FIELD_COUNT;
    }
    uint32_t length = 0;
    // Called for the length alone, which comes from constants, so the tables need not be built
    // yet. An unknown mask yields 0.
    TableOf(typeMask, length);
    return length;
}

/// The saved slots of a type.
uint32_t ObjectSavedCount(uint32_t typeId, bool activePlayer) {
    // The counts are 0 until the lists are built, which would make the saved area too small.
    if (!s_built) {
        MirrorInitialize();
    }
    switch (typeId) {
        case ID_OBJECT: return s_savedCount[ID_OBJECT];
        case ID_ITEM: return kBlocks[ID_ITEM].savedBase + s_savedCount[ID_ITEM];
        // The base already contains the parents' slots, so a container needs 31 + 40 = 71 slots in
        // all.
        case ID_CONTAINER: return kBlocks[ID_CONTAINER].savedBase + s_savedCount[ID_CONTAINER];
        // The active player has 127 + 542 = 669 slots, a remote one 127 + 52 = 179. The 52 is the
        // size of the first three player ranges, 2 + 4 + 46. Positions ascend with the words, so
        // these ranges take positions 0 to 51 and a remote player's area can simply end there.
        // Change the number together with those ranges.
        case ID_PLAYER:
            // A remote player keeps only the slots of the words it is sent.
            return activePlayer ? kBlocks[ID_PLAYER].savedBase + s_savedCount[ID_PLAYER]
                                : kBlocks[ID_PLAYER].savedBase + 52;
        case ID_UNIT:
        case ID_GAMEOBJECT:
        case ID_DYNAMICOBJECT:
        case ID_CORPSE: return kBlocks[typeId].savedBase + s_savedCount[typeId];
        default: return 0;
    }
}

/// The next block of a walk over an object's field block.
uint32_t IncTypeId(uint32_t typeMask, uint32_t block) {
    // A walk starts at ID_OBJECT and passes each result back in until it gets
    // NUM_CLIENT_OBJECT_TYPES. Mask 0x19 gives object, unit, player, end. Containers and players
    // are reached through the item and unit blocks, whose bits their masks include.
    switch (block) {
        case ID_OBJECT:
            if (typeMask & TYPE_ITEM) {
                return ID_ITEM;
            }
            if (typeMask & TYPE_UNIT) {
                return ID_UNIT;
            }
            if (typeMask & TYPE_GAMEOBJECT) {
                return ID_GAMEOBJECT;
            }
            if (typeMask & TYPE_DYNAMICOBJECT) {
                return ID_DYNAMICOBJECT;
            }
            if (typeMask & TYPE_CORPSE) {
                return ID_CORPSE;
            }
            return NUM_CLIENT_OBJECT_TYPES;
        case ID_ITEM: return (typeMask & TYPE_CONTAINER) ? ID_CONTAINER : NUM_CLIENT_OBJECT_TYPES;
        case ID_UNIT: return (typeMask & TYPE_PLAYER) ? ID_PLAYER : NUM_CLIENT_OBJECT_TYPES;
        default: return NUM_CLIENT_OBJECT_TYPES;
    }
}

// In words, counted from the start of the whole field block. An unknown block gives 0, which is
// also the object block's real start.
uint32_t BlockStartWord(uint32_t block) { return block < NUM_CLIENT_OBJECT_TYPES ? kBlocks[block].start : 0; }

uint32_t BlockWords(uint32_t block) { return block < NUM_CLIENT_OBJECT_TYPES ? kBlocks[block].words : 0; }

// In slots, not bytes; a position from BlockSavedIndex is added to it.
uint32_t BlockSavedBase(uint32_t block) { return block < NUM_CLIENT_OBJECT_TYPES ? kBlocks[block].savedBase : 0; }

/// The list position of a word of a block, -1 when it keeps no previous value.
int32_t BlockSavedIndex(uint32_t block, uint32_t indexInBlock) {
    if (!s_built) {
        MirrorInitialize();
    }
    // An index equal to PLAYER_BLOCK_WORDS is let through, since the map has an entry for the word
    // after the player block's end.
    if (block >= NUM_CLIENT_OBJECT_TYPES || indexInBlock > PLAYER_BLOCK_WORDS) {
        return -1;
    }
    return s_savedIndex[block][indexInBlock];
}

namespace {

// Turns a byte offset in one block into a byte offset in the saved area. Both public lookups end
// here; they differ in how they find the block. The block must be a valid index, as kBlocks is
// read without a check.
uint32_t SavedOffsetIn(uint32_t block, uint32_t offsetInBlock) {
    int32_t index = BlockSavedIndex(block, offsetInBlock / 4);
    if (index < 0) {
        // Asking for a word that keeps no previous value is a caller's error: it is reported with
        // the block's view name and word index, and the result is 0.
        QErrDisplayErrorFmt(QERR_ASSERTION, "ObjectFields", __LINE__, false, 1,
                            "Mirror handler attempted to reference data not marked as mirrored in %s "
                            "(index %u)",
                            kBlocks[block].view, offsetInBlock / 4);
        return 0;
    }
    // The remainder keeps the position inside the word, so single bytes and halves of a packed
    // word can be looked up too.
    return 4 * (kBlocks[block].savedBase + uint32_t(index)) + offsetInBlock % 4;
}

}  // namespace

/// Saved-area byte offset of a byte offset in the whole field block.
uint32_t GetSavedDataOffset(uint32_t typeId, uint32_t dataOffset) {
    // For a unit, byte 80 is word 20, so the unit block applies and the offset within it is 80 -
    // 24 = 56, word 14. That word has position 12, as 8 slots come from words 0 to 7 and 4 from
    // words 10 to 13. The result is 4 * (3 + 12) = 60.
    uint32_t block = BlockOfOffset(typeId, dataOffset);
    // The unsigned subtraction cannot wrap, because BlockOfOffset picks a block only for offsets
    // at or beyond its start.
    return SavedOffsetIn(block, dataOffset - 4 * kBlocks[block].start);
}

/// Saved-area byte offset of a byte offset within the type's own block.
uint32_t GetSavedDataOffsetRel(uint32_t typeId, uint32_t dataOffset) {
    uint32_t block = typeId < NUM_CLIENT_OBJECT_TYPES ? typeId : ID_OBJECT;
    // The limit is the size of the type's whole field block, parents included, and the active
    // player's size for players. An offset just after the own block therefore passes for derived
    // types: unit word 158 is byte 632, below 656, and has a slot.
    uint32_t whole = 4 * ObjectFieldCount(ObjectTypeMask(block), true);
    if (dataOffset >= whole) {
        QErrDisplayErrorFmt(QERR_ASSERTION, "ObjectFields", __LINE__, false, 1,
                            "dataOffset < GetDataSize() (%u, type %u)", dataOffset, block);
        return 0;
    }
    return SavedOffsetIn(block, dataOffset);
}

// The low half is stored in the first word. The caller must make sure that index + 1 is still
// inside the block. The high word is widened before the shift, since shifting a 32-bit value by 32
// is undefined.
uint64_t FieldGUID(const uint32_t* block, uint32_t index) {
    return uint64_t(block[index]) | (uint64_t(block[index + 1]) << 32);
}

float FieldFloat(const uint32_t* block, uint32_t index) {
    float f;
    // Copies the bits unchanged; reading the word through a float pointer would break the aliasing
    // rules, and a cast would convert the integer's value instead.
    std::memcpy(&f, &block[index], 4);
    return f;
}
