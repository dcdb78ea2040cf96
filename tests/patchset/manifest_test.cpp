// The manifest: what is written is read back, and a damaged or hostile
// manifest is told from a missing one, never trusted in part.
#include <gtest/gtest.h>

#include "framework/cfile.h"
#include "patchset/manifest.h"
#include "tests/support/scratch.h"

namespace {

// Checks the manifest's text form and the digests that go with it. Sample is written and read
// back, through a file and as a string, while tables of short texts pin down which lines are
// refused and with which status. Line supplies the format line those texts need, so that a case is
// judged by its own line. The remaining tests cover the digest of a single file, the identity of a
// patch folder, and lines of unknown kinds surviving a round trip.
PatchManifest Sample() {
    PatchManifest m;
    Sha256::Digest a{}, b{};
    a.fill(0x11);
    b.fill(0xEE);
    // 4567890123 is more than 32 bits can hold (4294967295), so a size cut short on the way would
    // show.
    m.archives.push_back({"00audio.rcf", {123, a}, {4567890123ULL, b}});
    // A size of 0 is valid, as for an empty file.
    m.archives.push_back({"art.rcf", {0, b}, {1, a}});
    m.files.push_back({"00audio.patch", {77, a}});
    m.files.push_back({"art/0001ABCD.compress", {5, b}});
    return m;
}

// Without "format 1" in front, every text would be refused for the missing format line and the
// case would prove nothing.
std::string Line(const char* kind, const char* rest) { return std::string("format 1\n") + kind + " " + rest + "\n"; }

}  // namespace

TEST(ManifestTest, WrittenManifestReadsBack) {
    ScratchFolder dir;
    MakeFolder(L"patch");
    WriteManifest(kManifestPath, Sample());
    PatchManifest read;
    ASSERT_EQ(ReadManifest(kManifestPath, read), ManifestStatus::ok);
    ASSERT_EQ(read.archives.size(), 2u);
    EXPECT_EQ(read.archives[0].name, "00audio.rcf");
    EXPECT_EQ(read.archives[0].original, Sample().archives[0].original);
    EXPECT_EQ(read.archives[0].result, Sample().archives[0].result);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "art/0001ABCD.compress");
    EXPECT_EQ(read.files[1].digest, Sample().files[1].digest);
    ASSERT_NE(read.FindArchive("art.rcf"), nullptr);
    // An archive without a patchset line gives an empty string, not an error.
    EXPECT_EQ(read.PatchSetOf("art.rcf"), "");
    PatchManifest made = Sample();
    made.patchSets["art.rcf"] = std::string(64, 'c');
    ASSERT_EQ(ParseManifest(FormatManifest(made), read), ManifestStatus::ok);
    EXPECT_EQ(read.PatchSetOf("art.rcf"), std::string(64, 'c'));
    EXPECT_EQ(read.PatchSetOf("00audio.rcf"), "");
    EXPECT_EQ(read.FindArchive("movies.rcf"), nullptr);

    // Windows line ends and comments are fine; unknown kinds are skipped.
    std::string text = FormatManifest(Sample());
    std::string crlf;
    // Turns each "\n" into "\r\n", so the same manifest is read with the other line ending.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The comment stands before the format line: comments do not count when the parser looks for
    // "format" first.
    EXPECT_EQ(ParseManifest("# note\n" + crlf + "signature xyz\n", read), ManifestStatus::ok);
    EXPECT_EQ(read.files.size(), 2u);
}

TEST(ManifestTest, MissingDamagedAndLaterFormats) {
    ScratchFolder dir;
    PatchManifest m;
    // The scratch folder is empty, so there is no file to read; that is told apart from a file
    // that is there but damaged.
    EXPECT_EQ(ReadManifest(kManifestPath, m), ManifestStatus::missing);

    const std::string sha(64, 'a');
    // Paths must be relative, with "/" between parts: "..", a leading "/", a backslash, a colon
    // and an empty part are each refused. Fields are separated by exactly one space, so "x  1" is
    // damage. Sizes are plain decimal numbers up to and including 1125899906842624 (2^50); one
    // more is refused, as is a number too large for 64 bits. A later format number is reported as
    // unsupported, not as damage.
    const struct {
        std::string text;
        ManifestStatus status;
    } cases[] = {
        {"", ManifestStatus::damaged},
        {"archive art.rcf 1 " + sha + " 1 " + sha + "\n", ManifestStatus::damaged},  // no format line first
        {"format 2\n", ManifestStatus::unsupported},
        {"format 1\nformat 1\n", ManifestStatus::damaged},
        {Line("file", ("../outside 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("/etc/passwd 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("art\\x 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("C:x 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("art//x 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("x -1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("x 99999999999999999999 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", "x 1 abc"), ManifestStatus::damaged},
        {Line("file", ("x  1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("archive", ("art.rcf 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("archive", ("a/b.rcf 1 " + sha + " 1 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("x 1 " + sha).c_str()), ManifestStatus::ok},
        // Sizes no file has, so that no sum of them wraps: past 1 PiB is damage.
        {Line("file", ("x 1125899906842624 " + sha).c_str()), ManifestStatus::ok},
        {Line("file", ("x 1125899906842625 " + sha).c_str()), ManifestStatus::damaged},
        {Line("file", ("x 18446744073709551615 " + sha).c_str()), ManifestStatus::damaged},
        {Line("archive", ("art.rcf 1 " + sha + " 18446744073709551615 " + sha).c_str()), ManifestStatus::damaged},
        // Which patch set made an archive: only for an archive listed before it, once.
        {Line("patchset", ("art.rcf " + sha).c_str()), ManifestStatus::damaged},
        {"format 1\narchive art.rcf 1 " + sha + " 1 " + sha + "\npatchset art.rcf " + sha + "\npatchset art.rcf " + sha + "\n",
         ManifestStatus::damaged},
        {"format 1\narchive art.rcf 1 " + sha + " 1 " + sha + "\npatchset art.rcf xyz\n", ManifestStatus::damaged},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseManifest(c.text, m), c.status) << c.text;

    // A damaged manifest leaves what the caller had.
    m = Sample();
    // The format line is good and the second line fails, so parsing has already begun when the
    // damage is found.
    EXPECT_EQ(ParseManifest("format 1\nfile ../x 1 " + sha + "\n", m), ManifestStatus::damaged);
    // Still the two files of Sample: the result may replace the caller's manifest only once the
    // whole text has been accepted.
    EXPECT_EQ(m.files.size(), 2u);
}

TEST(ManifestTest, DigestFileReportsSizeAndHash) {
    ScratchFolder dir;
    WriteFileBytes(L"abc", Bytes{'a', 'b', 'c'});
    FileDigest d;
    std::uint64_t seen = 0;
    // The callback overwrites seen instead of adding to it, so the last value reported must be the
    // full 3 bytes.
    ASSERT_TRUE(DigestFile(L"abc", d, [&](std::uint64_t n) { seen = n; }));
    EXPECT_EQ(d.size, 3u);
    EXPECT_EQ(seen, 3u);
    // The published SHA-256 example for "abc", written out so that the check does not depend on
    // the code under test.
    EXPECT_EQ(Sha256::Hex(d.sha), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A file that cannot be opened gives false, not an exception.
    EXPECT_FALSE(DigestFile(L"missing", d));
}

TEST(ManifestTest, APatchSetsIdentityFollowsEveryFile) {
    ScratchFolder dir;
    MakeFolder(L"patch\\art");
    WriteFileBytes(L"patch\\00audio.patch", Pattern(100, 1));
    // Lies in a subfolder, so the identity has to go down into folders.
    WriteFileBytes(L"patch\\art\\0000ABCD", Pattern(50, 2));
    std::string first, second, third;
    ASSERT_TRUE(PatchSetIdentity(L"patch", first));
    EXPECT_EQ(first.size(), 64u);
    ASSERT_TRUE(PatchSetIdentity(L"patch", second));
    EXPECT_EQ(first, second) << "the same files, the same identity";
    // Same path and same 50 bytes of length, only other content: names and sizes alone would not
    // notice the change.
    WriteFileBytes(L"patch\\art\\0000ABCD", Pattern(50, 3));
    ASSERT_TRUE(PatchSetIdentity(L"patch", second));
    EXPECT_NE(first, second) << "a file of the patch set changed";
    // With a manifest: the manifest's own digest.
    WriteManifest(kManifestPath, Sample());
    // The sample manifest does not describe the files lying here (it gives 00audio.patch 77 bytes,
    // the file has 100), yet an identity is returned: it comes from the manifest and the files are
    // not compared with it.
    ASSERT_TRUE(PatchSetIdentity(L"patch", third));
    FileDigest d;
    ASSERT_TRUE(DigestFile(kManifestPath, d));
    EXPECT_EQ(third, Sha256::Hex(d.sha));
}

TEST(ManifestTest, LinesOfOtherKindsAreWrittenBackAsTheyWere) {
    // Found by manifest-fuzz: a line with a space in front was written
    // without it, and " file x ..." became a file line (a damaged manifest).
    const std::string sha(64, 'a');
    // Four lines that must be kept exactly: one with a leading space, one with double spaces, one
    // of spaces alone and one ending in two carriage returns. If reading dropped just one "\r",
    // the line would be written back still ending in "\r\n" and lose the other on the next read,
    // so the two lists would differ.
    const std::string text = "format 1\n file x 1 " + sha + "\nbuild  two  spaces\n   \nbuildfile a b c\r\r\n";
    PatchManifest m;
    ASSERT_EQ(ParseManifest(text, m), ManifestStatus::ok);
    // The leading space makes " file" an unknown kind, so it is not taken as a file line.
    EXPECT_TRUE(m.files.empty());
    ASSERT_EQ(m.otherLines.size(), 4u);
    PatchManifest again;
    // The second parse is the real check: a space lost in writing shows up only when the text is
    // read again.
    ASSERT_EQ(ParseManifest(FormatManifest(m), again), ManifestStatus::ok);
    EXPECT_TRUE(again.files.empty());
    EXPECT_EQ(again.otherLines, m.otherLines);
}
