#ifndef NET_SRP6_H
#define NET_SRP6_H

// The client side of the SRP6 logon. From the upper-cased account name and
// password and the server's N, g, salt and B it computes the public value A,
// the 40-byte session key K and the proof M1, and then checks the server's
// proof M2 = H(A, M1, K). Every number travels as a little-endian byte
// string; A and the shared value are written as exactly 32 bytes.
//
// The private value a comes from getrandom() (the source can be replaced by
// a test); the password-equivalent hash and every secret intermediate are
// wiped once the proof is computed.

#include <cstdint>

#include "net/Sha1.h"

// Fills count random bytes; returns false when it cannot.
using SRP6RANDOMSOURCE = bool (*)(uint8_t* out, uint32_t count, void* param);

class SRP6_Client {
public:
    SRP6_Client();
    ~SRP6_Client();

    //                  interface
    int BeginAuthentication(const char* account, const char* password);
    // 0 on success, -1 for unusable N, g or salt, -2 for an unusable B, -3
    // when no random bytes could be had.
    int CalculateProof(const uint8_t* N, uint32_t nLen, const uint8_t* g, uint32_t gLen, const uint8_t* salt,
                       uint32_t saltLen, const uint8_t* B, uint32_t bLen);
    // 0 when M2 matches; -2 for a wrong length. Usable once per proof.
    int VerifyServerProof(const uint8_t* M2, uint32_t len);
    // Forgets every secret.
    void Wipe();

    const uint8_t* A() const { return m_A; }
    const uint8_t* K() const { return m_K; }
    const uint8_t* M1() const { return m_M1; }

    // The process-wide source of the private value (getrandom by default).
    static void SetRandomSource(SRP6RANDOMSOURCE source, void* param);

private:
    uint8_t m_A[32];
    uint8_t m_K[40];
    uint8_t m_M1[20];
    uint8_t m_accountHash[20];
    uint8_t m_credentialHash[20];
    SHA1_CONTEXT m_proofHash;
    bool m_proofReady;
};

// 40 bytes from the shared value: the even and odd bytes hashed apart and
// interleaved.
uint8_t* SHA1_InterleaveHash(uint8_t out[40], const uint8_t* input, uint32_t len);

#endif
