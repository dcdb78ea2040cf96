#include "install/preflight.h"

#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/ansi.h"
#include "framework/fs.h"
#include "text/messages.h"

namespace {

using PackFileOperation::GameFileOperation;

const wchar_t* const kPatchFolder = L"patch";
const wchar_t* const kArtPatchFolder = L"patch\\art";
const wchar_t* const kDeltaPatches[] = {L"patch\\00audio.patch", L"patch\\01audio.patch", L"patch\\movies.patch"};
// The archives the run writes a new file for; the auxiliary ones are only read.
const wchar_t* const kReplacedArchives[] = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf", L"art.rcf"};
// What the run may append to an archive's name for the files beside it.
const wchar_t* const kRunSuffixes[] = {L"", L".bak", L".new", L".ready"};

FolderWriteProbe g_writeProbe = &MayCreateFilesIn;

// False when the decoder cannot walk the patch to its end. A path it could
// not be handed is left to the run, which reports it.
bool PatchReadable(const PatchLibraries& libraries, const CString& patch) {
    std::string ansi;
    return !WideToAnsi(patch, ansi) || libraries.GetTotalWindowsNum(ansi.c_str()) != 0;
}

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
        if (GameFileOperation::GetFileExtension(item.name) != L"compress") continue;
        const CString patch = CString(kArtPatchFolder) + L"\\" + item.name;
        if (!PatchReadable(libraries, patch)) return Fail(message, msg::kPatchDamaged, patch);
    }
    return true;
}

bool CheckGamePaths(const CString& folder, CString& message) {
    std::string ansi;
    for (const wchar_t* name : ArchiveNames)
        for (const wchar_t* suffix : kRunSuffixes)
            if (!WideToAnsi(folder + L"\\" + name + L".rcf" + suffix, ansi)) {
                message = msg::kUnconvertiblePath;
                return false;
            }
    return true;
}

bool CheckFolderWritable(const CString& folder, CString& message) {
    return g_writeProbe(folder) || Fail(message, msg::kFolderNotWritable, folder);
}

bool ClearReadOnlyArchives(const CString& folder, CString& message) {
    for (const wchar_t* name : kReplacedArchives) {
        const CString path = folder + L"\\" + name;
        if (IsReadOnlyFile(path) && !ClearReadOnly(path)) return Fail(message, msg::kArchiveReadOnly, path);
    }
    return true;
}

bool CheckBeforeRun(const CString& folder, const PatchLibraries& libraries, bool installing, CString& message) {
    return (!installing || (CheckPatchSet(message) && CheckPatchesReadable(libraries, message))) &&
           CheckFolderWritable(folder, message) && ClearReadOnlyArchives(folder, message);
}
