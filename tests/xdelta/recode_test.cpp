// Re-encoding patches (xdelta/patch_recoder.h): every patch xdelta3 writes
// for the installer comes back decoding to the same bytes; and the
// decoder's bound on the LZMA dictionary a patch may ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/xdelta/fixtures.h"
#include "xdelta/decoder.h"
#include "xdelta/io.h"
#include "xdelta/patch_recoder.h"
#include "xdelta/secondary.h"
#include "xdelta/vcdiff_writer.h"

namespace {

class BytesOutput final : public xdelta::TargetOutput {
public:
    Bytes bytes;
    xdelta::Result Write(const std::uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return XDELTA_OK;
    }
};

xdelta::Result Decode(const Bytes& patch, const Bytes& source, Bytes& target) {
    xdelta::MemoryPatch input(patch.data(), patch.size());
    xdelta::MemorySource from(source.data(), source.size());
    BytesOutput out;
    const xdelta::Result result = xdelta::DecodePatch(input, &from, out, nullptr);
    target = out.bytes;
    return result;
}

xdelta::Result Recode(const Bytes& patch, Bytes& out) {
    xdelta::MemoryPatch input(patch.data(), patch.size());
    return xdelta::RecodePatch(input, out);
}

std::string CaseName(const ::testing::TestParamInfo<const char*>& param) { return param.param; }

class RecodedXdelta3Patch : public ::testing::TestWithParam<const char*> {};

TEST_P(RecodedXdelta3Patch, DecodesToTheSameBytesInTheSameWindows) {
    const EncoderCase c = FindCase(GetParam());
    ASSERT_FALSE(c.name.empty());
    const Bytes patch = ReadAll(c.patch), source = c.source.empty() ? Bytes() : ReadAll(c.source);
    const Bytes expected = ReadAll(c.target);
    Bytes recoded;
    ASSERT_EQ(Recode(patch, recoded), XDELTA_OK);
    Bytes decoded;
    ASSERT_EQ(Decode(recoded, source, decoded), XDELTA_OK);
    EXPECT_TRUE(decoded == expected) << FirstDifference(decoded, expected);
    // Sections given uncompressed are never stored larger (bar a byte of a
    // section's length). xdelta3's own LZMA may beat the re-encoding where
    // the data looks random and is stored as it is (shuffled_blocks):
    // make-patch keeps xdelta3's patch as a candidate for that.
    if (c.name == "no_secondary") {
        EXPECT_LE(recoded.size(), patch.size() + 2 * c.windows);
    }

    xdelta::MemoryPatch input(recoded.data(), recoded.size());
    std::uint32_t windows = 0;
    ASSERT_EQ(xdelta::CountWindows(input, &windows), XDELTA_OK);
    EXPECT_EQ(windows, c.windows) << "the same windows";
    Bytes again;
    ASSERT_EQ(Recode(recoded, again), XDELTA_OK);
    EXPECT_TRUE(again == recoded) << "a recoded patch recodes to itself";
}

// LZMA or none, with or without checksums and a source, target COPYs,
// backward segments, hundreds of windows, an empty target.
INSTANTIATE_TEST_SUITE_P(Xdelta3, RecodedXdelta3Patch,
                         ::testing::Values("defaults", "no_secondary", "no_source", "repetitive", "shuffled_blocks",
                                           "no_checksum", "custom_app_header", "fastest", "best", "empty_target",
                                           "many_windows", "tiny"),
                         CaseName);

TEST(Recode, PatchesItCannotReadFailAsDecodingWould) {
    const Bytes defaults = ReadAll(FindCase("defaults").patch);
    ASSERT_GT(defaults.size(), 100u);
    Bytes cut(defaults.begin(), defaults.end() - 50), damaged = defaults, out;
    damaged[damaged.size() / 2] ^= 0xFF;  // inside LZMA data
    EXPECT_EQ(Recode(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 't', 'c', 'h'}, out), XDELTA_NOT_VCDIFF);
    EXPECT_EQ(Recode(cut, out), XDELTA_CORRUPT);
    EXPECT_NE(Recode(damaged, out), XDELTA_OK);
    EXPECT_EQ(Recode(ReadAll(FindCase("djw").patch), out), XDELTA_UNSUPPORTED);
}

// ---- The dictionary bound ----------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A patch of one window whose data section is LZMA-compressed, with the
// dictionary its stream's block header asks for set to `dictionaryByte`
// (LZMA2: 2 or 3 times a power of two, 28 = 64 MiB, 29 = 96 MiB).
Bytes PatchAskingForDictionary(std::uint8_t dictionaryByte, const Bytes& content) {
    BytesOutput out;
    xdelta::PatchWriter writer(out, 0);
    xdelta::WindowBuilder window;
    window.Add(content.data(), static_cast<std::uint32_t>(content.size()));
    EXPECT_EQ(writer.WriteHeader(), XDELTA_OK);
    EXPECT_EQ(writer.WriteWindow(window, true, nullptr), XDELTA_OK);
    Bytes patch = out.bytes;
    // The .xz stream header (12 bytes), then the block header: size, flags,
    // filter id 0x21, properties size 1, the dictionary byte, padding, CRC32.
    const std::uint8_t magic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    std::size_t at = 0;
    while (at + sizeof magic <= patch.size() && std::memcmp(&patch[at], magic, sizeof magic) != 0) ++at;
    EXPECT_LT(at + 24, patch.size());
    std::uint8_t* block = &patch[at + 12];
    EXPECT_EQ(block[2], 0x21);
    block[4] = dictionaryByte;
    const std::uint32_t crc = Crc32(block, 8);
    for (int i = 0; i < 4; ++i) block[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return patch;
}

TEST(LzmaDictionaryBound, UpToTheStrongestPresetsDictionaryAndNoMore) {
    ASSERT_EQ(xdelta::kMaxLzmaDictionary, 64u << 20);
    EXPECT_LE(xdelta::kMaxRecodeDictionary, xdelta::kMaxLzmaDictionary);
    Bytes content;
    for (int i = 0; i < 2000; ++i) content.push_back(static_cast<std::uint8_t>("localisation"[i % 12] + i / 100));
    Bytes decoded;
    EXPECT_EQ(Decode(PatchAskingForDictionary(12, content), {}, decoded), XDELTA_OK) << "256 KiB, as xdelta3";
    EXPECT_TRUE(decoded == content);
    EXPECT_EQ(Decode(PatchAskingForDictionary(28, content), {}, decoded), XDELTA_OK) << "64 MiB";
    EXPECT_TRUE(decoded == content);
    EXPECT_EQ(Decode(PatchAskingForDictionary(29, content), {}, decoded), XDELTA_UNSUPPORTED) << "96 MiB";
    EXPECT_EQ(Decode(PatchAskingForDictionary(40, content), {}, decoded), XDELTA_UNSUPPORTED) << "4 GiB";
}

// A re-encoded patch asks for no larger a dictionary than its sections
// fill: a small patch costs the decoder a small dictionary.
TEST(LzmaDictionaryBound, ARecodedPatchAsksForWhatItsSectionsHold) {
    const EncoderCase c = FindCase("repetitive");
    const Bytes patch = ReadAll(c.patch);
    const std::uint64_t targetSize = ReadAll(c.target).size();
    Bytes recoded;
    ASSERT_EQ(Recode(patch, recoded), XDELTA_OK);
    const std::uint8_t magic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    int streams = 0;
    for (std::size_t at = 0; at + 24 < recoded.size(); ++at) {
        if (std::memcmp(&recoded[at], magic, sizeof magic) != 0) continue;
        const std::uint8_t d = recoded[at + 12 + 4];
        const std::uint64_t dictionary = std::uint64_t{2u | (d & 1u)} << (d / 2 + 11);
        EXPECT_LE(dictionary, std::max<std::uint64_t>(8192, 2 * targetSize)) << "stream " << streams;
        ++streams;
    }
    EXPECT_GE(streams, 1);
}

}  // namespace
