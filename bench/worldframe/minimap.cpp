// The minimap frame updated and drawn each frame while the player walks,
// with 50 tracked units as blips (their positions collected again each
// frame, since the picture changed), against the same four tile quads and
// 50 blip quads drawn directly through the device, the blips' places
// converted by hand from the units' positions. Both present and finish the
// frame (glFinish), so llvmpipe's rasterisation of it is part of both, and
// both are timed on the process's CPU, the renderer's threads included.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchInterface.h"
#include "BenchMinimap.h"
#include "BenchObjects.h"
#include "BenchRatio.h"
#include "archive/Archive.h"
#include "db/ClientDB.h"
#include "gx/Gx.h"
#include "map/Map.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "textures/Texture.h"
#include "textures/Textures.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "worldframe/maps/MinimapFrame.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kBlips = 50;
constexpr uint64_t kHero = 0x0000000000000031ull;
constexpr float kX = 16440.0f, kY = 16520.0f;

uint64_t UnitGuid(uint32_t i) { return 0xF130000000000700ull | (i + 1); }

bool WriteSolid(const std::string& path, uint32_t colour, uint32_t size, bool round) {
    ZtxImage image;
    image.width = image.height = size;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float(x) + 0.5f) / float(size) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(size) * 2.0f - 1.0f;
            image.argb.push_back(!round || dx * dx + dy * dy < 1.0f ? colour : (colour & 0xFFFFFFu));
        }
    }
    ZtxWriteOptions options;
    options.compression = 1;
    options.alphaDepth = 8;
    options.pixelFormat = 8;
    return WriteFileBytes(path, ZtxWrite(image, options));
}

struct Scene {
    bool ready = false;
    HEVENTCONTEXT context = nullptr;
    BenchObjectManager* objects = nullptr;
    CGMinimapFrame* frame = nullptr;
    CGUnit_C* hero = nullptr;
    std::vector<CGUnit_C*> units;
    HTEXTURE__* mask = nullptr;
    HTEXTURE__* blips = nullptr;
};

Scene& Data() {
    static Scene scene = [] {
        Scene s;
        if (!BenchStartInterface(&s.context)) {
            return s;
        }
        const std::string root = ClientBenchTempFolder("minimap") + "/";
        std::string names = "dir: Bench\r\n";
        const uint32_t colours[4] = {0xFF806040u, 0xFF408040u, 0xFF406080u, 0xFF808080u};
        std::error_code made;
        std::filesystem::create_directories(root + "Textures/Minimap", made);
        std::filesystem::create_directories(root + "Interface/Minimap", made);
        bool ok = !made;
        for (int i = 0; i < 4; ++i) {
            char plain[64], stored[32];
            std::snprintf(plain, sizeof plain, "Bench\\map%d_%d.ztx", i % 2, i / 2);
            std::snprintf(stored, sizeof stored, "b%02d.ztx", i);
            names += std::string(plain) + "\t" + stored + "\r\n";
            ok = ok && WriteSolid(root + "Textures/Minimap/" + stored, colours[i], 256, false);
        }
        ok = ok && WriteFileBytes(root + "Textures/Minimap/md5translate.txt",
                                  std::vector<uint8_t>(names.begin(), names.end()));
        ok = ok && WriteSolid(root + "Textures/MinimapMask.ztx", 0xFFFFFFFFu, 128, true);
        ok = ok && WriteSolid(root + "Interface/Minimap/POIIcons.ztx", 0xFFFF00FFu, 128, false);
        ok = ok && WriteSolid(root + "Interface/Minimap/ObjectIcons.ztx", 0xFFFFFF00u, 128, false);
        if (!ok) {
            return s;
        }
        QFile::SetBasePath(root.c_str());
        QFile::RebuildHash();
        MapRec map{};
        map.m_ID = 1;
        map.m_Directory = "Bench";
        DBCReloadTable(g_mapDB, std::vector<MapRec>{map});
        CMap::mapId = 1;

        s.objects = new BenchObjectManager("bench_minimap.txt");
        // The minimap takes its continent from the map the object manager
        // was told, as the client's world entry tells it.
        ClntObjMgrSetMapID(map.m_ID);
        CGUnit_C::ClientInitialize();
        objwrite::UpdateWriter w;
        objwrite::Movement m;
        m.x = kX;
        m.y = kY;
        w.Create(4, kHero, m,
                 objwrite::Base(kHero, 0x19,
                                {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}}),
                 1);
        for (uint32_t i = 0; i < kBlips; ++i) {
            objwrite::Movement u;
            const float a = 0.7f * float(i), r = 20.0f + 2.0f * float(i);
            u.x = kX + r * std::cos(a);
            u.y = kY + r * std::sin(a);
            w.Create(3, UnitGuid(i), u,
                     objwrite::Base(UnitGuid(i), 9, {{"UNIT_FIELD_HEALTH", 50}, {"UNIT_FIELD_MAXHEALTH", 50}}));
        }
        BenchObjectManager::Apply(w.Update());
        s.hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
        for (uint32_t i = 0; i < kBlips; ++i) {
            s.units.push_back(static_cast<CGUnit_C*>(OBJECT_PTR(UnitGuid(i))));
        }
        if (s.hero == nullptr || ClntObjMgrGetActivePlayer() != kHero) {
            return s;
        }
        MINIMAPIMPORTS imports;
        imports.canTrack = [](const CGObject_C*) { return true; };
        MinimapSetImports(&imports);
        s.frame = new CGMinimapFrame(nullptr);
        s.frame->SetWidth(0.108f);
        s.frame->SetHeight(0.108f);
        s.frame->SetPoint(FRAMEPOINT_TOPRIGHT, CSimpleTop::s_instance, FRAMEPOINT_TOPRIGHT, -0.02f, -0.02f, 1);
        s.frame->Show();
        CLayoutFrame::ResizeAllPending();
        CGMinimapFrame::Initialize(1);
        for (int i = 0; i < 5000 && !TextureAllLoaded(); ++i) {
            s.frame->Render();
            AsyncFileReadWaitAll();
            AsyncFileReadPollHandler(nullptr, nullptr);
        }
        s.frame->Render();
        const CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        CStatus status;
        s.mask = TextureCreate("Textures\\MinimapMask.ztx", flags, &status, 1);
        s.blips = TextureCreate("Interface\\Minimap\\ObjectIcons.ztx", flags, &status, 1);
        size_t blips = 0;
        for (uint32_t c = 0; c < NUM_BLIPCATEGORIES; ++c) {
            blips += s.frame->Blips(c).size();
        }
        s.ready = blips == kBlips && MinimapQuads()[0].texture != nullptr;
        return s;
    }();
    return scene;
}

// The walk: the player steps back and forth along x, so each frame the
// minimap sees a new place.
void Step(Scene& s, uint32_t frame) {
    s.hero->m_move.m_position.x = kX + ((frame & 1) != 0 ? 0.5f : 0.0f);
}

// One frame of ours: the walk's step, the minimap updated and drawn, the
// frame presented.
void Ours(int step) {
    Scene& s = Data();
    if (!s.ready) {
        ClientBenchFailed("worldframe/minimap", 1.3, "no device or minimap");
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    Step(s, uint32_t(step));
    GxSceneClear(3);
    s.frame->Render();
    GxScenePresent(3);
    BenchFinishFrame();
}

// One frame of the reference: the same step, the tile quads and the blips
// at their places from the units' positions drawn straight through the
// device, the frame presented.
void Reference(int step) {
    Scene& s = Data();
    if (!s.ready) {
        return;
    }
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    CRect rect;
    s.frame->GetRect(&rect);
    const float scale = s.frame->GetLayoutScale();
    CGxTex* mask = TextureGetGxTex(s.mask, 1, nullptr);
    CGxTex* blips = TextureGetGxTex(s.blips, 1, nullptr);
    static const C3Vector kNormal(0.0f, 0.0f, 1.0f);
    static const uint16_t kIndices[4] = {0, 2, 1, 3};
    static const C2Vector kCell[4] = {C2Vector(0.0f, 0.25f), C2Vector(0.25f, 0.25f), C2Vector(0.0f, 0.0f),
                                      C2Vector(0.25f, 0.0f)};
    const CImVector white(0xFFFFFFFFu);
    const CImVector colours[4] = {white, white, white, white};
    const float radius = MinimapGetViewRadius(), half = 0.003125f;
    Step(s, uint32_t(step));
    GxSceneClear(3);
    BenchMinimapStates();
    BenchMinimapTiles(rect, mask, white);
    GxRsSet(GxRs_Texture0, static_cast<void*>(blips));
    const C3Vector centre = s.hero->GetPosition();
    for (CGUnit_C* unit : s.units) {
        const C3Vector p = unit->GetPosition();
        const C2Vector at = WorldPosToMinimapFrameCoords(centre, radius, p.x, p.y, scale);
        const float cx = rect.minx + at.x, cy = rect.miny + at.y;
        const C3Vector corners[4] = {C3Vector(cx - half, cy - half, 0.0f), C3Vector(cx + half, cy - half, 0.0f),
                                     C3Vector(cx - half, cy + half, 0.0f), C3Vector(cx + half, cy + half, 0.0f)};
        GxPrimLockVertexPtrs(4, corners, 12, &kNormal, 0, colours, 4, nullptr, 0, kCell, 8, nullptr, 0);
        GxPrimDrawElements(GxPrim_TriangleStrip, 4, kIndices);
        GxPrimUnlockVertexPtrs();
    }
    GxRsPop();
    GxScenePresent(3);
    BenchFinishFrame();
}

}  // namespace

// Each of the 200 frames of a pass timed on its own, the two sides taking
// turns on process CPU: both meet the same load of a busy machine.
CLIENT_BENCH_PAIR_INTERLEAVED("worldframe/minimap", 1.3, 200, 5, Ours, Reference, BenchClock::ProcessCpu);
