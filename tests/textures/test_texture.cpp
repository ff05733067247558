// Texture objects on a headless device: sharing by name regardless of case
// and slash, the default texture for missing, empty, oversized or corrupt
// files, ZTX reads larger than the staging area, the image cache's purge
// and budget, and the shared decode chain left zero past what a decode wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../gx/GxFixture.h"
#include "../gx/GxLeaks.h"
#include "TestSupport.h"
#include "TexTestUtil.h"
#include "gx/GxGl.h"
#include "base/Log.h"
#include "gx/GxTypes.h"
#include "textures/TexLog.h"
#include "textures/TextureInternal.h"
#include "textures/Textures.h"

namespace {

// The colour of the flat fixtures (flat64.tga is made in it).
constexpr uint32_t kFlatColour = 0xFFC04020u;

class TextureTest : public GxDeviceTest {
protected:
    static void SetUpTestSuite() {
        GxDeviceTest::SetUpTestSuite();
        s_dir = new testsupport::TempFolder("tex");
        std::string d = s_dir->Path() + "/";
        mkdir((d + "Sub").c_str(), 0755);
        auto put = [&](const std::string& n, const std::vector<uint8_t>& b) { WriteFileBytes(d + n, b); };
        put("Sub/rock.ztx", ZtxWrite(PatternImage(16, 16), {1, 8, 8, true}));
        put("bad.ztx", ZtxDamageFile(ZtxWrite(PatternImage(16, 16), {1, 0, 8, false}), ZtxDamage::BadMagic));
        testsupport::WriteBytes(d + "empty.ztx", "");
        // Larger than the 1 MiB staging area and the size limit: 1024 x 1024 palette with mips.
        put("huge.ztx", ZtxWrite(PatternImage(1024, 1024), {1, 8, 8, true}));
        testsupport::WriteBytes(d + "wide.tga",
                                testsupport::ReadBytes(FixtureDir() + "/t24.tga"));  // 16 x 8
        put("alpha1.ztx", ZtxWrite(PatternImage(8, 8), {1, 1, 8, false}));
        // One flat colour each (64 x 64), so every level of them is that colour.
        testsupport::WriteBytes(d + "flat.tga", testsupport::ReadBytes(FixtureDir() + "/flat64.tga"));
        ZtxImage flat;
        flat.width = flat.height = 64;
        flat.argb.assign(64 * 64, kFlatColour);
        put("flat.ztx", ZtxWrite(flat, {1, 0, 8, true}));
        for (int i = 0; i < 40; ++i) {
            put("img" + std::to_string(i) + ".ztx", ZtxWrite(PatternImage(8, 8), {1, 0, 8, false}));
        }
        // A name held as both types: a 16 x 16 ZTX file and a 16 x 8 TGA file.
        put("both.ztx", ZtxWrite(PatternImage(16, 16), {1, 0, 8, false}));
        testsupport::WriteBytes(d + "both.tga", testsupport::ReadBytes(FixtureDir() + "/t24.tga"));
        testsupport::WriteBytes(d + "alpha8.tga", testsupport::ReadBytes(FixtureDir() + "/t32.tga"));
        // An 8 x 8 image with drawn levels 1 and 2, and one whose level 1
        // file has the size of level 2.
        for (const char* level : {"", "_mip1", "_mip2"}) {
            testsupport::WriteBytes(d + "mip" + level + ".tga",
                                    testsupport::ReadBytes(FixtureDir() + "/mip" + level + ".tga"));
        }
        testsupport::WriteBytes(d + "odd.tga", testsupport::ReadBytes(FixtureDir() + "/mip.tga"));
        testsupport::WriteBytes(d + "odd_mip1.tga", testsupport::ReadBytes(FixtureDir() + "/mip_mip2.tga"));
        testsupport::WriteBytes(d + "odd_mip2.tga", testsupport::ReadBytes(FixtureDir() + "/mip_mip2.tga"));
        // Valid 8 x 8 files padded to the sizes the staging area is shared
        // out by (KiB).
        for (uint32_t kib : {600u, 700u, 500u, 200u, 300u}) {
            std::vector<uint8_t> file = ZtxWrite(PatternImage(8, 8), {1, 0, 8, false});
            file.resize(kib * 1024u, 0);
            put("staged" + std::to_string(kib) + ".ztx", file);
        }
        QFile::SetBasePath(d.c_str());
        QFile::RebuildHash();
        AsyncFileReadInitialize();
        TextureInitialize();
    }
    static void TearDownTestSuite() {
        AsyncFileReadWaitAll();
        TextureCacheShutDown();
        AsyncFileReadDestroy();
        TextureDestroy();
        delete s_dir;
        GxDeviceTest::TearDownTestSuite();
    }
    static void Close(HTEXTURE__* t) { HandleClose(reinterpret_cast<HOBJECT__*>(t)); }
    static testsupport::TempFolder* s_dir;
};
testsupport::TempFolder* TextureTest::s_dir = nullptr;

CGxTexFlags Flags(EGxTexFilter f) { return CGxTexFlags(f, 0, 0, 0, 0, 0, 1); }

TEST_F(TextureTest, SharedByNameIgnoringCaseAndSlash) {
    CStatus status;
    HTEXTURE__* a = TextureCreate("Sub\\rock.ztx", Flags(GxTex_Linear), &status, 0);
    HTEXTURE__* b = TextureCreate("sub/ROCK.TGA", Flags(GxTex_Linear), &status, 0);
    HTEXTURE__* c = TextureCreate("SUB/rock", Flags(GxTex_Nearest), &status, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    CGxTex* gx = TextureGetGxTex(a, 1, &status);
    ASSERT_NE(gx, nullptr);
    EXPECT_TRUE(status.IsEmpty());
    EXPECT_TRUE(TextureIsSame(a, "sub\\rock.tga"));
    uint32_t w = 0, h = 0;
    TextureGetDimensions(a, &w, &h);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 16u);
    Close(a);
    Close(b);
    TextureGetGxTex(c, 1, nullptr);
    Close(c);
}

TEST_F(TextureTest, UnloadableFilesGiveTheDefaultTextureAndOneMessage) {
    struct Case {
        const char* name;
        const char* message;  // how the message starts
        bool shared;          // the shared solid texture, not the file's own object
    } cases[] = {
        {"missing.tga", "Error loading texture file \"missing.tga\": ", true},
        // An empty file cannot be read: as if missing.
        {"empty.ztx", "Error loading texture file \"empty.ztx\": ", true},
        // Opens, then fails to decode: the file's object becomes the default.
        {"bad.ztx", "Texture failure: \"bad.ztx\" invalid file version\n", false},
    };
    HTEXTURE__* solid = TextureCreateSolid(CImVector(0xFF00FF00u), nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every request tries the file again and reports again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            CStatus status;
            HTEXTURE__* t = TextureCreate(k.name, Flags(GxTex_Linear), &status, 0);
            ASSERT_NE(t, nullptr);
            CGxTex* gx = TextureGetGxTex(t, 1, &status);
            ASSERT_NE(gx, nullptr);
            EXPECT_EQ(t == solid, k.shared);
            CTexture* obj = TextureObject(t);
            EXPECT_STREQ(obj->name, "Solid Texture");
            EXPECT_EQ(obj->width, 8u);
            EXPECT_TRUE(obj->stateFlags & TEXTURE_STATE_OPAQUE);
            EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(gx->m_userArg)), 0xFF00FF00u);
            EXPECT_EQ(gx->m_userFunc, GxuUpdateSingleColorTexture);
            const CStatus::STATUSENTRY* e = status.First();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(status.Next(e), nullptr);
            EXPECT_EQ(std::string(e->text).rfind(k.message, 0), 0u) << e->text;
            EXPECT_EQ(e->severity, STATUS_FATAL);
            Close(t);
        }
    }
    Close(solid);
}

// Solid textures are one object per colour, 8 x 8 with the default flags,
// and opaque from alpha 0xFE up.
TEST_F(TextureTest, SolidTexturesAreSharedByColourAndOpaqueFromAlphaFE) {
    struct Case {
        uint32_t colour;
        bool opaque;
    } cases[] = {{0xFF123456u, true}, {0xFE123456u, true}, {0xFD123456u, false}, {0x00123456u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        HTEXTURE__* a = TextureCreateSolid(CImVector(c.colour), nullptr);
        HTEXTURE__* b = TextureCreateSolid(CImVector(c.colour), nullptr);
        EXPECT_EQ(a, b);
        CTexture* obj = TextureObject(a);
        EXPECT_EQ((obj->stateFlags & TEXTURE_STATE_OPAQUE) != 0, c.opaque);
        EXPECT_STREQ(obj->name, "Solid Texture");
        EXPECT_EQ(obj->width, 8u);
        EXPECT_EQ(obj->height, 8u);
        EXPECT_EQ(obj->pixelFormat, PIXEL_ARGB8888);
        EXPECT_EQ(obj->gxTexFlags, TextureDefaultFlags());
        CGxTex* gx = TextureGetGxTex(a, 0, nullptr);
        ASSERT_NE(gx, nullptr);
        uint32_t stride = 0;
        const void* pixels = nullptr;
        GxuUpdateSingleColorTexture(GxTex_Lock, 8, 8, 0, 0, gx->m_userArg, stride, pixels);
        GxuUpdateSingleColorTexture(GxTex_GetLevel, 8, 8, 0, 0, gx->m_userArg, stride, pixels);
        EXPECT_EQ(stride, 32u);
        ASSERT_NE(pixels, nullptr);
        const uint32_t* texels = static_cast<const uint32_t*>(pixels);
        EXPECT_EQ(std::count(texels, texels + 64, c.colour), 64);
        Close(a);
        Close(b);
    }
    // A colour differs from another only by its word.
    HTEXTURE__* red = TextureCreateSolid(CImVector(0xFFFF0000u), nullptr);
    HTEXTURE__* blue = TextureCreateSolid(CImVector(0xFF0000FFu), nullptr);
    EXPECT_NE(red, blue);
    Close(red);
    Close(blue);
}

// The named type is tried first and the other after it; a name without an
// extension is tried as ZTX first. The object is named by the file that
// loaded; a TGA file's alpha bits decide whether it is opaque.
TEST_F(TextureTest, TheNamedTypeIsTriedFirstThenTheOther) {
    struct Case {
        const char* asked;
        const char* loaded;
        bool opaque;
    } cases[] = {
        {"both", "both.ztx", true},
        {"both.tga", "both.tga", true},
        {"both.ztx", "both.ztx", true},
        {"alpha1.tga", "alpha1.ztx", false},
        {"wide", "wide.tga", true},
        {"alpha8.tga", "alpha8.tga", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        CStatus status;
        HTEXTURE__* t = TextureCreate(c.asked, Flags(GxTex_Linear), &status, 0);
        ASSERT_NE(TextureGetGxTex(t, 1, &status), nullptr);
        EXPECT_TRUE(status.IsEmpty());
        CTexture* obj = TextureObject(t);
        EXPECT_STREQ(obj->name, c.loaded);
        EXPECT_EQ((obj->stateFlags & TEXTURE_STATE_OPAQUE) != 0, c.opaque);
        EXPECT_TRUE(TextureIsSame(t, c.asked));
        Close(t);
    }
}

// A TGA file's levels come from the files named like it with "_mip1",
// "_mip2", ... while each has its level's size; the levels after the last
// one drawn are made from it.
TEST_F(TextureTest, TgaLevelsComeFromDrawnFilesWhileTheirSizeFits) {
    const uint32_t green = 0xFF20C040u, red = 0xFFFF0000u, blue = 0xFF0000FFu;
    struct Case {
        const char* name;
        uint32_t levels[4];
    } cases[] = {
        {"mip.tga", {green, red, blue, blue}},
        {"odd.tga", {green, green, green, green}},  // level 1's file is 2 x 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MipBits* bits = nullptr;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(LoadTgaMips(c.name, bits, &w, &h, nullptr, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(w, 8u);
        for (uint32_t level = 0; level < 4; ++level) {
            const uint32_t side = 8u >> level;
            const uint32_t* texels = reinterpret_cast<const uint32_t*>(MipLevel(bits, level));
            EXPECT_EQ(std::count(texels, texels + side * side, c.levels[level]), side * side) << "level " << level;
        }
        TextureFreeMippedImg(bits, PIXEL_ARGB8888, w, h);
    }
}

// ZTX reads share the 1 MiB staging area in batches: a read that does not
// fit waits, later smaller ones are still given room; once the whole batch
// has been called back the area is shared out again from its start, in
// order of creation, skipping what does not fit.
TEST_F(TextureTest, StagedReadsGoInBatchesAndSkipWhatDoesNotFit) {
    AsyncFileReadWaitAll();
    AsyncFileReadPollHandler(nullptr, nullptr);  // the last batch is over: the area is empty
    AsyncFileReadHoldThreadForTest(1);
    const uint32_t sizes[] = {600, 700, 500, 200, 300};
    HTEXTURE__* t[5];
    for (int i = 0; i < 5; ++i) {
        CStatus status;
        t[i] = TextureCreate(("staged" + std::to_string(sizes[i]) + ".ztx").c_str(), Flags(GxTex_Linear), &status, 0);
        ASSERT_NE(TextureObject(t[i])->asyncObject, nullptr);
    }
    auto given = [&]() {
        std::string s;
        for (HTEXTURE__* h : t) {
            CAsyncObject* object = TextureObject(h)->asyncObject;
            s += object == nullptr ? 'd' : object->isQueueable ? 'q' : 'w';
        }
        return s;
    };
    // 600 + 200 fit; 700, 500 and then 300 do not.
    EXPECT_EQ(given(), "qwwqw");
    // Asked for again while reading: the same object, still without a device texture.
    CStatus again;
    HTEXTURE__* second = TextureCreate("staged600.ztx", Flags(GxTex_Linear), &again, 0);
    EXPECT_EQ(second, t[0]);
    EXPECT_EQ(TextureGetGxTex(second, 0, nullptr), nullptr);
    Close(second);
    EXPECT_EQ(TextureAllLoaded(), 0);
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    EXPECT_EQ(given(), "dwwqw");  // the batch is not over yet
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    EXPECT_EQ(given(), "dqwdq");  // 700, then 300 past the 500 that does not fit
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    EXPECT_EQ(given(), "ddwdq");
    ASSERT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    EXPECT_EQ(given(), "ddqdd");
    EXPECT_EQ(AsyncFileReadStepForTest(), 1);
    AsyncFileReadPollHandler(nullptr, nullptr);
    EXPECT_EQ(given(), "ddddd");
    EXPECT_EQ(TextureAllLoaded(), 1);
    AsyncFileReadHoldThreadForTest(0);
    for (HTEXTURE__* h : t) {
        EXPECT_NE(TextureGetGxTex(h, 0, nullptr), nullptr);
        EXPECT_EQ(TextureObject(h)->width, 8u);
        Close(h);
    }
    // Waiting for a read still parked for room ends once the batch ahead of
    // it is back and it has been given room and read.
    CStatus status;
    HTEXTURE__* first = TextureCreate("staged600.ztx", Flags(GxTex_Linear), &status, 0);
    HTEXTURE__* parked = TextureCreate("staged700.ztx", Flags(GxTex_Linear), &status, 0);
    ASSERT_NE(TextureObject(parked)->asyncObject, nullptr);
    EXPECT_EQ(TextureObject(parked)->asyncObject->isQueueable, 0);
    EXPECT_NE(TextureGetGxTex(parked, 1, &status), nullptr);
    EXPECT_TRUE(status.IsEmpty());
    Close(parked);
    Close(first);
}

TEST_F(TextureTest, TheSharedChainIsZeroPastWhatADecodeWrote) {
    // A chain an earlier decode wrote goes; the next decode makes a new one.
    AsyncFileReadWaitAll();
    if (g_textureMipBits != nullptr) {
        QFREE(g_textureMipBits);
        g_textureMipBits = nullptr;
    }
    CStatus status;
    HTEXTURE__* t = TextureCreate("Sub/rock.ztx", Flags(GxTex_Linear), &status, 0);
    ASSERT_NE(TextureGetGxTex(t, 1, &status), nullptr);
    ASSERT_NE(g_textureMipBits, nullptr);
    // A 16 x 16 chain of 8888 is its pointer table and 1,364 bytes; the rest
    // of the block, made for the largest texture, is as it was given out:
    // zero pages the decode never touched, not a pattern written over all of it.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(g_textureMipBits);
    const uint32_t used = MippedImgCalcSize(PIXEL_ARGB8888, 16, 16);
    ASSERT_GT(g_textureMipBitsBytes, used + 4096u);
    uint32_t written = 0;
    for (uint32_t i = used + 4096; i < g_textureMipBitsBytes; ++i) {
        written += block[i] != 0 ? 1u : 0u;
    }
    EXPECT_EQ(written, 0u);
    Close(t);
}

TEST_F(TextureTest, FileLargerThanStagingAreaLoadsReduced) {
    CStatus status;
    HTEXTURE__* t = TextureCreate("huge.ztx", Flags(GxTex_Linear), &status, 0);
    ASSERT_NE(TextureGetGxTex(t, 1, &status), nullptr);
    CTexture* obj = TextureObject(t);
    char text[512] = "";
    status.GetErrorStr(text, sizeof text, STATUS_INFO);
    EXPECT_STREQ(obj->name, "huge.ztx") << text;
    EXPECT_LE(obj->width, TEXTURE_MAX_DIMENSION);
    EXPECT_EQ(obj->baseMip, 1u);
    EXPECT_EQ(TextureAllLoaded(), 1);
    Close(t);
}

TEST_F(TextureTest, ImageCacheSharesEntriesAndPurgesLeastRecent) {
    HMIPPEDTEXTURE__* a = TextureCacheCreateTexture("Sub/Rock.ztx", PIXEL_ARGB4444);
    HMIPPEDTEXTURE__* b = TextureCacheCreateTexture("sub\\rock.ZTX", PIXEL_RGB565);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    TEXTUREINFO info{};
    ASSERT_EQ(TextureCacheGetInfo(a, info, 1), 1);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.dataFormat, uint32_t(PIXEL_ARGB4444));  // the first request decides
    EXPECT_EQ(info.mipCount, 5u);
    EXPECT_NE(TextureCacheGetImage(a), nullptr);
    EXPECT_EQ(TextureCacheCreateTexture("nothere.ztx", PIXEL_ARGB4444), nullptr);
    // 33 entries no caller holds exceed the budget; the next request purges the oldest.
    CACHEOBJECT* cache = TextureCacheGlobal();
    for (int i = 0; i < 33; ++i) {
        HMIPPEDTEXTURE__* h = TextureCacheCreateTexture(("img" + std::to_string(i) + ".ztx").c_str(), PIXEL_ARGB4444);
        ASSERT_NE(h, nullptr);
        HandleClose(reinterpret_cast<HOBJECT__*>(h));
    }
    uint32_t before = cache->Used();
    EXPECT_GT(before, cache->Budget());
    HMIPPEDTEXTURE__* last = TextureCacheCreateTexture("img39.ztx", PIXEL_ARGB4444);
    EXPECT_LE(cache->Used(), cache->Budget() + TEXTURECACHE_ENTRY_COST);
    // The held entry survived the purge.
    EXPECT_EQ(TextureCacheGetInfo(a, info, 0), 1);
    HandleClose(reinterpret_cast<HOBJECT__*>(last));
    HandleClose(reinterpret_cast<HOBJECT__*>(a));
    HandleClose(reinterpret_cast<HOBJECT__*>(b));
}

// The cache gives up the least recently requested entry first, a request
// for an entry already there making it the most recent. An entry whose info
// was read answers without waiting; a new one does not before its read.
// A handle held across the cache's shutdown stays valid.
TEST_F(TextureTest, ImageCacheGivesUpTheLeastRecentlyRequestedFirst) {
    TextureCacheShutDown();
    auto request = [](int i) {
        return TextureCacheCreateTexture(("img" + std::to_string(i) + ".ztx").c_str(), PIXEL_ARGB4444);
    };
    TEXTUREINFO info{};
    for (int i = 0; i < 32; ++i) {
        HMIPPEDTEXTURE__* h = request(i);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(TextureCacheGetInfo(h, info, 1), 1);
        HandleClose(reinterpret_cast<HOBJECT__*>(h));
    }
    ASSERT_LE(TextureCacheGlobal()->Used(), TextureCacheGlobal()->Budget());
    HandleClose(reinterpret_cast<HOBJECT__*>(request(0)));   // img0 is the most recent again
    HandleClose(reinterpret_cast<HOBJECT__*>(request(32)));  // one over the budget
    struct Step {
        int image;
        bool cached;  // still there: its info answers at once
    } steps[] = {{1, false}, {0, true}, {2, false}, {31, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.image);
        HMIPPEDTEXTURE__* h = request(step.image);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TextureCacheGetInfo(h, info, 0), step.cached ? 1 : 0);
        HandleClose(reinterpret_cast<HOBJECT__*>(h));
    }
    HMIPPEDTEXTURE__* held = request(31);
    TextureCacheShutDown();
    EXPECT_EQ(TextureCacheGlobal(), nullptr);
    ASSERT_EQ(TextureCacheGetInfo(held, info, 1), 1);
    EXPECT_EQ(info.width, 8u);
    EXPECT_NE(TextureCacheGetImage(held), nullptr);
    HandleClose(reinterpret_cast<HOBJECT__*>(held));
    AsyncFileReadWaitAll();
}

// A file's type is told by a four-character extension in any letter case;
// the other type's name swaps the extension, also in place.
TEST(TextureNames, FileTypesAndAlternateNames) {
    struct Type {
        const char* name;
        TEXFILETYPE type;
    } types[] = {{"a.ztx", TEXFILETYPE_ZTX}, {"Dir\\A.ZtX", TEXFILETYPE_ZTX}, {"b.TGA", TEXFILETYPE_TGA},
                 {"c.jpeg", TEXFILETYPE_UNKNOWN}, {"noext", TEXFILETYPE_UNKNOWN}, {"d.tg", TEXFILETYPE_UNKNOWN},
                 {"e.bmp", TEXFILETYPE_UNKNOWN}};
    for (const Type& t : types) {
        EXPECT_EQ(TextureDiscoverFileType(t.name), t.type) << t.name;
    }
    struct Alternate {
        const char* name;
        TEXFILETYPE type;
        const char* other;
        TEXFILETYPE otherType;
    } alternates[] = {{"Icons\\sword.tga", TEXFILETYPE_TGA, "Icons\\sword.ZTX", TEXFILETYPE_ZTX},
                      {"sword.ztx", TEXFILETYPE_ZTX, "sword.TGA", TEXFILETYPE_TGA},
                      {"sword", TEXFILETYPE_TGA, "sword.ZTX", TEXFILETYPE_ZTX},
                      {"sword.tga", TEXFILETYPE_UNKNOWN, "sword.tga", TEXFILETYPE_UNKNOWN}};
    for (const Alternate& a : alternates) {
        char out[64] = "";
        EXPECT_EQ(TexturePickAlternateFilename(a.name, a.type, out, sizeof out), a.otherType) << a.name;
        EXPECT_STREQ(out, a.other);
        char inPlace[64];
        std::strcpy(inPlace, a.name);
        TexturePickAlternateFilename(inPlace, a.type, inPlace, sizeof inPlace);
        EXPECT_STREQ(inPlace, a.other);
    }
}

// A synchronous load of a name neither type has fails with one message; a
// texture made by size without a name is called "Unique Texture No Name".
TEST_F(TextureTest, ImagesByNameAndTexturesBySize) {
    CStatus status;
    uint32_t w = 0, h = 0;
    PIXEL_FORMAT format = PIXEL_DXT1;
    EXPECT_EQ(TextureLoadImage("Sub\\nothing.blp", &w, &h, &format, nullptr, &status, nullptr), nullptr);
    EXPECT_EQ(format, PIXEL_ARGB8888);
    const CStatus::STATUSENTRY* e = status.First();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->text, "Error loading texure file \"Sub\\nothing.blp\": unsupported image format\n");
    EXPECT_EQ(e->severity, STATUS_FATAL);
    EXPECT_EQ(status.Next(e), nullptr);
    HTEXTURE__* sized = TextureCreate(nullptr, 64, 64, GxTex_Argb8888, PIXEL_ARGB8888, Flags(GxTex_Linear), 0);
    EXPECT_STREQ(TextureObject(sized)->name, "Unique Texture No Name");
    EXPECT_EQ(TextureObject(sized)->hashNode, nullptr);  // never shared by name
    Close(sized);
}

// An image read asynchronously answers without waiting only once it holds
// a decoded chain: never while its read is pending, and never when its
// decoding failed.
TEST_F(TextureTest, ImageInfoWithoutWaitingNeedsADecodedChain) {
    struct Case {
        const char* name;
        bool decodes;
    } cases[] = {{"Sub/rock", true}, {"bad", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTEXTURE__* image = TextureLoadImage(c.name, PIXEL_ARGB8888);
        ASSERT_NE(image, nullptr);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(TextureGetInfo(image, &w, &h, nullptr, nullptr, nullptr, nullptr, 1), 1);
        EXPECT_EQ(TextureGetMips(image, 0) != nullptr, c.decodes);
        EXPECT_EQ(TextureGetInfo(image, &w, &h, nullptr, nullptr, nullptr, nullptr, 0), c.decodes ? 1 : 0);
        if (c.decodes) {
            EXPECT_EQ(w, 16u);
        }
        Close(image);
    }
}

}  // namespace

// The global filter starts as linear-mip-nearest and replaces the caller's
// only when asked; the anisotropy is the global maximum for an anisotropic
// filter and 1 for any other, whatever the caller asked.
TEST_F(TextureTest, GlobalFilterAndAnisotropyRule) {
    struct Case {
        EGxTexFilter global;
        EGxTexFilter asked;
        int useGlobal;
        EGxTexFilter filter;
        uint32_t anisotropy;
    } cases[] = {
        {GxTex_LinearMipNearest, GxTex_Nearest, 1, GxTex_LinearMipNearest, 1},  // the starting filter
        {GxTex_Linear, GxTex_Nearest, 0, GxTex_Nearest, 1},
        {GxTex_Nearest, GxTex_Linear, 1, GxTex_Nearest, 1},
        // Only where the device filters anisotropically.
        {GxTex_Anisotropic, GxTex_Linear, 1, GxTex_Anisotropic, 8},
        {GxTex_Anisotropic, GxTex_Nearest, 0, GxTex_Nearest, 1},
    };
    bool first = true;
    for (const Case& c : cases) {
        if ((c.global == GxTex_Anisotropic || c.asked == GxTex_Anisotropic) && !GxCaps().m_texFilterAnisotropic) {
            continue;
        }
        if (!first) {
            TextureSetFilterMode(c.global);
            TextureSetMaxAnisotropy(8);
        }
        first = false;
        CStatus status;
        HTEXTURE__* t = TextureCreate("Sub\\rock.ztx", CGxTexFlags(c.asked, 0, 0, 0, 0, 0, 4), &status, c.useGlobal);
        ASSERT_NE(TextureGetGxTex(t, 1, &status), nullptr);
        CGxTexFlags flags = TextureObject(t)->gxTexFlags;
        EXPECT_EQ(flags.Filter(), c.filter) << int(c.global) << " " << int(c.asked);
        EXPECT_EQ(flags.MaxAnisotropy(), c.anisotropy) << int(c.global) << " " << int(c.asked);
        Close(t);
    }
    TextureSetFilterMode(GxTex_LinearMipNearest);
    TextureSetMaxAnisotropy(1);
}

namespace {

// Pixels for a device texture that is created but never drawn.
void ZeroPixels(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void*, uint32_t& stride,
                const void*& pixels) {
    static std::vector<uint32_t> s_zero(256 * 128);
    if (command == GxTex_GetLevel) {
        stride = width * 4;
        pixels = s_zero.data();
    }
}

uint32_t ParkedTotal() {
    uint32_t total = 0;
    for (uint32_t w = 0; w < 5; ++w) {
        for (uint32_t h = 0; h < 5; ++h) {
            total += TextureGxCacheCount(w, h);
        }
    }
    return total;
}

}  // namespace

// Released device textures of 32 to 512 a side are parked by size and handed
// to the next texture of that size, filter and format; smaller ones are
// destroyed. Each expiry pass destroys at most the oldest of each list, and
// only once it has been idle for more than 30 s.
TEST_F(TextureTest, ParkedDeviceTexturesAreReusedBySizeFilterAndFormatAndExpire) {
    TextureGxCacheFlush();
    CGxTex* linear = TextureAllocGxTex(256, 128, GxTex_Argb8888, Flags(GxTex_Linear), nullptr, ZeroPixels,
                                       PIXEL_ARGB8888);
    CGxTex* nearest = TextureAllocGxTex(256, 128, GxTex_Argb8888, Flags(GxTex_Nearest), nullptr, ZeroPixels,
                                        PIXEL_ARGB8888);
    CGxTex* small = TextureAllocGxTex(16, 16, GxTex_Argb8888, Flags(GxTex_Linear), nullptr, ZeroPixels,
                                      PIXEL_ARGB8888);
    ASSERT_TRUE(linear && nearest && small);
    uint32_t before = OsGetAsyncTimeMsPrecise();
    TextureFreeGxTex(linear);
    TextureFreeGxTex(nearest);
    uint32_t after = OsGetAsyncTimeMsPrecise();
    TextureFreeGxTex(small);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 2u);  // 256 = 32 << 3, 128 = 32 << 2
    EXPECT_EQ(ParkedTotal(), 2u);               // the 16 x 16 one is gone
    // The older entry has another filter: the newer one is taken.
    EXPECT_EQ(TextureAllocGxTex(256, 128, GxTex_Argb8888, Flags(GxTex_Nearest), nullptr, ZeroPixels, PIXEL_ARGB8888),
              nearest);
    // Another format makes a new texture and leaves the parked one.
    CGxTex* other =
        TextureAllocGxTex(256, 128, GxTex_Argb4444, Flags(GxTex_Linear), nullptr, ZeroPixels, PIXEL_ARGB8888);
    EXPECT_NE(other, linear);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 1u);
    TextureFreeGxTex(nearest);
    TextureFreeGxTex(other);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 3u);
    // Not idle for more than 30 s yet: nothing goes.
    TextureCacheUpdate(before + 30000u);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 3u);
    // Past 30 s: one a pass, oldest first.
    TextureCacheUpdate(after + 30001u);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 2u);
    EXPECT_EQ(TextureGxCacheEntry(3, 2, 0), nearest);
    uint32_t later = OsGetAsyncTimeMsPrecise() + 30001u;
    TextureCacheUpdate(later);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 1u);
    EXPECT_EQ(TextureGxCacheEntry(3, 2, 0), other);
    TextureCacheUpdate(later);
    EXPECT_EQ(TextureGxCacheCount(3, 2), 0u);
}

// The synchronous loader hands palette images over as ARGB 8888 for an
// ARGB 8888 device texture, whatever their alpha depth.
namespace {

uint32_t CountEntries(const CStatus& status) {
    uint32_t n = 0;
    for (const CStatus::STATUSENTRY* e = status.First(); e != nullptr; e = status.Next(e)) {
        ++n;
    }
    return n;
}

}  // namespace

// A ZTX texture whose decoded chain the device has let go is read again from
// its file when the device locks it anew; when the file is gone by then it
// gets the default: a white chain of its size, and one message.
TEST_F(TextureTest, ALockAfterTheChainWentReloadsTheFileOrGivesTheDefault) {
    const std::string d = s_dir->Path() + "/";
    const ZtxImage image = PatternImage(16, 16);
    WriteFileBytes(d + "again.ztx", ZtxWrite(image, {1, 8, 8, false}));
    QFile::RebuildHash();
    CStatus status;
    HTEXTURE__* t = TextureCreate("again.ztx", Flags(GxTex_Linear), &status, 0);
    ASSERT_NE(TextureGetGxTex(t, 1, &status), nullptr);
    CTexture* obj = TextureObject(t);
    ASSERT_EQ(obj->width, 16u);
    uint32_t stride = 0;
    const void* pixels = nullptr;
    if (obj->mipBits != nullptr) {  // the upload's lock is over
        UpdateZtxTextureAsync(GxTex_Unlock, 16, 16, 0, 0, obj, stride, pixels);
    }
    ASSERT_EQ(obj->mipBits, nullptr);

    UpdateZtxTextureAsync(GxTex_Lock, 16, 16, 0, 0, obj, stride, pixels);
    ASSERT_NE(obj->mipBits, nullptr);
    UpdateZtxTextureAsync(GxTex_GetLevel, 16, 16, 0, 0, obj, stride, pixels);
    EXPECT_EQ(stride, 64u);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::memcmp(pixels, image.argb.data(), image.argb.size() * 4), 0);
    UpdateZtxTextureAsync(GxTex_Unlock, 16, 16, 0, 0, obj, stride, pixels);
    EXPECT_EQ(obj->mipBits, nullptr);

    std::remove((d + "again.ztx").c_str());
    QFile::RebuildHash();
    const uint32_t before = CountEntries(*GetGlobalStatusObj());
    UpdateZtxTextureAsync(GxTex_Lock, 16, 16, 0, 0, obj, stride, pixels);
    ASSERT_NE(obj->mipBits, nullptr);
    for (uint32_t level = 0; level < 5; ++level) {
        const uint32_t side = 16u >> level;
        UpdateZtxTextureAsync(GxTex_GetLevel, side, side, 0, level, obj, stride, pixels);
        ASSERT_NE(pixels, nullptr);
        const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
        uint32_t white = 0;
        for (uint32_t i = 0; i < side * side * 4; ++i) {
            white += bytes[i] == 0xFF ? 1u : 0u;
        }
        EXPECT_EQ(white, side * side * 4) << "level " << level;
    }
    UpdateZtxTextureAsync(GxTex_Unlock, 16, 16, 0, 0, obj, stride, pixels);
    ASSERT_EQ(CountEntries(*GetGlobalStatusObj()), before + 1);
    const CStatus::STATUSENTRY* told = nullptr;
    for (const CStatus::STATUSENTRY* e = GetGlobalStatusObj()->First(); e != nullptr;
         e = GetGlobalStatusObj()->Next(e)) {
        if (std::string(e->text).find("again.ztx not loaded -- replaced with default.\n") != std::string::npos) {
            told = e;
        }
    }
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->severity, STATUS_ERROR);
    Close(t);
}

TEST_F(TextureTest, SynchronousZtxLoadsGivePaletteImagesAsArgb8888) {
    MipBits* bits = nullptr;
    uint32_t w = 0, h = 0, alpha = 9;
    EGxTexFormat device = GxTex_Unknown;
    int opaque = -1;
    PIXEL_FORMAT format = PIXEL_PALETTE;
    ASSERT_TRUE(LoadZtxMips("img0.ztx", bits, &w, &h, &device, &opaque, &alpha, &format));  // alpha depth 0
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 8u);
    EXPECT_EQ(device, GxTex_Argb8888);
    EXPECT_EQ(opaque, 1);
    EXPECT_EQ(alpha, 0u);
    EXPECT_EQ(format, PIXEL_ARGB8888);
    TextureFreeMippedImg(bits, format, w, h);
}

// An image asked for in the palette format is decoded in the 16-bit format
// its alpha depth needs: 565 without alpha, 1555 for 1 bit, 4444 (reported as
// 4 bits) for more; the 2565 request without alpha becomes 565.
TEST_F(TextureTest, ImagesAskedForByAlphaTakeTheFormatTheirAlphaNeeds) {
    struct Case {
        const char* name;
        PIXEL_FORMAT asked;
        PIXEL_FORMAT format;
        uint32_t alpha;
    } cases[] = {
        {"img1.ztx", PIXEL_PALETTE, PIXEL_RGB565, 0},
        {"alpha1.ztx", PIXEL_PALETTE, PIXEL_ARGB1555, 1},
        {"Sub/rock.ztx", PIXEL_PALETTE, PIXEL_ARGB4444, 4},  // 8 alpha bits in the file
        {"img2.ztx", PIXEL_ARGB2565, PIXEL_RGB565, 0},
        {"alpha1.ztx", PIXEL_ARGB2565, PIXEL_ARGB2565, 1},
    };
    for (const Case& c : cases) {
        HTEXTURE__* image = TextureLoadImage(c.name, c.asked);
        ASSERT_NE(image, nullptr) << c.name;
        PIXEL_FORMAT format = PIXEL_DXT1;
        uint32_t alpha = 99;
        ASSERT_EQ(TextureGetInfo(image, nullptr, nullptr, nullptr, &format, nullptr, &alpha, 1), 1) << c.name;
        EXPECT_EQ(format, c.format) << c.name;
        EXPECT_EQ(alpha, c.alpha) << c.name;
        EXPECT_NE(TextureGetMips(image, 0), nullptr) << c.name;
        Close(image);
    }
}

namespace {

// The lines of a closed log without their time prefixes.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = testsupport::ReadBytes(path);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        size_t body = line.find("  ");
        lines.push_back(body == std::string::npos ? line : line.substr(body + 2));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}  // namespace

// The texture report lists every texture with a device texture by name,
// ignoring case, with its format, size and flags, sums the memory by the
// first category its name holds, and ends with the parked device textures.
TEST_F(TextureTest, TheTextureReportListsTexturesByNameAndSumsThemByCategory) {
    AsyncFileReadWaitAll();
    TextureGxCacheFlush();
    ASSERT_EQ(TextureList().Head(), nullptr) << "a texture of another test is still open";
    HTEXTURE__* rock =
        TextureCreate("World\\Rock", 256, 256, GxTex_Argb4444, PIXEL_ARGB8888, Flags(GxTex_LinearMipNearest), 0);
    HTEXTURE__* wolf =
        TextureCreate("creature\\ItemWolf", 512, 512, GxTex_Argb8888, PIXEL_ARGB8888,
                      CGxTexFlags(GxTex_Linear, 1, 0, 0, 0, 0, 1), 0);  // wrapping in u
    QLogInitialize();
    const std::string sep(62, '#');
    const std::string path = s_dir->Path() + "/textures.log";
    HQLOG__* log = nullptr;
    ASSERT_TRUE(QLogCreate(path.c_str(), QLOG_CREATE_NOW, &log));
    TextureLogTextures(log);
    QLogClose(log);
    // The rock's chain down to 1 x 1 in 16-bit texels is 174,762 bytes: 0.17.
    const std::vector<std::string> expected = {
        sep,
        "creature\\ItemWolf : GxTex_Argb8888 : 512x512x32bit : (GxTex_Linear 1 0 0 0 0 1)",
        "World\\Rock : GxTex_Argb4444 : 256x256x16bit : (GxTex_LinearMipNearest 0 0 0 0 0 1)",
        sep,
        "character Texture in Mbytes:\t\t0.00",
        "creature Texture in Mbytes:\t\t1.00",
        "dungeon Texture in Mbytes:\t\t0.00",
        "interface Texture in Mbytes:\t\t0.00",
        "world Texture in Mbytes:\t\t0.17",
        "tileset Texture in Mbytes:\t\t0.00",
        "item Texture in Mbytes:\t\t0.00",
        sep,
        "Total Texture in Mbytes:\t\t1.17",
        sep,
        sep,
        sep,
        "Total unused texture in Mbytes:\t\t0.00",
        sep,
    };
    EXPECT_EQ(LogLines(path), expected);
    // Released, both wait for reuse: the parked report lists them by size.
    Close(rock);
    Close(wolf);
    const std::string parked = s_dir->Path() + "/parked.log";
    ASSERT_TRUE(QLogCreate(parked.c_str(), QLOG_CREATE_NOW, &log));
    TextureLogGxCache(log);
    QLogClose(log);
    const std::vector<std::string> expectedParked = {
        sep,
        "Format: GxTex_Argb4444 Size: 256x256 Filter: GxTex_LinearMipNearest",
        "Format: GxTex_Argb8888 Size: 512x512 Filter: GxTex_Linear",
        sep,
        "Total unused texture in Mbytes:\t\t1.17",
        sep,
    };
    EXPECT_EQ(LogLines(parked), expectedParked);
    TextureGxCacheFlush();
}

// Report sizes: the top level alone without a mip filter, every level down to
// 1 x 1 with one; DXT counts whole 4 x 4 blocks.
TEST(TextureLog, SizesCountLevelsByFilterAndBlocks) {
    EXPECT_EQ(TextureLogCalcSize(GxTex_Argb8888, 0, 256, 256), 262144u);
    EXPECT_EQ(TextureLogCalcSize(GxTex_Argb8888, 1, 256, 256), 262144u);
    EXPECT_EQ(TextureLogCalcSize(GxTex_Argb8888, 2, 4, 2), 32u + 8u + 4u);
    EXPECT_EQ(TextureLogCalcSize(GxTex_Dxt1, 3, 256, 128), 21864u);
    EXPECT_EQ(TextureLogCalcSize(GxTex_Dxt3, 1, 2, 2), 16u);
}

// A palette texture is handed to the device as ARGB 8888 and stored in the
// format its alpha depth needs; a file with levels has the device make them
// where it can.
TEST_F(TextureTest, PaletteTexturesAreStoredInTheFormatTheirAlphaNeeds) {
    struct Case {
        const char* name;
        EGxTexFormat stored;
        bool levels;
    } cases[] = {{"img3.ztx", GxTex_Rgb565, false},
                 {"alpha1.ztx", GxTex_Argb1555, false},
                 {"Sub/rock.ztx", GxTex_Argb8888, true}};
    for (const Case& c : cases) {
        CStatus status;
        HTEXTURE__* t = TextureCreate(c.name, Flags(GxTex_Nearest), &status, 0);
        CGxTex* gx = TextureGetGxTex(t, 1, &status);
        ASSERT_NE(gx, nullptr) << c.name;
        EXPECT_TRUE(status.IsEmpty()) << c.name;
        EXPECT_EQ(TextureObject(t)->gxTexFormat, c.stored) << c.name;
        EXPECT_EQ(TextureObject(t)->pixelFormat, PIXEL_ARGB8888) << c.name;
        EXPECT_EQ(TextureObject(t)->gxTexFlags.GenerateMipMaps(), c.levels && GxCaps().m_generateMipMaps ? 1u : 0u)
            << c.name;
        CGxTexParmsEx parms;
        GxTexParametersEx(gx, parms);
        EXPECT_EQ(parms.format, c.stored) << c.name;
        Close(t);
    }
}

namespace {

// Levels of one colour for a device texture of 64 x 64 ARGB 8888; the user
// argument points at the colour.
void FlatLevels(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void* userArg, uint32_t& stride,
                const void*& pixels) {
    static std::vector<uint32_t> s_texels;
    if (command == GxTex_Lock) {
        s_texels.assign(64 * 64, *static_cast<const uint32_t*>(userArg));
    } else if (command == GxTex_GetLevel) {
        stride = width * 4;
        pixels = s_texels.data();
    }
}

// The texels of a level that the driver holds otherwise than `colour`
// (within what 16-bit storage keeps of it).
uint32_t StrayTexels(CGxTex* tex, uint32_t level, uint32_t colour) {
    const uint32_t side = 64u >> level;
    std::vector<uint32_t> texels(size_t(side) * side, 0);
    GLint bound = 0;
    GXGL(GetIntegerv)(GL_TEXTURE_BINDING_2D, &bound);
    GXGL(BindTexture)(GL_TEXTURE_2D, tex->m_apiSpecificData);
    GXGL(GetTexImage)(GL_TEXTURE_2D, GLint(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
    GXGL(BindTexture)(GL_TEXTURE_2D, GLuint(bound));
    uint32_t stray = 0;
    for (uint32_t texel : texels) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(int((texel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 8) {
                ++stray;
                break;
            }
        }
    }
    return stray;
}

}  // namespace

// A parked device texture still holds its last owner's texels in every
// level. Its next owner's reach the driver at that owner's first draw (a
// file texture's, a texture of a size whose callback gives them) or at once
// (a read texture whose file has levels, which the driver makes from the
// first): whichever, every level is the new owner's.
TEST_F(TextureTest, AParkedDeviceTextureShowsItsNewOwnersTexelsInEveryLevel) {
    static const uint32_t kGreen = 0xFF00FF00u;
    static const uint32_t kFlat = kFlatColour;
    struct Case {
        const char* owner;
        bool ztxStorage;  // stored in the format of flat.ztx, else ARGB 8888
        HTEXTURE__* (*take)(CStatus* status);
    } cases[] = {
        {"a TGA file", false,
         [](CStatus* status) { return TextureCreate("flat.tga", Flags(GxTex_LinearMipNearest), status, 0); }},
        {"a ZTX file read by the loader", true,
         [](CStatus* status) { return TextureCreate("flat.ztx", Flags(GxTex_LinearMipNearest), status, 0); }},
        {"a texture of a size with its callback", false, [](CStatus*) {
             return TextureCreate(64, 64, GxTex_Argb8888, PIXEL_ARGB8888, Flags(GxTex_LinearMipNearest),
                                  const_cast<uint32_t*>(&kFlat), FlatLevels, "Flat", 0);
         }},
    };
    // The device format a 64 x 64 file of one colour and no alpha is stored
    // in: the old owner's must match it to be taken.
    CStatus probe;
    HTEXTURE__* stored = TextureCreate("flat.ztx", Flags(GxTex_Nearest), &probe, 0);
    ASSERT_NE(TextureGetGxTex(stored, 1, &probe), nullptr);
    const EGxTexFormat zFormat = TextureObject(stored)->gxTexFormat;
    Close(stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        TextureGxCacheFlush();
        const EGxTexFormat format = c.ztxStorage ? zFormat : GxTex_Argb8888;
        // The old owner's texels, green in every level, uploaded and parked.
        HTEXTURE__* old = TextureCreate(64, 64, format, PIXEL_ARGB8888, Flags(GxTex_LinearMipNearest),
                                        const_cast<uint32_t*>(&kGreen), FlatLevels, "Old", 0);
        CGxTex* parked = TextureGetGxTex(old, 0, nullptr);
        ASSERT_NE(parked, nullptr);
        GxTexUpdate(parked, 0, 0, 63, 63, 1);
        ASSERT_EQ(StrayTexels(parked, 1, kGreen), 0u);
        Close(old);
        CStatus status;
        HTEXTURE__* t = c.take(&status);
        CGxTex* gx = TextureGetGxTex(t, 1, &status);
        ASSERT_EQ(gx, parked) << "the parked texture was to be taken";
        // Its first draw.
        GxRsSet(GxRs_Texture0, gx);
        const C2Vector uv[4] = {C2Vector(0, 0), C2Vector(1, 0), C2Vector(1, 1), C2Vector(0, 1)};
        DrawQuad(0, 0, 8, 8, 0xFFFFFFFFu, uv);
        GxRsSet(GxRs_Texture0, static_cast<CGxTex*>(nullptr));
        for (uint32_t level = 0; level < 7; ++level) {
            EXPECT_EQ(StrayTexels(gx, level, kFlatColour), 0u) << "level " << level;
        }
        Close(t);
    }
}
