#pragma once
// Whether each archive that an installation rewrites is the original this
// patch set expects, already patched, an earlier release's result that the
// game's restore data turns back into that original, or neither (another
// game version). Reads only, except for a trial restore into the scratch
// folder (below).
//
// With the patch set's manifest the answer comes from sizes and SHA-256 (the
// hash is computed only when a size matches). "art.rcf" that matches neither
// digest is also looked at entry by entry, since another zlib build packs
// delta-patched entries differently. Without a manifest (an older or
// hand-made patch set) every archive is decided by decoding: a delta archive
// is patched when it has the length and the window checksums of its patch's
// output, original when the patch decodes against it; "art.rcf" is patched
// when every plain patch file equals its entry and every delta-patched
// entry's content has the checksums of its patch's output, original when
// every delta patch decodes against its entry's content.
//
// A distribution of several builds is checked against the build the
// archives agree with (install/build_choice.h), with that build's patches.
//
// The game's restore data tells more: an archive it applies to (size and
// SHA-256) was made by the installation of the patch set it names. When that
// is this patch set, the archive is patched. When it is another one, the
// archive is an earlier release when what the restore data gives back is
// this patch set's original: by the two manifests; without this patch set's
// manifest, by a trial: the archive is restored into the scratch folder and
// decided there as above. (Without a manifest "art.rcf" can look original to
// the check by entries when an earlier release changed other entries.) Such
// an archive is not hashed: what the trial gives is checked against the
// original's digest. A trial that gives the original stays in the scratch
// folder, held open, for the update's restore to take (ArchiveCheck::trial).
#include <memory>
#include <optional>
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cfile.h"
#include "framework/cstring.h"
#include "install/build_choice.h"
#include "install/restore_data.h"
#include "install/run_archives.h"
#include "install/run_log.h"
#include "patchset/manifest.h"

enum class ArchiveState { original, patched, earlier, neither };
// How the verdict was reached: this patch set's manifest (sizes, SHA-256),
// decoding its patches, the restore data's manifest (installed by this patch
// set), or restoring the archive on trial.
enum class DecidedBy { manifest, decoding, restoreData, trialRestore };

struct ArchiveCheck {
    CString archive;  // "00audio.rcf", ...
    ArchiveState state = ArchiveState::neither;
    CString detail;   // for neither: how it differs
    FileDigest digest;
    bool hashed = false;  // `digest` holds the archive's size and SHA-256
    DecidedBy how = DecidedBy::decoding;
    CString trial;  // earlier, by a trial restore: its output, in the scratch folder
    // The trial, held open (no sharing) from the check on, and its stamp as
    // the trial's last write left it: what the restore that takes it
    // compares instead of reading it again.
    std::shared_ptr<CFile> trialFile;
    FileStamp trialStamp;
    // Original by its size alone (CheckGameFolder's `sizeDecidesArt`): the
    // digest the installation must find when it hashes the archive anyway,
    // before it commits, and the archive's stamp at the check, which tells
    // a change by another program from another game version.
    std::optional<FileDigest> confirm;
    FileStamp confirmStamp;
};

struct GameCheck {
    ManifestStatus manifest = ManifestStatus::missing;  // this patch set's
    std::string patchSet;                               // this patch set's identity (empty: unreadable)
    RestoreData::Status restore = RestoreData::Status::none;  // the game's
    std::vector<ArchiveCheck> archives;                  // in kRewrittenArchives order
    // A distribution of several builds: the one the archives agree with and
    // its patch files (install/build_choice.h); or, when no build fits,
    // `refusal`, the message that stops the run before anything is touched.
    BuildPatchFiles files;
    CString refusal;

    const ArchiveCheck* Find(const CString& archive) const;
    ArchiveCheck* Find(const CString& archive);
    bool All(ArchiveState state) const;
    bool Any(ArchiveState state) const;
};

// Checks the game folder against the patch set in the current folder
// ("patch\...") and the game's restore data. `scratchFolder` takes a trial
// restore when one is needed (a patch set without a manifest); the file is
// removed again. Without a scratch folder no trial is made (a restore, which
// needs no verdict on earlier releases).
//
// `sizeDecidesArt` (the installation's own check, which hashes the original
// beside its work): with a manifest, an "art.rcf" that the restore data does
// not apply to and that has the original's size, and not the result's, is
// taken as original without hashing it here; its ArchiveCheck::confirm is
// the digest the run must find. With several builds, only when the size is
// one build's original and no other build's original or result, and the
// other archives agree with that build.
GameCheck CheckGameFolder(const CString& gameFolder, const PatchLibraries& libraries, const CString& scratchFolder,
                          bool sizeDecidesArt = false);
// Whether that check may take the archive `name` of `size` bytes as
// original by its size: "art.rcf", `expected` (this patch set's manifest
// entry, with several builds the one of the build of that size), restore
// data that does not list it, and the size rules above, `builds` being the
// distribution's (none: one build).
bool ArtTakenBySize(const CString& name, std::uint64_t size, const PatchManifest::Archive* expected, bool listedByRestoreData,
                    const std::vector<GameBuild>& builds);

// This patch set's verdict on the file at `path` as the archive `name`
// ("00audio.rcf"), without its manifest: by decoding with the patch files of
// `files` (the build taken).
ArchiveCheck ByDecoding(const CString& path, const CString& name, const PatchLibraries& libraries, const BuildPatchFiles& files);

// The check in the run log: each archive's size, its SHA-256 where it was
// computed, the verdict and how it was reached; the restore data's state.
void LogGameCheck(RunLog& log, const CString& gameFolder, const GameCheck& game);
// One archive's line of it.
void LogArchive(RunLog& log, const CString& gameFolder, const ArchiveCheck& check);

// Size and SHA-256 of an archive in `check`, hashing it when that has not
// been done. False when it cannot be read.
bool DigestOf(const CString& path, ArchiveCheck& check);
