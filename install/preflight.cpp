/*
 * Examines the patch set and the game folder ahead of a run and turns the first problem found into
 * a message. CheckBeforeRun chains the patch set, write access and read-only checks; the path,
 * manifest, free-name and held-archive checks are separate calls. Patch set paths are relative, so
 * EnterPatchSetFolder has to come before the checks that read them. Most checks return false with
 * `message` set, while CheckArchivesFree reports by throwing. The write probe is the one piece of
 * state shared between calls.
 */
#include "install/preflight.h"

#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/ansi.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/restore_data.h"
#include "install/run_archives.h"
#include "install/run_record.h"
#include "patchset/decode_check.h"
#include "patchset/game_builds.h"
#include "patchset/manifest.h"
#include "text/messages.h"

namespace {

using PackFileOperation::GameFileOperation;

const wchar_t* const kPatchFolder = L"patch";
const wchar_t* const kArtPatchFolder = L"patch\\art";
const wchar_t* const kDeltaPatches[] = {L"patch\\00audio.patch", L"patch\\01audio.patch", L"patch\\movies.patch"};
// What the run may append to an archive's name for the files beside it.
const wchar_t* const kRunSuffixes[] = {L"", L".bak", L".new", L".ready"};

// Shared by the whole process and never null, because SetFolderWriteProbe puts the default in
// place of a null pointer. CheckFolderWritable can therefore call it without a test.
FolderWriteProbe g_writeProbe = &MayCreateFilesIn;

// False when the decoder cannot walk the patch to its end. A path it could
// not be handed is left to the run, which reports it.
bool PatchReadable(const PatchLibraries& libraries, const CString& patch) {
    std::string ansi;
    return !WideToAnsi(patch, ansi) || libraries.GetTotalWindowsNum(ansi.c_str()) != 0;
}

// Returns false so that a check can set its message and fail in one return statement.
bool Fail(CString& message, const wchar_t* format, const CString& item) {
    message = CString::Formatted(format, item);
    return false;
}

}  // namespace

FolderWriteProbe SetFolderWriteProbe(FolderWriteProbe probe) {
    FolderWriteProbe previous = g_writeProbe;
    g_writeProbe = probe ? probe : &MayCreateFilesIn;
    return previous;
}

CString LocatePatchSet(const CString& programFolder, const CString& currentFolder) {
    // When neither folder holds a patch set the current folder is still returned; CheckPatchSet is
    // what reports the missing folder.
    return FolderExists(programFolder + L"\\" + kPatchFolder) ? programFolder : currentFolder;
}

void EnterPatchSetFolder() {
    const CString current = GetCurrentFolder();
    const CString folder = LocatePatchSet(GetProgramFolder(), current);
    if (folder != current) SetCurrentFolder(folder);
}

bool CheckPatchSet(CString& message) {
    if (!FolderExists(kPatchFolder)) return Fail(message, msg::kPatchSetIncomplete, kPatchFolder);
    for (const wchar_t* patch : kDeltaPatches)
        if (!FileExists(patch)) return Fail(message, msg::kPatchSetIncomplete, patch);
    if (!FolderExists(kArtPatchFolder)) return Fail(message, msg::kPatchSetIncomplete, kArtPatchFolder);
    return true;
}

bool CheckPatchesReadable(const PatchLibraries& libraries, CString& message) {
    for (const wchar_t* patch : kDeltaPatches)
        if (!PatchReadable(libraries, patch)) return Fail(message, msg::kPatchDamaged, patch);
    std::vector<FolderItem> items;
    ListFolder(kArtPatchFolder, items);
    for (const FolderItem& item : items) {
        // Names the art phase refuses anyway are its to report.
        if (item.isFolder || !PackFileOperation::IsPlainName(item.name)) continue;
        // Only delta patches have windows to walk. Plain replacement files are skipped here.
        if (GameFileOperation::GetFileExtension(item.name) != L"compress") continue;
        const CString patch = CString(kArtPatchFolder) + L"\\" + item.name;
        // An entry holds at most 4 GiB: a patch whose windows make more is
        // damaged, before the decoder writes any of it (one that cannot be
        // opened here is the run's to report, as above).
        std::uint64_t stated = 0;
        // The limit is inclusive: a stated output of 4294967295 bytes passes and 4294967296 fails.
        // The size is looked at only after the window walk has succeeded.
        if (!PatchReadable(libraries, patch) || (PatchOutputSize(patch, stated) && stated > UINT32_MAX))
            return Fail(message, msg::kPatchDamaged, patch);
    }
    return true;
}

std::vector<CString> GameFolderRunPaths(const CString& folder) {
    std::vector<CString> paths;
    // Every archive name yields four paths, for example "art.rcf", "art.rcf.bak", "art.rcf.new"
    // and "art.rcf.ready". The empty first suffix stands for the archive itself.
    for (const wchar_t* name : ArchiveNames)
        for (const wchar_t* suffix : kRunSuffixes) paths.push_back(folder + L"\\" + name + L".rcf" + suffix);
    const RestoreData restore(folder);
    // Taking the names from AllowedCommit keeps this list in step with the moves and deletes the
    // restore data permits. Both ends of a move are listed, since the file exists under each in
    // turn.
    const RunRecord::Commit restoreData = RestoreData::AllowedCommit();
    for (const RunRecord::Move& move : restoreData.moves)
        paths.insert(paths.end(), {restore.Path(move.from), restore.Path(move.to)});
    for (const CString& name : restoreData.deletes) paths.push_back(restore.Path(name));
    const RunRecord record(folder);
    paths.insert(paths.end(), {record.Path(), record.TempPath(), folder + L"\\" + CFolderLock::kLockFileName});
    return paths;
}

bool CheckGamePaths(const CString& folder, CString& message) {
    std::string ansi;
    // One path that does not convert fails the whole folder. The converted text itself is not
    // used.
    for (const CString& path : GameFolderRunPaths(folder))
        if (!WideToAnsi(path, ansi)) {
            message = msg::kUnconvertiblePath;
            return false;
        }
    return true;
}

bool CheckDecoderPaths(const CString& folder, CString& message) {
    std::string ansi;
    for (const wchar_t* archive : kRewrittenArchives) {
        const CString archivePath = folder + L"\\" + archive;
        // Three paths per archive are tried: the archive, its ".new" file and its restore patch.
        // The restore patch lies in a subfolder, so its path can fail where the archive's own
        // converts.
        if (!WideToAnsi(archivePath, ansi) || !WideToAnsi(archivePath + L".new", ansi) ||
            !WideToAnsi(folder + L"\\" + RestoreData::PatchName(archive), ansi)) {
            message = msg::kUnconvertiblePath;
            return false;
        }
    }
    return true;
}

bool CheckPatchSetFiles(const std::function<void()>& beforeHashing, CString& message) {
    PatchManifest manifest;
    const ManifestStatus status = ReadManifest(kManifestPath, manifest);
    // A missing or unsupported manifest passes without a file being hashed and without
    // beforeHashing being called. A damaged one fails below.
    if (status == ManifestStatus::missing || status == ManifestStatus::unsupported) return true;
    std::vector<GameBuild> builds;  // several builds: their lines must hold too
    if (status == ManifestStatus::damaged || ReadBuilds(manifest, builds) != ManifestStatus::ok)
        return Fail(message, msg::kPatchDamaged, kManifestPath);
    beforeHashing();
    for (const PatchManifest::File& file : manifest.files) {
        CString path = L"patch\\" + FromUtf8(file.path);
        // Manifest paths use forward slashes: "art/x" becomes "patch\art\x". Each replacement
        // swaps one character for one, so the length and the index stay right while the string is
        // rebuilt.
        for (int i = 0; i < path.GetLength(); ++i)
            if (path.GetString()[i] == L'/') path = path.Left(i) + L"\\" + path.Mid(i + 1);
        if (!FileExists(path)) return Fail(message, msg::kPatchSetIncomplete, path);
        FileDigest digest;
        // A file that cannot be read is reported as damaged, the same as one whose digest differs;
        // only an absent file is called incomplete.
        if (!DigestFile(path, digest) || digest != file.digest) return Fail(message, msg::kPatchDamaged, path);
    }
    return true;
}

bool CheckNamesFree(const CString& folder, const std::vector<CString>& names, CString& message) {
    for (const CString& name : names) {
        const CString path = folder + L"\\" + name;
        // Anything at the name: a link, dangling or not, a folder, a special file.
        if (ItemExists(path)) return Fail(message, msg::kNameTaken, path);
    }
    return true;
}

void CheckArchivesFree(const CString& folder, const HeldFiles& held) {
    for (const wchar_t* archive : kRewrittenArchives) {
        const CString path = folder + L"\\" + archive;
        held.Retry([&path] {
            CFile file;
            // Filled with the path beforehand, so that the exception thrown below can name the
            // archive. The failure has to leave the lambda as an exception for Retry to see it. On
            // success the file closes when the lambda returns, so the check keeps no archive
            // locked.
            CFileException why(CFileException::none, 0, path);
            if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
        });
    }
}

bool CheckFolderWritable(const CString& folder, CString& message) {
    return g_writeProbe(folder) || Fail(message, msg::kFolderNotWritable, folder);
}

bool ClearReadOnlyArchives(const CString& folder, CString& message) {
    for (const wchar_t* name : kRewrittenArchives) {
        const CString path = folder + L"\\" + name;
        // Archives handled before a failing one keep their cleared mark; nothing is set back.
        if (IsReadOnlyFile(path) && !ClearReadOnly(path)) return Fail(message, msg::kArchiveReadOnly, path);
    }
    return true;
}

bool CheckBeforeRun(const CString& folder, const PatchLibraries& libraries, bool installing, CString& message) {
    // Evaluation stops at the first failure, so `message` belongs to that check. Clearing the
    // marks comes last, which leaves them untouched when an earlier check fails.
    return (!installing || (CheckPatchSet(message) && CheckPatchesReadable(libraries, message))) &&
           CheckFolderWritable(folder, message) && ClearReadOnlyArchives(folder, message);
}
