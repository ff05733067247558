/*
 * Computes SHA-1 digests of data supplied in pieces of any size. A context goes through SHA1_Init,
 * any number of SHA1_Update calls and one SHA1_Final; Update gathers bytes into 64-byte blocks and
 * passes each to the transform held in s_transform. That pointer is shared by all contexts and
 * selects one of three interchangeable block routines according to the processor. All three take
 * and leave the five state words in the same form, so the choice does not affect the digest.
 */
#include "net/Sha1.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// n must be 1 to 31, since 0 would shift by 32, which is undefined.
inline uint32_t Rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t LoadBE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// Four schedule words at a time in the vector unit (plain vector types, so
// the same code serves every processor); the rounds stay scalar and read the
// words with their round constant already added.
using Sha1Lanes = uint32_t __attribute__((vector_size(16)));
using Sha1Index = int32_t __attribute__((vector_size(16)));

#if defined(__clang__)
// Indexes 0 to 3 take lanes of lo and 4 to 7 lanes of hi, so 2, 3, 4, 5 gives the last two of lo
// followed by the first two of hi.
#define SHA1_LANES_JOIN(lo, hi, a, b, c, d) __builtin_shufflevector(lo, hi, a, b, c, d)
#else
#define SHA1_LANES_JOIN(lo, hi, a, b, c, d) __builtin_shuffle(lo, hi, Sha1Index{a, b, c, d})
#endif

namespace {

inline Sha1Lanes LanesRol(Sha1Lanes v, int n) { return (v << n) | (v >> (32 - n)); }

inline Sha1Lanes LanesSplat(uint32_t k) { return Sha1Lanes{k, k, k, k}; }

}  // namespace

// The new value is left in e instead of moving all five variables along. SHA1_FIVE rotates the
// argument names to match, and after five rounds each name is back in its place.
#define SHA1_ROUND(a, b, c, d, e, f, i) \
    do {                                \
        e += Rol(a, 5) + (f) + wk[i];   \
        b = Rol(b, 30);                 \
    } while (0)
// Takes the bit of c where b is 1 and the bit of d where b is 0.
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
// Bitwise majority. The two terms never share a set bit, so + acts as OR here.
#define SHA1_F3(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))
#define SHA1_FIVE(f, i)                               \
    do {                                              \
        SHA1_ROUND(a, b, c, d, e, f(b, c, d), i);     \
        SHA1_ROUND(e, a, b, c, d, f(a, b, c), i + 1); \
        SHA1_ROUND(d, e, a, b, c, f(e, a, b), i + 2); \
        SHA1_ROUND(c, d, e, a, b, f(d, e, a), i + 3); \
        SHA1_ROUND(b, c, d, e, a, f(c, d, e), i + 4); \
    } while (0)

// FIPS 180-1 compression of one block. Plain code, compiled once for the
// base instruction set and once more for processors with three-operand
// vector and rotate instructions.
__attribute__((always_inline)) static inline void Sha1Compress(uint32_t state[5], const uint8_t block[64]) {
    Sha1Lanes w[20];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = block + 16 * i;
        w[i] = Sha1Lanes{LoadBE(p), LoadBE(p + 4), LoadBE(p + 8), LoadBE(p + 12)};
    }
    // Words 16..31: w[t] = rol1(w[t-3] ^ w[t-8] ^ w[t-14] ^ w[t-16]). The
    // last lane's w[t-3] is the first lane's result, added after. Words
    // 32..79 by the equivalent w[t] = rol2(w[t-6] ^ w[t-16] ^ w[t-28] ^ w[t-32]),
    // which reaches no word of its own group. Each group is made a few
    // rounds ahead of its use, so the vector work overlaps the rounds.
    const Sha1Lanes zero = {0, 0, 0, 0};
    uint32_t wk[80];
    // Makes words 4i to 4i+3 and stores them in wk with their constant added. It reads groups as
    // far back as i - 8, so calls must go in ascending order, and each must come before the rounds
    // that use its words.
    auto group = [&](int i) __attribute__((always_inline)) {
        if (i >= 8) {
            w[i] = LanesRol(SHA1_LANES_JOIN(w[i - 2], w[i - 1], 2, 3, 4, 5) ^ w[i - 4] ^ w[i - 7] ^ w[i - 8], 2);
        } else if (i >= 4) {
            Sha1Lanes x = SHA1_LANES_JOIN(w[i - 1], zero, 1, 2, 3, 4) ^ w[i - 2] ^
                          SHA1_LANES_JOIN(w[i - 4], w[i - 3], 2, 3, 4, 5) ^ w[i - 4];
            // Lane 3 still lacks rol1 of this group's first word. That word is rol1 of x's lane 0,
            // so rol2 of that lane is XORed into lane 3 alone.
            w[i] = LanesRol(x, 1) ^ LanesRol(SHA1_LANES_JOIN(zero, x, 0, 1, 2, 4), 2);
        }
        // Five groups make 20 rounds, the span of one constant.
        const uint32_t k = i < 5 ? 0x5A827999u : i < 10 ? 0x6ED9EBA1u : i < 15 ? 0x8F1BBCDCu : 0xCA62C1D6u;
        Sha1Lanes v = w[i] + LanesSplat(k);
        std::memcpy(wk + 4 * i, &v, sizeof v);
    };
    group(0);
    group(1);
    group(2);
    group(3);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    SHA1_FIVE(SHA1_F1, 0);
    // Rounds 5 to 9 need only groups 1 and 2, so group 4 is made early. Likewise groups 10 and 11
    // are ready before round 30, though first read at round 40.
    group(4);
    SHA1_FIVE(SHA1_F1, 5);
    group(5);
    SHA1_FIVE(SHA1_F1, 10);
    group(6);
    group(7);
    SHA1_FIVE(SHA1_F1, 15);
    group(8);
    SHA1_FIVE(SHA1_F2, 20);
    group(9);
    SHA1_FIVE(SHA1_F2, 25);
    group(10);
    group(11);
    SHA1_FIVE(SHA1_F2, 30);
    group(12);
    SHA1_FIVE(SHA1_F2, 35);
    group(13);
    SHA1_FIVE(SHA1_F3, 40);
    group(14);
    group(15);
    SHA1_FIVE(SHA1_F3, 45);
    group(16);
    SHA1_FIVE(SHA1_F3, 50);
    group(17);
    SHA1_FIVE(SHA1_F3, 55);
    group(18);
    group(19);
    SHA1_FIVE(SHA1_F2, 60);
    SHA1_FIVE(SHA1_F2, 65);
    SHA1_FIVE(SHA1_F2, 70);
    SHA1_FIVE(SHA1_F2, 75);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
#undef SHA1_FIVE
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_F3
#undef SHA1_ROUND
#undef SHA1_LANES_JOIN

static void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64]) { Sha1Compress(state, block); }

#if defined(__x86_64__)
// The shared body is always inlined, so it is compiled here with this function's instruction set;
// call it only after checking the processor.
__attribute__((target("avx2,bmi,bmi2"))) static void Sha1TransformAvx2(uint32_t state[5], const uint8_t block[64]) {
    Sha1Compress(state, block);
}
#endif

#if defined(__x86_64__)
// The same compression on the processor's SHA extensions: four rounds per
// instruction, the message schedule in the vector unit.
#define SHA1_NI_GROUP(g)                                                   \
    do {                                                                   \
        __m128i& cur = m[(g) % 4];                                         \
        if ((g) == 0) {                                                    \
            e0 = _mm_add_epi32(e0, cur);                                   \
        } else if ((g) % 2 == 0) {                                         \
            e0 = _mm_sha1nexte_epu32(e0, cur);                             \
        } else {                                                           \
            e1 = _mm_sha1nexte_epu32(e1, cur);                             \
        }                                                                  \
        if ((g) % 2 == 0) {                                                \
            e1 = abcd;                                                     \
        } else {                                                           \
            e0 = abcd;                                                     \
        }                                                                  \
        if ((g) >= 3 && (g) <= 18) {                                       \
            m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], cur);  \
        }                                                                  \
        abcd = _mm_sha1rnds4_epu32(abcd, (g) % 2 == 0 ? e0 : e1, (g) / 5); \
        if ((g) >= 1 && (g) <= 16) {                                       \
            m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], cur);  \
        }                                                                  \
        if ((g) >= 2 && (g) <= 17) {                                       \
            m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], cur);       \
        }                                                                  \
    } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) static void Sha1TransformNI(uint32_t state[5], const uint8_t block[64]) {
    // Reverses all 16 bytes, which puts each word in host order and the first word in the top
    // lane, where the SHA instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // e sits alone in the top lane. e0 and e1 then alternate: one feeds the current four rounds
    // while the other keeps the old abcd, from which the next e is derived.
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    __m128i e1;
    __m128i abcdSave = abcd, e0Save = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
        m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), mask);
    }
    // Group g runs rounds 4g to 4g+3, and g / 5 selects their function and constant. That selector
    // must be a compile-time constant, hence the written-out calls. m is a ring of four: group 3
    // finishes words 16 to 19 in m[0] for group 4.
    SHA1_NI_GROUP(0);
    SHA1_NI_GROUP(1);
    SHA1_NI_GROUP(2);
    SHA1_NI_GROUP(3);
    SHA1_NI_GROUP(4);
    SHA1_NI_GROUP(5);
    SHA1_NI_GROUP(6);
    SHA1_NI_GROUP(7);
    SHA1_NI_GROUP(8);
    SHA1_NI_GROUP(9);
    SHA1_NI_GROUP(10);
    SHA1_NI_GROUP(11);
    SHA1_NI_GROUP(12);
    SHA1_NI_GROUP(13);
    SHA1_NI_GROUP(14);
    SHA1_NI_GROUP(15);
    SHA1_NI_GROUP(16);
    SHA1_NI_GROUP(17);
    SHA1_NI_GROUP(18);
    SHA1_NI_GROUP(19);
    // e0 holds abcd from before the last four rounds; this rotates its top word by 30 to get the
    // final e and adds the saved one.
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
    // If a CPUID leaf is unavailable the call returns 0 and the flags stay false, so selection
    // moves on to the next routine.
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
    // Needed before __builtin_cpu_supports because this function runs during static
    // initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
        return Sha1TransformAvx2;
    }
#endif
    return Sha1TransformPortable;
}

// Null until this file's static initialisation has run, so hashing must start after that.
SHA1TRANSFORM s_transform = PickTransform();

}  // namespace

void SHA1_Transform(uint32_t state[5], const uint8_t block[64]) { s_transform(state, block); }

// Affects all contexts at once, even those partly through a message.
void SHA1_UsePortable(bool portable) { s_transform = portable ? Sha1TransformPortable : PickTransform(); }

void SHA1_Init(SHA1_CONTEXT* ctx) {
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xEFCDAB89u;
    ctx->state[2] = 0x98BADCFEu;
    ctx->state[3] = 0x10325476u;
    ctx->state[4] = 0xC3D2E1F0u;
    // The message length in bits, low word first; Update also derives the buffer's fill level from
    // it.
    ctx->count[0] = ctx->count[1] = 0;
}

void SHA1_Update(SHA1_CONTEXT* ctx, const void* bytes, uint32_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint32_t used = (ctx->count[0] >> 3) & 63;
    // The shift drops the top three bits of count, which are added to the high word below. For
    // 0x20000001 bytes the low word gains 8 and the high word 1. A sum smaller than the old value
    // signals a carry.
    uint32_t bitsLow = ctx->count[0] + (count << 3);
    if (bitsLow < ctx->count[0]) {
        ++ctx->count[1];
    }
    ctx->count[0] = bitsLow;
    ctx->count[1] += count >> 29;
    if (used) {
        // With 60 bytes held and 10 arriving, 4 complete the block and 6 are left for the buffer.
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
    // Whole blocks are hashed straight from the input without passing through the buffer.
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
    // The length is saved, high byte first, before padding, because Update counts the padding
    // bytes too.
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = uint8_t(ctx->count[1] >> (24 - 8 * i));
        length[4 + i] = uint8_t(ctx->count[0] >> (24 - 8 * i));
    }
    static const uint8_t pad[64] = {0x80};
    uint32_t used = (ctx->count[0] >> 3) & 63;
    // Leaves exactly 8 bytes in the last block for the length. With 3 bytes held it adds 53; with
    // 60 it adds 60 and runs into a second block. The result is 1 to 64, so pad is long enough.
    uint32_t padLen = used < 56 ? 56 - used : 120 - used;
    SHA1_Update(ctx, pad, padLen);
    SHA1_Update(ctx, length, 8);
    // Each state word is written high byte first. The context is left as it stands, so it needs
    // SHA1_Init before another message.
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
