// Fuzzes the unit effects as server data and table data drive them: aura
// words of a creature (known spells, spells without records, repeated and
// cleared slots) over spell, visual, kit and effect-name rows whose kit
// procedures and parameters, attach points and priorities come from the
// input; one-shot effects by id, by hard-coded kind and standing in the world
// at any position (the standalone limit full), proc kits applied and removed,
// the clock running across its wrap with the per-frame passes, the unit going
// out of range and back, its ready pose and attack requests; and lightning
// bolts added, moved, removed, updated and built with any numbers. Each input
// starts from a fresh creature.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tests/model/RecordingDevice.h"
#include "tools/dbc/DBCImage.h"
#include "tools/mdlwrite/MdlWriter.h"
#include "tools/objwrite/ObjWriter.h"
#include "fuzz/objects/RiggedCreature.h"
#include "fuzz/objects/UnitFuzzInput.h"

namespace {

using unitfuzz::ApplyUpdate;
using unitfuzz::WriteModel;

// This one GUID both creates the creature and addresses the aura updates, precast clears and
// one-shot effects below, so all of them act on the same unit.
constexpr uint64_t kBoar = 0xF130000000000301ull;
constexpr const char* kRig = "Creature\\Fx\\Fx.mdx";

// The clock starts 0x1000 ticks short of the 32-bit wrap, so a step that adds 16 << 8 (4096)
// brings it to exactly 0. Time differences therefore get tested on both sides of the wrap.
uint32_t s_now = 0xFFFFF000u;
uint32_t Clock() { return s_now; }

// Joins the text of a one-triangle, one-bone model. The sequences text must end in a newline
// because the texture line follows it directly, and links comes last because its attachments name
// the Root bone as parent.
std::string Model(const char* name, const char* sequences, const char* links) {
    return std::string("version 800\nmodel ") + name + "\nbounds 1 -1 -1 0 1 1 2\n" + sequences +
           "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
           "geoset material=0 radius=1 min=-1,-1,0 max=1,1,2\n"
           "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
           "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\n"
           "bone Root geoset=0\npivot 0 0 0\n" +
           links;
}

// Runs its body for the first input only: the static device pointer doubles as the done flag. What
// it sets up is shared by later inputs, while the tables, the units and the clock are set again
// for each.
void SetupOnce() {
    static modeltest::RecordingDevice* device = nullptr;
    if (device != nullptr) {
        return;
    }
    device = new modeltest::RecordingDevice;
    // The folder names are appended without a separator, so the root has to end in one.
    const std::string root = FuzzFolder();
    if (std::system(("mkdir -p '" + root + "Creature/Fx' '" + root + "Spells'").c_str()) != 0) {
        abort();
    }
    // The three models differ on purpose in what an effect can find. The creature has four
    // attachment points and a Death sequence, Glow has Stand, Hold and Decay, and Spark has Stand
    // alone.
    WriteModel(root + "Creature/Fx/Fx.mdx",
               Model("Fx", "sequence Stand 0 1000\nsequence Death 1100 1500 flags=1\n",
                     "attachment A parent=Root id=19\npivot 0 0 0\nattachment B parent=Root id=20\npivot 0 0 2\n"
                     "attachment C parent=Root id=34\npivot 0 0 1\nattachment D parent=Root id=15\npivot 0 0 1\n"));
    WriteModel(root + "Spells/Glow.mdx",
               Model("Glow", "sequence Stand 0 300 flags=1\nsequence Hold 400 900\nsequence Decay 1000 1200 flags=1\n",
                     "attachment S parent=Root id=0\npivot 0 0 0\n"));
    WriteModel(root + "Spells/Spark.mdx",
               Model("Spark", "sequence Stand 0 200 flags=1\n", "attachment S parent=Root id=0\npivot 0 0 0\n"));
    QFile::SetBasePath(root.c_str());
    QFile::RebuildHash();
    EventSetClock(Clock);
    ModelInitialize();
    ObjectAllocInitialize();
    ConsoleCommandInitialize();
    // The models stay in the cache while inputs run; everything the harness
    // made goes at exit, so only real leaks show.
    static HMODEL__* cached[3] = {ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING),
                                  ObjectModelCreate("Spells\\Glow.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING),
                                  ObjectModelCreate("Spells\\Spark.mdx", TYPE_UNIT, MODEL_LOAD_BLOCKING)};
    // The lambda needs no captures because cached and device are statics. The model handles are
    // closed while the model module is still up, and the device is deleted after ModelDestroy.
    std::atexit([] {
        for (HMODEL__* model : cached) {
            HandleClose(reinterpret_cast<HOBJECT__*>(model));
        }
        LightningShutdown();
        ModelDestroy();
        delete device;
        ConsoleCommandDestroy();
        ObjectAllocDestroy();
        QFile::Destroy();
        QRegDestroy();
    });
}

// Adds reading methods but no data and no constructor, which keeps it an aggregate that the entry
// point can brace-initialise through its base.
struct Reader : unitfuzz::Reader {
    // Copies the raw bits, so NaN, infinities and denormals all come through. The copy by memcpy
    // avoids the undefined behaviour of a pointer cast.
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Mostly small numbers, sometimes any bit pattern.
    float Param() {
        // The first byte picks the range. Values 0 to 199 give quarter steps from (0 - 64) * 0.25
        // = -16 to (255 - 64) * 0.25 = 47.75.
        uint8_t kind = U8();
        if (kind < 200) {
            return float(int32_t(U8()) - 64) * 0.25f;
        }
        // Values 200 to 229 give whole numbers up to 16777215; 24 bits fit a float's precision, so
        // none is rounded.
        if (kind < 230) {
            return float(U32() & 0xFFFFFF);
        }
        return F32();
    }
};

// Tables of this input: four effect names, four kits, six spells.
void LoadTables(Reader& in) {
    // Two of the names are models written by SetupOnce, one is empty and one has no file, so
    // effects also meet names that cannot be loaded.
    const char* const files[] = {"Spells\\Glow.mdx", "Spells\\Spark.mdx", "", "Spells\\Missing.mdx"};
    // The rows get ids 1 to 5. The fifth also gets a fixed m_Name below, while its file and attach
    // point still come from the input.
    std::vector<SpellVisualEffectNameRec> effects(5);
    for (int i = 0; i < 5; ++i) {
        effects[i].m_ID = i + 1;
        effects[i].m_FileName = files[in.U8() % 4];
        // Gives -8 to 247, so negative attach points occur as well as ones that no model here has.
        effects[i].m_AttachPoint = int32_t(in.U8()) - 8;
    }
    effects[4].m_Name = "HARDCODED Loot Art";
    DBCReloadTable(g_spellVisualEffectNameDB, effects);
    std::vector<SpellVisualKitRec> kits(4);
    for (int k = 0; k < 4; ++k) {
        SpellVisualKitRec& kit = kits[k];
        kit.m_ID = k + 1;
        kit.m_AnimID = int32_t(in.U8()) - 2;
        int32_t* points[] = {&kit.m_EffectPoint0, &kit.m_EffectPoint1, &kit.m_EffectPoint2, &kit.m_EffectPoint3,
                             &kit.m_EffectPoint4, &kit.m_EffectPoint5, &kit.m_EffectPoint6};
        // Each point is 0 to 6 while the effect rows are 1 to 5, so 0 and 6 match no row.
        for (int32_t* p : points) {
            *p = in.U8() % 7;
        }
        kit.m_SoundID = in.U8() % 3;
        for (int i = 0; i < 4; ++i) {
            // Gives -2 to 15, which covers negative procedure numbers too. The four parameters are
            // drawn whatever the procedure is.
            kit.m_charProc[i] = int32_t(in.U8() % 18) - 2;
            kit.m_charParamZero[i] = in.Param();
            kit.m_charParamOne[i] = in.Param();
            kit.m_charParamTwo[i] = in.Param();
            kit.m_charParamThree[i] = in.Param();
        }
    }
    DBCReloadTable(g_spellVisualKitDB, kits);
    std::vector<SpellVisualRec> visuals(4);
    std::vector<SpellRec> spells(6);
    for (int v = 0; v < 4; ++v) {
        visuals[v].m_ID = v + 1;
        // Kit rows are 1 to 4, so a state kit of 0 or 5 matches none.
        visuals[v].m_StateKit = in.U8() % 6;
        visuals[v].m_HasMissile = in.U8() & 1;
        visuals[v].m_MissileModel = in.U8() % 6;
    }
    DBCReloadTable(g_spellVisualDB, visuals);
    for (int s = 0; s < 6; ++s) {
        // Spell ids are 100 to 105; the aura step in the entry point draws from a slightly wider
        // range around them.
        spells[s].m_ID = 100 + s;
        spells[s].m_SpellVisualID = in.U8() % 6;
        spells[s].m_VisualPriority = int32_t(in.U8() % 12) - 3;
        spells[s].m_InterruptFlags = in.U8();
        spells[s].m_ChannelInterruptFlags = in.U8();
        for (int e = 0; e < 3; ++e) {
            spells[s].m_Effect[e] = (in.U8() & 1) ? 64 : 6;
            spells[s].m_EffectAura[e] = (in.U8() & 1) ? 23 : 76;
            // Gives 100 to 106. 106 has no row, and a spell may name itself or one that names it
            // back, so trigger chains can be circular.
            spells[s].m_EffectTriggerSpell[e] = 100 + in.U8() % 7;
        }
    }
    DBCReloadTable(g_spellDB, spells);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetupOnce();
    // Puts back the starting time, since the previous input may have moved it; otherwise a result
    // would depend on the inputs run before.
    s_now = 0xFFFFF000u;
    Reader in{{data, size}};
    // The tables are filled before the creature exists and take their bytes first: at least 280,
    // and more when Param draws its wider kinds. With the limit byte after them, an input of 281
    // bytes or fewer runs no steps.
    LoadTables(in);
    UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
    ClntObjMgr* mgr = unitfuzz::StartUnits("fuzz_effects_move.txt");
    // The limit is 0 to 5, low enough for a few one-shot effects to reach it, and 0 is tried as
    // well.
    CVar::Lookup("maxOneShotUnitEffects")->Set(std::to_string(in.U8() % 6).c_str(), true, false, false);
    UNITEFFECTIMPORTS imports;
    imports.cameraReference = [](C3Vector* out) {
        *out = C3Vector(1.0f, 2.0f, 3.0f);
        return true;
    };
    // Hands over the address of a local, so it has to be withdrawn before this function returns.
    UnitEffectSetImports(&imports);
    CGUnit_C* unit = unitfuzz::MakeRiggedCreature(kBoar, kRig);
    CLightningManager bolts;
    for (int step = 0; step < 64 && in.left > 0 && unit != nullptr; ++step) {
        switch (in.U8() % 12) {
            case 0:
            case 1: {
                uint32_t slot = in.U8() % 60;  // a few past the aura words
                // About a quarter of the draws clear the slot. The others give 98 to 107, of which
                // only 100 to 105 have a record.
                uint32_t spell = (in.U8() & 3) == 0 ? 0 : 98 + in.U8() % 10;
                objwrite::UpdateWriter w;
                // The modulo folds slots 56 to 59 back to 0 to 3, so the words written are 0 to 55
                // and the low ones come up a little more often.
                w.Values(3, kBoar, {{"UNIT_FIELD_AURA", spell, slot % 56}});
                ApplyUpdate(w.Update());
                break;
            }
            case 2: {
                // Gives -1 to 58, so a slot below the first is tried. The kit id is 0 to 5, of
                // which 0 and 5 have no row.
                int32_t slot = int32_t(in.U8() % 60) - 1;
                unit->AddSpellProcAuraEffect(slot, g_spellVisualKitDB.GetRecord(in.U8() % 6));
                break;
            }
            case 3: unit->RemoveSpellProcAuraEffect(int32_t(in.U8() % 60) - 1); break;
            case 4: {
                // One draw in eight uses GUID 0, which leaves the effect without a unit; the
                // position is passed or left null independently of that.
                const uint64_t guid = (in.U8() & 7) == 0 ? 0 : kBoar;
                C3Vector at(in.Param(), in.Param(), in.Param());
                UnitEffectOneShotByID(int32_t(in.U8() % 7), guid, (in.U8() & 1) ? &at : nullptr, in.Param(),
                                      (in.U8() & 1) ? 1.0f : in.Param(), in.U8() & 1);
                break;
            }
            case 5: {
                C3Vector at(in.Param(), in.Param(), in.Param());
                // The first target is the creature and the second an arbitrary 32-bit number. The
                // count passed below is 0 to 2, so it stays within the array.
                uint64_t targets[2] = {kBoar, in.U32()};
                UnitEffectOneShot(g_spellVisualEffectNameDB.GetRecord(in.U8() % 6), at, targets, in.U8() % 3,
                                  in.Param(), in.Param());
                break;
            }
            case 6:
                PlayOneShotEffect(unit, int32_t(in.U8() % 7), UNITEFFECTATTACHPPOINT(in.U8() % 14), 100 + in.U8() % 3,
                                  in.U8() & 1);
                // The spell is drawn afresh, so the clear sometimes matches the effect just played
                // and sometimes misses it.
                UnitEffectClearSpellPrecast(kBoar, 100 + in.U8() % 3);
                break;
            case 7:
                // One step adds between 0 and 255 << 15 (8355840) ticks, so both a standing clock
                // and a long gap between frames occur. The passes below all run after the change.
                s_now += uint32_t(in.U8()) << (in.U8() % 16);
                unit->PreRender(s_now, 0.0f);
                CGUnit_C::UpdateAllDisplays(s_now);
                ModelAnimate(unit->m_model, C44Matrix(), 1.0f, C3Vector(), C3Vector(0.0f, 1.0f, 0.0f), 0xFFFFFFFFu);
                break;
            case 8:
                // The calls are not paired: a unit may be disabled twice running or re-enabled
                // without having been disabled.
                if (in.U8() & 1) {
                    unit->Disable();
                } else {
                    unit->Reenable();
                }
                break;
            case 9:
                // These writes go straight into the unit's fields and bypass the update handler,
                // so the calls between them see the values without any field-change handling.
                unit->m_combat.attackTarget = in.U8() & 1;
                unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] = in.U8() & 1;
                unit->m_unit[UNIT_VIRTUAL_ITEM_INFO] = in.U32();
                unit->UpdateCombatStandAnim(in.U8() & 1);
                UnitEffectOneShotByEffect(int32_t(in.U8() % 14) - 1, kBoar, nullptr, 0.0f, 1.0f, in.U8() & 1);
                // Health becomes 0 or 1 and the dynamic flags any byte just before the loot call,
                // so it meets both a dead and a living unit.
                unit->m_unit[UNIT_FIELD_HEALTH] = in.U8() & 1;
                unit->m_unit[UNIT_DYNAMIC_FLAGS] = in.U8();
                unit->MaybeTriggerLootEffect(in.U8() & 1);
                break;
            case 10: {
                // The end point's x is scaled by 8, so the common small numbers spread it over
                // -128 to 382 and give bolts of very different lengths.
                C3Vector a(in.Param(), in.Param(), in.Param()), b(in.Param() * 8.0f, in.Param(), in.Param());
                uint32_t id = bolts.Add(a, b, in.Param(), in.Param(), CImVector(in.U32()), in.Param(), in.Param(), 0.0f,
                                        nullptr, nullptr, nullptr);
                bolts.SetBoltVisible(id, in.U8() & 1);
                break;
            }
            default: {
                // Ids are drawn blindly from 0 to 7, so a bolt may be moved, shown or removed that
                // was never added or is already gone.
                uint32_t id = in.U8() % 8;
                C3Vector p(in.Param(), in.Param(), in.Param());
                switch (in.U8() % 4) {
                    case 0: bolts.Move(id, &p, nullptr); break;
                    case 1: bolts.Move(id, nullptr, (in.U8() & 1) ? &p : nullptr); break;
                    case 2: bolts.Remove(id); break;
                    default: bolts.SetBoltVisible(id, true); break;
                }
                bolts.Update(in.Param());
                // The bolt is looked up only after the removal and the update, so no pointer from
                // before them is used.
                if (CLightning* bolt = bolts.Bolt(id)) {
                    bolt->BuildRibbon(C44Matrix());
                }
                break;
            }
        }
    }
    // Withdrawn while the local is still alive. The load flags set at the start are likewise put
    // back to 0 below.
    UnitEffectSetImports(nullptr);
    unitfuzz::StopUnits(mgr);
    UnitEffectSetModelLoadFlags(0);
    return 0;
}
