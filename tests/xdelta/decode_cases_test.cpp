// Patches made by the real xdelta3 encoder: every option the patch authors
// may use decodes byte-exactly, window counts agree with xdelta3's own, and
// the progress counter is right during and after a decode.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/xdelta/fixtures.h"
#include "xdelta/xdelta.h"

namespace {

const char* SourceOrNull(const EncoderCase& c) { return c.source.empty() ? nullptr : c.source.c_str(); }

std::string CaseName(const ::testing::TestParamInfo<const char*>& param) { return param.param; }

class EncoderOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(EncoderOptions, DecodeByteExactlyAndCountWindowsLikeXdelta3) {
    ScratchFolder dir;
    const EncoderCase c = FindCase(GetParam());
    ASSERT_FALSE(c.name.empty());

    EXPECT_EQ(GetTotalWindowsNum(c.patch.c_str()), c.windows);
    ASSERT_EQ(decode(SourceOrNull(c), c.patch.c_str(), "out.bin"), XDELTA_OK);
    EXPECT_EQ(*GetCurrWindowsNum(), c.windows) << "the counter ends at the window count";
    ASSERT_TRUE(Exists("out.bin")) << "the target is written, an empty one too";
    const Bytes actual = ReadAll("out.bin");
    const Bytes expected = ReadAll(c.target);
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
}

// defaults: LZMA, Adler-32, application header, 8 MiB windows (2 here);
// repetitive: COPYs overlapping their own output; shuffled_blocks: source
// segments that move backwards (-B 524288 -W 65536); -0: no target COPYs.
INSTANTIATE_TEST_SUITE_P(Xdelta3, EncoderOptions,
                         ::testing::Values("defaults", "no_secondary", "no_source", "repetitive", "small_windows",
                                           "shuffled_blocks", "no_checksum", "no_app_header", "custom_app_header",
                                           "fastest", "best", "empty_target", "empty_source", "growth", "shrink",
                                           "many_windows", "tiny"),
                         CaseName);

// Valid patches that use what this decoder does not implement: refused
// before any target file exists, and still countable.
class RefusedOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedOptions, AreUnsupportedAndLeaveNoTarget) {
    ScratchFolder dir;
    const EncoderCase c = FindCase(GetParam());
    ASSERT_FALSE(c.name.empty());
    EXPECT_EQ(decode(c.source.c_str(), c.patch.c_str(), "out.bin"), XDELTA_UNSUPPORTED);
    EXPECT_FALSE(Exists("out.bin"));
    EXPECT_EQ(GetTotalWindowsNum(c.patch.c_str()), c.windows);
}

// -S djw, -S fgk, and an application header naming gzip for both inputs.
INSTANTIATE_TEST_SUITE_P(Xdelta3, RefusedOptions, ::testing::Values("djw", "fgk", "external_compression"),
                         CaseName);

TEST(WindowCounter, AnotherThreadSeesItRiseToTheTotal) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("many_windows");
    ASSERT_GT(c.windows, 100u);
    // A decode that fails at once still resets the counter: start from 0.
    EXPECT_EQ(decode(nullptr, "missing.patch", "out.bin"), XDELTA_PATCH_IO);
    const volatile std::uint32_t* counter = GetCurrWindowsNum();
    ASSERT_EQ(*counter, 0u);

    std::atomic<bool> decoding{true};
    std::vector<std::uint32_t> seen;
    std::thread monitor([&] {
        std::uint32_t last = 0;
        while (decoding.load()) {
            const std::uint32_t value = *counter;
            if (value != last) seen.push_back(value);
            last = value;
        }
        const std::uint32_t value = *counter;
        if (value != last) seen.push_back(value);
    });
    const int result = decode(c.source.c_str(), c.patch.c_str(), "out.bin");
    decoding = false;
    monitor.join();

    ASSERT_EQ(result, XDELTA_OK);
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << "at observation " << i;
    EXPECT_EQ(seen.back(), c.windows);
    EXPECT_GE(seen.size(), 2u) << "the count was seen only at its end";
    EXPECT_EQ(GetCurrWindowsNum(), GetCurrWindowsNum()) << "one address for the library's lifetime";
}

// Paths with Chinese characters: in the ANSI code page on Windows (GBK on
// a Chinese system), UTF-8 on POSIX.
TEST(Paths, NonAsciiFolderAndFileNames) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    namespace fs = std::filesystem;
#ifdef _WIN32
    const std::wstring folder = L"\u8865\u4e01 \u6570\u636e";  // "patch data"
    const std::wstring names[] = {L"\u65e7.bin", L"\u8865\u4e01.patch", L"\u65b0.bin"};
    auto narrow = [](const std::wstring& wide, std::string* out) {
        BOOL lossy = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
        if (n <= 0 || lossy) return false;
        out->assign(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &(*out)[0], n, nullptr, &lossy);
        out->resize(static_cast<std::size_t>(n - 1));
        return !lossy;
    };
    std::string narrowFolder;
    if (!narrow(folder, &narrowFolder)) GTEST_SKIP() << "the ANSI code page cannot express Chinese (run with CP 936)";
    std::string narrowNames[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(narrow(folder + L"\\" + names[i], &narrowNames[i]));
    const fs::path wideFolder(folder);
    const fs::path files[] = {wideFolder / names[0], wideFolder / names[1], wideFolder / names[2]};
#else
    const std::string folder = "\xe8\xa1\xa5\xe4\xb8\x81 \xe6\x95\xb0\xe6\x8d\xae";
    const std::string narrowNames[] = {folder + "/\xe6\x97\xa7.bin", folder + "/\xe8\xa1\xa5\xe4\xb8\x81.patch",
                                       folder + "/\xe6\x96\xb0.bin"};
    const fs::path wideFolder(folder);
    const fs::path files[] = {fs::path(narrowNames[0]), fs::path(narrowNames[1]), fs::path(narrowNames[2])};
#endif
    std::error_code error;
    fs::create_directory(wideFolder, error);
    if (error) GTEST_SKIP() << "the file system refuses the name (under Wine: generate the zh_CN.UTF-8 locale)";
    fs::copy_file(fs::path(c.source), files[0]);
    fs::copy_file(fs::path(c.patch), files[1]);

    EXPECT_EQ(GetTotalWindowsNum(narrowNames[1].c_str()), c.windows);
    ASSERT_EQ(decode(narrowNames[0].c_str(), narrowNames[1].c_str(), narrowNames[2].c_str()), XDELTA_OK);
    ASSERT_TRUE(fs::exists(files[2]));
    std::ifstream in(files[2], std::ios::binary);
    const Bytes actual((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes expected = ReadAll(c.target);
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
}

}  // namespace
