#ifndef NET_QBIG_H
#define NET_QBIG_H

// Unsigned big numbers for the SRP6 logon: made from and written to
// little-endian byte strings, added, subtracted, multiplied, reduced and
// raised to powers modulo a number. 32-bit digits, least significant first;
// schoolbook products and Knuth's long division. Numbers are never negative:
// a subtraction that would go below zero, and a division by zero, are
// programming errors and end the program.

#include <cstdint>

struct BigData;
using HBIG = BigData*;

//                      interface
void QBigNew(HBIG* out);
void QBigDel(HBIG num);
void QBigFromBinary(HBIG num, const uint8_t* bytes, uint32_t len);
void QBigFromUnsigned(HBIG num, uint32_t value);
// Copies min(size, length) bytes of the number (least significant first, no
// zero bytes above the top one) and stores that count when count is not null.
void QBigToBinaryBuffer(HBIG num, uint8_t* out, uint32_t size, uint32_t* count);
void QBigAdd(HBIG r, HBIG a, HBIG b);
void QBigSub(HBIG r, HBIG a, HBIG b);  // a >= b
void QBigMul(HBIG r, HBIG a, HBIG b);
void QBigMod(HBIG r, HBIG a, HBIG m);
void QBigPowMod(HBIG r, HBIG base, HBIG exp, HBIG m);
int QBigCompare(HBIG a, HBIG b);
void QBigBitLen(HBIG a, uint32_t* bits);

// The SRP6 code's view: numbers as untyped handles.
void* BigIntegerFromBytes(const uint8_t* bytes, int32_t len);
void* BigIntegerFromInt(uint32_t value);
void BigIntegerFree(void* num);
// Writes the number into size bytes, zero-filled above it; returns its byte count.
uint32_t BigIntegerToBytes(void* num, uint8_t* out, uint32_t size);
uint32_t BigIntegerBitLen(void* num);
int BigIntegerCmp(void* a, void* b);
int BigIntegerCmpInt(void* a, uint32_t value);
void BigIntegerAdd(void* r, void* a, void* b);
void BigIntegerAddInt(void* r, void* a, uint32_t value);
void BigIntegerSub(void* r, void* a, void* b);
void BigIntegerMul(void* r, void* a, void* b);
void BigIntegerMod(void* r, void* a, void* m);
void BigIntegerModExp(void* r, void* base, void* exp, void* m);

#endif
