// The video hardware table, converted for the graphics layer's detection.

#include "app/Hardware.h"

#include "base/Quarn.h"
#include "db/ClientDB.h"

namespace {

// The first call of ClientVideoHardwareRows fills this array with one Convert per database record,
// and later calls hand out the same array. The rows point at override texts held by
// g_videoHardwareDB, so that table must stay loaded for as long as the rows are used.
TQFixedArray<GxVideoHardwareRow> s_rows;
// Set before the load, so an attempt that yields no rows is final too: later calls return false
// without trying again.
bool s_tried = false;

// A table row in the graphics layer's form; its texts stay in the table.
GxVideoHardwareRow Convert(const VideoHardwareRec& rec) {
    GxVideoHardwareRow row;
    row.m_ID = static_cast<uint32_t>(rec.m_ID);
    row.m_vendorID = static_cast<uint32_t>(rec.m_VendorID);
    row.m_deviceID = static_cast<uint32_t>(rec.m_DeviceID);
    row.m_farclipIdx = static_cast<uint32_t>(rec.m_FarClipLevel);
    row.m_terrainLODDistIdx = static_cast<uint32_t>(rec.m_LodDistLevel);
    row.m_terrainShadowLOD = static_cast<uint32_t>(rec.m_ShadowLevel);
    row.m_detailDoodadDensityIdx = static_cast<uint32_t>(rec.m_FrillDensityLevel);
    row.m_detailDoodadAlpha = static_cast<uint32_t>(rec.m_FullAlpha);
    row.m_animatingDoodadIdx = static_cast<uint32_t>(rec.m_DoodadAnimLevel);
    row.m_trilinear = static_cast<uint32_t>(rec.m_TriLinear);
    row.m_numLights = static_cast<uint32_t>(rec.m_MaxLights);
    // The two layers name some columns differently: specularity is filled from the pixel shader
    // column here, and the resolution index below from the display format.
    row.m_specularity = static_cast<uint32_t>(rec.m_PixelShaders);
    row.m_waterLODIdx = static_cast<uint32_t>(rec.m_WaterLodLevel);
    row.m_particleDensityIdx = static_cast<uint32_t>(rec.m_ParticleDensityLevel);
    row.m_unitDrawDistIdx = static_cast<uint32_t>(rec.m_UnitDrawDistLevel);
    row.m_smallCullDistIdx = static_cast<uint32_t>(rec.m_CullLevel);
    row.m_resolutionIdx = static_cast<uint32_t>(rec.m_DisplayFormat);
    row.m_baseMipLevel = static_cast<uint32_t>(rec.m_BaseMip);
    // A null text becomes "", so the row's override pointers are never null.
    row.m_oglOverrides = rec.m_Overrides0 != nullptr ? rec.m_Overrides0 : "";
    row.m_d3dOverrides = rec.m_Overrides1 != nullptr ? rec.m_Overrides1 : "";
    return row;
}

}  // namespace

/// Loads the table once (unless it is loaded already) and hands out its
/// rows; false when it holds none.
bool ClientVideoHardwareRows(const GxVideoHardwareRow** rows, uint32_t* count) {
    if (!s_tried) {
        s_tried = true;
        if (!g_videoHardwareDB.IsLoaded()) {
            g_videoHardwareDB.Load();
        }
        // Asked again because Load can leave the table unloaded, which counts as zero rows.
        const int32_t n = g_videoHardwareDB.IsLoaded() ? g_videoHardwareDB.GetNumRecords() : 0;
        // A negative count must not reach the cast, where -1 would become 4294967295.
        s_rows.SetCount(n > 0 ? static_cast<uint32_t>(n) : 0u);
        for (int32_t i = 0; i < n; ++i) {
            // Fetched by position, not by ID, so the rows keep the table's order.
            s_rows[static_cast<uint32_t>(i)] = Convert(*g_videoHardwareDB.GetRecordByIndex(i));
        }
    }
    *rows = s_rows.Count() != 0 ? s_rows.Ptr() : nullptr;
    *count = s_rows.Count();
    return s_rows.Count() != 0;
}
