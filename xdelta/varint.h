#pragma once
// VCDIFF integers: big-endian base 128, bit 7 set on every byte but the
// last. The one reader of them: the in-memory sections (ByteReader) and the
// buffered patch stream (PatchStream) hand it their bytes.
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

}  // namespace xdelta
