#include "install/game_folder.h"

#include "archive/archive_names.h"
#include "framework/fs.h"
#include "text/messages.h"

namespace {
FreeSpaceQuery g_freeSpaceQuery = &QueryTotalFreeSpace;
}  // namespace

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query) {
    FreeSpaceQuery previous = g_freeSpaceQuery;
    g_freeSpaceQuery = query ? query : &QueryTotalFreeSpace;
    return previous;
}

bool CheckGameFolder(const CString& folder, CString& message) {
    for (const wchar_t* name : ArchiveNames) {
        // The folder is used as chosen: a drive root keeps its backslash.
        const CString path = folder + L"\\" + name + L".rcf";
        if (!FileExists(path) && !FolderExists(path)) {
            message = msg::kWrongGameFolder;
            return false;
        }
    }
    return true;
}

bool CheckFreeSpace(const CString& folder, CString& message) {
    const CString drive = GetDriveOfPath(folder);
    std::uint64_t freeBytes = 0;
    if (!g_freeSpaceQuery(drive.IsEmpty() ? folder : drive, freeBytes) || freeBytes / (1ull << 30) < 10) {
        message = msg::kFreeSpaceShort;
        return false;
    }
    return true;
}

CString GetDriveOfPath(const CString& path) {
    if (path.GetLength() >= 2 && path.str()[1] == L':') return path.Left(2);
    return CString();
}
