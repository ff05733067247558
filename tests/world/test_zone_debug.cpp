// Zone debugging: the grid the world server's zone map fills run by run,
// never past its end, and the cell of a position, kept on the grid off the
// map.

#include <gtest/gtest.h>

#include <vector>

#include "events/Events.h"
#include "net/NetClient.h"
#include "world/World.h"

namespace {

struct ZoneRun {
    uint8_t value;
    uint32_t count;
};

// Message 11's body (after its id) from runs, with `extra` bytes after.
std::vector<uint8_t> ZoneMap(const std::vector<ZoneRun>& runs, uint32_t extra = 0) {
    std::vector<uint8_t> bytes;
    for (const ZoneRun& r : runs) {
        bytes.push_back(r.value);
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(uint8_t(r.count >> (8 * i)));
        }
    }
    bytes.insert(bytes.end(), extra, uint8_t(0x77));
    return bytes;
}

void Deliver(const std::vector<uint8_t>& bytes) {
    CDataStore msg(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(ReceiveZoneMap(nullptr, 11, 0, &msg), 1);
    EXPECT_EQ(msg.Remaining(), 0u);  // read to its end, whatever it held
}

// The world position at the centre of cell (row, column).
float CellCentre(uint32_t cell) { return (float(cell) * 4800.0f + 2400.0f - 614400.0f) / 36.0f; }

// The client services the module registers its message with.
class ZoneDebug : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ConsoleCommandInitialize();
        static NETIMPORTS s_imports = {};
        NetSetImports(&s_imports);
        ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
    }
    static void TearDownTestSuite() {
        ClientServices_Destroy();
        NetSetImports(nullptr);
        CVar::Destroy();
        ConsoleCommandDestroy();
        QRegDestroy();
    }
};

}  // namespace

TEST_F(ZoneDebug, RunsFillTheGridInRowOrderAndNeverPastItsEnd) {
    ZoneDebugInitialize();
    struct Case {
        const char* name;
        std::vector<ZoneRun> runs;
        uint32_t extra;
        // (row, column, zone) after the message
        std::vector<std::vector<uint32_t>> cells;
    } cases[] = {
        {"one run", {{5, 65536}}, 0, {{0, 0, 5}, {255, 255, 5}, {128, 3, 5}}},
        {"empty runs skipped", {{9, 0}, {6, 256}, {7, 0}, {8, 65280}}, 0, {{0, 255, 6}, {1, 0, 8}}},
        {"a run across a row", {{1, 250}, {2, 10}, {3, 65276}}, 0, {{0, 249, 1}, {0, 250, 2}, {1, 3, 2}, {1, 4, 3}}},
        {"too many cells",
         {{4, 65530}, {11, 100}, {12, 4000000000u}},
         0,
         {{255, 249, 4}, {255, 250, 11}, {255, 255, 11}}},
        {"too few cells keep the rest", {{13, 10}}, 0, {{0, 9, 13}, {0, 10, 4}, {255, 255, 11}}},
        {"a pair cut short", {{14, 3}}, 3, {{0, 2, 14}, {0, 3, 13}}},
    };
    for (const Case& c : cases) {
        Deliver(ZoneMap(c.runs, c.extra));
        for (const std::vector<uint32_t>& cell : c.cells) {
            EXPECT_EQ(ZoneDebugZoneAt(CellCentre(cell[0]), CellCentre(cell[1])), cell[2])
                << c.name << " at " << cell[0] << ", " << cell[1];
        }
    }
    ZoneDebugDestroy();
}

TEST_F(ZoneDebug, CellsOfPositionsOnAndOffTheMap) {
    struct Case {
        float v;
        uint32_t cell;
    } cases[] = {{0.0f, 128}, {-17066.666f, 0}, {17066.0f, 255}, {-1e9f, 0},
                 {1e9f, 255}, {134.0f, 129},    {-0.01f, 127},   {NAN, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(ProxMapCellPos(c.v), c.cell) << c.v;
    }
    ZoneDebugInitialize();
    Deliver(ZoneMap({{1, 128 * 256}, {2, 128 * 256}}));  // the south half zone 1, the north zone 2
    DayNightGetInfo()->playerPos = C3Vector(-100.0f, 0.0f, 0.0f);
    EXPECT_TRUE(ZoneDebugIsInCurrentZone(-5000.0f, 3000.0f));
    EXPECT_FALSE(ZoneDebugIsInCurrentZone(100.0f, 0.0f));
    EXPECT_FALSE(ZoneDebugIsInCurrentZone(1e9f, 0.0f));  // off the map: the last row
    DayNightGetInfo()->playerPos = C3Vector();
    ZoneDebugDestroy();
}
