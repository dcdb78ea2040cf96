#include "xdelta/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define XDELTA_ADLER32_AVX2 1
#endif

namespace xdelta {
namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes that can be summed before s2 may overflow 32 bits.
constexpr std::size_t kMaxRun = 5552;

void ScalarRun(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        s1 += p[i];
        s2 += s1;
    }
}

// The vector runs sum `blocks` blocks of 16 or 32 bytes. With s1 and s2
// below kBase on entry and at most kMaxRun bytes, every lane stays far
// below 2^32, and the result is reduced modulo kBase.
//
// Per block of w bytes at offset k*w: s1 grows by the block's byte sum, and
// s2 by w * (s1 before the block) plus the block's bytes weighted w..1.
void Combine(std::uint32_t& s1, std::uint32_t& s2, std::uint64_t n, std::uint64_t width, std::uint64_t byteSum,
             std::uint64_t prefixSum, std::uint64_t weightedSum) {
    const std::uint64_t sum2 = s2 + n * s1 + width * prefixSum + weightedSum;
    s1 = static_cast<std::uint32_t>((s1 + byteSum) % kBase);
    s2 = static_cast<std::uint32_t>(sum2 % kBase);
}

#if defined(__SSE2__)
std::uint64_t Horizontal(__m128i v) {
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return static_cast<std::uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

void VectorRun(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p, std::size_t blocks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsHigh = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsLow = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i vs1 = zero;       // byte sums, two 64-bit lanes used as 32-bit
    __m128i vPrefix = zero;   // sum over blocks of vs1 before the block
    __m128i vs2 = zero;       // position-weighted sums inside each block
    for (std::size_t b = 0; b < blocks; ++b, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        vPrefix = _mm_add_epi32(vPrefix, vs1);
        vs1 = _mm_add_epi32(vs1, _mm_sad_epu8(bytes, zero));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        vs2 = _mm_add_epi32(vs2, _mm_madd_epi16(lo, weightsHigh));
        vs2 = _mm_add_epi32(vs2, _mm_madd_epi16(hi, weightsLow));
    }
    Combine(s1, s2, blocks * 16, 16, Horizontal(vs1), Horizontal(vPrefix), Horizontal(vs2));
}
#endif

#if defined(XDELTA_ADLER32_AVX2)
// The same with 32-byte blocks, for processors that have AVX2 (checked at
// run time: the library itself is built for plain x86-64).
__attribute__((target("avx2"))) std::uint64_t Horizontal256(__m256i v) {
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    std::uint64_t sum = 0;
    for (std::uint32_t lane : lanes) sum += lane;
    return sum;
}

__attribute__((target("avx2"))) void Avx2Run(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p,
                                             std::size_t blocks) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i vs1 = zero;
    __m256i vPrefix = zero;
    __m256i vs2 = zero;
    for (std::size_t b = 0; b < blocks; ++b, p += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        vPrefix = _mm256_add_epi32(vPrefix, vs1);
        vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(bytes, zero));
        // Pairs of weighted bytes (at most 2 * 255 * 32) as 16-bit sums.
        vs2 = _mm256_add_epi32(vs2, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
    }
    Combine(s1, s2, blocks * 32, 32, Horizontal256(vs1), Horizontal256(vPrefix), Horizontal256(vs2));
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();  // in case no constructor of the runtime has run it yet
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

std::uint32_t Sum(std::uint32_t adler, const std::uint8_t* data, std::size_t size, bool avx2) {
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        std::size_t n = size < kMaxRun ? size : kMaxRun;
#if defined(XDELTA_ADLER32_AVX2)
        if (avx2 && n >= 32) {
            const std::size_t blocks = n / 32;
            Avx2Run(s1, s2, data, blocks);
            data += blocks * 32;
            size -= blocks * 32;
            n -= blocks * 32;
        }
#else
        (void)avx2;
#endif
#if defined(__SSE2__)
        const std::size_t blocks = n / 16;
        if (blocks > 0) {
            VectorRun(s1, s2, data, blocks);
            data += blocks * 16;
            size -= blocks * 16;
            n -= blocks * 16;
        }
#endif
        ScalarRun(s1, s2, data, n);
        data += n;
        size -= n;
        s1 %= kBase;
        s2 %= kBase;
    }
    return s2 << 16 | s1;
}

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
#if defined(XDELTA_ADLER32_AVX2)
    return Sum(adler, data, size, HasAvx2());
#else
    return Sum(adler, data, size, false);
#endif
}

std::uint32_t Adler32Baseline(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    return Sum(adler, data, size, false);
}

}  // namespace xdelta
