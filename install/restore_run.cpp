#include "install/restore_run.h"

#include <algorithm>
#include <iterator>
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
        if (tried && !tried->trial.IsEmpty() && TakeTrial(*tried, Game(Output(step.archive)))) {
            ForgetCachedData(Game(step.archive));
            m_commit.AddMove(Output(step.archive), step.archive);
            // What the trial gave, hashed as it was written and unchanged since.
            m_commit.Bind(Output(step.archive), step.entry.result);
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

// The trial gave the original when the check made it, hashed as it was
// written. It is not read again: the check has held it open since, without
// sharing, and its stamp (framework/cfile.h) is still the one its last write
// left, on the held handle and on the file its name opens now. So it is the
// same file, and nothing wrote to it meanwhile. A move from one folder to
// another is durable once both folders are flushed: the workspace's before
// (the trial's name) and after (its move out); Rename flushes the game
// folder.
bool RestoreRun::TakeTrial(const ArchiveCheck& tried, const CString& output) const {
    if (!tried.trialFile || !tried.trialFile->IsOpen()) return false;
    CFile& held = *tried.trialFile;
    const CString workspace = ParentFolder(tried.trial);
    try {
        const bool unchanged = held.GetStamp() == tried.trialStamp;
        if (unchanged) held.Flush();
        held.Close();
        if (!unchanged) return false;
        CFile named;
        if (!named.Open(tried.trial, CFile::modeRead | CFile::shareExclusive) || named.GetStamp() != tried.trialStamp) return false;
        named.Close();
        if (!FlushFolder(workspace)) return false;
        CFile::Rename(tried.trial, output);
        if (!FlushFolder(workspace)) throw CFileException(CFileException::genericException, 0, workspace);
    } catch (const CFileException&) {  // another drive, for one: decoded instead
        held.Abort();
        return false;
    }
    return true;
}

