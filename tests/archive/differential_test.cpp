// The art phase against an independent model of the archive as unpacking
// every entry into the workspace first rebuilds it: tools/make-demo.py
// computes each demo's expected "art.rcf" and progress counts from the
// layout rules alone. The demos: the standard one, and awkward ones whose
// directories share ids among several records, point records at the same or
// overlapping data, have wide gaps or none, tails or none, unsorted offsets,
// and whose patch sets hold a plain file and a delta patch for one entry,
// "0x" names and a capitalised COMPRESS extension. Real zlib and decoder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "archive/game_file_operation.h"
#include "archive/patch_libraries.h"
#include "tests/support/demo.h"

using PackFileOperation::GameFileOperation;

namespace {

// A number of the demo's manifest; the art keys are unique in it.
std::uint64_t ManifestNumber(const CString& demo, const char* key) {
    std::ifstream in(NativePath(demo + L"\\demo.json"));
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string s = text.str();
    if (!std::regex_search(s, m, std::regex(std::string("\"") + key + "\": ([0-9]+)"))) return ~0ULL;
    return std::stoull(m[1]);
}

void ExpectRebuiltAsModelled(const CString& demo) {
    ScratchFolder dir;
    MakeFolder(L"game");
    WriteFileBytes(L"game\\art.rcf", ReadFileBytes(demo + L"\\game\\art.rcf"));
    MakeFolder(L"patch");
    CopyTree(demo + L"\\dist\\patch\\art", L"patch\\art");

    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    ASSERT_TRUE(libraries.IsValid()) << "zlib and the decoder beside the test program";
    ProgressCounters counters;
    std::uint32_t cell = 0;
    counters.pCurrent = &cell;
    {
        GameFileOperation engine(libraries, counters);
        ASSERT_EQ(engine.MergeArtArchive(L"game"), 1) << ToUtf8(demo);
    }
    FreePatchLibraries(libraries);
    EXPECT_TRUE(ReadFileBytes(L"game\\art.rcf") == ReadFileBytes(demo + L"\\expected\\art.rcf")) << ToUtf8(demo);
    EXPECT_EQ(counters.nTotal.load(), ManifestNumber(demo, "total")) << ToUtf8(demo);
    EXPECT_EQ(cell, ManifestNumber(demo, "final_count")) << ToUtf8(demo);
    EXPECT_FALSE(PathExists(L"temp")) << ToUtf8(demo);
    EXPECT_FALSE(PathExists(L"game\\art.rcf.new")) << ToUtf8(demo);
}

}  // namespace

TEST(ArtDifferential, RebuiltArchivesEqualTheModel) {
    const CString demo = DemoFolder();
    if (demo.IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixtures generate it)";
    ExpectRebuiltAsModelled(demo);
    for (int seed = 1; seed <= 4; ++seed) ExpectRebuiltAsModelled(CString::Formatted(L"%s-awkward\\%d", demo.GetString(), seed));
}
