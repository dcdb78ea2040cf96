#pragma once
// VCDIFF integers: big-endian base 128, bit 7 set on every byte but the
// last. The one reader of them: the in-memory sections (ByteReader) and the
// buffered patch stream (PatchStream) hand it their bytes; the patch writer
// appends them with AppendVarint.
#include <cstdint>

namespace xdelta {

enum class VarintStatus { ok, noByte, tooLarge };

// Reads one integer from the bytes `next(&byte)` hands out (false when
// there is none). tooLarge when the value does not fit T; `*value` is set
// only on ok.
template <typename T, typename NextByte>
inline VarintStatus ReadVarint(NextByte&& next, T* value) {
    constexpr int kBits = static_cast<int>(sizeof(T) * 8);
    T v = 0;
    for (;;) {
        std::uint8_t b = 0;
        if (!next(&b)) return VarintStatus::noByte;
        if ((v >> (kBits - 7)) != 0) return VarintStatus::tooLarge;  // the shift would lose bits
        v = static_cast<T>((v << 7) | (b & 0x7F));
        if ((b & 0x80) == 0) break;
    }
    *value = v;
    return VarintStatus::ok;
}

// Appends `value` as a VCDIFF integer (the patch writer's side).
template <typename Bytes>
inline void AppendVarint(Bytes& out, std::uint64_t value) {
    std::uint8_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(digits[--n] | 0x80));
    out.push_back(digits[0]);
}

}  // namespace xdelta
