// The search over fake homes, libraries, launcher files and registries: a
// table of situations, each with the folders the search must give, best
// first. Under Wine the store paths are Windows paths, the registry entries
// come through the same seam, and a Linux library's Unix paths go through
// the folder that stands for Wine's drive of "/".
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "framework/fs.h"
#include "patchset/game_builds.h"
#include "search/game_search.h"
#include "tests/support/scratch.h"

namespace {

#ifdef _WIN32
// Stored and expected paths are both built with this separator, so the folders found can be
// compared character by character with the expected ones.
constexpr wchar_t kSep = L'\\';
#else
constexpr wchar_t kSep = L'/';
#endif

// Registry values made up by a test.
class FakeRegistry : public RegistrySource {
public:
    // Key and value names are lowered before storing, since Windows ignores their case, while the
    // text keeps its own. Setting the same value again replaces the text. Parent keys are not
    // created: only the exact key given here exists afterwards.
    void Set(RegistryRoot root, RegistryView view, const CString& key, const CString& value, const CString& text) {
        m_values[Name(root, view, key)][Lower(value)] = text;
    }

    // Looks in the asked root and view only, with no fallback to the other view. A missing key or
    // value gives false and leaves `text` as it was; a value set to an empty text counts as found
    // and gives true.
    bool ReadString(RegistryRoot root, RegistryView view, const CString& key, const CString& value, CString& text) const override {
        const auto k = m_values.find(Name(root, view, key));
        if (k == m_values.end()) return false;
        const auto v = k->second.find(Lower(value));
        if (v == k->second.end()) return false;
        text = v->second;
        return true;
    }

    // Lists the direct children of a key, in lower case and in the map's sorted order. After Set
    // on "...\Uninstall\Game64", asking for "...\Uninstall" gives "game64". A child appears only
    // if Set was called on it directly.
    std::vector<CString> SubKeys(RegistryRoot root, RegistryView view, const CString& key) const override {
        std::vector<CString> names;
        // The closing backslash keeps a sibling whose name merely begins the same, such as
        // "Uninstall2" beside "Uninstall", from counting as a child.
        const std::wstring prefix = Name(root, view, key) + L"\\";
        for (const auto& entry : m_values) {
            if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
            const std::wstring rest = entry.first.substr(prefix.size());
            // Anything deeper than one level is skipped, not shortened to its first part.
            if (rest.find(L'\\') == std::wstring::npos) names.push_back(CString(rest));
        }
        return names;
    }

private:
    static std::wstring Lower(const CString& text) {
        std::wstring s = text.str();
        for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
        return s;
    }
    // Joins root, view and key into one map key, such as "HKLM64\software\valve". The two views
    // therefore never share entries, not even under HKCU, and WOW6432Node is an ordinary part of
    // the name with no redirection.
    static std::wstring Name(RegistryRoot root, RegistryView view, const CString& key) {
        return std::wstring(root == RegistryRoot::localMachine ? L"HKLM" : L"HKCU") + (view == RegistryView::view64 ? L"64\\" : L"32\\") +
               Lower(key);
    }
    // Full key name to its values, each by lowered value name. The sorted order is what lets
    // SubKeys give the same list on each run.
    std::map<std::wstring, std::map<std::wstring, CString>> m_values;
};

// The sizes the distribution's manifest names: original and translated.
PatchManifest TestManifest() {
    PatchManifest manifest;
    // The sizes are all different and tiny, so a file of a few bytes can stand for either state of
    // one particular archive.
    const struct {
        const char* name;
        std::uint64_t original, result;
    } archives[] = {{"00audio.rcf", 11, 12}, {"01audio.rcf", 21, 22}, {"art.rcf", 31, 32}, {"movies.rcf", 41, 42}};
    for (const auto& a : archives) {
        PatchManifest::Archive archive;
        archive.name = a.name;
        archive.original.size = a.original;
        archive.result.size = a.result;
        manifest.archives.push_back(archive);
    }
    return manifest;
}

// The first two kinds must be found, `matching` ahead of `other`; the last two are decoys the
// search must leave out.
enum class GameKind {
    matching,     // the eight archives, sizes the manifest knows (some translated), the auxiliary ones empty
    other,        // the eight archives, other sizes (another version)
    someArchives, // five of the eight
    emptyArchives // the eight, all empty
};

// One made-up machine: a scratch folder for files and a fake registry. A test fills it with Game,
// Text and registry.Set, then Places describes it to the search and Found runs the search. Nothing
// is cached, so files added between two calls of Found are seen by the second.
class SearchFixture {
public:
    // The folder `relative` ('/' between names) in the scratch folder.
    CString Local(const std::string& relative) const {
        // The names in the cases are UTF-8 and partly Chinese, so they are decoded before the
        // separators are swapped.
        std::wstring path = FromUtf8(relative).str();
        for (wchar_t& c : path)
            if (c == L'/') c = kSep;
        return m_scratch.Path() + CString(std::wstring(1, kSep)) + CString(path);
    }
    // The same as a store file writes it (UTF-8).
    std::string Stored(const std::string& relative) const { return ToUtf8(Local(relative)); }

    // Makes the folder and one .rcf file for each name in ArchiveNames. The bytes are filler,
    // since the search is given known sizes and no checksums. For `matching`, 00audio, art and
    // movies get their original sizes (11, 31, 41) and 01audio its translated one (22), so a
    // half-translated game must still rank as known.
    void Game(const std::string& relative, GameKind kind) {
        const CString folder = Local(relative);
        MakeFolder(folder);
        std::size_t count = 0;
        for (const wchar_t* name : ArchiveNames) {
            // The counter moves only for `someArchives`, because && stops early for the other
            // kinds. The sixth name ends the loop, which leaves five files.
            if (kind == GameKind::someArchives && ++count > 5) break;
            // The copy into a wstring makes the == below compare characters; on the plain pointers
            // it would compare addresses.
            const std::wstring n = name;
            // The auxiliary archives may be empty, as the demo's are.
            std::size_t size = 0;
            // No archive in TestManifest has 5 as a size, so this is complete and not empty, yet
            // unknown.
            if (kind == GameKind::other) size = 5;
            else if (kind == GameKind::emptyArchives) size = 0;
            else if (n == L"00audio") size = 11;
            else if (n == L"01audio") size = 22;
            else if (n == L"art") size = 31;
            else if (n == L"movies") size = 41;
            WriteFileBytes(folder + CString(std::wstring(1, kSep)) + name + L".rcf", Bytes(size, 0x5A));
        }
    }

    // Creates the parent folders first, so a case may write a store's file before any game exists
    // there. The bytes go out unchanged, including NULs and line ends, which the damaged files
    // rely on.
    void Text(const std::string& relative, const std::string& text) {
        const CString path = Local(relative);
        MakeFolder(ParentFolder(path));
        WriteFileBytes(path, Bytes(text.begin(), text.end()));
    }

    // The result holds a pointer to this fixture's registry, so it must not outlive the fixture.
    SearchPlaces Places() const {
        SearchPlaces places;
        places.registry = &registry;
        places.homes.push_back(Local("home"));
        places.programData = Local("programdata");
#ifdef _WIN32
        // Scratch paths have drive letters here and must be read by the Windows rules. The
        // unixroot folder plays the drive of "/", so a stored "/mnt/games" becomes
        // unixroot\mnt\games.
        places.windowsPaths = true;
        places.unixRoot = Local("unixroot");
#endif
        return places;
    }

    // Keeps the order of the search and drops the origin of each folder, which
    // TheLogNamesWhereTheFolderWasFound checks separately.
    std::vector<CString> Found() const {
        std::vector<CString> folders;
        for (const FoundGame& game : FindGameFolders(Places(), KnownArchiveSizes(TestManifest()))) folders.push_back(game.folder);
        return folders;
    }

    FakeRegistry registry;

private:
    ScratchFolder m_scratch;
};

// A string in a store file's quotes: backslashes and quotes escaped.
std::string Quoted(const std::string& text) {
    // D:\Games comes out as "D:\\Games" with its quotes. Unix paths usually hold neither character
    // and only gain the quotes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes the format with one block per library, numbered from 0, and the folder under "path". The
// plain "contentstatsid" and the nested "apps" block, whose keys are numbers too, are there as
// things that must not be taken for libraries.
std::string CurrentLibraryList(const std::vector<std::string>& paths) {
    std::string text = "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"-1234\"\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" + Quoted(paths[i]) +
                "\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"220\"\t\t\"123\"\n\t\t}\n\t}\n";
    return text + "}\n";
}

// Writes the format where the numbered key holds the folder itself, numbered from 1. The two keys
// ahead of the libraries have plain values as well, so a reader has to tell them from folders.
std::string OlderLibraryList(const std::vector<std::string>& paths) {
    std::string text = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-5\"\n";
    for (std::size_t i = 0; i < paths.size(); ++i) text += "\t\"" + std::to_string(i + 1) + "\"\t\t" + Quoted(paths[i]) + "\n";
    return text + "}\n";
}

// `installdir` is a folder name below the library's steamapps/common, not a full path: "Z Named"
// stands for steamapps/common/Z Named. The app id stays 4000 whatever the manifest's file is
// called.
std::string AppManifest(const std::string& installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"4000\"\n\t\"name\"\t\t\"Game\"\n\t\"installdir\"\t\t" + Quoted(installdir) + "\n}\n";
}

std::string JsonQuoted(const std::string& text) { return Quoted(text); }  // the same two escapes

// The library the search must try without any file naming it. Several cases put a game here and
// write no library list at all.
const char* const kSteam = "home/.local/share/Steam";
const std::string kCommon = std::string(kSteam) + "/steamapps/common/";

// `make` fills a fresh fixture before the search runs. `expected` goes through
// SearchFixture::Local, so it is written with '/' on each system.
struct SearchCase {
    const char* name;
    std::function<void(SearchFixture&)> make;
    std::vector<std::string> expected;  // best first, relative to the scratch folder
};

// Compares the whole list in order, so an extra folder, a missing one, a duplicate or a wrong rank
// each fail the case.
TEST(GameSearch, FindsTheGameFoldersBestFirst) {
    const std::string kCnLib = "D 盘/Steam 游戏库";
    // The lambdas capture by reference, which holds because the table is used up before this test
    // returns.
    const std::vector<SearchCase> cases = {
        {"the default library, current format naming a second library with Chinese names and spaces",
         [&](SearchFixture& f) {
             // Five of eight archives: a folder in a searched library that must not be reported.
             f.Game(kCommon + "Some Other Game", GameKind::someArchives);
             f.Game(kCnLib + "/steamapps/common/中文 游戏", GameKind::matching);
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf", CurrentLibraryList({f.Stored(kSteam), f.Stored(kCnLib)}));
         },
         {kCnLib + "/steamapps/common/中文 游戏"}},
        {"the older format in steamapps, beside other keys",
         [&](SearchFixture& f) {
             f.Game("lib2/steamapps/common/Game", GameKind::matching);
             f.Text(std::string(kSteam) + "/steamapps/libraryfolders.vdf", OlderLibraryList({f.Stored("lib2")}));
             // The default library exists but is empty, so it adds nothing and must not end the
             // search early.
             MakeFolder(f.Local(kCommon));
         },
         {"lib2/steamapps/common/Game"}},
        {"matching sizes first, then another version; decoys with some or empty archives left out",
         [&](SearchFixture& f) {
             // The names are chosen against the expected result: "A Other Version" comes first by
             // alphabet and lies in the default library, yet "Z Game" must win because its sizes
             // are known.
             f.Game(kCommon + "A Other Version", GameKind::other);
             f.Game(kCommon + "B Some Archives", GameKind::someArchives);
             f.Game(kCommon + "C Empty Archives", GameKind::emptyArchives);
             f.Game("lib2/steamapps/common/Z Game", GameKind::matching);
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf", CurrentLibraryList({f.Stored("lib2")}));
         },
         {"lib2/steamapps/common/Z Game", kCommon + "A Other Version"}},
        {"folders the manifests name first; an installdir leading out of the library is ignored",
         [&](SearchFixture& f) {
             f.Game(kCommon + "A Listed Only", GameKind::matching);
             f.Game(kCommon + "Z Named", GameKind::matching);
             f.Game("outside", GameKind::matching);
             // Both games have known sizes, so only the manifest can lift "Z Named" above "A
             // Listed Only", which would win by name.
             f.Text(std::string(kSteam) + "/steamapps/appmanifest_4000.acf", AppManifest("Z Named"));
             f.Text(std::string(kSteam) + "/steamapps/appmanifest_4001.acf", AppManifest("../../../../../outside"));
         },
         {kCommon + "Z Named", kCommon + "A Listed Only"}},
        {"damaged library files: cut short, random bytes; what they still name is searched",
         [&](SearchFixture& f) {
             f.Game("lib2/steamapps/common/Game", GameKind::matching);
             f.Game(kCommon + "Default", GameKind::other);
             std::string cut = CurrentLibraryList({f.Stored("lib2")});
             // Cuts right after the complete "path" pair, so the library's folder is readable
             // while all closing braces are gone. The label must stay in CurrentLibraryList:
             // without it, find gives npos and resize throws.
             cut.resize(cut.find("\"label\""));
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf", cut);
             // The explicit length carries the bytes past the first NUL, where a plain C string
             // would end.
             f.Text(std::string(kSteam) + "/steamapps/libraryfolders.vdf", std::string("\x01\"\xFF{{}\\\"\0\0zz", 13));
             // The text stops just after the opening quote of the installdir value, so this
             // manifest names no folder.
             f.Text(std::string(kSteam) + "/steamapps/appmanifest_1.acf", "\"AppState\" { \"installdir\" \"");
         },
         {"lib2/steamapps/common/Game", kCommon + "Default"}},
        {"empty files",
         [&](SearchFixture& f) {
             // The game lies in the default library, so it must be found although each store file
             // around it is empty.
             f.Game(kCommon + "Game", GameKind::matching);
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf", "");
             f.Text(std::string(kSteam) + "/steamapps/appmanifest_1.acf", "");
             f.Text("home/.config/legendary/installed.json", "");
             f.Text("programdata/Epic/EpicGamesLauncher/Data/Manifests/A.item", "");
         },
         {kCommon + "Game"}},
        {"nothing to find", [&](SearchFixture& f) { MakeFolder(f.Local("home")); }, {}},
        {"only decoys", [&](SearchFixture& f) {
             // Both decoys lie where games are looked for, so the empty result comes from
             // rejecting them and not from missing them.
             f.Game(kCommon + "Some", GameKind::someArchives);
             f.Game(kCommon + "Empty", GameKind::emptyArchives);
         }, {}},
        {"the other home folders and the Flatpak",
         [&](SearchFixture& f) {
             // The sizes decide the order here: the Flatpak's game is known and the other is not,
             // whichever home folder is visited first.
             f.Game("home/.steam/debian-installation/steamapps/common/Deb", GameKind::other);
             f.Game("home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Flat", GameKind::matching);
         },
         {"home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Flat",
          "home/.steam/debian-installation/steamapps/common/Deb"}},
        {"Heroic's and Legendary's lists; a damaged one left out",
         [&](SearchFixture& f) {
             // All three games have known sizes, so the order of the first two follows the lists
             // that name them, GOG's before Epic's.
             f.Game("games/gog game", GameKind::matching);
             f.Game("games/epic game", GameKind::matching);
             f.Game("games/damaged", GameKind::matching);
             // This list is an array of objects under "installed", while the one below is an
             // object with one member per game. Both give the folder as "install_path".
             f.Text("home/.config/heroic/gog_store/installed.json",
                    "{\"installed\": [{\"appName\": \"1\", \"install_path\": " + JsonQuoted(f.Stored("games/gog game")) + "}]}");
             f.Text("home/.config/legendary/installed.json",
                    "{\"Abc\": {\"app_name\": \"Abc\", \"install_path\": " + JsonQuoted(f.Stored("games/epic game")) + "}}");
             // The comma before the closing brace makes this invalid JSON. The path in it is
             // whole, yet nothing is taken from the file, unlike the damaged library lists above,
             // which are read as far as they go.
             f.Text("home/.config/heroic/legendaryConfig/legendary/installed.json",
                    "{\"x\": {\"install_path\": " + JsonQuoted(f.Stored("games/damaged")) + ",}}");
         },
         {"games/gog game", "games/epic game"}},
        {"the registry: the store's folder, GOG, the uninstall entries in both views, Epic's manifests",
         [&](SearchFixture& f) {
             // Two games have known sizes and lead the result, GOG's before the uninstall entry's.
             // The other four keep the order of their sources: the Steam library, Epic's manifest,
             // the machine's uninstall entries, then the user's.
             f.Game("steam/steamapps/common/Steam Game", GameKind::other);
             f.Game("gog/Game", GameKind::matching);
             f.Game("epic/Game", GameKind::other);
             f.Game("uninstall64/Game", GameKind::other);
             f.Game("uninstall32/Game", GameKind::matching);
             f.Game("hkcu/Game", GameKind::other);
             std::string steam = f.Stored("steam");
#ifdef _WIN32
             for (char& c : steam)
                 if (c == '\\') c = '/';  // as the store writes its own folder
#endif
             f.registry.Set(RegistryRoot::currentUser, RegistryView::view64, L"Software\\Valve\\Steam", L"SteamPath", FromUtf8(steam));
             // The fake registry does not redirect, so this is found only if the search asks for
             // the WOW6432Node path itself in the 64-bit view. The game's id, 1207, is a sub-key
             // whose name the search has to list.
             f.registry.Set(RegistryRoot::localMachine, RegistryView::view64, L"SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207",
                            L"path", f.Local("gog/Game"));
             const CString uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
             // Stored with a trailing separator but expected without one, so the search has to
             // drop it.
             f.registry.Set(RegistryRoot::localMachine, RegistryView::view64, uninstall + L"Game64", L"InstallLocation",
                            f.Local("uninstall64/Game") + CString(std::wstring(1, kSep)));
             f.registry.Set(RegistryRoot::localMachine, RegistryView::view32, uninstall + L"Game32", L"InstallLocation",
                            f.Local("uninstall32/Game"));
             // ReadString succeeds with an empty text here; such an entry must not add a folder.
             f.registry.Set(RegistryRoot::localMachine, RegistryView::view32, uninstall + L"Empty", L"InstallLocation", L"");
             f.registry.Set(RegistryRoot::currentUser, RegistryView::view64, uninstall + L"User", L"InstallLocation",
                            f.Local("hkcu/Game"));
             // "FormatVersion" is a number beside the wanted string, and the file's name carries
             // no meaning beyond its .item ending.
             f.Text("programdata/Epic/EpicGamesLauncher/Data/Manifests/0A1B.item",
                    "{\"FormatVersion\": 0, \"InstallLocation\": " + JsonQuoted(f.Stored("epic/Game")) + "}");
         },
         {"gog/Game", "uninstall32/Game", "steam/steamapps/common/Steam Game", "epic/Game", "uninstall64/Game", "hkcu/Game"}},
#ifdef _WIN32
        {"under Wine: a Linux library's Unix paths through the drive of \"/\"",
         [&](SearchFixture& f) {
             // "/mnt/games/SteamLibrary" must be opened as unixroot\mnt\games\SteamLibrary. The
             // missing library listed ahead of it must be passed over without ending the list.
             f.Game("unixroot/mnt/games/SteamLibrary/steamapps/common/Game", GameKind::matching);
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf",
                    CurrentLibraryList({"/no/such/library", "/mnt/games/SteamLibrary"}));
         },
         {"unixroot/mnt/games/SteamLibrary/steamapps/common/Game"}},
#else
        {"a second path to the same library (a link) gives each folder once",
         [&](SearchFixture& f) {
             f.Game(kCommon + "Game", GameKind::matching);
             // The link's parent folder has to exist before the link can be made.
             MakeFolder(f.Local("home/.steam"));
             std::filesystem::create_directory_symlink(NativePath(f.Local(kSteam)), NativePath(f.Local("home/.steam/steam")));
             // The library is now reachable directly and through home/.steam/steam. The game must
             // come once, under the direct path and not the link's.
             f.Text(std::string(kSteam) + "/config/libraryfolders.vdf", CurrentLibraryList({f.Stored("home/.steam/steam")}));
         },
         {kCommon + "Game"}},
#endif
    };
    // A fresh fixture for each case keeps files and registry entries of one from reaching the
    // next. EXPECT_EQ lets the remaining cases run after a failure.
    for (const SearchCase& c : cases) {
        SearchFixture fixture;
        c.make(fixture);
        std::vector<CString> expected;
        for (const std::string& relative : c.expected) expected.push_back(fixture.Local(relative));
        EXPECT_EQ(fixture.Found(), expected) << c.name;
    }
}

// Each build of a distribution adds the sizes of its archives.
TEST(GameSearch, EveryBuildsSizesRank) {
    PatchManifest manifest = TestManifest();
    // Both builds take their own copy of the archives, so the change to `store` below leaves
    // `first` and the manifest alone.
    GameBuild first{"retail", manifest.archives, {}}, store{"store", manifest.archives, {}};
    // Only the original sizes move, 11 to 1011 for 00audio. The translated 12 stays shared, and
    // the expected lists show that a size known from several builds is kept once.
    for (PatchManifest::Archive& archive : store.archives) archive.original.size += 1000;
    AddBuildLines(manifest, {first, store});
    const ArchiveSizes sizes = KnownArchiveSizes(manifest);
    EXPECT_EQ(sizes.at("00audio.rcf"), (std::vector<std::uint64_t>{11, 12, 1011}));
    EXPECT_EQ(sizes.at("movies.rcf"), (std::vector<std::uint64_t>{41, 42, 1041}));
    // A name that no build lists has no entry at all, rather than one with an empty list.
    EXPECT_EQ(sizes.count("00woi.rcf"), 0u);
    EXPECT_TRUE(KnownArchiveSizes(PatchManifest()).empty());
}

TEST(GameSearch, TheLogNamesWhereTheFolderWasFound) {
    SearchFixture f;
    f.Game(kCommon + "Game", GameKind::matching);
    const std::vector<FoundGame> found = FindGameFolders(f.Places(), KnownArchiveSizes(TestManifest()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(FolderOriginLine(f.Local(kCommon + "Game"), found), L"游戏文件夹来源：Steam 游戏库 " + f.Local(kSteam));
    // The same folder with a trailing separator must still be recognised as the one found.
    EXPECT_EQ(FolderOriginLine(f.Local(kCommon + "Game") + CString(std::wstring(1, kSep)), found),
              L"游戏文件夹来源：Steam 游戏库 " + f.Local(kSteam));
    // A folder that is not among the found ones counts as chosen by hand, and so does any folder
    // when nothing was found.
    EXPECT_EQ(FolderOriginLine(f.Local("elsewhere"), found), CString(L"游戏文件夹来源：手动选择"));
    EXPECT_EQ(FolderOriginLine(f.Local("elsewhere"), {}), CString(L"游戏文件夹来源：手动选择"));
}

TEST(GameSearch, StorePathsAsThisSystemOpensThem) {
    SearchPlaces unix;
    SearchPlaces windows;
    windows.windowsPaths = true;
    // Copied after the flag is set, so `wine` differs from `windows` only in having a drive for
    // "/".
    SearchPlaces wine = windows;
    wine.unixRoot = L"Z:";
    // An empty result means the path cannot be used on that system. Trailing separators go, except
    // where they make the root ("/" and "D:\"). The same "/mnt/games" is refused by plain Windows
    // rules and becomes Z:\mnt\games once a Unix root is set. "D:" alone is refused, as it means
    // the drive's current folder.
    const struct {
        const char* stored;
        // References to the three locals above, so those must be declared before the table.
        const SearchPlaces& places;
        const wchar_t* local;
    } cases[] = {
        {"/home/p/.local/share/Steam/", unix, L"/home/p/.local/share/Steam"},
        {"/", unix, L"/"},
        {"relative/lib", unix, L""},
        {"D:\\SteamLibrary\\", unix, L""},
        {"c:/program files (x86)/steam", windows, L"c:\\program files (x86)\\steam"},
        {"D:\\", windows, L"D:\\"},
        {"\\\\server\\share\\games", windows, L"\\\\server\\share\\games"},
        {"/mnt/games", windows, L""},
        {"/mnt/games/", wine, L"Z:\\mnt\\games"},
        {"D:", windows, L""},
        {"games", windows, L""},
        {"", unix, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalStorePath(c.stored, c.places), CString(c.local)) << c.stored;
    // The length of 4 keeps the NUL inside the path. The whole path is refused, since a system
    // call would read only "/a" and open another folder.
    EXPECT_EQ(LocalStorePath(std::string("/a\0b", 4), unix), CString());
}

// Environments for the places' table: one at a time.
const std::map<std::wstring, std::wstring>* g_environment = nullptr;
// Passed as a plain function pointer, which cannot carry state, so the map comes through
// g_environment. That must be set before each call, as it is dereferenced unchecked. An absent
// name gives an empty string.
CString FakeLookup(const wchar_t* name) {
    const auto it = g_environment->find(name);
    return it == g_environment->end() ? CString() : CString(it->second);
}

TEST(GameSearch, PlacesFromTheEnvironment) {
    // These maps stand for whole environments. They are locals, which is why g_environment goes
    // back to null at the end.
    const std::map<std::wstring, std::wstring> linux = {{L"HOME", L"/home/player/"}};
    const std::map<std::wstring, std::wstring> relativeHome = {{L"HOME", L"player"}};
    const std::map<std::wstring, std::wstring> wine = {{L"ProgramData", L"C:\\ProgramData"},
                                                       {L"WINEHOMEDIR", L"\\??\\H:\\"},
                                                       {L"WINEDATADIR", L"\\??\\Z:\\usr\\share\\wine"}};
    // Without WINEDATADIR, the drive of the home folder serves as the drive of "/".
    const std::map<std::wstring, std::wstring> wineHomeOnly = {{L"WINEHOMEDIR", L"\\??\\Z:\\home\\player"}};
    // This form has no drive letter, so it gives neither a home nor a root.
    const std::map<std::wstring, std::wstring> wineUnmapped = {{L"WINEHOMEDIR", L"\\??\\unix\\home\\player"}};
    const std::map<std::wstring, std::wstring> windows = {{L"ProgramData", L"C:\\ProgramData"}};

    // The slash at the end of HOME is dropped. The relative HOME tried next gives no home at all.
    g_environment = &linux;
    SearchPlaces p = UnixPlaces(&FakeLookup);
    EXPECT_EQ(p.homes, std::vector<CString>{L"/home/player"});
    EXPECT_FALSE(p.windowsPaths);
    g_environment = &relativeHome;
    EXPECT_TRUE(UnixPlaces(&FakeLookup).homes.empty());

    g_environment = &wine;
    p = WindowsPlaces(&FakeLookup);
    EXPECT_EQ(p.homes, std::vector<CString>{L"H:\\"});
    EXPECT_EQ(p.unixRoot, CString(L"Z:"));
    EXPECT_EQ(p.programData, CString(L"C:\\ProgramData"));
    EXPECT_TRUE(p.windowsPaths);
    g_environment = &wineHomeOnly;
    p = WindowsPlaces(&FakeLookup);
    EXPECT_EQ(p.homes, std::vector<CString>{L"Z:\\home\\player"});
    EXPECT_EQ(p.unixRoot, CString(L"Z:"));
    // Wine with an unusable home and plain Windows must end alike: no Unix home and no drive for
    // "/".
    for (const auto* env : {&wineUnmapped, &windows}) {
        g_environment = env;
        p = WindowsPlaces(&FakeLookup);
        EXPECT_TRUE(p.homes.empty());
        EXPECT_TRUE(p.unixRoot.IsEmpty());
    }
    g_environment = nullptr;
}

// The system's own places: under Wine the Unix home and the drive of "/"
// are reachable.
TEST(GameSearch, SystemPlaces) {
    // The places keep only a raw pointer, so this owner has to live as long as they are used.
    const auto registry = SystemRegistry();
    const SearchPlaces places = SystemSearchPlaces(registry.get());
    EXPECT_EQ(places.registry, registry.get());
#ifdef _WIN32
    // On plain Windows the test ends here; the checks below need Wine's variables.
    if (GetEnvironmentValue(L"WINEHOMEDIR").IsEmpty()) GTEST_SKIP() << "not under Wine";
    ASSERT_EQ(places.homes.size(), 1u);
    EXPECT_TRUE(FolderExists(places.homes[0])) << ToUtf8(places.homes[0]);
    ASSERT_FALSE(places.unixRoot.IsEmpty());
    // /tmp and /proc/self belong to the root of a Linux system, so finding them shows that the
    // drive really stands for "/".
    EXPECT_TRUE(FolderExists(places.unixRoot + L"\\tmp"));
    EXPECT_TRUE(FolderExists(places.unixRoot + L"\\proc\\self"));
    // Nothing of ours in the prefix's registry: the real one answers "missing".
    CString value;
    EXPECT_FALSE(registry->ReadString(RegistryRoot::currentUser, RegistryView::view64, L"Software\\No Such Store", L"Path", value));
    // The number of entries differs between machines, so only a generous upper limit is checked,
    // which shows that the listing ends.
    EXPECT_FALSE(registry->SubKeys(RegistryRoot::localMachine, RegistryView::view64, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall").size() >
                 100000u);
#else
    // A missing or relative HOME is no failure here, because UnixPlaces then gives no home.
    if (!GetEnvironmentValue(L"HOME").IsEmpty() && GetEnvironmentValue(L"HOME")[0] == L'/') {
        EXPECT_EQ(places.homes.size(), 1u);
    }
#endif
}

#ifdef _WIN32
// The system's registry through the seam, on keys of the test's own under
// HKCU (which both views share): string values, other types refused, sub-keys.
TEST(GameSearch, TheSystemRegistry) {
    // The process id keeps test runs at the same time from writing to or deleting each other's
    // keys.
    const CString base = L"Software\\GameSearchTest-" + CString::Formatted(L"%u", static_cast<unsigned>(::GetCurrentProcessId()));
    // Creates the key with any missing parents and stores raw bytes, so a value can have any type
    // and length. A failing ASSERT_EQ leaves only this lambda, not the test.
    const auto set = [](const CString& key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
        HKEY k = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.GetString(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        ::RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), bytes);
        ::RegCloseKey(k);
    };
    // As an array, its sizeof counts bytes including the terminator, which is how REG_SZ data is
    // measured.
    const wchar_t path[] = L"D:\\游戏 库\\Game";
    const DWORD number = 7;
    set(base + L"\\Games\\1", L"path", REG_SZ, path, sizeof path);
    set(base + L"\\Games\\2", L"path", REG_DWORD, &number, sizeof number);
    set(base + L"\\Games\\3", L"path", REG_SZ, L"ab", 4);  // stored without its terminator
    const auto registry = SystemRegistry();
    for (RegistryView view : {RegistryView::view64, RegistryView::view32}) {
        CString value;
        // Asked in capitals although stored as "path": value names ignore case, as FakeRegistry
        // imitates.
        EXPECT_TRUE(registry->ReadString(RegistryRoot::currentUser, view, base + L"\\Games\\1", L"PATH", value));
        EXPECT_EQ(value, CString(path));
        EXPECT_FALSE(registry->ReadString(RegistryRoot::currentUser, view, base + L"\\Games\\2", L"path", value));
        // The four stored bytes are the two characters alone, so the reader must end the string
        // itself and neither lose the "b" nor run on.
        EXPECT_TRUE(registry->ReadString(RegistryRoot::currentUser, view, base + L"\\Games\\3", L"path", value));
        EXPECT_EQ(value, CString(L"ab"));
        EXPECT_FALSE(registry->ReadString(RegistryRoot::currentUser, view, base + L"\\Missing", L"path", value));
        std::vector<CString> keys = registry->SubKeys(RegistryRoot::currentUser, view, base + L"\\Games");
        // The order in which the system lists keys is not something to rely on, so it is fixed
        // before comparing.
        std::sort(keys.begin(), keys.end(), [](const CString& a, const CString& b) { return a.str() < b.str(); });
        EXPECT_EQ(keys, (std::vector<CString>{L"1", L"2", L"3"}));
        EXPECT_TRUE(registry->SubKeys(RegistryRoot::currentUser, view, base + L"\\Missing").empty());
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, base.GetString());
}
#endif

}  // namespace
