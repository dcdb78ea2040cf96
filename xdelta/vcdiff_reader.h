#pragma once
// Reading the framing of a VCDIFF patch as the xdelta3 encoder writes it:
// the file header, the window headers and the delta-encoding headers.
//
// Integers ("varint") are unsigned, big-endian base 128, bit 7 set on every
// byte but the last. Sizes and addresses are 32-bit; the source segment
// position is 64-bit. A value that does not fit is an error.
//
// File header
//   D6 C3 C4 00        "VCD" with the high bits set, version 0
//   Hdr_Indicator      0x01 secondary compressor, 0x02 code table,
//                      0x04 application header; other bits are 0
//   [compressor id]    if 0x01: 1 DJW, 2 LZMA, 16 FGK
//   [code table]       if 0x02: varint length + data (refused)
//   [app header]       if 0x04: varint length + that many bytes of text,
//                      "tgtname/tgtcomp/srcname/srccomp" or
//                      "tgtname/tgtcomp"; a comp letter (B, G, Z, Y) means
//                      the encoder decompressed its inputs first (refused)
// Windows follow to the end of the file, without padding or trailer.
//
// Window
//   Win_Indicator      0x01 VCD_SOURCE, 0x02 VCD_TARGET (refused),
//                      0x04 Adler-32 present; other bits are 0
//   [segment size]     varint32  } if 0x01 or 0x02: the window's bytes
//   [segment position] varint64  } [position, position + size) of the source
//   delta length       varint32: bytes from target length to the end of
//                      the address section
//     target length    varint32, at most 16 MiB
//     Delta_Indicator  0x01 data, 0x02 instructions, 0x04 addresses are
//                      compressed (only with a secondary compressor)
//     data length      varint32 } stored sizes of the three sections
//     inst length      varint32 }
//     addr length      varint32 }
//     [Adler-32]       4 bytes big-endian, if Win_Indicator has 0x04:
//                      adler32(1, window output) as zlib computes it
//     data section     ADD and RUN bytes
//     inst section     instruction codes and explicit sizes
//     addr section     COPY addresses
//   A compressed section is a varint (decoded size, not 0) followed by the
//   compressor's payload.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "xdelta/byte_reader.h"
#include "xdelta/io.h"
#include "xdelta/result.h"

namespace xdelta {

constexpr std::uint32_t kMaxTargetWindow = 16u << 20;

enum : std::uint8_t {
    kHdrSecondary = 0x01,
    kHdrCodeTable = 0x02,
    kHdrAppHeader = 0x04,
    kWinSource = 0x01,
    kWinTarget = 0x02,
    kWinAdler32 = 0x04,
    kDeltaData = 0x01,
    kDeltaInst = 0x02,
    kDeltaAddr = 0x04,
};

enum : std::uint8_t { kSecondaryDjw = 1, kSecondaryLzma = 2, kSecondaryFgk = 16 };

struct FileHeader {
    std::uint8_t indicator = 0;
    std::uint8_t secondaryId = 0;      // with kHdrSecondary
    bool externalCompression = false;  // the app header names a compressor
};

struct WindowHeader {
    std::uint8_t indicator = 0;
    std::uint32_t segmentSize = 0;
    std::uint64_t segmentPosition = 0;
    std::uint32_t deltaLength = 0;
};

struct DeltaHeader {
    std::uint32_t targetLength = 0;
    std::uint8_t indicator = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t instLength = 0;
    std::uint32_t addrLength = 0;
    bool hasChecksum = false;
    std::uint32_t checksum = 0;
};

// Longest possible delta header: four 5-byte varints, the indicator and the
// checksum.
constexpr std::size_t kMaxDeltaHeader = 4 * 5 + 1 + 4;

// Buffered front-to-back reading of the patch. Running out of bytes inside
// a structure is XDELTA_CORRUPT (a truncated patch).
class PatchStream {
public:
    explicit PatchStream(PatchInput& input) : m_input(input) {}
    PatchStream(const PatchStream&) = delete;
    PatchStream& operator=(const PatchStream&) = delete;

    Result AtEnd(bool* end);
    Result Byte(std::uint8_t* value);
    Result Varint32(std::uint32_t* value);
    Result Varint64(std::uint64_t* value);
    Result Read(std::uint8_t* data, std::size_t size);
    Result Skip(std::uint64_t size);
    std::uint64_t Remaining() const { return m_input.Size() - m_consumed; }

private:
    template <typename T>
    Result Varint(T* value);
    Result Fill();

    PatchInput& m_input;
    std::uint8_t m_buffer[16 * 1024];  // large reads bypass it
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumed = 0;  // bytes handed out or skipped
};

// Reads the file header up to the first window. XDELTA_NOT_VCDIFF when the
// magic is missing, XDELTA_UNSUPPORTED for another format version.
Result ReadFileHeader(PatchStream& patch, FileHeader* header);

// XDELTA_UNSUPPORTED for a code table, DJW/FGK compression or externally
// compressed inputs; such patches can still be walked window by window.
Result CheckSupported(const FileHeader& header);

// Reads one window header; `*end` is true (and nothing read) at the end of
// the patch. The delta length is checked against what is left of the patch.
Result ReadWindowHeader(PatchStream& patch, WindowHeader* window, bool* end);

// Parses the delta-encoding header at the start of the window's delta bytes
// and checks that the three section lengths fill the delta exactly.
Result ParseDeltaHeader(ByteReader& delta, const FileHeader& file, const WindowHeader& window,
                        DeltaHeader* header);

// Walks the window headers without decoding, handing each window's delta
// header to `visit`; a result other than XDELTA_OK from it ends the walk.
Result ForEachWindow(PatchInput& patch, const std::function<Result(const DeltaHeader&)>& visit);

// Walks the window headers without decoding. `*count` is the number of
// windows when the result is XDELTA_OK.
Result CountWindows(PatchInput& patch, std::uint32_t* count);

}  // namespace xdelta
