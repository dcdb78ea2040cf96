#pragma once
// Whether bytes already are what a patch makes, told from the patch's
// window headers alone: each window carries its output's length and, as
// the xdelta3 encoder writes by default, its Adler-32. Nothing is decoded,
// so the check costs one read of the bytes and of the headers. Part of the
// decoder library (xdelta_core), beside DecodePatch; the shared library's
// three C exports do not carry it.
#include <cstdint>

#include "xdelta/io.h"
#include "xdelta/result.h"

namespace xdelta {

// The length of the patch's output (the sum of its windows' target
// lengths) in `*length`, and in `*checksums` whether every window carries
// an Adler-32. Another result than XDELTA_OK when the patch cannot be read.
Result PatchOutputLength(PatchInput& patch, std::uint64_t* length, bool* checksums);

// XDELTA_OK when `target` holds exactly the patch's output: every window's
// bytes, read in order from offset 0, have the window's Adler-32 and the
// windows end where `target` ends. XDELTA_WRONG_SOURCE when it differs or a
// window has no checksum; another result when either cannot be read.
Result CheckPatchOutput(PatchInput& patch, SourceInput& target);

}  // namespace xdelta
