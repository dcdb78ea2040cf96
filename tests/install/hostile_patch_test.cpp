// Whole installation runs on the generated demo with hostile files added to
// "patch\art": long names, several dots, a name that is only ".compress",
// folders named like entries, an empty delta patch, and on POSIX symbolic
// links and names holding backslashes. Each run either completes with the
// expected archives or fails with the art message (or, for a patch the
// decoder cannot read, the damaged-patch message) and the game folder as it
// was; and nothing outside the game folder's archives and the workspace is
// changed: not the patch folder, not a file beside it, not a file outside
// the distribution.
//
// Layout of one case: ROOT\dist (the current folder: patch set, a sentinel
// beside it), ROOT\game (the demo game), ROOT\outside (sentinels).
//
// Symbolic links are read like the files or folders they point at: a link
// to a file is a patch file (only ever read), a link to a folder is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "text/messages.h"
#include "tests/install/installation.h"
#include "tests/install/recording_view.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo.h"

namespace {

namespace sfs = std::filesystem;

// Every item under `root` but `skip` (relative, generic form): its kind and
// bytes, or a link's target; links are not followed.
std::map<std::string, std::string> Snapshot(const CString& root, const std::string& skip) {
    std::map<std::string, std::string> out;
    const sfs::path base = NativePath(root);
    for (auto it = sfs::recursive_directory_iterator(base); it != sfs::recursive_directory_iterator(); ++it) {
        const std::string name = sfs::relative(it->path(), base).generic_string();
        if (name == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const sfs::file_status st = it->symlink_status();
        if (sfs::is_symlink(st)) {
            out[name] = "link " + sfs::read_symlink(it->path()).generic_string();
        } else if (sfs::is_directory(st)) {
            out[name] = "folder";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            out[name] = "file " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    return out;
}

// The first item that differs between two snapshots, or "".
std::string FirstDifference(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    for (const auto& [name, what] : before) {
        const auto it = after.find(name);
        if (it == after.end()) return name + " is gone";
        if (it->second != what) return name + " was changed";
    }
    for (const auto& [name, what] : after)
        if (!before.count(name)) return name + " appeared";
    return std::string();
}

// `either`: one of the two, for what the platform decides (see the case).
// `damaged`: failed before anything was touched, naming FirstPatch(true).
enum class Outcome { complete, failed, either, damaged };

struct Layout {
    ScratchFolder root;
    CString demo = DemoFolder();
    CString dist = root.Path() + L"\\dist";
    CString game = root.Path() + L"\\game";
    CString outside = root.Path() + L"\\outside";

    Layout() {
        CopyTree(demo + L"\\game", game);
        MakeFolder(dist);
        MakeFolder(outside);
        CopyTree(demo + L"\\dist\\patch", dist + L"\\patch");
        WriteFileBytes(dist + L"\\sentinel.txt", Pattern(100, 1));
        WriteFileBytes(outside + L"\\sentinel.txt", Pattern(100, 2));
        WriteFileBytes(outside + L"\\victim", Pattern(100, 3));
        sfs::current_path(NativePath(dist));
    }
    ~Layout() { sfs::current_path(NativePath(root.Path())); }

    unsigned Run(RecordingView& view) {
        CWinThread worker(InstallThreadProc, &view);
        return worker.Wait();
    }
};

// Patch files of the demo: the first delta patch and the first plain
// replacement, both named by their entry's id.
CString FirstPatch(bool delta) {
    std::vector<FolderItem> items;
    ListFolder(L"patch\\art", items);
    for (const FolderItem& item : items) {
        if (item.isFolder) continue;
        const bool isDelta = item.name.GetLength() == 17 && item.name.Mid(8) == L".compress";
        if (isDelta == delta && (delta || item.name.GetLength() == 8)) return item.name;
    }
    return CString();
}
CString CompressedId() { return FirstPatch(true).Left(8); }

// An entry of "art.rcf" that no patch file names.
CString UnpatchedEntryId(const CString& game) {
    for (const Record& r : ReadRecords(ReadFileBytes(game + L"\\art.rcf"))) {
        const CString id = CString::Formatted(L"%08X", r.id);
        if (!PathExists(L"patch\\art\\" + id) && !PathExists(L"patch\\art\\" + id + L".compress")) return id;
    }
    return CString();
}

bool ArtHasId(std::uint32_t id, const CString& game) {
    for (const Record& r : ReadRecords(ReadFileBytes(game + L"\\art.rcf")))
        if (r.id == id) return true;
    return false;
}

class HostilePatchTest : public DemoTest {};

struct Case {
    const char* what;
    std::function<void(Layout&)> arrange;
    Outcome outcome;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Layout layout;
        c.arrange(layout);
        const CString before = layout.root.Path() + L"\\before";
        CopyTree(layout.game, before);
        const auto others = Snapshot(layout.root.Path(), "game");

        RecordingView view(layout.game);
        const unsigned result = layout.Run(view);

        std::string diff;
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        const bool completed = result == 1u;
        if (c.outcome == Outcome::complete || (c.outcome == Outcome::either && completed)) {
            EXPECT_EQ(result, 1u) << c.what;
            EXPECT_EQ(view.messages[0].text, msg::kComplete) << c.what;
            EXPECT_TRUE(SameTree(layout.game, layout.demo + L"\\expected", diff, {"setup-restore"})) << c.what << ": " << diff;
            ExpectRestoreData(layout.game, layout.demo + L"\\game", kAllRewritten, c.what);
        } else {
            EXPECT_EQ(result, 0xFFFFFFFFu) << c.what;
            const CString expected = c.outcome == Outcome::damaged
                                         ? CString::Formatted(msg::kPatchDamaged, L"patch\\art\\" + FirstPatch(true))
                                         : CString::Formatted(msg::kArchiveFailed, L"art.rcf");
            EXPECT_EQ(view.messages[0].text, expected) << c.what;
            EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
            EXPECT_TRUE(SameTree(layout.game, before, diff)) << c.what << ": " << diff;
        }
        EXPECT_EQ(FirstDifference(others, Snapshot(layout.root.Path(), "game")), "") << c.what;
    }
}

}  // namespace

TEST_F(HostilePatchTest, OddNamesAndFoldersGetAClearResult) {
    RunCases({
        {"a plain file with a 255-character name that is no entry's",
         [](Layout& l) {
             ASSERT_FALSE(ArtHasId(0, l.game));  // "xx...x" reads as id 0
             WriteFileBytes(L"patch\\art\\" + CString(std::wstring(255, L'x')), Pattern(300, 4));
         },
#ifdef _WIN32
         // "patch\art\" and 255 characters pass MAX_PATH: Windows without
         // long paths refuses to open the file (the run fails), Wine opens it.
         Outcome::either},
#else
         Outcome::complete},
#endif
        {"a delta patch with a 255-character name that names no entry",
         [](Layout&) {
             const CString name = CompressedId() + CString(std::wstring(255 - 8 - 9, L'x')) + L".compress";
             WriteFileBytes(L"patch\\art\\" + name, Pattern(40, 5));
         },
         Outcome::failed},
        {"a plain file with several dots",
         [](Layout& l) {
             ASSERT_FALSE(ArtHasId(0xA, l.game));  // "a.b.c.d" reads as id 0xA
             WriteFileBytes(L"patch\\art\\a.b.c.d", Pattern(30, 6));
         },
         Outcome::complete},
        {"a delta patch with several dots (its base name is no workspace file)",
         [](Layout&) {
             WriteFileBytes(L"patch\\art\\" + CompressedId() + L".old.compress", ReadFileBytes(L"patch\\art\\" + FirstPatch(true)));
         },
         Outcome::failed},
        {"a file named only .compress",
         [](Layout&) { WriteFileBytes(L"patch\\art\\.compress", ReadFileBytes(L"patch\\art\\" + FirstPatch(true))); },
         Outcome::failed},
        {"folders named like an entry and like a delta patch for it",
         [](Layout& l) {
             const CString id = UnpatchedEntryId(l.game);
             ASSERT_FALSE(id.IsEmpty());
             MakeFolder(L"patch\\art\\" + id);
             WriteFileBytes(L"patch\\art\\" + id + L"\\" + id, Pattern(20, 9));
             MakeFolder(L"patch\\art\\" + id + L".compress");
         },
         Outcome::complete},
        {"an empty delta patch for a compressed entry",
         [](Layout&) { WriteFileBytes(L"patch\\art\\" + FirstPatch(true), Bytes()); }, Outcome::damaged},
    });
}

#ifndef _WIN32
// POSIX only: symbolic links and backslashes in names do not exist in a
// patch set copied from Windows media.
TEST_F(HostilePatchTest, LinksAndBackslashNamesNeverReachOutside) {
    RunCases({
        {"a link to a file outside, named like no entry",
         [](Layout& l) {
             ASSERT_FALSE(ArtHasId(0, l.game));  // "zz-link.bin" reads as id 0
             sfs::create_symlink(NativePath(l.outside + L"\\sentinel.txt"), NativePath(L"patch\\art\\zz-link.bin"));
         },
         Outcome::complete},
        {"a plain replacement that is a link to its bytes outside (read as the patch)",
         [](Layout& l) {
             const CString name = FirstPatch(false);
             const CString moved = l.outside + L"\\" + name;
             WriteFileBytes(moved, ReadFileBytes(L"patch\\art\\" + name));
             CFile::Remove(L"patch\\art\\" + name);
             sfs::create_symlink(NativePath(moved), NativePath(L"patch\\art\\" + name));
         },
         Outcome::complete},
        {"a link to a folder outside, named like an entry",
         [](Layout& l) { sfs::create_directory_symlink(NativePath(l.outside), NativePath(L"patch\\art\\00000001")); },
         Outcome::complete},
        {"a delta patch whose name climbs out of the workspace",
         [](Layout&) {
             // Joined as it is, "temp/../../outside/victim" would be read and deleted.
             std::ofstream(sfs::path("patch") / "art" / "..\\..\\outside\\victim.compress") << "not a patch";
         },
         Outcome::failed},
        {"a plain file whose name climbs out of the workspace",
         [](Layout& l) {
             // Read from "patch/art/../../outside/planted" (inside the
             // distribution), written to "temp/../../outside/planted".
             MakeFolder(l.dist + L"\\outside");
             WriteFileBytes(l.dist + L"\\outside\\planted", Pattern(50, 12));
             std::ofstream(sfs::path("patch") / "art" / "..\\..\\outside\\planted") << "planted";
         },
         Outcome::failed},
        {"a folder temp not made by the installer, with a file whose name climbs out of it",
         [](Layout&) {
             MakeFolder(L"temp");
             // "temp/../sentinel.txt" is the sentinel beside the patch folder.
             // Neither is the run's: it works in a folder of its own.
             std::ofstream(sfs::path("temp") / "..\\sentinel.txt") << "stale";
         },
         Outcome::complete},
    });
}
#endif
