// CRC-32: carry-less multiplication folding where the processor has it, zlib
// for the rest.
//
// The folding follows the published method for generic polynomials with
// PCLMULQDQ: four 128-bit lanes advance 512 bits per step by multiplying
// their halves with x^(512+64) and x^512 modulo P (bit-reflected), fold
// into one lane, reduce 128 to 64 to 32 bits and finish with a Barrett
// reduction.
#include "files/crc32.h"

#include <zlib.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CORVALE_CRC_FOLDING 1
#endif

namespace corvale {

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t size) {
    // zlib counts in 32 bits.
    while (size > 0) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, size_t{1} << 30));
        crc = static_cast<uint32_t>(crc32(crc, data, chunk));
        data += chunk;
        size -= chunk;
    }
    return crc;
}

#ifdef CORVALE_CRC_FOLDING

#define CORVALE_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

// x^(T+64) mod P in the low half, x^T mod P in the high half, bit-reflected
// and shifted left by one, for T = 512 (four lanes) and T = 128 (one lane).
constexpr long long kFold4Low = 0x154442BD4, kFold4High = 0x1C6E41596;
constexpr long long kFold1Low = 0x1751997D0, kFold1High = 0x0CCAA009E;
constexpr long long kFold64 = 0x163CD6124;
// P and floor(x^64 / P), bit-reflected, for the final reduction.
constexpr long long kPolynomial = 0x1DB710641, kBarrett = 0x1F7011641;

CORVALE_FOLDING_TARGET inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves `lane` forward by the distance `keys` stands for and adds `next`.
CORVALE_FOLDING_TARGET inline __m128i Fold(__m128i lane, __m128i keys, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, keys, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, keys, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `state` is the inverted CRC; `size` is a multiple of 16, at least 64.
CORVALE_FOLDING_TARGET uint32_t FoldBlocks(uint32_t state, const uint8_t* p, size_t size) {
    const __m128i fold4 = _mm_set_epi64x(kFold4High, kFold4Low);
    const __m128i fold1 = _mm_set_epi64x(kFold1High, kFold1Low);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i b = Load(p + 16);
    __m128i c = Load(p + 32);
    __m128i d = Load(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        a = Fold(a, fold4, Load(p));
        b = Fold(b, fold4, Load(p + 16));
        c = Fold(c, fold4, Load(p + 32));
        d = Fold(d, fold4, Load(p + 48));
    }
    a = Fold(a, fold1, b);
    a = Fold(a, fold1, c);
    a = Fold(a, fold1, d);
    for (; size >= 16; p += 16, size -= 16) a = Fold(a, fold1, Load(p));

    // 128 bits to 64: the low half moves onto the high half.
    __m128i moved = _mm_clmulepi64_si128(a, fold1, 0x10);
    a = _mm_xor_si128(_mm_srli_si128(a, 8), moved);
    // 96 bits to 64.
    moved = _mm_srli_si128(a, 4);
    a = _mm_clmulepi64_si128(_mm_and_si128(a, low32), _mm_set_epi64x(0, kFold64), 0x00);
    a = _mm_xor_si128(a, moved);
    // 64 bits to the 32-bit remainder.
    const __m128i reduction = _mm_set_epi64x(kBarrett, kPolynomial);
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(a, low32), reduction, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), reduction, 0x00);
    a = _mm_xor_si128(a, quotient);
    return static_cast<uint32_t>(_mm_extract_epi32(a, 1));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}

#endif

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef CORVALE_CRC_FOLDING
    if (size >= 64 && CanFold()) {
        const size_t folded = size & ~size_t{15};
        crc = ~FoldBlocks(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return ZlibCrc(crc, data, size);
}

}  // namespace corvale
