#include "xdelta/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
// Sums `blocks` 16-byte blocks. With s1 and s2 below kBase on entry, the
// result stays below 2^32 for blocks <= kMaxRun / 16.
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
    auto horizontal = [](__m128i v) {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        return static_cast<std::uint64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    };
    const std::uint64_t n = blocks * 16;
    const std::uint64_t sum2 = s2 + n * s1 + 16 * horizontal(vPrefix) + horizontal(vs2);
    s1 = static_cast<std::uint32_t>((s1 + horizontal(vs1)) % kBase);
    s2 = static_cast<std::uint32_t>(sum2 % kBase);
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        std::size_t n = size < kMaxRun ? size : kMaxRun;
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

}  // namespace xdelta
