#pragma once
// The search for installed copies of the game, for both front ends: the
// folder browser opens at its best answer, `setup-cli --find` prints them.
// It never decides for the player.
//
// Where it looks, in this order:
//  - the store with libraries (Steam): its folder from the registry
//    (HKCU "Software\Valve\Steam" SteamPath, HKLM
//    "SOFTWARE\WOW6432Node\Valve\Steam" InstallPath) and, in each Unix home,
//    ~/.local/share/Steam, ~/.steam/steam, ~/.steam/debian-installation and
//    the Flatpak's; each one's libraries (itself and those its
//    config\libraryfolders.vdf and steamapps\libraryfolders.vdf list), and in
//    each library the folders of steamapps\common, those the
//    appmanifest_N.acf files name first;
//  - GOG's registry entries (HKLM "SOFTWARE\WOW6432Node\GOG.com\Games\*" path);
//  - Epic's manifests (%ProgramData%\Epic\EpicGamesLauncher\Data\Manifests\*.item,
//    InstallLocation);
//  - the uninstall entries (HKLM and HKCU
//    "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\*" InstallLocation,
//    both views);
//  - in each Unix home, the Heroic and Legendary launchers' installed lists.
//
// A folder is offered when it holds the eight archives (ArchiveNames, each a
// regular file; the four the installer rewrites not empty); those whose archives' sizes are among the
// sizes the distribution knows (ArchiveSizes) come first, in the order they
// were found, then the others. Only names and sizes are read, and the store
// files (at most kMostStoreFileBytes each); a damaged or missing file only
// leaves out what it would have given.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "patchset/manifest.h"
#include "search/registry.h"

// Where the search looks, apart from the registry: what the environment
// gives (SystemSearchPlaces), or folders a test made.
struct SearchPlaces {
    const RegistrySource* registry = nullptr;  // null: no registry
    // The Unix homes whose libraries count, in the form this program opens:
    // "/home/player" natively, "Z:\home\player" under Wine.
    std::vector<CString> homes;
    // Under Wine, the folder that maps the Unix "/" (the drive "Z:"), through
    // which the Unix paths of the Linux libraries are reached; empty where
    // Unix paths are not reachable (Windows) or need no mapping (POSIX).
    CString unixRoot;
    // Windows: %ProgramData%.
    CString programData;
    // Whether store paths are Windows paths ("D:\Games") rather than Unix ones.
    bool windowsPaths = false;
};

// The places of this system. On POSIX: $HOME. On Windows: %ProgramData% and,
// under Wine, the Unix home WINEHOMEDIR names ("\??\Z:\home\player") and the
// drive WINEDATADIR (else WINEHOMEDIR) is on, which maps "/".
SearchPlaces SystemSearchPlaces(const RegistrySource* registry);
// The same from any environment (`lookup` gives a variable's value, empty
// when unset), for a POSIX system or a Windows one.
using EnvironmentLookup = CString (*)(const wchar_t* name);
SearchPlaces UnixPlaces(EnvironmentLookup lookup);
SearchPlaces WindowsPlaces(EnvironmentLookup lookup);

// Archive file name ("00audio.rcf") -> every size the distribution knows for
// it: the original and the translated archive of each build.
using ArchiveSizes = std::map<std::string, std::vector<std::uint64_t>>;
ArchiveSizes KnownArchiveSizes(const PatchManifest& manifest);

enum class FoundBy { steam, gog, epic, uninstall, heroic };

struct FoundGame {
    CString folder;     // the game folder, as the system opens it
    FoundBy source;
    CString where;      // the library, the registry key or the file that named it
    bool sizesMatch = false;  // every archive the distribution knows has a size it knows
};

// Best first; each folder once.
std::vector<FoundGame> FindGameFolders(const SearchPlaces& places, const ArchiveSizes& sizes);

// The most that is read of one store file.
constexpr std::size_t kMostStoreFileBytes = 4u << 20;

// A store's path ("D:\\SteamLibrary", "c:/program files (x86)/steam",
// "/mnt/games") as this program opens it: separators of the system, no
// trailing one. Empty when it is not a full path here (relative, holding a
// NUL, or a Unix path without a mapping).
CString LocalStorePath(const std::string& storePath, const SearchPlaces& places);

// The log's line for a chosen folder: where it was found among `found`, or
// that it was chosen by hand.
CString FolderOriginLine(const CString& chosen, const std::vector<FoundGame>& found);
