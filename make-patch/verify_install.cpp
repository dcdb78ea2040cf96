/*
 * Installs the new distribution on a scratch copy of the original game and compares the outcome
 * with the translation. VerifyInstallation copies the archives into the work folder, runs the
 * installer's worker thread with the distribution as current folder, and passes it a SilentView in
 * place of a window. Afterwards the archives other than art.rcf are compared byte by byte, while
 * art.rcf goes through SameArtEntries and then has its digest matched against the manifest. A
 * mismatch ends in Fail with kExitVerify.
 */
#include "make-patch/verify_install.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "archive/archive_names.h"
#include "archive/compressed_entry.h"
#include "archive/entry_reader.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "install/run_view.h"
#include "make-patch/encoder.h"
#include "make-patch/failure.h"

namespace mp {

namespace sfs = std::filesystem;
using PackFileOperation::ArchiveReader;

namespace {

// The run's view for a run nobody watches: its one message is kept.
class SilentView final : public RunView {
public:
    explicit SilentView(CString folder) : m_folder(std::move(folder)) {}
    CString GameFolder() const override { return m_folder; }
    void SetStatus(const CString&) override {}
    // Answers at once so that the worker never waits for a person. The text of an error or warning
    // is kept for VerifyInstallation to quote if the run fails; a later one replaces an earlier
    // one.
    int ShowMessage(const CString& text, const CString& caption, unsigned flags) override {
        if (flags & kMbIconError || flags & kMbIconWarning) failure = text;
        (void)caption;
        return kIdOk;
    }
    void SetElapsed(const CString&) override {}
    void SetCurrentPercent(const CString&) override {}
    void SetCurrentBar(unsigned) override {}
    void SetOverallPercent(const CString&) override {}
    void SetOverallBar(unsigned) override {}
    void RunFinished() override {}

    CString failure;

private:
    CString m_folder;
};

// Back to the folder that was current, also when the run throws.
class CurrentFolder {
public:
    // The current folder belongs to the whole process, not to a thread, so relative paths used
    // anywhere resolve against this folder while the object lives.
    explicit CurrentFolder(const CString& folder) {
        std::error_code ec;
        m_previous = sfs::current_path(ec);
        sfs::current_path(sfs::path(SystemPath(folder)), ec);
        if (ec) throw CFileException(CFileException::badPath, ec.value(), folder);
    }
    // Uses the error code overload because this may run while an exception is unwinding, when a
    // second throw would end the process.
    ~CurrentFolder() {
        std::error_code ec;
        sfs::current_path(m_previous, ec);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    sfs::path m_previous;
};

// A file that cannot be opened counts as different. Lengths are compared first, so differing sizes
// cost no reading; after that both files are read in 1 MiB steps until both return zero bytes
// together.
bool SameFileBytes(const CString& a, const CString& b) {
    std::vector<std::uint8_t> x, y;
    std::uint32_t lx = 0, ly = 0;
    const unsigned flags = CFile::modeRead | CFile::shareDenyWrite;
    CFile fa, fb;
    if (!fa.Open(a, flags) || !fb.Open(b, flags) || fa.GetLength() != fb.GetLength()) return false;
    x.resize(1u << 20);
    y.resize(1u << 20);
    for (;;) {
        lx = fa.Read(x.data(), static_cast<std::uint32_t>(x.size()));
        ly = fb.Read(y.data(), static_cast<std::uint32_t>(y.size()));
        if (lx != ly || std::memcmp(x.data(), y.data(), lx) != 0) return false;
        if (lx == 0) return true;
    }
}

[[noreturn]] void Differs(const CString& what) {
    Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, CString::Formatted(text::kVerifyInstallDiffers, what)));
}

}  // namespace

// `rebuilt` must be sorted, because it is searched by bisection. `where` is set before each record
// is checked, so it means something only when the result is false.
bool SameArtEntries(const CString& installed, const CString& translated, const std::vector<std::uint32_t>& rebuilt,
                    const PatchLibraries& libraries, CString& where) {
    ArchiveReader a, b;
    if (!a.Open(installed) || !b.Open(translated) || a.ReadDirectory() != PackFileOperation::DirectoryStatus::ok ||
        b.ReadDirectory() != PackFileOperation::DirectoryStatus::ok || a.Records().size() != b.Records().size()) {
        where = L"目录";
        return false;
    }
    std::vector<std::uint8_t> x, y, cx, cy;
    for (std::size_t i = 0; i < a.Records().size(); ++i) {
        const auto& ra = a.Records()[i];
        const auto& rb = b.Records()[i];
        where = CString::Formatted(L"条目 %08X", rb.id);
        if (ra.id != rb.id) return false;
        a.ReadEntry(ra, x);
        b.ReadEntry(rb, y);
        if (x == y) continue;
        // Differing stored bytes are accepted only for an id in `rebuilt`, since two packings of
        // the same content need not match. The size test comes first because the comparisons read
        // up to byte 15; bytes 8-11 are left out, and the unpacked contents decide the rest.
        if (!std::binary_search(rebuilt.begin(), rebuilt.end(), ra.id) || x.size() < 16 || y.size() < 16 ||
            std::memcmp(x.data(), y.data(), 8) != 0 || std::memcmp(x.data() + 12, y.data() + 12, 4) != 0 ||
            !PackFileOperation::UnpackCompressedEntry(libraries, x.data(), x.size(), cx) ||
            !PackFileOperation::UnpackCompressedEntry(libraries, y.data(), y.size(), cy) || cx != cy)
            return false;
    }
    return true;
}

void VerifyInstallation(const Options& options, const Staging& staging, const PatchLibraries& libraries,
                        const PatchManifest& manifest, const std::vector<ArtPatchFile>& artFiles) {
    // Absolute, because the current folder changes during the run. The copy lies inside the
    // staging folder, so when a check below throws, it is removed together with the staging
    // folder.
    const CString game = AbsolutePath(staging.Work() + L"\\verify-game");
    std::error_code ec;
    sfs::create_directories(sfs::path(SystemPath(game)), ec);
    if (ec) throw CFileException(CFileException::genericException, ec.value(), game);
    for (const wchar_t* name : ArchiveNames) {
        const CString file = CString(name) + L".rcf";
        sfs::copy_file(sfs::path(SystemPath(options.original + L"\\" + file)), sfs::path(SystemPath(game + L"\\" + file)), ec);
        if (ec) throw CFileException(ec == std::errc::no_space_on_device ? CFileException::diskFull : CFileException::genericException,
                                     ec.value(), game + L"\\" + file);
    }

    SilentView view(game);
    unsigned result = 0;
    {
        // The block restores the previous current folder before the comparisons, so relative paths
        // in the options resolve as they did before. Wait returns before `view` goes out of scope,
        // which the worker uses through a bare pointer.
        CurrentFolder inDistribution(staging.Root());
        CWinThread worker(InstallThreadProc, &view);
        result = worker.Wait();
    }
    if (result != 1)
        Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, CString::Formatted(text::kVerifyInstallFailed, view.failure)));

    for (std::size_t i = 0; i < ArchiveNames.size(); ++i) {
        const CString file = CString(ArchiveNames[i]) + L".rcf";
        if (file == L"art.rcf") continue;
        // Relies on ArchiveNames listing the auxiliary archives first: an index below
        // AuxiliaryArchiveCount must still equal the original, a later one must equal the
        // translation.
        const CString& expected = i < AuxiliaryArchiveCount ? options.original : options.translated;
        if (!SameFileBytes(game + L"\\" + file, expected + L"\\" + file)) Differs(file);
    }
    std::vector<std::uint32_t> rebuilt;
    // Only delta entries get the looser comparison; entries replaced whole must match in their
    // stored bytes.
    for (const ArtPatchFile& f : artFiles)
        if (f.delta) rebuilt.push_back(f.id);
    std::sort(rebuilt.begin(), rebuilt.end());
    CString where;
    if (!SameArtEntries(game + L"\\art.rcf", options.translated + L"\\art.rcf", rebuilt, libraries, where))
        Differs(L"art.rcf（" + where + L"）");
    FileDigest installed;
    const PatchManifest::Archive* art = manifest.FindArchive("art.rcf");
    // Entry comparison does not cover the bytes outside the entries, so the digest of the whole
    // file is checked too. The null test on `art` has to precede its use.
    if (!DigestFile(game + L"\\art.rcf", installed) || !art || installed != art->result)
        Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, text::kVerifyInstallHash));
    RemoveFolderTree(game);
}

}  // namespace mp
