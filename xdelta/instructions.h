#pragma once
// Running one window's instructions: the default code table, the address
// cache, and ADD, RUN and COPY into the window's output buffer.
#include <cstddef>
#include <cstdint>

#include "xdelta/byte_reader.h"
#include "xdelta/result.h"
#include "xdelta/source_reader.h"

namespace xdelta {

// The readers point into real buffers, also when a section is empty.
struct WindowInput {
    ByteReader data;               // ADD and RUN bytes
    ByteReader inst;               // codes and explicit sizes
    ByteReader addr;               // COPY addresses
    SourceReader* source;          // null when the window has no segment
    std::uint64_t segmentPosition; // where the segment starts in the source
    std::uint32_t segmentSize;     // its length L: addresses below L name it
};

// Receives a window's output front to back, in stretches of at most
// kStretchSize bytes, each handed over as soon as it is complete: while its
// bytes are still in the processor's cache.
class StretchSink {
public:
    virtual Result Take(const std::uint8_t* data, std::size_t size) = 0;

protected:
    ~StretchSink() = default;
};

// Small enough that a stretch, the kernel's copy of it and the source bytes
// it came from fit the second-level cache together.
constexpr std::size_t kStretchSize = 256 * 1024;

// Produces exactly `targetLength` bytes at `out` (the whole window stays
// there: COPYs inside the target window read it back) and hands them to
// `sink` as they are made. XDELTA_CORRUPT when an instruction reads past a
// section, writes past the window, copies from an address not yet produced
// or across the source/target boundary, or when a section is not consumed
// exactly; the last stretch is handed over only after those checks.
Result RunInstructions(WindowInput& in, std::uint8_t* out, std::uint32_t targetLength, StretchSink& sink);

// Receives the COPYs from a window's source segment while its instructions
// are walked: `produced` bytes of the window's output come before the copy,
// which takes `size` bytes from `position` of the source file.
class SourceCopyVisitor {
public:
    virtual Result SourceCopy(std::uint32_t produced, std::uint64_t position, std::uint32_t size) = 0;

protected:
    ~SourceCopyVisitor() = default;
};

// Walks the window's instructions without producing anything (no source is
// read, `in.source` may be null): the checks of RunInstructions, and every
// source COPY handed to `visit` in order.
Result WalkInstructions(WindowInput& in, std::uint32_t targetLength, SourceCopyVisitor& visit);

}  // namespace xdelta
