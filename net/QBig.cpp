/*
 * Does unsigned arithmetic on growable arrays of 32-bit digits, ending in modular powers. The QBig
 * functions unwrap handles and pass their digit arrays to the internal routines, and the
 * BigInteger functions wrap the same calls behind untyped pointers. Products and powers are built
 * in separate storage and swapped into the result, so a result handle may also be an operand.
 * Reductions borrow work space from the result's handle, so two threads must not compute into one
 * handle at once.
 */
#include "net/QBig.h"

#include <cstring>

#include "base/Quarn.h"

// One number (a flat digit block: the arithmetic indexes digits directly on
// its hot paths): digits least significant first. Top zero digits may remain;
// every reader treats missing and zero digits alike.
struct QBigNum {
    // Owned by this number and freed by its destructor. A plain struct copy would give two owners
    // to one block, so numbers are passed on with Copy or Swap.
    uint32_t* d = nullptr;
    uint32_t n = 0;
    uint32_t cap = 0;

    ~QBigNum() {
        if (d) {
            QMemFree(d, "QBig", 0, 0);
        }
    }
    // Capacity doubles from 8, so asking for 9 digits allocates 16. Existing digits survive, but
    // new ones hold no defined value: whoever raises the count must fill them.
    void Reserve(uint32_t count) {
        if (count > cap) {
            uint32_t grown = cap ? cap : 8;
            while (grown < count) {
                grown *= 2;
            }
            d = static_cast<uint32_t*>(d ? QMemReAlloc(d, grown * 4, "QBig", 0, 0)
                                         : QMemAlloc(grown * 4, "QBig", 0, 0));
            cap = grown;
        }
    }
    void SetCount(uint32_t count) {
        Reserve(count);
        n = count;
    }
    void Trim() {
        while (n && d[n - 1] == 0) {
            --n;
        }
    }
    uint32_t At(uint32_t i) const { return i < n ? d[i] : 0; }
    void Copy(const QBigNum& a) {
        if (&a == this) {
            return;
        }
        SetCount(a.n);
        if (a.n) {
            std::memcpy(d, a.d, a.n * 4);
        }
    }
    void Swap(QBigNum& o) {
        uint32_t* td = d;
        d = o.d;
        o.d = td;
        uint32_t tn = n;
        n = o.n;
        o.n = tn;
        uint32_t tc = cap;
        cap = o.cap;
        o.cap = tc;
    }
};

struct BigData {
    QBigNum num;
    // Work space that keeps its capacity between calls, so repeated reductions seldom allocate.
    // Mod uses entries 3 and 4 for the shifted operands and 5 for the remainder.
    QBigNum scratch[6];
    uint8_t* bytes = nullptr;
    uint32_t byteCap = 0;
};

namespace {

uint32_t Significant(const QBigNum& a) {
    uint32_t n = a.n;
    while (n && a.d[n - 1] == 0) {
        --n;
    }
    return n;
}

// Walks down from the longer operand's top digit and reads missing digits as zero, so {5} and {5,
// 0} compare equal.
int Compare(const QBigNum& a, const QBigNum& b) {
    uint32_t n = a.n > b.n ? a.n : b.n;
    for (uint32_t i = n; i-- > 0;) {
        uint32_t x = a.At(i), y = b.At(i);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// r may be a or b: each digit is read before it is overwritten, and r.n changes only after the
// loop, so At still sees the operand's old length. 0xFFFFFFFF + 1 gives digit 0 with carry 1,
// stored as {0, 1}.
void Add(QBigNum& r, const QBigNum& a, const QBigNum& b) {
    uint32_t n = a.n > b.n ? a.n : b.n;
    r.Reserve(n + 1);
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t s = uint64_t(a.At(i)) + b.At(i) + carry;
        r.d[i] = uint32_t(s);
        carry = s >> 32;
    }
    r.n = n;
    if (carry) {
        r.d[r.n++] = uint32_t(carry);
    }
}

void Sub(QBigNum& r, const QBigNum& a, const QBigNum& b) {
    uint32_t n = a.n > b.n ? a.n : b.n;
    r.Reserve(n);
    uint64_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // A digit that goes below zero wraps in 64 bits, which sets bit 32 and so yields the
        // borrow. For {0, 1} - {1}, digit 0 becomes 0xFFFFFFFF with borrow 1, and digit 1 becomes
        // 0 and stays as a top zero.
        uint64_t s = uint64_t(a.At(i)) - b.At(i) - borrow;
        r.d[i] = uint32_t(s);
        borrow = (s >> 32) & 1;
    }
    r.n = n;
    // A borrow left after the top digit means a was smaller than b.
    if (borrow) {
        QErrDisplayError(QERR_ASSERTION, "QBig", __LINE__, "!borrow", false, 1);
    }
}

// r = a * b into r, which must be neither operand.
void MulInto(QBigNum& r, const QBigNum& a, const QBigNum& b) {
    uint32_t an = Significant(a), bn = Significant(b);
    r.SetCount(an + bn);
    if (an + bn) {
        std::memset(r.d, 0, (an + bn) * 4);
    }
    for (uint32_t i = 0; i < an; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a.d[i];
        for (uint32_t j = 0; j < bn; ++j) {
            // This cannot overflow: (2^32-1)^2 plus two values of at most 2^32-1 is at most
            // 2^64-1.
            uint64_t t = ai * b.d[j] + r.d[i + j] + carry;
            r.d[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        // No earlier row reached this digit, so the carry is assigned, not added.
        r.d[i + bn] = uint32_t(carry);
    }
}

// r = a * a, each cross product formed once and doubled; r is not a.
void SquareInto(QBigNum& r, const QBigNum& a) {
    uint32_t an = Significant(a);
    r.SetCount(2 * an);
    if (!an) {
        return;
    }
    std::memset(r.d, 0, 2 * an * 4);
    for (uint32_t i = 0; i < an; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a.d[i];
        for (uint32_t j = i + 1; j < an; ++j) {
            uint64_t t = ai * a.d[j] + r.d[i + j] + carry;
            r.d[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        r.d[i + an] = uint32_t(carry);
    }
    // The cross products are doubled by a one-bit shift, then the squares go onto the even digits.
    // For {3, 2} the cross product 6 becomes 12, and adding 9 and 4 gives {9, 12, 4, 0}.
    uint32_t top = 0;
    for (uint32_t i = 0; i < 2 * an; ++i) {
        uint32_t v = r.d[i];
        r.d[i] = (v << 1) | top;
        top = v >> 31;
    }
    uint64_t carry = 0;
    for (uint32_t i = 0; i < an; ++i) {
        uint64_t sq = uint64_t(a.d[i]) * a.d[i];
        uint64_t lo = uint64_t(r.d[2 * i]) + uint32_t(sq) + carry;
        r.d[2 * i] = uint32_t(lo);
        uint64_t hi = uint64_t(r.d[2 * i + 1]) + (sq >> 32) + (lo >> 32);
        r.d[2 * i + 1] = uint32_t(hi);
        carry = hi >> 32;
    }
}

// q = a / d, r = a mod d (Knuth's algorithm D); q and r are neither operand.
void DivInto(QBigNum* q, QBigNum& r, const QBigNum& a, const QBigNum& dv, QBigNum& u, QBigNum& v) {
    uint32_t n = Significant(dv);
    uint32_t m = Significant(a);
    if (n == 0) {
        QErrDisplayError(QERR_ASSERTION, "QBig", __LINE__, "divisor != 0", false, 1);
        return;
    }
    if (m < n) {
        r.Copy(a);
        r.n = m;
        if (q) {
            q->n = 0;
        }
        return;
    }
    if (n == 1) {
        uint64_t d = dv.d[0];
        uint64_t rem = 0;
        if (q) {
            q->SetCount(m);
        }
        // Short division from the top digit, carrying the remainder down. {0, 1} / 3 first gives
        // digit 0 with remainder 1, then 2^32 / 3 = 1431655765 with remainder 1.
        for (uint32_t i = m; i-- > 0;) {
            uint64_t cur = (rem << 32) | a.d[i];
            if (q) {
                q->d[i] = uint32_t(cur / d);
            }
            rem = cur % d;
        }
        if (q) {
            q->Trim();
        }
        r.SetCount(1);
        r.d[0] = uint32_t(rem);
        r.Trim();
        return;
    }
    // Both operands are shifted left until the divisor's top bit is set, which keeps each quotient
    // estimate at most 2 too large. The tests on s avoid a shift by 32, which is undefined.
    int s = __builtin_clz(dv.d[n - 1]);
    v.SetCount(n);
    u.SetCount(m + 1);
    for (uint32_t i = n - 1; i > 0; --i) {
        v.d[i] = s ? (dv.d[i] << s) | (dv.d[i - 1] >> (32 - s)) : dv.d[i];
    }
    v.d[0] = dv.d[0] << s;
    u.d[m] = s ? a.d[m - 1] >> (32 - s) : 0;
    for (uint32_t i = m - 1; i > 0; --i) {
        u.d[i] = s ? (a.d[i] << s) | (a.d[i - 1] >> (32 - s)) : a.d[i];
    }
    u.d[0] = a.d[0] << s;
    if (q) {
        q->SetCount(m - n + 1);
    }
    const uint64_t b = uint64_t(1) << 32;
    for (uint32_t j = m - n + 1; j-- > 0;) {
        uint64_t num = (uint64_t(u.d[j + n]) << 32) | u.d[j + n - 1];
        uint64_t qhat = num / v.d[n - 1];
        uint64_t rhat = num % v.d[n - 1];
        // Corrects the estimate with the divisor's second digit. Testing qhat >= b first keeps the
        // product within 64 bits, and leaving once rhat reaches b keeps rhat << 32 from losing
        // bits.
        while (qhat >= b || qhat * v.d[n - 2] > ((rhat << 32) | u.d[j + n - 2])) {
            --qhat;
            rhat += v.d[n - 1];
            if (rhat >= b) {
                break;
            }
        }
        int64_t borrow = 0;
        uint64_t carry = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t p = qhat * v.d[i] + carry;
            carry = p >> 32;
            int64_t t = int64_t(u.d[i + j]) - int64_t(uint32_t(p)) - borrow;
            u.d[i + j] = uint32_t(t);
            borrow = t < 0 ? 1 : 0;
        }
        int64_t t = int64_t(u.d[j + n]) - int64_t(carry) - borrow;
        u.d[j + n] = uint32_t(t);
        // The estimate was still one too large, so one divisor is added back. The carry out of the
        // top digit cancels the earlier borrow and is dropped.
        if (t < 0) {
            --qhat;
            uint64_t c = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t sum = uint64_t(u.d[i + j]) + v.d[i] + c;
                u.d[i + j] = uint32_t(sum);
                c = sum >> 32;
            }
            u.d[j + n] = uint32_t(uint64_t(u.d[j + n]) + c);
        }
        if (q) {
            q->d[j] = uint32_t(qhat);
        }
    }
    if (q) {
        q->Trim();
    }
    // The remainder is still scaled by 2^s, so it is shifted back down.
    r.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) {
        r.d[i] = s ? (u.d[i] >> s) | (u.d[i + 1] << (32 - s)) : u.d[i];
    }
    r.Trim();
}

void Mod(BigData* ctx, QBigNum& r, const QBigNum& a, const QBigNum& m) {
    // The remainder is formed apart from the operands, so r may be a or m. After the swap, r's
    // former storage serves as the next remainder buffer.
    QBigNum& rem = ctx->scratch[5];
    DivInto(nullptr, rem, a, m, ctx->scratch[3], ctx->scratch[4]);
    r.Swap(rem);
}

// Montgomery arithmetic for an odd modulus of n digits: products are reduced
// without a division, so a power costs only multiplications.
struct Montgomery {
    const uint32_t* m;
    uint32_t n;
    uint32_t inv;  // -m^-1 mod 2^32
    // Mul uses n + 2 entries, at most 66 for the 64-digit limit set in PowMod.
    uint32_t t[130];

    // out = x * y / R mod m; out may be x or y. x and y hold n digits below m.
    void Mul(uint32_t* out, const uint32_t* x, const uint32_t* y) {
        std::memset(t, 0, (n + 2) * 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t c = 0;
            uint64_t yi = y[i];
            for (uint32_t j = 0; j < n; ++j) {
                uint64_t v = uint64_t(t[j]) + x[j] * yi + c;
                t[j] = uint32_t(v);
                c = v >> 32;
            }
            uint64_t v = uint64_t(t[n]) + c;
            t[n] = uint32_t(v);
            t[n + 1] = uint32_t(v >> 32);
            // q is chosen so that adding q * m clears the lowest digit, which lets the sum move
            // down one digit without loss. With m[0] = 3, inv is 0x55555555; for t[0] = 1, q * 3 +
            // 1 = 2^32, so the digit is 0 and the carry 1.
            uint64_t q = uint32_t(t[0] * inv);
            c = (uint64_t(t[0]) + q * m[0]) >> 32;
            for (uint32_t j = 1; j < n; ++j) {
                uint64_t w = uint64_t(t[j]) + q * m[j] + c;
                t[j - 1] = uint32_t(w);
                c = w >> 32;
            }
            v = uint64_t(t[n]) + c;
            t[n - 1] = uint32_t(v);
            t[n] = t[n + 1] + uint32_t(v >> 32);
        }
        // The result is below 2m: one subtraction at most.
        bool ge = t[n] != 0;
        if (!ge) {
            ge = true;
            for (uint32_t j = n; j-- > 0;) {
                if (t[j] != m[j]) {
                    ge = t[j] > m[j];
                    break;
                }
            }
        }
        // out is first written here, after x and y have been read for the last time, which is why
        // it may alias them. When t[n] is 1, the final borrow cancels it.
        if (ge) {
            uint64_t borrow = 0;
            for (uint32_t j = 0; j < n; ++j) {
                uint64_t d = uint64_t(t[j]) - m[j] - borrow;
                out[j] = uint32_t(d);
                borrow = (d >> 32) & 1;
            }
        } else {
            std::memcpy(out, t, n * 4);
        }
    }
};

// base^exp mod m for an odd m of 2 to 64 digits, in 4-bit windows.
void PowModMontgomery(BigData* ctx, QBigNum& r, const QBigNum& base, const QBigNum& exp, const QBigNum& m, uint32_t n,
                      uint32_t en) {
    Montgomery mont;
    mont.m = m.d;
    mont.n = n;
    // Newton's iteration for the inverse of an odd digit: 1 is right modulo 2, and each step
    // doubles the correct low bits, so five steps give 2, 4, 8, 16 and 32.
    uint32_t inv = 1;
    for (int i = 0; i < 5; ++i) {
        inv *= 2 - m.d[0] * inv;
    }
    mont.inv = uint32_t(0) - inv;
    // R^2 mod m, and the base reduced below m.
    QBigNum rr, reduced;
    // R is 2^(32n), so R^2 is a single 1 bit in digit 2n.
    rr.SetCount(2 * n + 1);
    std::memset(rr.d, 0, (2 * n + 1) * 4);
    rr.d[2 * n] = 1;
    Mod(ctx, rr, rr, m);
    Mod(ctx, reduced, base, m);
    uint32_t r2[64] = {}, b[64] = {}, one[64] = {}, acc[64];
    std::memcpy(r2, rr.d, rr.n * 4);
    std::memcpy(b, reduced.d, reduced.n * 4);
    one[0] = 1;
    uint32_t table[16][64];
    // Mul divides by R, so multiplying by R^2 leaves base * R. The table then holds base^0 to
    // base^15 in that form.
    mont.Mul(table[1], b, r2);    // base in Montgomery form
    mont.Mul(table[0], one, r2);  // 1 in Montgomery form
    for (int i = 2; i < 16; ++i) {
        mont.Mul(table[i], table[i - 1], table[1]);
    }
    std::memcpy(acc, table[0], n * 4);
    bool started = false;
    // Leading zero windows are skipped. For exponent 0x25, window 2 loads base^2, four squarings
    // make base^32, and window 5 multiplies in base^5, giving base^37.
    for (uint32_t i = en; i-- > 0;) {
        uint32_t digit = exp.d[i];
        for (int nib = 7; nib >= 0; --nib) {
            uint32_t w = (digit >> (4 * nib)) & 15;
            if (started) {
                for (int k = 0; k < 4; ++k) {
                    mont.Mul(acc, acc, acc);
                }
            }
            if (w) {
                if (started) {
                    mont.Mul(acc, acc, table[w]);
                } else {
                    std::memcpy(acc, table[w], n * 4);
                }
                started = true;
            }
        }
    }
    mont.Mul(acc, acc, one);  // out of Montgomery form
    // r is resized only now because it may be the modulus, whose digits mont.m points to.
    r.SetCount(n);
    std::memcpy(r.d, acc, n * 4);
    r.Trim();
}

void PowMod(BigData* ctx, QBigNum& r, const QBigNum& base, const QBigNum& exp, const QBigNum& m) {
    uint32_t en = Significant(exp);
    // Built apart from r, which may be base, exp or m and is needed until the last step.
    QBigNum result;
    result.SetCount(1);
    result.d[0] = 1;
    if (en == 0) {
        r.Swap(result);
        return;
    }
    uint32_t mn = Significant(m);
    // Montgomery reduction needs an odd modulus, and its stack tables hold 64 digits, or 2048
    // bits. Other moduli take the slower path below, which divides after each product and reads
    // the exponent two bits at a time.
    if (mn >= 2 && mn <= 64 && (m.d[0] & 1)) {
        PowModMontgomery(ctx, r, base, exp, m, mn, en);
        return;
    }
    QBigNum t1, t2, t3, prod;
    t1.Copy(base);
    SquareInto(prod, base);
    Mod(ctx, t2, prod, m);
    MulInto(prod, t2, base);
    Mod(ctx, t3, prod, m);
    const QBigNum* table[4] = {nullptr, &t1, &t2, &t3};
    bool first = true;
    for (uint32_t i = en; i-- > 0;) {
        uint32_t digit = exp.d[i];
        int pairs = 16;
        // Moves the top digit's first nonzero pair up to bits 31 and 30. A top digit of 5 is
        // shifted 14 times, leaving pairs 01 and 01: the first loads base, the second squares
        // twice and multiplies, giving base^5.
        if (i == en - 1) {
            while (digit < (1u << 30)) {
                digit <<= 2;
                --pairs;
            }
        }
        for (int p = 0; p < pairs; ++p) {
            uint32_t bits = digit >> 30;
            digit <<= 2;
            if (!first) {
                SquareInto(prod, result);
                Mod(ctx, result, prod, m);
                SquareInto(prod, result);
                Mod(ctx, result, prod, m);
            }
            if (bits) {
                if (first) {
                    // 1 * t[p], reduced.
                    Mod(ctx, result, *table[bits], m);
                } else {
                    MulInto(prod, result, *table[bits]);
                    Mod(ctx, result, prod, m);
                }
                first = false;
            }
        }
    }
    if (first) {
        Mod(ctx, result, result, m);
    }
    r.Swap(result);
}

}  // namespace

// --- handles ----------------------------------------------------------------

void QBigNew(HBIG* out) { *out = new (__FILE__, __LINE__) BigData(); }

void QBigDel(HBIG num) {
    if (!num) {
        return;
    }
    if (num->bytes) {
        QMemFree(num->bytes, "QBig", 0, 0);
    }
    delete num;
}

void QBigFromBinary(HBIG num, const uint8_t* bytes, uint32_t len) {
    QBigNum& a = num->num;
    // Rounds up to whole digits and clears them, since bytes are merged in with OR. Bytes 01 02 03
    // 04 05 become {0x04030201, 0x05}.
    a.SetCount((len + 3) / 4);
    if (a.n) {
        std::memset(a.d, 0, a.n * 4);
    }
    for (uint32_t i = 0; i < len; ++i) {
        a.d[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    }
}

void QBigFromUnsigned(HBIG num, uint32_t value) {
    num->num.SetCount(1);
    num->num.d[0] = value;
}

void QBigToBinaryBuffer(HBIG num, uint8_t* out, uint32_t size, uint32_t* count) {
    const QBigNum& a = num->num;
    uint32_t len = 0;
    if (a.n) {
        len = (a.n - 1) * 4;
        uint32_t top = a.d[a.n - 1];
        while (top) {
            ++len;
            top >>= 8;
        }
    }
    uint32_t copy = len < size ? len : size;
    for (uint32_t i = 0; i < copy; ++i) {
        out[i] = uint8_t(a.d[i / 4] >> (8 * (i % 4)));
    }
    if (count) {
        *count = copy;
    }
}

void QBigAdd(HBIG r, HBIG a, HBIG b) { Add(r->num, a->num, b->num); }

void QBigSub(HBIG r, HBIG a, HBIG b) { Sub(r->num, a->num, b->num); }

void QBigMul(HBIG r, HBIG a, HBIG b) {
    // MulInto clears its result before reading the operands, so the product needs its own storage
    // in case r is a or b.
    QBigNum prod;
    MulInto(prod, a->num, b->num);
    r->num.Swap(prod);
}

// r is passed twice: its handle lends the scratch numbers, and its number takes the remainder.
void QBigMod(HBIG r, HBIG a, HBIG m) { Mod(r, r->num, a->num, m->num); }

void QBigPowMod(HBIG r, HBIG base, HBIG exp, HBIG m) { PowMod(r, r->num, base->num, exp->num, m->num); }

int QBigCompare(HBIG a, HBIG b) { return Compare(a->num, b->num); }

// Zero is handled apart because __builtin_clz is undefined for 0. For 0x100 it returns 23, giving
// 9 bits.
void QBigBitLen(HBIG a, uint32_t* bits) {
    uint32_t n = Significant(a->num);
    *bits = n ? 32 * (n - 1) + (32 - uint32_t(__builtin_clz(a->num.d[n - 1]))) : 0;
}

// --- the SRP6 code's view ---------------------------------------------------

void* BigIntegerFromBytes(const uint8_t* bytes, int32_t len) {
    // The caller owns the returned handle and must release it with BigIntegerFree. A negative
    // length is taken as 0 and gives the number zero.
    HBIG n;
    QBigNew(&n);
    QBigFromBinary(n, bytes, len > 0 ? uint32_t(len) : 0);
    return n;
}

void* BigIntegerFromInt(uint32_t value) {
    HBIG n;
    QBigNew(&n);
    QBigFromUnsigned(n, value);
    return n;
}

void BigIntegerFree(void* num) { QBigDel(static_cast<HBIG>(num)); }

uint32_t BigIntegerToBytes(void* num, uint8_t* out, uint32_t size) {
    uint32_t count = 0;
    QBigToBinaryBuffer(static_cast<HBIG>(num), out, size, &count);
    // Fills the rest so that fixed-width fields carry no stale bytes; the returned count leaves
    // this padding out.
    if (count < size) {
        std::memset(out + count, 0, size - count);
    }
    return count;
}

uint32_t BigIntegerBitLen(void* num) {
    uint32_t bits = 0;
    QBigBitLen(static_cast<HBIG>(num), &bits);
    return bits;
}

int BigIntegerCmp(void* a, void* b) { return QBigCompare(static_cast<HBIG>(a), static_cast<HBIG>(b)); }

int BigIntegerCmpInt(void* a, uint32_t value) {
    // The value is wrapped in a temporary handle, so each call allocates and frees one.
    void* t = BigIntegerFromInt(value);
    int c = BigIntegerCmp(a, t);
    BigIntegerFree(t);
    return c;
}

void BigIntegerAdd(void* r, void* a, void* b) {
    QBigAdd(static_cast<HBIG>(r), static_cast<HBIG>(a), static_cast<HBIG>(b));
}

void BigIntegerAddInt(void* r, void* a, uint32_t value) {
    void* t = BigIntegerFromInt(value);
    BigIntegerAdd(r, a, t);
    BigIntegerFree(t);
}

void BigIntegerSub(void* r, void* a, void* b) {
    QBigSub(static_cast<HBIG>(r), static_cast<HBIG>(a), static_cast<HBIG>(b));
}

void BigIntegerMul(void* r, void* a, void* b) {
    QBigMul(static_cast<HBIG>(r), static_cast<HBIG>(a), static_cast<HBIG>(b));
}

void BigIntegerMod(void* r, void* a, void* m) {
    QBigMod(static_cast<HBIG>(r), static_cast<HBIG>(a), static_cast<HBIG>(m));
}

void BigIntegerModExp(void* r, void* base, void* exp, void* m) {
    QBigPowMod(static_cast<HBIG>(r), static_cast<HBIG>(base), static_cast<HBIG>(exp), static_cast<HBIG>(m));
}
