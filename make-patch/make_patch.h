#pragma once
// make-patch: a complete patch distribution made from an original and a
// translated game folder, verified before it is put in place.
#include <cstdint>
#include <vector>

#include "framework/cstring.h"
#include "make-patch/console.h"

namespace mp {

// One build of the game (--build NAME ORIGINAL TRANSLATED).
struct BuildInput {
    CString name;  // the patch team's label: ASCII letters, digits, '.', '-', '_'
    CString original, translated;
};

struct Options {
    CString original, translated, out;  // the positional form: one build without a name
    std::vector<BuildInput> builds;     // --build, in order; when given, original and translated are unused
    CString xdelta3 = L"xdelta3";
    CString installer;          // folder with Setup.exe, zlib1.dll, Xdelta.dll; empty: none
    bool verifyInstall = false;  // also install on a scratch copy and compare
    bool fast = false;           // each delta patch in xdelta3's defaults only, not the smallest encoding
};

// Builds OUT; throws Failure (with its exit status) for anything that stops
// it, with nothing left at OUT.
void MakePatch(const Options& options, Console& console);

}  // namespace mp
