#include "net/Sha1.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

inline uint32_t Rol(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

inline uint32_t LoadBE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// FIPS 180-1 compression of one block, in portable code.
static void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadBE(block + 4 * i);
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
        uint32_t t = Rol(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
    for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
    for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
    for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#if defined(__x86_64__)
// The same compression on the processor's SHA extensions: four rounds per
// instruction, the message schedule in the vector unit.
#define SHA1_NI_GROUP(g)                                                           \
    do {                                                                           \
        __m128i& cur = m[(g) % 4];                                                 \
        if ((g) == 0) {                                                            \
            e0 = _mm_add_epi32(e0, cur);                                           \
        } else if ((g) % 2 == 0) {                                                 \
            e0 = _mm_sha1nexte_epu32(e0, cur);                                     \
        } else {                                                                   \
            e1 = _mm_sha1nexte_epu32(e1, cur);                                     \
        }                                                                          \
        if ((g) % 2 == 0) {                                                        \
            e1 = abcd;                                                             \
        } else {                                                                   \
            e0 = abcd;                                                             \
        }                                                                          \
        if ((g) >= 3 && (g) <= 18) {                                               \
            m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], cur);          \
        }                                                                          \
        abcd = _mm_sha1rnds4_epu32(abcd, (g) % 2 == 0 ? e0 : e1, (g) / 5);         \
        if ((g) >= 1 && (g) <= 16) {                                               \
            m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], cur);          \
        }                                                                          \
        if ((g) >= 2 && (g) <= 17) {                                               \
            m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], cur);               \
        }                                                                          \
    } while (0)

__attribute__((target("sha,sse4.1,ssse3")))
static void Sha1TransformNI(uint32_t state[5], const uint8_t block[64]) {
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    __m128i e1;
    __m128i abcdSave = abcd, e0Save = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
        m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), mask);
    }
    SHA1_NI_GROUP(0);  SHA1_NI_GROUP(1);  SHA1_NI_GROUP(2);  SHA1_NI_GROUP(3);
    SHA1_NI_GROUP(4);  SHA1_NI_GROUP(5);  SHA1_NI_GROUP(6);  SHA1_NI_GROUP(7);
    SHA1_NI_GROUP(8);  SHA1_NI_GROUP(9);  SHA1_NI_GROUP(10); SHA1_NI_GROUP(11);
    SHA1_NI_GROUP(12); SHA1_NI_GROUP(13); SHA1_NI_GROUP(14); SHA1_NI_GROUP(15);
    SHA1_NI_GROUP(16); SHA1_NI_GROUP(17); SHA1_NI_GROUP(18); SHA1_NI_GROUP(19);
    e0 = _mm_sha1nexte_epu32(e0, e0Save);
    abcd = _mm_add_epi32(abcd, abcdSave);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}
#undef SHA1_NI_GROUP
#endif

namespace {

using SHA1TRANSFORM = void (*)(uint32_t state[5], const uint8_t block[64]);

SHA1TRANSFORM PickTransform() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    bool ssse3 = false, sse41 = false, sha = false;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        ssse3 = (c >> 9) & 1;
        sse41 = (c >> 19) & 1;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        sha = (b >> 29) & 1;
    }
    if (ssse3 && sse41 && sha) {
        return Sha1TransformNI;
    }
#endif
    return Sha1TransformPortable;
}

SHA1TRANSFORM s_transform = PickTransform();

}  // namespace

void SHA1_Transform(uint32_t state[5], const uint8_t block[64]) {
    s_transform(state, block);
}

void SHA1_UsePortable(bool portable) {
    s_transform = portable ? Sha1TransformPortable : PickTransform();
}

void SHA1_Init(SHA1_CONTEXT* ctx) {
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    ctx->state[4] = 0xC3D2E1F0u;
    ctx->count[0] = ctx->count[1] = 0;
}

void SHA1_Update(SHA1_CONTEXT* ctx, const void* bytes, uint32_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint32_t used = (ctx->count[0] >> 3) & 63;
    uint32_t bitsLow = ctx->count[0] + (count << 3);
    if (bitsLow < ctx->count[0]) {
        ++ctx->count[1];
    }
    ctx->count[0] = bitsLow;
    ctx->count[1] += count >> 29;
    if (used) {
        uint32_t take = 64 - used;
        if (count < take) {
            std::memcpy(ctx->buffer + used, in, count);
            return;
        }
        std::memcpy(ctx->buffer + used, in, take);
        SHA1_Transform(ctx->state, ctx->buffer);
        in += take;
        count -= take;
    }
    while (count >= 64) {
        SHA1_Transform(ctx->state, in);
        in += 64;
        count -= 64;
    }
    if (count) {
        std::memcpy(ctx->buffer, in, count);
    }
}

void SHA1_Final(uint8_t digest[20], SHA1_CONTEXT* ctx) {
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = uint8_t(ctx->count[1] >> (24 - 8 * i));
        length[4 + i] = uint8_t(ctx->count[0] >> (24 - 8 * i));
    }
    static const uint8_t pad[64] = {0x80};
    uint32_t used = (ctx->count[0] >> 3) & 63;
    uint32_t padLen = used < 56 ? 56 - used : 120 - used;
    SHA1_Update(ctx, pad, padLen);
    SHA1_Update(ctx, length, 8);
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = uint8_t(ctx->state[i] >> 24);
        digest[4 * i + 1] = uint8_t(ctx->state[i] >> 16);
        digest[4 * i + 2] = uint8_t(ctx->state[i] >> 8);
        digest[4 * i + 3] = uint8_t(ctx->state[i]);
    }
}

void SHA1_Digest(const void* bytes, uint32_t count, uint8_t digest[20]) {
    SHA1_CONTEXT ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, bytes, count);
    SHA1_Final(digest, &ctx);
}
