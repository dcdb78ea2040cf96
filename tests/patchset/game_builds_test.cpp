// The builds of a multi-build manifest: written and read back; what knows
// no builds still reads the first build; a damaged build section is told,
// never trusted in part.
#include <gtest/gtest.h>

#include "patchset/game_builds.h"

namespace {

// Builds a manifest with two builds in memory, turns it into text, parses that text and asks
// ReadBuilds for the builds again. TwoBuilds is the common starting point: one test checks what
// comes back from it, another appends to or edits its text and expects a refusal, and the last
// checks build names alone. ParseManifest has to succeed before ReadBuilds is called, since
// ReadBuilds works on the parsed manifest. A digest here is one repeated byte plus a size, so a
// mixed-up archive or side shows as a different value.
FileDigest D(std::uint8_t fill, std::uint64_t size) {
    FileDigest d;
    d.size = size;
    d.sha.fill(fill);
    return d;
}

// Two builds: the second has its own 01audio and one art entry patch.
PatchManifest TwoBuilds() {
    PatchManifest m;
    m.archives = {{"00audio.rcf", D(1, 10), D(2, 11)}, {"01audio.rcf", D(3, 12), D(4, 13)}};
    // The fourth path is the store build's own patch. It needs a file line like the others,
    // because a build may point only at stored paths listed here.
    m.files = {{"00audio.patch", D(9, 1)}, {"01audio.patch", D(9, 2)}, {"art/0000ABCD", D(9, 3)},
               {"builds/store-1.1/01audio.patch", D(9, 4)}};
    // The first build takes m.archives itself and no file map: ReadBuilds refuses a first build
    // that differs from the archive lines or has file lines of its own.
    std::vector<GameBuild> builds = {{"retail-1.0", m.archives, {}},
                                     {"store-1.1",
                                      {{"00audio.rcf", D(1, 10), D(2, 11)}, {"01audio.rcf", D(5, 14), D(6, 15)}},
                                      {{"00audio.patch", "00audio.patch"},
                                       {"01audio.patch", "builds/store-1.1/01audio.patch"},
                                       {"art/0000ABCD", "art/0000ABCD"}}}};
    AddBuildLines(m, builds);
    return m;
}

}  // namespace

TEST(GameBuildsTest, BuildsReadBackAndTheFirstIsWhatOlderReadersSee) {
    PatchManifest read;
    ASSERT_EQ(ParseManifest(FormatManifest(TwoBuilds()), read), ManifestStatus::ok);
    std::vector<GameBuild> builds;
    ASSERT_EQ(ReadBuilds(read, builds), ManifestStatus::ok);
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].name, "retail-1.0");
    EXPECT_EQ(builds[1].name, "store-1.1");
    EXPECT_EQ(builds[1].FindArchive("01audio.rcf")->original, D(5, 14));
    // The name a patch normally has is mapped to where this build's copy is stored. For
    // 00audio.patch the map gives the same name back, so that file is shared.
    EXPECT_EQ(builds[1].Stored("01audio.patch", false), "builds/store-1.1/01audio.patch");
    EXPECT_EQ(builds[1].Stored("00audio.patch", false), "00audio.patch");
    // The first build has an empty file map, so a name without an entry comes back unchanged.
    EXPECT_EQ(builds[0].Stored("art/0000ABCD", true), "art/0000ABCD");
    EXPECT_EQ(BuildNames(builds), "retail-1.0、store-1.1");
    // The "archive" lines are the first build's, for what knows no builds.
    EXPECT_EQ(read.FindArchive("01audio.rcf")->original, D(3, 12));

    // Without builds the text is what it always was.
    PatchManifest single = TwoBuilds();
    // Build lines are kept among otherLines, so clearing those removes the builds and leaves
    // archives and files as they were.
    single.otherLines.clear();
    EXPECT_EQ(FormatManifest(single).find("\nbuild"), std::string::npos);
    ASSERT_EQ(ParseManifest(FormatManifest(single), read), ManifestStatus::ok);
    ASSERT_EQ(ReadBuilds(read, builds), ManifestStatus::ok);
    // The vector still held the two builds read above, so a successful read must also clear old
    // content.
    EXPECT_TRUE(builds.empty());
}

TEST(GameBuildsTest, DamagedBuildLinesAreRefused) {
    const std::string text = FormatManifest(TwoBuilds());
    // Changes the first match only. A text that is not found fails the test, since the case would
    // otherwise run on an undamaged manifest.
    const auto replaced = [&text](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a build named twice", text + "build store-1.1\n"},
        {"a name with a space or slash", replaced("build store-1.1\n", "build store/1.1\n")},
        {"an archive of an unknown build", text + "buildarchive beta 00audio.rcf 1 " + std::string(64, 'a') + " 1 " + std::string(64, 'a') + "\n"},
        {"an archive the manifest does not rewrite",
         text + "buildarchive store-1.1 art.rcf 1 " + std::string(64, 'a') + " 1 " + std::string(64, 'a') + "\n"},
        {"an archive twice",
         text + "buildarchive store-1.1 00audio.rcf 1 " + std::string(64, 'a') + " 1 " + std::string(64, 'a') + "\n"},
        {"a build without an archive", text + "build beta\n"},
        {"the first build not the archive lines", replaced("buildarchive retail-1.0 00audio.rcf 10", "buildarchive retail-1.0 00audio.rcf 19")},
        {"a file of the first build", text + "buildfile retail-1.0 00audio.patch 00audio.patch\n"},
        {"a file stored where no file line is", text + "buildfile store-1.1 art/0000EEEE art/0000EEEE\n"},
        {"a file named twice", text + "buildfile store-1.1 00audio.patch 01audio.patch\n"},
        {"a path outside the patch folder", text + "buildfile store-1.1 ../x 00audio.patch\n"},
        {"a short line", text + "buildfile store-1.1 00audio.patch\n"},
    };
    for (const Case& c : cases) {
        PatchManifest m;
        std::vector<GameBuild> builds;
        // The damage must pass ParseManifest, which keeps build lines without judging them. That
        // leaves the refusal to ReadBuilds.
        ASSERT_EQ(ParseManifest(c.text, m), ManifestStatus::ok) << c.what;
        EXPECT_EQ(ReadBuilds(m, builds), ManifestStatus::damaged) << c.what;
        EXPECT_TRUE(builds.empty()) << c.what;
    }
}

TEST(GameBuildsTest, BuildNames) {
    for (const char* good : {"retail-1.0", "store-1.1", "A_b.9", "x"}) EXPECT_TRUE(IsBuildName(good)) << good;
    // A name is one field of a space-separated line and also a folder in paths such as
    // builds/store-1.1/01audio.patch, so spaces, separators and colons cannot be part of it.
    for (const char* bad : {"", "store 1.1", "a/b", "版本", "a\\b", "a:b"}) EXPECT_FALSE(IsBuildName(bad)) << bad;
    // The longest name allowed is 64 characters; 65 is refused.
    EXPECT_TRUE(IsBuildName(std::string(64, 'a')));
    EXPECT_FALSE(IsBuildName(std::string(65, 'a')));
}
