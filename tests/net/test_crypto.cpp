// SHA-1 and the big numbers against OpenSSL on random inputs, and the SRP6
// client's parameter checks and key derivation.

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/QBig.h"
#include "net/Sha1.h"
#include "net/Srp6.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the low 8 bits of each draw. The tests seed the engine with constants, so a failing input
// comes back on the next run.
Bytes Random(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) {
        x = uint8_t(rng());
    }
    return b;
}

// The lengths sit on both sides of the padding limits. SHA-1 adds at least 9 bytes, a marker and a
// 64-bit length, so 55 bytes still fit one 64-byte block while 56 need a second; 119 and 120 do
// the same one block later.
TEST(Sha1, MatchesOpenSslOnRandomInputsAndSplits) {
    std::mt19937 rng(7);
    for (bool portable : {false, true}) {
        for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 4097u}) {
            Bytes in = Random(rng, len);
            uint8_t want[20], got[20];
            SHA1(in.data(), in.size(), want);
            SHA1_CONTEXT ctx;
            SHA1_Init(&ctx);
            // An empty input takes split 0, since a remainder by 0 is undefined. Otherwise the
            // split is below len, so the second update gets at least one byte while the first may
            // get none.
            size_t split = len ? rng() % len : 0;
            SHA1_Update(&ctx, in.data(), uint32_t(split));
            SHA1_Update(&ctx, in.data() + split, uint32_t(len - split));
            SHA1_Final(got, &ctx);
            // The switch takes no context, so it holds for whatever is hashed next. It is set back
            // to false below, before the next round makes its split hash.
            SHA1_UsePortable(portable);
            SHA1_CONTEXT again;
            SHA1_Init(&again);
            SHA1_Update(&again, in.data(), uint32_t(len));
            uint8_t other[20];
            SHA1_Final(other, &again);
            SHA1_UsePortable(false);
            EXPECT_EQ(Bytes(got, got + 20), Bytes(want, want + 20)) << len;
            EXPECT_EQ(Bytes(other, other + 20), Bytes(want, want + 20)) << len << portable;
        }
    }
}

// Owns one big-number handle until the end of its scope. The bytes go in least significant first,
// and an empty vector gives zero, which is how the result numbers start.
struct Num {
    HBIG h = nullptr;
    explicit Num(const Bytes& le) {
        QBigNew(&h);
        QBigFromBinary(h, le.data(), uint32_t(le.size()));
    }
    ~Num() { QBigDel(h); }
    // Gives the shortest little-endian form, so zero comes back as an empty vector, just as from
    // BnLe. The 256 bytes are ample: the longest result asked for is a product of 64 and 40 bytes,
    // at most 104.
    Bytes Le() const {
        uint8_t out[256];
        uint32_t n = 0;
        QBigToBinaryBuffer(h, out, sizeof out, &n);
        // Zero digits left at the top give zero bytes; compare values.
        while (n && out[n - 1] == 0) {
            --n;
        }
        return Bytes(out, out + n);
    }
};

// BN_num_bytes leaves out leading zeros and is 0 for zero, so the outcome can be compared byte for
// byte with Num::Le.
Bytes BnLe(const BIGNUM* b) {
    Bytes out(size_t(BN_num_bytes(b)));
    BN_bn2lebinpad(b, out.data(), int(out.size()));
    return out;
}

// One result handle r serves all the operations of a round, so each must replace whatever length
// and value the one before it left there.
TEST(QBig, ArithmeticMatchesOpenSsl) {
    std::mt19937 rng(11);
    BN_CTX* ctx = BN_CTX_new();
    for (int round = 0; round < 300; ++round) {
        Bytes ab = Random(rng, 1 + rng() % 64), bb = Random(rng, 1 + rng() % 40);
        Bytes mb = Random(rng, 1 + rng() % 33);
        // The last byte is the most significant, so a modulus of two bytes or more may still be
        // even. Both odd and even moduli therefore reach QBigMod and QBigPowMod.
        mb.back() |= 1;  // never zero
        Num a(ab), b(bb), m(mb), r(Bytes{});
        BIGNUM* A = BN_lebin2bn(ab.data(), int(ab.size()), nullptr);
        BIGNUM* B = BN_lebin2bn(bb.data(), int(bb.size()), nullptr);
        BIGNUM* M = BN_lebin2bn(mb.data(), int(mb.size()), nullptr);
        BIGNUM* R = BN_new();

        QBigAdd(r.h, a.h, b.h);
        BN_add(R, A, B);
        EXPECT_EQ(r.Le(), BnLe(R));
        QBigMul(r.h, a.h, b.h);
        BN_mul(R, A, B, ctx);
        EXPECT_EQ(r.Le(), BnLe(R));
        QBigMod(r.h, a.h, m.h);
        BN_mod(R, A, M, ctx);
        EXPECT_EQ(r.Le(), BnLe(R));
        // With A below B OpenSSL would give a negative number, and BnLe writes only the magnitude,
        // so the two sides could not be compared.
        if (BN_cmp(A, B) >= 0) {
            QBigSub(r.h, a.h, b.h);
            BN_sub(R, A, B);
            EXPECT_EQ(r.Le(), BnLe(R));
        }
        Bytes eb = Random(rng, 1 + rng() % 32);
        Num e(eb);
        BIGNUM* E = BN_lebin2bn(eb.data(), int(eb.size()), nullptr);
        QBigPowMod(r.h, a.h, e.h, m.h);
        BN_mod_exp(R, A, E, M, ctx);
        EXPECT_EQ(r.Le(), BnLe(R)) << round;
        int cmp = QBigCompare(a.h, b.h);
        // Only the sign of BN_cmp is used, while QBigCompare has to return exactly -1, 0 or 1.
        EXPECT_EQ(cmp, BN_cmp(A, B) < 0 ? -1 : BN_cmp(A, B) > 0 ? 1 : 0);
        uint32_t bits = 0;
        QBigBitLen(a.h, &bits);
        EXPECT_EQ(int(bits), BN_num_bits(A));
        BN_free(A);
        BN_free(B);
        BN_free(M);
        BN_free(R);
        BN_free(E);
    }
    BN_CTX_free(ctx);
}

TEST(QBig, EdgeCases) {
    Num three(Bytes{1, 2, 3});
    EXPECT_EQ(three.Le(), (Bytes{1, 2, 3}));
    Num zero(Bytes{0, 0, 0, 0});
    // Starts at a wrong value, so the 0 expected below must have been written by QBigBitLen.
    uint32_t bits = 7;
    QBigBitLen(zero.h, &bits);
    EXPECT_EQ(bits, 0u);
    EXPECT_TRUE(zero.Le().empty());
    uint8_t out[32];
    // The fill shows that all 32 bytes are cleared, even though the returned length of zero is 0.
    std::memset(out, 0x77, sizeof out);
    EXPECT_EQ(BigIntegerToBytes(zero.h, out, 32), 0u);
    EXPECT_EQ(Bytes(out, out + 32), Bytes(32, 0));
    // Zero bytes at the top must not count: eight bytes and three bytes both hold 0x030201.
    Num padded(Bytes{1, 2, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(QBigCompare(padded.h, three.h), 0);
    // Exponent 0 gives 1; exponent 1 reduces a base larger than the modulus.
    Num m(Bytes{7}), e0(Bytes{}), e1(Bytes{1}), big(Bytes{100}), r(Bytes{});
    QBigPowMod(r.h, big.h, e0.h, m.h);
    EXPECT_EQ(r.Le(), Bytes{1});
    // 100 is 14 * 7 + 2, so the remainder is 2.
    QBigPowMod(r.h, big.h, e1.h, m.h);
    EXPECT_EQ(r.Le(), Bytes{2});
    // A divisor whose top digit is all ones; the remainder may be the dividend.
    Bytes db = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes ab = {9, 8, 7, 6, 5, 4, 3, 2, 0xFE, 0xFF, 0xFF, 0xFF, 0x12};
    Num d(db), a(ab);
    // Dividend and result are the same handle. The vector ab still holds the old value, from which
    // OpenSSL works out the expected remainder.
    QBigMod(a.h, a.h, d.h);
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* A = BN_lebin2bn(ab.data(), int(ab.size()), nullptr);
    BIGNUM* D = BN_lebin2bn(db.data(), int(db.size()), nullptr);
    BN_mod(A, A, D, ctx);
    EXPECT_EQ(a.Le(), BnLe(A));
    BN_free(A);
    BN_free(D);
    BN_CTX_free(ctx);
    Num self(Bytes{5, 6, 7, 8, 9});
    // Both operands and the result share one handle here, and the difference must have a bit
    // length of 0.
    QBigSub(self.h, self.h, self.h);
    QBigBitLen(self.h, &bits);
    EXPECT_EQ(bits, 0u);
}

// Stands in for the random source with 1, 2, 3 and so on. It keeps no state between calls, so each
// client draws the same bytes and a test can work out the same private number.
bool Counting(uint8_t* out, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = uint8_t(i + 1);
    }
    return true;
}

// The table separates two refusals: -1 for an N or B of the wrong size or an N without its top
// bit, and -2 for a B that is zero modulo N, which both 0 and N itself are.
TEST(Srp6, ParameterChecksAndCaseOfThePassword) {
    SRP6_Client::SetRandomSource(Counting, nullptr);
    Bytes N(32, 0xF1), g = {7}, salt(32, 3), B(32, 0x10);
    struct Case {
        Bytes n;
        Bytes b;
        int want;
    };
    Bytes lowTop = N;
    // Byte 31 is the most significant; 0x7F clears its high bit and leaves a modulus of 255 bits
    // in 32 bytes.
    lowTop[31] = 0x7F;
    const Case cases[] = {
        {N, B, 0}, {Bytes(31, 0xF1), B, -1}, {lowTop, B, -1}, {N, N, -2}, {N, Bytes(32, 0), -2}, {N, Bytes(30, 1), -1},
    };
    for (const Case& c : cases) {
        // A new client for each case, so nothing from a refused call reaches the next.
        SRP6_Client srp;
        srp.BeginAuthentication("PLAYER", "SECRET");
        EXPECT_EQ(srp.CalculateProof(c.n.data(), uint32_t(c.n.size()), g.data(), 1, salt.data(), 32, c.b.data(),
                                     uint32_t(c.b.size())),
                  c.want);
    }
    // The same upper-cased password gives the same K and M1.
    SRP6_Client one, two;
    one.BeginAuthentication("PLAYER", "SECRET");
    two.BeginAuthentication("PLAYER", "SECRET");
    // K and M1 depend on the private number too. They can agree only because Counting hands both
    // clients the same bytes.
    ASSERT_EQ(one.CalculateProof(N.data(), 32, g.data(), 1, salt.data(), 32, B.data(), 32), 0);
    ASSERT_EQ(two.CalculateProof(N.data(), 32, g.data(), 1, salt.data(), 32, B.data(), 32), 0);
    EXPECT_EQ(Bytes(one.K(), one.K() + 40), Bytes(two.K(), two.K() + 40));
    EXPECT_EQ(Bytes(one.M1(), one.M1() + 20), Bytes(two.M1(), two.M1() + 20));
    uint8_t m2[19] = {};
    EXPECT_EQ(one.VerifyServerProof(m2, 19), -2);
    // The source is set for the class, not for one client, so it would otherwise stay in force for
    // later tests.
    SRP6_Client::SetRandomSource(nullptr, nullptr);
}

TEST(Srp6, InterleaveSkipsLeadingZerosAndAnOddByte) {
    Bytes w(32);
    for (int i = 0; i < 32; ++i) {
        // The values run from 1 to 218 with no wrap and no zero, so the byte cleared below is the
        // only zero in the input.
        w[i] = uint8_t(i * 7 + 1);
    }
    w[0] = 0;  // 31 bytes left: one more is skipped, 15 in each half
    Bytes e, f;
    for (int i = 2; i < 32; i += 2) {
        e.push_back(w[i]);
        f.push_back(w[i + 1]);
    }
    uint8_t ge[20], jf[20], out[40];
    SHA1(e.data(), e.size(), ge);
    SHA1(f.data(), f.size(), jf);
    SHA1_InterleaveHash(out, w.data(), 32);
    for (int i = 0; i < 20; ++i) {
        // The digests alternate byte by byte: out[0] is ge[0], out[1] is jf[0], and out[39] is
        // jf[19].
        EXPECT_EQ(out[2 * i], ge[i]);
        EXPECT_EQ(out[2 * i + 1], jf[i]);
    }
}

// The whole client side worked out again with OpenSSL from the same inputs
// and the same random bytes: A, K, M1 and the M2 the server must send.
TEST(Srp6, ValuesFollowTheExchangeStepByStep) {
    SRP6_Client::SetRandomSource(Counting, nullptr);
    Bytes N(32, 0xF1), g = {7}, salt(32), B(32);
    for (int i = 0; i < 32; ++i) {
        salt[i] = uint8_t(i * 3 + 5);
        // Runs from 0x90 down to 0x71. The top byte 0x71 is below N's 0xF1, so B is nonzero and
        // less than N, and bytes taken in reverse order would change the results.
        B[i] = uint8_t(0x90 - i);
    }
    SRP6_Client srp;
    ASSERT_EQ(srp.BeginAuthentication("PLAYER", "SECRET"), 0);
    ASSERT_EQ(srp.CalculateProof(N.data(), 32, g.data(), 1, salt.data(), 32, B.data(), 32), 0);

    // Hashes the parts as one joined string, so the order in each list below is part of what is
    // tested.
    auto sha = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        Bytes out(20);
        SHA1(all.data(), all.size(), out.data());
        return out;
    };
    auto num = [](const Bytes& le) { return BN_lebin2bn(le.data(), int(le.size()), nullptr); };
    // Pads to 32 bytes, because A and w are hashed at full width, zero bytes at the top included.
    auto le32 = [](const BIGNUM* n) {
        Bytes out(32);
        BN_bn2lebinpad(n, out.data(), 32);
        return out;
    };
    auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* bn = num(N);
    BIGNUM* bg = num(g);
    BIGNUM* bb = num(B);
    // The inner digest of name and password follows the salt, and the outer digest is read as a
    // little-endian number, as u is below.
    BIGNUM* x = num(sha({salt, sha({text("PLAYER:SECRET")})}));
    BIGNUM* v = BN_new();
    BN_mod_exp(v, bg, x, bn, ctx);
    Bytes ab(32);
    Counting(ab.data(), 32, nullptr);
    BIGNUM* a = num(ab);
    // Adding 256 raises the second byte by one: 1, 2, 3 becomes 1, 3, 3.
    BN_add_word(a, 256);  // plus the bit length of N
    BIGNUM* A = BN_new();
    BN_mod_exp(A, bg, a, bn, ctx);
    Bytes aBytes = le32(A);
    EXPECT_EQ(Bytes(srp.A(), srp.A() + 32), aBytes);
    BIGNUM* u = num(sha({aBytes, B}));
    BIGNUM* base = BN_new();
    // Computes B - 3v modulo N without going negative: v is below N, so N - v is positive, and
    // three times that plus B is then reduced.
    BN_sub(base, bn, v);
    BN_mul_word(base, 3);
    BN_add(base, base, bb);
    BN_mod(base, base, bn, ctx);
    BIGNUM* e = BN_new();
    // The exponent a + u * x is used whole, with no reduction.
    BN_mul(e, u, x, ctx);
    BN_add(e, e, a);
    BIGNUM* w = BN_new();
    BN_mod_exp(w, base, e, bn, ctx);
    Bytes wb = le32(w);
    size_t start = 0;
    // Works out the interleaving rule separately from SHA1_InterleaveHash: skip the low zero
    // bytes, then one more if an odd number is left, so that the rest falls into pairs.
    while (start < wb.size() && wb[start] == 0) {
        ++start;
    }
    if ((wb.size() - start) % 2) {
        ++start;
    }
    Bytes even, odd;
    for (size_t i = start; i + 1 < wb.size(); i += 2) {
        even.push_back(wb[i]);
        odd.push_back(wb[i + 1]);
    }
    Bytes ge = sha({even}), jo = sha({odd}), K(40);
    for (int i = 0; i < 20; ++i) {
        K[2 * i] = ge[i];
        K[2 * i + 1] = jo[i];
    }
    EXPECT_EQ(Bytes(srp.K(), srp.K() + 40), K);
    Bytes hn = sha({N}), hg = sha({g}), t(20);
    for (int i = 0; i < 20; ++i) {
        t[i] = hn[i] ^ hg[i];
    }
    // The name is hashed alone here, without the password, and t is the XOR of the digests of N
    // and g.
    Bytes m1 = sha({t, sha({text("PLAYER")}), salt, aBytes, B, K});
    EXPECT_EQ(Bytes(srp.M1(), srp.M1() + 20), m1);
    // Built from the m1 worked out here, so a return of 0 shows that the client expects the same
    // A, M1 and K.
    Bytes m2 = sha({aBytes, m1, K});
    EXPECT_EQ(srp.VerifyServerProof(m2.data(), 20), 0);
    for (BIGNUM* n : {bn, bg, bb, x, v, a, A, u, base, e, w}) {
        BN_free(n);
    }
    BN_CTX_free(ctx);
    SRP6_Client::SetRandomSource(nullptr, nullptr);
}

}  // namespace
