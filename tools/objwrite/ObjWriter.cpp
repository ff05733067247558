// The object message writer and its field table, and the movement messages.

#include "tools/objwrite/ObjWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>

namespace objwrite {

namespace {

// Turns named field values and movement states into the bytes of object update and movement
// messages. The table gives each field's place within a block, and FieldWord adds the start of
// that block for the object's type. UpdateWriter's block methods append to one shared body and
// raise the block count; Update then puts the count in front, and Compressed packs that result.
// The movement functions at the end share only the byte helpers and build each message on its own.
struct Row {
    uint32_t block;
    const char* name;
    uint32_t index;  // first word within the block
    uint32_t words;
};

// Every field of every block, with its first word in its block.
const Row kRows[] = {
    {0, "OBJECT_FIELD_GUID", 0, 2},
    {0, "OBJECT_FIELD_TYPE", 2, 1},
    {0, "OBJECT_FIELD_ENTRY", 3, 1},
    {0, "OBJECT_FIELD_SCALE_X", 4, 1},
    {0, "OBJECT_FIELD_PADDING", 5, 1},
    {1, "ITEM_FIELD_OWNER", 0, 2},
    {1, "ITEM_FIELD_CONTAINED", 2, 2},
    {1, "ITEM_FIELD_CREATOR", 4, 2},
    {1, "ITEM_FIELD_GIFTCREATOR", 6, 2},
    {1, "ITEM_FIELD_STACK_COUNT", 8, 1},
    {1, "ITEM_FIELD_DURATION", 9, 1},
    {1, "ITEM_FIELD_SPELL_CHARGES", 10, 5},
    {1, "ITEM_FIELD_FLAGS", 15, 1},
    {1, "ITEM_FIELD_ENCHANTMENT", 16, 21},
    {1, "ITEM_FIELD_PROPERTY_SEED", 37, 1},
    {1, "ITEM_FIELD_RANDOM_PROPERTIES_ID", 38, 1},
    {1, "ITEM_FIELD_ITEM_TEXT_ID", 39, 1},
    {2, "CONTAINER_FIELD_NUM_SLOTS", 0, 1},
    {2, "CONTAINER_ALIGN_PAD", 1, 1},
    {2, "CONTAINER_FIELD_SLOT_1", 2, 40},
    {3, "UNIT_FIELD_CHARM", 0, 2},
    {3, "UNIT_FIELD_SUMMON", 2, 2},
    {3, "UNIT_FIELD_CHARMEDBY", 4, 2},
    {3, "UNIT_FIELD_SUMMONEDBY", 6, 2},
    {3, "UNIT_FIELD_CREATEDBY", 8, 2},
    {3, "UNIT_FIELD_TARGET", 10, 2},
    {3, "UNIT_FIELD_CHANNEL_OBJECT", 12, 2},
    {3, "UNIT_FIELD_HEALTH", 14, 1},
    {3, "UNIT_FIELD_POWER1", 15, 1},
    {3, "UNIT_FIELD_POWER2", 16, 1},
    {3, "UNIT_FIELD_POWER3", 17, 1},
    {3, "UNIT_FIELD_POWER4", 18, 1},
    {3, "UNIT_FIELD_POWER5", 19, 1},
    {3, "UNIT_FIELD_MAXHEALTH", 20, 1},
    {3, "UNIT_FIELD_MAXPOWER1", 21, 1},
    {3, "UNIT_FIELD_MAXPOWER2", 22, 1},
    {3, "UNIT_FIELD_MAXPOWER3", 23, 1},
    {3, "UNIT_FIELD_MAXPOWER4", 24, 1},
    {3, "UNIT_FIELD_MAXPOWER5", 25, 1},
    {3, "UNIT_FIELD_LEVEL", 26, 1},
    {3, "UNIT_FIELD_FACTIONTEMPLATE", 27, 1},
    {3, "UNIT_FIELD_BYTES_0", 28, 1},
    {3, "UNIT_VIRTUAL_ITEM_SLOT_DISPLAY", 29, 3},
    {3, "UNIT_VIRTUAL_ITEM_INFO", 32, 6},
    {3, "UNIT_FIELD_FLAGS", 38, 1},
    {3, "UNIT_FIELD_AURA", 39, 56},
    {3, "UNIT_FIELD_AURALEVELS", 95, 10},
    {3, "UNIT_FIELD_AURAAPPLICATIONS", 105, 10},
    {3, "UNIT_FIELD_AURAFLAGS", 115, 7},
    {3, "UNIT_FIELD_AURASTATE", 122, 1},
    {3, "UNIT_FIELD_BASEATTACKTIME", 123, 2},
    {3, "UNIT_FIELD_BOUNDINGRADIUS", 125, 1},
    {3, "UNIT_FIELD_COMBATREACH", 126, 1},
    {3, "UNIT_FIELD_WEAPONREACH", 127, 1},
    {3, "UNIT_FIELD_DISPLAYID", 128, 1},
    {3, "UNIT_FIELD_MOUNTDISPLAYID", 129, 1},
    {3, "UNIT_FIELD_MINDAMAGE", 130, 1},
    {3, "UNIT_FIELD_MAXDAMAGE", 131, 1},
    {3, "UNIT_FIELD_BYTES_1", 132, 1},
    {3, "UNIT_FIELD_PETNUMBER", 133, 1},
    {3, "UNIT_FIELD_PET_NAME_TIMESTAMP", 134, 1},
    {3, "UNIT_FIELD_PETEXPERIENCE", 135, 1},
    {3, "UNIT_FIELD_PETNEXTLEVELEXP", 136, 1},
    {3, "UNIT_DYNAMIC_FLAGS", 137, 1},
    {3, "UNIT_CHANNEL_SPELL", 138, 1},
    {3, "UNIT_MOD_CAST_SPEED", 139, 1},
    {3, "UNIT_CREATED_BY_SPELL", 140, 1},
    {3, "UNIT_NPC_FLAGS", 141, 1},
    {3, "UNIT_NPC_EMOTESTATE", 142, 1},
    {3, "UNIT_TRAINING_POINTS", 143, 1},
    {3, "UNIT_FIELD_STAT0", 144, 1},
    {3, "UNIT_FIELD_STAT1", 145, 1},
    {3, "UNIT_FIELD_STAT2", 146, 1},
    {3, "UNIT_FIELD_STAT3", 147, 1},
    {3, "UNIT_FIELD_STAT4", 148, 1},
    {3, "UNIT_FIELD_RESISTANCES", 149, 7},
    {3, "UNIT_FIELD_ATTACKPOWER", 156, 1},
    {3, "UNIT_FIELD_BASE_MANA", 157, 1},
    {4, "PLAYER_SELECTION", 0, 2},
    {4, "PLAYER_DUEL_ARBITER", 2, 2},
    {4, "PLAYER_GUILDID", 4, 1},
    {4, "PLAYER_GUILDRANK", 5, 1},
    {4, "PLAYER_BYTES", 6, 1},
    {4, "PLAYER_BYTES_2", 7, 1},
    {4, "PLAYER_BYTES_3", 8, 1},
    {4, "PLAYER_DUEL_TEAM", 9, 1},
    {4, "PLAYER_GUILD_TIMESTAMP", 10, 1},
    {4, "PLAYER_FIELD_PAD_0", 11, 1},
    {4, "PLAYER_FIELD_INV_SLOT_HEAD", 12, 46},
    {4, "PLAYER_FIELD_PACK_SLOT_1", 58, 32},
    {4, "PLAYER_FIELD_BANK_SLOT_1", 90, 48},
    {4, "PLAYER_FIELD_BANKBAG_SLOT_1", 138, 12},
    {4, "PLAYER_FARSIGHT", 150, 2},
    {4, "PLAYER__FIELD_COMBO_TARGET", 152, 2},
    {4, "PLAYER_XP", 154, 1},
    {4, "PLAYER_NEXT_LEVEL_XP", 155, 1},
    {4, "PLAYER_SKILL_INFO_1_1", 156, 384},
    {4, "PLAYER_QUEST_LOG_1_1", 540, 60},
    {4, "PLAYER_CHARACTER_POINTS1", 600, 1},
    {4, "PLAYER_CHARACTER_POINTS2", 601, 1},
    {4, "PLAYER_TRACK_CREATURES", 602, 1},
    {4, "PLAYER_TRACK_RESOURCES", 603, 1},
    {4, "PLAYER_CHAT_FILTERS", 604, 1},
    {4, "PLAYER_BLOCK_PERCENTAGE", 605, 1},
    {4, "PLAYER_DODGE_PERCENTAGE", 606, 1},
    {4, "PLAYER_PARRY_PERCENTAGE", 607, 1},
    {4, "PLAYER_CRIT_PERCENTAGE", 608, 1},
    {4, "PLAYER_EXPLORED_ZONES_1", 609, 32},
    {4, "PLAYER_REST_STATE_EXPERIENCE", 641, 1},
    {4, "PLAYER_FIELD_COINAGE", 642, 1},
    {4, "PLAYER_FIELD_POSSTAT0", 643, 1},
    {4, "PLAYER_FIELD_POSSTAT1", 644, 1},
    {4, "PLAYER_FIELD_POSSTAT2", 645, 1},
    {4, "PLAYER_FIELD_POSSTAT3", 646, 1},
    {4, "PLAYER_FIELD_POSSTAT4", 647, 1},
    {4, "PLAYER_FIELD_NEGSTAT0", 648, 1},
    {4, "PLAYER_FIELD_NEGSTAT1", 649, 1},
    {4, "PLAYER_FIELD_NEGSTAT2", 650, 1},
    {4, "PLAYER_FIELD_NEGSTAT3", 651, 1},
    {4, "PLAYER_FIELD_NEGSTAT4", 652, 1},
    {4, "PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE", 653, 7},
    {4, "PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE", 660, 7},
    {4, "PLAYER_FIELD_MOD_DAMAGE_DONE_POS", 667, 7},
    {4, "PLAYER_FIELD_MOD_DAMAGE_DONE_NEG", 674, 7},
    {4, "PLAYER_FIELD_MOD_DAMAGE_DONE_PCT", 681, 7},
    {4, "PLAYER_FIELD_BYTES", 688, 1},
    {4, "PLAYER_FIELD_ATTACKPOWERMODPOS", 689, 1},
    {4, "PLAYER_FIELD_ATTACKPOWERMODNEG", 690, 1},
    {4, "PLAYER_AMMO_ID", 691, 1},
    {5, "GAMEOBJECT_DISPLAYID", 0, 1},
    {5, "GAMEOBJECT_FLAGS", 1, 1},
    {5, "GAMEOBJECT_ROTATION", 2, 4},
    {5, "GAMEOBJECT_STATE", 6, 1},
    {5, "GAMEOBJECT_TIMESTAMP", 7, 1},
    {5, "GAMEOBJECT_POS_X", 8, 1},
    {5, "GAMEOBJECT_POS_Y", 9, 1},
    {5, "GAMEOBJECT_POS_Z", 10, 1},
    {5, "GAMEOBJECT_FACING", 11, 1},
    {5, "GAMEOBJECT_DYN_FLAGS", 12, 1},
    {5, "GAMEOBJECT_FACTION", 13, 1},
    {5, "GAMEOBJECT_TYPE_ID", 14, 1},
    {5, "GAMEOBJECT_LEVEL", 15, 1},
    {6, "DYNAMICOBJECT_CASTER", 0, 2},
    {6, "DYNAMICOBJECT_BYTES", 2, 1},
    {6, "DYNAMICOBJECT_SPELLID", 3, 1},
    {6, "DYNAMICOBJECT_RADIUS", 4, 1},
    {6, "DYNAMICOBJECT_POS_X", 5, 1},
    {6, "DYNAMICOBJECT_POS_Y", 6, 1},
    {6, "DYNAMICOBJECT_POS_Z", 7, 1},
    {6, "DYNAMICOBJECT_FACING", 8, 1},
    {6, "DYNAMICOBJECT_PAD", 9, 1},
    {7, "CORPSE_FIELD_OWNER", 0, 2},
    {7, "CORPSE_FIELD_FACING", 2, 1},
    {7, "CORPSE_FIELD_POS_X", 3, 1},
    {7, "CORPSE_FIELD_POS_Y", 4, 1},
    {7, "CORPSE_FIELD_POS_Z", 5, 1},
    {7, "CORPSE_FIELD_DISPLAY_ID", 6, 1},
    {7, "CORPSE_FIELD_ITEM", 7, 19},
    {7, "CORPSE_FIELD_BYTES_1", 26, 1},
    {7, "CORPSE_FIELD_BYTES_2", 27, 1},
    {7, "CORPSE_FIELD_GUILD", 28, 1},
    {7, "CORPSE_FIELD_FLAGS", 29, 1},
};

// Where each block starts in the whole field block, and the blocks of each
// type in order.
const uint32_t kBlockStart[8] = {0, 6, 46, 6, 164, 6, 6, 6};
// Indexed by type id. Blocks 1, 3, 5, 6 and 7 all start at word 6, right after the six object
// words, because no type holds two of them. Block 2 follows the 40 item words (6 + 40 = 46) and
// block 4 the 158 unit words (6 + 158 = 164).
const std::vector<uint32_t> kTypeBlocks[8] = {{0}, {0, 1}, {0, 1, 2}, {0, 3}, {0, 3, 4}, {0, 5}, {0, 6}, {0, 7}};

void U8(Bytes& b, uint8_t v) { b.push_back(v); }
// Low byte first, whatever the host's byte order: 0x200000 becomes 00 00 20 00.
void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
void U64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}
void F32(Bytes& b, float f) { U32(b, FloatBits(f)); }

}  // namespace

// Gives the raw bits of the float, not its rounded value, so 1.0f yields 0x3F800000. Float fields
// need this because field values are stored as plain words.
uint32_t FloatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Finds a field's word number within the whole object, or -1 when the type id is 8 or more or the
// type has no such field. For type 4, UNIT_FIELD_HEALTH is 6 + 14 = 20 and PLAYER_XP is 164 + 154
// = 318; for type 1 both give -1.
int32_t FieldWord(uint32_t typeId, const std::string& name) {
    if (typeId >= 8) {
        return -1;
    }
    // Searching only the type's own blocks matters, since blocks that share a start would
    // otherwise give the same word number to unrelated fields.
    for (uint32_t block : kTypeBlocks[typeId]) {
        for (const Row& r : kRows) {
            if (r.block == block && name == r.name) {
                return int32_t(kBlockStart[block] + r.index);
            }
        }
    }
    return -1;
}

// Splits the GUID over two consecutive words of one field, the low half at offset 0 and the high
// half at offset 1.
std::vector<Field> GuidField(const std::string& name, uint64_t guid) {
    return {{name, uint32_t(guid), 0}, {name, uint32_t(guid >> 32), 1}};
}

std::vector<Field> Base(uint64_t guid, uint32_t typeMask, std::vector<Field> more) {
    std::vector<Field> f = GuidField("OBJECT_FIELD_GUID", guid);
    f.push_back({"OBJECT_FIELD_TYPE", typeMask});
    f.push_back({"OBJECT_FIELD_SCALE_X", FloatBits(1.0f)});
    // The caller's fields go last so that they can replace the defaults: ValuesPart keeps the last
    // value given for a word, so a scale in more wins over 1.0.
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// Writes a count of mask words, the masks, then one value for each set bit. Values carry no index
// of their own, so a reader can place them only by walking the mask bits in ascending order.
void UpdateWriter::ValuesPart(uint32_t typeId, const std::vector<Field>& fields) {
    // The map sorts the words, which keeps the values in the same order as the mask bits however
    // the caller listed the fields. A word given twice keeps its last value.
    std::map<uint32_t, uint32_t> words;
    for (const Field& f : fields) {
        int32_t w = FieldWord(typeId, f.name);
        // A name the type doesn't have is skipped without any report, so a misspelt field simply
        // never reaches the message.
        if (w >= 0) {
            words[uint32_t(w) + f.word] = f.value;
        }
    }
    // Just enough mask words to reach the highest field: word 318 needs 318 / 32 + 1 = 10. With no
    // fields the count is 0 and that one byte is the whole part.
    uint32_t count = words.empty() ? 0 : words.rbegin()->first / 32 + 1;
    std::vector<uint32_t> mask(count, 0);
    for (auto& [w, v] : words) {
        // Word 318 sets bit 30 of mask 9, as 9 * 32 + 30 = 318.
        mask[w / 32] |= 1u << (w % 32);
    }
    U8(m_body, uint8_t(count));
    for (uint32_t m : mask) {
        U32(m_body, m);
    }
    for (auto& [w, v] : words) {
        U32(m_body, v);
    }
}

void UpdateWriter::MovementRecord(const Movement& m) {
    // Spline points switch on their own flag bit, so the caller needn't set it for the reader to
    // expect the spline block at the end of the record.
    uint32_t flags = m.flags | (m.splinePoints.empty() ? 0u : 0x200000u);
    U32(m_body, flags);
    U32(m_body, m.time);
    F32(m_body, m.x);
    F32(m_body, m.y);
    F32(m_body, m.z);
    F32(m_body, m.facing);
    // This optional stretch is 24 bytes, a GUID and four floats, and sits between the position and
    // the speeds.
    if (flags & 0x1000000u) {
        U64(m_body, m.transport);
        F32(m_body, m.tx);
        F32(m_body, m.ty);
        F32(m_body, m.tz);
        F32(m_body, m.tfacing);
    }
    for (float s : m.speeds) {
        F32(m_body, s);
    }
    if (!m.splinePoints.empty()) {
        U32(m_body, 0);  // spline flags: no face data
        U32(m_body, uint32_t(m.splineElapsed));
        U32(m_body, m.splineDuration);
        // Points are a flat list of x, y, z. The division and the loop bound drop an incomplete
        // last triple alike, so seven floats give a count of 2 and two points.
        U32(m_body, uint32_t(m.splinePoints.size() / 3));
        for (size_t i = 0; i + 2 < m.splinePoints.size(); i += 3) {
            F32(m_body, m.splinePoints[i]);
            F32(m_body, m.splinePoints[i + 1]);
            F32(m_body, m.splinePoints[i + 2]);
        }
    }
}

// Appends a block of kind 2. Unlike a values block it carries the type id, ahead of the movement
// record and the fields.
void UpdateWriter::Create(uint32_t typeId, uint64_t guid, const Movement& move, const std::vector<Field>& fields,
                          uint32_t createFlags) {
    U8(m_body, 2);
    U64(m_body, guid);
    U8(m_body, uint8_t(typeId));
    MovementRecord(move);
    U32(m_body, createFlags);
    U32(m_body, 0);
    U32(m_body, 0);
    U64(m_body, 0);
    // Bit 2 of the create flags lengthens the block by one word, which has to come before the
    // field masks.
    if (createFlags & 2) {
        U32(m_body, 0);
    }
    ValuesPart(typeId, fields);
    ++m_blocks;
}

// The type id isn't written here; it only selects the word numbers, so it must match the type the
// reader holds for this GUID.
void UpdateWriter::Values(uint32_t typeId, uint64_t guid, const std::vector<Field>& fields) {
    U8(m_body, 0);
    U64(m_body, guid);
    ValuesPart(typeId, fields);
    ++m_blocks;
}

void UpdateWriter::Move(uint64_t guid, const Movement& move) {
    U8(m_body, 1);
    U64(m_body, guid);
    MovementRecord(move);
    ++m_blocks;
}

// The whole list counts as one block, however many GUIDs it holds, and an empty list still adds a
// block with a count of 0.
void UpdateWriter::OutOfRange(const std::vector<uint64_t>& guids) {
    U8(m_body, 3);
    U32(m_body, uint32_t(guids.size()));
    for (uint64_t g : guids) {
        U64(m_body, g);
    }
    ++m_blocks;
}

// Same shape as OutOfRange, told apart only by the leading kind byte.
void UpdateWriter::Near(const std::vector<uint64_t>& guids) {
    U8(m_body, 4);
    U32(m_body, uint32_t(guids.size()));
    for (uint64_t g : guids) {
        U64(m_body, g);
    }
    ++m_blocks;
}

// The block count stands in front of the body but is known only once the blocks are added, so the
// message is put together here. The body is copied and kept, so a later call repeats the earlier
// blocks along with new ones.
Bytes UpdateWriter::Update(bool firstPass) const {
    Bytes m;
    U32(m, m_blocks);
    U8(m, firstPass ? 1 : 0);
    m.insert(m.end(), m_body.begin(), m_body.end());
    return m;
}

Bytes UpdateWriter::Compressed(bool firstPass) const {
    Bytes plain = Update(firstPass);
    // compressBound gives the worst-case size for the buffer; compress2 then replaces size with
    // the bytes really used, and only those are copied below.
    uLongf size = compressBound(uLong(plain.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, plain.data(), uLong(plain.size()), 6);
    Bytes m;
    m.reserve(4 + size_t(size));
    // The unpacked length goes in front, outside the zlib stream, since the stream itself doesn't
    // state it and a reader needs it to size its buffer.
    U32(m, uint32_t(plain.size()));
    m.insert(m.end(), packed.begin(), packed.begin() + long(size));
    return m;
}

// Just the eight GUID bytes, with no block count or kind byte; the collected blocks are left
// untouched.
Bytes UpdateWriter::Destroy(uint64_t guid) {
    Bytes m;
    U64(m, guid);
    return m;
}

// The first 24 bytes are fixed; after them each flag bit adds its own stretch, in the order tested
// here. Flags 0x100000 alone give 28 bytes, with the pitch last. The flags word goes out
// unchanged, so it describes exactly which stretches follow.
Bytes StatusBytes(const MoveStatus& s) {
    Bytes b;
    U32(b, s.flags);
    U32(b, s.time);
    F32(b, s.x);
    F32(b, s.y);
    F32(b, s.z);
    F32(b, s.facing);
    if (s.flags & 0x1000000u) {
        U64(b, s.transport);
        F32(b, s.tx);
        F32(b, s.ty);
        F32(b, s.tz);
        F32(b, s.tfacing);
    }
    if (s.flags & 0x100000u) {
        F32(b, s.pitch);
    }
    if (s.flags & 0x1000u) {
        U32(b, s.timeFallen);
        for (float f : s.fall) {
            F32(b, f);
        }
    }
    if (s.flags & 0x2000000u) {
        F32(b, s.stepUp);
    }
    return b;
}

Bytes MoveEvent(uint64_t guid, const MoveStatus& s, const std::vector<float>& extra) {
    Bytes b;
    U64(b, guid);
    for (uint8_t c : StatusBytes(s)) {
        b.push_back(c);
    }
    // The extra floats have no count in front, so a reader must know their number from the kind of
    // message.
    for (float f : extra) {
        F32(b, f);
    }
    return b;
}

// Packs three offsets into one word in quarter units: x in bits 0 to 10, y in 11 to 21, z in 22 to
// 31. (1.5, -1, 2) becomes 6, -4 and 8, which pack to 0x023FE006. As signed fields they hold -256
// to 255.75 for x and y, and -128 to 127.75 for z.
uint32_t PackOffset(float dx, float dy, float dz) {
    auto field = [](float v, int bits) {
        int32_t q = int32_t(std::lround(v * 4.0f));
        // The mask keeps the low bits of the two's complement value, so a negative offset can't
        // spill into the neighbouring field: -4 in 11 bits is 0x7FC.
        return uint32_t(q) & ((1u << bits) - 1u);
    };
    return field(dx, 11) | field(dy, 11) << 11 | field(dz, 10) << 22;
}

Bytes MonsterMoveBytes(const MonsterMove& m) {
    Bytes b;
    U64(b, m.guid);
    for (float f : m.start) {
        F32(b, f);
    }
    U32(b, m.unknown);
    U8(b, m.kind);
    // Kind 1 ends the message here, with no flags, duration or points.
    if (m.kind == 1) {
        return b;
    }
    // Kinds 2, 3 and 4 each insert their own data before the flags; another kind goes straight on
    // to them.
    if (m.kind == 2) {
        for (float f : m.point) {
            F32(b, f);
        }
    }
    if (m.kind == 3) {
        U64(b, m.target);
    }
    if (m.kind == 4) {
        F32(b, m.angle);
    }
    U32(b, m.flags);
    U32(b, m.duration);
    uint32_t n = uint32_t(m.points.size() / 3);
    // The override changes only the announced count; what follows still depends on the real number
    // of points.
    U32(b, m.countOverride >= 0 ? uint32_t(m.countOverride) : n);
    // Must come before the last point is looked up, because n - 1 would wrap for an empty list.
    if (n == 0) {
        return b;
    }
    // With this flag the points go out in path order as full floats instead of packed offsets.
    if (m.flags & 0x200u) {
        for (float f : m.points) {
            F32(b, f);
        }
        return b;
    }
    // The last point goes first and in full, as the base for the offsets of the others.
    const float* dest = &m.points[3 * (n - 1)];
    F32(b, dest[0]);
    F32(b, dest[1]);
    F32(b, dest[2]);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const float* p = &m.points[3 * i];
        // Offsets run from the point to the destination, so a reader subtracts them. For x values
        // 0, 4 and 10 the message holds 10, then offsets 10 and 6, stored as 40 and 24. A single
        // point leaves no offsets.
        U32(b, PackOffset(dest[0] - p[0], dest[1] - p[1], dest[2] - p[2]));
    }
    return b;
}

}  // namespace objwrite
