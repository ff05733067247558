#include "net/Sha1.h"

#include <cstring>

namespace {

inline uint32_t Rol(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

inline uint32_t LoadBE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

void SHA1_Transform(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadBE(block + 4 * i);
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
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
