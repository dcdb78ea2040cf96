// The file layer below an anchor (framework/folder.h) against hostile items:
// whatever is planted at a name, nothing outside is written, cut, deleted or
// has its mark changed, and nothing blocks.
//
// Natively the test plants the items itself. Under Wine the items are Unix
// links and FIFOs that the fixture script tests/framework/make-hostile-items.sh
// made beforehand (HOSTILE_ITEMS names its folder); Wine shows them to the
// Windows program through its drive mapping. Wine 8 shows a link to a file
// as that file and a dangling link as nothing, so those rows are checked
// natively only; a link to a folder, a dangling link's name and a FIFO are
// checked on both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "framework/cfile.h"
#include "framework/folder.h"
#include "framework/fs.h"
#include "tests/support/scratch.h"

namespace {

namespace sfs = std::filesystem;

// What the folder outside holds: each item's kind, bytes and mode.
std::map<std::string, std::string> Snapshot(const sfs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = sfs::recursive_directory_iterator(root); it != sfs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        const sfs::file_status st = it->symlink_status();
        if (sfs::is_regular_file(st)) {
            const Bytes bytes = ReadFileBytes(FromNativePath(it->path()));
            out[name] = "file " + std::string(bytes.begin(), bytes.end()) + " " +
                        std::to_string(static_cast<unsigned>(st.permissions()));
        } else {
            out[name] = "other " + std::to_string(static_cast<int>(st.type()));
        }
    }
    return out;
}

struct Planted {
    const char* name;  // in "inside", and what it is
    bool natively;     // checked natively
    bool underWine;    // checked under Wine (see above)
    bool isFolderLink;
    bool isHardLink;
};

const Planted kPlanted[] = {
    {"dangling", true, true, false, false},      // a link to a name outside that does not exist
    {"file-link", true, false, false, false},    // a link to a read-only file outside
    {"folder-link", true, true, true, false},    // a link to a folder outside
    {"fifo", true, true, false, false},          // a FIFO: never waited for
    {"dev-zero", true, false, false, false},     // a link to /dev/zero: never read to its end
    {"hard-link", true, false, false, true},     // a second name of a read-only file outside
};

class HostileItems : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        const char* made = std::getenv("HOSTILE_ITEMS");
        if (!made || !*made) GTEST_SKIP() << "HOSTILE_ITEMS not set: run by CTest after make-hostile-items.sh";
        m_root = sfs::path(made);
#else
        m_root = NativePath(m_dir.Path());
        const sfs::path outside = m_root / "outside", inside = m_root / "inside";
        sfs::create_directories(outside / "folder");
        sfs::create_directories(inside);
        WriteFileBytes(FromNativePath(outside / "read-only.txt"), Bytes(100, 'r'));
        WriteFileBytes(FromNativePath(outside / "folder" / "f.txt"), Bytes(10, 'f'));
        sfs::permissions(outside / "read-only.txt", sfs::perms::owner_read | sfs::perms::group_read | sfs::perms::others_read);
        sfs::create_symlink(outside / "folder" / "made-through-a-link", inside / "dangling");
        sfs::create_symlink(outside / "read-only.txt", inside / "file-link");
        sfs::create_directory_symlink(outside / "folder", inside / "folder-link");
        ASSERT_EQ(::mkfifo((inside / "fifo").c_str(), 0666), 0);
        sfs::create_symlink("/dev/zero", inside / "dev-zero");
        sfs::create_hard_link(outside / "read-only.txt", inside / "hard-link");
#endif
        m_inside = FromNativePath(m_root / "inside");
        m_before = Snapshot(m_root / "outside");
    }

    void TearDown() override {
        if (!m_inside.IsEmpty()) {
            EXPECT_EQ(Snapshot(m_root / "outside"), m_before) << "the folder outside changed";
        }
    }

    static bool Applies(const Planted& p) {
#ifdef _WIN32
        return p.underWine;
#else
        return p.natively;
#endif
    }

    ScratchFolder m_dir;
    sfs::path m_root;
    CString m_inside;
    std::map<std::string, std::string> m_before;
};

// Every operation the run makes on a name, each planted item at that name.
TEST_F(HostileItems, NeverFollowedBelowAnAnchor) {
    FolderAnchor anchor(m_inside);
    ASSERT_TRUE(anchor.IsOpen());
    for (const Planted& p : kPlanted) {
        if (!Applies(p)) continue;
        SCOPED_TRACE(p.name);
        const CString path = m_inside + L"\\" + FromUtf8(p.name);
        CFile file;
        // Made new: whatever has the name stays as it is.
        EXPECT_FALSE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
#ifdef _WIN32
        if (std::string(p.name) == "dangling") continue;  // Wine shows no item there: the create is what counts
#endif
        EXPECT_TRUE(ItemExists(path)) << "a name in the way is seen, dangling or not";
        if (p.isHardLink) {
            // A regular file: it may be read, but its mark is not the run's to clear.
            EXPECT_TRUE(file.Open(path, CFile::modeRead));
            EXPECT_EQ(file.GetLinkCount(), 2u);
            file.Close();
            EXPECT_FALSE(ClearReadOnly(path));
            continue;
        }
        // Never opened, read, written through, renamed or deleted.
        EXPECT_FALSE(file.Open(path, CFile::modeRead));
        EXPECT_FALSE(file.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
        EXPECT_FALSE(ClearReadOnly(path));
        EXPECT_FALSE(DeleteFileQuietly(path));
        EXPECT_THROW(CFile::Remove(path), CFileException);
        EXPECT_THROW(CFile::Replace(path, m_inside + L"\\renamed"), CFileException);
        EXPECT_THROW(CFile::Rename(path, m_inside + L"\\renamed"), CFileException);
        EXPECT_FALSE(ItemExists(m_inside + L"\\renamed"));
        EXPECT_FALSE(FolderExists(path));
        // Nothing below it is reached.
        std::vector<FolderItem> items;
        EXPECT_FALSE(ListFolder(path, items));
        EXPECT_FALSE(file.Open(path + L"\\f.txt", CFile::modeRead));
        EXPECT_FALSE(file.Open(path + L"\\new.txt", CFile::modeCreate | CFile::modeWrite));
        EXPECT_FALSE(CreateFolder(path + L"\\new"));
        EXPECT_FALSE(DeleteFileQuietly(path + L"\\f.txt"));
        EXPECT_FALSE(RemoveFolder(path));
        if (p.isFolderLink) {
            EXPECT_FALSE(FolderAnchor(path).IsOpen()) << "an anchor below an anchor is never reached through a link";
        }
    }
    // A link to a folder is listed as no folder: it is not entered.
    std::vector<FolderItem> items;
    ASSERT_TRUE(ListFolder(m_inside, items));
    for (const FolderItem& item : items) EXPECT_FALSE(item.isFolder) << ToUtf8(item.name);
}

// Below no anchor (the patch set) a link to a file is read as the file, but
// a FIFO or a device is still refused at once, and a create never follows.
TEST_F(HostileItems, UnanchoredStillRefusesSpecialFilesAndCreatesNew) {
    for (const Planted& p : kPlanted) {
        if (!Applies(p)) continue;
        SCOPED_TRACE(p.name);
        const CString path = m_inside + L"\\" + FromUtf8(p.name);
        CFile file;
        EXPECT_FALSE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
        const std::string name = p.name;
        if (name == "fifo" || name == "dev-zero" || name == "dangling" || p.isFolderLink) {
            EXPECT_FALSE(file.Open(path, CFile::modeRead));
        }
    }
}

}  // namespace
