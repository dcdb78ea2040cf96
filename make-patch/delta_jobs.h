#pragma once
// A delta archive's share of make-patch's jobs: one job per encoding
// (CandidateOptions, each with its re-encoding), side by side on every
// thread; when the last has ended, one job that keeps the smallest patch our
// decoder turns into the translated archive (compared byte for byte, the
// translated archive hashed on the way), and hashes the original.
#include <cstddef>
#include <mutex>
#include <vector>

#include "make-patch/candidates.h"
#include "make-patch/console.h"
#include "make-patch/encoder.h"
#include "make-patch/job_runner.h"
#include "make-patch/summary.h"

namespace mp {

struct DeltaArchive {
    CString name;    // "00audio.rcf"
    CString source;  // the original archive
    CString target;  // the translated archive
    CString patch;   // where the patch goes: "...\patch\00audio.patch"
    CString work;    // a scratch file name for the candidates
};

class DeltaJobs {
public:
    // Fills `report` (name, original, result, patch sizes, encoding) by the
    // end of the run.
    DeltaJobs(JobRunner& jobs, Console& console, const Encoder& encoder, bool fast, DeltaArchive archive,
              ArchiveReport& report);
    DeltaJobs(const DeltaJobs&) = delete;
    DeltaJobs& operator=(const DeltaJobs&) = delete;

    // Adds the encodings' jobs at `rank`; the rest follows from them.
    void Start(int rank);

private:
    void Encode(const EncoderOptions& options, std::size_t index);
    void Choose();

    JobRunner& m_jobs;
    Console& m_console;
    const Encoder& m_encoder;
    const bool m_fast;
    const DeltaArchive m_archive;
    ArchiveReport& m_report;
    const int m_slot;
    int m_rank = 0;

    std::mutex m_lock;
    std::size_t m_pending = 0;  // encodings not yet done
    std::vector<Candidate> m_candidates;
};

}  // namespace mp
