#pragma once
// Writing VCDIFF patches that this decoder and xdelta3 read: the mirror of
// vcdiff_reader.h and instructions.h, with the same code table and address
// cache. The file header names LZMA secondary compression (the layout is in
// vcdiff_reader.h); windows hold ADD, RUN and COPY from the source.
//
// A window is built front to back (Add, Copy), then written: its source
// segment is the span of its copies, each address is given the cache mode
// that writes it shortest, each instruction the shortest code of the
// default table for it alone (no paired codes). The instruction and
// address sections of 10 bytes or more are compressed, as xdelta3 does;
// the data section when the caller asks (see LooksCompressible).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xdelta/io.h"
#include "xdelta/result.h"
#include "xdelta/section_encoder.h"

namespace xdelta {

class WindowBuilder {
public:
    // Appends `size` bytes of literal output (an ADD, or a RUN when they are
    // one byte repeated).
    void Add(const std::uint8_t* data, std::uint32_t size);
    // Appends `size` bytes copied from the source at `position`.
    void Copy(std::uint64_t position, std::uint32_t size);

    std::uint32_t TargetLength() const { return m_targetLength; }
    bool Empty() const { return m_ops.empty(); }
    // The source span [SegmentStart, SegmentEnd) the copies so far need.
    std::uint64_t SegmentStart() const { return m_segmentStart; }
    std::uint64_t SegmentEnd() const { return m_segmentEnd; }
    // The literal bytes so far (the data section, RUN bytes included).
    const std::vector<std::uint8_t>& Data() const { return m_data; }
    void Clear();

private:
    friend class PatchWriter;
    struct Op {
        std::uint8_t type;        // kAdd, kRun, kCopy
        std::uint32_t size;
        std::uint64_t position;   // kCopy: in the source
    };
    std::vector<Op> m_ops;
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_targetLength = 0;
    std::uint64_t m_segmentStart = UINT64_MAX;
    std::uint64_t m_segmentEnd = 0;
};

class PatchWriter {
public:
    // `preset`: the LZMA preset of the compressed sections.
    PatchWriter(TargetOutput& out, std::uint32_t preset);

    // The file header; first.
    Result WriteHeader();
    // One window. The segment's length must fit 32 bits and the target
    // 16 MiB (kMaxTargetWindow). `compressData`: the data section goes
    // through LZMA. `checksum`: the window output's Adler-32, or null for a
    // window without one.
    Result WriteWindow(const WindowBuilder& window, bool compressData, const std::uint32_t* checksum);

    std::uint64_t BytesWritten() const { return m_written; }

private:
    Result Put(const std::vector<std::uint8_t>& bytes);

    TargetOutput& m_out;
    LzmaSectionEncoder m_lzma;
    std::uint64_t m_written = 0;
    // Scratch of WriteWindow, kept for the next window.
    std::vector<std::uint8_t> m_inst, m_addr, m_sections[kSectionTypes];
};

// A window whose sections are already in their stored form (a patch
// re-encoded): written as it is, its delta length computed.
struct StoredWindow {
    std::uint8_t indicator = 0;         // kWinSource, kWinAdler32
    std::uint32_t segmentSize = 0;      // with kWinSource
    std::uint64_t segmentPosition = 0;
    std::uint32_t targetLength = 0;
    std::uint8_t deltaIndicator = 0;    // which sections are compressed
    std::uint32_t checksum = 0;         // with kWinAdler32
    const std::vector<std::uint8_t>* sections[kSectionTypes] = {};  // as stored
};

// Writes `window` to `out`; adds the bytes written to `*written`.
Result WriteStoredWindow(TargetOutput& out, const StoredWindow& window, std::uint64_t* written);

// Whether LZMA is worth running over `data`: false for bytes that look
// random to an order-0 estimate (already compressed media, zlib streams),
// which LZMA cannot shrink and crosses several times slower than other data.
bool LooksCompressible(const std::uint8_t* data, std::size_t size);

}  // namespace xdelta
