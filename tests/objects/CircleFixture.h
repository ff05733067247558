// The selection circle drawn headless on the fixture map's hill: the circle
// texture (a white disc on black, so ground beyond the circle's box stays as
// it was), the map loaded around a ground point, one frame with an object's
// per-frame pass after the world, and the window read back to compare
// regions of two frames.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "model/IModel.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "world/WorldFixture.h"

namespace circle_test {

class CircleSuite : public world_test::WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        ZtxImage circle;
        circle.width = circle.height = 32;
        circle.argb.assign(32 * 32, 0xFF000000u);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 14 * 14) {
                    circle.argb[size_t(y * 32 + x)] = 0xFFFFFFFFu;
                }
            }
        }
        ZtxWriteOptions options;
        std::filesystem::create_directories(DataPath("Textures"));
        ASSERT_TRUE(WriteFileBytes(DataPath("Textures/UnitSelectTexture.ztx"), ZtxWrite(circle, options)));
        QFile::RebuildHash();
        ObjectAllocInitialize();
    }

    // The object manager, movement and the base object, with a game UI
    // whose locked target is s_locked.
    void StartObjects(const char* moveLog) {
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_NORMAL, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize(moveLog);
        CGObject_C::Initialize();
        s_locked = 0;
        m_imports.lockedTarget = [] { return s_locked; };
        GameUISetImports(&m_imports);
    }
    // The map unloaded and what StartObjects started stopped.
    void StopObjects() {
        GameUISetImports(nullptr);
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        CGObject_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
    }
    // Applies an object update message.
    static void Apply(const std::vector<uint8_t>& message) {
        CDataStore store(message.data(), uint32_t(message.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    }
    // Creates an object of a type standing at `at`, its scale 1, wearing
    // a box whose bounding sphere has a radius of 4 (a circle of radius 2);
    // null when the manager made none or its model does not load. Create
    // flags 1 make a player the active one.
    static CGObject_C* PlaceBox(uint8_t typeId, uint32_t typeMask, uint64_t guid, const C3Vector& at,
                                const std::vector<objwrite::Field>& more, uint32_t createFlags = 0) {
        objwrite::UpdateWriter w;
        objwrite::Movement place;
        place.x = at.x;
        place.y = at.y;
        place.z = at.z;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", typeMask});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.insert(f.end(), more.begin(), more.end());
        w.Create(typeId, guid, place, f, createFlags);
        Apply(w.Update());
        CGObject_C* object = OBJECT_PTR(guid);
        if (object == nullptr) {
            return nullptr;
        }
        const CAaBox box(C3Vector(-2.0f, -2.0f, 0.0f), C3Vector(2.0f, 2.0f, 4.0f * std::sqrt(2.0f)));
        object->SetObjectModel(ModelCreateBox(box, nullptr, 0));
        return object->UpdateModelLoadStatus() == 1 ? object : nullptr;
    }
    // Loads the map around the hill top, puts `target` on the ground there
    // and the eye 8 above it, a little aside.
    static void LoadHill(C3Vector& target, C3Vector& eye) {
        target = C3Vector(16600.0f, 16600.0f, 60.0f);
        EXPECT_TRUE(CWorld::LoadMap("Fixture", 1, target, nullptr));
        eye = C3Vector(16600.0f + 6.0f, 16600.0f - 4.0f, 70.0f);
        for (int i = 0; i < 3; ++i) {
            DayNightGetInfo()->dayProgression = 0.5f;
            Frame(eye, target, 0.0f, 5000);
            AsyncFileReadWaitAll();
        }
        float z = 0.0f;
        ASSERT_TRUE(CMap::GetTerrainHeight(C3Vector(16600.0f, 16600.0f, 0.0f), &z, nullptr));
        target.z = z;
        eye.z = z + 8.0f;
    }
    // One world render, then waits until every texture is in.
    static void WaitTextures() {
        CWorld::Render();
        for (int i = 0; i < 500 && !TextureAllLoaded(); ++i) {
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
            usleep(2000);
        }
    }
    // One frame; the object's per-frame pass after the world draws its
    // circle. The window pixels, rows from the top.
    static std::vector<uint32_t> Draw(const C3Vector& eye, const C3Vector& target, CGObject_C* object) {
        DayNightGetInfo()->dayProgression = 0.5f;
        Frame(eye, target, 0.0f, 5000);
        GxSceneClear(3);
        CWorld::SetEnvironment();
        CWorld::Render();
        object->PreAnimate();
        CiRect rect(0, 0, 600, 800);
        TQGrowableArray<CImVector> pixels;
        GxDevReadPixels(rect, pixels);
        std::vector<uint32_t> out(800 * 600, 0);
        for (uint32_t i = 0; i < pixels.Count() && i < out.size(); ++i) {
            out[i] = pixels[i].value;
        }
        return out;
    }
    // The window pixel of a world point, or false when it is off screen.
    static bool Pixel(const C3Vector& point, int& x, int& y) {
        C2Vector screen;
        if (!WorldTextScreenCoordinates(point, screen)) {
            return false;
        }
        x = int(screen.x * 800.0f);
        y = int((1.0f - screen.y) * 600.0f);
        return true;
    }

    ClntObjMgr* m_mgr = nullptr;
    GAMEUIIMPORTS m_imports;
    static inline uint64_t s_locked = 0;
};

// The mean rise of one channel (shift 16 red, 8 green, 0 blue) of b over a
// inside a box of window pixels.
inline double MeanRise(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int shift, int x0, int y0,
                       int x1, int y1) {
    double total = 0.0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, 600); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, 800); ++x) {
            total +=
                double(int((b[size_t(y * 800 + x)] >> shift) & 0xFF) - int((a[size_t(y * 800 + x)] >> shift) & 0xFF));
            ++n;
        }
    }
    return n > 0 ? total / n : 0.0;
}

// The mean rise over the three colour channels.
inline double MeanRise(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1) {
    return (MeanRise(a, b, 16, x0, y0, x1, y1) + MeanRise(a, b, 8, x0, y0, x1, y1) +
            MeanRise(a, b, 0, x0, y0, x1, y1)) /
           3.0;
}

}  // namespace circle_test
