#include "install/install_thread.h"

#include <array>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "archive/archive_names.h"
#include "archive/directory.h"
#include "archive/game_file_operation.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/decode_failure.h"
#include "install/messages.h"
#include "install/patch_libraries.h"
#include "install/patch_target.h"
#include "install/preflight.h"
#include "install/progress_monitor.h"
#include "install/run_view.h"
#include "patchset/manifest.h"

namespace {

using PackFileOperation::GameFileOperation;

constexpr unsigned kRunComplete = 1;
constexpr unsigned kRunFailed = 0xFFFFFFFFu;

struct DeltaArchive {
    const wchar_t* fileName;  // in the game folder
    const char* patch;        // relative to the current folder
};
const DeltaArchive kDeltaArchives[] = {
    {L"00audio.rcf", "patch\\00audio.patch"},
    {L"01audio.rcf", "patch\\01audio.patch"},
    {L"movies.rcf", "patch\\movies.patch"},
};
static_assert(std::size(kDeltaArchives) == kArtPhase && kArtPhase + 1 + AuxiliaryArchiveCount == kRunPhases,
              "the overall read-out's phases are the run's");

// Thrown inside the run to end it with a message.
struct RunFailure {
    CString message;
};

class InstallRun {
public:
    explicit InstallRun(RunView& view) : m_view(view), m_folder(view.GameFolder()) {}
    unsigned Execute();

private:
    void RunPhases();
    void PlanProgress();
    void CheckPaths() const;
    void CheckPatchSet();
    void PatchDeltaArchive(const DeltaArchive& row);
    void RecoverFromBackup(const DeltaArchive& row, const CString& archive, const CString& backup, const std::string& patch);
    void RunArtPhase();
    void RunAuxiliaryPhase();
    bool GameAlreadyPatched();
    void Commit();
    void RollBack() noexcept;
    unsigned Finish(const CString* failure);

    CString ArchivePath(const wchar_t* fileName) const { return m_folder + L"\\" + fileName; }
    static std::string Ansi(const CString& path);
    static CString Fixed(const char* ascii);
    [[noreturn]] static void FailArchive(const wchar_t* fileName) {
        throw RunFailure{CString::Formatted(msg::kArchiveFailed, fileName)};
    }
    // A failed decode: the output could not be written, the patch is
    // damaged, or it does not fit the archive (another game version).
    [[noreturn]] static void FailDecode(const DeltaArchive& row, int result) {
        throw RunFailure{DecodeFailureMessage(row.fileName, Fixed(row.patch), result)};
    }
    static CString FileErrorMessage(const CFileException& e) {
        switch (e.m_cause) {
        case CFileException::diskFull: return msg::kDiskFull;
        case CFileException::sharingViolation: return CString::Formatted(msg::kFileInUse, e.m_strFileName);
        default: return CString::Formatted(msg::kFileError, e.m_strFileName);
        }
    }

    RunView& m_view;
    const CString m_folder;
    std::unique_ptr<PatchLibraries> m_libraries;
    std::unique_ptr<CWinThread> m_monitor;
    std::unique_ptr<std::uint32_t> m_artCount;
    std::unique_ptr<GameFileOperation> m_engine;
    // Archives of this run whose backup holds the original, known to be so
    // because this run made it or decoded from it.
    struct Backup {
        CString archive, backup;
    };
    std::vector<Backup> m_backups;
    bool m_committing = false;
};

// The rebuilt "art.rcf" waits under this name until the whole run is done;
// its existence says that every archive has been patched (see Commit).
const wchar_t* const kArtReady = L"art.rcf.ready";

CString InstallRun::Fixed(const char* ascii) { return FromUtf8(ascii); }

std::string InstallRun::Ansi(const CString& path) {
    std::string ansi;
    if (!WideToAnsi(path, ansi)) throw RunFailure{msg::kUnconvertiblePath};
    return ansi;
}

unsigned InstallRun::Execute() {
    m_libraries = std::make_unique<PatchLibraries>();
    LoadPatchLibraries(*m_libraries);
    if (!m_libraries->IsValid()) {
        m_view.ShowMessage(msg::kLibraryFailure, msg::kErrorCaption, kMbOk | kMbIconWarning);
        m_view.RunFinished();
        FreePatchLibraries(*m_libraries);
        return kRunFailed;
    }

    CString failure;
    bool failed = true;
    try {
        CheckPaths();
        if (!CheckBeforeRun(m_folder, *m_libraries, failure)) throw RunFailure{failure};
        PlanProgress();
        m_view.progress.pCurrent.store(m_libraries->GetCurrWindowsNum());
        m_monitor.reset(AfxBeginThread(ProgressThreadProc, &m_view));
        RunPhases();
        failed = false;
    } catch (const RunFailure& f) {
        failure = f.message;
    } catch (const CFileException& e) {
        failure = FileErrorMessage(e);
    } catch (const std::bad_alloc&) {
        failure = msg::kOutOfMemory;
    } catch (const std::exception&) {  // for example a thread that could not be started
        failure = msg::kUnexpected;
    }
    if (failed) RollBack();
    return Finish(failed ? &failure : nullptr);
}

// Every path the decoder will get must convert exactly, before anything is touched.
void InstallRun::CheckPaths() const {
    for (const DeltaArchive& row : kDeltaArchives) {
        Ansi(ArchivePath(row.fileName));
        Ansi(ArchivePath(row.fileName) + L".bak");
        Ansi(ArchivePath(row.fileName) + L".new");
    }
}

// The originals stay as backups ("00audio.rcf.bak" and so on) and the new
// "art.rcf" stays aside until every archive is patched; only then are they
// swapped in. A failure anywhere puts every archive back as it was.
void InstallRun::RunPhases() {
    if (FileExists(ArchivePath(kArtReady))) {  // an interrupted run got as far as its commit
        m_view.SetStatus(CString(msg::kProcessing) + L"art.rcf");
        Commit();
        return;
    }
    CheckPatchSet();
    if (GameAlreadyPatched()) return;
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(i));
        PatchDeltaArchive(kDeltaArchives[i]);
    }
    RunArtPhase();
    RunAuxiliaryPhase();
    Commit();
}

// A patch set that carries a manifest names each of its files with size and
// SHA-256: a damaged or incomplete download is told as such before anything
// is touched, instead of as another game version halfway through. A patch
// set without one (older, hand-made) is checked by decoding, as before.
void InstallRun::CheckPatchSet() {
    PatchManifest manifest;
    const ManifestStatus status = ReadManifest(kManifestPath, manifest);
    if (status == ManifestStatus::missing || status == ManifestStatus::unsupported) return;
    if (status == ManifestStatus::damaged) throw RunFailure{CString::Formatted(msg::kPatchDamaged, kManifestPath)};
    m_view.SetStatus(msg::kCheckingPatchSet);
    for (const PatchManifest::File& file : manifest.files) {
        CString path = L"patch\\" + FromUtf8(file.path);
        for (int i = 0; i < path.GetLength(); ++i)
            if (path.GetString()[i] == L'/') path = path.Left(i) + L"\\" + path.Mid(i + 1);
        if (!FileExists(path)) throw RunFailure{CString::Formatted(msg::kPatchSetIncomplete, path)};
        FileDigest digest;
        if (!DigestFile(path, digest) || digest != file.digest)
            throw RunFailure{CString::Formatted(msg::kPatchDamaged, path)};
    }
}

// Every phase's total, for the overall read-out, known before the first
// archive is touched: the windows of each delta patch, 2 x the entries of
// "art.rcf" + 10 x the files of "patch\art", the files of each auxiliary
// archive's patch folder.
void InstallRun::PlanProgress() {
    std::array<std::uint64_t, kRunPhases>& work = m_view.progress.phaseWork;
    for (std::size_t i = 0; i < std::size(kDeltaArchives); ++i)
        work[i] = m_libraries->GetTotalWindowsNum(Ansi(Fixed(kDeltaArchives[i].patch)).c_str());
    std::uint64_t entries = 0;  // an archive that cannot be read fails in its phase, not here
    try {
        CFile art;
        if (art.Open(ArchivePath(L"art.rcf"), CFile::modeRead | CFile::shareDenyWrite))
            entries = PackFileOperation::ReadEntryCount(art);
    } catch (const CFileException&) {
    }
    work[kArtPhase] = 2 * entries + 10 * std::uint64_t{GameFileOperation::CountFiles(L"patch\\art")};
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i)
        work[kArtPhase + 1 + i] = GameFileOperation::CountFiles(CString(L"patch\\") + ArchiveNames[i]);
}

// A run that finished (its commit included) leaves no backup, and every delta
// archive is then exactly what its patch makes; "art.rcf" was put in place
// after their backups were deleted. Running again is then a no-op that
// succeeds, instead of a decode that fails on patched data.
bool InstallRun::GameAlreadyPatched() {
    for (const DeltaArchive& row : kDeltaArchives)
        if (FileExists(ArchivePath(row.fileName) + L".bak")) return false;
    for (const DeltaArchive& row : kDeltaArchives)
        if (!IsPatchTarget(Fixed(row.patch), ArchivePath(row.fileName))) return false;
    return true;
}

void InstallRun::PatchDeltaArchive(const DeltaArchive& row) {
    m_view.SetStatus(CString(msg::kProcessing) + row.fileName);
    const std::string patch = Ansi(Fixed(row.patch));
    m_view.progress.nTotal.store(m_libraries->GetTotalWindowsNum(patch.c_str()));

    const CString archive = ArchivePath(row.fileName);
    const CString backup = archive + L".bak";
    if (!FileExists(Fixed(row.patch))) FailArchive(row.fileName);

    if (FileExists(backup)) {
        RecoverFromBackup(row, archive, backup, patch);
        return;
    }

    CFile::Rename(archive, backup);
    m_backups.push_back({archive, backup});
    const int result = m_libraries->decode(Ansi(backup).c_str(), patch.c_str(), Ansi(archive).c_str());
    if (result != 0 || !FileExists(archive)) FailDecode(row, result);
}

// A backup left by an interrupted run is the original archive; what stands
// under the archive's name may be half-written. Decode from the backup into
// a file beside it, and only when that succeeds put the result in place.
void InstallRun::RecoverFromBackup(const DeltaArchive& row, const CString& archive, const CString& backup, const std::string& patch) {
    const CString rebuilt = archive + L".new";
    const int result = m_libraries->decode(Ansi(backup).c_str(), patch.c_str(), Ansi(rebuilt).c_str());
    if (result != 0 || !FileExists(rebuilt)) {
        DeleteFileQuietly(rebuilt);
        FailDecode(row, result);
    }
    m_backups.push_back({archive, backup});
    CFile::Replace(rebuilt, archive);
}

// Every archive is patched: delete the backups, then put "art.rcf" in place.
// Until the last step the ready archive records that the run got here, so an
// interrupted commit is finished by the next run.
void InstallRun::Commit() {
    m_committing = true;
    for (const DeltaArchive& row : kDeltaArchives) {
        const CString backup = ArchivePath(row.fileName) + L".bak";
        if (FileExists(backup)) CFile::Remove(backup);
    }
    if (FileExists(ArchivePath(kArtReady)))  // none when "art.rcf" had no entries to rebuild
        CFile::Replace(ArchivePath(kArtReady), ArchivePath(L"art.rcf"));
}

// Puts back the originals this run moved aside: over a patched or half-written
// archive. A backup the run did not make or check stays where it is.
void InstallRun::RollBack() noexcept {
    if (m_committing) return;  // past the point of no return: the next run finishes
    DeleteFileQuietly(ArchivePath(kArtReady));
    for (auto it = m_backups.rbegin(); it != m_backups.rend(); ++it) {
        DeleteFileQuietly(it->archive + L".new");
        try {
            CFile::Replace(it->backup, it->archive);
        } catch (const CFileException&) {
            // The backup stays; the next run recovers from it.
        }
    }
    m_backups.clear();
}

void InstallRun::RunArtPhase() {
    m_view.progress.nPhase.store(kArtPhase);
    m_view.SetStatus(CString(msg::kProcessing) + L"art.rcf");
    m_artCount = std::make_unique<std::uint32_t>(0);
    m_view.progress.pCurrent.store(m_artCount.get());
    m_engine = std::make_unique<GameFileOperation>(*m_libraries, m_view.progress);
    m_engine->DeliverRebuiltArchiveAs(kArtReady);
    const int merged = m_engine->MergeArtArchive(m_folder);
    if (merged == -1) {  // not opened, or its directory is damaged: tell which
        CFile archive;
        CFileException why(CFileException::none, 0, ArchivePath(L"art.rcf"));
        if (!archive.Open(ArchivePath(L"art.rcf"), CFile::modeReadWrite | CFile::shareExclusive, &why))
            throw RunFailure{FileErrorMessage(why)};
    }
    if (merged != 1) FailArchive(L"art.rcf");
}

void InstallRun::RunAuxiliaryPhase() {
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        m_view.progress.nPhase.store(static_cast<std::uint32_t>(kArtPhase + 1 + i));
        m_view.SetStatus(CString(msg::kProcessing) + ArchiveNames[i]);
        m_engine->ProbeArchive(m_folder, ArchiveNames[i]);
    }
}

// Completion or failure: the monitor's last read-outs (100 % overall on
// completion), the message, the finished notice, the libraries, and last the
// engine, which removes the workspace.
unsigned InstallRun::Finish(const CString* failure) {
    if (!failure) m_view.progress.nPhase.store(static_cast<std::uint32_t>(kRunPhases));
    m_view.progress.bDone.store(true);
    if (m_monitor) m_monitor->Wait();
    m_monitor.reset();
    if (failure)
        m_view.ShowMessage(*failure, msg::kErrorCaption, kMbOk | kMbIconError);
    else
        m_view.ShowMessage(msg::kComplete, msg::kInfoCaption, kMbOk | kMbIconInformation);
    m_artCount.reset();
    m_view.RunFinished();
    FreePatchLibraries(*m_libraries);
    m_libraries.reset();
    if (m_engine)
        m_engine.reset();
    else
        GameFileOperation::RemoveWorkspace();  // one an interrupted run left
    return failure ? kRunFailed : kRunComplete;
}

}  // namespace

unsigned InstallThreadProc(void* parameter) {
    InstallRun run(*static_cast<RunView*>(parameter));
    return run.Execute();
}
