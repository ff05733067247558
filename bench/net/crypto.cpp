// The login's arithmetic against OpenSSL on the same inputs: PowMod of a
// 256-bit exponent modulo a 256-bit number (one SRP6 public value) against
// BN_mod_exp, and SHA-1 of the logon's small inputs and of a 64 KiB block
// against OpenSSL's SHA-1.

#include <openssl/bn.h>
#include <openssl/sha.h>

#include <cstdint>
#include <vector>

#include "BenchRatio.h"
#include "net/QBig.h"
#include "net/Sha1.h"

namespace {

std::vector<uint8_t> Bytes(uint32_t seed, size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) {
        seed = seed * 1103515245u + 12345u;
        x = uint8_t(seed >> 16);
    }
    return b;
}

const std::vector<uint8_t> kMod = [] {
    auto m = Bytes(1, 32);
    m[31] |= 0x80;
    m[0] |= 1;
    return m;
}();
const std::vector<uint8_t> kBase = Bytes(2, 32);
const std::vector<uint8_t> kExp = [] {
    auto e = Bytes(3, 32);
    e[31] |= 0x80;
    return e;
}();

void OursPowMod(benchmark::State& state) {
    void* m = BigIntegerFromBytes(kMod.data(), 32);
    void* b = BigIntegerFromBytes(kBase.data(), 32);
    void* e = BigIntegerFromBytes(kExp.data(), 32);
    void* r = BigIntegerFromInt(0);
    for (auto _ : state) {
        BigIntegerModExp(r, b, e, m);
        benchmark::DoNotOptimize(r);
    }
    BigIntegerFree(m);
    BigIntegerFree(b);
    BigIntegerFree(e);
    BigIntegerFree(r);
}

void ReferencePowMod(benchmark::State& state) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* m = BN_lebin2bn(kMod.data(), 32, nullptr);
    BIGNUM* b = BN_lebin2bn(kBase.data(), 32, nullptr);
    BIGNUM* e = BN_lebin2bn(kExp.data(), 32, nullptr);
    BIGNUM* r = BN_new();
    for (auto _ : state) {
        BN_mod_exp(r, b, e, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_free(m);
    BN_free(b);
    BN_free(e);
    BN_free(r);
    BN_CTX_free(ctx);
}

// The logon hashes: names, a colon and a password, 20-byte digests, 32-byte values.
const std::vector<std::vector<uint8_t>> kSmall = [] {
    std::vector<std::vector<uint8_t>> v;
    for (size_t n : {6, 13, 20, 32, 40, 52, 64, 72, 104, 136}) {
        v.push_back(Bytes(uint32_t(n), n));
    }
    return v;
}();
const std::vector<uint8_t> kBlock = Bytes(9, 65536);

void OursSha1(benchmark::State& state) {
    uint8_t d[20];
    for (auto _ : state) {
        for (const auto& in : kSmall) {
            SHA1_Digest(in.data(), uint32_t(in.size()), d);
            benchmark::DoNotOptimize(d);
        }
        SHA1_Digest(kBlock.data(), uint32_t(kBlock.size()), d);
        benchmark::DoNotOptimize(d);
    }
}

void ReferenceSha1(benchmark::State& state) {
    uint8_t d[20];
    for (auto _ : state) {
        for (const auto& in : kSmall) {
            SHA1(in.data(), in.size(), d);
            benchmark::DoNotOptimize(d);
        }
        SHA1(kBlock.data(), kBlock.size(), d);
        benchmark::DoNotOptimize(d);
    }
}

}  // namespace

CLIENT_BENCH_PAIR("net/powmod", 4.0, OursPowMod, ReferencePowMod);
CLIENT_BENCH_PAIR_MEDIAN("net/sha1", 1.5, 5, OursSha1, ReferenceSha1);
