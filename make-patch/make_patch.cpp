/*
 * Makes the whole distribution in a staging folder and publishes it at the end. MakePatch checks
 * the inputs, then has MakeBuildPatchSet make each build's patches, where art and delta jobs share
 * one JobRunner and fill one report per archive. The first build's patches stay in the final patch
 * folder, later ones are made in scratch space and merged by ShareBuildFiles. The manifest is
 * written once the other patch files are in place, and an optional trial installation comes before
 * Publish.
 */
#include "make-patch/make_patch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "archive/archive_names.h"
#include "archive/entry_reader.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "archive/patch_libraries.h"
#include "make-patch/art_diff.h"
#include "make-patch/art_jobs.h"
#include "make-patch/art_patches.h"
#include "make-patch/build_sharing.h"
#include "make-patch/delta_jobs.h"
#include "make-patch/encoder.h"
#include "make-patch/failure.h"
#include "make-patch/job_runner.h"
#include "make-patch/staging.h"
#include "make-patch/summary.h"
#include "make-patch/verify_install.h"
#include "patchset/game_builds.h"
#include "patchset/manifest.h"

namespace mp {

namespace {

using PackFileOperation::ArchiveReader;

// The row number is also the index into Reused and into BuildPatchSet::archives, where row 3 is
// the art archive. A change of order or count must be made in all of them.
const wchar_t* const kDeltaArchives[] = {L"00audio", L"01audio", L"movies"};
const wchar_t* const kInstallerFiles[] = {L"Setup.exe", L"zlib1.dll", L"Xdelta.dll"};

CString Join(const CString& folder, const CString& name) { return folder + L"\\" + name; }

// Refuses a folder that lacks any of the archives in ArchiveNames; `side` tells the user which of
// the two folders is meant.
void RequireGameFolder(const CString& folder, const wchar_t* side) {
    if (!FolderExists(folder)) Fail(kExitRefused, CString::Formatted(text::kNotAFolder, side, folder));
    for (const wchar_t* name : ArchiveNames) {
        const CString file = CString(name) + L".rcf";
        if (!FileExists(Join(folder, file))) Fail(kExitRefused, CString::Formatted(text::kMissingArchive, side, folder, file));
    }
}

// Whether two files hold the same bytes.
bool SameFile(const CString& a, const CString& b) {
    CFile fa, fb;
    CFileException why(CFileException::none, 0, a);
    if (!fa.Open(a, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    // The same exception object serves both opens, so it has to name the second file from here on.
    why.m_strFileName = b;
    if (!fb.Open(b, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    // Files of different length are told apart without reading their content.
    if (fa.GetLength() != fb.GetLength()) return false;
    std::vector<std::uint8_t> x(1u << 20), y(1u << 20);
    // Compares 1 MiB at a time: files of 1.5 MiB take reads of 1 MiB, 0.5 MiB and 0, and the read
    // of 0 bytes proves them equal. Two empty files are equal at the first read.
    for (;;) {
        const std::uint32_t n = fa.Read(x.data(), static_cast<std::uint32_t>(x.size()));
        if (fb.Read(y.data(), static_cast<std::uint32_t>(y.size())) != n || std::memcmp(x.data(), y.data(), n) != 0) return false;
        if (n == 0) return true;
    }
}

FileDigest Digest(const CString& path, const ProgressFn& progress) {
    FileDigest d;
    if (!DigestFile(path, d, progress)) throw CFileException(CFileException::genericException, 0, path);
    return d;
}

// Every file under the patch folder, with its path relative to it.
void AddPatchFiles(const CString& folder, const std::string& prefix, PatchManifest& manifest) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) throw CFileException(CFileException::fileNotFound, 0, folder);
    for (const FolderItem& item : items) {
        // Paths are relative and use "/", as in "art/name". The manifest cannot hold its own
        // digest, so it is left out; the comparison with the full relative path skips it at the
        // top level, not a file of that name in a subfolder.
        const std::string path = prefix + ToUtf8(item.name);
        if (item.isFolder)
            AddPatchFiles(Join(folder, item.name), path + "/", manifest);
        else if (path != kManifestName)
            manifest.files.push_back({path, Digest(Join(folder, item.name), {})});
    }
}

}  // namespace

namespace {

void CopyOrThrow(const CString& from, const CString& to) {
    std::error_code ec;
    // Without an overwrite option copy_file reports an existing destination as an error, so
    // nothing already staged is replaced.
    std::filesystem::copy_file(std::filesystem::path(SystemPath(from)), std::filesystem::path(SystemPath(to)), ec);
    if (ec) throw CFileException(CFileException::genericException, ec.value(), to);
}

// The delta archives (by kDeltaArchives row) whose original and translation
// an earlier build has byte for byte: that build's patch set, else nullptr.
using Reused = std::array<const BuildPatchSet*, 3>;

// `earlier` is the full list of builds, but the bound is made.size(): build 2 is compared with
// builds 0 and 1, and the first build with none. Both files must match, since a patch fits one
// original and yields one translation. The pointers lead into `made`, whose elements must not move
// while they are used.
Reused SameDeltaArchives(const BuildInput& build, const std::vector<BuildInput>& earlier, const std::vector<BuildPatchSet>& made) {
    Reused reused{};
    for (std::size_t i = 0; i < reused.size(); ++i) {
        const CString file = CString(kDeltaArchives[i]) + L".rcf";
        for (std::size_t j = 0; j < made.size() && !reused[i]; ++j)
            if (SameFile(Join(build.original, file), Join(earlier[j].original, file)) &&
                SameFile(Join(build.translated, file), Join(earlier[j].translated, file)))
                reused[i] = &made[j];
    }
    return reused;
}

// One build's patch set, made and verified into `patchFolder` (with the
// folders the installer expects in it), its scratch files in `work`. A
// delta archive in `reused` takes that earlier build's patch, made and
// verified for the same two files.
BuildPatchSet MakeBuildPatchSet(const Options& options, const CString& original, const CString& translated,
                                const Encoder& encoder, const PatchLibraries& libraries, const CString& patchFolder,
                                const CString& work, const Reused& reused, Console& console) {
    const CString artFolder = Join(patchFolder, L"art");
    // The parent comes first in the list, since art lies inside it.
    for (const CString& folder : {patchFolder, artFolder}) CreateFolder(folder);
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) CreateFolder(Join(patchFolder, ArchiveNames[i]));

    BuildPatchSet made;
    // The auxiliary archives are only probed by the installer: a change to them cannot reach players.
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        const CString file = CString(ArchiveNames[i]) + L".rcf";
        if (!SameFile(Join(original, file), Join(translated, file)))
            made.warnings.push_back(CString::Formatted(text::kAuxDiffers, file));
    }

    // The art archive's directories first: a translated archive the
    // installer cannot make is refused before minutes of encoding.
    ArchiveReader originalArt, translatedArt;
    for (auto* side : {&originalArt, &translatedArt}) {
        const CString path = Join(side == &originalArt ? original : translated, L"art.rcf");
        CFileException why(CFileException::none, 0, path);
        // The readers stay open until the function returns, because the art jobs read through
        // them.
        if (!side->Open(path, &why)) throw why;
    }
    const ArtLayout layout = CheckArtLayout(originalArt, translatedArt);
    for (const CString& w : layout.warnings) made.warnings.push_back(w);
    for (const CString& w : made.warnings) console.Line(w);

    JobRunner jobs;
    // One folder per worker, at the index that the runner passes to a job, so that two jobs
    // running at once do not share scratch files.
    std::vector<CString> scratch;
    for (unsigned i = 0; i < jobs.Threads(); ++i) {
        scratch.push_back(Join(work, CString::Formatted(L"%u", i)));
        CreateFolder(scratch.back());
    }
    // Sized before the jobs are made: they keep references to these elements, which a later resize
    // could leave dangling.
    made.archives.resize(4);
    const ArtInputs artInputs{originalArt, translatedArt, libraries, artFolder, work, options.fast};
    ArtJobs art(jobs, console, artInputs, encoder, layout, scratch, made.archives[3]);
    art.Start();
    made.slot = art.Slot();
    // Largest archive first, so that the threads end together.
    std::size_t order[3] = {0, 1, 2};
    // An original that cannot be opened here keeps size 0 and sorts last.
    std::uint64_t sizes[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
        CFile f;
        if (f.Open(Join(original, CString(kDeltaArchives[k]) + L".rcf"), CFile::modeRead | CFile::shareDenyWrite))
            sizes[k] = f.GetLength();
    }
    // Sizes of 300, 500 and 100 MB give the order 1, 0, 2. The runner starts jobs of equal rank in
    // the order they were added, so this order decides which archive is encoded first. Equal sizes
    // keep their row order.
    std::stable_sort(order, order + 3, [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    // Held by pointer, because the queued jobs capture each object's address and the vector may
    // grow.
    std::vector<std::unique_ptr<DeltaJobs>> deltas;
    for (std::size_t i : order) {
        const CString name(kDeltaArchives[i]), file = name + L".rcf";
        if (reused[i]) {
            CopyOrThrow(Join(reused[i]->folder, name + L".patch"), Join(patchFolder, name + L".patch"));
            // The whole report is copied, digests and warnings included, so the manifest and this
            // build's summary are complete without a job.
            made.archives[i] = reused[i]->archives[i];
            console.Line(CString::Formatted(text::kDeltaReused, file));
            continue;
        }
        deltas.push_back(std::make_unique<DeltaJobs>(
            jobs, console, encoder, options.fast,
            DeltaArchive{file, Join(original, file), Join(translated, file), Join(patchFolder, name + L".patch"),
                         Join(work, name)},
            made.archives[i]));
        deltas.back()->Start(ArtJobs::kRankDelta);
    }
    // Up to here jobs were just queued. Run returns when all have ended, or throws the first
    // failure; the reports may be read only after it.
    jobs.Run();
    // Collected by archive row, so their order among archives does not depend on which thread
    // ended first.
    for (const ArchiveReport& r : made.archives) made.warnings.insert(made.warnings.end(), r.warnings.begin(), r.warnings.end());
    return made;
}

void CopyInstaller(const Options& options, const Staging& staging) {
    if (options.installer.IsEmpty()) return;
    for (const wchar_t* name : kInstallerFiles) CopyOrThrow(Join(options.installer, name), Join(staging.Root(), name));
}

// Used for the distribution's manifest and again for each build's trial installation, which needs
// that build's own digests.
PatchManifest ManifestOf(const std::vector<ArchiveReport>& archives) {
    PatchManifest manifest;
    for (const ArchiveReport& r : archives) manifest.archives.push_back({ToUtf8(r.name), r.original, r.result});
    return manifest;
}

}  // namespace

void MakePatch(const Options& options, Console& console) {
    std::vector<BuildInput> builds = options.builds;
    const bool named = !builds.empty();
    // The form without --build becomes a single build with an empty name, so both forms take the
    // same path below.
    if (!named) builds.push_back({CString(), options.original, options.translated});
    for (const BuildInput& b : builds) {
        RequireGameFolder(b.original, text::kOriginalSide);
        RequireGameFolder(b.translated, text::kTranslatedSide);
        if (SameFolder(b.original, b.translated)) Fail(kExitRefused, text::kSameFolder);
    }
    if (!options.installer.IsEmpty())
        for (const wchar_t* name : kInstallerFiles)
            if (!FileExists(Join(options.installer, name)))
                Fail(kExitRefused, CString::Formatted(text::kInstallerFileMissing, options.installer, name));
    // The encoder and the libraries are looked up before staging begins, so a missing one stops
    // the run before any patch is made.
    const Encoder encoder(options.xdelta3);
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    if (!libraries.IsValid()) Fail(kExitSystem, CString::Formatted(text::kLibrariesMissing, ZlibLibraryName(), DecoderLibraryName()));

    Staging staging(options.out);
    const CString patchFolder = Join(staging.Root(), L"patch");
    // The first build's patch set stands where a single-build distribution
    // has it; each further one is made apart and then shares what it can.
    std::vector<BuildPatchSet> made;
    made.reserve(builds.size());  // a build's patch set is read while the next one is made
    for (std::size_t k = 0; k < builds.size(); ++k) {
        if (named) console.Line(CString::Formatted(text::kMakingBuild, builds[k].name));
        // The first build works directly in the staging work folder; the second uses "build1"
        // below it and puts its patches in "build1\patch".
        const CString work = k == 0 ? staging.Work() : Join(staging.Work(), CString::Formatted(L"build%u", static_cast<unsigned>(k)));
        if (k > 0) CreateFolder(work);
        const CString folder = k == 0 ? patchFolder : Join(work, L"patch");
        const Reused reused = SameDeltaArchives(builds[k], builds, made);
        made.push_back(MakeBuildPatchSet(options, builds[k].original, builds[k].translated, encoder, libraries, folder, work,
                                         reused, console));
        // A later build copies reused patches from this folder, so it must be set before the next
        // round.
        made.back().folder = folder;
    }

    CopyInstaller(options, staging);

    PatchManifest manifest = ManifestOf(made[0].archives);
    std::vector<GameBuild> gameBuilds;
    SharingReport sharing;
    // Comes before AddPatchFiles, which digests what it finds in the folder: files that sharing
    // adds or changes later would not agree with the manifest.
    if (named) gameBuilds = ShareBuildFiles(builds, made, patchFolder, sharing);
    AddPatchFiles(patchFolder, "", manifest);
    if (named) AddBuildLines(manifest, gameBuilds);
    WriteManifest(Join(patchFolder, FromUtf8(kManifestName)), manifest);

    bool installVerified = false;
    if (options.verifyInstall) {
        for (std::size_t k = 0; k < builds.size(); ++k) {
            console.Activity(made[k].slot, L"在临时副本上实际安装");
            // A copy of the options with this build's folders in place, so that each build is
            // installed and compared on its own.
            Options one = options;
            one.original = builds[k].original;
            one.translated = builds[k].translated;
            VerifyInstallation(one, staging, libraries, ManifestOf(made[k].archives), made[k].archives[3].art);
            console.Idle(made[k].slot);
        }
        installVerified = true;
    }

    // Everything that can reject the patches has run by now; a failure above throws past this
    // call, so the output is not published. The summaries follow it, so they are not printed for a
    // distribution that could not be put in place.
    staging.Publish();
    for (std::size_t k = 0; k < builds.size(); ++k) {
        Report report;
        report.warnings = made[k].warnings;
        report.archives = made[k].archives;
        report.out = staging.Out();
        report.installVerified = installVerified;
        if (named) console.Line(CString::Formatted(text::kBuildSummary, builds[k].name));
        PrintSummary(report, console);
    }
    if (named) PrintSharing(sharing, console);
}

}  // namespace mp
