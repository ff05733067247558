// Guild tabards: a guild's design (background, border, emblem) painted over
// the chest in torso layers 2 to 4, the image names of a design, and the
// request that saves a new design at a tabard vendor.

#include <cstdio>
#include <string>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/appearance/CharComponent.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "textures/Textures.h"

namespace {

// The section's half of a design image name: "TU" or "TL", or null for
// sections a tabard does not cover.
const char* TabardHalf(int32_t section) {
    return section == SECTION_TU ? "TU" : section == SECTION_TL ? "TL" : nullptr;
}

}  // namespace

// Writes "Textures\GuildEmblems\<kind>_<numbers>_<half>_U" for the torso
// sections, an empty name for the others.
static void DesignFileName(int32_t section, const char* kind, const char* numbers, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    buffer[0] = 0;
    if (const char* half = TabardHalf(section)) {
        std::snprintf(buffer, size_t(size), "Textures\\GuildEmblems\\%s_%s_%s_U", kind, numbers, half);
    }
}

void CCharacterComponent::GetTabardBackgroundFileName(int32_t section, int32_t backgroundColor, char* buffer,
                                                      int32_t size) {
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%02d", backgroundColor);
    DesignFileName(section, "Background", numbers, buffer, size);
}

void CCharacterComponent::GetTabardEmblemFileName(int32_t section, int32_t emblemStyle, int32_t emblemColor,
                                                  char* buffer, int32_t size) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%02d_%02d", emblemStyle, emblemColor);
    DesignFileName(section, "Emblem", numbers, buffer, size);
}

void CCharacterComponent::GetTabardBorderFileName(int32_t section, int32_t borderStyle, int32_t borderColor,
                                                  char* buffer, int32_t size) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "%02d_%02d", borderStyle, borderColor);
    DesignFileName(section, "Border", numbers, buffer, size);
}

void CCharacterComponent::ClearGuildLayers() {
    for (int32_t section : {SECTION_TU, SECTION_TL}) {
        for (int32_t layer = 2; layer <= 4; ++layer) {
            m_sectionDisplay[section].Clear(layer);
        }
        m_dirtySections |= 1u << section;
    }
}

/// Replaces the tabard's own image by the emblem and paints border and
/// background below it; an image that cannot be loaded leaves its layer empty.
void CCharacterComponent::ApplyGuildColor(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle,
                                          int32_t borderColor, int32_t backgroundColor) {
    ClearGuildLayers();
    for (int32_t section : {SECTION_TU, SECTION_TL}) {
        char names[3][260];
        GetTabardBackgroundFileName(section, backgroundColor, names[0], 260);
        GetTabardBorderFileName(section, borderStyle, borderColor, names[1], 260);
        GetTabardEmblemFileName(section, emblemStyle, emblemColor, names[2], 260);
        for (int32_t i = 0; i < 3; ++i) {
            const std::string path = std::string(names[i]) + ".ztx";
            HMIPPEDTEXTURE__* image = TextureCacheCreateTexture(path.c_str(), PIXEL_ARGB2565);
            if (image == nullptr) {
                QOutputDebugString("**** Unable to Load Texture %s\n", path.c_str());
                continue;
            }
            m_sectionDisplay[section].texture[2 + i] = image;
        }
    }
}

void CCharacterComponent::SetGuildTabardPurchase() {
    m_tabardPurchase = 1;
    m_geosetsDirty = 1;
}

void CCharacterComponent::TurnOffGuildTabardPurchase() {
    m_tabardPurchase = 0;
    m_geosetsDirty = 1;
    ClearGuildLayers();
}

/// The worn guild tabard on the appearance with the design of the player's
/// guild, asked for from the guild cache when it is not there yet.
void CGPlayer_C::ApplyGuildTabard() {
    CCharacterComponent* component = GetCharComponent();
    const int32_t tabard = GuildTabardDisplay();
    if (component == nullptr || tabard == 0) {
        return;
    }
    component->AddItemBySlot(INVSLOT_TABARD, tabard);
    const int32_t guild = int32_t(GetPlayerField(PLAYER_GUILDID));
    int32_t design[GUILD_TABARD_VALUES];
    if (guild != 0 && GuildGetGuildTabard(GetGUID(), guild, TabardDrawCallback, design)) {
        component->ApplyGuildColor(design[0], design[1], design[2], design[3], design[4]);
    }
}

void CGPlayer_C::TurnOffGuildTabardPurchase() {
    CCharacterComponent* component = GetCharComponent();
    if (component == nullptr) {
        return;
    }
    component->TurnOffGuildTabardPurchase();
    ApplyGuildTabard();
}

void CGPlayer_C::TabardDrawCallback(int32_t guildId, const uint64_t& guid, void*, bool success) {
    if (guildId == 0 || !success) {
        return;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr || !object->IsA(TYPE_PLAYER)) {
        return;
    }
    CCharacterComponent* component = static_cast<CGPlayer_C*>(object)->GetCharComponent();
    int32_t design[GUILD_TABARD_VALUES];
    if (component != nullptr && GuildGetGuildTabard(guid, guildId, nullptr, design)) {
        component->ApplyGuildColor(design[0], design[1], design[2], design[3], design[4]);
    }
}

namespace {

// A refused tabard design is shown as the game error it returns.
int32_t Refuse(int32_t error) {
    GameUIDisplayError(uint32_t(error));
    return error;
}

}  // namespace

/// The price of a guild tabard design, in copper.
uint32_t GuildGetTabardCost() { return 100000; }

int32_t CGPlayer_C::SaveTabard(int32_t emblemStyle, int32_t emblemColor, int32_t borderStyle, int32_t borderColor,
                               int32_t backgroundColor, uint64_t vendor) const {
    const int32_t values[GUILD_TABARD_VALUES] = {emblemStyle, emblemColor, borderStyle, borderColor, backgroundColor};
    for (uint32_t i = 0; i < GUILD_TABARD_VALUES; ++i) {
        if (values[i] < 0 || values[i] >= GUILD_TABARD_CHOICES[i]) {
            return Refuse(287);  // ERR_GUILDEMBLEM_INVALID_TABARD_COLORS
        }
    }
    const GuildStats_C* guild = g_guildInfoCache.GetRecord(int32_t(GetPlayerField(PLAYER_GUILDID)));
    if (guild == nullptr) {
        return Refuse(288);  // ERR_GUILDEMBLEM_NOGUILD
    }
    int32_t design[GUILD_TABARD_VALUES];
    guild->GetTabard(design);
    for (int32_t v : design) {
        if (v != -1) {
            return Refuse(289);  // ERR_GUILDEMBLEM_COLORSPRESENT
        }
    }
    if (GetPlayerField(PLAYER_GUILDRANK) != 0) {
        return Refuse(290);  // ERR_GUILDEMBLEM_NOTGUILDMASTER
    }
    if (GetPlayerField(PLAYER_FIELD_COINAGE) < GuildGetTabardCost()) {
        return Refuse(31);  // ERR_NOT_ENOUGH_MONEY
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SAVE_GUILD_EMBLEM)).Put(vendor);
    for (int32_t v : values) {
        msg.Put(v);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}
