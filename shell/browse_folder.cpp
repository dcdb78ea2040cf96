// The folder browser of the Start command, opened at the installed copy of
// the game the search finds first.
#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "patchset/manifest.h"
#include "search/game_search.h"
#include "search/registry.h"
#include "shell/setup_dlg.h"
#include "text/messages.h"

namespace {

constexpr DWORD kLongestPath = 32768;  // the longest path Windows has

// The browser is a shell dialog and wants COM on the calling thread.
class CComApartment {
public:
    CComApartment() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComApartment() {
        if (m_ok) ::CoUninitialize();
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;

private:
    bool m_ok;
};

// An item identifier list from the shell, freed with CoTaskMemFree.
class CItemList {
public:
    explicit CItemList(LPITEMIDLIST list = nullptr) : m_list(list) {}
    ~CItemList() { ::CoTaskMemFree(m_list); }
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;
    LPITEMIDLIST Get() const { return m_list; }
    LPITEMIDLIST* Out() { return &m_list; }

private:
    LPITEMIDLIST m_list;
};

// The installed copies of the game, best first. The sizes of the patch set's
// manifest (in the current folder, the patch set's) rank them; without one
// every copy ranks alike.
std::vector<FoundGame> SearchForGame() {
    PatchManifest manifest;
    if (ReadManifest(kManifestPath, manifest) != ManifestStatus::ok) manifest = PatchManifest();
    const auto registry = SystemRegistry();
    return FindGameFolders(SystemSearchPlaces(registry.get()), KnownArchiveSizes(manifest));
}

// What the browser is opened at: the folders found, and the path of the
// item the browser has selected.
struct BrowseStart {
    const std::vector<FoundGame>* found = nullptr;
    std::vector<wchar_t> selected = std::vector<wchar_t>(kLongestPath, L'\0');
    bool selecting = false;    // the selection changes now are ours
    bool held = false;         // a folder found is selected
    bool playerChose = false;  // the player selected a folder: leave the tree alone
    int triesLeft = 50;
};

constexpr UINT kRetryMilliseconds = 200;

bool SamePathNoCase(const wchar_t* a, const wchar_t* b) { return ::CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// Whether `path` is a folder found or a folder above one: where a selection
// of ours may stop on the way.
bool OnTheWayToAFolderFound(const wchar_t* path, const std::vector<FoundGame>& found) {
    const int length = static_cast<int>(std::wcslen(path));
    for (const FoundGame& game : found) {
        const CString& folder = game.folder;
        if (folder.GetLength() < length ||
            ::CompareStringOrdinal(folder.GetString(), length, path, length, TRUE) != CSTR_EQUAL)
            continue;
        if (folder.GetLength() == length || path[length - 1] == L'\\' || folder.str()[length] == L'\\') return true;
    }
    return false;
}

// Selects and shows the best folder found that the browser's tree can
// reach; `held` when one holds. A folder below one the tree does not list
// (Wine hides Unix folders whose names begin with a dot, such as the default
// Linux library's) cannot be selected, and the next one is tried.
void SelectBestFolder(HWND browser, BrowseStart& start) {
    start.selecting = true;
    start.held = false;
    for (const FoundGame& game : *start.found) {
        ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(game.folder.GetString()));
        if ((start.held = SamePathNoCase(start.selected.data(), game.folder.GetString()))) break;
    }
    start.selecting = false;
}

// Under Wine the tree may still be filling in when the browser is ready, and
// a selection made then does not hold: it is made again for up to ten
// seconds until it holds, unless the player selects another folder.
void CALLBACK RetrySelection(HWND browser, UINT, UINT_PTR id, DWORD) {
    auto* start = reinterpret_cast<BrowseStart*>(id);
    if (!start->playerChose && --start->triesLeft > 0) SelectBestFolder(browser, *start);
    if (start->held || start->playerChose || start->triesLeft <= 0) ::KillTimer(browser, id);
}

int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM item, LPARAM data) {
    auto* start = reinterpret_cast<BrowseStart*>(data);
    if (!start) return 0;
    if (message == BFFM_SELCHANGED) {
        const auto list = reinterpret_cast<LPCITEMIDLIST>(item);
        if (!list || !::SHGetPathFromIDListEx(list, start->selected.data(), kLongestPath, GPFIDL_DEFAULT)) start->selected[0] = L'\0';
        if (!start->selecting) {
            // The tree's own doing (an item without a folder path, a folder
            // on the way to one found) or the player's.
            if (start->selected[0] && !OnTheWayToAFolderFound(start->selected.data(), *start->found)) start->playerChose = true;
        }
    } else if (message == BFFM_INITIALIZED) {
        SelectBestFolder(browser, *start);
        // The timer ends with the browser's window at the latest.
        if (!start->held) ::SetTimer(browser, reinterpret_cast<UINT_PTR>(start), kRetryMilliseconds, RetrySelection);
    }
    return 0;
}

}  // namespace

CString CSetupDlg::FolderOrigin(const CString& folder) {
    // An elevated start for a protected folder has not searched yet.
    if (!m_searched) {
        m_found = SearchForGame();
        m_searched = true;
    }
    return FolderOriginLine(folder, m_found);
}

CString CSetupDlg::BrowseForGameFolder() {
    CComApartment com;
    CItemList desktop;
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, desktop.Out());
    if (!desktop.Get()) {
        MessageBox(msg::kBrowserFailed, msg::kErrorCaption, MB_ICONERROR);
        return CString();
    }

    BROWSEINFOW info{};
    info.hwndOwner = m_hWnd;
    info.pidlRoot = desktop.Get();
    info.pszDisplayName = nullptr;
    info.lpszTitle = msg::kBrowseTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_VALIDATE;
    // Searched anew each time: the player may have installed the game since.
    m_found = SearchForGame();
    m_searched = true;
    BrowseStart start;
    start.found = &m_found;
    if (!m_found.empty()) {
        info.lpfn = BrowseCallback;
        info.lParam = reinterpret_cast<LPARAM>(&start);
    }
    CItemList chosen(::SHBrowseForFolderW(&info));

    // Room for any path the system can give, so that a folder whose path
    // is too long for the run gets the path message, not nothing at all.
    std::vector<wchar_t> path(kLongestPath, L'\0');
    if (!chosen.Get() || !::SHGetPathFromIDListEx(chosen.Get(), path.data(), kLongestPath, GPFIDL_DEFAULT)) return CString();
    return CString(path.data());
}
