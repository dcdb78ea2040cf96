// A machine whose ANSI code page is UTF-8 (65001): the system option "use
// Unicode UTF-8 for worldwide language support". This program's manifest
// asks for that code page, so every conversion to the ANSI code page in it
// is a conversion to UTF-8, as on such a machine. Windows only (the code
// page is a Windows setting; elsewhere the paths are UTF-8 anyway).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/ansi.h"
#include "install/preflight.h"
#include "tests/install/installation.h"

namespace {

class Utf8CodePage : public ::testing::Test {
protected:
    void SetUp() override {
        if (::GetACP() != CP_UTF8) GTEST_SKIP() << "the system ignored the manifest's code page (before Windows 10 1903)";
    }
};

class Utf8CodePageRun : public Utf8CodePage {
protected:
    void SetUp() override {
        Utf8CodePage::SetUp();
        if (!IsSkipped() && DemoFolder().IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    }
};

// The conversion's flags for the other code pages (no best fit, a report of
// the default character) are refused by the system's UTF-8 conversion: every
// path was refused, and every run said the path was too long.
TEST_F(Utf8CodePage, PathsConvertToUtf8Exactly) {
    const std::wstring chinese(85, L'\u6c49');  // 3 bytes each
    std::string utf8;
    for (int i = 0; i < 85; ++i) utf8 += "\xe6\xb1\x89";
    const struct {
        const wchar_t* what;
        std::wstring wide;
        bool converts;
        std::string ansi;
    } cases[] = {
        {L"plain", L"C:\\Games\\art.rcf", true, "C:\\Games\\art.rcf"},
        {L"Chinese", L"D:\\\u6e38\u620f\\\u6c49\u5316 \u7248\\art.rcf", true,
         "D:\\\xe6\xb8\xb8\xe6\x88\x8f\\\xe6\xb1\x89\xe5\x8c\x96 \xe7\x89\x88\\art.rcf"},
        {L"a character outside the Basic Multilingual Plane", L"C:\\\U0001F3AE\\a", true, "C:\\\xf0\x9f\x8e\xae\\a"},
        {L"an unpaired surrogate", std::wstring(L"C:\\a") + wchar_t(0xD800) + L"b", false, ""},
        {L"259 bytes", L"C:\\a" + chinese, true, "C:\\a" + utf8},
        {L"260 bytes", L"C:\\ab" + chinese, false, ""},
    };
    for (const auto& c : cases) {
        std::string ansi = "left over";
        EXPECT_EQ(WideToAnsi(CString(c.wide), ansi), c.converts) << ToUtf8(c.what);
        EXPECT_EQ(ansi, c.ansi) << ToUtf8(c.what);
    }
}

TEST_F(Utf8CodePage, TheStartCheckTakesAChineseGameFolder) {
    CString message;
    EXPECT_TRUE(CheckGamePaths(L"D:\\\u6e38\u620f\\\u6c49\u5316\u6d4b\u8bd5", message)) << ToUtf8(message);
}

// The whole installation, the decoder given every path in UTF-8, into a game
// folder with Chinese characters in its name.
TEST_F(Utf8CodePageRun, AnInstallationCompletes) {
    Installation inst;
    const CString chinese = inst.dir.Path() + L"\\\u6e38\u620f \u6c49\u5316";
    CopyTree(inst.game, chinese);
    RemoveTree(inst.game);
    inst.game = chinese;
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), 1u);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, msg::kComplete);
    ExpectInstalled(inst, "game folder");
}

}  // namespace
