/*
 * Runs one delta archive through two stages on the shared JobRunner. Start adds one Encode job per
 * option set; each adds its candidates to a list under m_lock, and the one that brings m_pending
 * to zero adds Choose. Choose tries the candidates in sorted order, decodes each against the
 * translated archive and stops at the first that matches. The object must outlive the run, since
 * the jobs hold a bare pointer to it.
 */
#include "make-patch/delta_jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "framework/cfile.h"
#include "make-patch/failure.h"
#include "make-patch/files.h"
#include "patchset/decode_check.h"

namespace mp {

DeltaJobs::DeltaJobs(JobRunner& jobs, Console& console, const Encoder& encoder, bool fast, DeltaArchive archive,
                     ArchiveReport& report)
    : m_jobs(jobs),
      m_console(console),
      m_encoder(encoder),
      m_fast(fast),
      m_archive(std::move(archive)),
      m_report(report),
      m_slot(console.AddSlot(m_archive.name)) {}

void DeltaJobs::Start(int rank) {
    m_report.name = m_archive.name;
    m_rank = rank;
    const std::vector<EncoderOptions> sets =
        CandidateOptions(FileSize(m_archive.source), FileSize(m_archive.target), false, m_fast);
    // Set before the first Add: a worker may run Encode at once, and its decrement must find the
    // full count.
    m_pending = sets.size();
    for (std::size_t k = 0; k < sets.size(); ++k)
        m_jobs.Add(rank, [this, options = sets[k], k](unsigned) { Encode(options, k); });
}

void DeltaJobs::Encode(const EncoderOptions& options, std::size_t index) {
    m_console.Activity(m_slot, L"编码");
    std::vector<Candidate> made;
    std::vector<CString> warnings;
    MakeCandidates(m_encoder, options, index, m_fast, m_archive.source, m_archive.target, m_archive.work, m_archive.name,
                   made, warnings);
    for (const CString& w : warnings) m_console.Line(w);
    // Encoding runs outside the lock, so the option sets proceed side by side; just the merging of
    // results is serialised.
    std::lock_guard<std::mutex> hold(m_lock);
    m_candidates.insert(m_candidates.end(), made.begin(), made.end());
    m_report.warnings.insert(m_report.warnings.end(), warnings.begin(), warnings.end());
    if (--m_pending == 0) m_jobs.Add(m_rank, [this](unsigned) { Choose(); });
}

void DeltaJobs::Choose() {
    SortCandidates(m_candidates);
    // Recorded before the loop, which may stop at a smaller candidate and never reach the
    // defaults' one.
    for (const Candidate& c : m_candidates)
        if (c.defaults) m_report.defaultBytes = c.size;
    for (const Candidate& c : m_candidates) {
        CFile::Rename(c.path, m_archive.patch);
        const std::uint32_t windows = CountPatchWindows(m_archive.patch);
        std::atomic<std::uint32_t> done{0};
        // A total of 0 would make the console show seconds instead of a percentage, hence at least
        // 1.
        m_console.Activity(m_slot, L"校验补丁", std::max<std::uint32_t>(windows, 1));
        std::atomic<bool> decoding{true};
        std::thread watch([&] {  // the decoder counts windows; the console shows them
            while (decoding.load()) {
                m_console.Progress(m_slot, done.load());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const DecodeCheck check = CheckDecode(m_archive.source, m_archive.patch, &m_archive.target, &done, &m_report.result);
        decoding.store(false);
        // The watcher uses locals of this iteration by reference, so it has to end before they go;
        // it may sleep up to 100 ms more.
        watch.join();
        if (check == DecodeCheck::matches) {
            m_report.patchBytes = c.size;
            m_report.encoding = c.label;
            break;
        }
        if (check == DecodeCheck::outOfMemory) Fail(kExitSystem, text::kOutOfMemory);
        const CString failed = CString::Formatted(
            check == DecodeCheck::differs ? text::kVerifyDeltaDiffers : text::kVerifyDeltaRefused, m_archive.patch);
        // A failed candidate gives way to the next in order, but when the defaults' patch fails
        // the run stops, even if others remain.
        if (c.defaults) Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, failed));
        CFile::Remove(m_archive.patch);
        const CString warning = CString::Formatted(text::kCandidateFailed, failed, c.label);
        m_console.Line(warning);
        m_report.warnings.push_back(warning);
    }
    RemoveCandidates(m_candidates, {});
    m_console.Activity(m_slot, L"计算校验值");
    FileDigest digest;
    if (!DigestFile(m_archive.source, digest, {})) throw CFileException(CFileException::genericException, 0, m_archive.source);
    m_report.original = digest;
    m_console.Idle(m_slot);
}

}  // namespace mp
