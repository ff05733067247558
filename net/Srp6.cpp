/*
 * Logon runs in a fixed order over shared members. BeginAuthentication hashes the credentials,
 * CalculateProof combines those hashes with the server's numbers into A, K and M1, and
 * VerifyServerProof finishes a hash that CalculateProof left open. m_proofReady marks that this
 * hash holds its full input. Private randomness comes from one process-wide source shared by all
 * clients.
 */
#include "net/Srp6.h"

#include <cstring>
#include <string.h>
#include <sys/random.h>

#include "net/QBig.h"

namespace {

bool SystemRandom(uint8_t* out, uint32_t count, void*) {
    while (count) {
        // getrandom may return fewer bytes than asked for, so the loop goes on from where it
        // stopped. Zero or an error fails the whole fill.
        ssize_t n = getrandom(out, count, 0);
        if (n <= 0) {
            return false;
        }
        out += n;
        count -= uint32_t(n);
    }
    return true;
}

SRP6RANDOMSOURCE s_random = SystemRandom;
void* s_randomParam = nullptr;

void Hash(uint8_t out[20], const void* a, uint32_t aLen, const void* b = nullptr, uint32_t bLen = 0) {
    SHA1_CONTEXT ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, a, aLen);
    // A null b hashes a alone; otherwise the digest covers a and b joined.
    if (b) {
        SHA1_Update(&ctx, b, bLen);
    }
    SHA1_Final(out, &ctx);
}

// Frees the numbers it holds on every path.
struct Nums {
    // Add does no bounds check, so one Nums must take at most 16 numbers; CalculateProof adds 12.
    void* v[16] = {};
    int n = 0;
    void* Add(void* x) {
        v[n++] = x;
        return x;
    }
    ~Nums() {
        for (int i = 0; i < n; ++i) {
            BigIntegerFree(v[i]);
        }
    }
};

}  // namespace

void SRP6_Client::SetRandomSource(SRP6RANDOMSOURCE source, void* param) {
    // A null source restores getrandom and drops param with it.
    s_random = source ? source : SystemRandom;
    s_randomParam = source ? param : nullptr;
}

SRP6_Client::SRP6_Client() : m_proofReady(false) {
    std::memset(m_A, 0, sizeof m_A);
    std::memset(m_K, 0, sizeof m_K);
    std::memset(m_M1, 0, sizeof m_M1);
    std::memset(m_accountHash, 0, sizeof m_accountHash);
    std::memset(m_credentialHash, 0, sizeof m_credentialHash);
    SHA1_Init(&m_proofHash);
}

SRP6_Client::~SRP6_Client() { Wipe(); }

void SRP6_Client::Wipe() {
    // explicit_bzero is used because a plain memset just before the object dies could be optimised
    // away.
    explicit_bzero(m_K, sizeof m_K);
    explicit_bzero(m_credentialHash, sizeof m_credentialHash);
    explicit_bzero(&m_proofHash, sizeof m_proofHash);
    m_proofReady = false;
}

int SRP6_Client::BeginAuthentication(const char* account, const char* password) {
    if (!account || !password) {
        return -1;
    }
    SHA1_Init(&m_proofHash);
    m_proofReady = false;
    uint32_t accountLen = uint32_t(std::strlen(account));
    Hash(m_accountHash, account, accountLen);
    SHA1_CONTEXT ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, account, accountLen);
    SHA1_Update(&ctx, ":", 1);
    SHA1_Update(&ctx, password, uint32_t(std::strlen(password)));
    SHA1_Final(m_credentialHash, &ctx);
    explicit_bzero(&ctx, sizeof ctx);
    return 0;
}

int SRP6_Client::CalculateProof(const uint8_t* N, uint32_t nLen, const uint8_t* g, uint32_t gLen, const uint8_t* salt,
                                uint32_t saltLen, const uint8_t* B, uint32_t bLen) {
    if (!N || !g || !salt || !B || nLen < 1 || nLen > 32 || gLen < 1 || gLen > 32 || saltLen < 1 || saltLen > 32 ||
        bLen < 31 || bLen > 32) {
        return -1;
    }
    Nums nums;
    void* bn = nums.Add(BigIntegerFromBytes(N, int32_t(nLen)));
    uint32_t nBits = BigIntegerBitLen(bn);
    // N must fill all 256 bits, so nLen has to be 32 and the top bit set; a 255-bit N is refused.
    // Results mod N then fit the 32-byte buffers below.
    if (nBits < 256) {
        return -1;
    }
    void* bg = nums.Add(BigIntegerFromBytes(g, int32_t(gLen)));

    // x = H(salt, H(account:password)); v = g^x mod N.
    uint8_t xh[20];
    Hash(xh, salt, saltLen, m_credentialHash, sizeof m_credentialHash);
    void* x = nums.Add(BigIntegerFromBytes(xh, 20));
    explicit_bzero(xh, sizeof xh);
    void* v = nums.Add(BigIntegerFromInt(0));
    BigIntegerModExp(v, bg, x, bn);

    // t = H(N) xor H(g); the M1 hash starts with t, H(account) and the salt.
    uint8_t hn[20], hg[20], t[20];
    Hash(hn, N, nLen);
    Hash(hg, g, gLen);
    for (int i = 0; i < 20; ++i) {
        t[i] = hn[i] ^ hg[i];
    }
    SHA1_CONTEXT m1;
    SHA1_Init(&m1);
    SHA1_Update(&m1, t, 20);
    SHA1_Update(&m1, m_accountHash, 20);
    SHA1_Update(&m1, salt, saltLen);

    // a = 32 random bytes + the bit length of N; A = g^a mod N.
    uint8_t ab[32];
    if (!s_random(ab, sizeof ab, s_randomParam)) {
        explicit_bzero(&m1, sizeof m1);
        return -3;
    }
    void* a = nums.Add(BigIntegerFromBytes(ab, 32));
    explicit_bzero(ab, sizeof ab);
    // nBits can only be 256 here, so a is at least 256 even if the random bytes are all zero.
    BigIntegerAddInt(a, a, nBits);
    void* A = nums.Add(BigIntegerFromInt(0));
    BigIntegerModExp(A, bg, a, bn);
    BigIntegerToBytes(A, m_A, 32);

    // m1 stays open across the steps: it takes t, H(account), salt, A, B and finally K, and
    // changing that order changes M1.
    SHA1_Update(&m1, m_A, 32);
    SHA1_Update(&m1, B, bLen);
    SHA1_Init(&m_proofHash);
    SHA1_Update(&m_proofHash, m_A, 32);

    // u = H(A, B).
    uint8_t uh[20];
    Hash(uh, m_A, 32, B, bLen);
    void* u = nums.Add(BigIntegerFromBytes(uh, 20));

    void* bb = nums.Add(BigIntegerFromBytes(B, int32_t(bLen)));
    // B must lie between 1 and N - 1. By now m_A has already been overwritten, so -2 leaves a new
    // A behind.
    if (BigIntegerCmp(bb, bn) >= 0 || BigIntegerCmpInt(bb, 0) == 0) {
        explicit_bzero(&m1, sizeof m1);
        return -2;
    }

    // W = ((B + 3(N - v)) mod N)^(a + u x) mod N.
    void* base = nums.Add(BigIntegerFromInt(0));
    // Adding 3(N - v) equals subtracting 3v mod N but keeps the number positive, as v < N. With N
    // = 23, v = 20, B = 5: 3 * 3 + 5 = 14, and 5 - 60 = -55 is also 14 mod 23.
    BigIntegerSub(base, bn, v);
    void* three = nums.Add(BigIntegerFromInt(3));
    BigIntegerMul(base, base, three);
    BigIntegerAdd(base, base, bb);
    BigIntegerMod(base, base, bn);
    void* e = nums.Add(BigIntegerFromInt(0));
    BigIntegerMul(e, u, x);
    BigIntegerAdd(e, e, a);
    void* w = nums.Add(BigIntegerFromInt(0));
    BigIntegerModExp(w, base, e, bn);
    uint8_t wb[32];
    BigIntegerToBytes(w, wb, 32);
    SHA1_InterleaveHash(m_K, wb, 32);
    explicit_bzero(wb, sizeof wb);

    SHA1_Update(&m1, m_K, 40);
    SHA1_Final(m_M1, &m1);
    SHA1_Update(&m_proofHash, m_M1, 20);
    SHA1_Update(&m_proofHash, m_K, 40);
    // Set last, once the open hash has taken A, M1 and K.
    m_proofReady = true;
    // The password-equivalent is not needed again for this logon.
    explicit_bzero(m_credentialHash, sizeof m_credentialHash);
    // The numbers' digit blocks (x, a and the shared value among them) are
    // overwritten by the heap when Nums frees them.
    return 0;
}

// A wrong length returns before the hash is touched, so the proof can still be checked afterwards.
// A mismatch returns memcmp's value, which may have either sign; only zero versus nonzero is
// meaningful.
int SRP6_Client::VerifyServerProof(const uint8_t* M2, uint32_t len) {
    if (len != 20 || !M2) {
        return -2;
    }
    if (!m_proofReady) {
        return -1;
    }
    uint8_t expected[20];
    SHA1_Final(expected, &m_proofHash);
    // SHA1_Final uses up the context, so a second check needs a new CalculateProof and gets -1
    // until then.
    m_proofReady = false;
    return std::memcmp(expected, M2, 20);
}

// Zero bytes at the front are skipped, then one more byte if an odd number remains. For 32 bytes
// with one leading zero, 31 remain, one is dropped, and each half hashes 15. An all-zero input
// hashes two empty halves. len must not exceed 64, as e and f hold 32 bytes each.
uint8_t* SHA1_InterleaveHash(uint8_t out[40], const uint8_t* input, uint32_t len) {
    while (len && *input == 0) {
        ++input;
        --len;
    }
    if (len & 1) {
        ++input;
        --len;
    }
    uint32_t half = len / 2;
    uint8_t e[32], f[32];
    for (uint32_t i = 0; i < half && i < 32; ++i) {
        e[i] = input[2 * i];
        f[i] = input[2 * i + 1];
    }
    uint8_t gd[20], jd[20];
    Hash(gd, e, half);
    Hash(jd, f, half);
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = gd[i];
        out[2 * i + 1] = jd[i];
    }
    explicit_bzero(e, sizeof e);
    explicit_bzero(f, sizeof f);
    return out;
}
