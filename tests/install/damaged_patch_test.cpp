// Damaged downloads of a delta patch, on the demo's real xdelta3 patches:
// which part of "patch\01audio.patch" is cut or changed decides the
// message. The decoder tells a patch it cannot read (not VCDIFF, malformed,
// truncated, compressed data that does not decompress, a feature it does
// not know) from a patch it reads whose output does not match the window's
// checksum; only the second is taken for another game version. A changed
// byte of uncompressed data or of a checksum gives exactly such output, so
// the decoder alone cannot tell it from another game version: only a
// checksum of the patch file itself can.
//
// Damage found by walking the patch is reported before the first archive
// is touched; damage only decoding finds is reported while decoding
// 01audio.rcf, with 00audio.rcf already patched and then put back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "text/messages.h"
#include "tests/install/installation.h"

namespace {

const wchar_t* const kPatch = L"patch\\01audio.patch";

// Where the parts of a one-window patch lie, as the xdelta3 encoder writes
// it by default (application header, LZMA, Adler-32).
struct PatchLayout {
    std::size_t secondaryId = 0;   // the compressor's id byte of the file header
    std::size_t firstWindow = 0;   // end of the file header
    std::size_t deltaLength = 0;   // the window's delta length (a varint)
    std::size_t checksum = 0;      // the window's Adler-32
    std::size_t data = 0, inst = 0, addr = 0;  // where the three sections start
};

std::uint32_t Varint(const Bytes& b, std::size_t& at) {
    std::uint32_t v = 0;
    for (;;) {
        const std::uint8_t c = b.at(at++);
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) return v;
    }
}

PatchLayout Parse(const Bytes& p) {
    PatchLayout l;
    std::size_t at = 4;
    const std::uint8_t header = p.at(at++);
    EXPECT_EQ(header, 0x05) << "LZMA and an application header";
    l.secondaryId = at++;
    at += Varint(p, at);  // the application header
    l.firstWindow = at;
    const std::uint8_t window = p.at(at++);
    EXPECT_EQ(window & 0x05, 0x05) << "a source segment and a checksum";
    Varint(p, at);
    Varint(p, at);
    l.deltaLength = at;
    const std::uint32_t delta = Varint(p, at);
    EXPECT_EQ(at + delta, p.size()) << "one window";
    Varint(p, at);  // target length
    EXPECT_EQ(p.at(at++), 0x07) << "all three sections compressed";
    const std::uint32_t dataLength = Varint(p, at);
    const std::uint32_t instLength = Varint(p, at);
    Varint(p, at);
    l.checksum = at;
    l.data = at + 4;
    l.inst = l.data + dataLength;
    l.addr = l.inst + instLength;
    return l;
}

// The first LZMA2 chunk of a section: after the section's decoded size, the
// xz stream header (12 bytes) and the block header (12 bytes).
std::size_t FirstChunk(const Bytes& p, std::size_t section) {
    Varint(p, section);
    return section + 24;
}

enum class When { beforeAnything, whileDecoding };

struct Case {
    const char* what;
    std::function<void(Bytes& patch, const PatchLayout& l)> damage;
    bool damaged;  // the damaged-patch message; otherwise the game-version one
    When when;
};

class DamagedPatchTest : public DemoTest {};

}  // namespace

TEST_F(DamagedPatchTest, EachPartOfThePatchGetsTheRightMessage) {
    auto cut = [](std::size_t at) { return [at](Bytes& p, const PatchLayout&) { p.resize(at); }; };
    auto flip = [](std::function<std::size_t(const Bytes&, const PatchLayout&)> where) {
        return [where](Bytes& p, const PatchLayout& l) { p.at(where(p, l)) ^= 0x5A; };
    };
    const Case cases[] = {
        {"cut inside the magic", cut(3), true, When::beforeAnything},
        // Without windows the decoder would write an empty archive.
        {"cut after the file header: no window at all", [](Bytes& p, const PatchLayout& l) { p.resize(l.firstWindow); },
         true, When::beforeAnything},
        {"cut inside the data section", [](Bytes& p, const PatchLayout& l) { p.resize(l.data + 100); }, true,
         When::beforeAnything},
        {"one byte short", [](Bytes& p, const PatchLayout&) { p.pop_back(); }, true, When::beforeAnything},
        {"header: the magic", flip([](const Bytes&, const PatchLayout&) { return std::size_t{0}; }), true,
         When::beforeAnything},
        {"header: the window's delta length", flip([](const Bytes&, const PatchLayout& l) { return l.deltaLength; }), true,
         When::beforeAnything},
        {"header: a compressor the decoder does not know",
         [](Bytes& p, const PatchLayout& l) { p.at(l.secondaryId) = 1; }, true, When::whileDecoding},
        {"LZMA data: a byte inside the instructions' compressed chunk",
         flip([](const Bytes& p, const PatchLayout& l) {
             const std::size_t chunk = FirstChunk(p, l.inst);
             EXPECT_GE(p.at(chunk), 0x80) << "an LZMA chunk";
             return (chunk + 6 + l.addr) / 2;  // past the chunk's 6-byte header
         }),
         true, When::whileDecoding},
        {"raw data: a byte stored uncompressed in the data section",
         flip([](const Bytes& p, const PatchLayout& l) {
             const std::size_t chunk = FirstChunk(p, l.data);
             EXPECT_EQ(p.at(chunk), 0x01) << "a stored chunk";
             return chunk + 3 + 100;
         }),
         false, When::whileDecoding},
        {"checksum: a byte of the window's Adler-32",
         flip([](const Bytes&, const PatchLayout& l) { return l.checksum + 2; }), false, When::whileDecoding},
    };
    for (const Case& c : cases) {
        Installation inst;
        Bytes patch = ReadFileBytes(kPatch);
        const PatchLayout layout = Parse(patch);
        c.damage(patch, layout);
        WriteFileBytes(kPatch, patch);

        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, inst.demo + L"\\game", c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        const CString expected = c.damaged ? CString::Formatted(msg::kPatchDamaged, kPatch)
                                           : CString::Formatted(msg::kArchiveFailed, L"01audio.rcf");
        EXPECT_EQ(view.messages[0].text, expected) << c.what;
        if (c.when == When::beforeAnything) {
            EXPECT_TRUE(view.statuses.empty()) << "no archive was started: " << c.what;
        } else {
            ASSERT_EQ(view.statuses.size(), 3u) << c.what;
            EXPECT_EQ(view.statuses[2], L"正在处理01audio.rcf") << c.what;
        }
    }
}
