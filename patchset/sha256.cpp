/*
 * Computes SHA-256 over data handed over in pieces of arbitrary size and converts digests to and
 * from hexadecimal. Update gathers the bytes into 64-byte blocks, holding an unfinished one in
 * m_pending, and Blocks passes whole blocks through g_compress, either the portable loop or the
 * one built on the x86 SHA instructions, chosen by what the processor reports. Both keep m_state
 * in the same word order between calls, so one can continue where the other stopped. Finish pads
 * through Update and so alters the state: it comes last, and a second call would give another
 * digest.
 */
#include "patchset/sha256.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define SHA256_X86 1
#endif

namespace {

const std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must be 1 to 31; with 0 the left shift would be by 32, which is undefined.
inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void CompressPortable(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t w[64];
        // Words are big-endian, built byte by byte so that neither the host's byte order nor the
        // alignment of `data` matters: 61 62 63 80 becomes 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(data[4 * i]) << 24 | static_cast<std::uint32_t>(data[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(data[4 * i + 2]) << 8 | data[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, not stored over it; this sum
        // is what the next block continues from.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef SHA256_X86
// The SHA extensions keep the state as two registers, ABEF and CDGH; each
// sha256rnds2 does two rounds, and msg1/msg2 extend the message schedule
// four words at a time. The rounds form one long dependency chain, so the
// schedule is worked out ahead of it: step T does rounds 4T..4T+3 with w[T],
// finishes w[T+1] (msg2) between its two round instructions, and starts
// w[T+3] (msg1) after them, as soon as its inputs are there. Every index is
// a constant once the steps are unrolled, so the schedule stays in registers.
#define SHA256_NI __attribute__((target("sha,sse4.1"), always_inline)) inline

template <int T>
SHA256_NI void ShaNiStep(__m128i& abef, __m128i& cdgh, __m128i (&w)[4], const std::uint8_t* data,
                          const __m128i byteSwap) {
    // `w` is a ring of four groups: w[T+3] takes the slot of w[T-1], which is why msg2 above all
    // must run first, while w[T-1] is still readable. In step 5, slot 0 gives w[4] to the alignr
    // and only then becomes the start of w[8].
    __m128i& wt = w[T & 3];
    if (T < 4) wt = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * T)), byteSwap);
    __m128i msg = _mm_add_epi32(wt, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * T])));
    // After two rounds the old ABEF is the new CDGH, so the result goes into the other register
    // and the roles swap; the second round instruction swaps them back.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    // Step 3 finishes w[4], the first group not loaded from the data, and step 14 finishes w[15],
    // the last.
    if (T >= 3 && T < 15) {  // w[T+1] += w[T-3..T] as msg2 wants it (w[T+1] holds msg1(w[T-3], w[T-2]))
        __m128i& next = w[(T + 1) & 3];
        next = _mm_sha256msg2_epu32(_mm_add_epi32(next, _mm_alignr_epi8(wt, w[(T - 1) & 3], 4)), wt);
    }
    // sha256rnds2 reads only the low two words, so the upper two are moved down for the second
    // pair of rounds.
    msg = _mm_shuffle_epi32(msg, 0x0E);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    if (T >= 1 && T < 13) {  // w[T-1] becomes msg1(w[T-1], w[T]), the start of w[T+3]
        __m128i& later = w[(T + 3) & 3];
        later = _mm_sha256msg1_epu32(later, wt);
    }
}

template <int... T>
SHA256_NI void ShaNiBlock(__m128i& abef, __m128i& cdgh, const std::uint8_t* data, const __m128i byteSwap,
                          std::integer_sequence<int, T...>) {
    // Starts unset: steps 0 to 3 load it. The comma fold runs the steps strictly in order, as the
    // ring requires.
    __m128i w[4];
    (ShaNiStep<T>(abef, cdgh, w, data, byteSwap), ...);
}

__attribute__((target("sha,sse4.1"))) void CompressShaNi(std::uint32_t state[8], const std::uint8_t* data,
                                                           std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Written from high lane to low, the loads are DCBA and HGFE. The shuffles make CDAB and EFGH,
    // from which alignr takes ABEF and the blend CDGH.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0, cdgh = state1;
        ShaNiBlock(state0, state1, data, byteSwap, std::make_integer_sequence<int, 16>());
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    // The way back: FEBA and DCHG are recombined into DCBA and HGFE, the order CompressPortable
    // uses.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#undef SHA256_NI

// CompressShaNi would stop on an illegal instruction without these features. SSSE3 is tested too,
// for the byte shuffle and alignr; a processor lacking either CPUID leaf counts as unsupported.
bool HasShaNi() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}
#endif

using CompressFn = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);

CompressFn ChooseCompress() {
#ifdef SHA256_X86
    if (HasShaNi()) return CompressShaNi;
#endif
    return CompressPortable;
}

CompressFn g_compress = ChooseCompress();

}  // namespace

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

bool Sha256::Accelerated() { return g_compress != CompressPortable; }

// The pointer is shared by all Sha256 objects and is not atomic, so switch only while no other
// thread is hashing. Passing false chooses by processor again and does not force the fast routine.
void Sha256::UsePortableForTesting(bool portable) { g_compress = portable ? CompressPortable : ChooseCompress(); }

void Sha256::Blocks(const std::uint8_t* data, std::size_t count) { g_compress(m_state, data, count); }

void Sha256::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_length += size;
    if (m_pendingSize > 0) {
        // Tops up the unfinished block first. With 60 bytes pending and 10 given, 4 complete the
        // block and 6 are left to become the new pending bytes.
        const std::size_t n = size < 64 - m_pendingSize ? size : 64 - m_pendingSize;
        std::memcpy(m_pending + m_pendingSize, p, n);
        m_pendingSize += n;
        p += n;
        size -= n;
        if (m_pendingSize < 64) return;
        Blocks(m_pending, 1);
        m_pendingSize = 0;
    }
    // Nothing is pending here, so whole blocks are hashed straight from the caller's memory
    // without a copy.
    if (size >= 64) {
        Blocks(p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    if (size > 0) {
        std::memcpy(m_pending, p, size);
        m_pendingSize = size;
    }
}

Sha256::Digest Sha256::Finish() {
    // Taken before the Update below, which adds the padding to m_length.
    const std::uint64_t bits = m_length * 8;
    std::uint8_t tail[72] = {0x80};
    // Counts the 0x80 byte and the zeros up to the 8-byte length. With 3 bytes pending it is 53,
    // filling one block; with 56 the length no longer fits, so it is 64 and a second block is
    // used, the case that needs all 72 bytes of `tail`.
    const std::size_t padding = (m_pendingSize < 56 ? 56 : 120) - m_pendingSize;
    for (int i = 0; i < 8; ++i) tail[padding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(tail, padding + 8);
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * j));
    return digest;
}

std::string Sha256::Hex(const Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Takes either letter case, while Hex writes lower case. On a bad digit `digest` may already be
// partly overwritten, so use it only after true.
bool Sha256::ParseHex(const std::string& text, Digest& digest) {
    if (text.size() != 64) return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = value(text[2 * i]), lo = value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        digest[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}
