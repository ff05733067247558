/*
 * Supplies the out-of-line numeric helpers: the reporting end of the value and assertion checks, a
 * table-driven power of two, and a quadratic solver. The header's check macros call the two
 * reporters only once a condition has failed, handing over the expression text and source
 * position. The other two functions keep no state and raise no assertion: one folds out-of-range
 * input into infinity or zero, the other tells through its return value whether the roots were
 * written.
 */
#include "math/CMath.h"

#include <cstring>

namespace NVeltrax {

namespace {

// 2^(k/64) for k = 0 to 63.
const double s_exp2Table[64] = {
    1,
    1.0108892860517005,
    1.0218971486541166,
    1.0330248790212284,
    1.0442737824274138,
    1.0556451783605572,
    1.0671404006768237,
    1.0787607977571199,
    1.0905077326652577,
    1.1023825833078409,
    1.1143867425958924,
    1.1265216186082418,
    1.1387886347566916,
    1.1511892299529827,
    1.1637248587775775,
    1.1763969916502812,
    1.189207115002721,
    1.2021567314527031,
    1.215247359980469,
    1.22848053610687,
    1.241857812073484,
    1.2553807570246911,
    1.2690509571917332,
    1.2828700160787783,
    1.2968395546510096,
    1.3109612115247644,
    1.3252366431597413,
    1.3396675240533029,
    1.3542555469368927,
    1.3690024229745905,
    1.383909881963832,
    1.3989796725383112,
    1.4142135623730951,
    1.42961333839197,
    1.4451808069770467,
    1.460917794180647,
    1.4768261459394993,
    1.4929077282912648,
    1.5091644275934228,
    1.5255981507445384,
    1.5422108254079407,
    1.5590044002378369,
    1.5759808451078865,
    1.593142151342267,
    1.6104903319492543,
    1.6280274218573478,
    1.6457554781539649,
    1.6636765803267364,
    1.681792830507429,
    1.7001063537185235,
    1.7186192981224779,
    1.7373338352737062,
    1.7562521603732995,
    1.7753764925265212,
    1.7947090750031072,
    1.8142521755003989,
    1.8340080864093424,
    1.8539791250833855,
    1.8741676341103,
    1.8945759815869656,
    1.9152065613971474,
    1.9360617934922943,
    1.9571441241754002,
    1.9784560263879509,
};

}  // namespace

/// Reports a failed value check as a fatal assertion.
void CMath::FailValueCheck(const char* expr, const char* name, double value, const char* file, int line) {
    QErrDisplayErrorFmt(QERR_ASSERTION, file, line, false, 1, "\"%s\", %s = %f", expr, name, value);
}

/// Reports a failed assertion on the given expression text.
void CMath::FailAssert(const char* expr, const char* file, int line) {
    QErrDisplayError(QERR_ASSERTION, file, line, expr, false, 1);
}

/// 2^x from the exponent field, a 64-entry table and a polynomial on
/// [1, 1 + 1/64); +infinity above the double range and 0 below it.
double CMath::exp2_(double x) {
    double y = x + 1023.0;
    // Taking one less than the whole part of y leaves f in [1, 2), so its exponent bits are fixed
    // and its mantissa alone holds the fraction.
    int64_t e = QSaturate<int64_t>(y) - 1;
    // A negative e becomes huge as unsigned, so one comparison catches both ends and the sign then
    // picks the result.
    if (uint64_t(e) > 2047u) {
        return e > 0 ? HUGE_VAL : 0.0;
    }
    double f = y - double(e);
    uint64_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // The top six mantissa bits count the 64ths in f; clearing them leaves c = f - k/64.
    uint32_t k = uint32_t(bits >> 46) & 63u;
    bits &= ~(uint64_t(63) << 46);
    double c;
    std::memcpy(&c, &bits, sizeof c);
    uint64_t scaleBits = uint64_t(e) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    double c2 = c * c;
    // This approximates 2^c, about 2 at c = 1. For x = 0.5: e = 1022, f = 1.5, k = 32, c = 1,
    // giving 0.5 · 1.41421 · 2 = 1.41421.
    double p =
        (0.9997052445684839 + 0.6948749415195616 * c) + c2 * ((0.23603244393034895 + 0.06087614283854009 * c) +
                                                              c2 * (0.005830032491308937 + 0.0026811946517564956 * c));
    return scale * s_exp2Table[k] * p;
}

/// The two real roots of a·t² + b·t + c = 0, smaller in r0; 0 (roots left
/// alone) when b² <= 4ac, a double root included.
int CMath::solvequad_(float a, float b, float c, float& r0, float& r1) {
    float bb = b * b;
    float ac4 = 4.0f * a * c;
    if (bb <= ac4) {
        return 0;
    }
    float root = std::sqrt(bb - ac4);
    // Adding root with the sign of b avoids cancellation between nearly equal numbers, and keeps q
    // non-zero even when b is 0.
    float q = b > 0.0f ? -0.5f * (b + root) : -0.5f * (b - root);
    // One division serves both roots, q/a and c/q; a must be non-zero. For 1, -3, 2: root = 1, q =
    // 2, inv = 0.5, giving 2 and 1, which are then swapped.
    float inv = 1.0f / (a * q);
    float first = inv * (q * q);
    float second = inv * (c * a);
    if (first < second) {
        r0 = first;
        r1 = second;
    } else {
        r0 = second;
        r1 = first;
    }
    return 1;
}

}  // namespace NVeltrax
