#include "xdelta/instructions.h"

#include <cstring>

#include "xdelta/address_cache.h"
#include "xdelta/code_table.h"

namespace xdelta {
namespace {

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

// The instruction loop shared by running and walking a window: reads each
// code and its sizes and addresses with every check of RunInstructions, and
// hands each instruction to `exec`, which produces (or only counts) its
// bytes: Add(bytes, size), Run(value, size), SourceCopy(position, size),
// TargetCopy(offset in the window, size), each returning a Result.
template <typename Exec>
Result ForEachInstruction(WindowInput& in, std::uint32_t targetLength, Exec& exec) {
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

            if (half->type == kAdd) {
                const std::uint8_t* bytes = in.data.Take(size);
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                XD_TRY(exec.Add(bytes, size));
            } else if (half->type == kRun) {
                const std::uint8_t value = in.data.Byte();
                if (!in.data.Ok()) return XDELTA_CORRUPT;
                XD_TRY(exec.Run(value, size));
            } else {
                const std::uint64_t here = sourceSize + produced;
                bool ok = true;
                const std::uint64_t address = cache.Decode(half->mode, here, in.addr, &ok);
                if (!ok || !in.addr.Ok() || address >= here) return XDELTA_CORRUPT;
                if (address < sourceSize) {
                    if (size > sourceSize - address) return XDELTA_CORRUPT;  // crosses into the target
                    XD_TRY(exec.SourceCopy(in.segmentPosition + address, size));
                } else {
                    XD_TRY(exec.TargetCopy(address - sourceSize, size));
                }
            }
            produced += size;
        }
    }
    if (produced != targetLength || !in.data.AtEnd() || !in.addr.AtEnd()) return XDELTA_CORRUPT;
    return XDELTA_OK;
}

// Produces the window's bytes into its output buffer.
class Producer {
public:
    Producer(std::uint8_t* out, SourceReader* source, StretchSink& sink) : m_out(out), m_source(source), m_output(out, sink) {}

    Result Add(const std::uint8_t* bytes, std::uint32_t size) {
        return m_output.Append(size, [bytes](std::uint8_t* to, std::uint32_t at, std::uint32_t n) {
            std::memcpy(to, bytes + at, n);
            return XDELTA_OK;
        });
    }
    Result Run(std::uint8_t value, std::uint32_t size) {
        return m_output.Append(size, [value](std::uint8_t* to, std::uint32_t, std::uint32_t n) {
            std::memset(to, value, n);
            return XDELTA_OK;
        });
    }
    Result SourceCopy(std::uint64_t position, std::uint32_t size) {
        SourceReader& source = *m_source;
        return m_output.Append(size, [position, &source](std::uint8_t* to, std::uint32_t at, std::uint32_t n) {
            return source.Copy(position + at, to, n);
        });
    }
    Result TargetCopy(std::uint64_t offset, std::uint32_t size) {
        const std::uint8_t* from = m_out + offset;
        return m_output.Append(size, [from](std::uint8_t* to, std::uint32_t at, std::uint32_t n) {
            // Pieces in order keep the byte-at-a-time meaning.
            if (from + at + n <= to)
                std::memcpy(to, from + at, n);
            else
                CopyForward(to, from + at, n);
            return XDELTA_OK;
        });
    }
    Result Finish() { return m_output.HandOver(); }

private:
    std::uint8_t* m_out;
    SourceReader* m_source;
    WindowOutput m_output;
};

// Counts the window's bytes and reports its source copies.
class Walker {
public:
    explicit Walker(SourceCopyVisitor& visit) : m_visit(visit) {}
    Result Add(const std::uint8_t*, std::uint32_t size) { return Advance(size); }
    Result Run(std::uint8_t, std::uint32_t size) { return Advance(size); }
    Result TargetCopy(std::uint64_t, std::uint32_t size) { return Advance(size); }
    Result SourceCopy(std::uint64_t position, std::uint32_t size) {
        XD_TRY(m_visit.SourceCopy(m_produced, position, size));
        return Advance(size);
    }

private:
    Result Advance(std::uint32_t size) {
        m_produced += size;
        return XDELTA_OK;
    }
    SourceCopyVisitor& m_visit;
    std::uint32_t m_produced = 0;
};

}  // namespace

Result RunInstructions(WindowInput& in, std::uint8_t* out, std::uint32_t targetLength, StretchSink& sink) {
    Producer producer(out, in.source, sink);
    XD_TRY(ForEachInstruction(in, targetLength, producer));
    // The last stretch is handed over only once the window has passed every check.
    return producer.Finish();
}

Result WalkInstructions(WindowInput& in, std::uint32_t targetLength, SourceCopyVisitor& visit) {
    Walker walker(visit);
    return ForEachInstruction(in, targetLength, walker);
}

}  // namespace xdelta
