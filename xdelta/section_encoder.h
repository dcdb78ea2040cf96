#pragma once
// LZMA secondary compression of sections, as the decoder (LzmaSections) and
// xdelta3 read it: one .xz stream per section type for the whole patch
// (LZMA2, no check), each section ended by a sync flush and never by the
// end of the stream. The first compressed section of a type starts with the
// stream and block headers; later ones hold continuation chunks only.
//
// A section once given to a stream must be stored compressed: the stream's
// later chunks refer back to it. Whether to compress is decided before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xdelta/result.h"
#include "xdelta/secondary.h"

namespace xdelta {

// One section type's stream: an xz preset, and the dictionary in bytes (0:
// the preset's own). A dictionary no larger than all of that type's
// sections together compresses them as well as a larger one, and costs the
// encoder and the decoder only what it holds.
struct LzmaStreamSettings {
    std::uint32_t preset = 0;
    std::uint32_t dictionary = 0;
};

class LzmaSectionEncoder {
public:
    // `preset`: an xz preset 0..9. The decoder's dictionary grows with it
    // (preset 0: 256 KiB, 6: 8 MiB); every preset up to 9 (64 MiB) fits
    // the decoder's memory limit.
    explicit LzmaSectionEncoder(std::uint32_t preset);
    // Each section type's stream with settings of its own.
    explicit LzmaSectionEncoder(const LzmaStreamSettings (&settings)[kSectionTypes]);
    ~LzmaSectionEncoder();
    LzmaSectionEncoder(const LzmaSectionEncoder&) = delete;
    LzmaSectionEncoder& operator=(const LzmaSectionEncoder&) = delete;

    // Appends the section's stored form to `out`: its size as a VCDIFF
    // integer, then the stream's chunks for it. `size` is not 0.
    Result Encode(SectionType type, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    struct Stream;
    LzmaStreamSettings m_settings[kSectionTypes];
    Stream* m_streams[kSectionTypes];
};

}  // namespace xdelta
