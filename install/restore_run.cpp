#include "install/restore_run.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/failure_messages.h"
#include "install/run_archives.h"
#include "install/run_failure.h"
#include "install/run_files.h"
#include "install/run_log.h"
#include "install/run_progress.h"
#include "patchset/decode_check.h"
#include "patchset/restore_patch.h"
#include "text/messages.h"

namespace {

// A file's size and SHA-256, read from the start, while another thread
// flushes it (through the same handle: neither moves what the other uses).
// Throws CFileException when it cannot be read or flushed.
FileDigest HashWhileFlushing(CFile& file) {
    std::exception_ptr flushFailure;
    const auto flush = [&]() noexcept {
        try {
            file.Flush();
        } catch (...) {
            flushFailure = std::current_exception();
        }
    };
    std::thread flusher;
    try {
        flusher = std::thread(flush);
    } catch (const std::system_error&) {
        flush();
    }
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) thread.join();
        }
    } join{flusher};
    Sha256 sha;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> buffer(1u << 20);
    file.Seek(0, CFile::begin);
    for (std::uint32_t got; (got = file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))) > 0; size += got)
        sha.Update(buffer.data(), got);
    if (flusher.joinable()) flusher.join();
    if (flushFailure) std::rethrow_exception(flushFailure);
    return {size, sha.Finish()};
}

}  // namespace

const wchar_t* RestoreRun::Run(const PatchLibraries& libraries, GameCheck* checked, const std::vector<CString>& archives, RunRecord::Run run) {
    const bool whole = archives.size() == std::size(kRewrittenArchives);
    // This release's verdicts are only wanted where the restore data says
    // nothing: taken once, when first asked for.
    GameCheck own;
    const auto game = [&]() -> GameCheck& {
        if (!checked) {
            own = CheckGameFolder(m_folder, libraries, CString());
            if (m_view.log) LogGameCheck(*m_view.log, m_folder, own);
            checked = &own;
        }
        return *checked;
    };
    switch (m_restore.Load()) {
    case RestoreData::Status::ok: break;
    case RestoreData::Status::damaged: throw RunFailure{CString::Formatted(msg::kRestoreDataDamaged, m_restore.DamagedFile())};
    case RestoreData::Status::unsupported: throw RunFailure{msg::kRestoreDataNewer};
    case RestoreData::Status::none:
    case RestoreData::Status::foreign:
        if (!game().All(ArchiveState::original)) throw RunFailure{msg::kNoRestoreData};
        return msg::kAlreadyOriginal;
    }
    if (m_view.log && !checked) m_view.log->Line(CString::Formatted(msg::kLogRestoreData, msg::kLogRestoreOk));
    m_commit.SetRun(run);

    // Each archive on its own: restored, original already, or changed since.
    struct Step {
        std::size_t slot;
        CString archive;
        PatchManifest::Archive entry;
    };
    std::vector<Step> steps;
    PatchManifest remaining;
    for (std::size_t i = 0; i < std::size(kRewrittenArchives); ++i) {
        const CString name = kRewrittenArchives[i];
        const PatchManifest::Archive* entry = m_restore.Find(name);
        const bool chosen = std::find(archives.begin(), archives.end(), name) != archives.end();
        if (!entry) {
            // Patched, by this release, without a way back.
            if (whole && game().Find(name)->state == ArchiveState::patched) throw RunFailure{msg::kNoRestoreData};
            continue;
        }
        if (!chosen) {
            remaining.archives.push_back(*entry);
            if (!m_restore.Manifest().PatchSetOf(entry->name).empty())
                remaining.patchSets[entry->name] = m_restore.Manifest().PatchSetOf(entry->name);
            for (const PatchManifest::File& f : m_restore.Manifest().files)
                if (f.path == RestoreData::PatchFileOf(name)) remaining.files.push_back(f);
            continue;
        }
        // The archive as installed is told by its size alone: what the
        // restore gives is checked against the original's digest, and only
        // when that fails is the archive hashed (stale, or damaged data).
        ArchiveCheck check;
        if (checked) check = *checked->Find(name);
        check.archive = name;
        check.how = DecidedBy::restoreData;
        const std::uint64_t size = FileLength(Game(name));
        const auto is = [&](const FileDigest& d) { return size == d.size && DigestOf(Game(name), check) && check.digest == d; };
        const bool bySize = size == entry->original.size && size != entry->result.size;
        if (bySize || is(entry->original)) {
            check.state = ArchiveState::patched;
            steps.push_back({i, name, *entry});
        } else if (is(entry->result)) {
            check.state = ArchiveState::original;
        } else {
            throw RunFailure{CString::Formatted(msg::kRestoreDataStale, name)};
        }
        if (m_view.log && !checked) LogArchive(*m_view.log, m_folder, check);
        m_commit.AddDelete(RestoreData::PatchName(name));
    }

    m_commit.BeginWork();
    for (const Step& step : steps) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRestorePhase + step.slot));
        ShowStatus(m_view, CString(msg::kRestoring) + step.archive);
        const ArchiveCheck* tried = checked ? checked->Find(step.archive) : nullptr;
        if (tried && !tried->trial.IsEmpty() && TakeTrial(tried->trial, Game(Output(step.archive)), step.entry.result)) {
            ForgetCachedData(Game(step.archive));
            m_commit.AddMove(Output(step.archive), step.archive);
            continue;
        }
        // Decoded here rather than by the library's export: the output is
        // hashed as it is written, for the check against the manifest.
        const CString patch = m_restore.Path(RestoreData::PatchName(step.archive));
        m_windows.store(0);
        m_view.progress.pCurrent.store(reinterpret_cast<std::uint32_t*>(&m_windows));
        m_view.progress.nTotal.store(CountPatchWindows(patch));
        const CString output = Game(Output(step.archive));
        FileDigest restored;
        const int result = ApplyRestorePatch(Game(step.archive), patch, output, step.entry.result.size, &m_windows, restored);
        if (result != 0) throw RunFailure{RestoreFailureMessage(step.archive, patch, result)};
        if (restored != step.entry.result) {
            // The archive changed since (same size), or the data is damaged.
            FileDigest installed;
            const bool stale = !DigestFile(Game(step.archive), installed) || installed != step.entry.original;
            throw RunFailure{stale ? CString::Formatted(msg::kRestoreDataStale, step.archive)
                                   : CString::Formatted(msg::kRestoreDataDamaged, patch)};
        }
        ForgetCachedData(Game(step.archive));  // read no more: dropped here rather than by the commit's rename
        m_commit.AddMove(Output(step.archive), step.archive);
        m_commit.Bind(Output(step.archive), restored);
    }

    if (remaining.archives.empty()) {
        m_commit.AddDelete(RestoreData::ManifestName());
        m_commit.AddDelete(RestoreData::MarkerName());
    } else {
        const CString manifestPath = Game(RestoreData::ManifestName() + L".new");
        WriteManifest(manifestPath, remaining);
        FlushFile(manifestPath);
        m_commit.AddMove(RestoreData::ManifestName() + L".new", RestoreData::ManifestName());
        if (!FlushFolder(m_restore.Folder())) throw CFileException(CFileException::genericException, 0, m_restore.Folder());
    }
    m_commit.Commit();
    return msg::kRestoreComplete;
}

// The trial gave the original when the check made it; since it lay in the
// workspace meanwhile, it is hashed again, through the handle that flushes
// it and keeps other writers out meanwhile (the flush on a thread of its
// own, beside the hashing). A move from one folder to another is durable
// once both folders are flushed: the workspace's before (the trial's name)
// and after (its move out); Rename flushes the game folder.
bool RestoreRun::TakeTrial(const CString& trial, const CString& output, const FileDigest& original) const {
    const CString workspace = ParentFolder(trial);
    try {
        CFile file;
        if (!file.Open(trial, CFile::modeReadWrite | CFile::shareExclusive)) return false;
        if (HashWhileFlushing(file) != original) return false;
        file.Close();
        if (!FlushFolder(workspace)) return false;
        CFile::Rename(trial, output);
        if (!FlushFolder(workspace)) throw CFileException(CFileException::genericException, 0, workspace);
    } catch (const CFileException&) {  // another drive, for one: decoded instead
        return false;
    }
    return true;
}

