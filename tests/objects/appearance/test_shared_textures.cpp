// A character's composed body texture and a creature's baked skin meet in
// the texture layer's parked device textures: the one a model gives up is
// the next one the other takes, and a creature's skin may finish loading in
// the middle of a character's composition. Whichever comes first, every
// level the driver samples holds its own owner's texels: the creature's
// flat skin colour on its skin, the composition on the body texture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gx/GxGl.h"
#include "gx/GxTypes.h"
#include "objects/CharFixture.h"
#include "textures/AsyncLoader.h"

namespace {

using chartest::kRace;

constexpr uint32_t kSide = 256;
constexpr uint32_t kLevels = 9;  // 256 x 256 down to 1 x 1
// The creature's skin: one flat colour, so that every level of it, read
// from the file or made by the driver, is that colour.
constexpr uint32_t kSkinColour = 0xFF2A62C4u;
const char* const kSkins[] = {"Creature/Warden/SkinA.ztx", "Creature/Warden/SkinB.ztx", "Creature/Warden/SkinC.ztx"};

// A level of a device texture as the driver holds it, 0xAARRGGBB a texel.
std::vector<uint32_t> DriverLevel(CGxTex* tex, uint32_t level) {
    const uint32_t side = kSide >> level;
    std::vector<uint32_t> texels(size_t(side) * side, 0xDEADBEEFu);
    GLint bound = 0;
    GXGL(GetIntegerv)(GL_TEXTURE_BINDING_2D, &bound);
    GXGL(BindTexture)(GL_TEXTURE_2D, tex->m_apiSpecificData);
    GXGL(GetTexImage)(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    GXGL(BindTexture)(GL_TEXTURE_2D, GLuint(bound));
    return texels;
}

// Two colours within what 16-bit storage keeps of them.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) {
            return false;
        }
    }
    return true;
}

uint32_t Widen(uint16_t texel) {
    const uint32_t r = texel >> 11, g = (texel >> 5) & 0x3F, b = texel & 0x1F;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// The compose buffer's levels, as the driver would hold them: the texels of
// the composition that ran last.
std::vector<std::vector<uint32_t>> ComposedLevels() {
    std::vector<std::vector<uint32_t>> levels;
    for (uint32_t level = 0; level < kLevels; ++level) {
        const uint32_t side = kSide >> level;
        const uint16_t* texels = CCharacterComponent::ComposeLevel(level);
        levels.emplace_back();
        for (uint32_t i = 0; i < side * side; ++i) {
            levels.back().push_back(Widen(texels[i]));
        }
    }
    return levels;
}

// The texels of each level of a device texture that are not the expected
// ones, counted (0 everywhere when the texture holds only its owner's).
std::string Stray(CGxTex* tex, const std::vector<std::vector<uint32_t>>& expected) {
    std::string stray;
    for (uint32_t level = 0; level < kLevels; ++level) {
        const std::vector<uint32_t> held = DriverLevel(tex, level);
        size_t wrong = 0;
        for (size_t i = 0; i < held.size(); ++i) {
            wrong += Near(held[i], expected[level][i]) ? 0 : 1;
        }
        if (wrong != 0) {
            stray += "level " + std::to_string(level) + ": " + std::to_string(wrong) + " of " +
                     std::to_string(held.size()) + " texels not the owner's; ";
        }
    }
    return stray;
}

std::vector<std::vector<uint32_t>> FlatLevels(uint32_t colour) {
    std::vector<std::vector<uint32_t>> levels;
    for (uint32_t level = 0; level < kLevels; ++level) {
        levels.emplace_back(size_t(kSide >> level) * (kSide >> level), colour);
    }
    return levels;
}

class SharedTextures : public chartest::CharSuite {
protected:
    static void SetUpTestSuite() {
        CharSuite::SetUpTestSuite();
        const std::string d = s_dir->Path() + "/";
        ZtxImage skin;
        skin.width = skin.height = kSide;
        skin.argb.assign(size_t(kSide) * kSide, kSkinColour);
        for (const char* path : kSkins) {
            chartest::Put(d, path, skin, 0);
        }
        QFile::RebuildHash();
    }
    void TearDown() override {
        AsyncFileReadHoldThreadForTest(0);
        GxRsSet(GxRs_Texture0, static_cast<CGxTex*>(nullptr));
    }
    // A creature's skin as the model layer asks for it: by file name, with
    // the global filter, read by the loader.
    static HTEXTURE__* CreatureSkin(const char* path) {
        CStatus status;
        return TextureCreate(path, CGxTexFlags(GxTex_LinearMipNearest, 1, 1, 0, 0, 0, 1), &status, 1);
    }
    // A character of our race in a shirt, on a box (its images load).
    static CCharacterComponent* Character() {
        CCharacterComponent* component = CCharacterComponent::AllocComponent();
        ComponentData data;
        data.race = kRace;
        data.hModel = Box();
        EXPECT_EQ(component->Init(&data), 1);
        component->AddItem(ITEMSLOT_SHIRT, chartest::kShirt);
        return component;
    }
    static CGxTex* Device(HTEXTURE__* texture) { return TextureGetGxTex(texture, 0, nullptr); }
    static void Close(HTEXTURE__* texture) { HandleClose(reinterpret_cast<HOBJECT__*>(texture)); }
    // Draws a quad with the texture, as a model's batch does.
    static void DrawWith(CGxTex* tex) {
        GxRsSet(GxRs_Texture0, tex);
        const C2Vector uv[4] = {C2Vector(0, 0), C2Vector(1, 0), C2Vector(1, 1), C2Vector(0, 1)};
        DrawQuad(0, 0, 64, 64, 0xFFFFFFFFu, uv);
        GxRsSet(GxRs_Texture0, static_cast<CGxTex*>(nullptr));
    }
};

// A character composed and given up, then a creature's skin loads into the
// device texture it parked: the skin's every level is the skin's, not the
// character's (the skin's file has levels the driver makes from its first).
TEST_F(SharedTextures, ACreatureSkinTakesTheTextureOfACharacterGivenUp) {
    TextureGxCacheFlush();
    CCharacterComponent* component = Character();
    ASSERT_EQ(component->RenderPrep(1), 1);
    CGxTex* body = Device(component->BaseTexture());
    ASSERT_NE(body, nullptr);
    CCharacterComponent::FreeComponent(component);
    HTEXTURE__* skin = CreatureSkin(kSkins[0]);
    CGxTex* tex = TextureGetGxTex(skin, 1, nullptr);
    ASSERT_EQ(tex, body) << "the skin was to take the parked body texture";
    EXPECT_EQ(Stray(tex, FlatLevels(kSkinColour)), "");
    Close(skin);
}

// A creature's skin given up, then a character composed into the device
// texture it parked: every level is the composition's.
TEST_F(SharedTextures, ACharacterTakesTheTextureOfACreatureSkinGivenUp) {
    TextureGxCacheFlush();
    HTEXTURE__* skin = CreatureSkin(kSkins[1]);
    CGxTex* parked = TextureGetGxTex(skin, 1, nullptr);
    ASSERT_NE(parked, nullptr);
    DrawWith(parked);
    Close(skin);
    CCharacterComponent* component = Character();
    ASSERT_EQ(Device(component->BaseTexture()), parked) << "the body texture was to take the parked skin";
    ASSERT_EQ(component->RenderPrep(1), 1);
    const std::vector<std::vector<uint32_t>> composed = ComposedLevels();
    DrawWith(parked);
    EXPECT_EQ(Stray(parked, composed), "");
    CCharacterComponent::FreeComponent(component);
}

// A creature's skin read while a character's images still load: its
// completion runs inside the character's wait for them, once in the
// composition the world's entry asks for and once in the upload the driver
// asks for when the body texture is drawn before it was composed. Each
// texture keeps its own texels.
TEST_F(SharedTextures, ACreatureSkinLoadedInTheMiddleOfACompositionKeepsItsOwn) {
    enum Composer { kRenderPrep, kFirstDraw };
    for (Composer composer : {kRenderPrep, kFirstDraw}) {
        SCOPED_TRACE(composer == kRenderPrep ? "composed for the world's entry" : "composed when first drawn");
        TextureGxCacheFlush();
        TextureCacheShutDown();  // the character's images are read again
        // The skin is read before the character's images are even asked for,
        // and its completion waits for the main thread's next poll.
        AsyncFileReadHoldThreadForTest(1);
        HTEXTURE__* skin = CreatureSkin(composer == kRenderPrep ? kSkins[2] : kSkins[0]);
        ASSERT_EQ(AsyncFileReadStepForTest(), 1);
        AsyncFileReadHoldThreadForTest(0);
        ASSERT_EQ(Device(skin), nullptr) << "the skin's completion ran before the composition";
        CCharacterComponent* component = Character();
        CGxTex* body = Device(component->BaseTexture());
        ASSERT_NE(body, nullptr);
        if (composer == kRenderPrep) {
            ASSERT_EQ(component->RenderPrep(1), 1);
        } else {
            DrawWith(body);
        }
        ASSERT_NE(Device(skin), nullptr) << "the skin's completion did not run inside the composition";
        const std::vector<std::vector<uint32_t>> composed = ComposedLevels();
        EXPECT_EQ(Stray(body, composed), "") << "the body texture";
        EXPECT_EQ(Stray(Device(skin), FlatLevels(kSkinColour)), "") << "the creature's skin";
        CCharacterComponent::FreeComponent(component);
        Close(skin);
    }
}

}  // namespace
