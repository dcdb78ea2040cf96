#include "install/game_folder.h"

#include "framework/fs.h"
#include "archive/archive_names.h"

const wchar_t* const GameFolderMessage = L"检查游戏安装目录错误，请选择正确的游戏安装文件夹！";
const wchar_t* const FreeSpaceMessage = L"磁盘空间不足，请在游戏安装盘预留至少10G硬盘空间！";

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
            message = GameFolderMessage;
            return false;
        }
    }
    return true;
}

bool CheckFreeSpace(const CString& folder, CString& message) {
    const CString drive = GetDriveOfPath(folder);
    std::uint64_t freeBytes = 0;
    if (!g_freeSpaceQuery(drive.IsEmpty() ? folder : drive, freeBytes) || freeBytes / (1ull << 30) < 10) {
        message = FreeSpaceMessage;
        return false;
    }
    return true;
}

CString GetDriveOfPath(const CString& path) {
    if (path.GetLength() >= 2 && path.str()[1] == L':') return path.Left(2);
    return CString();
}
