#pragma once
// Re-encoding a patch: the same windows, segments, instructions, addresses
// and checksums; the secondary compression of the sections chosen again.
//
// xdelta3 compresses every section of 10 bytes or more with LZMA preset 0,
// a fast match finder and a 256 KiB dictionary. Here each section type's
// stream gets preset 6's match finder and a dictionary that holds all of
// that type's sections (at most kMaxRecodeDictionary), and a section type
// is stored uncompressed in every window when that is smaller, as it is for
// the short sections of a small patch. Data sections that look random
// (already compressed media) are stored as they are. The application header
// (the encoder's file names, which no decoder needs) is left out.
//
// The result decodes to the same bytes as its input, by this decoder and by
// xdelta3. It is smaller where the sections hold text or code; where the
// data looks random and is stored as it is, xdelta3's own LZMA may have
// saved a little more (callers keep the input as a candidate). A patch
// whose sections are uncompressed never grows, bar a byte of a section's
// length.
#include <cstdint>
#include <vector>

#include "xdelta/io.h"
#include "xdelta/result.h"
#include "xdelta/secondary.h"

namespace xdelta {

// The largest LZMA dictionary a re-encoded patch asks for, per section
// type: preset 6's own, well inside what the decoder accepts. On 10 MB of
// data sections (five languages' message catalogs replaced by five
// others') 64 MiB saved nothing over it, and the encoder's match finder
// needs about 11 times the dictionary.
constexpr std::uint32_t kMaxRecodeDictionary = 8u << 20;

// Reads `patch`, any patch this decoder applies, and appends its re-encoded
// form to `out`. Fails as decoding would on a patch it cannot read
// (XDELTA_CORRUPT, XDELTA_UNSUPPORTED, ...), or XDELTA_OUT_OF_MEMORY.
Result RecodePatch(PatchInput& patch, std::vector<std::uint8_t>& out);

}  // namespace xdelta
