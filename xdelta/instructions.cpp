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

// The window's output buffer as it fills, handing each completed stretch
// to the sink.
class WindowOutput {
public:
    WindowOutput(std::uint8_t* out, StretchSink& sink) : m_out(out), m_sink(sink) {}

    std::uint32_t Produced() const { return m_produced; }

    // Appends `size` bytes made by `make(to, offset, n)`, which writes bytes
    // [offset, offset + n) of the instruction at `to`; called once per piece
    // between stretch boundaries.
    template <typename Make>
    Result Append(std::uint32_t size, Make&& make) {
        std::uint32_t done = 0;
        while (done < size) {
            const std::uint32_t room = static_cast<std::uint32_t>(kStretchSize - (m_produced - m_handed));
            const std::uint32_t n = size - done < room ? size - done : room;
            XD_TRY(make(m_out + m_produced, done, n));
            m_produced += n;
            done += n;
            if (m_produced - m_handed == kStretchSize) XD_TRY(HandOver());
        }
        return XDELTA_OK;
    }

    Result HandOver() {
        const std::uint32_t size = m_produced - m_handed;
        if (size == 0) return XDELTA_OK;
        m_handed = m_produced;
        return m_sink.Take(m_out + m_produced - size, size);
    }

private:
    std::uint8_t* m_out;
    StretchSink& m_sink;
    std::uint32_t m_produced = 0;
    std::uint32_t m_handed = 0;
};

}  // namespace

Result RunInstructions(WindowInput& in, std::uint8_t* out, std::uint32_t targetLength, StretchSink& sink) {
    const CodeTable& table = DefaultCodeTable();
    const std::uint64_t sourceSize = in.segmentSize;
    AddressCache cache;
    WindowOutput output(out, sink);

    while (!in.inst.AtEnd()) {
        const Code& code = table[in.inst.Byte()];
        for (const Instruction* half : {&code.first, &code.second}) {
            if (half->type == kNoop) continue;
            const std::uint32_t size = half->size ? half->size : in.inst.Varint32();
            const std::uint32_t produced = output.Produced();
            if (!in.inst.Ok() || size > targetLength - produced) return XDELTA_CORRUPT;

            if (half->type == kAdd) {
                const std::uint8_t* bytes = in.data.Take(size);
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                XD_TRY(output.Append(size, [bytes](std::uint8_t* to, std::uint32_t at, std::uint32_t n) {
                    std::memcpy(to, bytes + at, n);
                    return XDELTA_OK;
                }));
            } else if (half->type == kRun) {
                const std::uint8_t value = in.data.Byte();
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                XD_TRY(output.Append(size, [value](std::uint8_t* to, std::uint32_t, std::uint32_t n) {
                    std::memset(to, value, n);
                    return XDELTA_OK;
                }));
            } else {
                const std::uint64_t here = sourceSize + produced;
                bool ok = true;
                const std::uint64_t address = cache.Decode(half->mode, here, in.addr, &ok);
                if (!ok || !in.addr.Ok() || address >= here) return XDELTA_CORRUPT;
                if (address < sourceSize) {
                    if (size > sourceSize - address) return XDELTA_CORRUPT;  // crosses into the target
                    const std::uint64_t position = in.segmentPosition + address;
                    SourceReader& source = *in.source;
                    XD_TRY(output.Append(size, [position, &source](std::uint8_t* to, std::uint32_t at,
                                                                   std::uint32_t n) {
                        return source.Copy(position + at, to, n);
                    }));
                } else {
                    const std::uint8_t* from = out + (address - sourceSize);
                    XD_TRY(output.Append(size, [from](std::uint8_t* to, std::uint32_t at, std::uint32_t n) {
                        // Pieces in order keep the byte-at-a-time meaning.
                        if (from + at + n <= to)
                            std::memcpy(to, from + at, n);
                        else
                            CopyForward(to, from + at, n);
                        return XDELTA_OK;
                    }));
                }
            }
        }
    }
    if (output.Produced() != targetLength || !in.data.AtEnd() || !in.addr.AtEnd()) return XDELTA_CORRUPT;
    return output.HandOver();
}

}  // namespace xdelta
