#pragma once
// The restore data: the exact way back to the original game, which every
// installation leaves in the game folder, in a folder of this program's own:
//
//   setup-restore             the folder
//     setup-restore.marker    says the folder is this program's
//     manifest.txt            a patch manifest (patchset/manifest.h): for each
//                             archive the restore data covers, "archive NAME
//                             INSTALLED ORIGINAL" (size and SHA-256 of the
//                             archive as installed, which the patch applies
//                             to, and of the original it gives back), and
//                             each patch file with its size and SHA-256
//     00audio.patch ...       per archive, a VCDIFF patch from the installed
//                             archive to the original (patchset/restore_patch.h)
//
// A restore is an installation of this patch set. The folder changes only
// inside a run's commit (commit_protocol.h): new files are written beside
// the old as NAME.new and renamed over them, the manifest last; a restore
// deletes what it used. A folder of this name without the marker is the
// player's and never touched.
#include <vector>

#include "framework/cstring.h"
#include "install/run_record.h"
#include "patchset/manifest.h"

class RestoreData {
public:
    enum class Status {
        none,         // no restore data: the folder is not there, or holds no manifest
        ok,           // the manifest and every file it names check out
        damaged,      // a file missing, of another size or digest, or the manifest unreadable
        unsupported,  // a manifest of a later format than this program reads
        foreign,      // a folder of this name that is not this program's
    };

    explicit RestoreData(CString gameFolder) : m_game(std::move(gameFolder)) {}

    // Reads the manifest and checks every patch file against it. With
    // `damaged`, DamagedFile() names the file.
    Status Load();
    const PatchManifest& Manifest() const { return m_manifest; }
    const PatchManifest::Archive* Find(const CString& archive) const { return m_manifest.FindArchive(ToUtf8(archive)); }
    const CString& DamagedFile() const { return m_damaged; }

    // Whether the folder exists and carries the marker.
    bool IsOurs() const;
    // Makes the folder with its marker, each durable before the next,
    // unless it is there already. Throws CFileException.
    void Create() const;
    // Removes the marker and the folder once nothing else is in it (an
    // interrupted run's folder, or the last step of a restore). Never throws.
    void RemoveIfEmpty() const noexcept;

    CString Folder() const { return m_game + L"\\" + kFolder; }
    CString Path(const CString& name) const { return m_game + L"\\" + name; }

    // Names relative to the game folder: an archive's restore patch
    // ("setup-restore\00audio.patch"), the manifest, the marker.
    static CString PatchName(const CString& archive);
    static CString ManifestName();
    static CString MarkerName();
    // An archive's patch as the manifest's "file" line names it ("00audio.patch").
    static std::string PatchFileOf(const CString& archive);
    // What a run may write in the folder (the .new files), and the renames
    // and deletions its commit may make there.
    static std::vector<CString> ScratchNames();
    static RunRecord::Commit AllowedCommit();

    static const wchar_t* const kFolder;  // "setup-restore"
    static const wchar_t* const kMarker;  // "setup-restore.marker"

private:
    CString m_game;
    PatchManifest m_manifest;
    CString m_damaged;
};
