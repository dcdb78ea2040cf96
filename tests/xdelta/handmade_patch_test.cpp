// Small patches built by hand: one valid window, and variants of it that
// each break one rule of the format. The valid one shows that the builder
// is right, so each variant fails for its own reason.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/xdelta/fixtures.h"
#include "xdelta/adler32.h"
#include "xdelta/xdelta.h"

namespace {

void PutVarint(Bytes& out, std::uint64_t value) {
    std::uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// (Not a braced Bytes initialiser: GCC 12 warns wrongly about those in
// default member initialisers at -O3.)
Bytes Of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

const std::string kSource = "0123456789ABCDEF";
const std::string kExpected = "456789AB" "xy" "xyxyxyxyxy" "!!!";

// COPY 8 from source address 4; ADD "xy"; COPY 10 from the target's "xy"
// (overlapping its own output); RUN 3 of '!'. Default code table:
// 24 = COPY size 8 mode SELF, 3 = ADD size 2, 19 = COPY mode SELF with an
// explicit size, 0 = RUN with an explicit size.
struct Window {
    std::uint8_t indicator = 0x05;  // VCD_SOURCE | Adler-32
    std::uint32_t segmentSize = 16;
    std::uint64_t segmentPosition = 0;
    std::uint64_t targetLength = kExpected.size();
    std::uint8_t deltaIndicator = 0;
    Bytes data = Text("xy!");
    Bytes inst = Of({24, 3, 19, 10, 0, 3});
    Bytes addr = Of({4, 16 + 8});
    std::uint32_t checksum = xdelta::Adler32(1, reinterpret_cast<const std::uint8_t*>(kExpected.data()),
                                             kExpected.size());
    int deltaLengthError = 0;
};

Bytes FileHeader(std::uint8_t indicator = 0, std::uint8_t version = 0) {
    return Of({0xD6, 0xC3, 0xC4, version, indicator});
}

Bytes Build(const Window& w) {
    Bytes delta;
    PutVarint(delta, w.targetLength);
    delta.push_back(w.deltaIndicator);
    PutVarint(delta, w.data.size());
    PutVarint(delta, w.inst.size());
    PutVarint(delta, w.addr.size());
    if (w.indicator & 0x04)
        for (int shift = 24; shift >= 0; shift -= 8) delta.push_back(static_cast<std::uint8_t>(w.checksum >> shift));
    Append(delta, w.data);
    Append(delta, w.inst);
    Append(delta, w.addr);

    Bytes out;
    out.push_back(w.indicator);
    if (w.indicator & 0x03) {
        PutVarint(out, w.segmentSize);
        PutVarint(out, w.segmentPosition);
    }
    PutVarint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(delta.size()) + w.deltaLengthError));
    Append(out, delta);
    return out;
}

Bytes Patch(const Window& w, const Bytes& header = FileHeader()) {
    Bytes out = header;
    Append(out, Build(w));
    return out;
}

TEST(HandmadePatch, TheValidWindowDecodes) {
    ScratchFolder dir;
    WriteAll("old.bin", Text(kSource));
    WriteAll("p.vcdiff", Patch(Window()));
    ASSERT_EQ(decode("old.bin", "p.vcdiff", "out.bin"), XDELTA_OK);
    EXPECT_EQ(ReadAll("out.bin"), Text(kExpected));
    EXPECT_EQ(GetTotalWindowsNum("p.vcdiff"), 1u);
    // Two windows in a row, and a patch without windows.
    Bytes twice = Patch(Window());
    Append(twice, Build(Window()));
    WriteAll("p2.vcdiff", twice);
    std::remove("out.bin");  // the target is made new each time
    ASSERT_EQ(decode("old.bin", "p2.vcdiff", "out.bin"), XDELTA_OK);
    EXPECT_EQ(ReadAll("out.bin"), Text(kExpected + kExpected));
    EXPECT_EQ(*GetCurrWindowsNum(), 2u);
    WriteAll("p0.vcdiff", FileHeader());
    std::remove("out.bin");
    ASSERT_EQ(decode("old.bin", "p0.vcdiff", "out.bin"), XDELTA_OK);
    EXPECT_TRUE(Exists("out.bin") && ReadAll("out.bin").empty());
}

struct BrokenCase {
    const char* what;
    Bytes patch;
    int expected;
};

std::vector<BrokenCase> BrokenCases() {
    std::vector<BrokenCase> cases;
    auto add = [&](const char* what, const Window& w, int expected, const Bytes& header = FileHeader()) {
        cases.push_back({what, Patch(w, header), expected});
    };
    Window w;

    add("code table in the file header", w, XDELTA_UNSUPPORTED, Of({0xD6, 0xC3, 0xC4, 0, 0x02, 0}));
    add("format version 1", w, XDELTA_UNSUPPORTED, FileHeader(0, 1));
    add("reserved bit in the file header", w, XDELTA_CORRUPT, FileHeader(0x08));
    Bytes named = FileHeader(0x04);
    PutVarint(named, 5);
    Append(named, Text("new/B"));
    add("application header naming bzip2", w, XDELTA_UNSUPPORTED, named);

    w = Window(); w.indicator = 0x06;
    add("VCD_TARGET window", w, XDELTA_UNSUPPORTED);
    w = Window(); w.indicator = 0x0D;
    add("reserved bit in the window indicator", w, XDELTA_CORRUPT);
    w = Window(); w.segmentPosition = 1;
    add("segment reaching beyond the source's end", w, XDELTA_WRONG_SOURCE);
    w = Window(); w.checksum ^= 1;
    add("checksum of another output", w, XDELTA_WRONG_SOURCE);
    w = Window(); w.deltaLengthError = -1;
    add("delta length one short", w, XDELTA_CORRUPT);
    w = Window(); w.deltaLengthError = +1;
    add("delta length one long", w, XDELTA_CORRUPT);
    w = Window(); w.targetLength = (16u << 20) + 1;
    add("target window over 16 MiB", w, XDELTA_CORRUPT);
    w = Window(); w.targetLength += 1;
    add("output shorter than the target length", w, XDELTA_CORRUPT);
    w = Window(); w.targetLength -= 1;
    add("output longer than the target length", w, XDELTA_CORRUPT);
    w = Window(); w.deltaIndicator = 0x01;
    add("compressed section without a compressor", w, XDELTA_CORRUPT);
    w = Window(); w.data = Text("xy!?");
    add("data section not used up", w, XDELTA_CORRUPT);
    w = Window(); w.data = Text("xy");
    add("RUN without its data byte", w, XDELTA_CORRUPT);
    w = Window(); w.addr = Of({4, 16 + 8, 0});
    add("address section not used up", w, XDELTA_CORRUPT);
    w = Window(); w.addr = Of({9, 16 + 8});
    add("COPY across the end of the source segment", w, XDELTA_CORRUPT);
    w = Window(); w.addr = Of({4, 16 + 10});
    add("COPY from a byte not produced yet", w, XDELTA_CORRUPT);
    w = Window(); w.addr = Of({4});
    add("COPY without its address", w, XDELTA_CORRUPT);
    w = Window(); w.inst = Of({24, 3, 19, 0x80 | 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 3});
    add("explicit size that overflows 32 bits", w, XDELTA_CORRUPT);
    w = Window(); w.inst = Of({24, 3, 19, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 3});
    add("explicit size beyond the window", w, XDELTA_CORRUPT);
    w = Window(); w.inst = Of({24, 3, 19, 10, 0});
    add("explicit size missing at the end", w, XDELTA_CORRUPT);
    return cases;
}

TEST(HandmadePatch, EachBrokenRuleHasItsResult) {
    ScratchFolder dir;
    WriteAll("old.bin", Text(kSource));
    for (const BrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.what);
        WriteAll("p.vcdiff", c.patch);
        EXPECT_EQ(decode("old.bin", "p.vcdiff", "out.bin"), c.expected);
        EXPECT_FALSE(Exists("out.bin"));
    }
}

// Instructions far longer than the pieces in which the decoder hands a
// window's output on (a few hundred KiB): each kind crosses several piece
// boundaries, the COPY inside the target window overlapping its own output
// all the way. A window that then fails its checksum or its final checks
// leaves no target, although most of its bytes were already written.
TEST(HandmadePatch, LongInstructionsAcrossOutputPieces) {
    ScratchFolder dir;
    const Bytes source = Pattern(600000, 3);
    const Bytes added = Pattern(300000, 4);
    Bytes expected(source.begin() + 1, source.begin() + 300001);  // COPY 300000 from source address 1
    Append(expected, Text("abcde"));                               // ADD 5
    for (int i = 0; i < 400000; ++i) expected.push_back(expected[expected.size() - 5]);  // COPY from 5 back
    expected.insert(expected.end(), 300000, 'Z');                                      // RUN
    Append(expected, added);                                                           // ADD 300000

    Window w;
    w.segmentSize = static_cast<std::uint32_t>(source.size());
    w.targetLength = expected.size();
    w.checksum = xdelta::Adler32(1, expected.data(), expected.size());
    // 19 = COPY mode SELF, 6 = ADD 5, 35 = COPY mode HERE, 0 = RUN, 1 = ADD;
    // sizes explicit but for the ADD of 5.
    w.inst = Of({19});
    PutVarint(w.inst, 300000);
    w.inst.push_back(6);
    w.inst.push_back(35);
    PutVarint(w.inst, 400000);
    w.inst.push_back(0);
    PutVarint(w.inst, 300000);
    w.inst.push_back(1);
    PutVarint(w.inst, added.size());
    w.addr.clear();
    PutVarint(w.addr, 1);
    PutVarint(w.addr, 5);
    w.data = Text("abcdeZ");
    Append(w.data, added);

    WriteAll("old.bin", source);
    WriteAll("p.vcdiff", Patch(w));
    ASSERT_EQ(decode("old.bin", "p.vcdiff", "out.bin"), XDELTA_OK);
    const Bytes actual = ReadAll("out.bin");
    EXPECT_TRUE(actual == expected) << FirstDifference(actual, expected);
    std::remove("out.bin");

    Window wrongSum = w;
    wrongSum.checksum ^= 1;
    Window extraData = w;
    extraData.data.push_back('!');
    const struct {
        const char* what;
        Window window;
        int expected;
    } failures[] = {{"checksum of another output", wrongSum, XDELTA_WRONG_SOURCE},
                    {"data section not used up", extraData, XDELTA_CORRUPT}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        WriteAll("bad.vcdiff", Patch(failure.window));
        EXPECT_EQ(decode("old.bin", "bad.vcdiff", "out.bin"), failure.expected);
        EXPECT_FALSE(Exists("out.bin"));
    }
}

// A source larger than 4 GiB (a sparse file): the segment's 64-bit
// position must reach its end.
TEST(HandmadePatch, SegmentBeyondFourGiB) {
    ScratchFolder dir;
    const std::uint64_t position = (5ull << 30) + 12345;
    WriteAll("old.bin", Bytes());
    std::filesystem::resize_file(std::filesystem::path("old.bin"), position);
    {
        std::ofstream tail("old.bin", std::ios::binary | std::ios::app);
        tail << kSource;
    }
    ASSERT_EQ(std::filesystem::file_size("old.bin"), position + kSource.size());
    Window w;
    w.segmentPosition = position;
    WriteAll("p.vcdiff", Patch(w));
    ASSERT_EQ(decode("old.bin", "p.vcdiff", "out.bin"), XDELTA_OK);
    EXPECT_EQ(ReadAll("out.bin"), Text(kExpected));
}

}  // namespace
