// The command line of the elevated start: what is written, and what the
// started program accepts from a command line (outside input).
#include <gtest/gtest.h>

#include <vector>

#include "shell/relaunch.h"
#include "tests/support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

TEST(QuoteArgument, KeepsBackslashesAndEscapesOnlyBeforeAQuote) {
    const struct {
        const wchar_t* argument;
        const wchar_t* quoted;
    } cases[] = {
        {L"D:\\Games\\星际 汉化", L"\"D:\\Games\\星际 汉化\""},
        {L"D:\\", L"\"D:\\\\\""},  // the closing quote is not escaped by the root's backslash
        {L"\\\\server\\share\\x", L"\"\\\\server\\share\\x\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"", L"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteArgument(c.argument), CString(c.quoted)) << ToUtf8(c.argument);
}

#ifdef _WIN32
// Windows only: the system's own splitting of what the elevated start passes.
TEST(RelaunchParameters, TheSystemSplitsThemBackIntoTheSwitchAndTheFolder) {
    // The folders cover a root's final backslash, spaces and brackets, a share with two spaces in
    // a row, and a doubled backslash inside.
    for (const wchar_t* folder : {L"D:\\", L"C:\\Program Files (x86)\\游戏 汉化", L"\\\\server\\share\\g  x", L"E:\\a\\\\b"}) {
        // A program name goes first because the system splits the first word by rules of its own;
        // the switch and folder then become arguments 1 and 2.
        const CString line = CString(L"Setup.exe ") + RelaunchParameters(folder);
        int count = 0;
        LPWSTR* argv = ::CommandLineToArgvW(line.GetString(), &count);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(count, 3) << ToUtf8(line);
        EXPECT_EQ(CString(argv[1]), CString(kGameFolderSwitch));
        EXPECT_EQ(CString(argv[2]), CString(folder));
        ::LocalFree(argv);
    }
}
#endif

// The arguments must be exactly the switch and one full path in plain form. Doubtful spellings are
// refused, not repaired.
TEST(ParseRelaunchArguments, TakesOnlyTheSwitchWithAFullFolderPath) {
    // The length row has 3 characters for the drive root and 257 more, 260 in all, which leaves no
    // room for a terminator within MAX_PATH. "D:Games" and "\Games" look rooted but depend on the
    // current folder or drive.
    const struct {
        std::vector<CString> arguments;
        bool accepted;
        const char* what;
    } cases[] = {
        {{L"--game-folder", L"D:\\Games\\星际 汉化"}, true, "a folder on a drive"},
        {{L"--game-folder", L"D:\\"}, true, "a drive root"},
        {{L"--game-folder", L"\\\\server\\share\\Games"}, true, "a network share"},
        {{L"--game-folder", L"\\\\server\\share"}, true, "the share itself"},
        {{}, false, "no arguments: the usual start"},
        {{L"--game-folder"}, false, "no folder"},
        {{L"--game-folder", L"D:\\Games", L"--skip-space-check"}, false, "anything more"},
        {{L"D:\\Games"}, false, "a folder alone"},
        {{L"--GAME-FOLDER", L"D:\\Games"}, false, "another spelling"},
        {{L"/game-folder", L"D:\\Games"}, false, "another switch"},
        {{L"--game-folder", L""}, false, "an empty folder"},
        {{L"--game-folder", L"Games\\x"}, false, "a relative path"},
        {{L"--game-folder", L"D:Games"}, false, "relative to a drive's current folder"},
        {{L"--game-folder", L"\\Games"}, false, "relative to the current drive"},
        {{L"--game-folder", L"D:\\Games\\..\\Windows"}, false, "a part that climbs"},
        {{L"--game-folder", L"D:\\.\\Games"}, false, "a dot part"},
        {{L"--game-folder", L"D:\\Games\\"}, false, "a trailing separator on a folder"},
        {{L"--game-folder", L"D:\\Games\\\\x"}, false, "an empty part"},
        {{L"--game-folder", L"\\\\?\\D:\\Games"}, false, "the long-path prefix"},
        {{L"--game-folder", L"\\\\.\\PhysicalDrive0"}, false, "a device"},
        {{L"--game-folder", L"\\\\server"}, false, "a server without a share"},
        {{L"--game-folder", L"D:/Games"}, false, "forward slashes"},
        {{L"--game-folder", L"D:\\Games:stream"}, false, "a stream name"},
        {{L"--game-folder", L"D:\\Ga*mes"}, false, "a wildcard"},
        {{L"--game-folder", L"D:\\Games\"x"}, false, "a quote"},
        {{L"--game-folder", L"D:\\Games\nC:\\x"}, false, "a control character"},
        {{L"--game-folder", CString(L"D:\\") + CString(std::wstring(257, L'g'))}, false, "longer than the system's paths"},
        {{L"--game-folder", L"1:\\Games"}, false, "no drive letter"},
    };
    for (const auto& c : cases) {
        // The marker shows that a refused command line leaves the caller's folder untouched.
        CString folder = L"(unchanged)";
        EXPECT_EQ(ParseRelaunchArguments(c.arguments, folder), c.accepted) << c.what;
        // arguments[1] is read only for accepted rows; some refused ones have fewer than two
        // arguments.
        EXPECT_EQ(folder, c.accepted ? c.arguments[1] : CString(L"(unchanged)")) << c.what;
    }
}
