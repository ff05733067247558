#ifndef TOOLS_OBJWRITE_OBJWRITER_H
#define TOOLS_OBJWRITE_OBJWRITER_H

// Writes the world server's object messages from a description by field
// name: the update (169) with create, values, movement, out-of-range and
// near-objects blocks, its compressed form (500) and the destroy (170).
// Field places come from this writer's own table of the blocks.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace objwrite {

using Bytes = std::vector<uint8_t>;

// A field by name; word picks a word of a multi-word field.
struct Field {
    std::string name;
    uint32_t value = 0;
    uint32_t word = 0;
};

struct Movement {
    uint32_t flags = 0;
    uint32_t time = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, facing = 0.0f;
    float speeds[6] = {2.5f, 7.0f, 4.5f, 4.72f, 2.5f, 3.14159f};
    // With the transport flag (0x1000000): the transport and the place and
    // facing in its frame.
    uint64_t transport = 0;
    float tx = 0.0f, ty = 0.0f, tz = 0.0f, tfacing = 0.0f;
    // A spline block is written when points are given (flags gain 0x200000).
    std::vector<float> splinePoints;  // x, y, z per point
    uint32_t splineDuration = 1000;
    int32_t splineElapsed = 0;
};

// The absolute word of a field in a type's field block, or -1.
int32_t FieldWord(uint32_t typeId, const std::string& name);
// A GUID field's two words.
std::vector<Field> GuidField(const std::string& name, uint64_t guid);
uint32_t FloatBits(float f);
// The fields every create block starts with (the GUID, the type mask, a scale
// of 1), then `more`.
std::vector<Field> Base(uint64_t guid, uint32_t typeMask, std::vector<Field> more = {});

class UpdateWriter {
public:
    void Create(uint32_t typeId, uint64_t guid, const Movement& move, const std::vector<Field>& fields,
                uint32_t createFlags = 0);
    void Values(uint32_t typeId, uint64_t guid, const std::vector<Field>& fields);
    void Move(uint64_t guid, const Movement& move);
    void OutOfRange(const std::vector<uint64_t>& guids);
    void Near(const std::vector<uint64_t>& guids);
    // The message body after its id.
    Bytes Update(bool firstPass = false) const;
    Bytes Compressed(bool firstPass = false) const;
    static Bytes Destroy(uint64_t guid);
    uint32_t Blocks() const { return m_blocks; }

private:
    void ValuesPart(uint32_t typeId, const std::vector<Field>& fields);
    void MovementRecord(const Movement& move);

    Bytes m_body;
    uint32_t m_blocks = 0;
};

// The movement messages of the world server, as the wire carries them.
struct MoveStatus {
    uint32_t flags = 0;
    uint32_t time = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, facing = 0.0f;
    uint64_t transport = 0;  // with the transport flag (0x1000000)
    float tx = 0.0f, ty = 0.0f, tz = 0.0f, tfacing = 0.0f;
    float pitch = 0.0f;       // with swimming (0x100000)
    uint32_t timeFallen = 0;  // with falling (0x1000): five values
    float fall[4] = {};
    float stepUp = 0.0f;  // with stepping up (0x2000000)
};
Bytes StatusBytes(const MoveStatus& s);
// A movement event: GUID, status, then extra floats (a speed, a launch).
Bytes MoveEvent(uint64_t guid, const MoveStatus& s, const std::vector<float>& extra = {});

struct MonsterMove {
    uint64_t guid = 0;
    float start[3] = {};
    uint32_t unknown = 0;
    uint8_t kind = 0;  // 0 none, 1 stop, 2 point, 3 object, 4 angle
    float point[3] = {};
    uint64_t target = 0;
    float angle = 0.0f;
    uint32_t flags = 0;  // 0x200: every point sent whole
    uint32_t duration = 0;
    // The path, x, y, z per point; without 0x200 the last is the
    // destination and the others go as packed offsets from it.
    std::vector<float> points;
    int64_t countOverride = -1;  // a count other than the points'
};
Bytes MonsterMoveBytes(const MonsterMove& m);
// An offset from the destination in quarter yards: x and y 11 bits, z 10.
uint32_t PackOffset(float dx, float dy, float dz);

}  // namespace objwrite

#endif
