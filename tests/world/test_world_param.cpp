// The world's settings: each variable's range, refusal and effect.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/Quarn.h"
#include "events/Events.h"
#include "world/World.h"

namespace {

// The variables are registered once for the whole suite, so a value set in one test is still there
// in the next. A test that depends on a starting value therefore sets it first, and some tests put
// settings back before they end.
class WorldParam : public testing::Test {
protected:
    static void SetUpTestSuite() { CWorldParam::Initialize(); }
    // Removes the variables and the console commands together once the last test has run, so
    // neither outlives the suite.
    static void TearDownTestSuite() {
        CVar::Destroy();
        ConsoleCommandDestroy();
    }
    // Tells acceptance by reading the text back: a refused value leaves the variable's earlier
    // text, which differs from the one just set. The result is only meaningful when the variable
    // did not already hold that text. It also compares spelling, so "500" would not match
    // "500.000000".
    static bool Set(const char* name, const char* value) {
        CVar* var = CVar::Lookup(name);
        EXPECT_NE(var, nullptr) << name;
        // The expectation above records a failure but does not return, so this check keeps an
        // unknown name from being dereferenced.
        if (var == nullptr) {
            return false;
        }
        var->Set(value, true, false, false);
        return std::string(var->GetString()) == value;
    }
};

}  // namespace

TEST_F(WorldParam, RangesRefuseAndApply) {
    struct Case {
        const char* name;
        const char* value;
        // Means that the variable kept the text, not that the engine uses the number: "300" for
        // lodDist counts as accepted although the distance falls back to 77.
        bool accepted;
    } cases[] = {
        {"farclip", "176", false},        {"farclip", "777", true},     {"horizonfarclip", "800", false},
        {"horizonfarclip", "1400", true}, {"anisotropic", "17", false}, {"anisotropic", "1", true},
        {"shadowLevel", "2", false},      {"shadowLevel", "-1", false}, {"shadowLevel", "0", true},
        {"waterLOD", "1", false},         {"MaxLights", "5", false},    {"MaxLights", "2", true},
        {"SmallCull", "3", false},        {"SmallCull", "0.5", true},   {"lightMaps", "0", false},
        {"lodDist", "300", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(c.name, c.value), c.accepted) << c.name << " " << c.value;
    }
    EXPECT_EQ(CWorld::chunkAoiSize[0], 24);  // (777 / 33.333332) + 1
    EXPECT_FLOAT_EQ(CWorld::horizonFarClip, 1400.0f);
    // The setting is kept as a power of two: the accepted 1 gives log2(1) = 0, and the refused 17
    // before it leaves no trace.
    EXPECT_EQ(CWorld::texMaxAnisotropyLog2, 0u);
    EXPECT_EQ(CWorld::enables & 0x80000000u, 0u);
    EXPECT_FLOAT_EQ(CWorld::lodDist, 77.0f);  // out of range: the fallback
    EXPECT_EQ(CWorld::maxLights, 2u);
    EXPECT_FLOAT_EQ(CWorldScene::cullSmallThreshold, 0.5f);
    EXPECT_EQ(CWorldParam::shadowLevel, 0u);
    // Switched off and then on, so the flag is seen to follow the variable in both directions
    // whatever its state was before.
    Set("mapShadows", "0");
    EXPECT_EQ(CWorld::enables & WORLD_ENABLE_MAP_SHADOWS, 0u);
    Set("mapShadows", "1");
    EXPECT_NE(CWorld::enables & WORLD_ENABLE_MAP_SHADOWS, 0u);
    Set("lod", "0");
    EXPECT_EQ(CWorld::enables & WORLD_ENABLE_LOD, 0u);
    Set("farclip", "350");
    // 350 / 33.333332 is 10.5, cut to 10, plus 1.
    EXPECT_EQ(CWorld::chunkAoiSize[0], 11);
    // Not a number is out of range too: the fallbacks, never the value.
    Set("lodDist", "120");
    // The valid 120 set just before makes the 77 below proof of a fresh fallback rather than a
    // leftover from the earlier 300. NaN compares false with everything, so a check that only
    // looks for values below or above the range would let it through.
    Set("lodDist", "nan");
    EXPECT_FLOAT_EQ(CWorld::lodDist, 77.0f);
    Set("textureLodDist", "nan");
    EXPECT_FLOAT_EQ(CWorld::textureLodDist, 80.0f);
    // Called directly, the setters report the refusal with 0, without a variable in between.
    EXPECT_EQ(CWorld::SetLodDist(std::nanf("")), 0);
    EXPECT_EQ(CWorld::SetTextureLodDist(std::nanf("")), 0);
}

// What each change tells the console: the range a refused value misses,
// and what an accepted one does.
TEST_F(WorldParam, ChangesTellTheConsoleWhy) {
    // Static, so that the lambda below can reach it without a capture.
    static std::vector<std::string> s_lines;
    ConsoleSetOutput([](const char* text, COLOR_T) { s_lines.push_back(text); });
    struct Case {
        const char* name;
        const char* value;
        const char* line;
    } cases[] = {
        {"farclip", "176", "FarClip must be in range 177.0 - 777.0."},
        {"nearclip", "2", "NearClip must be in range 0.01 - 1.0"},
        {"lodDist", "300", "Lod distance must be in range 50.0f - 250.0f."},
        {"textureLodDist", "20", "Texure Lod distance must be in range 80.0f - 777.0f."},
        {"horizonfarclip", "800", "HorizonFarClip must be in range 878.000000 - 2112.000000."},
        {"DistCull", "900", "DistCull must be in range 1.0 - 888.888916."},
        {"MaxLights", "5", "MaxLights must be in range 1 - 4."},
        {"shadowLevel", "2", "Shadow mip level must be in range 0 - 1."},
        {"shadowLevel", "1", "Shadow mip level changed upon restart."},
        {"alphaLevel", "3", "Alpha mip level must be in range 0 - 1."},
        {"texLodBias", "2", "TexLodBias must be in range -1.0 - 1.0."},
        {"frillDensity", "0", "Frill Density must be in range 1 - 128."},
        {"mapObjLightLOD", "3", "MapObjLightLOD must be 0-2"},
        {"particleDensity", "0.2", "Value must be between 0.3 and 1.0."},
        {"unitDrawDist", "10", "Value must be between 20 and 300."},
        {"waterLOD", "1", "waterLOD fixed to 0"},
        {"baseMip", "2", "BaseMip must be 0 or 1"},
        {"anisotropic", "17", "Anisotropy must be between 1 and 16 inclusive"},
        {"lod", "0", "Terrain LOD disabled."},
        {"lod", "1", "Terrain LOD enabled."},
        {"mapShadows", "0", "Terrain shadows disabled."},
        {"mapShadows", "1", "Terrain shadows enabled."},
        {"showfootprints", "0", "Hiding foot prints."},
        {"showfootprints", "1", "Showing foot prints."},
        {"triangleStrips", "0", "Triangle strips disabled on restart."},
        {"triangleStrips", "1", "Triangle strips enabled on restart."},
        {"trilinear", "0", "Trilinear filtering disabled upon restart."},
    };
    // Rows run in order and share state. The on/off pairs end with "1", which leaves terrain LOD,
    // shadows, footprints and strips enabled for later tests.
    for (const Case& c : cases) {
        s_lines.clear();
        Set(c.name, c.value);
        // Compares the whole list, so a missing line, a second line or a different wording each
        // fail. The result of Set is ignored because the table mixes refused and accepted values.
        EXPECT_EQ(s_lines, std::vector<std::string>{c.line}) << c.name << " " << c.value;
    }
    // Put back while the output is still captured; these lines are collected but not checked.
    Set("farclip", "350");
    Set("lodDist", "100");
    Set("textureLodDist", "777");
    ConsoleSetOutput(nullptr);
}

// The map-object settings reach the map objects: the overbright setting is
// kept for the next map load (which also needs pixel shaders and the
// program), the light detail at once.
TEST_F(WorldParam, MapObjectSettingsReachTheMapObjects) {
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
    } cases[] = {{"mapObjLightLOD", "3", false},
                 {"mapObjLightLOD", "-1", false},
                 {"mapObjLightLOD", "1", true},
                 {"mapObjOverbright", "0", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Set(c.name, c.value), c.accepted) << c.name << " " << c.value;
    }
    EXPECT_EQ(CMapObj::lightLOD, 1);
    EXPECT_FALSE(CMapObj::rOverbright);
    // A second accepted value shows that the detail follows each change, and that 0, the lower end
    // of the range, is allowed.
    Set("mapObjLightLOD", "0");
    EXPECT_EQ(CMapObj::lightLOD, 0);
    // On a device that refuses the value, Set returns false and the check is skipped instead of
    // failing.
    if (Set("mapObjOverbright", "1")) {  // accepted only where the device has pixel shaders
        EXPECT_TRUE(CMapObj::rOverbright);
    }
}

// Settings that reach the model library: the texture LOD bias sets the
// model scene's sharpness too (the bias less one), the particle density the
// particle systems' scale; refused values change neither.
TEST_F(WorldParam, TextureBiasAndParticleDensityReachTheModels) {
    EXPECT_TRUE(Set("texLodBias", "0.25"));
    EXPECT_FLOAT_EQ(CWorld::texLodBias, 0.25f);
    // 0.25 - 1 = -0.75.
    EXPECT_FLOAT_EQ(ModelSceneSharpness(), -0.75f);
    EXPECT_FALSE(Set("texLodBias", "1.5"));
    EXPECT_FLOAT_EQ(ModelSceneSharpness(), -0.75f);

    EXPECT_TRUE(Set("particleDensity", "0.5"));
    EXPECT_FLOAT_EQ(ModelGetParticleDensity(), 0.5f);
    EXPECT_FALSE(Set("particleDensity", "0.2"));
    EXPECT_FLOAT_EQ(ModelGetParticleDensity(), 0.5f);
    // The density is held by the model library, so full density is restored for whatever runs
    // next.
    Set("particleDensity", "1.0");
}

// When hardware detection ran, its chosen settings become the variables'
// values (each through its own check and effect); otherwise nothing moves.
TEST_F(WorldParam, HardwareDetectionSetsTheGameVariables) {
    // These three start away from the chosen 500, 32 and 1, so a match afterwards can only come
    // from the detection.
    Set("farclip", "350");
    Set("frillDensity", "16");
    Set("alphaLevel", "0");
    DefaultSettings chosen;
    // The chosen numbers lie inside their variables' ranges, for example 120 within 50 to 250 for
    // lodDist and 0.6 within 0.3 to 1.0 for particles. One outside would be refused or replaced by
    // a fallback, and the checks below would fail.
    chosen.farClip = 500.0f;
    chosen.lodDist = 120.0f;
    chosen.frillDensity = 32;
    chosen.doodadAnim = true;
    chosen.maxLights = 3;
    chosen.particleDensity = 0.6f;
    chosen.unitDrawDist = 200.0f;
    chosen.smallCull = 0.05f;
    chosen.distCull = 400.0f;
    chosen.shadowLevel = 1;
    chosen.fullAlpha = 1;
    chosen.trilinear = true;
    chosen.baseMip = 1;
    // The first argument says whether detection ran. The false call has to come first, since after
    // the true one the far clip would already be 500.
    CWorldParam::StartFromHardware(false, chosen);
    EXPECT_NE(CWorld::farClip, 500.0f);
    CWorldParam::StartFromHardware(true, chosen);
    EXPECT_FLOAT_EQ(CWorld::farClip, 500.0f);
    EXPECT_FLOAT_EQ(CWorld::lodDist, 120.0f);
    EXPECT_EQ(CWorld::detailDoodadDensity, 32u);
    EXPECT_EQ(CWorld::maxLights, 3u);
    EXPECT_FLOAT_EQ(CWorld::unitDrawDist, 200.0f);
    EXPECT_FLOAT_EQ(CWorldScene::cullDistance, 400.0f);
    EXPECT_FLOAT_EQ(ModelGetParticleDensity(), 0.6f);
    // The variable's text is updated as well as the engine's value, written with six decimals.
    EXPECT_EQ(std::string(CVar::Lookup("farclip")->GetString()), "500.000000");
    // One column sets two variables: the shadow level both shadow and alpha
    // levels.
    for (const char* name : {"shadowLevel", "alphaLevel", "fullAlpha", "trilinear", "baseMip"}) {
        const CVar* var = CVar::Lookup(name);
        ASSERT_NE(var, nullptr) << name;
        EXPECT_EQ(var->GetInt(), 1) << name;
    }
    // Only the far clip and the particle density are put back; the other chosen settings stay in
    // force.
    Set("farclip", "350");
    Set("particleDensity", "1.0");
}
