// Portraits: the small round pictures of unit frames. A unit's head is
// rendered from a copy of its model through the model's portrait camera
// into the corner of the back buffer, read back, cut to a circle by the
// alpha mask and kept as a texture; files are cut the same way. Creatures
// share one portrait per display id, players keep one per GUID (rendered
// again into the same texture when their face changes), files one per name.
// Faces marked dirty wait until their model has loaded; then the unit's
// tokens get UNIT_PORTRAIT_UPDATE and UNIT_MODEL_CHANGED and the scripts
// ask again.

#include "gameui/models/Models.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ConsoleOutput.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

using namespace gameui;
using NVeltrax::C3Vector;
using NVeltrax::CImVector;

namespace {

constexpr uint32_t PORTRAIT_SIZE_SMALL = 64;
constexpr uint32_t PORTRAIT_SIZE_LARGE = 128;
constexpr uint32_t kPortraitPixels = PORTRAIT_SIZE_SMALL * PORTRAIT_SIZE_SMALL;
constexpr int EVENT_UNIT_PORTRAIT_UPDATE = 162;
constexpr int EVENT_UNIT_MODEL_CHANGED = 163;
constexpr uint32_t kPortraitLights = 2;

// The sex names of the prepared portraits, by the sex byte of a unit.
const char* const g_sexString[UNITSEX_LAST] = {"Male", "Female", "NOSEX"};

struct PLAYERPORTRAIT : TQHashObject<PLAYERPORTRAIT, CHashKeyGUID> {
    uint64_t guid;
    uint8_t dirty;
    HTEXTURE__* texture;
    TQGrowableArray<CImVector> pixels;
};

struct UNITPORTRAIT : TQHashObject<UNITPORTRAIT, HASHKEY_NONE> {
    HTEXTURE__* texture;
    TQGrowableArray<CImVector> pixels;
};

// The name is the node's key (an owned copy, compared with regard to case).
struct ITEMPORTRAIT : TQHashObject<ITEMPORTRAIT, HASHKEY_STR> {
    HTEXTURE__* texture;
    TQGrowableArray<CImVector> pixels;
};

struct DIRTYFACE {
    TQLink<DIRTYFACE> m_link;
    uint64_t guid;
};

// One portrait light, the words the PLight commands edit.
struct PORTRAITLIGHT {
    int32_t enabled;
    int32_t omni;
    float position[3];
    float ambColor[3];
    float dirColor[3];
    float ambIntensity;
    float dirIntensity;
};

struct PORTRAITSTATE {
    TQHashTable<PLAYERPORTRAIT, CHashKeyGUID> players;
    TQHashTable<UNITPORTRAIT, HASHKEY_NONE> units;
    TQHashTable<ITEMPORTRAIT, HASHKEY_STR> items;
    TQList<DIRTYFACE> s_dirtyList;
    TQList<DIRTYFACE> s_freeList;
    // The masks of 64 and 128 pixels a side, loaded once and kept.
    uint8_t mask64[PORTRAIT_SIZE_SMALL * PORTRAIT_SIZE_SMALL];
    uint8_t mask128[PORTRAIT_SIZE_LARGE * PORTRAIT_SIZE_LARGE];
    bool mask64Loaded = false;
    bool mask128Loaded = false;
    // The device texture the heads are drawn into, made at the first head.
    CGxTex* target = nullptr;
    PORTRAITLIGHT lights[kPortraitLights] = {
        {1, 1, {1.0f, 0.5f, 1.0f}, {0.25f, 0.75f, 1.0f}, {0.99f, 0.66f, 0.33f}, 0.33f, 3.0f},
        {1, 1, {-1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.02f, 0.53f, 0.68f}, 0.0f, 0.5f},
    };
};

PORTRAITSTATE& S() {
    static PORTRAITSTATE s_state;
    return s_state;
}

HOBJECT__* AsObject(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

void CloseHandle(void* handle) {
    if (handle != nullptr) {
        HandleClose(AsObject(handle));
    }
}

// A portrait texture that outlives its node (a region still shows it) reads
// blank pixels from then on instead of the freed array.
TQGrowableArray<CImVector>& BlankPixels() {
    static TQGrowableArray<CImVector> s_blank;
    if (s_blank.Count() == 0) {
        s_blank.SetCount(64 * 64);
        std::memset(static_cast<void*>(s_blank.Ptr()), 0, 64 * 64 * sizeof(CImVector));
    }
    return s_blank;
}

void ReleasePortraitTexture(HTEXTURE__*& texture) {
    if (texture == nullptr) {
        return;
    }
    if (CGxTex* device = TextureGetGxTex(texture, 0, nullptr)) {
        GxTexSetUserData(device, TextureUpdate, &BlankPixels());
    }
    HandleClose(AsObject(texture));
    texture = nullptr;
}

DIRTYFACE* FindDirty(uint64_t guid) {
    for (DIRTYFACE* face = S().s_dirtyList.Head(); face != nullptr; face = S().s_dirtyList.Next(face)) {
        if (face->guid == guid) {
            return face;
        }
    }
    return nullptr;
}

PLAYERPORTRAIT* FindPlayer(uint64_t guid) { return S().players.Ptr(CHashKeyGUID::GuidHash(guid), CHashKeyGUID(guid)); }

// The device texture of a portrait: 64 x 64 ARGB, its pixels from the node.
HTEXTURE__* CreatePortraitTexture(const char* name, TQGrowableArray<CImVector>& pixels) {
    CGxTexFlags flags(EGxTexFilter(1), 0, 0, 0, 0, 0, 1);
    return TextureCreate(PORTRAIT_SIZE_SMALL, PORTRAIT_SIZE_SMALL, GxTex_Argb8888, PIXEL_ARGB8888, flags, &pixels,
                         TextureUpdate, name, 0);
}

void ApplyMask(TQGrowableArray<CImVector>& pixels) {
    const uint8_t* mask = GetAlphaMask(PORTRAIT_SIZE_SMALL);
    if (mask == nullptr || pixels.Count() != kPortraitPixels) {
        return;
    }
    for (uint32_t i = 0; i < kPortraitPixels; ++i) {
        pixels[i].value = (pixels[i].value & 0x00FFFFFFu) | (uint32_t(mask[i]) << 24);
    }
}

void ClearRegion(CSimpleTexture* texture) { texture->SetTexture("", 0); }

// The mask from an 8-bit TGA of exactly the size.
bool ReadTgaMask(const char* name, uint32_t size, uint8_t* out) {
    CTgaFile tga;
    if (!tga.Open(name)) {
        return false;
    }
    bool ok = tga.Width() == size && tga.Height() == size && tga.PixelDepth() == 8 && tga.LoadImageData(0) &&
              tga.Image() != nullptr;
    if (ok) {
        tga.SetTopDown(1);
        std::memcpy(out, tga.Image(), size_t(size) * size);
    }
    tga.Close();
    return ok;
}

// The mask from the alpha of a ZTX of exactly the size.
bool ReadZtxMask(const char* name, uint32_t size, uint8_t* out) {
    CZTXFile ztx;
    if (!ztx.Open(name)) {
        return false;
    }
    bool ok = ztx.m_width == size && ztx.m_height == size && ztx.LevelInFile(0);
    if (ok) {
        TQGrowableArray<uint32_t> pixels;
        pixels.SetCount(size * size);
        ok = ztx.Lock2(PIXEL_ARGB8888, 0, pixels.Ptr(), size * size * 4) != 0;
        for (uint32_t i = 0; ok && i < size * size; ++i) {
            out[i] = uint8_t(pixels[i] >> 24);
        }
    }
    ztx.Close();
    return ok;
}

// A file of exactly 64 x 64 read as 32-bit pixels; false for anything else.
bool ReadPortraitFile(const char* name, TQGrowableArray<CImVector>& pixels) {
    // The ZTX of the name, whatever extension it was given (or none).
    char file[TEXTURE_NAME_CHARS + 4];
    if (std::strlen(name) >= TEXTURE_NAME_CHARS) {
        return false;
    }
    IdentifyAndStripFileExtension(name, file);
    std::strcat(file, ".ztx");
    CZTXFile ztx;
    if (!ztx.Open(file)) {
        return false;
    }
    bool ok = ztx.m_width == PORTRAIT_SIZE_SMALL && ztx.m_height == PORTRAIT_SIZE_SMALL && ztx.LevelInFile(0);
    if (ok) {
        pixels.SetCount(kPortraitPixels);
        std::memset(static_cast<void*>(pixels.Ptr()), 0, kPortraitPixels * sizeof(CImVector));
        ok = ztx.Lock2(PIXEL_ARGB8888, 0, pixels.Ptr(), kPortraitPixels * 4) != 0;
        ztx.Unlock(0);
    }
    ztx.Close();
    if (!ok) {
        pixels.SetCount(0);
    }
    return ok;
}

void PortraitQueryCallback(int32_t, const uint64_t& guid, void*, bool success) {
    if (success) {
        CGGameUI::UnitModelUpdate(guid);
    }
}

// ---- rendering ---------------------------------------------------------

const NVeltrax::C44Matrix& Identity() {
    static const NVeltrax::C44Matrix s_identity;
    return s_identity;
}

uint8_t ColorByte(float value) {
    long v = std::lrint(double(value) * 255.0);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

CGxLight DeviceLight(const PORTRAITLIGHT& p) {
    CGxLight light;
    light.m_isEnabled = p.enabled != 0;
    light.m_positional = p.omni != 0;
    C3Vector v(p.position[0], p.position[1], p.position[2]);
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    light.m_position = length > 0.0f ? C3Vector(v.x / length, v.y / length, v.z / length) : C3Vector(0.0f, 0.0f, 1.0f);
    light.m_ambColor = CImVector(0xFF000000u | uint32_t(ColorByte(p.ambColor[0])) << 16 |
                                 uint32_t(ColorByte(p.ambColor[1])) << 8 | ColorByte(p.ambColor[2]));
    light.m_dirColor = CImVector(0xFF000000u | uint32_t(ColorByte(p.dirColor[0])) << 16 |
                                 uint32_t(ColorByte(p.dirColor[1])) << 8 | ColorByte(p.dirColor[2]));
    light.m_ambIntensity = p.ambIntensity;
    light.m_dirIntensity = p.dirIntensity;
    return light;
}

void SetPortraitLights() {
    for (uint32_t i = 0; i < kPortraitLights; ++i) {
        const PORTRAITLIGHT& p = S().lights[i];
        if (p.enabled != 0) {
            GxLightSet(i, DeviceLight(p), C3Vector(0.0f, 0.0f, 0.0f), 1);
        } else {
            GxLightEnable(i, 0);
        }
    }
    GxLightEnable(2, 0);
    GxLightEnable(3, 0);
}

// A render target's pixels come from what is drawn into it.
void TargetPixels(EGxTexCommand, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride, const void*& pixels) {
    stride = 0;
    pixels = nullptr;
}

// The 64 x 64 render target of the heads, made once; null without one.
CGxTex* PortraitTarget() {
    if (S().target == nullptr) {
        CGxTex* tex = nullptr;
        if (GxTexCreate(PORTRAIT_SIZE_SMALL, PORTRAIT_SIZE_SMALL, GxTex_Argb8888,
                        CGxTexFlags(GxTex_Nearest, 0, 0, 0, 0, 1, 0), nullptr, TargetPixels, tex) != 0) {
            S().target = tex;
        }
    }
    return S().target;
}

// Draws the model through the camera into a render target of the portrait's
// size and reads its pixels into the array; everything the device had is
// restored but the clear colour. A target of its own is cleared whole, which
// the renderer does at once, where a clear of a window's corner is drawn as
// a quad; and the window's image is left as it was. False, with nothing
// drawn, while the device draws into a target of its own (whose image the
// head's would replace), or when the device did not read the whole portrait
// back.
bool RenderPortrait(HMODEL__* model, HCAMERA__* camera, TQGrowableArray<CImVector>& pixels) {
    if (GxDevRenderTarget(GxBuffer_Color) != nullptr || GxDevRenderTarget(GxBuffer_Depth) != nullptr) {
        return false;
    }
    CGxTex* target = PortraitTarget();
    if (target == nullptr) {
        return false;
    }

    ClearSpecialEffects(model);
    ModelSetEmissiveColor(model, CImVector(0u), 1);

    NVeltrax::C44Matrix projection;
    NVeltrax::C44Matrix view;
    float vp[6];
    GxXformProjection(projection);
    GxXformView(view);
    GxXformViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
    int fog = GxMasterEnable(GxMasterEnable_Fog);
    GxMasterEnableSet(GxMasterEnable_Fog, 0);
    GxDevSetRenderTarget(GxBuffer_Color, target, 0);

    ModelSetSequence(model, 0, 13);
    ModelResetGlobalSequenceTimes(model, 0);
    ModelAnimateCameras(model, Identity());

    C3Vector position;
    C3Vector lookAt;
    DataMgrGetCoord(camera, 7, &position);
    DataMgrGetCoord(camera, 8, &lookAt);
    CameraSetupWorldProjection(camera, CRect(0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
    GxXformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    GxSceneSetClearColor(CImVector(0u));
    GxSceneClear(3);

    SetPortraitLights();
    ModelSetLightSelectCallback(model, nullptr, nullptr, 0);
    ModelAnimate(model, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, C3Vector(0.0f, 0.0f, 1.0f), 1.0f, position,
                 C3Vector(lookAt.x - position.x, lookAt.y - position.y, lookAt.z - position.z), 0xFFFFFFFFu);
    ModelRender(model, nullptr, 0);

    CiRect rect(0, 0, int32_t(PORTRAIT_SIZE_SMALL), int32_t(PORTRAIT_SIZE_SMALL));
    GxDevReadPixels(rect, pixels);

    GxDevSetRenderTarget(GxBuffer_Color, nullptr, 0);
    GxXformSetProjection(projection);
    GxXformSetView(view);
    GxXformSetViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
    GxMasterEnableSet(GxMasterEnable_Fog, fog);
    return pixels.Count() == kPortraitPixels;
}

// ---- the light console commands ------------------------------------------

// The index and values of a setting command; false (with "Invalid syntax")
// unless all of them are there and the index is 0 or 1.
template <typename... T>
bool LightArgs(const char* arguments, const char* format, int* index, T*... values) {
    int read = arguments != nullptr ? std::sscanf(arguments, format, index, values...) : 0;
    if (read != int(1 + sizeof...(T)) || *index < 0 || *index >= int(kPortraitLights)) {
        ConsoleWrite("Invalid syntax", ERROR_COLOR);
        return false;
    }
    return true;
}

int PLightInfo(const char*, const char* arguments) {
    int index = -1;
    if (arguments == nullptr || std::sscanf(arguments, "%d", &index) != 1 || index < 0 ||
        index >= int(kPortraitLights)) {
        ConsoleWrite("Invalid index", ERROR_COLOR);
        return 1;
    }
    const PORTRAITLIGHT& p = S().lights[index];
    ConsoleWriteA("Portrait light %d(%s) is %s", DEFAULT_COLOR, index, p.omni ? "omni" : "directional",
                  p.enabled ? "on" : "off");
    ConsoleWriteA("%s: (%.2f, %.2f, %.2f)", DEFAULT_COLOR, p.omni ? "Position" : "Direction", double(p.position[0]),
                  double(p.position[1]), double(p.position[2]));
    ConsoleWriteA("Ambient intensity: %.2f, RGB: (%.2f, %.2f, %.2f)", DEFAULT_COLOR, double(p.ambIntensity),
                  double(p.ambColor[0]), double(p.ambColor[1]), double(p.ambColor[2]));
    ConsoleWriteA("Directional intensity: %.2f, RGB: (%.2f, %.2f, %.2f)", DEFAULT_COLOR, double(p.dirIntensity),
                  double(p.dirColor[0]), double(p.dirColor[1]), double(p.dirColor[2]));
    return 1;
}

int PLightEnable(const char*, const char* arguments) {
    int index = 0, on = 0;
    if (LightArgs(arguments, "%d %d", &index, &on)) {
        S().lights[index].enabled = on != 0;
    }
    return 1;
}

int PLightOmni(const char*, const char* arguments) {
    int index = 0, on = 0;
    if (LightArgs(arguments, "%d %d", &index, &on)) {
        S().lights[index].omni = on != 0;
    }
    return 1;
}

template <float PORTRAITLIGHT::*Member>
int PLightIntensity(const char*, const char* arguments) {
    int index = 0;
    float value = 0.0f;
    if (LightArgs(arguments, "%d %f", &index, &value)) {
        S().lights[index].*Member = value;
    }
    return 1;
}

template <float (PORTRAITLIGHT::*Member)[3]>
int PLightVector(const char*, const char* arguments) {
    int index = 0;
    float v[3] = {};
    if (LightArgs(arguments, "%d %f %f %f", &index, &v[0], &v[1], &v[2])) {
        std::memcpy(S().lights[index].*Member, v, sizeof v);
    }
    return 1;
}

struct LIGHTCOMMAND {
    const char* name;
    CONSOLECOMMANDHANDLER handler;
};
const LIGHTCOMMAND kLightCommands[] = {
    {"PLightInfo", PLightInfo},
    {"PLightEnable", PLightEnable},
    {"PLightOmni", PLightOmni},
    {"PLightDirPos", PLightVector<&PORTRAITLIGHT::position>},
    {"PLightAmbColor", PLightVector<&PORTRAITLIGHT::ambColor>},
    {"PLightDirColor", PLightVector<&PORTRAITLIGHT::dirColor>},
    {"PLightAmbIntens", PLightIntensity<&PORTRAITLIGHT::ambIntensity>},
    {"PLightDirIntens", PLightIntensity<&PORTRAITLIGHT::dirIntensity>},
};

// ---- script functions ------------------------------------------------------

// SetPortraitTexture(texture, "unit")
int Script_SetPortraitTexture(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        luaL_error(L, "Attempt to find 'this' in non-table object (used '.' instead of ':' ?)");
    }
    CSimpleTexture* texture = This<CSimpleTexture>(L);
    if (!lua_isstring(L, 2)) {
        luaL_error(L, "Usage: SetPortraitTexture(texture, \"unit\")");
    }
    ClearRegion(texture);
    uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 2));
    if (guid == 0) {
        return 0;
    }
    CGObject_C* object = ObjectOf(guid);
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        SetPortraitTexture(texture, static_cast<CGUnit_C*>(object));
        return 0;
    }
    if (object != nullptr && object->IsA(TYPE_CORPSE)) {
        uint64_t owner = FieldGUID(static_cast<CGCorpse_C*>(object)->m_block, CORPSE_FIELD_OWNER);
        if (const NameCache* record = g_nameDBCache.GetRecord(owner)) {
            SetPortraitTexture(texture, record->m_race, record->m_sex, owner);
        }
        return 0;
    }
    if (const NameCache* record = g_nameDBCache.GetRecord(guid, guid, PortraitQueryCallback, nullptr)) {
        SetPortraitTexture(texture, record->m_race, record->m_sex, guid);
    }
    return 0;
}

// SetPortraitToTexture("texture", "file"): wrong arguments do nothing.
int Script_SetPortraitToTexture(lua_State* L) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        return 0;
    }
    CSimpleRegion* region = SimpleTextureRegistryGetEntry(lua_tostring(L, 1), 0);
    if (auto* texture = dynamic_cast<CSimpleTexture*>(region)) {
        SetPortraitTexture(texture, lua_tostring(L, 2));
    }
    return 0;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kPortraitFunctions[] = {
    {"SetPortraitTexture", Script_SetPortraitTexture},
    {"SetPortraitToTexture", Script_SetPortraitToTexture},
};
extern const uint32_t kPortraitFunctionCount = sizeof kPortraitFunctions / sizeof kPortraitFunctions[0];
}  // namespace gameui

bool PortraitReadPicture(const char* name, uint32_t* pixels, uint32_t count) {
    TQGrowableArray<CImVector> read;
    if (count != kPortraitPixels || !ReadPortraitFile(name, read)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        pixels[i] = read[i].value;
    }
    return true;
}

bool PortraitReadMask(const char* tga, const char* ztx, uint32_t size, uint8_t* out) {
    return ReadTgaMask(tga, size, out) || ReadZtxMask(ztx, size, out);
}

/// Puts the unit's portrait on the texture: from the cache, or rendered now
/// from a copy of its model. Nothing while the unit's face is dirty.
void SetPortraitTexture(CSimpleTexture* texture, CGUnit_C* unit) {
    if (texture == nullptr || unit == nullptr) {
        return;
    }
    const uint64_t guid = unit->GetGUID();
    if (FindDirty(guid) != nullptr) {
        return;
    }
    const bool player = unit->IsA(TYPE_PLAYER);
    const uint32_t displayId = unit->GetUnitField(UNIT_FIELD_DISPLAYID);
    if (player) {
        PLAYERPORTRAIT* node = FindPlayer(guid);
        if (node != nullptr && node->dirty == 0 && node->texture != nullptr) {
            texture->SetTexture(node->texture);
            return;
        }
    } else if (UNITPORTRAIT* node = S().units.Ptr(displayId, HASHKEY_NONE())) {
        texture->SetTexture(node->texture);
        return;
    }
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    if (CCharacterComponent* component = unit->GetCharComponent()) {
        component->RenderPrep(1);
    }
    HMODEL__* model = unit->DuplicateCharacterModel(0);
    HCAMERA__* camera = model != nullptr ? ModelGetCamera(model, 0) : nullptr;
    if (camera == nullptr) {
        if (player) {
            const uint32_t bytes = unit->GetUnitField(UNIT_FIELD_BYTES_0);
            SetPortraitTexture(texture, bytes & 0xFF, (bytes >> 16) & 0xFF, guid);
        } else {
            ClearRegion(texture);
        }
        CloseHandle(model);
        return;
    }
    // A portrait that could not be drawn is shown clear and kept nowhere, so
    // that the next request draws it again.
    TQGrowableArray<CImVector> drawn;
    if (!RenderPortrait(model, camera, drawn)) {
        ClearRegion(texture);
        CloseHandle(model);
        CloseHandle(camera);
        return;
    }
    TQGrowableArray<CImVector>* pixels = nullptr;
    HTEXTURE__** slot = nullptr;
    if (player) {
        PLAYERPORTRAIT* node = FindPlayer(guid);
        if (node == nullptr) {
            node = S().players.New(CHashKeyGUID::GuidHash(guid), CHashKeyGUID(guid));
            node->guid = guid;
        }
        node->dirty = 0;
        pixels = &node->pixels;
        slot = &node->texture;
    } else {
        UNITPORTRAIT* node = S().units.New(displayId, HASHKEY_NONE());
        pixels = &node->pixels;
        slot = &node->texture;
    }
    pixels->SetCount(kPortraitPixels);
    std::memcpy(static_cast<void*>(pixels->Ptr()), drawn.Ptr(), kPortraitPixels * sizeof(CImVector));
    ApplyMask(*pixels);
    if (*slot == nullptr) {
        *slot = CreatePortraitTexture("Portrait1", *pixels);
    } else if (CGxTex* device = TextureGetGxTex(*slot, 1, nullptr)) {
        GxTexUpdate(device, 0, 0, int32_t(PORTRAIT_SIZE_SMALL), int32_t(PORTRAIT_SIZE_SMALL), 0);
    }
    texture->SetTexture(*slot);
    CloseHandle(model);
    CloseHandle(camera);
}

/// Puts a 64 x 64 file, cut to the circle, on the texture. A file that
/// cannot be read (or has another size) is remembered as giving nothing and
/// leaves the texture as it was.
void SetPortraitTexture(CSimpleTexture* texture, const char* fileName) {
    if (texture == nullptr || fileName == nullptr || fileName[0] == 0) {
        return;
    }
    if (ITEMPORTRAIT* node = S().items.Ptr(fileName)) {
        if (node->texture != nullptr) {
            texture->SetTexture(node->texture);
        }
        return;
    }
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    ITEMPORTRAIT* node = S().items.New(fileName);
    if (node == nullptr || !ReadPortraitFile(fileName, node->pixels)) {
        return;
    }
    ApplyMask(node->pixels);
    node->texture = CreatePortraitTexture("Portrait2", node->pixels);
    if (node->texture != nullptr) {
        texture->SetTexture(node->texture);
    }
}

/// The prepared portrait of a race and sex, or the player's own rendered one
/// when the cache holds it. A race the table does not have or a sex past the
/// three names changes nothing.
void SetPortraitTexture(CSimpleTexture* texture, uint32_t race, uint32_t sex, uint64_t guid) {
    if (texture == nullptr) {
        return;
    }
    if (guid != 0) {
        if (PLAYERPORTRAIT* node = FindPlayer(guid); node != nullptr && node->texture != nullptr) {
            texture->SetTexture(node->texture);
            return;
        }
    }
    const ChrRacesRec* record = race >= 1 && race <= 0x7FFFFFFFu ? g_chrRacesDB.GetRecord(int32_t(race)) : nullptr;
    if (record == nullptr || sex >= UNITSEX_LAST || record->m_ClientFileString == nullptr) {
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Interface\\CharacterFrame\\TemporaryPortrait-%s-%s", record->m_ClientFileString,
                  g_sexString[sex]);
    SetPortraitTexture(texture, name);
}

/// The unit and player code's word that a unit looks different now.
void CGGameUI::UnitModelUpdate(uint64_t guid) {
    if (guid != 0) {
        UpdatePortraitTexture(guid);
    }
}

/// Marks the unit's face for a new portrait; the events follow once its
/// model has loaded.
void UpdatePortraitTexture(const uint64_t& guid) {
    if (FindDirty(guid) != nullptr) {
        return;
    }
    DIRTYFACE* face = S().s_freeList.Head();
    if (face != nullptr) {
        S().s_freeList.UnlinkNode(face);
        S().s_dirtyList.LinkNode(face, LINK_BEFORE, nullptr);
    } else {
        face = S().s_dirtyList.NewNode(LINK_BEFORE, 0, 0);
    }
    face->guid = guid;
    if (PLAYERPORTRAIT* node = FindPlayer(guid)) {
        node->dirty = 1;
    }
}

/// Fires the portrait events of the dirty faces whose models are ready (or
/// whose units are gone), once per world update while the window shows.
void UpdatePortraits() {
    if (g_theGxDevicePtr == nullptr || !GxCapsIsWindowVisible()) {
        return;
    }
    DIRTYFACE* face = S().s_dirtyList.Head();
    while (face != nullptr) {
        DIRTYFACE* next = S().s_dirtyList.Next(face);
        if (CGUnit_C* unit = UnitOf(face->guid)) {
            HMODEL__* model = unit->GetCharacterModel();
            bool ready = model == nullptr || ModelIsLoaded(model, 0);
            CloseHandle(model);
            if (!ready) {
                face = next;
                continue;
            }
        }
        const uint64_t guid = face->guid;
        S().s_dirtyList.UnlinkNode(face);
        S().s_freeList.LinkNode(face, LINK_BEFORE, nullptr);
        Script_SendUnitSignal(guid, EVENT_UNIT_PORTRAIT_UPDATE);
        Script_SendUnitSignal(guid, EVENT_UNIT_MODEL_CHANGED);
        face = next;
    }
}

/// The byte mask of 64 or 128 pixels a side (null for another size): the
/// TGA, else the alpha of the ZTX of the same name, else no cut at all.
const uint8_t* GetAlphaMask(uint32_t size) {
    uint8_t* mask = nullptr;
    bool* loaded = nullptr;
    const char* base = nullptr;
    if (size == PORTRAIT_SIZE_SMALL) {
        mask = S().mask64;
        loaded = &S().mask64Loaded;
        base = "Interface\\CharacterFrame\\TempPortraitAlphaMaskSmall";
    } else if (size == PORTRAIT_SIZE_LARGE) {
        mask = S().mask128;
        loaded = &S().mask128Loaded;
        base = "Interface\\CharacterFrame\\TempPortraitAlphaMask";
    } else {
        return nullptr;
    }
    if (!*loaded) {
        *loaded = true;
        char tga[128];
        char ztx[128];
        std::snprintf(tga, sizeof tga, "%s.tga", base);
        std::snprintf(ztx, sizeof ztx, "%s.ztx", base);
        if (!PortraitReadMask(tga, ztx, size, mask)) {
            std::memset(mask, 0xFF, size_t(size) * size);
        }
    }
    return mask;
}

/// The portrait textures' pixels: for command 1 the node's array and its stride.
void TextureUpdate(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void* userArg, uint32_t& stride,
                   const void*& pixels) {
    if (command != EGxTexCommand(1) || userArg == nullptr) {
        return;
    }
    auto* array = static_cast<TQGrowableArray<CImVector>*>(userArg);
    stride = width * 4;
    pixels = array->Ptr();
}

/// The portrait light commands, each time a game starts.
void PortraitInitialize() {
    for (const LIGHTCOMMAND& command : kLightCommands) {
        ConsoleCommandRegister(command.name, command.handler, CATEGORY(0), nullptr);
    }
}

/// Empties the caches and the face lists at the end of a game; the masks and
/// the lights stay.
void PortraitShutdown() {
    for (const LIGHTCOMMAND& command : kLightCommands) {
        ConsoleCommandUnregister(command.name);
    }
    for (PLAYERPORTRAIT* node = S().players.Head(); node != nullptr; node = S().players.Next(node)) {
        ReleasePortraitTexture(node->texture);
    }
    for (UNITPORTRAIT* node = S().units.Head(); node != nullptr; node = S().units.Next(node)) {
        ReleasePortraitTexture(node->texture);
    }
    for (ITEMPORTRAIT* node = S().items.Head(); node != nullptr; node = S().items.Next(node)) {
        ReleasePortraitTexture(node->texture);
    }
    if (S().target != nullptr && g_theGxDevicePtr != nullptr) {
        GxTexDestroy(S().target);
    }
    S().target = nullptr;
    S().players.Clear();
    S().units.Clear();
    S().items.Clear();
    S().s_dirtyList.Clear();
    S().s_freeList.Clear();
}

/// The number of dirty faces waiting for their events.
uint32_t PortraitDirtyCount() {
    uint32_t count = 0;
    for (DIRTYFACE* face = S().s_dirtyList.Head(); face != nullptr; face = S().s_dirtyList.Next(face)) {
        ++count;
    }
    return count;
}
