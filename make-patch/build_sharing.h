#pragma once
// Several builds in one distribution: each build's patch set is made and
// verified on its own, then the further builds' files join the first
// build's patch folder, stored once (patchset/game_builds.h has the layout).
#include <cstdint>
#include <vector>

#include "framework/cstring.h"
#include "make-patch/console.h"
#include "make-patch/make_patch.h"
#include "make-patch/summary.h"
#include "patchset/game_builds.h"

namespace mp {

// One build's patch set as made: its archives, warnings, the console slot
// of its art work, and the folder that holds it.
struct BuildPatchSet {
    std::vector<ArchiveReport> archives;  // 00audio, 01audio, movies, art
    std::vector<CString> warnings;
    int slot = -1;
    CString folder;
};

struct SharingReport {
    struct Build {
        CString name;
        unsigned own = 0, shared = 0;  // files stored for it, files it takes from earlier builds
        std::uint64_t ownBytes = 0;
    };
    std::vector<Build> builds;
    std::uint64_t separate = 0;  // every build's patch set on its own
    std::uint64_t stored = 0;    // what the distribution stores
};

// Moves the files of builds[1..] that no earlier build holds into
// "patchFolder\builds\NAME\..." and names every build with its archives and
// files. A file is shared when an earlier build stores the same bytes; a
// delta patch also when an earlier build has the same original and
// translated archive (xdelta3's own header may name other folders).
std::vector<GameBuild> ShareBuildFiles(const std::vector<BuildInput>& builds, const std::vector<BuildPatchSet>& made,
                                       const CString& patchFolder, SharingReport& report);

void PrintSharing(const SharingReport& report, Console& console);

}  // namespace mp
