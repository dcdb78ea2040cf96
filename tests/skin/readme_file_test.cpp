// The ReadMe text written out as a file (Windows only: the text is a
// resource of the program).
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/fs.h"
#include "res/resource.h"
#include "skin/readme_file.h"
#include "tests/support/scratch.h"

namespace {
// A null module means the running program, so the expected bytes come from its own resource, not
// from a copy kept with the tests. Locked resource memory belongs to the module and is not freed
// here.
Bytes ResourceBytes() {
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_README), L"TEXT");
    const auto* data = static_cast<const std::uint8_t*>(::LockResource(::LoadResource(nullptr, found)));
    return Bytes(data, data + ::SizeofResource(nullptr, found));
}
}  // namespace

TEST(ReleaseResourceToFile, WritesTheStoredBytesUnchanged) {
    ScratchFolder dir;
    WriteFileBytes(L"out.txt", Bytes(2000, 'x'));  // a longer file is replaced, not overlaid
    ASSERT_TRUE(ReleaseResourceToFile(L"Text", L"out.txt"));
    const Bytes written = ReadFileBytes(L"out.txt");
    // The fixed size catches a leftover tail of the 2000-byte file, and also a resource lookup
    // that found something else, which comparing two empty results would not.
    EXPECT_EQ(written.size(), 577u);
    EXPECT_EQ(written, ResourceBytes());
}

TEST(ReleaseResourceToFile, FailsWithoutResourceOrWritableFile) {
    ScratchFolder dir;
    EXPECT_FALSE(ReleaseResourceToFile(L"NoSuchType", L"a.txt"));
    EXPECT_FALSE(PathExists(L"a.txt")) << "nothing is created for a missing resource";
    EXPECT_FALSE(ReleaseResourceToFile(L"Text", L"missing folder\\a.txt"));
}

TEST(ReadMeFile, LivesInAFreshPrivateFolderAndGoesWithTheObject) {
    ScratchFolder dir;
    WriteFileBytes(L"ReadMe.txt", Bytes{'m', 'i', 'n', 'e'});  // the user's own file beside the program
    // Declared outside the block so that the paths can still be checked once both objects are
    // gone.
    CString folder, path, otherFolder;
    {
        CReadMeFile readMe, other;
        path = readMe.Path();
        folder = readMe.Folder();
        ASSERT_FALSE(path.IsEmpty());
        EXPECT_EQ(path, folder + L"\\ReadMe.txt");
        EXPECT_EQ(readMe.Path(), path) << "the same file for every press";
        ASSERT_TRUE(ReleaseResourceToFile(L"Text", path));
        ASSERT_TRUE(ReleaseResourceToFile(L"Text", path)) << "pressing again rewrites it";
        EXPECT_EQ(ReadFileBytes(path).size(), 577u);

        other.Path();
        otherFolder = other.Folder();
        EXPECT_NE(otherFolder, folder) << "each object makes its own folder";

        wchar_t temp[MAX_PATH + 1];
        // GetTempPathW returns the length without the terminator, and the path ends in a
        // backslash. The prefix of n characters therefore covers the whole folder name, not just
        // the start of a longer one.
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
        EXPECT_EQ(folder.Left(static_cast<int>(n)), CString(temp, n)) << "inside the temporary folder";
    }
    // Both objects were destroyed at the brace above, so their files and folders must be gone.
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(PathExists(folder));
    EXPECT_FALSE(PathExists(otherFolder));
    EXPECT_EQ(ReadFileBytes(L"ReadMe.txt"), (Bytes{'m', 'i', 'n', 'e'})) << "the current folder is not touched";
}
