// The video hardware rows the shell hands to the graphics layer's hardware
// detection: every column of the table lands in its field of the row.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Hardware.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"

namespace {

constexpr uint32_t kColumns = 19;

// A VideoHardware.dbc image of rows of 17 numbers and two string offsets.
std::vector<uint8_t> TableImage(const std::vector<std::vector<uint32_t>>& rows, const std::string& strings) {
    std::vector<uint8_t> image(20 + rows.size() * kColumns * 4 + strings.size());
    QStoreU32(image.data(), 0x4342445Au);  // "ZDBC"
    QStoreU32(image.data() + 4, static_cast<uint32_t>(rows.size()));
    QStoreU32(image.data() + 8, kColumns);
    QStoreU32(image.data() + 12, kColumns * 4);
    QStoreU32(image.data() + 16, static_cast<uint32_t>(strings.size()));
    uint8_t* at = image.data() + 20;
    for (const std::vector<uint32_t>& row : rows) {
        for (uint32_t column = 0; column < kColumns; ++column) {
            QStoreU32(at, row[column]);
            at += 4;
        }
    }
    std::copy(strings.begin(), strings.end(), at);
    return image;
}

TEST(VideoHardwareRows, EveryColumnReachesItsField) {
    // Offsets 1 and 9 into the string block; 0 is the empty text.
    const std::string strings(
        "\0"
        "0,1;2,3\0"
        "5 7\0",
        13);
    std::vector<std::vector<uint32_t>> rows = {
        {0x10DE, 0x0322, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 1, 0},
        {0xFFFF, 2, 3, 2, 1, 0, 1, 1, 1, 8, 1, 1, 3, 3, 3, 0xFFFFFFFFu, 0, 0, 9},
    };
    std::vector<uint8_t> image = TableImage(rows, strings);
    // The rows (and the table they come from) live until the process ends:
    // a repeated run finds this image's rows loaded already.
    if (!g_videoHardwareDB.IsLoaded()) {
        char error[DB_ERROR_SIZE] = "";
        ASSERT_EQ(
            g_videoHardwareDB.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
            DBLOAD_LOADED)
            << error;
    }

    const GxVideoHardwareRow* out = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(ClientVideoHardwareRows(&out, &count));
    ASSERT_EQ(count, 2u);
    for (uint32_t r = 0; r < count; ++r) {
        SCOPED_TRACE(r);
        const GxVideoHardwareRow& row = out[r];
        const std::vector<uint32_t>& in = rows[r];
        EXPECT_EQ(row.m_ID, r);  // ids are row numbers
        const uint32_t fields[17] = {row.m_vendorID,           row.m_deviceID,           row.m_farclipIdx,
                                     row.m_terrainLODDistIdx,  row.m_terrainShadowLOD,   row.m_detailDoodadDensityIdx,
                                     row.m_detailDoodadAlpha,  row.m_animatingDoodadIdx, row.m_trilinear,
                                     row.m_numLights,          row.m_specularity,        row.m_waterLODIdx,
                                     row.m_particleDensityIdx, row.m_unitDrawDistIdx,    row.m_smallCullDistIdx,
                                     row.m_resolutionIdx,      row.m_baseMipLevel};
        for (uint32_t column = 0; column < 17; ++column) {
            EXPECT_EQ(fields[column], in[column]) << "column " << column;
        }
    }
    EXPECT_STREQ(out[0].m_oglOverrides, "0,1;2,3");
    EXPECT_STREQ(out[0].m_d3dOverrides, "");
    EXPECT_STREQ(out[1].m_oglOverrides, "");
    EXPECT_STREQ(out[1].m_d3dOverrides, "5 7");

    // A later call hands out the same rows without loading again.
    const GxVideoHardwareRow* again = nullptr;
    uint32_t againCount = 0;
    EXPECT_TRUE(ClientVideoHardwareRows(&again, &againCount));
    EXPECT_EQ(again, out);
    EXPECT_EQ(againCount, 2u);
}

}  // namespace
