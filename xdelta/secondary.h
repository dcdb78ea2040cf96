#pragma once
// LZMA secondary compression of the data, instruction and address sections.
//
// The encoder keeps one .xz stream per section type for the whole patch and
// ends every section with a sync flush, never finishing the stream: the
// first compressed section of a type starts with the stream and block
// headers, later ones hold only continuation LZMA2 chunks. So the three
// decoders live for the whole patch, and windows are decoded strictly in
// order.
#include <cstddef>
#include <cstdint>

#include "xdelta/result.h"

namespace xdelta {

enum SectionType { kDataSection = 0, kInstSection = 1, kAddrSection = 2, kSectionTypes = 3 };

// The largest LZMA dictionary a stream may ask for: 64 MiB, the strongest
// xz preset's (xdelta3 asks for 256 KiB). A stream that asks for more is
// XDELTA_UNSUPPORTED. So the three streams of a patch cost at most
// 3 x (64 MiB + liblzma's state of under 1 MiB); a stream only ever writes
// the part of its dictionary that its sections fill.
constexpr std::uint32_t kMaxLzmaDictionary = 64u << 20;

class LzmaSections {
public:
    LzmaSections();
    ~LzmaSections();
    LzmaSections(const LzmaSections&) = delete;
    LzmaSections& operator=(const LzmaSections&) = delete;

    // Decodes one section's payload to exactly `outSize` bytes, consuming
    // all of `in`.
    Result Decode(SectionType type, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                  std::size_t outSize);

private:
    struct Stream;
    Stream* m_streams[kSectionTypes];
};

}  // namespace xdelta
