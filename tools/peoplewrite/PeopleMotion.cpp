// The sample people's sequences: each a table row of named bone motions
// (a turn about an axis, or the root's lift and shift), sampled into linear
// key tracks at nine points of each sequence's interval. Sequences follow
// each other on one time line; a bone a sequence leaves alone keeps its
// rest pose there, so no interval borrows a neighbour's keys.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/peoplewrite/PeopleWriter.h"

namespace {

// One motion of a bone: `axis` x, y, z turn it (radians; the limbs hang
// down, so a negative y turn swings one forward), X, Y, Z move the root
// (yards). The value is base + amp * shape(t) with t from 0 to 1 over the
// sequence: 'k' constant, 'c' `cycles` waves from `phase`, 'r' a smooth rise
// 0 to 1, 'd' a smooth fall 1 to 0, 'h' a hump 0 to 1 to 0.
struct Move {
    // Matched by exact, case-sensitive comparison with the bone asked for in TrackLines. Only the
    // pointer is kept, so the text must outlive the move; the string literals used here do.
    const char* bone;
    // Case matters: 'z' turns about the axis, 'Z' shifts along it. TrackLines skips a letter it
    // does not find among the six.
    char axis;
    char shape;
    // For 'k' this is the whole value. For 'c' it is the middle of the wave, which runs from base
    // - amp to base + amp.
    float base;
    float amp;
    // Read by shape 'c' alone. A whole number brings the wave back at t = 1 to its value at t = 0,
    // so a repeated sequence joins up with itself.
    float cycles;
    // A fraction of a wave, not radians: 0.5 puts a limb opposite its partner, 0.25 starts it at
    // the crest.
    float phase;
};

// A sequence holds no start time: its place in the list and the durations before it decide that,
// so inserting or lengthening one moves all that follow.
struct Sequence {
    // Text after the first blank becomes the variation: "Stand 2" is written as sequence Stand
    // with variation=2.
    const char* name;
    // In the units of the key times. Below 8, the nine rounded sample times could no longer all
    // differ.
    int duration;
    int flags;  // 1: plays once
    // Only written to the sequence line; the keys are computed without it, so changing it does not
    // alter the leg swing.
    float speed;
    float frequency;
    // Moves with the same bone and axis add up rather than replace one another, which is what lets
    // Join adjust a shared pose.
    std::vector<Move> moves;
};

constexpr float kPi = 3.14159265f;
constexpr float kQuarter = kPi / 2;
// Nine points make eight equal steps, t = 0, 0.125 and so on to 1. The odd count puts a sample at
// t = 0.5, so the peak of a hump gets its own key.
constexpr int kSamples = 9;

// Returns only the unscaled curve; TrackLines applies amp and base. A letter without a case of its
// own counts as constant.
float Shape(const Move& m, float t) {
    // The slope is zero at both ends, so a ramp starts and stops gently: t = 0.25 gives 0.0625 *
    // 2.5 = 0.156, and t = 0.5 gives 0.5.
    const float s = t * t * (3 - 2 * t);
    switch (m.shape) {
        case 'c': return std::sin(2 * kPi * (m.cycles * t + m.phase));
        case 'r': return s;
        // The exact complement of 'r': it starts at 1, where a held pose stands, and ends at 0,
        // the rest pose.
        case 'd': return 1 - s;
        case 'h': return std::sin(kPi * t);
        // 'k' ends here, so its amp has no effect and base alone counts.
        default: return 0;
    }
}

// The walk family: legs and arms swinging in opposite phases.
std::vector<Move> Gait(float swing, float lean, float cycles, float sign) {
    // With swing 0.5, one cycle and sign 1, at t = 0.25 the left thigh is at -0.5 (forward) and
    // the right at 0.5, with each shoulder opposite the thigh of its side. A sign of -1 reverses
    // thighs and shoulders. The knees have equal base and amp, so they bend from 0 to swing and
    // never the other way. The root bobs twice a cycle, once for each step, between 0 and 0.04.
    return {{"ThighL", 'y', 'c', 0, -swing * sign, cycles, 0},
            {"ThighR", 'y', 'c', 0, -swing * sign, cycles, 0.5f},
            {"KneeL", 'y', 'c', swing * 0.5f, swing * 0.5f, cycles, 0.25f},
            {"KneeR", 'y', 'c', swing * 0.5f, swing * 0.5f, cycles, 0.75f},
            {"ShoulderL", 'y', 'c', 0, -swing * 0.7f * sign, cycles, 0.5f},
            {"ShoulderR", 'y', 'c', 0, -swing * 0.7f * sign, cycles, 0},
            {"ArmL", 'y', 'k', -0.3f, 0, 0, 0},
            {"ArmR", 'y', 'k', -0.3f, 0, 0, 0},
            {"SpineLow", 'y', 'k', lean, 0, 0, 0},
            {"Root", 'Z', 'c', 0.02f, 0.02f, cycles * 2, 0}};
}

// The first list is taken by value, so the shared poses stay unchanged. Repeated motions add up:
// kSit's root at -0.85 joined with 0.25 for SitChairLow gives -0.60, so an addition is a
// difference from the pose and not a new absolute height.
std::vector<Move> Join(std::vector<Move> a, const std::vector<Move>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Poses held by several sequences.
const std::vector<Move> kSit = {{"Root", 'Z', 'k', -0.85f, 0, 0, 0},
                                {"ThighL", 'y', 'k', -kQuarter, 0, 0, 0},
                                {"ThighR", 'y', 'k', -kQuarter, 0, 0, 0},
                                {"ShoulderL", 'y', 'k', 0.3f, 0, 0, 0},
                                {"ShoulderR", 'y', 'k', 0.3f, 0, 0, 0}};
// Death ramps into this pose, Dead holds it and Rise ramps out of it, so a change here keeps all
// three in step.
const std::vector<Move> kLying = {{"Root", 'y', 'k', -kQuarter, 0, 0, 0}, {"Root", 'Z', 'k', 0.12f, 0, 0, 0}};
// A turn about x lays the body on its side, where kLying tips it about y. The slightly different
// thigh and knee angles keep the legs from lying exactly together.
const std::vector<Move> kSleeping = {{"Root", 'x', 'k', kQuarter, 0, 0, 0},
                                     {"Root", 'Z', 'k', 0.15f, 0, 0, 0},
                                     {"ThighL", 'y', 'k', -0.6f, 0, 0, 0},
                                     {"ThighR", 'y', 'k', -0.5f, 0, 0, 0},
                                     {"KneeL", 'y', 'k', 0.9f, 0, 0, 0},
                                     {"KneeR", 'y', 'k', 0.8f, 0, 0, 0}};
// The left thigh and knee turn by equal and opposite quarter turns, while the right leg bends at
// the knee alone. The root's drop belongs to these angles, so change them together.
const std::vector<Move> kKneel = {{"Root", 'Z', 'k', -0.42f, 0, 0, 0},
                                  {"ThighL", 'y', 'k', -kQuarter, 0, 0, 0},
                                  {"KneeL", 'y', 'k', kQuarter, 0, 0, 0},
                                  {"KneeR", 'y', 'k', 2.0f, 0, 0, 0}};
// Unlike the other shared poses this one has a wave, in SpineLow. Ease with 'r' or 'd' would turn
// that wave into a plain ramp to its base, so kReady is only used directly or through Join.
const std::vector<Move> kReady = {{"ThighL", 'y', 'k', -0.3f, 0, 0, 0}, {"ThighR", 'y', 'k', 0.2f, 0, 0, 0},
                                  {"KneeL", 'y', 'k', 0.4f, 0, 0, 0},   {"KneeR", 'y', 'k', 0.3f, 0, 0, 0},
                                  {"Root", 'Z', 'k', -0.08f, 0, 0, 0},  {"ShoulderL", 'y', 'k', -0.6f, 0, 0, 0},
                                  {"ShoulderR", 'y', 'k', -0.8f, 0, 0, 0}, {"ArmL", 'y', 'k', -0.8f, 0, 0, 0},
                                  {"ArmR", 'y', 'k', -0.6f, 0, 0, 0},   {"SpineLow", 'y', 'c', 0.1f, 0.03f, 1, 0}};

// Ramps a held pose in ('r') or out ('d'), or holds it ('k').
std::vector<Move> Ease(const std::vector<Move>& pose, char shape) {
    std::vector<Move> out;
    // Each move is copied because the pose is shared and must keep its constant values.
    for (Move m : pose) {
        // 'k' passes the moves through untouched, waves included.
        if (shape != 'k') {
            // The held value becomes the ramp's height, so amp must be taken before base is
            // cleared. For kSit's root, 'r' gives 0 at the start, -0.425 halfway and -0.85 at the
            // end, which is just where the held sequence begins.
            m.amp = m.base;
            m.base = 0;
            m.shape = shape;
        }
        out.push_back(m);
    }
    return out;
}

// Both moves are humps, so the arm leaves the rest pose and is back in it at the end. With lift
// 2.4 the shoulder reaches -2.4 at half time while the arm bends by 0.6.
std::vector<Move> Swing(const char* shoulder, const char* arm, float lift) {
    return {{shoulder, 'y', 'h', 0, -lift, 0, 0}, {arm, 'y', 'h', 0, -0.6f, 0, 0}};
}

// The table is built anew on each call, always in the same order. The sequence lines and every
// bone's tracks take their times from that order, so both must come from this one function.
std::vector<Sequence> HumanoidSequences() {
    // Turns about x need opposite signs to raise left and right alike; turns about y, as in
    // armsForward, take the same sign on both sides.
    const std::vector<Move> armsUp = {{"ShoulderL", 'x', 'h', 0, 2.6f, 0, 0}, {"ShoulderR", 'x', 'h', 0, -2.6f, 0, 0}};
    const std::vector<Move> armsForward = {{"ShoulderL", 'y', 'h', 0, -1.4f, 0, 0},
                                           {"ShoulderR", 'y', 'h', 0, -1.4f, 0, 0}};
    // The jaw's equal base and amp keep it between 0 and 0.2, so it opens and closes without
    // passing its rest position.
    const std::vector<Move> talk = {{"ShoulderR", 'y', 'c', -0.5f, 0.3f, 2, 0}, {"ArmR", 'y', 'k', -0.9f, 0, 0, 0},
                                    {"Head", 'z', 'c', 0, 0.15f, 2, 0}, {"Jaw", 'y', 'c', 0.1f, 0.1f, 6, 0}};
    const std::vector<Move> wound = {{"SpineLow", 'y', 'h', 0, -0.35f, 0, 0}, {"Head", 'y', 'h', 0, -0.3f, 0, 0}};
    // The root tips by 1.4, a little short of a quarter turn, and the head turns back by 0.9. The
    // arms work half a wave apart, between -2.9 and -0.1, and the legs kick twice for each arm
    // stroke.
    const std::vector<Move> swim = {{"Root", 'y', 'k', 1.4f, 0, 0, 0},
                                    {"Root", 'Z', 'k', 1.1f, 0, 0, 0},
                                    {"Root", 'X', 'k', -0.9f, 0, 0, 0},
                                    {"ShoulderL", 'y', 'c', -1.5f, 1.4f, 1, 0},
                                    {"ShoulderR", 'y', 'c', -1.5f, 1.4f, 1, 0.5f},
                                    {"ThighL", 'y', 'c', 0, 0.35f, 2, 0},
                                    {"ThighR", 'y', 'c', 0, 0.35f, 2, 0.5f},
                                    {"Head", 'y', 'k', -0.9f, 0, 0, 0}};
    // Base and amp are both negated for the right shoulder, so the arms spread and close together,
    // from 0.3 to 1.1 on either side. The knees stay bent, between 0.1 and 0.7.
    const std::vector<Move> tread = {{"ShoulderL", 'x', 'c', 0.7f, 0.4f, 1, 0}, {"ShoulderR", 'x', 'c', -0.7f, -0.4f, 1, 0},
                                     {"ThighL", 'y', 'c', -0.2f, 0.3f, 1, 0},   {"ThighR", 'y', 'c', -0.2f, 0.3f, 1, 0.5f},
                                     {"KneeL", 'y', 'c', 0.4f, 0.3f, 1, 0.25f}, {"KneeR", 'y', 'c', 0.4f, 0.3f, 1, 0.75f},
                                     {"Root", 'Z', 'c', 0.3f, 0.05f, 1, 0}};
    // Serves both the take-off and the landing: as a hump it starts and ends at rest, with the
    // deepest bend and the lowest root together at half time.
    const std::vector<Move> crouch = {{"ThighL", 'y', 'h', 0, -0.7f, 0, 0}, {"ThighR", 'y', 'h', 0, -0.7f, 0, 0},
                                      {"KneeL", 'y', 'h', 0, 1.2f, 0, 0},   {"KneeR", 'y', 'h', 0, 1.2f, 0, 0},
                                      {"Root", 'Z', 'h', 0, -0.25f, 0, 0}};
    // Held without change, yet each of its bones still gets nine equal keys, since sampling
    // depends on a bone being named and not on its moving.
    const std::vector<Move> tuck = {{"ThighL", 'y', 'k', -0.8f, 0, 0, 0}, {"ThighR", 'y', 'k', -0.5f, 0, 0, 0},
                                    {"KneeL", 'y', 'k', 1.2f, 0, 0, 0},   {"KneeR", 'y', 'k', 0.9f, 0, 0, 0},
                                    {"ShoulderL", 'x', 'k', 0.9f, 0, 0, 0}, {"ShoulderR", 'x', 'k', -0.9f, 0, 0, 0}};
    const std::vector<Move> omni = {{"ShoulderL", 'x', 'k', 1.2f, 0, 0, 0}, {"ShoulderR", 'x', 'k', -1.2f, 0, 0, 0},
                                    {"ArmL", 'x', 'c', 0.3f, 0.1f, 1, 0},   {"ArmR", 'x', 'c', -0.3f, -0.1f, 1, 0}};
    const std::vector<Move> directed = {{"ShoulderL", 'y', 'k', -1.3f, 0, 0, 0}, {"ShoulderR", 'y', 'k', -1.3f, 0, 0, 0},
                                        {"ArmL", 'y', 'c', -0.2f, 0.1f, 1, 0},   {"ArmR", 'y', 'c', -0.2f, 0.1f, 1, 0.5f}};
    // Columns are name, duration, flags, speed, frequency and moves. Waves run whole cycles and
    // humps return to zero, so the repeating entries end as they began. Ramps appear only in
    // entries that play once, as a way in or out of a held pose: SitGroundDown ends on the values
    // SitGround holds, and SitGroundUp starts from them.
    std::vector<Sequence> s = {
        {"Stand", 2000, 0, 0, 0, {{"SpineLow", 'y', 'c', 0, 0.02f, 1, 0}, {"Head", 'y', 'c', 0, 0.02f, 1, 0.25f}}},
        {"Stand 2", 3000, 0, 0, 0.1f, {{"Head", 'z', 'c', 0, 0.6f, 1, 0}, {"SpineLow", 'z', 'c', 0, 0.1f, 1, 0}}},
        {"Stand 3", 3000, 0, 0, 0.1f, Join(armsUp, {{"SpineLow", 'y', 'h', 0, -0.2f, 0, 0}})},
        {"Walk", 1000, 0, 2.5f, 0, Gait(0.5f, 0.05f, 1, 1)},
        {"Run", 700, 0, 7.0f, 0, Gait(0.9f, 0.25f, 1, 1)},
        {"Walkbackwards", 1100, 0, 2.5f, 0, Gait(0.4f, -0.05f, 1, -1)},
        {"ShuffleLeft", 1000, 0, 0, 0, {{"ThighL", 'x', 'c', 0.1f, 0.2f, 1, 0}, {"ThighR", 'x', 'c', -0.1f, 0.2f, 1, 0.5f}}},
        {"ShuffleRight", 1000, 0, 0, 0, {{"ThighL", 'x', 'c', 0.1f, -0.2f, 1, 0}, {"ThighR", 'x', 'c', -0.1f, -0.2f, 1, 0.5f}}},
        {"JumpStart", 300, 1, 0, 0, crouch},
        {"Jump", 400, 0, 0, 0, tuck},
        {"JumpEnd", 300, 1, 0, 0, crouch},
        {"Fall", 600, 0, 0, 0, Join(armsUp, {{"ThighL", 'y', 'k', -0.4f, 0, 0, 0}})},
        {"SwimIdle", 2000, 0, 0, 0, tread},
        {"Swim", 1200, 0, 4.7f, 0, swim},
        {"SwimBackwards", 1200, 0, 2.5f, 0, tread},
        {"SwimLeft", 1200, 0, 4.7f, 0, Join(swim, {{"Root", 'z', 'k', 0.3f, 0, 0, 0}})},
        {"SwimRight", 1200, 0, 4.7f, 0, Join(swim, {{"Root", 'z', 'k', -0.3f, 0, 0, 0}})},
        {"ReadyUnarmed", 1000, 0, 0, 0, kReady},
        {"Ready1H", 1000, 0, 0, 0, kReady},
        {"Ready2H", 1000, 0, 0, 0, kReady},
        {"Ready2HL", 1000, 0, 0, 0, kReady},
        {"ReadyBow", 1000, 0, 0, 0, Join(kReady, {{"ShoulderL", 'x', 'k', 1.4f, 0, 0, 0}})},
        {"AttackUnarmed", 900, 1, 0, 0, Join(Swing("ShoulderR", "ArmR", 1.6f), {{"SpineLow", 'z', 'h', 0, 0.3f, 0, 0}})},
        {"Attack1H", 900, 1, 0, 0, Join(Swing("ShoulderR", "ArmR", 2.4f), {{"SpineLow", 'y', 'h', 0, 0.3f, 0, 0}})},
        {"Attack2H", 1100, 1, 0, 0, Join(Swing("ShoulderR", "ArmR", 2.6f), Swing("ShoulderL", "ArmL", 2.6f))},
        {"Attack2HL", 1100, 1, 0, 0, Join(Swing("ShoulderR", "ArmR", 2.6f), Swing("ShoulderL", "ArmL", 2.6f))},
        {"AttackOff", 900, 1, 0, 0, Swing("ShoulderL", "ArmL", 2.0f)},
        {"ParryUnarmed", 600, 1, 0, 0, Join(kReady, {{"ArmL", 'x', 'h', 0, -1.0f, 0, 0}})},
        {"Parry1H", 600, 1, 0, 0, Join(kReady, {{"ArmR", 'x', 'h', 0, 1.0f, 0, 0}})},
        {"Dodge", 600, 1, 0, 0, {{"SpineLow", 'x', 'h', 0, 0.5f, 0, 0}, {"Root", 'Y', 'h', 0, 0.3f, 0, 0}}},
        {"ShieldBlock", 600, 1, 0, 0, Join(kReady, {{"ShoulderL", 'y', 'h', 0, -0.6f, 0, 0}})},
        {"SpellPrecast", 1000, 0, 0, 0, directed},
        {"SpellCast", 800, 1, 0, 0, Join(armsForward, {{"SpineLow", 'y', 'h', 0, 0.2f, 0, 0}})},
        {"SpellCastOmni", 900, 1, 0, 0, armsUp},
        {"SpellCastDirected", 900, 1, 0, 0, armsForward},
        {"ReadySpellOmni", 1000, 0, 0, 0, omni},
        {"ReadySpellDirected", 1000, 0, 0, 0, directed},
        {"ChannelCastOmni", 1000, 0, 0, 0, omni},
        {"ChannelCastDirected", 1000, 0, 0, 0, directed},
        {"CombatWound", 400, 1, 0, 0, wound},
        {"CombatCritical", 600, 1, 0, 0, Join(wound, {{"Root", 'X', 'h', 0, -0.2f, 0, 0}})},
        {"StandWound", 500, 1, 0, 0, wound},
        {"Stun", 1500, 0, 0, 0, {{"Head", 'y', 'k', 0.5f, 0, 0, 0}, {"SpineLow", 'x', 'c', 0, 0.1f, 1, 0}}},
        {"Death", 1200, 1, 0, 0, Ease(kLying, 'r')},
        {"Dead", 1000, 0, 0, 0, kLying},
        {"Rise", 1200, 1, 0, 0, Ease(kLying, 'd')},
        {"SitGroundDown", 600, 1, 0, 0, Ease(kSit, 'r')},
        {"SitGround", 2000, 0, 0, 0, kSit},
        {"SitGroundUp", 600, 1, 0, 0, Ease(kSit, 'd')},
        {"EmoteSitGround", 2000, 0, 0, 0, kSit},
        {"SleepDown", 800, 1, 0, 0, Ease(kSleeping, 'r')},
        {"Sleep", 3000, 0, 0, 0, kSleeping},
        {"SleepUp", 800, 1, 0, 0, Ease(kSleeping, 'd')},
        {"EmoteSleep", 3000, 0, 0, 0, kSleeping},
        {"KneelStart", 500, 1, 0, 0, Ease(kKneel, 'r')},
        {"KneelLoop", 2000, 0, 0, 0, kKneel},
        {"KneelEnd", 500, 1, 0, 0, Ease(kKneel, 'd')},
        {"EmoteKneel", 2000, 0, 0, 0, kKneel},
        {"SitChairLow", 2000, 0, 0, 0, Join(kSit, {{"Root", 'Z', 'k', 0.25f, 0, 0, 0}, {"KneeL", 'y', 'k', 1.2f, 0, 0, 0}, {"KneeR", 'y', 'k', 1.2f, 0, 0, 0}})},
        {"SitChairMed", 2000, 0, 0, 0, Join(kSit, {{"Root", 'Z', 'k', 0.4f, 0, 0, 0}, {"KneeL", 'y', 'k', kQuarter, 0, 0, 0}, {"KneeR", 'y', 'k', kQuarter, 0, 0, 0}})},
        {"SitChairHigh", 2000, 0, 0, 0, Join(kSit, {{"Root", 'Z', 'k', 0.55f, 0, 0, 0}, {"KneeL", 'y', 'k', 1.4f, 0, 0, 0}, {"KneeR", 'y', 'k', 1.4f, 0, 0, 0}})},
        {"EmoteTalk", 2000, 1, 0, 0, talk},
        {"EmoteTalkExclamation", 2000, 1, 0, 0, Join(talk, {{"ShoulderL", 'x', 'h', 0, 1.0f, 0, 0}})},
        {"EmoteTalkQuestion", 2000, 1, 0, 0, Join(talk, {{"Head", 'x', 'k', 0.25f, 0, 0, 0}})},
        {"EmoteBow", 1500, 1, 0, 0, {{"SpineLow", 'y', 'h', 0, 0.9f, 0, 0}, {"Head", 'y', 'h', 0, 0.3f, 0, 0}}},
        {"EmoteWave", 1500, 1, 0, 0, {{"ShoulderR", 'x', 'k', -2.6f, 0, 0, 0}, {"ArmR", 'x', 'c', 0, 0.5f, 3, 0}}},
        {"EmoteCheer", 1500, 1, 0, 0, Join(armsUp, {{"Root", 'Z', 'c', 0.05f, 0.05f, 3, 0}})},
        {"EmoteDance", 2000, 0, 0, 0, {{"SpineLow", 'x', 'c', 0, 0.3f, 2, 0}, {"ShoulderL", 'x', 'c', 1.0f, 0.8f, 2, 0},
                                       {"ShoulderR", 'x', 'c', -1.0f, 0.8f, 2, 0}, {"Root", 'Z', 'c', 0.05f, 0.05f, 4, 0}}},
        {"EmoteLaugh", 1500, 1, 0, 0, {{"SpineLow", 'y', 'c', -0.15f, 0.1f, 4, 0}, {"Head", 'y', 'k', -0.3f, 0, 0, 0}}},
        {"EmoteRude", 1200, 1, 0, 0, Swing("ShoulderR", "ArmR", 1.2f)},
        {"EmoteRoar", 1200, 1, 0, 0, Join(armsUp, {{"Head", 'y', 'h', 0, -0.4f, 0, 0}, {"Jaw", 'y', 'h', 0, 0.4f, 0, 0}})},
        {"EmotePoint", 1200, 1, 0, 0, {{"ShoulderR", 'y', 'h', 0, -1.5f, 0, 0}}},
        {"EmoteSalute", 1200, 1, 0, 0, {{"ShoulderR", 'y', 'h', 0, -1.2f, 0, 0}, {"ArmR", 'y', 'h', 0, -2.0f, 0, 0}}},
        {"EmoteApplaud", 1500, 1, 0, 0, Join(armsForward, {{"ArmL", 'x', 'c', 0.3f, 0.3f, 5, 0}, {"ArmR", 'x', 'c', -0.3f, -0.3f, 5, 0}})},
        {"EmoteFlex", 1500, 1, 0, 0, {{"ShoulderL", 'x', 'h', 0, 1.5f, 0, 0}, {"ShoulderR", 'x', 'h', 0, -1.5f, 0, 0},
                                      {"ArmL", 'y', 'h', 0, -2.0f, 0, 0}, {"ArmR", 'y', 'h', 0, -2.0f, 0, 0}}},
        {"EmoteShy", 1500, 1, 0, 0, {{"Head", 'y', 'h', 0, 0.5f, 0, 0}, {"ShoulderL", 'y', 'h', 0, -0.5f, 0, 0}}},
        {"EmoteCry", 1500, 1, 0, 0, {{"Head", 'y', 'k', 0.5f, 0, 0, 0}, {"ShoulderR", 'y', 'k', -1.8f, 0, 0, 0},
                                     {"ArmR", 'y', 'k', -1.2f, 0, 0, 0}, {"SpineLow", 'y', 'c', 0.1f, 0.05f, 4, 0}}},
        {"EmoteBeg", 1500, 1, 0, 0, Join(kKneel, armsForward)},
        {"EmoteShout", 1200, 1, 0, 0, {{"Head", 'y', 'k', -0.3f, 0, 0, 0}, {"Jaw", 'y', 'h', 0, 0.4f, 0, 0}}},
        {"EmoteChicken", 1500, 1, 0, 0, {{"ShoulderL", 'x', 'c', 0.6f, 0.4f, 4, 0}, {"ShoulderR", 'x', 'c', -0.6f, -0.4f, 4, 0}}},
        {"EmoteKiss", 1200, 1, 0, 0, {{"ShoulderR", 'y', 'h', 0, -1.2f, 0, 0}, {"ArmR", 'y', 'h', 0, -1.6f, 0, 0}}},
        {"EmoteEat", 2000, 0, 0, 0, {{"ShoulderR", 'y', 'k', -0.8f, 0, 0, 0}, {"ArmR", 'y', 'c', -1.6f, 0.4f, 2, 0}}},
        {"EmoteWork", 2000, 0, 0, 0, Swing("ShoulderR", "ArmR", 1.4f)},
        {"EmoteUseStanding", 2000, 1, 0, 0, armsForward},
        {"Loot", 1200, 1, 0, 0, Join(Ease(kKneel, 'k'), {{"ShoulderR", 'y', 'k', -0.7f, 0, 0, 0}})},
        {"NPCWelcome", 1500, 1, 0, 0, {{"ShoulderR", 'x', 'h', 0, -1.2f, 0, 0}, {"Head", 'y', 'h', 0, 0.2f, 0, 0}}},
        {"NPCGoodbye", 1500, 1, 0, 0, {{"ShoulderR", 'x', 'k', -2.4f, 0, 0, 0}, {"ArmR", 'x', 'c', 0, 0.4f, 2, 0}}},
    };
    return s;
}

// A list of its own with its own time line and bone names: start times here have nothing to do
// with the humanoid ones.
std::vector<Sequence> BoarSequences() {
    // Diagonal legs share a phase, and the two pairs are half a wave apart. A negative swing, as
    // for Walkbackwards, reverses the legs. Head and root move twice a cycle, once for each pair.
    auto trot = [](float swing, float cycles) {
        return std::vector<Move>{{"LegFL", 'y', 'c', 0, swing, cycles, 0},
                                 {"LegBR", 'y', 'c', 0, swing, cycles, 0},
                                 {"LegFR", 'y', 'c', 0, swing, cycles, 0.5f},
                                 {"LegBL", 'y', 'c', 0, swing, cycles, 0.5f},
                                 {"Head", 'y', 'c', 0, 0.05f, cycles * 2, 0},
                                 {"Root", 'Z', 'c', 0.02f, 0.02f, cycles * 2, 0}};
    };
    // One pose for death and sleep alike; Birth also uses it, falling from it to the rest pose as
    // SleepUp does.
    const std::vector<Move> lying = {{"Root", 'x', 'k', kQuarter, 0, 0, 0}, {"Root", 'Z', 'k', 0.3f, 0, 0, 0},
                                     {"LegFL", 'y', 'k', -0.4f, 0, 0, 0},    {"LegBL", 'y', 'k', 0.4f, 0, 0, 0}};
    const std::vector<Move> gore = {{"Head", 'y', 'h', 0, 0.6f, 0, 0}, {"Root", 'X', 'h', 0, 0.3f, 0, 0}};
    // The legs keep the trot's diagonal pairs, while the root stays lifted by a constant 0.35.
    const std::vector<Move> swim = {{"Root", 'Z', 'k', 0.35f, 0, 0, 0}, {"LegFL", 'y', 'c', 0, 0.6f, 1, 0},
                                    {"LegFR", 'y', 'c', 0, 0.6f, 1, 0.5f}, {"LegBL", 'y', 'c', 0, 0.6f, 1, 0.5f},
                                    {"LegBR", 'y', 'c', 0, 0.6f, 1, 0}, {"Head", 'y', 'k', -0.3f, 0, 0, 0}};
    // The order sets the times: Stand runs from 0 to 2000, Stand 2 from 2001 to 4501, and Walk
    // starts at 4502.
    return {
        {"Stand", 2000, 0, 0, 0, {{"Head", 'y', 'c', 0, 0.03f, 1, 0}, {"Tail", 'z', 'c', 0, 0.3f, 2, 0}}},
        {"Stand 2", 2500, 0, 0, 0.1f, {{"Head", 'y', 'h', 0, 0.6f, 0, 0}, {"Jaw", 'y', 'c', 0.1f, 0.1f, 5, 0}}},
        {"Walk", 1000, 0, 2.5f, 0, trot(0.4f, 1)},
        {"Run", 600, 0, 7.0f, 0, trot(0.8f, 1)},
        {"Walkbackwards", 1100, 0, 2.0f, 0, trot(-0.3f, 1)},
        {"ShuffleLeft", 1000, 0, 0, 0, trot(0.2f, 1)},
        {"ShuffleRight", 1000, 0, 0, 0, trot(0.2f, 1)},
        {"ReadyUnarmed", 1000, 0, 0, 0, {{"Head", 'y', 'k', 0.3f, 0, 0, 0}, {"LegFL", 'y', 'c', 0, 0.2f, 1, 0}}},
        {"AttackUnarmed", 800, 1, 0, 0, gore},
        {"Attack1H", 800, 1, 0, 0, gore},
        {"ParryUnarmed", 600, 1, 0, 0, {{"Root", 'X', 'h', 0, -0.2f, 0, 0}}},
        {"Dodge", 600, 1, 0, 0, {{"Root", 'Y', 'h', 0, 0.3f, 0, 0}}},
        {"CombatWound", 400, 1, 0, 0, {{"Head", 'y', 'h', 0, -0.4f, 0, 0}, {"Root", 'X', 'h', 0, -0.1f, 0, 0}}},
        {"CombatCritical", 600, 1, 0, 0, {{"Head", 'y', 'h', 0, -0.6f, 0, 0}, {"Root", 'x', 'h', 0, 0.3f, 0, 0}}},
        {"Stun", 1500, 0, 0, 0, {{"Head", 'y', 'k', 0.4f, 0, 0, 0}, {"Root", 'x', 'c', 0, 0.1f, 1, 0}}},
        {"SpellCast", 800, 1, 0, 0, {{"Head", 'y', 'h', 0, -0.5f, 0, 0}}},
        {"Death", 1000, 1, 0, 0, Ease(lying, 'r')},
        {"Dead", 1000, 0, 0, 0, lying},
        {"SleepDown", 800, 1, 0, 0, Ease(lying, 'r')},
        {"Sleep", 3000, 0, 0, 0, lying},
        {"SleepUp", 800, 1, 0, 0, Ease(lying, 'd')},
        {"SwimIdle", 2000, 0, 0, 0, swim},
        {"Swim", 1000, 0, 4.0f, 0, swim},
        {"JumpStart", 300, 1, 0, 0, {{"Root", 'Z', 'h', 0, -0.1f, 0, 0}}},
        {"Jump", 400, 0, 0, 0, {{"LegFL", 'y', 'k', -0.5f, 0, 0, 0}, {"LegBL", 'y', 'k', 0.5f, 0, 0, 0}}},
        {"JumpEnd", 300, 1, 0, 0, {{"Root", 'Z', 'h', 0, -0.1f, 0, 0}}},
        {"Fall", 600, 0, 0, 0, {{"LegFL", 'y', 'k', -0.5f, 0, 0, 0}}},
        {"EmoteRoar", 1200, 1, 0, 0, {{"Head", 'y', 'h', 0, -0.5f, 0, 0}, {"Jaw", 'y', 'h', 0, 0.5f, 0, 0}}},
        {"Birth", 800, 1, 0, 0, Ease(lying, 'd')},
    };
}

// The rotation of turns about x, then y, then z.
void Quaternion(float ax, float ay, float az, float q[4]) {
    // A quaternion takes half of each angle. No angles at all give 0,0,0,1, the rest pose; a y
    // turn of -kQuarter alone gives 0,-0.70711,0,0.70711.
    const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
    const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
    const float cz = std::cos(az / 2), sz = std::sin(az / 2);
    q[0] = sx * cy * cz - cx * sy * sz;
    q[1] = cx * sy * cz + sx * cy * sz;
    q[2] = cx * cy * sz - sx * sy * cz;
    // The scalar part comes last, the order in which the keys are written. The result has unit
    // length by construction, so it needs no normalizing.
    q[3] = cx * cy * cz + sx * sy * sz;
}

// The bounds text goes unchanged onto every line, so one box and radius must suit all sequences of
// the model.
std::string SequenceLines(const std::vector<Sequence>& list, const char* bounds) {
    std::string out;
    int start = 0;
    // snprintf cuts a longer line short, and the newline would be the first thing lost, so names
    // and bounds together must stay well below this size.
    char line[256];
    for (const Sequence& s : list) {
        std::string name = s.name;
        std::string variation;
        const size_t blank = name.find(' ');
        if (blank != std::string::npos) {
            // The number must be read before the resize below, which cuts it off the name.
            variation = " variation=" + name.substr(blank + 1);
            name.resize(blank);
        }
        // The text puts speed before flags, the reverse of the struct's order, so the arguments
        // must follow the format and not the table's columns.
        std::snprintf(line, sizeof line, "sequence %s %d %d speed=%g flags=%d freq=%g %s%s\n", name.c_str(), start,
                      start + s.duration, s.speed, s.flags, s.frequency, bounds, variation.c_str());
        out += line;
        // The extra 1 keeps the last key of one sequence and the first of the next from sharing a
        // time. TrackLines must step in the same way, or the keys would drift out of their
        // intervals.
        start += s.duration + 1;
    }
    return out;
}

// A bone's rotation track (and the root's translation) over every sequence.
std::string TrackLines(const std::vector<Sequence>& list, const char* bone) {
    // Both tracks are built side by side, and a track that no move ever touched is dropped only at
    // the end.
    std::string rotation = "track rotation linear\n";
    std::string translation = "track translation linear\n";
    bool moves = false, shifts = false;
    int start = 0;
    char line[160];
    for (const Sequence& s : list) {
        bool here = false;
        for (const Move& m : s.moves) {
            here = here || std::strcmp(m.bone, bone) == 0;
        }
        // A bone left alone here still gets a key at each end, both at rest. Without them linear
        // interpolation would carry it from the previous sequence's last key towards the next
        // one's first.
        const int samples = here ? kSamples : 2;
        for (int k = 0; k < samples; ++k) {
            // At least two samples keep the divisor above zero, and the last one gives exactly t =
            // 1, so the final key falls on the sequence's end time.
            const float t = float(k) / float(samples - 1);
            // Cleared for each key, since the moves below add to them.
            float turn[3] = {0, 0, 0}, shift[3] = {0, 0, 0};
            for (const Move& m : s.moves) {
                if (std::strcmp(m.bone, bone) != 0) {
                    continue;
                }
                // For the left thigh in Walk, the third sample has t = 0.25, so the wave is at 1
                // and the value is 0 - 0.5 * 1 = -0.5.
                const float v = m.base + m.amp * Shape(m, t);
                const char* axes = "xyzXYZ";
                const char* at = std::strchr(axes, m.axis);
                if (at == nullptr) {
                    continue;
                }
                // The position in the string is the index: 0 to 2 are turns about x, y, z, and 3
                // to 5 are shifts along X, Y, Z.
                const long i = at - axes;
                if (i < 3) {
                    turn[i] += v;
                    // Set when a turn is named, even if its value is zero at this sample.
                    moves = true;
                } else {
                    shift[i - 3] += v;
                    shifts = true;
                }
            }
            // Rounded to whole time units: in Run, which lasts 700, the second key falls at 87.5
            // and is written as start + 88.
            const int time = start + int(std::lround(t * float(s.duration)));
            float q[4];
            // Angles are summed per axis first and combined once, so the order of moves in a table
            // row does not affect the order of the turns.
            Quaternion(turn[0], turn[1], turn[2], q);
            std::snprintf(line, sizeof line, "key %d %.5f,%.5f,%.5f,%.5f\n", time, q[0], q[1], q[2], q[3]);
            rotation += line;
            std::snprintf(line, sizeof line, "key %d %.4f,%.4f,%.4f\n", time, shift[0], shift[1], shift[2]);
            translation += line;
        }
        // Must advance exactly as in SequenceLines.
        start += s.duration + 1;
    }
    // A bone that no sequence names yields an empty string, and one that only turns yields no
    // translation track.
    return (moves ? rotation : std::string()) + (shifts ? translation : std::string());
}

}  // namespace

// The bounds cover the whole set of sequences; a motion that reaches further needs larger numbers
// here.
std::string PeopleHumanoidSequences() {
    return SequenceLines(HumanoidSequences(), "radius=2.2 min=-1.2,-1,0 max=1.2,1,2.2");
}

// Rebuilds the whole table for each bone. A misspelt name gives no error, just an empty result
// like that of a bone that never moves.
std::string PeopleHumanoidTracks(const char* bone) { return TrackLines(HumanoidSequences(), bone); }

std::string PeopleBoarSequences() { return SequenceLines(BoarSequences(), "radius=1.2 min=-1,-0.5,0 max=1,0.5,1"); }

// Takes the boar's own bone names, such as LegFL or Tail; a name found only in the humanoid table
// gives empty text.
std::string PeopleBoarTracks(const char* bone) { return TrackLines(BoarSequences(), bone); }
