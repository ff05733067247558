// The name lists models of objects are created with, and the sequence
// setters of an object's models with their missing-part reports.

#include <cstdio>
#include <cstring>

#include "model/IModel.h"
#include "objects/Object_C.h"
#include "screen/Screen.h"

// Keeps the name lists that sequence and bone numbers index, and plays a numbered sequence on an
// object's model. The object's type mask picks the list, whose length is the limit for the number.
// The whole-model and single-bone setters share one routine, which checks the number, turns the
// play flags into model flags and calls the model library. When that call fails, the thread's last
// error decides which message, if any, goes to the system log. Callers get 1 for success and 0 for
// every refusal or failure.
const char* const g_animationNames[OBJECT_GAMEOBJECT_SEQUENCES + OBJECT_DYNAMICOBJECT_SEQUENCES] = {
    "Stand",   "Spawn",   "Closed",  "Open",    "Opened",  "Close", "Destroy", "Destroyed", "Rebuild",
    "Custom0", "Custom1", "Custom2", "Custom3", "Despawn", "Stand", "Hold",    "Decay",
};

// The position in this list is the sequence number, so inserting or reordering an entry changes
// the name that goes with every later number. Fewer strings than OBJECT_ANIMATION_NAMES would
// compile and leave null entries at the end, while more would not compile.
const char* const g_AnimationDataStrings[OBJECT_ANIMATION_NAMES] = {
    "Stand",
    "Death",
    "Spell",
    "Stop",
    "Walk",
    "Run",
    "Dead",
    "Rise",
    "StandWound",
    "CombatWound",
    "CombatCritical",
    "ShuffleLeft",
    "ShuffleRight",
    "Walkbackwards",
    "Stun",
    "HandsClosed",
    "AttackUnarmed",
    "Attack1H",
    "Attack2H",
    "Attack2HL",
    "ParryUnarmed",
    "Parry1H",
    "Parry2H",
    "Parry2HL",
    "ShieldBlock",
    "ReadyUnarmed",
    "Ready1H",
    "Ready2H",
    "Ready2HL",
    "ReadyBow",
    "Dodge",
    "SpellPrecast",
    "SpellCast",
    "SpellCastArea",
    "NPCWelcome",
    "NPCGoodbye",
    "Block",
    "JumpStart",
    "Jump",
    "JumpEnd",
    "Fall",
    "SwimIdle",
    "Swim",
    "SwimLeft",
    "SwimRight",
    "SwimBackwards",
    "AttackBow",
    "FireBow",
    "ReadyRifle",
    "AttackRifle",
    "Loot",
    "ReadySpellDirected",
    "ReadySpellOmni",
    "SpellCastDirected",
    "SpellCastOmni",
    "BattleRoar",
    "ReadyAbility",
    "Special1H",
    "Special2H",
    "ShieldBash",
    "EmoteTalk",
    "EmoteEat",
    "EmoteWork",
    "EmoteUseStanding",
    "EmoteTalkExclamation",
    "EmoteTalkQuestion",
    "EmoteBow",
    "EmoteWave",
    "EmoteCheer",
    "EmoteDance",
    "EmoteLaugh",
    "EmoteSleep",
    "EmoteSitGround",
    "EmoteRude",
    "EmoteRoar",
    "EmoteKneel",
    "EmoteKiss",
    "EmoteCry",
    "EmoteChicken",
    "EmoteBeg",
    "EmoteApplaud",
    "EmoteShout",
    "EmoteFlex",
    "EmoteShy",
    "EmotePoint",
    "Attack1HPierce",
    "Attack2HLoosePierce",
    "AttackOff",
    "AttackOffPierce",
    "Sheath",
    "HipSheath",
    "Mount",
    "RunRight",
    "RunLeft",
    "MountSpecial",
    "Kick",
    "SitGroundDown",
    "SitGround",
    "SitGroundUp",
    "SleepDown",
    "Sleep",
    "SleepUp",
    "SitChairLow",
    "SitChairMed",
    "SitChairHigh",
    "LoadBow",
    "LoadRifle",
    "AttackThrown",
    "ReadyThrown",
    "HoldBow",
    "HoldRifle",
    "HoldThrown",
    "LoadThrown",
    "EmoteSalute",
    "KneelStart",
    "KneelLoop",
    "KneelEnd",
    "AttackUnarmedOff",
    "SpecialUnarmed",
    "StealthWalk",
    "StealthStand",
    "Knockdown",
    "EatingLoop",
    "UseStandingLoop",
    "ChannelCastDirected",
    "ChannelCastOmni",
    "Whirlwind",
    "Birth",
    "UseStandingStart",
    "UseStandingEnd",
    "CreatureSpecial",
    "Drown",
    "Drowned",
    "FishingCast",
    "FishingLoop",
    "Fly",
    "EmoteWorkNoSheathe",
    "EmoteStunNoSheathe",
    "EmoteUseStandingNoSheathe",
    "SpellSleepDown",
    "SpellKneelStart",
    "SpellKneelLoop",
    "SpellKneelEnd",
    "Sprint",
    "InFlight",
    "Spawn",
    "Close",
    "Closed",
    "Open",
    "Opened",
    "Destroy",
    "Destroyed",
    "Rebuild",
    "Custom0",
    "Custom1",
    "Custom2",
    "Custom3",
    "Despawn",
    "Hold",
    "Decay",
    "BowPull",
    "BowRelease",
    "ShipStart",
    "ShipMoving",
    "ShipStop",
    "GroupArrow",
    "Arrow",
    "CorpseArrow",
    "GuideArrow",
    "Sway",
};

// The array is two entries longer than OBJECT_KEY_BONE_NAMES. ReportFailure prints a name only for
// bones below that constant, so the last two are never shown in its messages.
const char* const g_boneNames[OBJECT_KEY_BONE_NAMES + 2] = {
    "ArmL",   "ArmR",         "ShoulderL",     "ShoulderR",     "SpineLow",     "Waist",
    "Head",   "Jaw",          "IndexFingerR",  "MiddleFingerR", "PinkyFingerR", "RingFingerR",
    "ThumbR", "IndexFingerL", "MiddleFingerL", "PinkyFingerL",  "RingFingerL",  "ThumbL",
    "$BTH",   "$CSR",         "$CSL",          "_Breath",       "_Name",        "_NameMount",
    "$CHD",   "$CCH",         "Root",          "Portrait",      "Paperdoll",
};

namespace {

// The model errors the setters read back (the thread's last error).
enum : uint32_t { kNoSequence = 1, kNoBone = 2, kNoAnimation = 3 };

// The sequence list of a type and its length.
const char* const* SequenceNames(uint32_t typeMask, uint32_t* count) {
    // The mask is tested by bit, not by equality, because it also carries the bits of the base
    // types: a game object with 0x21 still matches 0x20.
    if (typeMask & TYPE_GAMEOBJECT) {
        *count = OBJECT_GAMEOBJECT_SEQUENCES;
        return g_animationNames;
    }
    if (typeMask & TYPE_DYNAMICOBJECT) {
        *count = OBJECT_DYNAMICOBJECT_SEQUENCES;
        // Dynamic objects count from 0 in their own part of the shared array, so their sequence 0
        // is the entry right after the last game object name.
        return g_animationNames + OBJECT_GAMEOBJECT_SEQUENCES;
    }
    *count = OBJECT_ANIMATION_NAMES;
    // Every other type, units and players included, uses the full animation list.
    return g_AnimationDataStrings;
}

// The name shown for a model: the given one, else the object's file, past
// its last backslash.
const char* ShownModelName(const char* given, const char* own) {
    const char* name = given != nullptr ? given : own;
    if (name == nullptr) {
        // Callers pass the result to a %s format, so a missing name must become text and never
        // null.
        return "<unknown model>";
    }
    const char* slash = std::strrchr(name, '\\');
    // "World\Foo\Bar.mdx" gives "Bar.mdx"; a name without a backslash is returned whole. The
    // result points into the input string, so it lives only as long as that does.
    return slash != nullptr ? slash + 1 : name;
}

// Indexes names by sequence without a check, so the caller must already have held sequence below
// the length of that same list. Error codes other than the three known ones produce no message.
void ReportFailure(uint32_t error, uint32_t sequence, uint32_t bone, const char* name, const char* const* names) {
    char text[512];
    if (error == kNoSequence) {
        std::snprintf(text, sizeof text, "Model \"%s\" missing sequence \"%s\" (%u)", name, names[sequence], sequence);
        SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_ANIMATION);
    } else if (error == kNoAnimation && sequence != 0) {
        // A model with no animation at all is reported only for a nonzero sequence; a failed
        // request for sequence 0 passes silently.
        std::snprintf(text, sizeof text, "Model \"%s\" has no animation!  Cannot set sequence \"%s\" (%u)!", name,
                      names[sequence], sequence);
        SysMsgAdd(text, SYSMSG_ERROR, SYSMSG_CAT_ANIMATION);
    } else if (error == kNoBone) {
        // A whole-model request carries bone ~0u, which is beyond the name list and so prints as
        // "?".
        std::snprintf(text, sizeof text, "Model \"%s\" missing %s: %s (%u)", name, "bone",
                      bone < OBJECT_KEY_BONE_NAMES ? g_boneNames[bone] : "?", bone);
        SysMsgAdd(text, SYSMSG_WARNING, SYSMSG_CAT_ANIMATION);
    }
}

}  // namespace

/// Plays a sequence (bone ~0u: the whole model); 1 on success.
static int SetObjectSequence(const CGObject_C& object, HMODEL__* model, uint32_t sequence, uint32_t bone,
                             uint32_t playFlags, const char* modelName) {
    uint32_t count = 0;
    const char* const* names = SequenceNames(object.GetType(), &count);
    // The model is named only for a report: its file comes from the display
    // tables, which a sequence change that succeeds never needs.
    auto shown = [&] { return ShownModelName(modelName, modelName != nullptr ? nullptr : object.GetModelFileName()); };
    // Valid numbers run from 0 to count - 1. This comes before the null model test, so a bad
    // number is reported even when there is no model, and names[sequence] is valid in any later
    // report.
    if (sequence >= count) {
        char text[320];
        std::snprintf(text, sizeof text, "Out of range animation (%u) for \"%s\"", sequence, shown());
        SysMsgAdd(text, SYSMSG_ERROR, SYSMSG_CAT_ANIMATION);
        return 0;
    }
    // An object without a model fails quietly, with no message.
    if (model == nullptr) {
        return 0;
    }
    // Bit 0x8 is forced on for objects not marked animated and reaches the model as flag 0x4 after
    // the shift below.
    if (!(object.m_objectFlags & OBJFLAG_ANIMATED)) {
        playFlags |= 0x8;
    }
    // Bits 1 to 3 of playFlags become model flags 0 to 2, while bit 0 is dropped here because it
    // only chooses the call below. For example, playFlags 0x1 on an object not marked animated
    // becomes 0x9, and (0x9 >> 1) & 7 gives 4.
    uint32_t modelFlags = (playFlags >> 1) & 7;
    int ok;
    // With bit 0 set the model gets exactly this sequence; otherwise the request goes through the
    // random fidget call.
    if (bone == ~0u) {
        ok = (playFlags & 0x1) ? ModelSetSequence(model, sequence, modelFlags)
                               : ModelSetRandomSequenceFidget(model, sequence, modelFlags);
    } else {
        ok = (playFlags & 0x1) ? ModelSetSequence(model, sequence, bone, modelFlags)
                               : ModelSetRandomSequenceFidget(model, sequence, bone, modelFlags);
    }
    if (ok) {
        return 1;
    }
    // The error is read before shown() runs, since looking up the model's file could make calls
    // that replace the thread's last error.
    const uint32_t error = QErrGetLastError();
    ReportFailure(error, sequence, bone, shown(), names);
    return 0;
}

int CGObject_C::ObjectModelSetSequence(HMODEL__* model, uint32_t sequence, uint32_t playFlags,
                                       const char* modelName) const {
    return SetObjectSequence(*this, model, sequence, ~0u, playFlags, modelName);
}

// Passing ~0u as the bone takes the whole-model path, just like ObjectModelSetSequence.
int CGObject_C::ObjectModelSetBoneSequence(HMODEL__* model, uint32_t sequence, uint32_t bone, uint32_t playFlags,
                                           const char* modelName) const {
    return SetObjectSequence(*this, model, sequence, bone, playFlags, modelName);
}

// Returns 0 for a null model and otherwise the model library's own result; unlike the setters, it
// reports nothing on failure.
int CGObject_C::ObjectModelLockObjectSequence(HMODEL__* model, uint32_t bone, int lock) const {
    return model != nullptr ? ModelLockObjectSequence(model, bone, lock) : 0;
}
