// art-phase-bench GAME_FOLDER
//
// Runs the art phase of an installation on GAME_FOLDER/art.rcf, with the
// current folder as the distribution folder (patch\art, workspace "temp"),
// exactly as the installation worker does: the patch libraries loaded at
// run time, a zeroed art count cell, one engine that delivers the rebuilt
// archive as "art.rcf.ready" (the run puts it in place at its commit),
// MergeArtArchive, and the engine destroyed (which removes the workspace)
// before the program ends.
//
// Prints the result, the counters and how long the merge and the removal of
// the workspace took; exit status 0 when the result is 1.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "archive/game_file_operation.h"
#include "archive/progress_counters.h"
#include "framework/cfile.h"
#include "framework/cstring.h"
#include "archive/patch_libraries.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: art-phase-bench GAME_FOLDER  (run in the distribution folder)\n");
        return 2;
    }
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    if (!libraries.IsValid()) {
        std::fprintf(stderr, "art-phase-bench: cannot load %s and %s with all seven entry points\n",
                     ToUtf8(ZlibLibraryName()).c_str(), ToUtf8(DecoderLibraryName()).c_str());
        return 2;
    }

    ProgressCounters counters;
    std::uint32_t artCount = 0;
    counters.pCurrent.store(&artCount);
    using Clock = std::chrono::steady_clock;
    int result = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point merged;
    try {
        PackFileOperation::GameFileOperation engine(libraries, counters);
        engine.DeliverRebuiltArchiveAs(L"art.rcf.ready");
        result = engine.MergeArtArchive(FromUtf8(argv[1]));
        merged = Clock::now();
    } catch (const CFileException& e) {
        std::fprintf(stderr, "art-phase-bench: file error %d (os error %ld) on %s\n", static_cast<int>(e.m_cause),
                     e.m_lOsError, ToUtf8(e.m_strFileName).c_str());
        FreePatchLibraries(libraries);
        return 3;
    }
    const Clock::time_point removed = Clock::now();
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    std::printf("result %d total %u current %u; merge %.2f s, workspace removal %.2f s\n", result,
                counters.nTotal.load(), LoadCount(&artCount), seconds(merged - start), seconds(removed - merged));
    FreePatchLibraries(libraries);
    return result == 1 ? 0 : 1;
}
