// Fuzzes the game objects: the input shapes the key-frame and path tables
// and the records of one game object of every type, then drives them with
// the four game-object messages (477, 530, 179, 531), value changes through
// update messages, movement passes, boarding and leaving transports,
// one-shot and state animation events and the use rules.

#include <cstdint>
#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "FuzzWorld.h"

namespace {

constexpr uint64_t kPlayer = 0x11;
constexpr uint32_t kEntryBase = 9000;
constexpr uint32_t kObjects = 24;  // types 0 to 21 and two unknown ones

// Pick and the message builders reduce an input byte modulo kObjects before calling this, so 0 to
// 23 map to the 24 objects the entry point creates.
uint64_t ObjectGuid(uint32_t i) { return 0xF110000000001000ull + i; }

using fuzzobjects::Reader;

void Put32(std::vector<uint8_t>& b, uint32_t v) { fuzzobjects::PutU32(b, v); }
void PutF(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}

// A table image of rows of 4-byte columns and an empty string block.
template <class T>
void LoadTable(ZynClientDB<T>& table, const std::vector<uint32_t>& words, uint32_t rows, uint32_t columns) {
    // The tables are globals, so without this the rows of an earlier input would still be there
    // when rows is 0 and nothing is loaded.
    table.Free();
    if (rows == 0) {
        return;
    }
    // The header is five words: magic, row count, column count, row size in bytes and string block
    // size. The words vector must hold exactly rows * columns values. Two path nodes of 9 columns
    // give 20 + 72 + 1 = 93 bytes.
    std::vector<uint8_t> image;
    Put32(image, DB_TABLE_MAGIC);
    Put32(image, rows);
    Put32(image, columns);
    Put32(image, columns * 4);
    Put32(image, 1);
    for (uint32_t w : words) {
        Put32(image, w);
    }
    image.push_back(0);
    char error[DB_ERROR_SIZE];
    table.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error);
}

// Keeps the bit pattern instead of converting the number, because float columns and fields travel
// as plain 32-bit words.
uint32_t FloatWord(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// A create block of a game object with its type, entry, flags and state.
void CreateGameObject(std::vector<uint8_t>& b, uint64_t guid, uint32_t type, uint32_t entry, uint32_t flags,
                      uint32_t state, float x, float y, float facing) {
    // A block starts with its kind (2 creates an object), then the GUID with its low byte first
    // and the object type. Update puts the message header in front, so several blocks can be
    // appended to one buffer.
    b.push_back(2);
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(guid >> (8 * i)));
    }
    b.push_back(ID_GAMEOBJECT);
    Put32(b, 0);
    Put32(b, 0);
    PutF(b, x);
    PutF(b, y);
    PutF(b, 0.0f);
    PutF(b, facing);
    for (int i = 0; i < 6; ++i) {
        PutF(b, 2.0f);
    }
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    for (int i = 0; i < 8; ++i) {
        b.push_back(0);
    }
    // These are the indices of the fields sent below, and their bits make the mask 0x10189F.
    // Values carry no index of their own, so they must be written in ascending order of the bits;
    // a new field needs its index here and its Put32 at the matching place. The highest index is
    // 20, so one mask word is enough.
    const uint32_t words[] = {0, 1, 2, 3, 4, 6 + 1, 6 + 5, 6 + 6, 6 + 14};
    uint32_t mask = 0;
    for (uint32_t w : words) {
        mask |= 1u << w;
    }
    b.push_back(1);
    Put32(b, mask);
    Put32(b, uint32_t(guid));
    Put32(b, uint32_t(guid >> 32));
    Put32(b, ObjectTypeMask(ID_GAMEOBJECT));
    Put32(b, entry);
    Put32(b, FloatWord(1.0f));
    Put32(b, flags);
    Put32(b, FloatWord(1.0f));  // rotation w
    Put32(b, state);
    Put32(b, type);
}

// Here blocks must equal the number of blocks in body, since the handler learns the count only
// from this header. The message buffer is local and is gone once the call returns.
void Update(const std::vector<uint8_t>& body, uint32_t blocks) {
    std::vector<uint8_t> m;
    Put32(m, blocks);
    m.push_back(0);
    m.insert(m.end(), body.begin(), body.end());
    CDataStore msg(m.data(), uint32_t(m.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &msg);
}

void Tables(Reader& r) {
    std::vector<uint32_t> nodes;
    uint32_t nodeCount = r.U8() % 32;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        uint8_t b = r.U8();
        // One byte picks several columns: 0x0B gives path 41, 4 in the fourth column and 2 in the
        // eighth. The braced list is evaluated left to right, so the later bytes are taken from
        // the input in column order.
        nodes.insert(nodes.end(), {i + 1, 40u + (b & 1), i, 3u + ((b >> 1) & 1), FloatWord(float(r.U8() % 8) * 4.0f),
                                   FloatWord(float(r.U8() % 8) * 4.0f), FloatWord(0.0f), uint32_t(b >> 2) & 3,
                                   uint32_t(r.U8() % 6)});
    }
    LoadTable(g_taxiPathNodeDB, nodes, nodeCount, 9);
    std::vector<uint32_t> keys;
    uint32_t keyCount = r.U8() % 6;
    for (uint32_t i = 0; i < keyCount; ++i) {
        // Key times run from 0 to 10200 in steps of 40. They are not sorted and may repeat. All
        // keys carry the entry of the transport type, which is the entry the entry point gives to
        // the object of that type.
        uint32_t time = uint32_t(r.U8()) * 40;
        keys.insert(keys.end(), {i + 1, kEntryBase + GAMEOBJECT_TYPE_TRANSPORT, time, FloatWord(float(r.U8() % 16)),
                                 FloatWord(0.0f), FloatWord(float(r.U8() % 16))});
    }
    LoadTable(g_transportAnimationDB, keys, keyCount, 6);
}

// Each record is stored under kEntryBase plus its type, so objects of types 0 to 21 find a record
// of their own type.
void Records(Reader& r) {
    for (uint32_t type = 0; type < kObjects; ++type) {
        std::vector<uint8_t> b;
        Put32(b, type);
        Put32(b, 0);
        for (int i = 0; i < 4; ++i) {
            b.insert(b.end(), {'G', 'o', 0});
        }
        for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
            uint8_t v = r.U8();
            // Bytes from 0xF0 up become values near the top of the range, -16 to -1 when read as
            // signed; the others give 0 to 47. That range includes 40 and 41, the path numbers
            // used in Tables, so a record can name a path that has nodes.
            Put32(b, v >= 0xF0 ? 0xFFFFFF00u | v : uint32_t(v % 48));
        }
        CDataStore store(b.data(), uint32_t(b.size()));
        GameObjectStats_C rec;
        rec.Unpack(store);
        g_gameObjectDBCache.AddItem(std::move(rec), int32_t(kEntryBase + type));
    }
}

// The result can be null, so the cases in Act test it before use.
CGGameObject_C* Pick(Reader& r) { return GameObjectPtr(ObjectGuid(r.U8() % kObjects)); }

void Message(Reader& r) {
    static int (*const handlers[4])(void*, uint32_t, uint32_t, CDataStore*) = {PageTextHandler, SpawnAnimHandler,
                                                                               CustomAnimHandler, DespawnAnimHandler};
    uint8_t which = r.U8();
    uint8_t pick = r.U8();
    // Most picks name one of the created objects, 0xF0 names the player, which is not a game
    // object, and higher values give a GUID that none of the created objects has.
    uint64_t guid = pick < 0xF0 ? ObjectGuid(pick % kObjects) : (pick == 0xF0 ? kPlayer : 0x1234);
    std::vector<uint8_t> b;
    for (int i = 0; i < 8; ++i) {
        b.push_back(uint8_t(guid >> (8 * i)));
    }
    Put32(b, r.U8() % 6);
    // The full body is 12 bytes, and 0 to 12 of them are cut off, so the handlers also meet empty
    // and short messages. The modulo must not exceed 13, or the subtraction could wrap.
    b.resize(b.size() - r.U8() % 13);
    CDataStore msg(b.data(), uint32_t(b.size()));
    handlers[which % 4](nullptr, 0, 0, &msg);
}

// Every step takes one byte for the object and one for the action, then whatever the action reads.
// Taking the object first keeps the input layout the same for all actions, even those that ignore
// it.
void Act(Reader& r, CGPlayer_C* player) {
    CGGameObject_C* o = Pick(r);
    uint8_t what = r.U8();
    switch (what % 13) {
        case 0: {
            std::vector<uint8_t> b;
            b.push_back(0);
            uint64_t guid = ObjectGuid(r.U8() % kObjects);
            for (int i = 0; i < 8; ++i) {
                b.push_back(uint8_t(guid >> (8 * i)));
            }
            // Words 6 to 21 leave out the GUID, type mask and entry in the words below, and still
            // fit the single mask word written next.
            uint32_t word = 6 + r.U8() % 16;
            b.push_back(1);
            Put32(b, 1u << word);
            // Three quarters of the selector bytes give a small value of 0 to 3, where states and
            // flags are likely to matter; the rest give any 32-bit value.
            Put32(b, r.U8() % 4 == 0 ? r.U32() : r.U8() % 4);
            Update(b, 1);
            break;
        }
        case 1: MovementMoveTransports(r.U32(), float(r.U8()) / 16.0f); break;
        case 2:
            if (player != nullptr) {
                // When the pick is null, the player is put on a transport GUID that has no object
                // behind it.
                player->m_move.ForceSetTransport(o != nullptr ? o->GetGUID() : 0x1234);
            }
            break;
        case 3:
            if (player != nullptr) {
                player->m_move.SetTransport(0);
            }
            break;
        case 4:
            if (o != nullptr) {
                o->CanChangeCursor();
                o->OnRightClick();
                o->IsSolidSelectable();
            }
            break;
        case 5:
            if (o != nullptr) {
                o->m_baseObj->HandleAnimFinished();
            }
            break;
        case 6:
            if (o != nullptr) {
                // Only objects whose type part derives from the animated class have these members;
                // for others the cast gives null and the step does nothing.
                if (auto* a = dynamic_cast<CGGameObject_C_TypeAnimated*>(o->m_baseObj)) {
                    // Sixteen presence bits go with an index of 0 to 15, so the requested
                    // animation may be marked present or absent.
                    a->m_animPresent = r.U8() | (uint32_t(r.U8()) << 8);
                    a->ActivateOneShotAnim(r.U8() % 16);
                }
            }
            break;
        case 7:
            if (o != nullptr) {
                o->m_baseObj->ModelChanged();
                o->m_baseObj->ModelJustLoaded();
            }
            break;
        case 8:
            if (o != nullptr) {
                o->StartInteraction();
                o->CloseInteraction();
            }
            break;
        case 9: {
            std::vector<uint8_t> b;
            // Both kinds share one layout: a GUID count of 1, then the full GUID.
            b.push_back(r.U8() % 2 ? 3 : 4);  // out of range or back near
            Put32(b, 1);
            uint64_t guid = ObjectGuid(r.U8() % kObjects);
            for (int i = 0; i < 8; ++i) {
                b.push_back(uint8_t(guid >> (8 * i)));
            }
            Update(b, 1);
            break;
        }
        case 10:
            if (player != nullptr) {
                // Sets the position directly, with no movement message. The range of 0 to 31 is
                // the square in which the objects are created, so the player can end up near or
                // far from them.
                player->m_move.m_position = NVeltrax::C3Vector(float(r.U8() % 32), float(r.U8() % 32), 0.0f);
            }
            break;
        case 11:
            if (player != nullptr) {
                // A received record that may name a transport and a place in its frame.
                CMovementStatus s;
                s.time = r.U32();
                s.flags = MOVEFLAG_ONTRANSPORT;
                s.transport = o != nullptr ? o->GetGUID() : 0;
                // The raw bits may form a NaN, an infinity or a huge number, so the
                // transport-relative position is not limited to sensible coordinates.
                uint32_t x = r.U32();
                std::memcpy(&s.transportPosition.x, &x, 4);
                s.transportFacing = float(r.U8()) / 10.0f;
                s.position = NVeltrax::C3Vector(float(r.U8()), 0.0f, 0.0f);
                player->m_move.UpdateStatus(s.time, s);
            }
            break;
        default: Message(r); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    Tables(r);
    // The cache is global, so records from before this run are dropped first. Tables and Records
    // must both run before the create blocks are sent, as those objects refer to their entries.
    g_gameObjectDBCache.Clear();
    Records(r);
    {
        // The inner scope ends the world before the cache is cleared below, so the records outlive
        // the objects that use them.
        fuzzobjects::World world;
        CGGameObject_C::Initialize();
        ClntObjMgrSetMapID(3);
        std::vector<uint8_t> b;
        for (uint32_t i = 0; i < kObjects; ++i) {
            // Objects 22 and 23 get the types 52 and 53 and share entry 9022, whose record says
            // type 22.
            uint32_t type = i < 22 ? i : 30 + i;
            uint8_t f = r.U8();
            // The byte f holds the flags in its low five bits and the state in the two above; the
            // top bit is dropped. 0xE5 gives flags 5 and state 3.
            CreateGameObject(b, ObjectGuid(i), type, kEntryBase + (i < 22 ? i : 22), f & 0x1F, (f >> 5) % 4,
                             float(r.U8() % 32), float(r.U8() % 32), float(r.U8()) / 40.0f);
        }
        Update(b, kObjects);
        // The pointer is kept for all steps; the update blocks built in Act name only game
        // objects, not the player.
        auto* player = static_cast<CGPlayer_C*>(ClntObjMgrObjectPtr(kPlayer, __FILE__, __LINE__));
        for (int steps = 0; !r.Empty() && steps < 256; ++steps) {
            Act(r, player);
        }
        CGGameObject_C::Shutdown();
    }
    g_gameObjectDBCache.Clear();
    return 0;
}
