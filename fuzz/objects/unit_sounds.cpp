// Fuzzes what the unit and sound code read from data files: the rows of
// the sound lookup tables (materials, weapon impacts and swings, sheaths,
// terrain types and their sounds, footsteps, death thuds, item classes)
// built into the combat, footstep and death-thud tables, and the animation
// event names of models, handed to a creature and to a doodad.
//
// Input: a name length byte and the event name, then blocks of a table
// byte, a row-count byte and the rows' column values (4 bytes each; text
// columns stay empty); the bytes left over choose the plays' arguments.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/NetClient.h"
#include "FuzzWorld.h"
#include "db/ClientDB.h"
#include "map/MapDefs.h"
#include "sound/SoundInternal.h"
#include "tools/dbc/DBCImage.h"
#include "world/World.h"

namespace {

// A cursor that gives zeros once the bytes are used up, so a short input still fills whole rows
// and supplies each argument after them.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
    uint32_t U32() {
        // Puts the lowest byte first: 01 02 00 00 gives 513. If the input ends midway, the missing
        // high bytes are zero.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32_t(Byte()) << (8 * i);
        }
        return v;
    }
};

// Builds a table image in memory by walking the table's own column description, so one function
// serves every record type, and loads it through the normal reader.
template <class T>
void LoadRows(ZynClientDB<T>& table, Reader& in, uint32_t rows) {
    const ClientDBDesc& desc = ClientDBGetDesc(T::kTable);
    DBCImageBuilder builder(desc);
    for (uint32_t r = 0; r < rows; ++r) {
        builder.BeginRow();
        uint32_t column = 1;
        // A run is a stretch of columns of one kind. Text takes nothing from the input, a byte
        // column takes one byte and the others four.
        for (uint32_t run = 0; run < desc.numRuns; ++run) {
            for (uint32_t k = 0; k < desc.runs[run].count; ++k) {
                const DBCOLKIND kind = desc.runs[run].kind;
                if (kind == DBCOL_STRING || kind == DBCOL_LOCSTR) {
                    builder.SetString(column, "");
                } else if (kind == DBCOL_BYTE) {
                    builder.SetByte(column, in.Byte());
                } else {
                    builder.SetU32(column, in.U32());
                }
                // Moves on by the number of file columns the kind occupies, which need not be one,
                // so later fields keep their right place.
                column += DBColFileColumns(kind);
            }
        }
    }
    // Drops rows from an earlier block for the same table, so the last block wins; a block with no
    // rows just leaves the table empty.
    table.Free();
    if (rows == 0) {
        return;
    }
    const std::vector<uint8_t> image = builder.Finish();
    char error[DB_ERROR_SIZE];
    table.LoadFromMemory(image.data(), uint32_t(image.size()), error, sizeof error);
}

// Covers the same ten tables as the switch in the entry point. A table added there must be added
// here too, or its rows would last into the next input.
void FreeAll() {
    g_materialDB.Free();
    g_weaponImpactSoundsDB.Free();
    g_weaponSwingSounds2DB.Free();
    g_sheatheSoundLookupsDB.Free();
    g_terrainTypeSoundsDB.Free();
    g_terrainTypeDB.Free();
    g_footstepTerrainLookupDB.Free();
    g_deathThudLookupsDB.Free();
    g_itemClassDB.Free();
    g_itemSubClassDB.Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    std::string name;
    // The length is 0 to 63 and is cut short when the input ends. The name may hold zero bytes,
    // and its users take c_str(), so they see it only up to the first one.
    for (uint32_t len = in.Byte() % 64; len > 0 && in.n > 0; --len) {
        name.push_back(char(in.Byte()));
    }
    // More than two bytes must be left, so after the table and row-count bytes at least one
    // remains for the rows.
    for (uint32_t block = 0; block < 12 && in.n > 2; ++block) {
        const uint8_t which = in.Byte() % 10;
        const uint32_t rows = in.Byte() % 8;
        switch (which) {
            case 0: LoadRows(g_materialDB, in, rows); break;
            case 1: LoadRows(g_weaponImpactSoundsDB, in, rows); break;
            case 2: LoadRows(g_weaponSwingSounds2DB, in, rows); break;
            case 3: LoadRows(g_sheatheSoundLookupsDB, in, rows); break;
            case 4: LoadRows(g_terrainTypeSoundsDB, in, rows); break;
            case 5: LoadRows(g_terrainTypeDB, in, rows); break;
            case 6: LoadRows(g_footstepTerrainLookupDB, in, rows); break;
            case 7: LoadRows(g_deathThudLookupsDB, in, rows); break;
            case 8: LoadRows(g_itemClassDB, in, rows); break;
            default: LoadRows(g_itemSubClassDB, in, rows); break;
        }
    }
    // The client's start-up refuses item classes without one weapon class
    // and one unarmed weapon subclass (a fatal report): such rows go.
    char error[DB_ERROR_SIZE];
    // Both tables are emptied together, and the check then runs again so that it has last seen
    // them as they now stand.
    if (!ClientDBCheckWeaponSubclasses(error, sizeof error)) {
        g_itemClassDB.Free();
        g_itemSubClassDB.Free();
        ClientDBCheckWeaponSubclasses(error, sizeof error);
    }
    // These come after the last change to the rows, because the lookup tables are built from them.
    InitializeSheatheSounds();
    InitializeUnitCombatSounds();
    FootstepTerrainInitialize();

    {
        fuzzobjects::World world;
        // Inside this loop the variable hides the event name read from the input; the outer one is
        // in use again after it.
        for (const char* name : {"FootstepSounds", "MasterSoundEffects", "ShowBreath", "showfootprintparticles"}) {
            CVar::Register(name, "", 0, "1", nullptr, 0, false, nullptr);
        }
        UnitSoundInitialize();
        CGUnit_C* unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(0xF130000000000022ull, __FILE__, __LINE__));
        // The three records are locals declared after the world, so they are destroyed before it.
        // That is why the unit's pointers to them are cleared before the block ends.
        CreatureModelDataRec model{};
        model.m_SizeClass = int32_t(in.U32());
        model.m_FootprintTextureID = int32_t(in.U32());
        model.m_FoleySoundID = int32_t(in.U32());
        CreatureDisplayInfoRec display{};
        display.m_SizeClass = int32_t(in.U32());
        CreatureSoundDataRec sounds{};
        sounds.m_SoundFootstepID = int32_t(in.U32());
        sounds.m_CreatureLoopSoundID = int32_t(in.U32());
        if (unit != nullptr) {
            unit->m_modelData = &model;
            unit->m_displayInfo = &display;
            unit->m_soundData = &sounds;
            unit->m_groundType = int32_t(in.U32());
            for (uint32_t slot = 0; slot < 3; ++slot) {
                // Each slot has one display word and two info words, so slot 2 writes display word
                // 2 and info words 4 and 5.
                unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] = in.U32();
                unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 2 * slot] = in.U32();
                unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 2 * slot + 1] = in.U32();
            }
            unit->HandleAnimEvent(name.c_str(), unit->GetPosition(), in.U32());
            unit->PlayUnitSound(in.Byte(), in.Byte() & 1);
            unit->PlayDeathThud();
            unit->CheckLoopSound();
            int32_t swing = 0;
            unit->GetWeaponSwingType(in.Byte() & 1, &swing);
            unit->CreateRipple(in.Byte() & 1 ? 201 : 0);
            // Ends any loop that CheckLoopSound started, while the sound record is still attached
            // to the unit.
            unit->KillCreatureLoopSound();
            unit->m_modelData = nullptr;
            unit->m_displayInfo = nullptr;
            unit->m_soundData = nullptr;
        }
        UnitSoundShutdown();
        CVar::Destroy();
    }

    // Runs after the world is gone: the doodad gets the same event name, but needs no unit.
    CMapDoodadDef doodad;
    DoodadEventCallback(name.c_str(), NVeltrax::C3Vector(), &doodad, 0);

    // A braced list is evaluated from left to right, so the three bytes fill the first three
    // members in input order.
    VirtualItemInfo item{in.Byte(), in.Byte(), in.Byte(), 0, 0, {}};
    const NVeltrax::C3Vector at;
    SndInterfacePlayHitSound(in.Byte() & 1 ? &item : nullptr, in.Byte(), in.Byte() & 1, at);
    SndInterfacePlayParrySound(&item, &item, false, at);
    SndInterfacePlaySheatheSound(&item, in.Byte() & 1, at);
    SndInterfacePlayFootstepSound(int32_t(in.U32()), at, in.U32(), in.Byte() & 1, in.Byte() & 1);
    SndInterfacePlayWeaponSwooshSound(int32_t(in.U32()), false, at, false);
    SndInterfacePlayFoleySound(int32_t(in.U32()), at);
    // The combat tables are shut down before the rows they were built from are freed.
    CombatSoundsShutdown();
    FreeAll();
    return 0;
}
