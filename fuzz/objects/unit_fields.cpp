// Fuzzes a unit's fields as the world server changes them, through the
// update handler and the unit module's field-change handlers, mixed with
// animation requests, sequence ends, movement states, stand-state and
// emote-queue requests, quest-giver statuses, sheathing and bow pulls: a creature wearing a rig
// with a split body (our own model file) over our own animation, emote and
// mount tables. Each input starts from a fresh creature.

#include <cstdint>
#include <cstdlib>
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
using unitfuzz::Reader;

// Used both to create the creature and to address each field update; with two different values the
// updates would miss it.
constexpr uint64_t kBoar = 0xF130000000000301ull;
constexpr const char* kRig = "Creature\\Split\\Split.mdx";

uint32_t s_now = 0xFFFFF000u;
uint32_t Clock() { return s_now; }

// An input byte modulo the 22 entries selects the field, so adding, removing or reordering names
// changes what existing inputs do.
const char* const kFields[] = {
    "UNIT_FIELD_HEALTH",
    "UNIT_FIELD_MAXHEALTH",
    "UNIT_FIELD_FLAGS",
    "UNIT_FIELD_BYTES_1",
    "UNIT_FIELD_MOUNTDISPLAYID",
    "UNIT_NPC_FLAGS",
    "UNIT_NPC_EMOTESTATE",
    "UNIT_DYNAMIC_FLAGS",
    "UNIT_CHANNEL_SPELL",
    "UNIT_FIELD_DISPLAYID",
    "OBJECT_FIELD_SCALE_X",
    "UNIT_FIELD_LEVEL",
    "UNIT_VIRTUAL_ITEM_SLOT_DISPLAY",
    "UNIT_VIRTUAL_ITEM_INFO",
    "UNIT_FIELD_FACTIONTEMPLATE",
    "UNIT_FIELD_CHARMEDBY",
    "UNIT_FIELD_SUMMONEDBY",
    "UNIT_FIELD_SUMMON",
    "UNIT_FIELD_CHARM",
    "UNIT_FIELD_PETNUMBER",
    "UNIT_FIELD_PET_NAME_TIMESTAMP",
    "OBJECT_FIELD_ENTRY",
};

// Builds the model text from pairs of a sequence name and a mark; a mark of "1" adds flags=1 to
// that sequence.
std::string Rig() {
    const char* seqs[][2] = {{"Stand", "0"},         {"Walk", "0"},      {"Run", "0"},           {"Death", "1"},
                             {"Dead", "0"},          {"Swim", "0"},      {"AttackUnarmed", "1"}, {"EmoteTalk", "1"},
                             {"SitGroundDown", "1"}, {"SitGround", "0"}, {"Mount", "0"},         {"BattleRoar", "1"},
                             {"MountSpecial", "1"}};
    std::string d = "version 800\nmodel Split\nbounds 1.5 -1 -1 0 1 1 2\n";
    int at = 0;
    for (auto& s : seqs) {
        // Each sequence lasts 300 and the next starts 400 later, so none overlap: Stand is 0 to
        // 300, Walk 400 to 700, and the thirteenth, MountSpecial, 4800 to 5100.
        d += std::string("sequence ") + s[0] + " " + std::to_string(at) + " " + std::to_string(at + 300) + " speed=3" +
             (s[1][0] == '1' ? " flags=1" : "") + "\n";
        at += 400;
    }
    d += "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
         "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
         "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\nvertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
         "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\nbatch 3 0 1 2\n"
         "bone Root geoset=0\npivot 0 0 0\nattachment Seat parent=Root id=0\npivot 0 0 1\n"
         "bone SpineLow parent=Root geoset=-1\npivot 0 0 1\n"
         "bone ShoulderR parent=SpineLow geoset=-1\npivot 0.3 0 1.5\n"
         "bone ShoulderL parent=SpineLow geoset=-1\npivot -0.3 0 1.5\n";
    return d;
}

// Guarded by the static device pointer, so it runs once per process. The tables are loaded here
// and not per input because none of their values come from the input.
void SetupOnce() {
    static modeltest::RecordingDevice* device = nullptr;
    if (device != nullptr) {
        return;
    }
    device = new modeltest::RecordingDevice;
    const std::string root = FuzzFolder();
    if (std::system(("mkdir -p '" + root + "Creature/Split'").c_str()) != 0) {
        abort();
    }
    // The rig has to be on disk before the blocking model load at the end of this function.
    unitfuzz::WriteModel(root + "Creature/Split/Split.mdx", Rig());
    QFile::SetBasePath(root.c_str());
    QFile::RebuildHash();
    EventSetClock(Clock);
    ModelInitialize();
    ObjectAllocInitialize();
    ConsoleCommandInitialize();
    // Our animation table: a few ids with priorities, bones and queue flags.
    struct Row {
        int32_t id;
        uint32_t flags;
        int32_t priority;
        uint32_t queue;
    };
    const Row rows[] = {{0, 0x01, 1, 0},   {1, 0, 500, 0},      {4, 0x41, 1, 0},   {5, 0x41, 1, 0},   {6, 0, 500, 0},
                        {16, 0x08, 10, 0}, {17, 0x02, 10, 0},   {18, 0x04, 10, 4}, {55, 0x20, 10, 0}, {53, 0, 10, 0x08},
                        {60, 0x88, 5, 0},  {89, 0x02, 10, 0},   {91, 0, 1, 0},     {94, 0x01, 30, 0}, {96, 0, 20, 0},
                        {97, 0, 1, 0},     {131, 0x100, 500, 0}};
    std::vector<AnimationDataRec> anims;
    // Every id from 0 to 169 gets a record. Those not listed above keep zero flags, priority and
    // queue flags, so a lookup in that range finds a row even for an animation the rig lacks.
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r{};
        r.m_ID = id;
        for (const Row& row : rows) {
            if (row.id == id) {
                r.m_Flags = row.flags;
                r.m_Priority = row.priority;
                r.m_QueueFlags = row.queue;
            }
        }
        anims.push_back(r);
    }
    DBCReloadTable(g_animationDataDB, anims);
    EmotesRec talk{}, odd{};
    talk.m_ID = 1;
    talk.m_AnimID = 60;
    talk.m_Flags = 0x8;
    odd.m_ID = 2;
    odd.m_AnimID = 999;  // an animation id no table has
    DBCReloadTable(g_emotesDB, {talk, odd});
    // Model 11 is the rig and model 12 has an empty name. Of the displays below, 21 leads to the
    // rig, 22 to the empty name and 23 to model 77, which has no row, so a display change can fail
    // at either link.
    CreatureModelDataRec whole{}, empty{};
    whole.m_ID = 11;
    whole.m_ModelName = kRig;
    empty.m_ID = 12;
    empty.m_ModelName = "";
    DBCReloadTable(g_creatureModelDataDB, {whole, empty});
    CreatureDisplayInfoRec strider{}, hollow{}, lost{};
    strider.m_ID = 21;
    strider.m_ModelID = 11;
    hollow.m_ID = 22;
    hollow.m_ModelID = 12;
    lost.m_ID = 23;
    lost.m_ModelID = 77;
    DBCReloadTable(g_creatureDisplayInfoDB, {strider, hollow, lost});
    SpellShapeshiftFormRec cat{};
    cat.m_ID = 1;
    DBCReloadTable(g_spellShapeshiftFormDB, {cat});
    // The rig stays in the cache while inputs run; everything the harness
    // made goes at exit, so only real leaks show.
    static HMODEL__* cached = ObjectModelCreate(kRig, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    // The handle is closed before ModelDestroy and the device deleted after it. Both are statics,
    // which lets the lambda do without captures, as atexit requires.
    std::atexit([] {
        HandleClose(reinterpret_cast<HOBJECT__*>(cached));
        ModelDestroy();
        delete device;
        ConsoleCommandDestroy();
        ObjectAllocDestroy();
        QFile::Destroy();
        QRegDestroy();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetupOnce();
    // Later inputs would otherwise start from wherever the last one left the clock.
    s_now = 0xFFFFF000u;
    ClntObjMgr* mgr = unitfuzz::StartUnits("fuzz_unit_move.txt");
    CGUnit_C* unit = unitfuzz::MakeRiggedCreature(kBoar, kRig);
    Reader in{data, size};
    // No bytes are spent before this loop, so the input's first byte already picks a step. It ends
    // after 64 steps or when the input runs out, and is skipped if the creature could not be made.
    for (int step = 0; step < 64 && in.left > 0 && unit != nullptr; ++step) {
        switch (in.U8() % 11) {
            case 0: {
                const char* field = kFields[in.U8() % (sizeof kFields / sizeof kFields[0])];
                objwrite::UpdateWriter w;
                // The value is any 32-bit number whatever the field, so ids without rows, odd flag
                // mixes and arbitrary float bits for the scale all arrive as a server could send
                // them.
                w.Values(3, kBoar, {{field, in.U32()}});
                ApplyUpdate(w.Update());
                break;
            }
            case 1: {
                // Gives 0 to 255 while the table ends at 169, so 170 and up have no record. The
                // second argument is -1 to 6 - 1 = 5.
                uint32_t anim = in.U8();
                unit->PlayAnimation(anim, int(in.U8() % 7) - 1);
                break;
            }
            case 2: unit->GenericAnimEndHandler(in.U8()); break;
            case 3:
                // Flags that exclude each other may be set together, and the speed is a whole
                // number from 0 to 255, so a moving unit can have a run speed of zero.
                unit->m_move.m_moveFlags = in.U32();
                unit->m_move.m_runSpeed = float(in.U8());
                unit->PlayMovementAnim();
                break;
            case 4:
                // The shift reaches 23, so one step may add up to 255 << 23 (2139095040) ticks,
                // nearly half the clock's range, while 1 << 12 lands exactly on the wrap to 0.
                s_now += uint32_t(in.U8()) << (in.U8() % 24);
                unit->PreAnimate();
                break;
            case 5: {
                QUESTGIVEREMOTENODE nodes[6];
                // At most 6, the size of the array, and 0 asks for an empty queue. Only the first
                // count nodes are filled, so no more than count may be read.
                uint32_t count = in.U8() % 7;
                for (uint32_t i = 0; i < count; ++i) {
                    nodes[i].delay = in.U32() % 5000;
                    // Gives 0 to 3. Only emotes 1 and 2 have rows, and the second names an
                    // animation without a record.
                    nodes[i].emote = in.U8() % 4;
                }
                unit->SetEmoteQueue(nodes, count);
                break;
            }
            case 6: unit->ChangeStandState(in.U8()); break;
            // The cast lets any byte through, including numbers that the enumeration does not
            // name.
            case 7: unit->UpdateInteractIcon(QUEST_GIVER_STATUS(in.U8())); break;
            case 8: unit->RequestTalkEmote(in.U8() % 6); break;
            case 9:
                unit->StartSheathSeq();
                // Follows directly on the sheathing, so the pull is requested while that sequence
                // may still be under way.
                unit->SetRangedWeaponPullAnim(in.U32());
                break;
            default:
                // Takes any byte as the stand state, then asks for the matching animation at once,
                // with no clock step in between.
                unit->UpdateStandStateAnimation(in.U8());
                unit->PlaySitStandStateAnim();
                break;
        }
    }
    // Reached even when no creature was made, so the manager from StartUnits is always handed
    // back.
    unitfuzz::StopUnits(mgr);
    return 0;
}
