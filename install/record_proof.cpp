/*
 * Checks a commit's moves and deletes against the files now in the game folder. A name that is
 * already gone counts as done, so a commit carried out halfway can still be proven. When the
 * record carries digests each file must match its own; the manifests of the patch set and of the
 * old and new restore data supply further evidence. Moves are examined before deletes because they
 * note which archives get their original back, and the rule for deleting the restore manifest
 * relies on that.
 */
#include "install/record_proof.h"

#include <algorithm>
#include <optional>

#include "framework/fs.h"
#include "install/archive_state.h"
#include "install/restore_data.h"
#include "install/run_archives.h"
#include "patchset/manifest.h"

namespace {

bool IsArchive(const CString& name) {
    for (const wchar_t* archive : kRewrittenArchives)
        if (name == archive) return true;
    return false;
}

// Missing, damaged and unsupported manifests all become nullopt, so the rules below treat them
// alike as no evidence.
std::optional<PatchManifest> Manifest(const CString& path) {
    PatchManifest manifest;
    if (!FileExists(path) || ReadManifest(path, manifest) != ManifestStatus::ok) return std::nullopt;
    return manifest;
}

// The pointer refers into `manifest` and is good only as long as that object lives. Null means no
// manifest or no such file line.
const FileDigest* FileOf(const std::optional<PatchManifest>& manifest, const std::string& file) {
    if (!manifest) return nullptr;
    for (const PatchManifest::File& f : manifest->files)
        if (f.path == file) return &f.digest;
    return nullptr;
}

// Serves one commit: it keeps references to the caller's folder, commit and libraries, and
// m_becomesOriginal fills up as Holds runs.
class Proof {
public:
    Proof(const CString& folder, const RunRecord::Commit& commit, const PatchLibraries& libraries)
        : m_folder(folder),
          m_commit(commit),
          m_libraries(libraries),
          m_restore(folder),
          m_patchSet(Manifest(kManifestPath)),
          m_old(Manifest(m_restore.Path(RestoreData::ManifestName()))),
          m_new(Manifest(m_restore.Path(RestoreData::ManifestName() + L".new"))) {}

    bool Holds() {
        for (const RunRecord::Move& m : m_commit.moves)
            if (!MoveHolds(m)) return false;
        for (const CString& name : m_commit.deletes)
            if (!DeleteHolds(name)) return false;
        return true;
    }

private:
    CString Game(const CString& name) const { return m_folder + L"\\" + name; }
    bool Bound() const { return !m_commit.digests.empty(); }

    // The file's digest; false when it cannot be read.
    bool Digest(const CString& name, FileDigest& digest) const { return DigestFile(Game(name), digest); }

    // A name the record binds: the file must be the one bound.
    bool MatchesRecord(const CString& name, const FileDigest& digest) const {
        // In a record with digests, a file the record does not list fails. A record without any
        // passes everything here and leaves the proof to the manifests.
        const FileDigest* bound = m_commit.DigestOf(name);
        return !Bound() || (bound && *bound == digest);
    }

    bool MoveHolds(const RunRecord::Move& m) {
        if (!FileExists(Game(m.from))) return true;  // renamed already
        FileDigest digest;
        if (!Digest(m.from, digest) || !MatchesRecord(m.from, digest)) return false;
        if (IsArchive(m.to)) {
            const std::string name = ToUtf8(m.to);
            const bool restoring = m_commit.run != RunRecord::Run::install;
            bool known = false;
            if (restoring) {
                // On a restore, the file about to become the archive must have the digest the old
                // restore manifest gives as that archive's result.
                const PatchManifest::Archive* a = m_old ? m_old->FindArchive(name) : nullptr;
                known = a && a->result == digest;
            } else {
                const PatchManifest::Archive* expected = m_patchSet ? m_patchSet->FindArchive(name) : nullptr;
                const PatchManifest::Archive* installed = m_new ? m_new->FindArchive(name) : nullptr;
                // Either manifest can vouch for the new archive. Decoding is the fallback only
                // when both are absent: if one is present and does not match, the move fails
                // without a decode.
                known = (expected && expected->result == digest) || (installed && installed->original == digest) ||
                        (!m_patchSet && !m_new && ByDecoding(Game(m.from), m.to, m_libraries, BuildPatchFiles()).state == ArchiveState::patched);
            }
            if (known) m_becomesOriginal.push_back(m.to);
            return known;
        }
        // No manifest lists the digest of the manifest itself, so beyond a possible digest in the
        // record it only has to parse.
        if (m.to == RestoreData::ManifestName()) return Manifest(Game(m.from)).has_value();
        // A restore patch of the new restore data.
        if (Bound()) return true;
        const FileDigest* listed = FileOf(m_new, PatchFileName(m.to));
        return listed && *listed == digest;
    }

    bool DeleteHolds(const CString& name) {
        if (!FileExists(Game(name))) return true;  // deleted already
        FileDigest digest;
        if (!Digest(name, digest)) return false;
        if (Bound()) return MatchesRecord(name, digest);
        // The marker may go when no readable manifest is left beside it, or when this same commit
        // deletes that manifest too.
        if (name == RestoreData::MarkerName()) return !m_old || Deletes(RestoreData::ManifestName());
        if (name != RestoreData::ManifestName()) {
            // Any other name is taken for a restore patch and has to be listed, with this digest,
            // in the old restore manifest.
            const FileDigest* listed = FileOf(m_old, PatchFileName(name));
            return listed && *listed == digest;
        }
        // The restore data as a whole goes only when it gave back every
        // original it covers.
        if (!m_old || m_commit.run == RunRecord::Run::install) return false;
        for (const PatchManifest::Archive& a : m_old->archives) {
            const CString archive = FromUtf8(a.name);
            // Each archive the manifest covers must have its patch deleted in the same commit, so
            // that no patch is left behind without the manifest describing it.
            if (!Deletes(RestoreData::PatchName(archive))) return false;
            // This archive's replacement is proven but still waiting under its old name, so the
            // file now at the archive's name may differ. Any other archive must already have the
            // result's digest.
            if (std::find(m_becomesOriginal.begin(), m_becomesOriginal.end(), archive) != m_becomesOriginal.end()) continue;
            FileDigest now;
            if (!Digest(archive, now) || now != a.result) return false;
        }
        return true;
    }

    bool Deletes(const CString& name) const {
        return std::find(m_commit.deletes.begin(), m_commit.deletes.end(), name) != m_commit.deletes.end();
    }

    // "setup-restore\00audio.patch" (or its ".new") as the manifest's file line names it.
    static std::string PatchFileName(const CString& name) {
        CString file = name;
        const CString prefix = CString(RestoreData::kFolder) + L"\\";
        if (file.Left(prefix.GetLength()) == prefix) file = file.Mid(prefix.GetLength());
        // Both endings lead to the same key: "setup-restore\00audio.patch.new" and
        // "setup-restore\00audio.patch" each give "00audio.patch". The length test keeps a name
        // that is just ".new" from becoming empty.
        if (file.GetLength() > 4 && file.Mid(file.GetLength() - 4) == L".new") file = file.Left(file.GetLength() - 4);
        return ToUtf8(file);
    }

    const CString& m_folder;
    const RunRecord::Commit& m_commit;
    const PatchLibraries& m_libraries;
    // Declared before the manifests because members are built in declaration order, and m_old and
    // m_new take their paths from it.
    RestoreData m_restore;
    std::optional<PatchManifest> m_patchSet, m_old, m_new;
    std::vector<CString> m_becomesOriginal;  // archives whose move was proven to give their original
};

}  // namespace

// A commit with no moves and no deletes holds trivially.
bool CommitProvesItself(const CString& gameFolder, const RunRecord::Commit& commit, const PatchLibraries& libraries) {
    return Proof(gameFolder, commit, libraries).Holds();
}
