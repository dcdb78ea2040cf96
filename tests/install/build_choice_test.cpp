// Which build a game folder holds, archive by archive: each build's
// originals and translations, the game after a store update, an earlier
// release's restore data, another zlib's art.rcf; and the refusals, which
// name the archive and the builds.
#include <gtest/gtest.h>

#include "install/build_choice.h"
#include "text/messages.h"

namespace {

// One number sets both size and hash, so different numbers differ in both: D(1) is 101 bytes with
// a hash of 01 bytes.
FileDigest D(std::uint8_t fill) {
    FileDigest d;
    d.size = 100 + fill;
    d.sha.fill(fill);
    return d;
}

// retail-1.0 and store-1.1: 00audio the same in both, 01audio and art.rcf
// changed by the store's update.
std::vector<GameBuild> Builds() {
    // Each archive lists its original digest, then its translated one: 01audio is D(3) and D(4) in
    // retail, D(13) and D(14) in the store build.
    return {{"retail-1.0", {{"00audio.rcf", D(1), D(2)}, {"01audio.rcf", D(3), D(4)}, {"art.rcf", D(5), D(6)}}, {}},
            {"store-1.1", {{"00audio.rcf", D(1), D(2)}, {"01audio.rcf", D(13), D(14)}, {"art.rcf", D(15), D(16)}}, {}}};
}

// What a folder holds. artRestoresTo is the original that an earlier release's restore data leads
// back to; artHashed set to false passes no digest for art.rcf at all.
struct Game {
    FileDigest a0, a1, art;
    const FileDigest* artRestoresTo = nullptr;
    bool artHashed = true;
};

int Choose(const Game& g, CString& refusal) {
    // The evidence points into g, so g must outlive the call.
    std::vector<BuildEvidence> e = {{L"00audio.rcf", &g.a0, nullptr},
                                    {L"01audio.rcf", &g.a1, nullptr},
                                    {L"art.rcf", g.artHashed ? &g.art : nullptr, g.artRestoresTo}};
    return ChooseBuild(Builds(), e, refusal);
}

}  // namespace

TEST(BuildChoiceTest, TheBuildEveryArchiveAgreesWith) {
    // D(40) belongs to no build, so in the last case art.rcf can only be placed by the original it
    // restores to.
    const FileDigest earlierInstalled = D(40), storeOriginal = D(15);
    struct Case {
        const char* what;
        Game game;
        int build;
    } cases[] = {
        {"retail original", {D(1), D(3), D(5)}, 0},
        {"retail translated", {D(2), D(4), D(6)}, 0},
        {"retail partly translated", {D(2), D(3), D(6)}, 0},
        {"store original", {D(1), D(13), D(15)}, 1},
        {"store translated", {D(2), D(14), D(16)}, 1},
        {"translated, then the store's update replaced 01audio and art", {D(2), D(13), D(15)}, 1},
        {"art.rcf rebuilt by another zlib: decided by entries later", {D(2), D(14), D(99)}, 1},
        {"art.rcf not hashed (no size matched)", {D(1), D(13), D(99), nullptr, false}, 1},
        {"art.rcf of an earlier release that restores to the store's original",
         {D(1), D(13), earlierInstalled, &storeOriginal}, 1},
    };
    // 00audio fits both builds and so decides nothing by itself. An art.rcf of unknown digest,
    // D(99), is let through, whereas an unknown 00audio or 01audio is refused in the next test.
    for (const Case& c : cases) {
        CString refusal;
        EXPECT_EQ(Choose(c.game, refusal), c.build) << c.what;
        EXPECT_TRUE(refusal.IsEmpty()) << c.what;
    }
}

// In both contradictions the archive named is the one that does not fit retail-1.0, the first
// build in the list: art.rcf with D(15), then 01audio.rcf with D(14).
TEST(BuildChoiceTest, NoBuildOrContradictingBuildsAreRefusedNamingTheArchive) {
    struct Case {
        const char* what;
        Game game;
        const wchar_t* format;
        const wchar_t* archive;
    } cases[] = {
        {"01audio of no build", {D(1), D(77), D(5)}, msg::kBuildUnmatched, L"01audio.rcf"},
        {"00audio of no build", {D(78), D(3), D(5)}, msg::kBuildUnmatched, L"00audio.rcf"},
        {"retail 01audio beside a store art.rcf", {D(1), D(3), D(15)}, msg::kBuildsContradict, L"art.rcf"},
        {"store 01audio beside a retail art.rcf", {D(2), D(14), D(6)}, msg::kBuildsContradict, L"01audio.rcf"},
    };
    for (const Case& c : cases) {
        CString refusal;
        EXPECT_EQ(Choose(c.game, refusal), -1) << c.what;
        EXPECT_EQ(refusal, CString::Formatted(c.format, c.archive, L"retail-1.0、store-1.1")) << c.what;
    }
}

TEST(BuildChoiceTest, TheChosenBuildsPatchFilesAndTexts) {
    std::vector<GameBuild> builds = Builds();
    // Maps the name a patch goes by to its path below the patch folder. Only the store build gets
    // entries; retail has none and falls back to the plain name.
    builds[1].files = {{"00audio.patch", "00audio.patch"},
                       {"01audio.patch", "builds/store-1.1/01audio.patch"},
                       {"art/0000ABCD.compress", "builds/store-1.1/art/0000ABCD.compress"},
                       {"art/00000001", "art/00000001"}};
    // unnamed is made without a build: it too gives plain patch names, and WithBuild then leaves
    // the message as it is.
    const BuildPatchFiles store(builds, 1), retail(builds, 0), unnamed;
    EXPECT_EQ(store.DeltaPatch(L"00audio.rcf"), CString(L"patch\\00audio.patch"));
    EXPECT_EQ(store.DeltaPatch(L"01audio.rcf"), CString(L"patch\\builds\\store-1.1\\01audio.patch"));
    EXPECT_EQ(retail.DeltaPatch(L"01audio.rcf"), CString(L"patch\\01audio.patch"));
    EXPECT_EQ(unnamed.DeltaPatch(L"movies.rcf"), CString(L"patch\\movies.patch"));
    // Only the names under art/ are returned, without that prefix and sorted: 00000001 comes first
    // although it was listed last.
    const auto art = store.ArtPatches();
    ASSERT_EQ(art.size(), 2u);  // in the order a folder lists them
    EXPECT_EQ(art[0].name, CString(L"00000001"));
    EXPECT_EQ(art[0].path, CString(L"patch\\art\\00000001"));
    EXPECT_EQ(art[1].path, CString(L"patch\\builds\\store-1.1\\art\\0000ABCD.compress"));
    EXPECT_EQ(WithBuild(msg::kComplete, store), CString(L"安装完成！\n\n已识别游戏版本：store-1.1"));
    EXPECT_EQ(WithBuild(msg::kComplete, unnamed), CString(msg::kComplete));
}
