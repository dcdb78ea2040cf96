// make-patch on small made-up games: which form each changed entry gets, the
// refusals with their messages (and OUT never left half made), and a round
// trip on the generated demo through the installer's own worker.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/process.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "text/messages.h"
#include "make-patch/failure.h"
#include "make-patch/make_patch.h"
#include "make-patch/staging.h"
#include "patchset/manifest.h"
#include "tests/support/archive_builder.h"
#include "tests/install/recording_view.h"
#include "tests/support/demo.h"

namespace {

// Game::Write walks this order and takes the next element of Game::other for each name except
// art.rcf, so reordering or adding a name here means changing the indices used with that array
// too.
const wchar_t* const kArchives[] = {L"00woi.rcf", L"01woi.rcf", L"02woi.rcf", L"03woi.rcf",
                                    L"00audio.rcf", L"01audio.rcf", L"art.rcf", L"movies.rcf"};

// The 300-byte unit is repeated past the size asked for and then cut: 20000 bytes come from 67
// copies, 20100 bytes, less the last 100. The repetition gives both zlib and xdelta3 matches to
// find.
Bytes Text(std::size_t size, std::uint32_t seed) {  // compressible: a short pattern repeated
    const Bytes unit = Pattern(300, seed);
    Bytes b;
    while (b.size() < size) b.insert(b.end(), unit.begin(), unit.end());
    b.resize(size);
    return b;
}

// Builds a stored compressed entry: a 16-byte header followed by a zlib stream. Only the first 16
// bytes of head16 are read, so a whole stored entry can be passed to keep its header.
Bytes Packed(const Bytes& head16, const Bytes& content) {
    Bytes stored(head16.begin(), head16.begin() + 16);
    // The content length at offset 8 is always rewritten, so of the header passed in only the
    // other twelve bytes survive.
    PutU32(stored, 8, static_cast<std::uint32_t>(content.size()));
    // compressBound gives the worst case for the buffer. compress2 then sets size to the bytes it
    // really wrote, and only those are appended.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    Bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, content.data(), static_cast<uLong>(content.size()), 6), Z_OK);
    stored.insert(stored.end(), z.begin(), z.begin() + static_cast<std::ptrdiff_t>(size));
    return stored;
}

// The inverse of Packed. It takes the content length from offset 8 of the header and inflates what
// follows byte 16, so stored must hold at least the 16-byte header.
Bytes Unpacked(const Bytes& stored) {
    Bytes content(GetU32(stored, 8));
    uLongf size = static_cast<uLongf>(content.size());
    EXPECT_EQ(uncompress(content.data(), &size, stored.data() + 16, static_cast<uLong>(stored.size() - 16)), Z_OK);
    return content;
}

// A small game: every archive present, "art.rcf" with plain and compressed
// entries and two records that share an id.
struct Game {
    TestArchive art;
    // Index 0 to 3 are the woi archives, 4 and 5 the audio ones, 6 is movies.rcf.
    Bytes other[7];  // the seven other archives, in kArchives order without art

    // The seeds are fixed, so every call gives the same game. The tests rely on this when they
    // build a game again to get the expected bytes instead of keeping the first one.
    static Game Original() {
        Game g;
        const Bytes headA = Pattern(16, 7), headB = Pattern(16, 8);
        // Tests reach these entries by position: 0 is id 0x10, 1 is 0x20, 3 is 0x30 and 4 is 0x40.
        // The two 0x60 records, at 2 and 6, must hold equal data, as make-patch refuses records of
        // one id that differ.
        g.art.entries = {{0x10, Pattern(300, 1)},          {0x20, Packed(headA, Text(20000, 2))},
                         {0x60, Pattern(40, 6)},           {0x30, Packed(headB, Text(5000, 3))},
                         {0x40, Bytes{1, 2, 3, 4, 5}},     {0x50, Pattern(900, 5)},
                         {0x60, Pattern(40, 6)}};
        // A permutation of the entry positions that puts the data in another order than the
        // directory. Anything that adds or removes an entry has to clear or replace it.
        g.art.dataOrder = {3, 0, 6, 1, 5, 2, 4};
        g.art.tail = Pattern(100, 9);
        // An archive of zero bytes, so the empty file is covered as well.
        g.other[0] = {};
        for (int i = 1; i < 4; ++i) g.other[i] = Pattern(200, static_cast<std::uint32_t>(20 + i));
        for (int i = 4; i < 7; ++i) g.other[i] = Text(100000, static_cast<std::uint32_t>(30 + i));
        return g;
    }
    // What the translators changed: one entry of each form.
    static Game Translated() {
        // Starting from the original leaves whatever is not touched below identical: ids 0x50 and
        // 0x60, the woi archives and the art tail.
        Game g = Original();
        auto& e = g.art.entries;
        e[0].data = Pattern(420, 11);                            // plain entry: a plain file
        Bytes content = Unpacked(e[1].data);                     // compressed, header kept: a delta patch
        // Twenty bytes change and the length stays the same, so the repacked entry has exactly the
        // old header, which is what allows a delta patch.
        for (std::size_t i = 100; i < 120; ++i) content[i] ^= 0x55;
        e[1].data = Packed(e[1].data, content);
        Bytes head = e[3].data;                                  // compressed, header bytes changed: plain
        // Byte 2 lies outside the length field at 8 to 11, so Packed does not overwrite the
        // change.
        head[2] ^= 1;
        e[3].data = Packed(head, Text(5100, 13));
        e[4].data = Bytes{9, 9, 9, 9, 9, 9};                     // tiny: plain (a patch would be larger)
        // One byte changes in each large archive: offset 504 in 00audio.rcf, 505 in 01audio.rcf
        // and 506 in movies.rcf.
        for (int i = 4; i < 7; ++i) g.other[i][500 + static_cast<std::size_t>(i)] ^= 0x20;
        return g;
    }
    void Write(const CString& folder) const {
        MakeFolder(folder);
        // Advances only when an archive other than art.rcf is written, since the conditional below
        // evaluates just one of its branches. That keeps k in step with other when art.rcf is
        // skipped.
        int k = 0;
        for (const wchar_t* name : kArchives)
            WriteFileBytes(folder + L"\\" + name, CString(name) == L"art.rcf" ? art.Build() : other[k++]);
    }
};

// The message is filled only from a Failure; warnings and the summary of a completed run are found
// in printed.
struct Outcome {
    int exit = 0;  // 0 when MakePatch returned
    CString message;
    std::string printed;
};

// Runs make-patch in this process with its console sent to a temporary file. Only mp::Failure
// becomes an exit code; another exception goes on to gtest and fails the test.
Outcome RunMakePatch(const mp::Options& options) {
    Outcome o;
    std::FILE* out = std::tmpfile();
    {
        // The inner block ends the console's life before the file is read back and closed.
        mp::Console console(out, false);
        try {
            mp::MakePatch(options, console);
        } catch (const mp::Failure& f) {
            o.exit = f.exit;
            o.message = f.message;
        }
    }
    // A stream opened for update needs a repositioning between writing and reading, and the text
    // has to be read from its start.
    std::rewind(out);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) o.printed.append(buffer, n);
    std::fclose(out);
    return o;
}

mp::Options Make(const CString& original, const CString& translated, const CString& out) {
    mp::Options o;
    o.original = original;
    o.translated = translated;
    o.out = out;
    return o;
}

// Files and folders are both listed, in the order ListFolder gives. The tests compare that order
// as it is.
std::vector<CString> Names(const CString& folder) {
    std::vector<FolderItem> items;
    ListFolder(folder, items);
    std::vector<CString> names;
    for (const auto& i : items) names.push_back(i.name);
    return names;
}

// The installer's worker with `dist` as the current folder, on `game`.
unsigned Install(const CString& dist, const CString& game, RecordingView& view) {
    // The current folder belongs to the whole process, not to a thread. It is therefore changed
    // before the worker starts and put back only after Wait has returned.
    const CString back = FromNativePath(std::filesystem::current_path());
    std::filesystem::current_path(NativePath(dist));
    CWinThread worker(InstallThreadProc, &view);
    // The worker's exit code: the tests expect 1 after a complete installation and 0xFFFFFFFF
    // after a refused one.
    const unsigned result = worker.Wait();
    std::filesystem::current_path(NativePath(back));
    (void)game;
    return result;
}

// Installed and expected "art.rcf" hold the same entries: same ids in the
// same order, stored bytes equal, or for entries the installer packs itself
// the same 16-byte header (length included) and the same content.
void ExpectSameArtEntries(const CString& installed, const CString& expected) {
    const Bytes a = ReadFileBytes(installed), b = ReadFileBytes(expected);
    // Entries are found through each archive's own records, so the two files may place their data
    // differently and still pass.
    const auto ra = ReadRecords(a), rb = ReadRecords(b);
    ASSERT_EQ(ra.size(), rb.size());
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 56, b.begin())) << "header bytes";
    for (std::size_t i = 0; i < ra.size(); ++i) {
        ASSERT_EQ(ra[i].id, rb[i].id) << i;
        const Bytes x = EntryData(a, ra[i]), y = EntryData(b, rb[i]);
        // Identical stored bytes settle the matter, also for entries shorter than a header such as
        // the six bytes of id 0x40. Only those that differ are taken as packed, because two zlib
        // runs may give different streams for the same content.
        if (x == y) continue;
        ASSERT_GE(x.size(), 16u) << std::hex << ra[i].id;
        ASSERT_GE(y.size(), 16u) << std::hex << ra[i].id;
        EXPECT_TRUE(std::equal(x.begin(), x.begin() + 16, y.begin())) << std::hex << ra[i].id;
        EXPECT_EQ(Unpacked(x), Unpacked(y)) << std::hex << ra[i].id;
    }
}

}  // namespace

// One run over the made-up pair is checked in three steps: the names and forms of the files
// written, the manifest against digests of the games, and the result of a real installation.
TEST(MakePatchTest, EachChangedEntryGetsTheSmallerCorrectForm) {
    ScratchFolder dir;
    Game::Original().Write(L"orig");
    Game::Translated().Write(L"tran");
    const Outcome o = RunMakePatch(Make(L"orig", L"tran", L"out"));
    ASSERT_EQ(o.exit, 0) << ToUtf8(o.message);

    EXPECT_EQ(Names(L"out"), (std::vector<CString>{L"patch"}));
    // The woi archives are the same in both games and yet appear, under their bare names. The
    // three large archives that changed appear as .patch files.
    EXPECT_EQ(Names(L"out\\patch"), (std::vector<CString>{L"00audio.patch", L"00woi", L"01audio.patch", L"01woi", L"02woi",
                                                         L"03woi", L"art", L"manifest.txt", L"movies.patch"}));
    // Ids 0x50 and 0x60 did not change and get no file. Of the two changed compressed entries only
    // 0x20 kept its header, so only it is a .compress delta; 0x30 is stored plain.
    EXPECT_EQ(Names(L"out\\patch\\art"),
              (std::vector<CString>{L"00000010", L"00000020.compress", L"00000030", L"00000040"}));
    EXPECT_EQ(ReadFileBytes(L"out\\patch\\art\\00000010"), Game::Translated().art.entries[0].data);
    EXPECT_FALSE(PathExists(L"out.partial"));

    // The manifest: every archive the run rewrites, every file of the set.
    PatchManifest m;
    ASSERT_EQ(ReadManifest(L"out\\patch\\manifest.txt", m), ManifestStatus::ok);
    // The three archives with a .patch file and art.rcf. The unchanged woi archives are not
    // counted.
    ASSERT_EQ(m.archives.size(), 4u);
    FileDigest d;
    ASSERT_TRUE(DigestFile(L"orig\\movies.rcf", d));
    EXPECT_EQ(m.FindArchive("movies.rcf")->original, d);
    ASSERT_TRUE(DigestFile(L"tran\\movies.rcf", d));
    EXPECT_EQ(m.FindArchive("movies.rcf")->result, d);
    EXPECT_EQ(m.files.size(), 7u);

    // Installed, it gives the translated game, and the art result the manifest names.
    CopyTree(L"orig", L"game");
    // The game folder is given as an absolute path because Install makes the patch folder current
    // while the worker runs.
    RecordingView view(dir.Path() + L"\\game");
    ASSERT_EQ(Install(L"out", L"game", view), 1u) << (view.messages.empty() ? "" : ToUtf8(view.messages[0].text));
    for (const wchar_t* name : kArchives) {
        if (CString(name) == L"art.rcf") continue;
        EXPECT_EQ(ReadFileBytes(CString(L"game\\") + name), ReadFileBytes(CString(L"tran\\") + name)) << ToUtf8(name);
    }
    // The installed art.rcf may be laid out and packed differently from the translated one, so it
    // is compared entry by entry here.
    ExpectSameArtEntries(L"game\\art.rcf", L"tran\\art.rcf");
    ASSERT_TRUE(DigestFile(L"game\\art.rcf", d));
    // The manifest's result is the digest of the file the installer builds, so here the match must
    // be exact to the byte, even where that file differs from the translated art.rcf.
    EXPECT_EQ(m.FindArchive("art.rcf")->result, d);
}

// The content of the entry of `id` of a game's art archive (a compressed one).
Bytes EntryContent(const Game& game, std::uint32_t id) {
    // Searched from the back, so the last record counts when an id occurs twice. The demo test
    // below picks records by the same rule.
    for (auto it = game.art.entries.rbegin(); it != game.art.entries.rend(); ++it)
        if (it->id == id) return Unpacked(it->data);
    return {};
}

// `xdelta3 -d`, the encoder's own decoder: the patch applied to `source` gives `expected`.
void ExpectXdelta3Decodes(const Bytes& source, const CString& patch, const Bytes& expected, const char* what) {
    WriteFileBytes(L"x3.source", source);
    // xdelta3 refuses to overwrite an existing output unless forced, and a result left from an
    // earlier call must not pass for this one.
    DeleteFileQuietly(L"x3.out");
    const ProcessOutcome run = RunProgram(L"xdelta3", {L"-d", L"-s", L"x3.source", FromUtf8(NativePath(patch).string()), L"x3.out"});
    EXPECT_EQ(run.status, ProcessOutcome::exited) << what;
    EXPECT_EQ(run.exitCode, 0) << what;
    EXPECT_TRUE(ReadFileBytes(L"x3.out") == expected) << what;
}

// Every delta patch, archive or entry: no larger than the one xdelta3's
// defaults give (which --fast writes, byte for byte as xdelta3 alone), read
// by xdelta3 -d, and the summary sets the two sizes side by side.
TEST(MakePatchTest, EachDeltaPatchIsTheSmallestEncodingAndXdelta3DecodesIt) {
    ScratchFolder dir;
    const Game original = Game::Original(), translated = Game::Translated();
    original.Write(L"orig");
    translated.Write(L"tran");
    // With fast set only the default encoding is tried. The normal run tries the defaults as well
    // as stronger sets, which is why its patches can be equal in size but never larger.
    mp::Options fast = Make(L"orig", L"tran", L"fast");
    fast.fast = true;
    const Outcome f = RunMakePatch(fast);
    ASSERT_EQ(f.exit, 0) << ToUtf8(f.message);
    const Outcome o = RunMakePatch(Make(L"orig", L"tran", L"out"));
    ASSERT_EQ(o.exit, 0) << ToUtf8(o.message);

    const wchar_t* const deltas[] = {L"00audio", L"01audio", L"movies"};
    for (const wchar_t* name : deltas) {
        const CString archive = CString(name) + L".rcf", patch = CString(name) + L".patch";
        // The same name serves all three archives, so the previous patch has to go before xdelta3
        // writes the next.
        DeleteFileQuietly(L"x3.patch");
        ASSERT_EQ(RunProgram(L"xdelta3", {L"-e", L"-D", L"-s", L"orig/" + archive, L"tran/" + archive, L"x3.patch"}).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(L"fast\\patch\\" + patch), ReadFileBytes(L"x3.patch")) << "--fast: " << ToUtf8(patch);
        const Bytes made = ReadFileBytes(L"out\\patch\\" + patch);
        EXPECT_LE(made.size(), ReadFileBytes(L"fast\\patch\\" + patch).size()) << ToUtf8(patch);
        ExpectXdelta3Decodes(ReadFileBytes(L"orig\\" + archive), L"out\\patch\\" + patch, ReadFileBytes(L"tran\\" + archive),
                             ToUtf8(patch).c_str());
    }
    const CString entry = L"out\\patch\\art\\00000020.compress";
    ASSERT_TRUE(PathExists(entry));
    // Strictly smaller, unlike the archives above: this fails if the stronger encodings stop
    // winning on text, while the check for no larger would still hold.
    EXPECT_LT(ReadFileBytes(entry).size(), ReadFileBytes(L"fast\\patch\\art\\00000020.compress").size())
        << "text content: the re-encoded sections are smaller";
    // An entry's delta is made between the unpacked contents, not the stored zlib streams, so both
    // sides are unpacked first.
    ExpectXdelta3Decodes(EntryContent(original, 0x20), entry, EntryContent(translated, 0x20), "entry 00000020");

    EXPECT_NE(o.printed.find("默认编码"), std::string::npos) << o.printed;
    EXPECT_NE(f.printed.find("编码 默认）"), std::string::npos) << f.printed;
}

// An encoding that does not decode to the translated bytes is passed over
// for the next smallest that does, and one xdelta3 fails on is left out,
// each with a warning; the run completes.
TEST(MakePatchTest, AnEncodingThatFailsOrDoesNotCheckIsPassedOverWithAWarning) {
    const struct {
        const char* what;
        // A shell fragment placed after the && in the script below. One replaces the file to
        // encode by /dev/null, the other ends the script with code 1.
        const char* onStrongRuns;  // what the fake xdelta3 does when given -9
        std::vector<const char*> says;
    } cases[] = {
        {"-9 encodes an empty file: tiny patches that decode to nothing", "args[$#-2]=/dev/null",
         {"movies.patch 从原版解码得到的文件与译本不同（编码 -9 -N", "条目 00000020 按安装程序的方式重建后与译本不同（编码 -9 -N"}},
        {"-9 fails", "exit 1", {"警告：编码 -9 -N -B 524288：xdelta3 为 movies.rcf 生成补丁失败（退出码 1）。这种编码已略过。",
          "警告：编码 -9 -N -B 524288：xdelta3 为 art.rcf 的条目 00000020 生成补丁失败"}},
    };
    for (const auto& c : cases) {
        ScratchFolder dir;
        Game::Original().Write(L"orig");
        Game::Translated().Write(L"tran");
        // The script hands its arguments on to the real xdelta3 unless one of them is -9. The last
        // two are the target and the patch, so with seven arguments args[$#-2] is args[5], the
        // target. It needs bash because it uses an array.
        const std::string script = std::string("#!/bin/bash\nargs=(\"$@\")\nfor a in \"$@\"; do [ \"$a\" = -9 ] && ") +
                                   c.onStrongRuns + "; done\nexec xdelta3 \"${args[@]}\"\n";
        WriteFileBytes(L"fake-xdelta3", Bytes(script.begin(), script.end()));
        std::filesystem::permissions("fake-xdelta3", std::filesystem::perms::owner_all);
        mp::Options options = Make(L"orig", L"tran", L"out");
        options.xdelta3 = FromNativePath(std::filesystem::absolute("fake-xdelta3"));
        const Outcome o = RunMakePatch(options);
        // The default encoding does not use -9 and so still works, which is enough for the run to
        // succeed.
        ASSERT_EQ(o.exit, 0) << c.what << ": " << ToUtf8(o.message);
        for (const char* named : c.says) EXPECT_NE(o.printed.find(named), std::string::npos) << c.what << ": " << named << "\n" << o.printed;
        // Decoded with the real xdelta3, not the fake one, to show that the patch kept in the end
        // is a working one.
        ExpectXdelta3Decodes(ReadFileBytes(L"orig\\movies.rcf"), L"out\\patch\\movies.patch", ReadFileBytes(L"tran\\movies.rcf"),
                             c.what);
        ExpectXdelta3Decodes(EntryContent(Game::Original(), 0x20), L"out\\patch\\art\\00000020.compress",
                             EntryContent(Game::Translated(), 0x20), c.what);
    }
}

TEST(MakePatchTest, RefusalsNameTheCauseAndLeaveNoOutput) {
    struct Case {
        const char* what;
        // Changes the games in memory, before they are written. Cases that change the number of
        // entries also clear dataOrder, whose seven positions would no longer fit.
        std::function<void(Game& original, Game& translated)> games;
        // Runs after both games are on disk and the options are made, so it can remove or damage
        // files, prepare folders or change an option.
        std::function<void(mp::Options&)> arrange;
        mp::Exit exit;
        // Each of these has to occur somewhere in the message; the rest of the wording is free.
        std::vector<const wchar_t*> says;
    };
    auto none = [](Game&, Game&) {};
    auto noArrange = [](mp::Options&) {};
    const Case cases[] = {
        {"translated archive missing", none, [](mp::Options&) { CFile::Remove(L"tran\\movies.rcf"); }, mp::kExitRefused,
         {L"译本游戏文件夹", L"movies.rcf"}},
        {"original archive missing", none, [](mp::Options&) { CFile::Remove(L"orig\\00woi.rcf"); }, mp::kExitRefused,
         {L"原版游戏文件夹", L"00woi.rcf"}},
        {"an entry added", [](Game&, Game& t) { t.art.entries.push_back({0xABC, Bytes{1}}); t.art.dataOrder.clear(); }, noArrange, mp::kExitRefused,
         {L"有 8 个条目，原版有 7 个", L"新增的条目 id：00000ABC"}},
        {"an entry removed", [](Game&, Game& t) { t.art.entries.erase(t.art.entries.begin() + 4); t.art.dataOrder.clear(); },
         noArrange, mp::kExitRefused, {L"缺少的条目 id：00000040"}},
        {"an id replaced", [](Game&, Game& t) { t.art.entries[4].id = 0x41; }, noArrange, mp::kExitRefused,
         {L"新增的条目 id：00000041", L"缺少的条目 id：00000040"}},
        {"entries reordered", [](Game&, Game& t) { std::swap(t.art.entries[0], t.art.entries[1]); }, noArrange,
         mp::kExitRefused, {L"顺序", L"第 1 个：00000010 / 00000020", L"第 2 个：00000020 / 00000010"}},
        {"records of one id that differ", [](Game&, Game& t) { t.art.entries[2].data = Pattern(40, 99); }, noArrange,
         mp::kExitRefused, {L"00000060", L"内容不同"}},
        {"damaged directory", none,
         [](mp::Options&) {
             Bytes art = ReadFileBytes(L"tran\\art.rcf");
             // Offset 56 is the first byte after the 56-byte header. The number written there is
             // far larger than this archive's size of a few thousand bytes.
             PutU32(art, 56, 1000000);
             WriteFileBytes(L"tran\\art.rcf", art);
         },
         mp::kExitRefused, {L"译本游戏文件夹中的 art.rcf 已损坏"}},
        {"encoder missing", none, [](mp::Options& o) { o.xdelta3 = L"/nonexistent/xdelta3"; }, mp::kExitEncoder,
         {L"找不到 xdelta3"}},
        {"encoder that fails", none, [](mp::Options& o) { o.xdelta3 = L"/bin/false"; }, mp::kExitEncoder,
         {L"xdelta3 为", L"生成补丁失败（退出码 1）"}},
        {"encoder that writes a broken patch", none,
         [](mp::Options& o) {
             // The loop leaves the last argument in $last, and the script writes two bytes there
             // and ends with code 0. The encoder thus seems to succeed, and only decoding shows
             // the damage, hence kExitVerify and not kExitEncoder. Every encoding is broken, so
             // there is none to fall back on.
             const std::string script = "#!/bin/sh\nfor a; do last=\"$a\"; done\necho x > \"$last\"\n";  // the patch is the last argument
             WriteFileBytes(L"fake-xdelta3", Bytes(script.begin(), script.end()));
             std::filesystem::permissions("fake-xdelta3", std::filesystem::perms::owner_all);
             o.xdelta3 = FromNativePath(std::filesystem::absolute("fake-xdelta3"));
         },
         mp::kExitVerify, {L"校验失败"}},
        {"OUT not empty", none, [](mp::Options&) { MakeFolder(L"out"); WriteFileBytes(L"out\\mine.txt", Bytes{1}); },
         mp::kExitRefused, {L"不是空的"}},
        {"someone else's OUT.partial", none, [](mp::Options&) { MakeFolder(L"out.partial"); WriteFileBytes(L"out.partial\\mine.txt", Bytes{1}); },
         mp::kExitRefused, {L"out.partial", L"不是 make-patch 留下的"}},
        {"installer folder without Setup.exe", none, [](mp::Options& o) { MakeFolder(L"inst"); o.installer = L"inst"; },
         mp::kExitRefused, {L"Setup.exe"}},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        // Built anew for each case, so that one case's changes do not reach the next.
        Game original = Game::Original(), translated = Game::Translated();
        c.games(original, translated);
        original.Write(L"orig");
        translated.Write(L"tran");
        mp::Options options = Make(L"orig", L"tran", L"out");
        c.arrange(options);
        // Noted after arrange and before the run, to tell a folder the case put there from one
        // make-patch created.
        const bool hadOut = PathExists(L"out"), hadPartial = PathExists(L"out.partial");
        const Outcome o = RunMakePatch(options);
        EXPECT_EQ(o.exit, c.exit) << c.what << ": " << ToUtf8(o.message);
        for (const wchar_t* s : c.says) EXPECT_NE(o.message.str().find(s), std::wstring::npos) << c.what << ": " << ToUtf8(o.message);
        // A folder that was there before must keep its single file and gain nothing; otherwise no
        // folder may be left behind.
        if (hadOut)
            EXPECT_EQ(Names(L"out"), (std::vector<CString>{L"mine.txt"})) << c.what;
        else
            EXPECT_FALSE(PathExists(L"out")) << c.what;
        if (hadPartial)
            EXPECT_EQ(Names(L"out.partial"), (std::vector<CString>{L"mine.txt"})) << c.what;
        else
            EXPECT_FALSE(PathExists(L"out.partial")) << c.what << ": a half-made patch was left";
    }
}

TEST(MakePatchTest, AwkwardPathsAChangedAuxiliaryArchiveAndALeftOverStagingFolder) {
    ScratchFolder dir;
    // Spaces, quotes, a leading dash and Chinese characters are only ever paths.
    const CString orig = L"-原版 \"game\" $(x)", tran = L"译本 'game' ;x", out = L"发布 out";
    Game::Original().Write(orig);
    Game translated = Game::Translated();
    // A changed woi archive leads to a warning and not to a refusal, so the run still ends with 0.
    translated.other[2][0] ^= 1;  // 02woi.rcf
    translated.Write(tran);
    MakeFolder(out + L".partial");  // left by an interrupted run
    // The marker is what tells make-patch that the folder is its own and may be cleared. Without
    // it the run is refused, as in the OUT.partial case above.
    WriteFileBytes(out + L".partial\\" + mp::Staging::kMarkerName, Bytes{});
    WriteFileBytes(out + L".partial\\stale", Bytes{1});

    const Outcome o = RunMakePatch(Make(orig, tran, out));
    ASSERT_EQ(o.exit, 0) << ToUtf8(o.message);
    EXPECT_NE(o.printed.find("警告：译本的 02woi.rcf 与原版不同"), std::string::npos) << o.printed;
    EXPECT_FALSE(PathExists(out + L".partial"));
    // Neither the old content of the staging folder nor its marker may reach the finished output.
    EXPECT_FALSE(PathExists(out + L"\\stale"));
    EXPECT_FALSE(PathExists(out + L"\\" + mp::Staging::kMarkerName));
    EXPECT_TRUE(PathExists(out + L"\\patch\\art\\00000020.compress"));
}

TEST(MakePatchTest, DemoRoundTripThroughTheInstaller) {
    const CString demo = DemoFolder();
    if (demo.IsEmpty()) GTEST_SKIP() << "DEMO_DIR is not set (the demo fixture generates it)";
    ScratchFolder dir;
    mp::Options options = Make(demo + L"\\game", demo + L"\\expected", L"dist");
    // Asks make-patch for its own installation check as well; the installation further down
    // repeats the proof independently.
    options.verifyInstall = true;
    const Outcome o = RunMakePatch(options);
    ASSERT_EQ(o.exit, 0) << ToUtf8(o.message) << o.printed;
    EXPECT_NE(o.printed.find("--verify-install"), std::string::npos);

    // xdelta3's own decoder reads every delta patch too: the archives' and each entry's.
    for (const wchar_t* name : {L"00audio", L"01audio", L"movies"})
        ExpectXdelta3Decodes(ReadFileBytes(demo + L"\\game\\" + name + L".rcf"), CString(L"dist\\patch\\") + name + L".patch",
                             ReadFileBytes(demo + L"\\expected\\" + name + L".rcf"), ToUtf8(name).c_str());
    const Bytes gameArt = ReadFileBytes(demo + L"\\game\\art.rcf"), expectedArt = ReadFileBytes(demo + L"\\expected\\art.rcf");
    const auto content = [](const Bytes& art, std::uint32_t id) {
        Bytes found;
        for (const Record& r : ReadRecords(art))
            if (r.id == id) found = Unpacked(EntryData(art, r));  // the last record of an id counts
        return found;
    };
    // Counts the entry patches checked, so that the test cannot pass on a demo that produces none.
    int entries = 0;
    for (const CString& file : Names(L"dist\\patch\\art")) {
        const std::string name = ToUtf8(file);
        // Eight hex digits and the nine characters of .compress make 17. Plain entry files have no
        // suffix and are skipped.
        if (name.size() != 17 || name.compare(8, 9, ".compress") != 0) continue;
        // The digits are hexadecimal: 00000020 gives id 0x20.
        const auto id = static_cast<std::uint32_t>(std::stoul(name.substr(0, 8), nullptr, 16));
        ExpectXdelta3Decodes(content(gameArt, id), L"dist\\patch\\art\\" + file, content(expectedArt, id), name.c_str());
        ++entries;
    }
    EXPECT_GT(entries, 0);

    // The installer rewrites its game folder, so it works on a copy and the demo stays as
    // generated.
    CopyTree(demo + L"\\game", L"game");
    RecordingView view(dir.Path() + L"\\game");
    ASSERT_EQ(Install(L"dist", L"game", view), 1u);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, msg::kComplete);
    for (const wchar_t* name : kArchives) {
        if (CString(name) == L"art.rcf") continue;
        EXPECT_EQ(ReadFileBytes(CString(L"game\\") + name), ReadFileBytes(demo + L"\\expected\\" + name)) << ToUtf8(name);
    }
    ExpectSameArtEntries(L"game\\art.rcf", demo + L"\\expected\\art.rcf");
}

TEST(MakePatchTest, TheRunTellsADamagedPatchSetBeforeTouchingTheGame) {
    ScratchFolder dir;
    Game::Original().Write(L"orig");
    Game::Translated().Write(L"tran");
    // The patch set is made once; each case damages its own copy of it.
    ASSERT_EQ(RunMakePatch(Make(L"orig", L"tran", L"made")).exit, 0);
    const struct {
        const char* what;
        // Works on the copy in dist, so it has to run after CopyTree and before Install.
        std::function<void()> damage;
        // A format that takes the file named in the next field. A changed or shortened file is
        // reported as damaged, a missing one as an incomplete set.
        const wchar_t* message;
        const wchar_t* names;
    } cases[] = {
        {"one byte changed", [] { Bytes b = ReadFileBytes(L"dist\\patch\\movies.patch"); b[b.size() / 2] ^= 1; WriteFileBytes(L"dist\\patch\\movies.patch", b); },
         msg::kPatchDamaged, L"patch\\movies.patch"},
        {"truncated", [] { Bytes b = ReadFileBytes(L"dist\\patch\\01audio.patch"); b.resize(b.size() - 3); WriteFileBytes(L"dist\\patch\\01audio.patch", b); },
         msg::kPatchDamaged, L"patch\\01audio.patch"},
        {"an art file missing", [] { CFile::Remove(L"dist\\patch\\art\\00000020.compress"); },
         msg::kPatchSetIncomplete, L"patch\\art\\00000020.compress"},
        {"a damaged manifest", [] { WriteFileBytes(L"dist\\patch\\manifest.txt", Bytes{'x'}); }, msg::kPatchDamaged, L"patch\\manifest.txt"},
    };
    for (const auto& c : cases) {
        // Both folders are rebuilt for every case, so damage from the one before is gone. On the
        // first pass neither exists yet.
        RemoveTree(L"dist");
        RemoveTree(L"game");
        CopyTree(L"made", L"dist");
        CopyTree(L"orig", L"game");
        c.damage();
        RecordingView view(dir.Path() + L"\\game");
        EXPECT_EQ(Install(L"dist", L"game", view), 0xFFFFFFFFu) << c.what;
        // Exactly one message is expected, and the ASSERT also guards the access to the first one
        // below.
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(c.message, c.names)) << c.what;
        std::string diff;
        // The game must equal the original after the failure, which shows that the patch set was
        // checked before anything was written.
        EXPECT_TRUE(SameTree(L"game", L"orig", diff)) << c.what << ": " << diff;
    }
}
