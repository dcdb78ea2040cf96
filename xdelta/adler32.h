#pragma once
// Adler-32 as zlib defines it: adler32(1, data, size) starts a new sum.
#include <cstddef>
#include <cstdint>

namespace xdelta {

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

// The same without the code for newer processors (AVX2) that Adler32 picks
// at run time where the processor has it: what older processors run.
std::uint32_t Adler32Baseline(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

}  // namespace xdelta
