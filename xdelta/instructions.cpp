#include "xdelta/instructions.h"

#include <cstring>

#include "xdelta/code_table.h"

namespace xdelta {
namespace {

// The address cache of RFC 3284 section 5.3, reset for every window.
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
        m_near[m_next] = a;
        m_next = (m_next + 1) % kNearSlots;
        m_same[a % (kSameSlots * 256)] = a;
        return a;
    }

private:
    std::uint64_t m_near[kNearSlots] = {};
    std::uint64_t m_same[kSameSlots * 256] = {};
    int m_next = 0;
};

// Copies `size` bytes forward from `from` to `to` inside one buffer, where
// the ranges may overlap with from < to: the result is the same as copying
// one byte at a time, a repetition of the `to - from` bytes before `to`.
void CopyForward(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    while (size > 0) {
        const std::size_t distance = static_cast<std::size_t>(to - from);
        const std::size_t n = size < distance ? size : distance;
        std::memcpy(to, from, n);  // from..from+n and to..to+n do not overlap
        to += n;
        size -= n;
        // `to - from` has doubled and is still a multiple of the period.
    }
}

}  // namespace

Result RunInstructions(WindowInput& in, std::uint8_t* out, std::uint32_t targetLength) {
    const CodeTable& table = DefaultCodeTable();
    const std::uint64_t sourceSize = in.segmentSize;
    AddressCache cache;
    std::uint32_t produced = 0;

    while (!in.inst.AtEnd()) {
        const Code& code = table[in.inst.Byte()];
        for (const Instruction* half : {&code.first, &code.second}) {
            if (half->type == kNoop) continue;
            const std::uint32_t size = half->size ? half->size : in.inst.Varint32();
            if (!in.inst.Ok() || size > targetLength - produced) return XDELTA_CORRUPT;
            std::uint8_t* to = out + produced;

            if (half->type == kAdd) {
                const std::uint8_t* bytes = in.data.Take(size);
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                std::memcpy(to, bytes, size);
            } else if (half->type == kRun) {
                const std::uint8_t value = in.data.Byte();
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                std::memset(to, value, size);
            } else {
                const std::uint64_t here = sourceSize + produced;
                bool ok = true;
                const std::uint64_t address = cache.Decode(half->mode, here, in.addr, &ok);
                if (!ok || !in.addr.Ok() || address >= here) return XDELTA_CORRUPT;
                if (address < sourceSize) {
                    if (size > sourceSize - address) return XDELTA_CORRUPT;  // crosses into the target
                    XD_TRY(in.source->Copy(in.segmentPosition + address, to, size));
                } else {
                    const std::uint8_t* from = out + (address - sourceSize);
                    if (from + size <= to)
                        std::memcpy(to, from, size);
                    else
                        CopyForward(to, from, size);
                }
            }
            produced += size;
        }
    }
    if (produced != targetLength || !in.data.AtEnd() || !in.addr.AtEnd()) return XDELTA_CORRUPT;
    return XDELTA_OK;
}

}  // namespace xdelta
