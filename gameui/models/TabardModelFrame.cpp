// The tabard model frame ("TabardModel") of the guild tabard designer: the
// five variations of a design (emblem, emblem colour, border, border
// colour, background colour) cycled by scripts and worn by the active
// player's model at once, the emblem previews, whether the player may save
// a tabard, and the save request at the tabard vendor.

#include "gameui/models/Models.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "math/Random.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"

using namespace gameui;
using NVeltrax::CImVector;

namespace {

constexpr uint32_t EVENT_TABARD_CANSAVE_CHANGED = 348;
constexpr uint32_t UPPER_EMBLEM_TEXTURE_WIDTH = 128;
constexpr uint32_t UPPER_EMBLEM_TEXTURE_HEIGHT = 64;
constexpr uint32_t LOWER_EMBLEM_TEXTURE_WIDTH = 128;
constexpr uint32_t LOWER_EMBLEM_TEXTURE_HEIGHT = 32;

// The values of each variation, in design order.
constexpr int32_t kVariationValues[TABARDVARS_NUMVARS] = {170, 17, 6, 17, 51};

// The emblem previews every tabard frame shares, sized once.
struct EMBLEMBUFFER {
    TQFixedArray<CImVector> pixels;
    uint32_t width;
    uint32_t height;
};

EMBLEMBUFFER& Emblem(bool upper) {
    static EMBLEMBUFFER s_upper{{}, UPPER_EMBLEM_TEXTURE_WIDTH, UPPER_EMBLEM_TEXTURE_HEIGHT};
    static EMBLEMBUFFER s_lower{{}, LOWER_EMBLEM_TEXTURE_WIDTH, LOWER_EMBLEM_TEXTURE_HEIGHT};
    EMBLEMBUFFER& buffer = upper ? s_upper : s_lower;
    if (buffer.pixels.Count() == 0) {
        buffer.pixels.SetCount(buffer.width * buffer.height);
        std::memset(static_cast<void*>(buffer.pixels.Ptr()), 0, buffer.width * buffer.height * sizeof(CImVector));
    }
    return buffer;
}

void EmblemTextureUpdate(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void* userArg,
                         uint32_t& stride, const void*& pixels) {
    if (command != EGxTexCommand(1) || userArg == nullptr) {
        return;
    }
    stride = width * 4;
    pixels = static_cast<EMBLEMBUFFER*>(userArg)->pixels.Ptr();
}

// The reply may come after the game ended (the query outlives it): the
// interface's guarded signal drops it then, whatever script host is up.
void GuildCallback(int32_t, const uint64_t&, void*, bool success) {
    if (success) {
        GameUISignalEvent(EVENT_TABARD_CANSAVE_CHANGED);
    }
}

const GuildStats_C* PlayerGuild(CGPlayer_C* player, bool ask) {
    const int32_t guild = int32_t(player->GetPlayerField(PLAYER_GUILDID));
    if (guild == 0) {
        return nullptr;
    }
    return ask ? g_guildInfoCache.GetRecord(guild, player->GetGUID(), GuildCallback, nullptr)
               : g_guildInfoCache.GetRecord(guild);
}

}  // namespace

CGTabardModelFrame::CGTabardModelFrame(CSimpleFrame* parent) : CGCharacterModelBase(parent) {}

CSimpleFrame* CGTabardModelFrame::Create(CSimpleFrame* parent) { return new CGTabardModelFrame(parent); }

int CGTabardModelFrame::LookupScriptMethod(lua_State* L, const char* name) {
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CGCharacterModelBase::LookupScriptMethod(L, name);
}

/// The design the active player wears from now on.
void CGTabardModelFrame::ApplyDesign() {
    CGPlayer_C* player = ActivePlayer();
    CCharacterComponent* component = player != nullptr ? player->GetCharComponent() : nullptr;
    if (component != nullptr) {
        component->ApplyGuildColor(m_variations[0], m_variations[1], m_variations[2], m_variations[3], m_variations[4]);
    }
}

/// The guild's own tabard when it has one, else a random design.
void CGTabardModelFrame::InitializeTabardColors(CGPlayer_C* player) {
    if (player == nullptr) {
        return;
    }
    int32_t design[GUILD_TABARD_VALUES];
    const GuildStats_C* guild = PlayerGuild(player, false);
    bool own = false;
    if (guild != nullptr) {
        guild->GetTabard(design);
        own = true;
        for (int32_t v : design) {
            own = own && v != -1;
        }
    }
    if (own) {
        for (uint32_t i = 0; i < TABARDVARS_NUMVARS; ++i) {
            m_variations[i] = design[i] >= 0 && design[i] < kVariationValues[i] ? design[i] : 0;
        }
    } else {
        NVeltrax::CRndSeed seed(0);
        seed.SetSeed(OsGetAsyncTimeMsPrecise());
        for (uint32_t i = 0; i < TABARDVARS_NUMVARS; ++i) {
            m_variations[i] = int32_t(NVeltrax::CRandom::dice_(uint32_t(kVariationValues[i]), seed));
        }
    }
    ApplyDesign();
}

/// Steps variation `index` (1 to 5) by `delta`, wrapping; a step as large as
/// the variation's count changes nothing.
bool CGTabardModelFrame::CycleVariation(int32_t index, int32_t delta) {
    if (index < 1 || index > int32_t(TABARDVARS_NUMVARS)) {
        return false;
    }
    const int32_t n = kVariationValues[index - 1];
    if (delta <= -n || delta >= n) {
        return true;
    }
    int32_t& v = m_variations[index - 1];
    v = (v + delta + n) % n;
    ApplyDesign();
    return true;
}

/// Whether the active player is the master of a guild without a tabard.
bool CGTabardModelFrame::CanSave() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return false;
    }
    const GuildStats_C* guild = PlayerGuild(player, true);
    if (guild == nullptr || player->GetPlayerField(PLAYER_GUILDRANK) != 0) {
        return false;
    }
    int32_t design[GUILD_TABARD_VALUES];
    guild->GetTabard(design);
    for (int32_t v : design) {
        if (v != -1) {
            return false;
        }
    }
    return true;
}

/// Asks the tabard vendor to save the design; the player's checks report
/// their refusals as game errors.
void CGTabardModelFrame::Save() {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->SaveTabard(m_variations[0], m_variations[1], m_variations[2], m_variations[3], m_variations[4],
                           CGGameUI::GetInteractTarget());
    }
}

/// The file name of the design's background for the upper or lower half.
void CGTabardModelFrame::GetBackgroundFileName(bool upper, char* name, uint32_t size) const {
    CCharacterComponent::GetTabardBackgroundFileName(upper ? SECTION_TU : SECTION_TL, Variation(4), name,
                                                     int32_t(size));
}

/// The file name of the design's emblem for the upper or lower half.
void CGTabardModelFrame::GetEmblemFileName(bool upper, char* name, uint32_t size) const {
    CCharacterComponent::GetTabardEmblemFileName(upper ? SECTION_TU : SECTION_TL, Variation(0), Variation(1), name,
                                                 int32_t(size));
}

/// Reads the emblem half into the shared buffer (white with the image's
/// alpha) and puts a texture of it on the region. An image of another size
/// than the half's is refused: the buffer keeps what it held.
void CGTabardModelFrame::ShowEmblem(bool upper, CSimpleTexture* region) {
    EMBLEMBUFFER& buffer = Emblem(upper);
    char name[TABARD_FILENAME_CHARS];
    GetEmblemFileName(upper, name, TABARD_FILENAME_CHARS);
    char file[TABARD_FILENAME_CHARS + 8];
    std::snprintf(file, sizeof file, "%s.ZTX", name);
    CZTXFile image;
    if (name[0] != 0 && image.Open(file)) {
        const uint32_t count = buffer.width * buffer.height;
        if (image.m_width == buffer.width && image.m_height == buffer.height && image.LevelInFile(0)) {
            TQFixedArray<uint32_t> argb;
            argb.SetCount(count);
            if (image.Lock2(PIXEL_ARGB8888, 0, argb.Ptr(), count * 4)) {
                for (uint32_t i = 0; i < count; ++i) {
                    buffer.pixels[i].value = (argb[i] & 0xFF000000u) | 0x00FFFFFFu;
                }
            }
            image.Unlock(0);
        } else {
            ConsolePrintf("Tabard emblem %s is %ux%u, not %ux%u", file, image.m_width, image.m_height, buffer.width,
                          buffer.height);
        }
        image.Close();
    }
    if (g_theGxDevicePtr == nullptr) {
        return;
    }
    CGxTexFlags flags(EGxTexFilter(1), 0, 0, 0, 0, 0, 1);
    HTEXTURE__* texture =
        TextureCreate(buffer.width, buffer.height, GxTex_Argb8888, PIXEL_ARGB8888, flags, &buffer, EmblemTextureUpdate,
                      upper ? "TabardModelFrameUpper" : "TabardModelFrameLower", 0);
    if (texture != nullptr) {
        if (CGxTex* device = TextureGetGxTex(texture, 0, nullptr)) {
            GxTexUpdate(device, 0, 0, int32_t(buffer.width), int32_t(buffer.height), 0);
        }
        region->SetTexture(texture);
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
}
