// Portraits and the character model frame on the offscreen device, over
// models, images and table rows of our own: a creature's head rendered
// through its portrait camera, drawn on a background to see the round cut
// (corners show the background, the centre the face), shared by a second
// creature of its display; the face waiting, while dirty, for the portrait
// events; a player whose model has no camera shown by its race's prepared
// picture; file pictures cut to the circle and files of another size
// refused; a head asked for while the device draws into an area smaller
// than a portrait shown clear and drawn when asked again; the model frame
// showing a unit's model through its camera 1 or, for a model with only a
// portrait camera, through the default camera.

#include <cmath>
#include <string>
#include <vector>

#include <lua.hpp>

#include "objects/CharFixture.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/GameUI.h"
#include "gameui/models/Models.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"

namespace {

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

constexpr uint64_t kHero = 0x0000000000003101ull;
constexpr uint64_t kMoth = 0xF130000000003110ull;
constexpr uint64_t kMothTwin = 0xF130000000003111ull;
constexpr uint64_t kSage = 0xF130000000003112ull;
constexpr uint64_t kRival = 0x0000000000003102ull;  // another player, in the moth's shape
constexpr int32_t kRace = 3;
constexpr int32_t kMothDisplay = 811, kSageDisplay = 812, kHeroDisplay = 813;
constexpr uint32_t kFace = 0xFFE08020u;      // the moth's face texture
constexpr uint32_t kRoundel = 0xFF2040E0u;   // a file picture
constexpr uint32_t kPrepared = 0xFF30C040u;  // the race's prepared picture
constexpr uint32_t kBackground = 0xFF101010u;

// A square face in the x-z plane, wider than the portrait camera sees,
// with the cameras given.
std::string FaceModel(const std::string& cameras) {
    return "version 800\n"
           "model Face\n"
           "bounds 15 -10 -1 -9 10 1 11\n"
           "sequence Stand 0 1000 radius=15 min=-10,-1,-9 max=10,1,11\n"
           "texture 0 Creature\\Moth\\Face.ztx 0\n"
           "material 0\n"
           "layer filter=0 shading=1 texture=0\n"
           "geoset material=0 group=0 radius=15 min=-10,0,-9 max=10,0,11\n"
           "vertex -10 0 -9 n=0,-1,0 uv=0,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 10 0 -9 n=0,-1,0 uv=1,1 w=255,0,0,0 b=0,0,0,0\n"
           "vertex -10 0 11 n=0,-1,0 uv=0,0 w=255,0,0,0 b=0,0,0,0\n"
           "vertex 10 0 11 n=0,-1,0 uv=1,0 w=255,0,0,0 b=0,0,0,0\n"
           "batch 3 0 1 2 2 1 3\n"
           "bone Root geoset=0\n"
           "pivot 0 0 0\n" +
           cameras;
}

const char kPortraitCamera[] = "camera Portrait pos=0,-5,1 fov=0.8 far=100 near=1 target=0,0,1\n";
const char kPaperdollCamera[] = "camera Paperdoll pos=0,-9,2 fov=0.9 far=100 near=1 target=0,0,2\n";

ZtxImage Solid(uint32_t w, uint32_t h, uint32_t argb) {
    ZtxImage image;
    image.width = w;
    image.height = h;
    image.argb.assign(size_t(w) * h, argb);
    return image;
}

// The round cut: opaque inside the circle of the picture, clear outside.
ZtxImage Mask() {
    ZtxImage image;
    image.width = image.height = 64;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            image.argb.push_back(dx * dx + dy * dy <= 31.0f * 31.0f ? 0xFFFFFFFFu : 0x00FFFFFFu);
        }
    }
    return image;
}

int Channel(uint32_t v, int shift) { return int((v >> shift) & 0xFF); }

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 24) {
            return false;
        }
    }
    return true;
}

// A render target's pixels come from what is drawn into it.
void NoPixels(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride, const void*& pixels) {
    stride = 0;
    pixels = nullptr;
}

class Watcher : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

std::vector<std::string>& Log() {
    static std::vector<std::string> s_log;
    return s_log;
}

class Portraits : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("portraits");
        const std::string d = s_dir->Path() + "/";
        chartest::Put(d, "Creature/Moth/Face.ztx", Solid(64, 64, kFace), 0);
        chartest::PutModel(d, "Creature/Moth/Moth.mdx", FaceModel(kPortraitCamera));
        chartest::PutModel(d, "Creature/Sage/Sage.mdx", FaceModel(std::string(kPortraitCamera) + kPaperdollCamera));
        chartest::PutModel(d, "Character/Fenwalker/Plain.mdx", FaceModel(""));
        chartest::Put(d, "Interface/CharacterFrame/TempPortraitAlphaMaskSmall.ztx", Mask(), 8);
        chartest::Put(d, "Interface/CharacterFrame/TemporaryPortrait-Fenwalker-Male.ztx", Solid(64, 64, kPrepared), 0);
        chartest::Put(d, "Interface/Test/Roundel.ztx", Solid(64, 64, kRoundel), 0);
        chartest::Put(d, "Interface/Test/Wide.ztx", Solid(128, 64, kRoundel), 0);
        // The cursor: a model with its tip (attachment 0), and a coin icon.
        chartest::PutModel(d, "Interface/Cursor/Point.mdx",
                           "version 800\nmodel Point\nsequence Point 0 1000\nbone Root\n"
                           "attachment Tip parent=Root id=0\n");
        chartest::Put(d, "Interface/Icons/INV_Misc_Coin_05.ztx", Solid(16, 16, kRoundel), 0);
        // The upper emblem: its left half shows; the lower one has the
        // wrong size.
        ZtxImage emblem = Solid(128, 64, 0xFF802020u);
        for (size_t i = 0; i < emblem.argb.size(); ++i) {
            if (i % 128 >= 64) {
                emblem.argb[i] = 0x00802020u;
            }
        }
        chartest::Put(d, "Textures/GuildEmblems/Emblem_00_00_TU_U.ztx", emblem, 8);
        chartest::Put(d, "Textures/GuildEmblems/Emblem_00_00_TL_U.ztx", Solid(64, 64, 0xFF802020u), 8);
        QFile::SetBasePath(d.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        TextureInitialize();
        ModelInitialize();
        ChrRacesRec race{};
        race.m_ID = kRace;
        race.m_ClientPrefix = "Fw";
        race.m_ClientFileString = "Fenwalker";
        Reload(g_chrRacesDB, {race});
        auto model = [](int32_t id, const char* path) {
            CreatureModelDataRec r{};
            r.m_ID = id;
            r.m_ModelName = path;
            return r;
        };
        Reload(g_creatureModelDataDB, {model(31, "Creature\\Moth\\Moth.mdx"), model(32, "Creature\\Sage\\Sage.mdx"),
                                       model(33, "Character\\Fenwalker\\Plain.mdx")});
        auto display = [](int32_t id, int32_t model) {
            CreatureDisplayInfoRec r{};
            r.m_ID = id;
            r.m_ModelID = model;
            r.m_CreatureModelAlpha = 255;
            r.m_SizeClass = -1;
            r.m_TextureVariation[0] = "";
            r.m_TextureVariation[1] = "";
            r.m_TextureVariation[2] = "";
            return r;
        };
        Reload(g_creatureDisplayInfoDB,
               {display(kMothDisplay, 31), display(kSageDisplay, 32), display(kHeroDisplay, 33)});
    }
    static void TearDownTestSuite() {
        AsyncFileReadWaitAll();
        ModelDestroy();
        AsyncFileReadDestroy();
        TextureDestroy();
        QFile::Destroy();
        delete s_dir;
        CVar::Destroy();
        QRegDestroy();
    }

    void SetUp() override {
        GxDeviceTest::SetUp();
        Log().clear();
        FrameScript_Initialize();
        FrameScript_CreateEvents(ScriptEventsNames(), NUM_SCRIPT_EVENTS);
        FrameScript_RegisterFunction("Log", [](lua_State* L) {
            std::string line;
            for (int i = 1; i <= lua_gettop(L); ++i) {
                line += (i > 1 ? " " : "") + std::string(lua_isstring(L, i) ? lua_tostring(L, i) : "nil");
            }
            Log().push_back(line);
            return 0;
        });
        FrameScript_Execute("function _ERRORMESSAGE(m) Log('script error', m) end", "portraits");
        FrameScript_Object::SetEventScript(m_watcher.m_onEvent, "Log(event, arg1)", "watcher");
        m_watcher.RegisterScriptEvent("UNIT_PORTRAIT_UPDATE");
        m_watcher.RegisterScriptEvent("UNIT_MODEL_CHANGED");
        ScriptEventsRegisterFunctions();
        GameUIRegisterScriptFunctions();
        CGCharacterModelBase::RegisterScriptMethods();
        CGTabardModelFrame::RegisterScriptMethods();
        GAMEUIIMPORTS imports;
        imports.unitModelUpdate = CGGameUI::UnitModelUpdate;
        GameUISetImports(&imports);

        ObjectAllocInitialize();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("portraits_move.txt");
        CGPlayer_C::Initialize();
        objwrite::UpdateWriter w;
        objwrite::Movement here, near;
        near.x = 2.0f;
        w.Create(4, kHero, here,
                 objwrite::Base(kHero, 0x19,
                                {{"UNIT_FIELD_HEALTH", 100},
                                 {"UNIT_FIELD_DISPLAYID", uint32_t(kHeroDisplay)},
                                 {"UNIT_FIELD_BYTES_0", uint32_t(kRace)}}),
                 1);
        w.Create(4, kRival, near,
                 objwrite::Base(kRival, 0x19,
                                {{"UNIT_FIELD_HEALTH", 100},
                                 {"UNIT_FIELD_DISPLAYID", uint32_t(kMothDisplay)},
                                 {"UNIT_FIELD_BYTES_0", uint32_t(kRace)}}));
        for (auto [guid, displayId] :
             {std::pair{kMoth, kMothDisplay}, std::pair{kMothTwin, kMothDisplay}, std::pair{kSage, kSageDisplay}}) {
            w.Create(
                3, guid, near,
                objwrite::Base(guid, 0x9, {{"UNIT_FIELD_HEALTH", 10}, {"UNIT_FIELD_DISPLAYID", uint32_t(displayId)}}));
        }
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        for (uint64_t guid : {kHero, kRival, kMoth, kMothTwin, kSage}) {
            CGUnit_C* unit = Unit(guid);
            ASSERT_NE(unit, nullptr) << std::hex << guid;
            ASSERT_NE(unit->m_model, nullptr);
            ModelWaitForLoad(unit->m_model, 1);
        }

        new CSimpleTop();
        m_frame = new CSimpleFrame(nullptr);
        m_texture = new CSimpleTexture(m_frame, DRAWLAYER_ARTWORK, 1);
        SimpleTextureRegistryAddEntry("HeadTexture", m_texture, 0);
        m_texture->RegisterScriptObject("Head");
    }

    void TearDown() override {
        CGGameUI::SetInteractTarget(0, 0.0f);
        SimpleTextureRegistryRemoveEntry("HeadTexture", 0);
        m_texture->UnregisterScriptObject("Head");
        delete m_frame;
        delete CSimpleTop::s_instance;
        PortraitShutdown();
        CGPlayer_C::Shutdown();
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        GameUISetImports(nullptr);
        CGTabardModelFrame::UnregisterScriptMethods();
        CGCharacterModelBase::UnregisterScriptMethods();
        GameUIUnregisterScriptFunctions();
        ScriptEventsUnregisterFunctions();
        m_watcher.UnregisterAllScriptEvents();
        FrameScript_CreateEvents(nullptr, 0);
        FrameScript_Destroy();
    }

    static CGUnit_C* Unit(uint64_t guid) {
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
    }
    static void Run(const std::string& script) { FrameScript_Execute(script.c_str(), "portraits test"); }
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(Log());
        return out;
    }

    // The texture drawn over the background at window pixels 100 to 164
    // (y upward); the corner and centre pixels as read back.
    struct Drawn {
        uint32_t corners[4];
        uint32_t centre;
    };
    static Drawn Draw(HTEXTURE__* texture) {
        GxSceneSetClearColor(CImVector(kBackground));
        GxSceneClear(3);
        GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
        GxRsSet(GxRs_Texture0, static_cast<void*>(TextureGetGxTex(texture, 1, nullptr)));
        const C2Vector uv[4] = {C2Vector(0.0f, 1.0f), C2Vector(1.0f, 1.0f), C2Vector(1.0f, 0.0f), C2Vector(0.0f, 0.0f)};
        DrawQuad(100.0f, 100.0f, 164.0f, 164.0f, 0xFFFFFFFFu, uv);
        GxRsSet(GxRs_Texture0, static_cast<void*>(nullptr));
        Drawn d;
        d.corners[0] = Pixel(101, 437);
        d.corners[1] = Pixel(162, 437);
        d.corners[2] = Pixel(101, 498);
        d.corners[3] = Pixel(162, 498);
        d.centre = Pixel(132, 468);
        return d;
    }
    static void ExpectRound(HTEXTURE__* texture, uint32_t colour) {
        ASSERT_NE(texture, nullptr);
        const Drawn d = Draw(texture);
        for (uint32_t corner : d.corners) {
            EXPECT_TRUE(Near(corner, kBackground)) << std::hex << corner;
        }
        EXPECT_TRUE(Near(d.centre, colour)) << std::hex << d.centre << " for " << colour;
    }

    static inline testsupport::TempFolder* s_dir = nullptr;
    Watcher m_watcher;
    ClntObjMgr* m_mgr = nullptr;
    CSimpleFrame* m_frame = nullptr;
    CSimpleTexture* m_texture = nullptr;
};

// The cursor shows what it holds as an icon at its tip: a spell's picture,
// the coins, one at a time.
TEST_F(Portraits, TheCursorHoldsItsIconAtItsTip) {
    StringLookupsRec model{1, "Interface\\Cursor\\Point.mdx"};
    StringLookupsRec icons{3, "Interface\\Icons"};
    Reload(g_stringLookupsDB, {model, icons});
    CursorInitialize();
    HMODEL__* cursor = CursorGetModel();
    ASSERT_NE(cursor, nullptr);
    ModelWaitForLoad(cursor, 0);
    auto linked = [cursor] {
        uint32_t count = 0;
        ModelGetNumLinkedAtPoint(cursor, 0, &count);
        return count;
    };
    EXPECT_EQ(linked(), 0u);
    EXPECT_EQ(CursorGrabSpell("Interface\\Test\\Roundel.ztx"), 1);
    EXPECT_EQ(CursorGetHeld(), CURSOR_HELD_SPELL);
    ASSERT_NE(CursorGetIconModel(), nullptr);
    EXPECT_EQ(linked(), 1u);
    CursorDropSpell();
    EXPECT_EQ(linked(), 0u);
    HMODEL__* square = CursorGetIconModel();
    EXPECT_EQ(CursorGrabMoney(5), 1);
    EXPECT_EQ(CursorGetIconModel(), square) << "one square, its picture replaced";
    EXPECT_EQ(linked(), 1u);
    EXPECT_EQ(CursorGrabSpell("Interface\\Test\\Roundel.ztx"), 0) << "the coins are held";
    CursorDropMoney();
    EXPECT_EQ(linked(), 0u);
    EXPECT_EQ(CursorGrabSpell(nullptr), 0);
    EXPECT_EQ(CursorGetHeld(), CURSOR_HELD_NONE);
    EXPECT_EQ(linked(), 0u);
    CursorDestroy();
    EXPECT_EQ(CursorGetIconModel(), nullptr);
    g_stringLookupsDB.Free();
}

TEST_F(Portraits, ACreaturesHeadIsRenderedRoundOnceItsFaceIsReady) {
    CGGameUI::SetInteractTarget(kMoth, 100.0f);
    // The new units' faces are dirty: the region stays clear until the
    // events say the portrait can be asked for.
    EXPECT_EQ(PortraitDirtyCount(), 5u);
    Run("SetPortraitTexture(Head, 'npc')");
    EXPECT_EQ(m_texture->GetTextureHandle(), nullptr);
    UpdatePortraits();
    EXPECT_EQ(PortraitDirtyCount(), 0u);
    EXPECT_EQ(Take(), (std::vector<std::string>{"UNIT_PORTRAIT_UPDATE player", "UNIT_MODEL_CHANGED player",
                                                "UNIT_PORTRAIT_UPDATE npc", "UNIT_MODEL_CHANGED npc"}));

    Run("SetPortraitTexture(Head, 'npc')");
    HTEXTURE__* moth = m_texture->GetTextureHandle();
    ExpectRound(moth, kFace);

    // A second creature of the display shares the texture.
    CGGameUI::SetInteractTarget(kMothTwin, 100.0f);
    Run("SetPortraitTexture(Head, 'npc')");
    EXPECT_EQ(m_texture->GetTextureHandle(), moth);

    // Marked twice before the update: one pair of events.
    CGGameUI::UnitModelUpdate(kMothTwin);
    CGGameUI::UnitModelUpdate(kMothTwin);
    EXPECT_EQ(PortraitDirtyCount(), 1u);
    UpdatePortraits();
    EXPECT_EQ(Take(), (std::vector<std::string>{"UNIT_PORTRAIT_UPDATE npc", "UNIT_MODEL_CHANGED npc"}));

    // Wrong arguments are script errors and change nothing.
    Run("SetPortraitTexture(Head)");
    Run("SetPortraitTexture('Head', 'npc')");
    Run("SetPortraitTexture({}, 'npc')");
    const std::vector<std::string> errors = Take();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Usage: SetPortraitTexture(texture, \"unit\")"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Attempt to find 'this' in non-table object"), std::string::npos) << errors[1];
    EXPECT_EQ(m_texture->GetTextureHandle(), moth);
}

// While the device draws into a target smaller than a portrait, the head
// cannot be drawn: the region stays clear and nothing is kept, so the next
// request, with the window to draw in again, draws it.
TEST_F(Portraits, AHeadThatCouldNotBeDrawnIsDrawnWhenAskedAgain) {
    UpdatePortraits();
    Take();
    CGGameUI::SetInteractTarget(kMoth, 100.0f);
    CGxTex* small = nullptr;
    ASSERT_EQ(
        GxTexCreate(32, 32, GxTex_Argb8888, CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 1, 0), nullptr, NoPixels, small), 1);
    GxDevSetRenderTarget(GxBuffer_Color, small, 0);
    Run("SetPortraitTexture(Head, 'npc')");
    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxTexDestroy(small);
    EXPECT_EQ(m_texture->GetTextureHandle(), nullptr);
    Run("SetPortraitTexture(Head, 'npc')");
    ExpectRound(m_texture->GetTextureHandle(), kFace);
    EXPECT_TRUE(Take().empty());
}

// A head is drawn into a target of its own: the window's image, its corner
// too, stays as it was, and the window's drawing goes on after it.
TEST_F(Portraits, AHeadIsDrawnAsideFromTheWindowsImage) {
    UpdatePortraits();
    Take();
    CGGameUI::SetInteractTarget(kMoth, 100.0f);
    GxSceneSetClearColor(CImVector(kBackground));
    GxSceneClear(3);
    Run("SetPortraitTexture(Head, 'npc')");
    EXPECT_EQ(GxDevRenderTarget(GxBuffer_Color), nullptr);
    CRect window;
    GxCapsWindowSize(window);
    EXPECT_EQ(window.maxx, float(kWidth));
    const int corner[][2] = {{2, 2}, {32, 32}, {61, 61}};
    for (const auto& at : corner) {
        EXPECT_EQ(Pixel(at[0], at[1]), kBackground) << at[0] << ", " << at[1];
    }
    ExpectRound(m_texture->GetTextureHandle(), kFace);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Portraits, APlayerWithoutAPortraitCameraShowsItsRacesPicture) {
    UpdatePortraits();
    Take();
    Run("SetPortraitTexture(Head, 'player')");
    ExpectRound(m_texture->GetTextureHandle(), kPrepared);
    // Races and sexes outside the tables change nothing.
    m_texture->SetTexture("", 0);
    SetPortraitTexture(m_texture, 99u, 0u, 0);
    SetPortraitTexture(m_texture, uint32_t(kRace), 3u, 0);
    SetPortraitTexture(m_texture, 0u, 0u, 0);
    EXPECT_EQ(m_texture->GetTextureHandle(), nullptr);
}

TEST_F(Portraits, APlayersFaceIsRenderedAgainIntoItsTextureWhenItChanges) {
    UpdatePortraits();
    Take();
    CGGameUI::SetInteractTarget(kRival, 100.0f);
    Run("SetPortraitTexture(Head, 'npc')");
    HTEXTURE__* face = m_texture->GetTextureHandle();
    ExpectRound(face, kFace);
    // Its fallback is its own portrait now, whatever the race.
    m_texture->SetTexture("", 0);
    SetPortraitTexture(m_texture, 99u, 0u, kRival);
    EXPECT_EQ(m_texture->GetTextureHandle(), face);
    // A changed look: nothing while dirty, then the events and the same
    // texture drawn again.
    CGGameUI::UnitModelUpdate(kRival);
    Run("SetPortraitTexture(Head, 'npc')");
    EXPECT_EQ(m_texture->GetTextureHandle(), nullptr);
    UpdatePortraits();
    EXPECT_EQ(Take(), (std::vector<std::string>{"UNIT_PORTRAIT_UPDATE npc", "UNIT_MODEL_CHANGED npc"}));
    Run("SetPortraitTexture(Head, 'npc')");
    EXPECT_EQ(m_texture->GetTextureHandle(), face);
    ExpectRound(face, kFace);
}

TEST_F(Portraits, FilePicturesAreCutToTheCircleAndOtherSizesRefused) {
    Run("SetPortraitToTexture('HeadTexture', 'Interface\\\\Test\\\\Roundel.ztx')");
    HTEXTURE__* roundel = m_texture->GetTextureHandle();
    ExpectRound(roundel, kRoundel);
    // Asked again: the same texture; in other capitals: an entry of its own.
    Run("SetPortraitToTexture('HeadTexture', 'Interface\\\\Test\\\\Roundel.ztx')");
    EXPECT_EQ(m_texture->GetTextureHandle(), roundel);
    Run("SetPortraitToTexture('HeadTexture', 'INTERFACE\\\\Test\\\\Roundel.ztx')");
    EXPECT_NE(m_texture->GetTextureHandle(), roundel);
    ExpectRound(m_texture->GetTextureHandle(), kRoundel);
    // A picture of another size, twice, and a region no one has: nothing.
    HTEXTURE__* before = m_texture->GetTextureHandle();
    Run("SetPortraitToTexture('HeadTexture', 'Interface\\\\Test\\\\Wide.ztx')");
    Run("SetPortraitToTexture('HeadTexture', 'Interface\\\\Test\\\\Wide.ztx')");
    Run("SetPortraitToTexture('NoSuchTexture', 'Interface\\\\Test\\\\Roundel.ztx')");
    Run("SetPortraitToTexture(nil, 3)");
    EXPECT_EQ(m_texture->GetTextureHandle(), before);
    EXPECT_TRUE(Take().empty());
}

TEST_F(Portraits, TheModelFrameShowsTheUnitThroughItsCamera) {
    auto* frame = static_cast<CGCharacterModelBase*>(CGCharacterModelBase::Create(nullptr));
    frame->RegisterScriptObject("Paperdoll");
    // The frame's own warm light, straight down at 45 degrees.
    const CGxLight& light = frame->GetLight();
    EXPECT_TRUE(light.m_isEnabled);
    EXPECT_FALSE(light.m_positional);
    EXPECT_EQ(light.m_position.x, 0.0f);
    EXPECT_FLOAT_EQ(light.m_position.y, -0.707106f);
    EXPECT_FLOAT_EQ(light.m_position.z, -0.707106f);
    EXPECT_EQ(light.m_ambColor.value, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(light.m_ambIntensity, 0.7f);
    EXPECT_EQ(light.m_dirColor.value, 0xFFFFFFCCu);
    EXPECT_FLOAT_EQ(light.m_dirIntensity, 0.8f);
    struct Case {
        uint64_t unit;
        C3Vector position;
        C3Vector target;
    };
    // The sage brings camera 1; the moth only its portrait camera, so the
    // frame looks at the middle of its bounds from the default place.
    const Case cases[] = {
        {kSage, C3Vector(0.0f, -9.0f, 2.0f), C3Vector(0.0f, 0.0f, 2.0f)},
        {kMoth, C3Vector(200.0f / 36.0f, 0.0f, 87.0f / 36.0f), C3Vector(0.0f, 0.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        CGGameUI::SetInteractTarget(c.unit, 100.0f);
        Run("Paperdoll:SetUnit('npc')");
        EXPECT_EQ(frame->GetUnit(), c.unit);
        ASSERT_NE(frame->GetModel(), nullptr);
        EXPECT_NE(frame->GetModel(), Unit(c.unit)->m_model);
        Run("Paperdoll:UpdateModel()");
        ASSERT_NE(frame->GetCamera(), nullptr);
        C3Vector position, target;
        DataMgrGetCoord(frame->GetCamera(), 7, &position);
        DataMgrGetCoord(frame->GetCamera(), 8, &target);
        EXPECT_NEAR(position.x, c.position.x, 1e-3f);
        EXPECT_NEAR(position.y, c.position.y, 1e-3f);
        EXPECT_NEAR(position.z, c.position.z, 1e-3f);
        EXPECT_NEAR(target.x, c.target.x, 1e-3f);
        EXPECT_NEAR(target.y, c.target.y, 1e-3f);
        EXPECT_NEAR(target.z, c.target.z, 1e-3f);
        if (c.unit == kMoth) {
            // The default camera's own values.
            EXPECT_FLOAT_EQ(DataMgrGetFloat(frame->GetCamera(), 3), 1.0f / 36.0f);
            EXPECT_FLOAT_EQ(DataMgrGetFloat(frame->GetCamera(), 4), 0.5f);
        }
    }
    // Drawn in its rectangle through the sage's camera 1, the face fills it.
    CGGameUI::SetInteractTarget(kSage, 100.0f);
    Run("Paperdoll:SetUnit('npc')");
    frame->SetWidth(0.2f);
    frame->SetHeight(0.2f);
    frame->SetPoint(FRAMEPOINT_BOTTOMLEFT, CSimpleTop::s_instance, FRAMEPOINT_BOTTOMLEFT, 0.1f, 0.1f, 1);
    CLayoutFrame::ResizeAllPending();
    CRenderBatch batch;
    frame->OnFrameRender(&batch, DRAWLAYER_ARTWORK);
    GxSceneSetClearColor(CImVector(kBackground));
    GxSceneClear(3);
    const uint32_t draws = frame->DrawCount();
    for (const CRenderBatch::CALLBACKNODE& node : batch.Callbacks()) {
        node.function(node.param);
    }
    EXPECT_EQ(frame->DrawCount(), draws + 1);
    float nx = 0.0f, ny = 0.0f;
    DDCToNDC(0.2f, 0.2f, &nx, &ny);
    const uint32_t middle = Pixel(int(nx * float(kWidth)), int((1.0f - ny) * float(kHeight)));
    EXPECT_TRUE(Near(middle, kFace)) << std::hex << middle;

    // Hidden, the frame lets its model go; shown, it builds it again.
    frame->Hide();
    EXPECT_EQ(frame->GetModel(), nullptr);
    frame->Show();
    EXPECT_NE(frame->GetModel(), nullptr);
    Run("Paperdoll:SetRotation('left')");
    Run("Paperdoll:SetUnit()");
    const std::vector<std::string> errors = Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Usage: SetRotation(rotation (in radians))"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Usage: SetUnit(\"unit\")"), std::string::npos) << errors[1];
    frame->UnregisterScriptObject("Paperdoll");
    delete frame;
}

TEST_F(Portraits, TheTabardEmblemsShowTheirAlphaAndAWrongSizeIsRefused) {
    auto* frame = static_cast<CGTabardModelFrame*>(CGTabardModelFrame::Create(nullptr));
    frame->RegisterScriptObject("Designer");
    Run("Designer:GetUpperEmblemTexture('HeadTexture')");
    Drawn upper = Draw(m_texture->GetTextureHandle());
    EXPECT_TRUE(Near(Pixel(110, 468), 0xFFFFFFFFu)) << std::hex << Pixel(110, 468);
    EXPECT_TRUE(Near(upper.corners[1], kBackground)) << std::hex << upper.corners[1];
    // The lower image is 64 x 64, not 128 x 32: its preview stays clear.
    Run("Designer:GetLowerEmblemTexture('HeadTexture')");
    Drawn lower = Draw(m_texture->GetTextureHandle());
    EXPECT_TRUE(Near(lower.centre, kBackground)) << std::hex << lower.centre;
    EXPECT_TRUE(Near(Pixel(110, 468), kBackground)) << std::hex << Pixel(110, 468);
    Run("Designer:GetUpperEmblemTexture('NoSuchTexture')");
    Run("Designer:GetLowerEmblemTexture()");
    const std::vector<std::string> errors = Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Invalid texture name in GetUpperEmblemTexture"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Usage: GetLowerEmblemTexture(textureName)"), std::string::npos) << errors[1];
    frame->UnregisterScriptObject("Designer");
    delete frame;
}

TEST_F(Portraits, TheLightCommandsSetAndPrintThePortraitLights) {
    static std::vector<std::string> s_lines;
    s_lines.clear();
    ConsoleSetOutput([](const char* text, COLOR_T color) { s_lines.push_back(std::to_string(color) + " " + text); });
    ConsoleCommandInitialize();
    PortraitInitialize();
    for (const char* line : {"PLightEnable 1 0", "PLightEnable 2 1", "PLightAmbIntens 0", "PLightDirPos 1 0 0 2",
                             "PLightInfo 1", "PLightInfo 2", "PLightInfo x", "PLightOmni 0 0", "PLightEnable 0 0",
                             "PLightAmbColor 0 0.1 0.2 0.3", "PLightDirColor 0 0.4 0.5 0.6", "PLightAmbIntens 0 1.25",
                             "PLightDirIntens 0 2.5", "PLightDirIntens 0", "PLightInfo 0"}) {
        ConsoleCommandExecute(line, 0);
    }
    PortraitShutdown();
    ConsoleCommandDestroy();
    ConsoleSetOutput(nullptr);
    const std::vector<std::string> expected = {
        "3 Invalid syntax",
        "3 Invalid syntax",
        "0 Portrait light 1(omni) is off",
        "0 Position: (0.00, 0.00, 2.00)",
        "0 Ambient intensity: 0.00, RGB: (0.00, 0.00, 0.00)",
        "0 Directional intensity: 0.50, RGB: (0.02, 0.53, 0.68)",
        "3 Invalid index",
        "3 Invalid index",
        "3 Invalid syntax",
        "0 Portrait light 0(directional) is off",
        "0 Direction: (1.00, 0.50, 1.00)",
        "0 Ambient intensity: 1.25, RGB: (0.10, 0.20, 0.30)",
        "0 Directional intensity: 2.50, RGB: (0.40, 0.50, 0.60)",
    };
    EXPECT_EQ(s_lines, expected);
}

}  // namespace
