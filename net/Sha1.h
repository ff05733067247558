#ifndef NET_SHA1_H
#define NET_SHA1_H

// SHA-1 as published in FIPS 180-1: the login proofs, the reconnect proof and
// the world server's authentication digest.

#include <cstdint>

struct SHA1_CONTEXT {
    uint32_t state[5];
    uint32_t count[2];  // message length in bits, low word first
    uint8_t buffer[64];
};

//                      interface
void SHA1_Init(SHA1_CONTEXT* ctx);
void SHA1_Update(SHA1_CONTEXT* ctx, const void* bytes, uint32_t count);
void SHA1_Final(uint8_t digest[20], SHA1_CONTEXT* ctx);
void SHA1_Transform(uint32_t state[5], const uint8_t block[64]);
// The compression runs on the processor's SHA extensions when it has them;
// true forces the portable code (tests compare both).
void SHA1_UsePortable(bool portable);
// One-shot digest.
void SHA1_Digest(const void* bytes, uint32_t count, uint8_t digest[20]);

#endif
