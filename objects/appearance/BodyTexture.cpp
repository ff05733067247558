// Body texture composition: the section routines paste skin, base images
// and item images into the shared RGB565 compose buffer, and the dirty
// rectangles reach the device at once, before another component composes.

#include <cstring>

#include "base/Quarn.h"
#include "objects/appearance/CharComponent.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t kComposeLevels = 9;  // 256 x 256 down to 1 x 1

// What a section pastes after the skin: up to three base images (kind,
// layer), the item layers 0 to items - 1, and for TU and LU the underwear
// layer shown only while the listed item layers are all empty.
struct SectionPlan {
    int32_t baseKind[3];
    int32_t baseLayer[3];
    int32_t bases;
    int32_t items;
    int32_t underwearLayer;  // -1 none
    int32_t underwearUnlessItems;
    bool skinOnlyForNonPlayerColours;
};

const SectionPlan kPlans[NUM_COMPONENT_SECTIONS] = {
    /* AU */ {{0, 0, 0}, {0, 0, 0}, 0, 2, -1, 0, false},
    /* AL */ {{0, 0, 0}, {0, 0, 0}, 0, 7, -1, 0, false},
    /* HA */ {{0, 0, 0}, {0, 0, 0}, 0, 1, -1, 0, false},
    /* TU */ {{0, 0, 0}, {0, 0, 0}, 0, 5, 1, 3, false},
    /* TL */ {{0, 0, 0}, {0, 0, 0}, 0, 5, -1, 0, false},
    /* LU */ {{0, 0, 0}, {0, 0, 0}, 0, 3, 0, 2, false},
    /* LL */ {{0, 0, 0}, {0, 0, 0}, 0, 5, -1, 0, false},
    /* FO */ {{0, 0, 0}, {0, 0, 0}, 0, 1, -1, 0, false},
    /* HU */ {{VARIATION_FACE, VARIATION_FACIAL_HAIR, VARIATION_HAIR}, {1, 1, 2}, 3, 0, -1, 0, true},
    /* HL */ {{VARIATION_FACE, VARIATION_FACIAL_HAIR, VARIATION_HAIR}, {0, 0, 1}, 3, 0, -1, 0, true},
};

constexpr uint32_t kWeights[4] = {0, 0x5555, 0xAAAA, 0x10000};

uint16_t Blend(uint16_t dst, uint16_t src, uint32_t a) {
    uint32_t out = 0;
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
        out |= (((dst & mask) * kWeights[3 - a] + (src & mask) * kWeights[a]) >> 16) & mask;
    }
    return uint16_t(out);
}

// A texel of a source level: levels of 2565 chains follow each other at odd
// sizes, so their texels may sit at odd addresses.
uint16_t Texel(const uint8_t* level, uint32_t k) {
    uint16_t v;
    std::memcpy(&v, level + 2 * size_t(k), 2);
    return v;
}

// Whether every image of layers 0 to 6 of the displays has loaded (waiting
// for them when asked).
bool AllLoaded(const ComponentDisplay* displays, int32_t count, int wait) {
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t layer = 0; layer < 7; ++layer) {
            TEXTUREINFO info;
            if (displays[i].texture[layer] != nullptr && !TextureCacheGetInfo(displays[i].texture[layer], info, wait)) {
                return false;
            }
        }
    }
    return true;
}

uint32_t Side(uint32_t size, uint32_t level) {
    const uint32_t v = level < 32 ? size >> level : 0;
    return v != 0 ? v : 1;
}

}  // namespace

uint16_t* CCharacterComponent::ComposeLevel(uint32_t level) {
    if (s_textureBuffer == nullptr || level >= kComposeLevels) {
        return nullptr;
    }
    return reinterpret_cast<uint16_t*>(MipLevel(s_textureBuffer, level));
}

/// Pastes level by level, each level's block halved from the one above; the
/// block is clipped to the source level and to the compose buffer, so an
/// image smaller than its section (or of odd size) pastes what it has.
bool CCharacterComponent::Paste(const MipBits* source, int32_t mode, int32_t dstX, int32_t dstY, int32_t srcX,
                                int32_t srcY, int32_t w, int32_t h, const TEXTUREINFO& info) {
    if (source == nullptr || s_textureBuffer == nullptr || w <= 0 || h <= 0 || dstX < 0 || dstY < 0 || srcX < 0 ||
        srcY < 0 || info.width == 0 || info.height == 0) {
        return false;
    }
    const bool hasAlpha = info.dataFormat == PIXEL_ARGB2565;
    if (!hasAlpha && info.dataFormat != PIXEL_RGB565) {
        ConsolePrintf("Character texture: image of pixel format %u cannot be pasted", info.dataFormat);
        return false;
    }
    if (!hasAlpha) {
        mode = 0;  // no alpha plane: the image covers what it spans
    }
    if (mode != 0 && (srcX != 0 || srcY != 0)) {
        ConsolePrintf("Character texture: a transparent paste starts at the image's corner");
        return false;
    }
    if (uint32_t(srcX + w) > info.width || uint32_t(srcY + h) > info.height) {
        ConsolePrintf("Character texture: a %ux%u image is smaller than its %dx%d block; clipped", info.width,
                      info.height, w, h);
    }
    MipBits* src = const_cast<MipBits*>(source);
    const uint32_t levels = info.mipCount < kComposeLevels ? info.mipCount : kComposeLevels;
    bool pasted = false;
    for (uint32_t level = 0; level < levels; ++level) {
        const int32_t sw = int32_t(Side(info.width, level));
        const int32_t sh = int32_t(Side(info.height, level));
        const int32_t dw = int32_t(Side(COMPONENT_TEXTURE_SIZE, level));
        int32_t bw = w, bh = h;
        if (srcX + bw > sw) {
            bw = sw - srcX;
        }
        if (srcY + bh > sh) {
            bh = sh - srcY;
        }
        if (dstX + bw > dw) {
            bw = dw - dstX;
        }
        if (dstY + bh > dw) {
            bh = dw - dstY;
        }
        const uint8_t* colours = MipLevel(src, level);
        uint16_t* dst = ComposeLevel(level);
        if (bw > 0 && bh > 0 && colours != nullptr && dst != nullptr) {
            const uint32_t texels = uint32_t(sw) * uint32_t(sh);
            const uint8_t* alpha = colours + 2 * size_t(texels);
            const uint32_t alphaBytes = texels < 4 ? 1 : texels / 4;
            for (int32_t y = 0; y < bh; ++y) {
                const uint32_t srow = uint32_t(srcY + y) * uint32_t(sw) + uint32_t(srcX);
                uint16_t* drow = dst + uint32_t(dstY + y) * uint32_t(dw) + uint32_t(dstX);
                if (mode == 0) {
                    std::memcpy(drow, colours + 2 * size_t(srow), size_t(bw) * 2);
                    continue;
                }
                for (int32_t x = 0; x < bw; ++x) {
                    const uint32_t k = srow + uint32_t(x);
                    const uint32_t a = (k >> 2) < alphaBytes ? (alpha[k >> 2] >> (2 * (k & 3))) & 3 : 0;
                    if (a == 0) {
                        continue;
                    }
                    if (mode == 1 || a == 3) {
                        drow[x] = Texel(colours, k);
                    } else {
                        drow[x] = Blend(drow[x], Texel(colours, k), a);
                    }
                }
            }
            pasted = true;
        }
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
        dstX >>= 1;
        dstY >>= 1;
        srcX >>= 1;
        srcY >>= 1;
    }
    return pasted;
}

/// One image into a section: from the section's own place of a whole-body
/// image, or from the image's corner; the mode follows its alpha depth.
void CCharacterComponent::PasteImage(HMIPPEDTEXTURE__* image, int32_t section, bool fromSectionPos) {
    if (image == nullptr) {
        return;
    }
    const MipBits* bits = TextureCacheGetImage(image);
    if (bits == nullptr) {
        return;
    }
    TEXTUREINFO info = {};
    if (!TextureCacheGetInfo(image, info, 1)) {
        return;
    }
    const CompSectionInfo& s = s_sectionInfo[section];
    const int32_t mode = info.alphaBits == 0 ? 0 : (info.alphaBits == 1 ? 1 : 2);
    Paste(bits, mode, s.x, s.y, fromSectionPos ? s.x : 0, fromSectionPos ? s.y : 0, s.w, s.h, info);
}

/// The section routine: skin, base images, item layers, later ones on top.
void CCharacterComponent::ComposeSection(int32_t section) {
    const SectionPlan& plan = kPlans[section];
    if (!plan.skinOnlyForNonPlayerColours || !IsPlayerSkin()) {
        PasteImage(m_variationDisplay[VARIATION_SKIN].texture[0], section, true);
    }
    const ComponentDisplay& items = m_sectionDisplay[section];
    if (plan.underwearLayer >= 0) {
        bool covered = false;
        for (int32_t layer = 0; layer < plan.underwearUnlessItems; ++layer) {
            covered = covered || items.texture[layer] != nullptr;
        }
        if (!covered) {
            PasteImage(m_variationDisplay[VARIATION_UNDERWEAR].texture[plan.underwearLayer], section, false);
        }
    }
    for (int32_t i = 0; i < plan.bases; ++i) {
        PasteImage(m_variationDisplay[plan.baseKind[i]].texture[plan.baseLayer[i]], section, false);
    }
    for (int32_t layer = 0; layer < plan.items; ++layer) {
        PasteImage(items.texture[layer], section, false);
    }
}

int CCharacterComponent::VariationsLoaded(int wait) {
    if (!m_variationsPending && !m_fullRefresh) {
        return 1;
    }
    if (!AllLoaded(m_variationDisplay, NUM_COMPONENT_VARIATIONS, wait)) {
        return 0;
    }
    m_variationsPending = 0;
    return 1;
}

int CCharacterComponent::ItemsLoaded(int wait) {
    if ((m_dirtySections & 0x3FF) == 0 && !m_fullRefresh) {
        return 1;
    }
    return AllLoaded(m_sectionDisplay, NUM_COMPONENT_SECTIONS, wait) ? 1 : 0;
}

/// Geosets, then the dirty sections composed and each uploaded at once; 0
/// only while a full refresh waits for images (the model is not drawn then).
int CCharacterComponent::RenderPrep(int wait) {
    GeosRenderPrep();
    if (m_data.isNpc || ((m_dirtySections & 0x3FF) == 0 && !m_fullRefresh)) {
        return 1;
    }
    if (s_textureBuffer == nullptr || !VariationsLoaded(wait) || !ItemsLoaded(wait)) {
        return m_fullRefresh ? 0 : 1;
    }
    CGxTex* tex = m_baseTexture != nullptr ? TextureGetGxTex(m_baseTexture, 0, nullptr) : nullptr;
    s_inRenderPrep = true;
    for (int32_t section = 0; section < NUM_COMPONENT_SECTIONS; ++section) {
        if (!(m_dirtySections & (1u << section))) {
            continue;
        }
        ComposeSection(section);
        if (!m_fullRefresh && tex != nullptr) {
            const CompSectionInfo& s = s_sectionInfo[section];
            GxTexUpdate(tex, s.x, s.y, s.x + s.w - 1, s.y + s.h - 1, 1);
        }
    }
    if (m_fullRefresh) {
        if (tex != nullptr) {
            GxTexUpdate(tex, 0, 0, COMPONENT_TEXTURE_SIZE - 1, COMPONENT_TEXTURE_SIZE - 1, 1);
        }
        m_fullRefresh = 0;
    }
    m_dirtySections = 0;
    s_inRenderPrep = false;
    return 1;
}

/// The device's callback of "CharacterBaseSkin": a level's texels from the
/// compose buffer, and on a lock outside RenderPrep the whole texture
/// composed again (the device lost its copy).
void CCharacterComponent::UpdateBaseTexture(EGxTexCommand command, uint32_t width, uint32_t, uint32_t,
                                            uint32_t mipLevel, void* userArg, uint32_t& pitch, const void*& bits) {
    auto* c = static_cast<CCharacterComponent*>(userArg);
    if (c == nullptr) {
        return;
    }
    if (command == GxTex_GetLevel) {
        pitch = width * 2;
        bits = ComposeLevel(mipLevel);
    } else if (command == GxTex_Lock && !s_inRenderPrep && s_textureBuffer != nullptr) {
        c->VariationsLoaded(1);
        c->ItemsLoaded(1);
        for (int32_t section = 0; section < NUM_COMPONENT_SECTIONS; ++section) {
            c->ComposeSection(section);
        }
        c->m_fullRefresh = 0;
        c->m_dirtySections = 0;
    }
}
