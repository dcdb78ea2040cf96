#pragma once
// What make-patch made, for the summary at the end.
#include <cstdint>
#include <vector>

#include "framework/cstring.h"
#include "make-patch/art_patches.h"
#include "make-patch/console.h"
#include "patchset/manifest.h"

namespace mp {

struct ArchiveReport {
    CString name;
    FileDigest original, result;
    std::uint64_t patchBytes = 0;    // the delta archives' patch
    std::uint64_t defaultBytes = 0;  // ... as xdelta3's defaults alone made it (earlier releases)
    CString encoding;                // ... how the patch kept was made
    std::vector<ArtPatchFile> art;  // art.rcf: one per changed id
    std::size_t entries = 0;
    std::vector<CString> warnings;  // encodings passed over because they did not check
};

struct Report {
    CString out;
    std::vector<ArchiveReport> archives;
    std::vector<CString> warnings;
    bool installVerified = false;
};

void PrintSummary(const Report& report, Console& console);

// 1234567 -> "1,234,567"
CString Thousands(std::uint64_t value);

}  // namespace mp
