// The world's rendering settings: thirty console variables, each checked,
// reported on the console and applied by its change callback.

#include <cstdio>
#include <cstdlib>

#include "events/Events.h"
#include "gx/Gx.h"
#include "map/AaBspDigest.h"
#include "textures/Textures.h"
#include "world/World.h"

// Keeps a table of console variables whose callbacks check the new text and pass it to CWorld,
// CWorldScene, CMapObj, CWorldParam or the texture, model, device and BSP cache code. Initialize
// registers the rows in table order, and registration already runs the callback, so starting
// values take the same path as later ones. Only after that may hardware detection replace some of
// them, through SetGameCVars, which finds the variables by name. Many on/off settings share the
// bit mask CWorld::enables, so a callback must change its own bit alone. Returning false refuses a
// value.
uint32_t CWorldParam::shadowLevel = 1;
// Both levels start at 1, the same as the defaults of their rows in kSettings.
uint32_t CWorldParam::alphaLevel = 1;

namespace {

void Say(const char* text) { ConsoleWrite(text, COLOR_T(0)); }

// The device pointer is tested first, so the caps are read only when a device exists. With no
// device the answer is false and the settings that need shaders cannot be switched on.
bool HasPixelShaders() { return g_theGxDevicePtr != nullptr && GxCaps().m_pixelShaderTarget >= 0; }

// Sets or clears an enable bit with one of two messages.
bool Toggle(const char* text, uint32_t bit, const char* on, const char* off) {
    // Zero is off and any other number is on, so 2 enables just as 1 does.
    if (QStrToInt(text) != 0) {
        Say(on);
        CWorld::enables |= bit;
    } else {
        Say(off);
        CWorld::enables &= ~bit;
    }
    return true;
}

// Parses an integer in a range; a negative text is refused where the range
// starts at 0 or 1.
bool IntIn(const char* text, int32_t lo, int32_t hi, int32_t* out) {
    // The sign is tested on the text itself, so "-0" is refused too when lo is 0 or more. For the
    // range 1 to 4, 4 passes, 5 fails the last test, and "-2" leaves before out is written. Since
    // out may be unset or out of range on false, callers read it only after true.
    int32_t v = QStrToInt(text);
    if (text[0] == '-' && lo >= 0) {
        return false;
    }
    *out = v;
    return v >= lo && v <= hi;
}

// Both ends of the range are accepted, and a NaN is refused because it fails the comparisons. The
// parsed number is written before the test, so out is always set but is only valid after true.
bool FloatIn(const char* text, float lo, float hi, float* out) {
    *out = QStrToFloat(text);
    return *out >= lo && *out <= hi;
}

bool Lod(CVar*, const char*, const char* v, void*) {
    return Toggle(v, WORLD_ENABLE_LOD, "Terrain LOD enabled.", "Terrain LOD disabled.");
}

bool FullAlpha(CVar*, const char*, const char* v, void*) {
    bool on = QStrToInt(v) != 0;
    // Bit 0x4000 is kept the other way round: set means full alpha is off. The map is told only
    // when the state changes: with the bit clear, "0" sets it and calls the map, while a second
    // "0" matches neither branch and does nothing.
    if (!on && (CWorld::enables & 0x4000) == 0) {
        Say("Full alpha on doodads disabled.");
        CWorld::enables |= 0x4000;
        CMap::EnableDoodadFullAlpha(0);
    } else if (on && (CWorld::enables & 0x4000) != 0) {
        Say("Full alpha on doodads enabled.");
        CWorld::enables &= ~0x4000u;
        CMap::EnableDoodadFullAlpha(1);
    }
    return true;
}

bool DoodadAnim(CVar*, const char*, const char* v, void*) {
    bool on = QStrToInt(v) != 0;
    // Bit 0x8000 is also set for off, so code that reads it must treat a clear bit as animation
    // on.
    if (!on && (CWorld::enables & 0x8000) == 0) {
        Say("Doodad animation disabled.");
        CWorld::enables |= 0x8000;
    } else if (on && (CWorld::enables & 0x8000) != 0) {
        Say("Doodad animation enabled.");
        CWorld::enables &= ~0x8000u;
    }
    return true;
}

bool MapShadows(CVar*, const char*, const char* v, void*) {
    return Toggle(v, WORLD_ENABLE_MAP_SHADOWS, "Terrain shadows enabled.", "Terrain shadows disabled.");
}

// Refuses every text, the default included, and changes no setting.
bool LightMaps(CVar*, const char*, const char*, void*) { return false; }

bool LodDist(CVar*, const char*, const char* v, void*) {
    float f = 0.0f;
    // A bad or out-of-range text is replaced, not refused: "300" gives 77, not the nearer limit of
    // 250. The negated range test also catches NaN, for which both comparisons are false.
    if (std::sscanf(v, "%f", &f) != 1 || !(f >= 50.0f && f <= 250.0f)) {
        Say("Lod distance must be in range 50.0f - 250.0f.");
        f = 77.0f;
    }
    // SetLodDist has the last word: a result of zero refuses the value.
    return CWorld::SetLodDist(f) != 0;
}

bool SmallCull(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, 0.001f, 2.0f, &f)) {
        Say("SmallCull must be in range 0.001 - 2.0.");
        return false;
    }
    CWorldScene::cullSmallThreshold = f;
    return true;
}

bool DistCull(CVar*, const char*, const char* v, void*) {
    float f;
    // The float limit is exactly 888.888916015625, the number given to the message, so the stated
    // maximum is itself accepted.
    if (!FloatIn(v, 1.0f, 888.8889f, &f)) {
        ConsoleWriteA("DistCull must be in range 1.0 - %f.", COLOR_T(0), double(888.888916015625));
        return false;
    }
    CWorldScene::cullDistance = f;
    return true;
}

bool MaxLights(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 1, 4, &n)) {
        ConsoleWriteA("MaxLights must be in range 1 - %i.", COLOR_T(0), 4);
        return false;
    }
    // IntIn has already refused anything below 1, so the cast cannot turn a negative number into a
    // huge count.
    CWorld::maxLights = uint32_t(n);
    return true;
}

bool ShadowLevel(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 0, 1, &n)) {
        Say("Shadow mip level must be in range 0 - 1.");
        return false;
    }
    // The level is only stored here and no texture is rebuilt, which is why the message speaks of
    // a restart.
    CWorldParam::shadowLevel = uint32_t(n);
    Say("Shadow mip level changed upon restart.");
    return true;
}

bool AlphaLevel(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 0, 1, &n)) {
        Say("Alpha mip level must be in range 0 - 1.");
        return false;
    }
    CWorldParam::alphaLevel = uint32_t(n);
    Say("Alpha mip level changed upon restart.");
    return true;
}

bool TexLodBias(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, -1.0f, 1.0f, &f)) {
        Say("TexLodBias must be in range -1.0 - 1.0.");
        return false;
    }
    // World and models get the same bias, so both calls must stay together or the two would differ
    // in sharpness.
    CWorld::SetTexLodBias(f);
    ModelSceneSetSharpness(f);
    return true;
}

bool Trilinear(CVar*, const char*, const char* v, void*) {
    if (QStrToInt(v) != 0) {
        Say("Trilinear filtering enabled upon restart.");
        CWorld::enables |= 0x800000;
        // Anisotropic sets this same filter mode. Its row comes later in kSettings, so during
        // registration a level above 1 replaces the mode chosen here.
        TextureSetFilterMode(GxTex_LinearMipLinear);
    } else {
        Say("Trilinear filtering disabled upon restart.");
        CWorld::enables &= ~0x800000u;
    }
    return true;
}

bool FrillDensity(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 1, 128, &n)) {
        Say("Frill Density must be in range 1 - 128.");
        return false;
    }
    CWorld::SetDetailDoodadDensity(uint32_t(n));
    return true;
}

bool FarClip(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, 177.0f, 777.0f, &f)) {
        Say("FarClip must be in range 177.0 - 777.0.");
        return false;
    }
    CWorld::SetFarClip(f);
    return true;
}

bool NearClip(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, 0.01f, 1.0f, &f)) {
        Say("NearClip must be in range 0.01 - 1.0");
        return false;
    }
    CWorld::SetNearClip(f);
    return true;
}

bool Specular(CVar*, const char*, const char* v, void*) {
    if (QStrToInt(v) != 0) {
        // Support matters only for switching on, so switching off always works. A refusal comes
        // before the bit is touched and leaves the earlier state in force.
        if (!HasPixelShaders()) {
            Say("Specular unsupported on current API/HW.");
            return false;
        }
        Say("Specular enabled");
        CWorld::enables |= WORLD_ENABLE_SPECULAR;
    } else {
        Say("Specular disabled.");
        CWorld::enables &= ~WORLD_ENABLE_SPECULAR;
    }
    return true;
}

bool MapObjOverbright(CVar*, const char*, const char* v, void*) {
    if (QStrToInt(v) != 0) {
        // Follows the same rule as Specular, but the state is a flag of CMapObj and not a bit of
        // CWorld::enables.
        if (!HasPixelShaders()) {
            Say("MapObjOverbright unsupported on current API/HW.");
            return false;
        }
        Say("MapObjOverbright enabled");
        CMapObj::rOverbright = true;
    } else {
        Say("MapObjOverbright disabled.");
        CMapObj::rOverbright = false;
    }
    return true;
}

bool MapObjLightLOD(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 0, 2, &n)) {
        Say("MapObjLightLOD must be 0-2");
        return false;
    }
    CMapObj::lightLOD = n;
    return true;
}

bool PixelShaders(CVar*, const char*, const char* v, void*) {
    if (QStrToInt(v) != 0) {
        // This bit and the specular bit are independent: switching pixel shaders off here leaves
        // WORLD_ENABLE_SPECULAR as it was.
        if (!HasPixelShaders()) {
            Say("Pixel shaders unsupported on current API/HW.");
            return false;
        }
        Say("Pixel shaders enabled.");
        CWorld::enables |= WORLD_ENABLE_PIXEL_SHADERS;
    } else {
        Say("Pixel shaders disabled.");
        CWorld::enables &= ~WORLD_ENABLE_PIXEL_SHADERS;
    }
    return true;
}

bool ParticleDensity(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, 0.3f, 1.0f, &f)) {
        Say("Value must be between 0.3 and 1.0.");
        return false;
    }
    ModelSetParticleDensity(f);
    return true;
}

bool UnitDrawDist(CVar*, const char*, const char* v, void*) {
    float f;
    if (!FloatIn(v, 20.0f, 300.0f, &f)) {
        Say("Value must be between 20 and 300.");
        return false;
    }
    CWorld::unitDrawDist = f;
    return true;
}

bool WaterLod(CVar*, const char*, const char* v, void*) {
    // Zero is the one number accepted, and nothing is stored for it.
    if (QStrToInt(v) != 0) {
        Say("waterLOD fixed to 0");
        return false;
    }
    return true;
}

bool BaseMip(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 0, 1, &n)) {
        Say("BaseMip must be 0 or 1");
        return false;
    }
    // Without a device the call is skipped, but a value in range is still accepted.
    if (g_theGxDevicePtr != nullptr) {
        GxDevSetBaseMipLevel(uint32_t(n));
    }
    Say("Set upon game restart");
    return true;
}

bool Anisotropic(CVar*, const char*, const char* v, void*) {
    int32_t n;
    if (!IntIn(v, 1, 16, &n)) {
        Say("Anisotropy must be between 1 and 16 inclusive");
        return false;
    }
    // Without a device there are no caps to ask, so the range's own limit of 16 is used. On a
    // device that reports 8, a request for 16 passes IntIn but is refused here, before any bit or
    // texture setting has changed.
    uint32_t maxAniso = g_theGxDevicePtr != nullptr ? GxCaps().m_maxTexAnisotropy : 16;
    if (uint32_t(n) > maxAniso) {
        char text[1024];
        std::snprintf(text, sizeof text, "max anisotropy is %d, not set", int(maxAniso));
        Say(text);
        return false;
    }
    // Level 1 counts as off. It clears the bit and leaves the texture filter mode alone.
    if (n == 1) {
        CWorld::enables &= ~0x80000000u;
        Say("anisotropic disabled, set upon game restart");
    } else {
        CWorld::enables |= 0x80000000u;
        Say("anisotropic enabled, set upon game restart");
        TextureSetFilterMode(GxTex_Anisotropic);
    }
    // Reached for level 1 as well, so the texture code and the world are always given the same
    // level.
    TextureSetMaxAnisotropy(uint32_t(n));
    CWorld::SetTexAnisotropy(uint32_t(n));
    return true;
}

bool TextureLodDist(CVar*, const char*, const char* v, void*) {
    float f = 0.0f;
    // Handled as in LodDist, with the low end as the replacement: both "50" and "900" become 80.
    if (std::sscanf(v, "%f", &f) != 1 || !(f >= 80.0f && f <= 777.0f)) {
        Say("Texure Lod distance must be in range 80.0f - 777.0f.");
        f = 80.0f;
    }
    return CWorld::SetTextureLodDist(f) != 0;
}

bool HorizonFarClip(CVar*, const char*, const char* v, void*) {
    float f = QStrToFloat(v);
    // The lower limit moves with the far clip: 350 gives 878, and 777, the most FarClip accepts,
    // gives 1305. Both lie below 2112, so the range is not empty for an accepted far clip.
    float lo = CWorld::farClip + 528.0f;
    if (!(f >= lo && f <= 2112.0f)) {
        char text[256];
        std::snprintf(text, sizeof text, "HorizonFarClip must be in range %f - %f.", double(lo), 2112.0);
        Say(text);
        return false;
    }
    CWorld::SetHorizonFarClip(f);
    return true;
}

bool ShowFootprints(CVar*, const char*, const char* v, void*) {
    return Toggle(v, 0x400, "Showing foot prints.", "Hiding foot prints.");
}

bool BspCache(CVar*, const char*, const char* v, void*) {
    // Remembers the last choice between calls, so that the messages can tell a first start from a
    // repeat.
    static bool s_cache = false;
    if (QStrToInt(v) != 0) {
        Say(s_cache ? "Enabling BSP node cache (already enabled, so clearing content.)"
                    : "Enabling BSP node cache (first time - starting up)");
        s_cache = true;
    } else {
        Say(s_cache ? "Disabling BSP node cache." : "BSP node cache already disabled.");
        s_cache = false;
    }
    // Called even when the state has not changed, because enabling again is what the message
    // announces as clearing the content.
    BspDigestCacheEnable(s_cache);
    return true;
}

bool TriangleStrips(CVar*, const char*, const char* v, void*) {
    return Toggle(v, WORLD_ENABLE_TRIANGLE_STRIPS, "Triangle strips enabled on restart.",
                  "Triangle strips disabled on restart.");
}

// One row of the table. The default is text even for numbers, because the callbacks do their own
// parsing.
struct Setting {
    const char* name;
    const char* value;
    const char* help;
    CVARHANDLER callback;
};

// Row order matters: farclip must come before horizonfarclip, whose check reads CWorld::farClip as
// soon as it is registered. The names must also match those used in SetGameCVars.
const Setting kSettings[] = {
    {"lod", "1", "Video option: Toggle Lod", Lod},
    {"fullAlpha", "0", "Video option: Toggle full alpha", FullAlpha},
    {"doodadAnim", "1", "Video option: Toggle doodad anim", DoodadAnim},
    {"mapShadows", "1", "Video option: Toggle map shadows", MapShadows},
    {"lightMaps", "1", "Video option: Toggle light maps", LightMaps},
    {"lodDist", "100.0", "Video option: Set Lod distance", LodDist},
    {"SmallCull", "0.04", "Object size culling", SmallCull},
    {"DistCull", "500", "Object distance culling", DistCull},
    {"MaxLights", "4", "Max number of hardware lights", MaxLights},
    {"shadowLevel", "1", "Terrain shadow map mip level", ShadowLevel},
    {"alphaLevel", "1", "Terain alpha map mip level", AlphaLevel},
    {"texLodBias", "0.5", "Texture LOD Bias", TexLodBias},
    {"trilinear", "0", "Enable Trilinear texture filtering", Trilinear},
    {"frillDensity", "16", "Terrain frill density", FrillDensity},
    {"farclip", "350", "Far clip plane distance", FarClip},
    {"nearclip", "0.1", "Near clip plane distance", NearClip},
    {"specular", "0", "Specularity", Specular},
    {"mapObjOverbright", "1", "Map object overbright", MapObjOverbright},
    {"mapObjLightLOD", "0", "Map object light LOD", MapObjLightLOD},
    {"pixelShaders", "0", "Use pixel shaders", PixelShaders},
    {"particleDensity", "1.0", "Video option: Particle density", ParticleDensity},
    {"unitDrawDist", "300.0", "Unit draw distance", UnitDrawDist},
    {"waterLOD", "0", "Water geometry LOD", WaterLod},
    {"baseMip", "0", "base mipmap level", BaseMip},
    {"anisotropic", "1", "Anisotropic texture filtering", Anisotropic},
    {"textureLodDist", "777.0", "Video option: texture detail", TextureLodDist},
    {"horizonfarclip", "2112", "Far clip plane distance for horizon", HorizonFarClip},
    {"showfootprints", "1", "toggles rendering of unit footprint splats", ShowFootprints},
    {"bspcache", "1", "BSP node caching", BspCache},
    {"triangleStrips", "1", "Use triangle strips to render", TriangleStrips},
};

}  // namespace

/// Registers the variables; each callback runs at once with the configured
/// or default value.
void CWorldParam::Initialize() {
    // This loop must finish before StartFromHardware runs, since a variable that is not yet
    // registered could not be found by name.
    for (const Setting& s : kSettings) {
        CVar::Register(s.name, s.help, 1, s.value, s.callback, 1, false, nullptr);
    }
    // Hardware detection (switched on, or the hardware changed) chose the
    // settings this machine starts with.
    StartFromHardware(ConsoleDeviceHardwareDetected(), ConsoleDeviceDefaults());
}

/// At the world's start: when hardware detection ran, its chosen settings
/// become the variables' values.
void CWorldParam::StartFromHardware(bool detected, const DefaultSettings& hardware) {
    // Without detection the configured or default values from registration stay in force.
    if (!detected) {
        return;
    }
    // Every field of DEFAULTS is assigned below, so none of its initial values reaches the
    // variables. A new field needs a line here and one in SetGameCVars.
    DEFAULTS d;
    d.farClip = hardware.farClip;
    d.lodDist = hardware.lodDist;
    // One hardware level serves both terrain maps: SetGameCVars writes terrainMip to shadowLevel
    // and to alphaLevel.
    d.terrainMip = hardware.shadowLevel;
    d.frillDensity = hardware.frillDensity;
    d.fullAlpha = hardware.fullAlpha;
    d.doodadAnim = hardware.doodadAnim;
    d.trilinear = hardware.trilinear;
    d.maxLights = hardware.maxLights;
    d.pixelShaders = hardware.pixelShaders;
    d.waterLod = hardware.waterLod;
    d.particleDensity = hardware.particleDensity;
    d.unitDrawDist = hardware.unitDrawDist;
    d.smallCull = hardware.smallCull;
    d.distCull = hardware.distCull;
    d.baseMip = hardware.baseMip;
    SetGameCVars(d);
}

void CWorldParam::SetGameCVars(const DEFAULTS& d) {
    // Values travel as text, the form the callbacks parse: 0.04f becomes "0.040000". The 64
    // characters hold even the largest float, which needs 39 digits before the point and 6 after
    // it.
    auto setF = [](const char* name, float v) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(v));
        // A name that is not registered is skipped silently, so a misspelt one shows up only as a
        // setting that never changes.
        if (CVar* var = CVar::Lookup(name)) {
            var->Set(text, true, false, false);
        }
    };
    auto setI = [](const char* name, int32_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", v);
        if (CVar* var = CVar::Lookup(name)) {
            var->Set(text, true, false, false);
        }
    };
    setF("farclip", d.farClip);
    setF("lodDist", d.lodDist);
    setI("shadowLevel", d.terrainMip);
    setI("alphaLevel", d.terrainMip);
    setI("frillDensity", d.frillDensity);
    setI("fullAlpha", d.fullAlpha);
    setI("doodadAnim", d.doodadAnim ? 1 : 0);
    setI("trilinear", d.trilinear ? 1 : 0);
    setI("MaxLights", d.maxLights);
    setI("pixelShaders", d.pixelShaders ? 1 : 0);
    // Specular has no field of its own in DEFAULTS and follows the pixel shader choice.
    setI("specular", d.pixelShaders ? 1 : 0);
    setI("waterLOD", d.waterLod);
    setF("particleDensity", d.particleDensity);
    setF("unitDrawDist", d.unitDrawDist);
    setF("SmallCull", d.smallCull);
    setF("DistCull", d.distCull);
    setI("baseMip", d.baseMip);
}
