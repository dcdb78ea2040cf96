#pragma once
// Running one window's instructions: the default code table, the address
// cache, and ADD, RUN and COPY into the window's output buffer.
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

// Produces exactly `targetLength` bytes at `out`. XDELTA_CORRUPT when an
// instruction reads past a section, writes past the window, copies from an
// address not yet produced or across the source/target boundary, or when a
// section is not consumed exactly.
Result RunInstructions(WindowInput& in, std::uint8_t* out, std::uint32_t targetLength);

}  // namespace xdelta
