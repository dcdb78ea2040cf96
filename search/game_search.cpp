/*
 * Turns the stores' own records and the registry into candidate folders and keeps those that hold
 * the game's archives. The Search functions hand their paths to one Findings object, which drops
 * repeats, checks the archive files and remembers the result. An empty CString stands for "no
 * usable path", and unreadable records are skipped, so one failing source does not stop the next.
 * KnownArchiveSizes supplies the sizes by which Take orders the result, and FolderOriginLine later
 * looks a chosen folder up in that result.
 */
#include "search/game_search.h"

#include <algorithm>
#include <cwctype>
#include <set>

#include "archive/archive_names.h"
#include "framework/fs.h"
#include "patchset/game_builds.h"
#include "search/json_value.h"
#include "search/key_values.h"
#include "text/messages.h"

namespace {

#ifdef _WIN32
constexpr wchar_t kSeparator = L'\\';
#else
constexpr wchar_t kSeparator = L'/';
#endif

// Adds a separator only when the folder does not end in one, so "D:\" and "Games" give "D:\Games".
// An empty folder would give a path from the root, so a folder that may be unset has to be tested
// first, as SearchEpic does.
CString Join(const CString& folder, const wchar_t* name) {
    const std::wstring& f = folder.str();
    if (!f.empty() && (f.back() == L'\\' || f.back() == L'/')) return folder + name;
    return folder + CString(std::wstring(1, kSeparator)) + name;
}

CString Join(const CString& folder, std::initializer_list<const wchar_t*> names) {
    CString path = folder;
    for (const wchar_t* name : names) path = Join(path, name);
    return path;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path without trailing separators, a root ("/", "D:\") keeping its own.
std::wstring WithoutTrailingSeparators(std::wstring path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]);
    // Three characters keep "D:\" whole, since "D:" alone means the current folder of that drive;
    // one character keeps "/". An empty path never enters the loop, so back() is not called on it.
    const std::size_t keep = drive ? 3 : 1;
    while (path.size() > keep && IsSeparator(path.back())) path.pop_back();
    return path;
}

// A path as the file system compares names: on Windows case does not count.
std::wstring PathKey(const CString& path) {
    // Only trailing separators and, on Windows, case are evened out. Links and other drive letters
    // still give different keys, which is why Offer compares folder identities as well.
    std::wstring key = WithoutTrailingSeparators(path.str());
#ifdef _WIN32
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
#endif
    return key;
}

bool SamePathText(const CString& a, const CString& b) { return PathKey(a) == PathKey(b); }

// One folder name from a store file (an installdir): never a path that
// leads anywhere else.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 4 is given so that the NUL belongs to the set; without it the literal would end
    // before the NUL. The colon keeps out drive prefixes such as "C:".
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* end) {
    const std::wstring e(end);
    // Without this test the start of the compared range would lie before the beginning of `text`.
    if (text.size() < e.size()) return false;
    return std::equal(e.begin(), e.end(), text.end() - static_cast<std::ptrdiff_t>(e.size()),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* start) {
    // An empty `start` matches every name; SearchEpic uses that to select by suffix alone.
    const std::wstring s(start);
    return text.size() >= s.size() &&
           std::equal(s.begin(), s.end(), text.begin(), [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// The files of `folder` whose names start with `prefix` and end with `suffix`.
std::vector<CString> FilesNamed(const CString& folder, const wchar_t* prefix, const wchar_t* suffix) {
    std::vector<CString> files;
    std::vector<FolderItem> items;
    // A folder that is missing or cannot be listed gives the same empty result as one without
    // matching files, so callers need no separate test.
    if (!ListFolder(folder, items)) return files;
    for (const FolderItem& item : items)
        if (!item.isFolder && StartsWithNoCase(item.name.str(), prefix) && EndsWithNoCase(item.name.str(), suffix))
            files.push_back(Join(folder, item.name));
    return files;
}

// What the search has found: each folder checked once, offered once.
class Findings {
public:
    Findings(const SearchPlaces& places, const ArchiveSizes& sizes) : m_places(places), m_sizes(sizes) {}

    // The checks run in a fixed order: path text, archive files, then identity. The key is
    // inserted before the archives are looked at, so a folder that failed once is not examined
    // again when another source names it. The first source to name a folder is the one recorded.
    void Offer(const CString& folder, FoundBy source, const CString& where) {
        if (folder.IsEmpty() || !m_checked.insert(PathKey(folder)).second) return;
        bool sizesMatch = false;
        FolderIdentity identity;
        if (!HoldsArchives(folder, sizesMatch) || !QueryFolderIdentity(folder, identity)) return;
        // The same folder through a link or another drive letter.
        if (!m_foundIdentities.insert(identity).second) return;
        m_found.push_back(FoundGame{folder, source, where, sizesMatch});
    }

    // A path from a store file or the registry.
    void OfferStorePath(const std::string& path, FoundBy source, const CString& where) {
        // A path that LocalStorePath refuses comes back empty, and Offer drops it.
        Offer(LocalStorePath(path, m_places), source, where);
    }

    // The partition is stable, so both groups keep the order of finding: B (no match), A (match),
    // C (no match), D (match) become A, D, B, C. The list is moved out of the object, so this must
    // be the last call on it.
    std::vector<FoundGame> Take() {
        std::stable_partition(m_found.begin(), m_found.end(), [](const FoundGame& g) { return g.sizesMatch; });
        return std::move(m_found);
    }

    const SearchPlaces& Places() const { return m_places; }

private:
    // All eight archives, each a regular file, those the installer rewrites
    // with content (the auxiliary ones may be empty); `sizesMatch` when each
    // one the distribution knows has one of its sizes.
    bool HoldsArchives(const CString& folder, bool& sizesMatch) const {
        // With no known sizes nothing can match, and all folders then stay in the order they were
        // found.
        sizesMatch = !m_sizes.empty();
        for (std::size_t i = 0; i < ArchiveNames.size(); ++i) {
            const CString file = CString(ArchiveNames[i]) + L".rcf";
            std::uint64_t size = 0;
            // The index test relies on ArchiveNames listing the auxiliary archives first: only
            // those below AuxiliaryArchiveCount may have size 0. One missing archive rejects the
            // folder.
            if (!QueryRegularFileSize(Join(folder, file), size) || (size == 0 && i >= AuxiliaryArchiveCount)) return false;
            const auto known = m_sizes.find(ToUtf8(file));
            // An unknown size only moves the folder to the second group, and an archive the
            // distribution does not list has no say. The loop goes on after a mismatch because a
            // later archive may still be missing.
            if (known != m_sizes.end() && std::find(known->second.begin(), known->second.end(), size) == known->second.end())
                sizesMatch = false;
        }
        return true;
    }

    // Both are references, so the places and sizes given to the constructor must outlive this
    // object.
    const SearchPlaces& m_places;
    const ArchiveSizes& m_sizes;
    std::set<std::wstring> m_checked;            // PathKey of every folder looked at
    std::set<FolderIdentity> m_foundIdentities;  // of every folder offered
    std::vector<FoundGame> m_found;
};

// ---- Steam ----

// The library paths of a libraryfolders.vdf, in either form:
//   "libraryfolders" { "0" { "path" "D:\\SteamLibrary" ... } ... }
//   "LibraryFolders" { "TimeNextStatsReport" "..." "1" "D:\\SteamLibrary" }
std::vector<std::string> LibraryPaths(const CString& file) {
    std::vector<std::string> paths;
    std::string text;
    if (!ReadSmallFile(file, kMostStoreFileBytes, text)) return paths;
    KeyValue root;
    ParseKeyValues(text, root);
    for (const KeyValue& list : root.children) {
        if (!list.block || !SameKey(list.key, "libraryfolders")) continue;
        for (const KeyValue& entry : list.children) {
            // Libraries have numbers as keys; other entries, such as "TimeNextStatsReport", are
            // passed over. The empty key needs its own test because find_first_not_of reports npos
            // for it too.
            if (entry.key.empty() || entry.key.find_first_not_of("0123456789") != std::string::npos) continue;
            // The entry's shape tells the two forms apart: a block holds the path under "path", a
            // plain entry is the path itself.
            const std::string path = entry.block ? entry.Value("path") : entry.value;
            if (!path.empty()) paths.push_back(path);
        }
    }
    return paths;
}

// Keeps existing folders only, each once. SameFolder is asked when the texts differ, because
// several of the usual Steam paths can be links to one folder.
void AddUnique(std::vector<CString>& folders, const CString& folder) {
    if (folder.IsEmpty() || !FolderExists(folder)) return;
    for (const CString& known : folders)
        if (SamePathText(known, folder) || SameFolder(known, folder)) return;
    folders.push_back(folder);
}

void SearchLibrary(const CString& library, Findings& findings) {
    const CString steamapps = Join(library, L"steamapps");
    const CString common = Join(steamapps, L"common");
    // The installed games' manifests name their folders first.
    for (const CString& manifest : FilesNamed(steamapps, L"appmanifest_", L".acf")) {
        std::string text;
        if (!ReadSmallFile(manifest, kMostStoreFileBytes, text)) continue;
        KeyValue root;
        ParseKeyValues(text, root);
        const KeyValue* app = root.Find("AppState");
        if (!app || !app->block) continue;
        const std::string folder = app->Value("installdir");
        // The name is joined below steamapps\common, so anything but a single folder name could
        // lead out of it and is ignored.
        if (IsPlainName(folder)) findings.Offer(Join(common, FromUtf8(folder)), FoundBy::steam, library);
    }
    std::vector<FolderItem> items;
    if (!ListFolder(common, items)) return;
    // This pass reaches folders without a usable manifest. Those the manifests already named are
    // offered again here and dropped by Findings.
    for (const FolderItem& item : items)
        if (item.isFolder) findings.Offer(Join(common, item.name), FoundBy::steam, library);
}

void SearchSteam(Findings& findings) {
    const SearchPlaces& places = findings.Places();
    std::vector<CString> roots;
    if (places.registry) {
        CString path;
        if (places.registry->ReadString(RegistryRoot::currentUser, RegistryView::view64, L"Software\\Valve\\Steam", L"SteamPath", path))
            AddUnique(roots, LocalStorePath(ToUtf8(path), places));
        // The key names the 32-bit branch itself, so it is read through the 64-bit view.
        if (places.registry->ReadString(RegistryRoot::localMachine, RegistryView::view64, L"SOFTWARE\\WOW6432Node\\Valve\\Steam",
                                        L"InstallPath", path))
            AddUnique(roots, LocalStorePath(ToUtf8(path), places));
    }
    for (const CString& home : places.homes) {
        AddUnique(roots, Join(home, {L".local", L"share", L"Steam"}));
        AddUnique(roots, Join(home, {L".steam", L"steam"}));
        AddUnique(roots, Join(home, {L".steam", L"debian-installation"}));
        AddUnique(roots, Join(home, {L".var", L"app", L"com.valvesoftware.Steam", L".local", L"share", L"Steam"}));
    }
    std::vector<CString> libraries;
    // Libraries are gathered from all roots before any is searched, so one that two roots list is
    // searched once. The root comes first because it is a library itself, even when neither list
    // can be read.
    for (const CString& root : roots) {
        AddUnique(libraries, root);
        for (const CString& list : {Join(root, {L"config", L"libraryfolders.vdf"}), Join(root, {L"steamapps", L"libraryfolders.vdf"})})
            for (const std::string& path : LibraryPaths(list)) AddUnique(libraries, LocalStorePath(path, places));
    }
    for (const CString& library : libraries) SearchLibrary(library, findings);
}

// ---- The registry's other entries ----

void SearchRegistryEntries(Findings& findings, RegistryRoot root, RegistryView view, const CString& key, const wchar_t* value,
                           FoundBy source) {
    const RegistrySource* registry = findings.Places().registry;
    if (!registry) return;
    // The prefix is only for the text shown as the place of finding; the registry calls take
    // `root` and `key` separately.
    const CString rootName = root == RegistryRoot::localMachine ? L"HKLM\\" : L"HKCU\\";
    for (const CString& name : registry->SubKeys(root, view, key)) {
        const CString entry = key + L"\\" + name;
        CString path;
        // Subkeys without the value are common among uninstall entries and are simply passed over.
        if (registry->ReadString(root, view, entry, value, path)) findings.OfferStorePath(ToUtf8(path), source, rootName + entry);
    }
}

void SearchGog(Findings& findings) {
    SearchRegistryEntries(findings, RegistryRoot::localMachine, RegistryView::view64, L"SOFTWARE\\WOW6432Node\\GOG.com\\Games", L"path",
                          FoundBy::gog);
}

void SearchUninstallEntries(Findings& findings) {
    const CString key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // The same entry may show up in more than one of the four passes; Findings drops the repeated
    // path.
    for (RegistryRoot root : {RegistryRoot::localMachine, RegistryRoot::currentUser})
        for (RegistryView view : {RegistryView::view64, RegistryView::view32})
            SearchRegistryEntries(findings, root, view, key, L"InstallLocation", FoundBy::uninstall);
}

// ---- The launchers' JSON files ----

void SearchEpic(Findings& findings) {
    const CString& programData = findings.Places().programData;
    if (programData.IsEmpty()) return;
    const CString manifests = Join(programData, {L"Epic", L"EpicGamesLauncher", L"Data", L"Manifests"});
    for (const CString& file : FilesNamed(manifests, L"", L".item")) {
        std::string text;
        JsonValue item;
        // A missing or non-text InstallLocation comes back as an empty string, which ends in Offer
        // without a result.
        if (ReadSmallFile(file, kMostStoreFileBytes, text) && ParseJson(text, item))
            findings.OfferStorePath(item.StringMember("InstallLocation"), FoundBy::epic, file);
    }
}

// Every "install_path" of the lists: the GOG list's {"installed": [{...}]}
// and Legendary's {"app": {...}}.
void InstallPaths(const JsonValue& value, std::vector<std::string>& paths) {
    // Values of an object and elements of an array both lie in `items`, so one recursion covers
    // both lists. {"installed": [{"install_path": "/g"}]} is walked as object, array, object and
    // yields "/g". The depth is bounded by the parser's own limit.
    if (value.kind == JsonValue::object) {
        const std::string path = value.StringMember("install_path");
        if (!path.empty()) paths.push_back(path);
    }
    for (const JsonValue& item : value.items) InstallPaths(item, paths);
}

void SearchHeroic(Findings& findings) {
    for (const CString& home : findings.Places().homes) {
        // The last two paths repeat the first two inside the Flatpak's folder. A game named by
        // several lists keeps the first list as its place of finding.
        const CString lists[] = {
            Join(home, {L".config", L"heroic", L"gog_store", L"installed.json"}),
            Join(home, {L".config", L"heroic", L"legendaryConfig", L"legendary", L"installed.json"}),
            Join(home, {L".config", L"legendary", L"installed.json"}),
            Join(home, {L".var", L"app", L"com.heroicgameslauncher.hgl", L"config", L"heroic", L"gog_store", L"installed.json"}),
            Join(home, {L".var", L"app", L"com.heroicgameslauncher.hgl", L"config", L"heroic", L"legendaryConfig", L"legendary",
                        L"installed.json"}),
        };
        for (const CString& list : lists) {
            std::string text;
            JsonValue value;
            if (!ReadSmallFile(list, kMostStoreFileBytes, text) || !ParseJson(text, value)) continue;
            std::vector<std::string> paths;
            InstallPaths(value, paths);
            for (const std::string& path : paths) findings.OfferStorePath(path, FoundBy::heroic, list);
        }
    }
}

CString DescribeSource(const FoundGame& game) {
    const wchar_t* format = msg::kFoundBySteam;
    // There is no default label, so compilers can warn when a new FoundBy value has no text here.
    switch (game.source) {
    case FoundBy::steam: format = msg::kFoundBySteam; break;
    case FoundBy::gog: format = msg::kFoundByGog; break;
    case FoundBy::epic: format = msg::kFoundByEpic; break;
    case FoundBy::uninstall: format = msg::kFoundByUninstall; break;
    case FoundBy::heroic: format = msg::kFoundByHeroic; break;
    }
    return CString::Formatted(format, game.where);
}

}  // namespace

CString LocalStorePath(const std::string& storePath, const SearchPlaces& places) {
    // A NUL inside the path would cut it short when it is handed to the system, so such a path is
    // refused whole.
    if (storePath.empty() || storePath.find('\0') != std::string::npos) return CString();
    std::wstring path = FromUtf8(storePath).str();
    if (places.windowsPaths) {
        std::replace(path.begin(), path.end(), L'/', L'\\');
        const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
        const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
        // The drive and share tests use the converted path, but the Unix test has to look at
        // storePath, where "/" and "\" still differ. A path such as "\Games", with neither drive
        // nor share, is therefore refused.
        if (!drive && !share) {
            // A Unix path, reached through the drive that maps "/".
            if (storePath[0] != '/' || places.unixRoot.IsEmpty()) return CString();
            // With unixRoot "Z:", "/mnt/games" has become "\mnt\games" by now and gives
            // "Z:\mnt\games".
            path = WithoutTrailingSeparators(places.unixRoot.str()) + path;
        }
    } else if (storePath[0] != '/') {
        return CString();
    }
    return CString(WithoutTrailingSeparators(path));
}

ArchiveSizes KnownArchiveSizes(const PatchManifest& manifest) {
    ArchiveSizes sizes;
    const auto add = [&](const std::vector<PatchManifest::Archive>& archives) {
        for (const PatchManifest::Archive& archive : archives)
            for (std::uint64_t size : {archive.original.size, archive.result.size}) {
                // The key must be the file name in the form HoldsArchives looks up, such as
                // "00audio.rcf". Both sizes are stored, so a copy that is already translated
                // matches as well; builds that share an archive add its size once.
                std::vector<std::uint64_t>& known = sizes[archive.name];
                if (std::find(known.begin(), known.end(), size) == known.end()) known.push_back(size);
            }
    };
    // The first build's archives, then each further build's (damaged build
    // lines add nothing: the run refuses such a distribution anyway).
    add(manifest.archives);
    std::vector<GameBuild> builds;
    if (ReadBuilds(manifest, builds) == ManifestStatus::ok)
        for (const GameBuild& build : builds) add(build.archives);
    return sizes;
}

std::vector<FoundGame> FindGameFolders(const SearchPlaces& places, const ArchiveSizes& sizes) {
    // The order of these calls sets both the order of the results and which source a folder named
    // twice is credited to.
    Findings findings(places, sizes);
    SearchSteam(findings);
    SearchGog(findings);
    SearchEpic(findings);
    SearchUninstallEntries(findings);
    SearchHeroic(findings);
    return findings.Take();
}

// The path text is compared with all found folders first, which needs no file access; only then
// does SameFolder catch a folder chosen through another path. With no match in either pass, the
// line says the folder was chosen by hand.
CString FolderOriginLine(const CString& chosen, const std::vector<FoundGame>& found) {
    for (const FoundGame& game : found)
        if (SamePathText(game.folder, chosen)) return CString::Formatted(msg::kLogFolderOrigin, DescribeSource(game));
    for (const FoundGame& game : found)
        if (SameFolder(game.folder, chosen)) return CString::Formatted(msg::kLogFolderOrigin, DescribeSource(game));
    return CString::Formatted(msg::kLogFolderOrigin, msg::kLogFolderByHand);
}
