/*
 * Learns about a patch's output by walking its window headers with ForEachWindow: how long it is,
 * and whether given bytes already equal it. Both functions keep their running state in locals that
 * the visitor captures by reference.
 */
#include "xdelta/target_check.h"

#include <vector>

#include "xdelta/adler32.h"
#include "xdelta/vcdiff_reader.h"

namespace xdelta {

Result PatchOutputLength(PatchInput& patch, std::uint64_t* length, bool* checksums) {
    std::uint64_t total = 0;
    bool all = true;
    XD_TRY(ForEachWindow(patch, [&](const DeltaHeader& w) {
        // Saturates: a patch that claims more than 2^64 bytes claims too much anyway.
        total = total > UINT64_MAX - w.targetLength ? UINT64_MAX : total + w.targetLength;
        all = all && w.hasChecksum;
        return XDELTA_OK;
    }));
    *length = total;
    *checksums = all;
    return XDELTA_OK;
}

Result CheckPatchOutput(PatchInput& patch, SourceInput& target) {
    const std::uint64_t size = target.Size();
    std::uint64_t at = 0;
    std::vector<std::uint8_t> window;
    XD_TRY(ForEachWindow(patch, [&](const DeltaHeader& w) {
        // Comparing with what is left keeps `at` from passing `size`, so the subtraction cannot
        // wrap.
        if (!w.hasChecksum || w.targetLength > size - at) return XDELTA_WRONG_SOURCE;
        window.resize(w.targetLength);
        const Result read = target.ReadAt(at, window.data(), window.size());
        if (read != XDELTA_OK) return read;
        if (Adler32(1, window.data(), window.size()) != w.checksum) return XDELTA_WRONG_SOURCE;
        at += w.targetLength;
        return XDELTA_OK;
    }));
    // Bytes left over after the last window mean a mismatch; a patch without windows matches only
    // an empty target.
    return at == size ? XDELTA_OK : XDELTA_WRONG_SOURCE;
}

}  // namespace xdelta
