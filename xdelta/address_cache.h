#pragma once
// The address cache of RFC 3284 section 5.3 with the default sizes (4 near
// slots, 3 x 256 same slots), reset for every window. The decoder reads
// COPY addresses through it; the patch writer chooses each address's mode
// with the same cache, so both sides keep it in step.
//
// Modes: 0 SELF (the address itself), 1 HERE (`here` minus the address),
// 2..5 NEAR (the address minus a near slot), 6..8 SAME (one byte that
// names a same slot holding the address). After every COPY the address
// enters the next near slot (round robin) and same[address % 768].
#include <cstdint>

#include "xdelta/byte_reader.h"
#include "xdelta/code_table.h"

namespace xdelta {

class AddressCache {
public:
    // Decodes a COPY address in `mode`; `here` is the address of the next
    // byte to be produced (L + bytes already produced). The caller checks the
    // reader and that the result lies below `here`.
    std::uint64_t Decode(int mode, std::uint64_t here, ByteReader& addr, bool* ok) {
        std::uint64_t a = 0;
        if (mode == 0) {
            a = addr.Varint32();
        } else if (mode == 1) {
            const std::uint32_t back = addr.Varint32();
            if (back > here) *ok = false;
            a = here - back;
        } else if (mode < 2 + kNearSlots) {
            a = m_near[mode - 2] + addr.Varint32();
        } else {
            a = m_same[(mode - 2 - kNearSlots) * 256 + addr.Byte()];
        }
        Update(a);
        return a;
    }

    // The mode that encodes `address` (< here, < 2^32) in the fewest bytes,
    // and the value to write: a varint, or for a SAME mode one byte.
    struct Encoding {
        int mode;
        std::uint32_t value;
    };
    Encoding Choose(std::uint64_t address, std::uint64_t here) const {
        const std::uint64_t slot = address % (kSameSlots * 256);
        if (m_same[slot] == address)
            return {static_cast<int>(2 + kNearSlots + slot / 256), static_cast<std::uint32_t>(slot % 256)};
        Encoding best{0, static_cast<std::uint32_t>(address)};
        const auto consider = [&best](int mode, std::uint64_t value) {
            if (value < best.value) best = {mode, static_cast<std::uint32_t>(value)};
        };
        consider(1, here - address);
        for (int i = 0; i < kNearSlots; ++i)
            if (address >= m_near[i]) consider(2 + i, address - m_near[i]);
        return best;
    }

    void Update(std::uint64_t address) {
        m_near[m_next] = address;
        m_next = (m_next + 1) % kNearSlots;
        m_same[address % (kSameSlots * 256)] = address;
    }

private:
    std::uint64_t m_near[kNearSlots] = {};
    std::uint64_t m_same[kSameSlots * 256] = {};
    int m_next = 0;
};

}  // namespace xdelta
