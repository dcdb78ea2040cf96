/*
 * Splits the comparison of the two archives into jobs. The scan queues an entry job for each
 * changed id while it is still reading, and whichever job settles last queues Finish. Entry jobs
 * share the file list, the warnings and the counts under one lock; Finish runs after them and
 * takes none.
 */
#include "make-patch/art_jobs.h"

#include <algorithm>

namespace mp {

ArtJobs::ArtJobs(JobRunner& jobs, Console& console, const ArtInputs& in, const Encoder& encoder, const ArtLayout& layout,
                 std::vector<CString> scratch, ArchiveReport& report)
    : m_jobs(jobs),
      m_console(console),
      m_in(in),
      m_encoder(encoder),
      m_layout(layout),
      m_scratch(std::move(scratch)),
      m_report(report),
      m_slot(console.AddSlot(L"art.rcf")) {}

void ArtJobs::Start() {
    m_report.name = L"art.rcf";
    m_report.entries = m_layout.entries;
    m_jobs.Add(kRankChain, [this](unsigned) { Scan(); });
}

void ArtJobs::Scan() {
    m_console.Activity(m_slot, L"比较条目", m_in.original.Length());
    m_report.original = ScanArtArchives(
        m_in.original, m_in.translated, m_layout,
        [this](const ArtChange& change) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // Counted before the job is added: an entry that settled uncounted would use up
                // the scan's own share and let Finish start early.
                ++m_pending;
                ++m_found;
            }
            m_jobs.Add(kRankEntry, [this, change](unsigned worker) { Entry(change, worker); });
        },
        [this](std::uint64_t n) { m_console.Progress(m_slot, n); });
    std::unique_lock<std::mutex> hold(m_lock);
    m_scanned = true;
    m_console.Activity(m_slot, L"生成并校验条目补丁", std::max<std::size_t>(m_found, 1));
    m_console.Progress(m_slot, m_files.size());
    Settled(hold);
}

void ArtJobs::Entry(const ArtChange& change, unsigned worker) {
    std::vector<CString> warnings;
    // Scratch paths go by worker number, so entries on different workers do not share one.
    const ArtPatchFile file = MakeEntryPatch(m_in, m_encoder, change, m_scratch[worker], warnings);
    for (const CString& w : warnings) m_console.Line(w);
    std::unique_lock<std::mutex> hold(m_lock);
    m_files.push_back(file);
    m_report.warnings.insert(m_report.warnings.end(), warnings.begin(), warnings.end());
    // Until the scan ends the slot counts bytes, not files.
    if (m_scanned) m_console.Progress(m_slot, m_files.size());
    Settled(hold);
}

void ArtJobs::Settled(std::unique_lock<std::mutex>& hold) {
    // The scan settles once like an entry, so the count must include one for it.
    if (--m_pending > 0) return;
    hold.unlock();
    m_jobs.Add(kRankChain, [this](unsigned) { Finish(); });
}

void ArtJobs::Finish() {
    // Entries finish in no fixed order; sorting by id makes the list repeatable.
    std::sort(m_files.begin(), m_files.end(), [](const ArtPatchFile& a, const ArtPatchFile& b) { return a.id < b.id; });
    CheckArtFolder(m_in.artFolder, m_files);
    m_console.Activity(m_slot, L"计算安装结果校验值", m_in.original.Length());
    m_report.result = RebuiltArtDigest(m_in, m_files, [this](std::uint64_t n) { m_console.Progress(m_slot, n); });
    m_report.art = m_files;
    m_console.Idle(m_slot);
}

}  // namespace mp
