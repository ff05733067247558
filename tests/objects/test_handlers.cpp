// Field-change handlers and lifetime rules over messages made by the object
// message writer: call order by priority and kind, handlers that unset
// themselves or clear their object's handlers while called, an out-of-range
// asked for by a handler, a create block for an object that exists (a full
// update), the oldest waiting object of a type freed for a new one, and the
// byte order of GUID and two-short fields.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"

namespace {

using objwrite::Field;

constexpr uint64_t kWolf = 0xF130000000000101ull;
constexpr uint64_t kOwl = 0xF130000000000202ull;

std::vector<std::string> s_log;

using objwrite::Base;

int Named(const char* name) {
    s_log.push_back(name);
    return 1;
}
int TypeLow1(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("type-low-1"); }
int TypeLow2(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("type-low-2"); }
int TypeHigh1(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("type-high-1"); }
int TypeHigh2(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("type-high-2"); }
int ObjLow(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("obj-low"); }
int Level(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("level"); }

int UnsetSelf(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    ClntObjMgrUnsetObjMirrorHandler(guid, ID_UNIT, 4 * UNIT_FIELD_HEALTH, UnsetSelf, nullptr);
    return Named("unset-self");
}

int ClearMine(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    ClearObjectMirrorHandlers(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__));
    return Named("clear");
}

int SendAway(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    ClntObjMgrObjectOutOfRange(guid);
    // The object stays until the pass is over.
    s_log.push_back(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) ? "still-here" : "gone");
    return 1;
}

class Handlers : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }
    void SetUp() override {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("handlers_move.txt");
        s_log.clear();
        objwrite::UpdateWriter w;
        w.Create(3, kWolf, objwrite::Movement{}, Base(kWolf, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_LEVEL", 3}}));
        w.Create(3, kOwl, objwrite::Movement{}, Base(kOwl, 9, {{"UNIT_FIELD_HEALTH", 50}}));
        Apply(w.Update());
    }
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }
    void Apply(const objwrite::Bytes& m) {
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // Field changes sent to one object, and the handler calls each must make.
    struct FieldCase {
        const char* what;
        std::vector<Field> fields;
        std::vector<std::string> calls;
    };
    void ExpectCalls(uint64_t guid, const std::vector<FieldCase>& cases) {
        for (const FieldCase& c : cases) {
            s_log.clear();
            objwrite::UpdateWriter w;
            w.Values(3, guid, c.fields);
            Apply(w.Update());
            EXPECT_EQ(s_log, c.calls) << c.what;
        }
    }
    void Health(uint64_t guid, uint32_t value, std::vector<Field> more = {}) {
        objwrite::UpdateWriter w;
        std::vector<Field> f = {{"UNIT_FIELD_HEALTH", value}};
        f.insert(f.end(), more.begin(), more.end());
        w.Values(3, guid, f);
        Apply(w.Update());
    }
    CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(guid, __FILE__, __LINE__)); }

    ClntObjMgr* m_mgr = nullptr;
};

TEST_F(Handlers, OrderByPriorityKindAndRegistration) {
    const uint32_t at = 4 * UNIT_FIELD_HEALTH;
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, at, 4, ObjLow, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, at, 4, TypeLow1, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, at, 4, TypeHigh1, nullptr, HANDLER_PRIORITY_HIGH);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, at, 4, TypeLow2, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, at, 4, TypeHigh2, nullptr, HANDLER_PRIORITY_HIGH);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    Health(kWolf, 90, {{"UNIT_FIELD_LEVEL", 4}});
    std::vector<std::string> want = {"type-high-2", "type-high-1", "type-low-1", "type-low-2", "obj-low", "level"};
    EXPECT_EQ(s_log, want);
    // The same values again: nothing changed, nothing is called.
    s_log.clear();
    Health(kWolf, 90, {{"UNIT_FIELD_LEVEL", 4}});
    EXPECT_TRUE(s_log.empty());
    // Type handlers reach the other creature; the wolf's own does not.
    Health(kOwl, 49);
    EXPECT_EQ(s_log, (std::vector<std::string>{"type-high-2", "type-high-1", "type-low-1", "type-low-2"}));
    for (auto h : {TypeLow1, TypeLow2, TypeHigh1, TypeHigh2}) {
        ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, at, h, nullptr);
    }
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
}

TEST_F(Handlers, UnsetAndClearWhileCalled) {
    const uint32_t at = 4 * UNIT_FIELD_HEALTH;
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, at, 4, UnsetSelf, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, at, 4, UnsetSelf, nullptr, HANDLER_PRIORITY_LOW);
    Health(kWolf, 80);
    Health(kWolf, 70);
    // Each call removed the first matching record: one call per update.
    EXPECT_EQ(s_log, (std::vector<std::string>{"unset-self", "unset-self"}));
    s_log.clear();
    Health(kWolf, 60);
    EXPECT_TRUE(s_log.empty());
    // A handler that clears its object's handlers (itself among them).
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, at, 4, ClearMine, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, at, 4, ObjLow, nullptr, HANDLER_PRIORITY_LOW);
    Health(kWolf, 50);
    EXPECT_EQ(s_log, (std::vector<std::string>{"clear"}));
    s_log.clear();
    Health(kWolf, 40);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(Handlers, OutOfRangeAskedDuringHandlersWaitsForThePassEnd) {
    ClntObjMgrSetObjMirrorHandler(kWolf, ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, SendAway, nullptr, HANDLER_PRIORITY_LOW);
    objwrite::UpdateWriter w;
    w.Values(3, kWolf, {{"UNIT_FIELD_HEALTH", 10}});
    w.Values(3, kOwl, {{"UNIT_FIELD_HEALTH", 11}});
    Apply(w.Update());
    EXPECT_EQ(s_log, (std::vector<std::string>{"still-here"}));
    EXPECT_EQ(Unit(kWolf), nullptr);
    EXPECT_TRUE(ClntObjMgrIsWaiting(kWolf));
    EXPECT_EQ(Unit(kOwl)->GetUnitField(UNIT_FIELD_HEALTH), 11u);
}

TEST_F(Handlers, CreateForAnExistingObjectIsAFullUpdate) {
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    // Level is absent from the new create block: it becomes 0 and is reported.
    objwrite::UpdateWriter w;
    objwrite::Movement m;
    m.x = 42.0f;
    w.Create(3, kWolf, m, Base(kWolf, 9, {{"UNIT_FIELD_HEALTH", 100}}));
    Apply(w.Update());
    EXPECT_EQ(s_log, (std::vector<std::string>{"level"}));
    EXPECT_EQ(Unit(kWolf)->GetUnitField(UNIT_FIELD_LEVEL), 0u);
    EXPECT_FLOAT_EQ(Unit(kWolf)->GetPosition().x, 42.0f);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
}

TEST_F(Handlers, OldestWaitingObjectOfItsTypeIsFreed) {
    const uint64_t rings[3] = {0x4000000000000011ull, 0x4000000000000012ull, 0x4000000000000013ull};
    objwrite::UpdateWriter w;
    for (uint64_t r : rings) {
        w.Create(1, r, objwrite::Movement{}, Base(r, 3));
    }
    Apply(w.Update());
    objwrite::UpdateWriter away;
    away.OutOfRange({rings[0], rings[1], rings[2]});
    Apply(away.Update());
    EXPECT_EQ(ClntObjMgrWaitingCount(), 3u);
    // A new creature frees no item; a new item frees the ring that left first.
    objwrite::UpdateWriter more;
    more.Create(3, 0xF130000000000303ull, objwrite::Movement{}, Base(0xF130000000000303ull, 9));
    Apply(more.Update());
    EXPECT_EQ(ClntObjMgrWaitingCount(), 3u);
    objwrite::UpdateWriter item;
    item.Create(1, 0x4000000000000014ull, objwrite::Movement{}, Base(0x4000000000000014ull, 3));
    Apply(item.Update());
    EXPECT_FALSE(ClntObjMgrIsWaiting(rings[0]));
    EXPECT_TRUE(ClntObjMgrIsWaiting(rings[1]));
    EXPECT_TRUE(ClntObjMgrIsWaiting(rings[2]));
}

TEST_F(Handlers, FieldWordsKeepTheirBytes) {
    objwrite::UpdateWriter w;
    w.Values(3, kWolf,
             {{"UNIT_FIELD_TARGET", 0x04030201, 0},
              {"UNIT_FIELD_TARGET", 0x08070605, 1},
              {"UNIT_TRAINING_POINTS", 0x04030201},
              {"UNIT_FIELD_BYTES_0", 0x04030201}});
    Apply(w.Update());
    CGUnit_C* wolf = Unit(kWolf);
    EXPECT_EQ(wolf->GetUnitGUID(UNIT_FIELD_TARGET), 0x0807060504030201ull);
    uint16_t shorts[2];
    std::memcpy(shorts, &wolf->m_unit[UNIT_TRAINING_POINTS], 4);
    EXPECT_EQ(shorts[0], 0x0201);
    EXPECT_EQ(shorts[1], 0x0403);
    EXPECT_EQ(FieldByte(wolf->m_unit, UNIT_FIELD_BYTES_0, 0), 0x01);
    EXPECT_EQ(FieldByte(wolf->m_unit, UNIT_FIELD_BYTES_0, 3), 0x04);
}

int Target(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("target"); }

// A range of two words is called once, at the first of its words the mask
// names and only when its bytes changed; a word past it calls nothing.
TEST_F(Handlers, TwoWordRangeCalledOnceForAnyOfItsWords) {
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_TARGET, 8, Target, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    ExpectCalls(
        kWolf,
        {
            {"low word", {{"UNIT_FIELD_TARGET", 7, 0}}, {"target"}},
            {"high word", {{"UNIT_FIELD_TARGET", 9, 1}}, {"target"}},
            {"both words", {{"UNIT_FIELD_TARGET", 8, 0}, {"UNIT_FIELD_TARGET", 10, 1}}, {"target"}},
            {"same values", {{"UNIT_FIELD_TARGET", 8, 0}, {"UNIT_FIELD_TARGET", 10, 1}}, {}},
            {"with a later range", {{"UNIT_FIELD_TARGET", 11, 1}, {"UNIT_FIELD_LEVEL", 40}}, {"target", "level"}},
            {"a word past the range", {{"UNIT_FIELD_HEALTH", 70}}, {}},
        });
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_TARGET, Target, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
}

int Flags(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("flags"); }
int Charm(uint64_t, uint32_t, uint32_t, const void*, void*) { return Named("charm"); }

// Unsets itself and the flags handler, and registers one on a word still
// ahead (level) and one on a word already passed (charm).
int Rearrange(uint64_t, uint32_t, uint32_t, const void*, void*) {
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, Rearrange, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, Flags, nullptr);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_CHARM, 8, Charm, nullptr, HANDLER_PRIORITY_LOW);
    return Named("rearrange");
}

// A handler that changes the type registrations while it is called: the
// record it unsets is not called, the one it adds ahead is, the one it adds
// behind waits for the next values part. An object with type handlers
// alone and one with a handler of its own are walked alike.
TEST_F(Handlers, RegistrationsChangedWhileCalled) {
    struct Case {
        const char* what;
        bool ownHandler;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"type handlers alone", false, {"rearrange", "level"}},
        {"with a handler of its own", true, {"rearrange", "obj-low", "level"}},
    };
    uint32_t round = 0;
    for (const Case& c : cases) {
        ++round;
        ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, Rearrange, nullptr, HANDLER_PRIORITY_LOW);
        ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, Flags, nullptr, HANDLER_PRIORITY_LOW);
        if (c.ownHandler) {
            ClntObjMgrSetObjMirrorHandler(kOwl, ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, ObjLow, nullptr,
                                          HANDLER_PRIORITY_LOW);
        }
        s_log.clear();
        Health(kOwl, 20 + round,
               {{"UNIT_FIELD_CHARM", round, 0}, {"UNIT_FIELD_LEVEL", 30 + round}, {"UNIT_FIELD_FLAGS", round}});
        EXPECT_EQ(s_log, c.calls) << c.what;
        // Next time the charm handler saw its range saved and is called.
        s_log.clear();
        objwrite::UpdateWriter w;
        w.Values(3, kOwl, {{"UNIT_FIELD_CHARM", 10 + round, 0}});
        Apply(w.Update());
        EXPECT_EQ(s_log, (std::vector<std::string>{"charm"})) << c.what;
        ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
        ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_CHARM, Charm, nullptr);
        if (c.ownHandler) {
            ClntObjMgrUnsetObjMirrorHandler(kOwl, ID_UNIT, 4 * UNIT_FIELD_HEALTH, ObjLow, nullptr);
        }
    }
}

// Unsets both registrations of the level handler.
int UnsetLevelTwice(uint64_t, uint32_t, uint32_t, const void*, void*) {
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, Level, nullptr);
    return Named("unset-level");
}

// Two unsets of the same handler and parameter remove its two records, also
// while the walk holds the first one for its call.
TEST_F(Handlers, SecondUnsetWhileCalledRemovesTheSecondRecord) {
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, UnsetLevelTwice, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_LEVEL, 4, Level, nullptr, HANDLER_PRIORITY_LOW);
    Health(kOwl, 21, {{"UNIT_FIELD_LEVEL", 9}});
    EXPECT_EQ(s_log, (std::vector<std::string>{"unset-level"}));
    s_log.clear();
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, UnsetLevelTwice, nullptr);
    Health(kOwl, 22, {{"UNIT_FIELD_LEVEL", 10}});
    EXPECT_TRUE(s_log.empty());
}

// Logs its name (the parameter) and the previous value it was given.
int Previous(uint64_t, uint32_t, uint32_t, const void* saved, void* param) {
    uint32_t before;
    std::memcpy(&before, saved, 4);
    return Named((std::string(static_cast<const char*>(param)) + " " + std::to_string(before)).c_str());
}

// Type handlers alone: only the watched words the mask names are compared,
// wherever they lie in the mask, and only the changed ones are called, in
// word order, with their previous values.
TEST_F(Handlers, TypeHandlersSeeTheMasksWatchedWordsAlone) {
    static char health[] = "health", flags[] = "flags", dynamic[] = "dynamic";
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_DYNAMIC_FLAGS, 4, Previous, dynamic, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, 4, Previous, flags, HANDLER_PRIORITY_LOW);
    ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, Previous, health, HANDLER_PRIORITY_LOW);
    ExpectCalls(
        kOwl,
        {
            {"first and last mask word, an unwatched word between",
             {{"UNIT_FIELD_HEALTH", 40}, {"UNIT_FIELD_POWER1", 7}, {"UNIT_DYNAMIC_FLAGS", 3}},
             {"health 50", "dynamic 0"}},
            {"unwatched words alone", {{"UNIT_FIELD_POWER1", 8}, {"UNIT_FIELD_STAT0", 9}}, {}},
            {"a watched word given its own value", {{"UNIT_FIELD_FLAGS", 0}, {"UNIT_DYNAMIC_FLAGS", 4}}, {"dynamic 3"}},
            {"every watched word",
             {{"UNIT_DYNAMIC_FLAGS", 5}, {"UNIT_FIELD_FLAGS", 6}, {"UNIT_FIELD_HEALTH", 41}},
             {"health 40", "flags 0", "dynamic 4"}},
        });
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_DYNAMIC_FLAGS, Previous, dynamic);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_FLAGS, Previous, flags);
    ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, Previous, health);
}

// More type handlers on one word than a walk keeps at hand: every one is
// called, in registration order.
TEST_F(Handlers, ManyTypeHandlersOnOneWord) {
    static char names[40][4];
    for (uint32_t i = 0; i < 40; ++i) {
        std::snprintf(names[i], sizeof names[i], "%u", i);
        ClntObjMgrSetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, 4, Previous, names[i], HANDLER_PRIORITY_LOW);
    }
    Health(kOwl, 44);
    std::vector<std::string> want;
    for (uint32_t i = 0; i < 40; ++i) {
        want.push_back(std::to_string(i) + " 50");
    }
    EXPECT_EQ(s_log, want);
    for (uint32_t i = 0; i < 40; ++i) {
        ClntObjMgrUnsetTypeMirrorHandler(ID_UNIT, 4 * UNIT_FIELD_HEALTH, Previous, names[i]);
    }
}

// A callback that sends the object after it out of range: the walk goes on
// from the visible list, never from the waiting one.
TEST_F(Handlers, TheVisibleWalkTakesTheNextObjectAfterTheCallback) {
    static std::vector<uint64_t> seen;
    seen.clear();
    EXPECT_EQ(ClntObjMgrEnumVisibleObjects(
                  [](uint64_t g, void*) {
                      seen.push_back(g);
                      if (g == kWolf) {
                          ClntObjMgrObjectOutOfRange(kOwl);
                      }
                      return 1;
                  },
                  nullptr),
              1);
    EXPECT_EQ(seen, (std::vector<uint64_t>{kWolf}));
}

// The walk by pointers goes on as the walk by GUID does when the callback
// on the first object changes the visible list: it never steps from an
// object taken off the list, sent to the waiting list or destroyed.
TEST_F(Handlers, ThePointerWalkFollowsAChangeOfTheVisibleList) {
    struct Case {
        const char* what;
        void (*change)();
        std::vector<uint64_t> seen;
    };
    static void (*s_change)() = nullptr;
    const Case cases[] = {
        {"nothing changes", [] {}, {kWolf, kOwl}},
        {"the called object hidden", [] { ClntObjMgrHideObject(kWolf); }, {kWolf, kOwl}},
        {"the following object hidden", [] { ClntObjMgrHideObject(kOwl); }, {kWolf}},
        {"the called object sent out of range", [] { ClntObjMgrObjectOutOfRange(kWolf); }, {kWolf, kOwl}},
        {"the called object destroyed",
         [] {
             uint8_t body[8];
             for (int b = 0; b < 8; ++b) {
                 body[b] = uint8_t(kWolf >> (8 * b));
             }
             CDataStore msg(body, sizeof body);
             OnObjectDestroy(nullptr, 0, 1000, &msg);
         },
         {kWolf, kOwl}},
        {"the called object shown again at the end",
         [] {
             ClntObjMgrHideObject(kWolf);
             ClntObjMgrShowObject(kWolf);
         },
         {kWolf}},
    };
    static std::vector<uint64_t> seen;
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        s_change = c.change;
        seen.clear();
        EXPECT_EQ(ClntObjMgrEnumVisibleObjectPtrs(
                      [](CGObject_C* object, void*) {
                          seen.push_back(object->GetGUID());
                          if (seen.size() == 1) {
                              s_change();
                          }
                          return 1;
                      },
                      nullptr),
                  1)
            << c.what;
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

TEST_F(Handlers, VisibleListAndObjUsage) {
    static std::vector<uint64_t> seen;
    seen.clear();
    auto collect = [](uint64_t guid, void*) {
        seen.push_back(guid);
        return 1;
    };
    EXPECT_EQ(ClntObjMgrEnumVisibleObjects(collect, nullptr), 1);
    EXPECT_EQ(seen, (std::vector<uint64_t>{kWolf, kOwl}));
    ClntObjMgrHideObject(kWolf);
    ClntObjMgrHideObject(kWolf);  // not shown: nothing changes
    ClntObjMgrShowObject(kOwl);   // shown already: stays once
    seen.clear();
    ClntObjMgrEnumVisibleObjects(collect, nullptr);
    EXPECT_EQ(seen, (std::vector<uint64_t>{kOwl}));
    seen.clear();
    EXPECT_EQ(ClntObjMgrEnumVisibleObjects(
                  [](uint64_t g, void*) {
                      seen.push_back(g);
                      return 0;
                  },
                  nullptr),
              0);
    EXPECT_EQ(seen.size(), 1u);
    static std::vector<std::string> lines;
    lines.clear();
    ConsoleSetOutput([](const char* text, COLOR_T) { lines.push_back(text); });
    ConsoleCommandInitialize();
    ClntObjMgrInitializeShared();  // registers "ObjUsage" on the console
    ConsoleCommandExecute("ObjUsage", 0);
    ConsoleCommandDestroy();
    ConsoleSetOutput(nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Object manager list status:");
    EXPECT_EQ(lines[1], "    Active objects:              2 objects (1 visible)");
    EXPECT_EQ(lines[2], "    Objects waiting to be freed: 0 objects");
    // Shown again, an object goes to the end; one still shown keeps its place.
    ClntObjMgrShowObject(kWolf);
    ClntObjMgrShowObject(kOwl);
    seen.clear();
    ClntObjMgrEnumVisibleObjects(collect, nullptr);
    EXPECT_EQ(seen, (std::vector<uint64_t>{kOwl, kWolf}));
}

}  // namespace
