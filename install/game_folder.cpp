/*
 * Checks that a chosen folder holds the archives and that the drives involved have room for a run.
 * CheckFreeSpace groups the two needs by volume, measures each place through g_freeSpaceQuery, and
 * words the outcome with SizeForPeople. That pointer is the only state kept between calls, and
 * SetFreeSpaceQuery swaps it.
 */
#include "install/game_folder.h"

#include <cwctype>
#include <vector>

#include "archive/archive_names.h"
#include "framework/fs.h"
#include "text/messages.h"

namespace {
FreeSpaceQuery g_freeSpaceQuery = &QueryTotalFreeSpace;
}  // namespace

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query) {
    FreeSpaceQuery previous = g_freeSpaceQuery;
    // Null is turned into the default here, because CheckFreeSpace calls the pointer without
    // testing it.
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

namespace {

// Drive letters alike (either case), or without them, one file system.
bool OneVolume(const CString& a, const CString& b) {
    const CString da = GetDriveOfPath(a), db = GetDriveOfPath(b);
    // A letter on one side only counts as two volumes; SameVolume decides only when neither path
    // has one.
    if (!da.IsEmpty() || !db.IsEmpty())
        return !da.IsEmpty() && !db.IsEmpty() && std::towupper(da.str()[0]) == std::towupper(db.str()[0]);
    return SameVolume(a, b);
}

}  // namespace

CString SizeForPeople(std::uint64_t bytes) {
    // Decimal units, as systems show free space; one decimal below 10.
    const struct {
        std::uint64_t unit;
        const wchar_t* name;
    } units[] = {{1000000000ull, L"GB"}, {1000000ull, L"MB"}, {1000ull, L"KB"}};
    for (const auto& u : units) {
        if (bytes < u.unit) continue;
        const std::uint64_t tenth = u.unit / 10;
        // Rounds half up from the remainder, which avoids the overflow that adding half a step
        // first could cause: 1,250,000,000 gives 12 tenths plus 1, shown as 1.3 GB.
        const std::uint64_t tenths = bytes / tenth + (bytes % tenth >= tenth / 2);
        // Tests the rounded value, so 9,960,000 reaches 100 tenths and is shown as 10 MB, not 10.0
        // MB.
        if (tenths < 100) return CString::Formatted(L"%u.%u %s", tenths / 10, tenths % 10, u.name);
        return CString::Formatted(L"%u %s", bytes / u.unit + (bytes % u.unit >= u.unit / 2), u.name);
    }
    return CString::Formatted(L"%u B", bytes);
}

bool CheckFreeSpace(const CString& gameFolder, const CString& workspaceFolder, const SpaceNeed& need, CString& message,
                    CString* report) {
    struct Drive {
        CString where;
        const wchar_t* holds;
        std::uint64_t need;
        std::uint64_t free = 0;
        bool measured = false;
    };
    const auto place = [](const CString& folder) {
        const CString drive = GetDriveOfPath(folder);
        return drive.IsEmpty() ? folder : drive;
    };
    std::vector<Drive> drives;
    const CString gamePlace = place(gameFolder), workspacePlace = place(workspaceFolder);
    const bool one = need.workspace == 0 || workspaceFolder.IsEmpty() || OneVolume(gameFolder, workspaceFolder);
    if (one) {
        // The needs are added because they draw on the same free space: with 4 GB free, needs of 3
        // GB and 2 GB would each pass alone but fail together.
        drives.push_back({gamePlace, need.workspace ? msg::kSpaceForBoth : msg::kSpaceForGame, need.game + need.workspace});
    } else {
        drives.push_back({gamePlace, msg::kSpaceForGame, need.game});
        drives.push_back({workspacePlace, msg::kSpaceForWorkspace, need.workspace});
    }
    bool enough = true;
    CString lines;
    for (Drive& d : drives) {
        d.measured = g_freeSpaceQuery(d.where, d.free);
        // A shortage does not end the loop, so the lines cover each drive; an unmeasured one fails
        // whatever d.free holds.
        enough = enough && d.measured && d.free >= d.need;
        lines += CString::Formatted(msg::kFreeSpaceDrive, d.where, d.holds, SizeForPeople(d.need),
                                    d.measured ? SizeForPeople(d.free) : CString(msg::kUnknown));
    }
    if (report) *report = lines;
    if (!enough) message = CString::Formatted(msg::kFreeSpaceShort, lines);
    return enough;
}

CString GetDriveOfPath(const CString& path) {
    if (path.GetLength() >= 2 && path.str()[1] == L':') return path.Left(2);
    return CString();
}
