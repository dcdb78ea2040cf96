#include "make-patch/make_patch.h"

#include <algorithm>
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
#include "make-patch/delta_jobs.h"
#include "make-patch/encoder.h"
#include "make-patch/failure.h"
#include "make-patch/job_runner.h"
#include "make-patch/staging.h"
#include "make-patch/summary.h"
#include "make-patch/verify_install.h"
#include "patchset/manifest.h"

namespace mp {

namespace {

using PackFileOperation::ArchiveReader;

const wchar_t* const kDeltaArchives[] = {L"00audio", L"01audio", L"movies"};
const wchar_t* const kInstallerFiles[] = {L"Setup.exe", L"zlib1.dll", L"Xdelta.dll"};

CString Join(const CString& folder, const CString& name) { return folder + L"\\" + name; }

void RequireGameFolder(const CString& folder, const wchar_t* side) {
    if (!FolderExists(folder)) Fail(kExitRefused, CString::Formatted(text::kNotAFolder, side, folder));
    for (const wchar_t* name : ArchiveNames) {
        const CString file = CString(name) + L".rcf";
        if (!FileExists(Join(folder, file))) Fail(kExitRefused, CString::Formatted(text::kMissingArchive, side, folder, file));
    }
}

bool SameFolder(const CString& a, const CString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(SystemPath(a)), std::filesystem::path(SystemPath(b)), ec);
}

// Whether two files hold the same bytes.
bool SameFile(const CString& a, const CString& b) {
    CFile fa, fb;
    CFileException why(CFileException::none, 0, a);
    if (!fa.Open(a, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    why.m_strFileName = b;
    if (!fb.Open(b, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    if (fa.GetLength() != fb.GetLength()) return false;
    std::vector<std::uint8_t> x(1u << 20), y(1u << 20);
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
        const std::string path = prefix + ToUtf8(item.name);
        if (item.isFolder)
            AddPatchFiles(Join(folder, item.name), path + "/", manifest);
        else if (path != kManifestName)
            manifest.files.push_back({path, Digest(Join(folder, item.name), {})});
    }
}

}  // namespace

void MakePatch(const Options& options, Console& console) {
    RequireGameFolder(options.original, text::kOriginalSide);
    RequireGameFolder(options.translated, text::kTranslatedSide);
    if (SameFolder(options.original, options.translated)) Fail(kExitRefused, text::kSameFolder);
    if (!options.installer.IsEmpty())
        for (const wchar_t* name : kInstallerFiles)
            if (!FileExists(Join(options.installer, name)))
                Fail(kExitRefused, CString::Formatted(text::kInstallerFileMissing, options.installer, name));
    const Encoder encoder(options.xdelta3);
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    if (!libraries.IsValid()) Fail(kExitSystem, CString::Formatted(text::kLibrariesMissing, ZlibLibraryName(), DecoderLibraryName()));

    Staging staging(options.out);
    const CString patchFolder = Join(staging.Root(), L"patch");
    const CString artFolder = Join(patchFolder, L"art");
    for (const CString& folder : {patchFolder, artFolder}) CreateFolder(folder);
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) CreateFolder(Join(patchFolder, ArchiveNames[i]));

    Report report;
    // The auxiliary archives are only probed by the installer: a change to them cannot reach players.
    for (std::size_t i = 0; i < AuxiliaryArchiveCount; ++i) {
        const CString file = CString(ArchiveNames[i]) + L".rcf";
        if (!SameFile(Join(options.original, file), Join(options.translated, file)))
            report.warnings.push_back(CString::Formatted(text::kAuxDiffers, file));
    }

    // The art archive's directories first: a translated archive the
    // installer cannot make is refused before minutes of encoding.
    ArchiveReader originalArt, translatedArt;
    for (auto* side : {&originalArt, &translatedArt}) {
        const CString path = Join(side == &originalArt ? options.original : options.translated, L"art.rcf");
        CFileException why(CFileException::none, 0, path);
        if (!side->Open(path, &why)) throw why;
    }
    const ArtLayout layout = CheckArtLayout(originalArt, translatedArt);
    for (const CString& w : layout.warnings) report.warnings.push_back(w);
    for (const CString& w : report.warnings) console.Line(w);

    JobRunner jobs;
    std::vector<CString> scratch;
    for (unsigned i = 0; i < jobs.Threads(); ++i) {
        scratch.push_back(Join(staging.Work(), CString::Formatted(L"%u", i)));
        CreateFolder(scratch.back());
    }
    std::vector<ArchiveReport> archives(4);
    const ArtInputs artInputs{originalArt, translatedArt, libraries, artFolder, staging.Work(), options.fast};
    ArtJobs art(jobs, console, artInputs, encoder, layout, scratch, archives[3]);
    art.Start();
    // Largest archive first, so that the threads end together.
    std::size_t order[3] = {0, 1, 2};
    std::uint64_t sizes[3] = {};
    for (std::size_t k = 0; k < 3; ++k) {
        CFile f;
        if (f.Open(Join(options.original, CString(kDeltaArchives[k]) + L".rcf"), CFile::modeRead | CFile::shareDenyWrite))
            sizes[k] = f.GetLength();
    }
    std::stable_sort(order, order + 3, [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<std::unique_ptr<DeltaJobs>> deltas;
    for (std::size_t i : order) {
        const CString name(kDeltaArchives[i]), file = name + L".rcf";
        deltas.push_back(std::make_unique<DeltaJobs>(
            jobs, console, encoder, options.fast,
            DeltaArchive{file, Join(options.original, file), Join(options.translated, file),
                         Join(patchFolder, name + L".patch"), Join(staging.Work(), name)},
            archives[i]));
        deltas.back()->Start(ArtJobs::kRankDelta);
    }
    jobs.Run();

    if (!options.installer.IsEmpty())
        for (const wchar_t* name : kInstallerFiles) {
            std::error_code ec;
            std::filesystem::copy_file(std::filesystem::path(SystemPath(Join(options.installer, name))),
                                       std::filesystem::path(SystemPath(Join(staging.Root(), name))), ec);
            if (ec) throw CFileException(CFileException::genericException, ec.value(), Join(staging.Root(), name));
        }

    PatchManifest manifest;
    for (const ArchiveReport& r : archives) manifest.archives.push_back({ToUtf8(r.name), r.original, r.result});
    AddPatchFiles(patchFolder, "", manifest);
    WriteManifest(Join(patchFolder, FromUtf8(kManifestName)), manifest);

    if (options.verifyInstall) {
        console.Activity(art.Slot(), L"在临时副本上实际安装");
        VerifyInstallation(options, staging, libraries, manifest, archives[3].art);
        console.Idle(art.Slot());
        report.installVerified = true;
    }

    staging.Publish();
    for (const ArchiveReport& r : archives) report.warnings.insert(report.warnings.end(), r.warnings.begin(), r.warnings.end());
    report.archives = archives;
    report.out = staging.Out();
    PrintSummary(report, console);
}

}  // namespace mp
