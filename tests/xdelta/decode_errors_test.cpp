// Bad inputs: each failure has its own code, no partial target is left
// behind, and the inputs are never changed.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "tests/xdelta/fixtures.h"
#include "xdelta/xdelta.h"

namespace {

TEST(WrongSource, IsReportedAndLeavesNoTarget) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("defaults");
    struct {
        const char* what;
        std::string source;
    } cases[] = {
        {"another file of at least the same size: the checksum differs", FixturePath("big_new.bin")},
        {"a shorter file: a window's segment lies beyond its end", FixturePath("small_old.bin")},
    };
    for (const auto& wrong : cases) {
        SCOPED_TRACE(wrong.what);
        const Bytes before = ReadAll(wrong.source);
        EXPECT_EQ(decode(wrong.source.c_str(), c.patch.c_str(), "out.bin"), XDELTA_WRONG_SOURCE);
        EXPECT_FALSE(Exists("out.bin"));
        EXPECT_TRUE(ReadAll(wrong.source) == before) << "the source is only read";
    }
    // No source at all for a patch that needs one.
    EXPECT_EQ(decode(nullptr, c.patch.c_str(), "out.bin"), XDELTA_WRONG_SOURCE);
    EXPECT_FALSE(Exists("out.bin"));
}

TEST(TruncatedPatch, IsCorruptAndCannotBeCounted) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("small_windows");
    const Bytes patch = ReadAll(c.patch);
    ASSERT_GT(patch.size(), 1000u);
    // Inside the magic; right after the file header's indicator; inside the
    // first window header; in the middle; one byte short.
    const std::size_t cuts[] = {3, 5, 6, 40, patch.size() / 2, patch.size() - 1};
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteAll("cut.patch", Bytes(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(cut)));
        const int expected = cut < 4 ? XDELTA_NOT_VCDIFF : XDELTA_CORRUPT;
        EXPECT_EQ(decode(c.source.c_str(), "cut.patch", "out.bin"), expected);
        EXPECT_FALSE(Exists("out.bin")) << "the partial target is removed";
        EXPECT_EQ(GetTotalWindowsNum("cut.patch"), 0u);
    }
}

// Every single-byte change of a small patch either decodes to the right
// output (a byte the decoder ignores, such as a file name in the
// application header) or fails without leaving a target; never a crash.
TEST(CorruptedPatch, EveryByteChangedFailsCleanlyOrDecodesRight) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    const Bytes patch = ReadAll(c.patch);
    const Bytes expected = ReadAll(c.target);
    ASSERT_FALSE(patch.empty());
    std::size_t refused = 0;
    for (std::size_t i = 0; i < patch.size(); ++i) {
        Bytes changed = patch;
        changed[i] ^= static_cast<std::uint8_t>(i % 7 == 0 ? 0x80 : 0x5A);
        WriteAll("bad.patch", changed);
        const int result = decode(c.source.c_str(), "bad.patch", "out.bin");
        if (result == XDELTA_OK) {
            ASSERT_TRUE(ReadAll("out.bin") == expected) << "byte " << i << " changed, yet decoded 'successfully'";
            std::remove("out.bin");  // the target is made new each time
        } else {
            ++refused;
            ASSERT_FALSE(Exists("out.bin")) << "byte " << i << " result " << result;
        }
    }
    EXPECT_GT(refused, patch.size() * 3 / 4) << "only the application header may change freely";
}

TEST(CorruptedPatch, ABadWindowLengthIsCorrupt) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("no_app_header");  // header "D6 C3 C4 00 01 02", then the window
    Bytes patch = ReadAll(c.patch);
    ASSERT_GT(patch.size(), 16u);
    ASSERT_EQ(patch[4], 0x01) << "secondary compressor only";
    ASSERT_EQ(patch[6], 0x05) << "a window with a source segment and a checksum";
    // Skip the segment size and position; then change the last byte of the
    // delta length by one.
    std::size_t at = 7;
    for (int field = 0; field < 2; ++field)
        while (patch[at++] & 0x80) {
        }
    while (patch[at] & 0x80) ++at;
    patch[at] ^= 0x01;
    WriteAll("bad.patch", patch);
    EXPECT_EQ(decode(c.source.c_str(), "bad.patch", "out.bin"), XDELTA_CORRUPT);
    EXPECT_FALSE(Exists("out.bin"));
    EXPECT_EQ(GetTotalWindowsNum("bad.patch"), 0u);
}

TEST(NotVcdiff, TextAndEmptyFiles) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    const std::string text = "this is not a patch\n";
    WriteAll("text.patch", Bytes(text.begin(), text.end()));
    WriteAll("empty.patch", Bytes());
    for (const char* patch : {"text.patch", "empty.patch"}) {
        SCOPED_TRACE(patch);
        EXPECT_EQ(decode(c.source.c_str(), patch, "out.bin"), XDELTA_NOT_VCDIFF);
        EXPECT_FALSE(Exists("out.bin"));
        EXPECT_EQ(GetTotalWindowsNum(patch), 0u);
    }
}

TEST(FileErrors, EachFileHasItsOwnCode) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    EXPECT_EQ(decode("missing.bin", c.patch.c_str(), "out.bin"), XDELTA_SOURCE_IO);
    EXPECT_EQ(decode(c.source.c_str(), "missing.patch", "out.bin"), XDELTA_PATCH_IO);
    EXPECT_EQ(GetTotalWindowsNum("missing.patch"), 0u);
    EXPECT_FALSE(Exists("out.bin"));
    EXPECT_EQ(decode(c.source.c_str(), c.patch.c_str(), "no-such-folder/out.bin"), XDELTA_TARGET_IO);
    EXPECT_EQ(decode(c.source.c_str(), c.patch.c_str(), nullptr), XDELTA_TARGET_IO);
    EXPECT_EQ(decode(c.source.c_str(), nullptr, "out.bin"), XDELTA_PATCH_IO);
}

TEST(FileErrors, ATargetThatNamesAnInputIsRefusedAndLeftIntact) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    WriteAll("old.bin", ReadAll(c.source));
    WriteAll("tiny.patch", ReadAll(c.patch));
    const Bytes source = ReadAll("old.bin");
    const Bytes patch = ReadAll("tiny.patch");
    EXPECT_EQ(decode("old.bin", "tiny.patch", "old.bin"), XDELTA_TARGET_IO);
    EXPECT_EQ(decode("old.bin", "tiny.patch", "./tiny.patch"), XDELTA_TARGET_IO);
    EXPECT_TRUE(ReadAll("old.bin") == source);
    EXPECT_TRUE(ReadAll("tiny.patch") == patch);
}

TEST(FileErrors, ATargetNameThatIsTakenIsRefusedAndLeftAlone) {
    ScratchFolder dir;
    const EncoderCase c = FindCase("tiny");
    WriteAll("out.bin", Bytes(100000, 0xEE));
    EXPECT_EQ(decode(c.source.c_str(), c.patch.c_str(), "out.bin"), XDELTA_TARGET_IO) << "the target is made new";
    EXPECT_TRUE(ReadAll("out.bin") == Bytes(100000, 0xEE));
    std::remove("out.bin");
    ASSERT_EQ(decode(c.source.c_str(), c.patch.c_str(), "out.bin"), XDELTA_OK);
    EXPECT_TRUE(ReadAll("out.bin") == ReadAll(c.target));
}

}  // namespace
