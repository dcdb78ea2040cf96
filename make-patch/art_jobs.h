#pragma once
// The art archive's share of make-patch's jobs: one pass over the original
// beside the translated archive (the original's digest and the changed
// entries), a job per changed entry as soon as the pass finds it (its file,
// checked at once), and when every entry is done, the check of the art
// folder and the digest of the archive the installer will rebuild. The
// entries' jobs spread over every thread, so the encoder runs on them while
// the pass and the delta archives' jobs go on.
#include <cstddef>
#include <mutex>
#include <vector>

#include "make-patch/art_diff.h"
#include "make-patch/art_patches.h"
#include "make-patch/console.h"
#include "make-patch/encoder.h"
#include "make-patch/job_runner.h"
#include "make-patch/summary.h"

namespace mp {

class ArtJobs {
public:
    // Ranks of make-patch's jobs: the pass and the digest first (they are
    // the longest chain), then the entries, then the delta archives.
    static constexpr int kRankChain = 0, kRankEntry = 1, kRankDelta = 2;

    // `scratch(worker)`: a folder of that thread's own. Fills `report`
    // (original, result, art, entries) by the end of the run.
    ArtJobs(JobRunner& jobs, Console& console, const ArtInputs& in, const Encoder& encoder, const ArtLayout& layout,
            std::vector<CString> scratch, ArchiveReport& report);
    ArtJobs(const ArtJobs&) = delete;
    ArtJobs& operator=(const ArtJobs&) = delete;

    // Adds the pass; the rest follows from it.
    void Start();
    // The console slot "art.rcf".
    int Slot() const { return m_slot; }

private:
    void Scan();
    void Entry(const ArtChange& change, unsigned worker);
    void Finish();
    // One job of the pass and the entries has ended; the last adds Finish.
    void Settled(std::unique_lock<std::mutex>& hold);

    JobRunner& m_jobs;
    Console& m_console;
    const ArtInputs& m_in;
    const Encoder& m_encoder;
    const ArtLayout& m_layout;
    const std::vector<CString> m_scratch;
    ArchiveReport& m_report;
    const int m_slot;

    std::mutex m_lock;
    std::size_t m_pending = 1;  // the pass and the entries not yet done
    std::size_t m_found = 0;
    bool m_scanned = false;
    std::vector<ArtPatchFile> m_files;
};

}  // namespace mp
