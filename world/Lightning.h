#ifndef WORLD_LIGHTNING_H
#define WORLD_LIGHTNING_H

// Lightning bolts: jagged, flickering, textured ribbons between two points,
// kept by one manager in a slot array under bolt ids. A bolt builds a
// random polyline between its end points, lets it wander a little every
// frame and draws it as a camera-facing triangle strip whose texture
// scrolls. A removed bolt keeps its object (and its arrays) for the next
// Add, which hands its id out again.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

struct HTEXTURE__;

// A bolt's end points may be moved before each render; the callback gets
// copies and returns the new points in them.
using LIGHTNINGCALLBACK = void (*)(void* param, uint32_t boltId, NVeltrax::C3Vector* source,
                                   NVeltrax::C3Vector* destination);

// Segments are at least this long, and a stroke has at most this many
// points, whatever the caller asks for (the strip's indices are 16-bit).
constexpr float LIGHTNING_MIN_SEGMENT = 0.01f;
constexpr uint32_t LIGHTNING_MAX_POINTS = 32766;

class CLightning {
public:
    enum : uint32_t { FLAG_REBUILD = 0x1, FLAG_VISIBLE = 0x2 };

    //                  interface
    CLightning() = default;
    ~CLightning();
    CLightning(const CLightning&) = delete;
    CLightning& operator=(const CLightning&) = delete;
    void SetColor(NVeltrax::CImVector color) { m_color = color; }
    void SetSource(const NVeltrax::C3Vector& p) {
        m_source = p;
        m_flags |= FLAG_REBUILD;
    }
    void SetDestination(const NVeltrax::C3Vector& p) {
        m_destination = p;
        m_flags |= FLAG_REBUILD;
    }
    // A random polyline from the source to the destination into `out`.
    void BuildStroke(TQGrowableArray<NVeltrax::C3Vector>& out) const;
    bool HasFiniteEnds() const;
    void Update(float seconds);
    // The ribbon's vertices in view space; false when there is nothing to draw.
    bool BuildRibbon(const NVeltrax::C44Matrix& toView);
    void Render(uint32_t boltId, const NVeltrax::C3Vector& cameraPos);
    uint32_t PointCount() const { return m_points.Count(); }
    const NVeltrax::C3Vector& Point(uint32_t i) const { return m_points[i]; }
    const NVeltrax::C2Vector& TexCoord(uint32_t i) const { return m_texCoords[i]; }
    float Time() const { return m_time; }
    bool IsVisible() const { return (m_flags & FLAG_VISIBLE) != 0; }

    NVeltrax::C3Vector m_source;
    NVeltrax::C3Vector m_destination;
    float m_segmentLength = -2.0f;
    float m_width = 1.0f;
    NVeltrax::CImVector m_color;
    float m_jitter = 0.0f;
    float m_texturePeriod = 0.0f;
    float m_spare = 0.0f;
    TQGrowableArray<NVeltrax::C3Vector> m_points;
    TQGrowableArray<NVeltrax::C3Vector> m_vertices;
    TQGrowableArray<NVeltrax::C2Vector> m_texCoords;
    TQGrowableArray<uint16_t> m_indices;
    float m_time = 0.0f;
    HTEXTURE__* m_texture = nullptr;
    LIGHTNINGCALLBACK m_callback = nullptr;
    void* m_callbackParam = nullptr;
    uint32_t m_flags = FLAG_REBUILD;
};

class CLightningManager {
public:
    static constexpr uint32_t BADBOLT = 0xFFFFFFFFu;

    //                  interface
    CLightningManager() = default;
    ~CLightningManager();
    CLightningManager(const CLightningManager&) = delete;
    CLightningManager& operator=(const CLightningManager&) = delete;
    // A bolt (hidden until SetBoltVisible); reuses the most recently freed id.
    uint32_t Add(const NVeltrax::C3Vector& source, const NVeltrax::C3Vector& destination, float segmentLength,
                 float width, NVeltrax::CImVector color, float jitter, float texturePeriod, float spare,
                 HTEXTURE__* texture, LIGHTNINGCALLBACK callback, void* callbackParam);
    // New end points (either may be null, not both); false for a bad id.
    bool Move(uint32_t boltId, const NVeltrax::C3Vector* source, const NVeltrax::C3Vector* destination);
    // Frees the id; false for a bad or already removed one.
    bool Remove(uint32_t boltId);
    void SetBoltVisible(uint32_t boltId, bool visible);
    void Update(float seconds);
    void Render(const NVeltrax::C3Vector& cameraPos);
    // The live bolt of an id, or null.
    CLightning* Bolt(uint32_t boltId) const;
    uint32_t SlotCount() const { return m_bolts.Count(); }

private:
    struct Slot {
        CLightning* bolt;
        bool free;  // removed: the object waits for the next Add
    };

    TQGrowableArray<Slot> m_bolts;
    TQGrowableArray<uint32_t> m_freeIds;
};

//                      interface: the world's one manager
// Made on first use; the world's frame updates and draws it.
CLightningManager& LightningManager();
void LightningUpdate(float seconds);
void LightningRender(const NVeltrax::C3Vector& cameraPos);
// Destroys the manager and every bolt.
void LightningShutdown();
// Seeds the bolts' random generator (0 at program start).
void LightningSeed(uint32_t seed);

#endif
