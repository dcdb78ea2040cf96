// Whole installation runs on the generated demo, through the worker with a
// recording view, against the real zlib and decoder libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include "framework/cfile.h"
#include "framework/fs.h"
#include "framework/process.h"
#include "framework/thread.h"
#include "install/archive_state.h"
#include "install/install_thread.h"
#include "text/messages.h"
#include "archive/patch_libraries.h"
#include "tests/install/installation.h"

namespace {

const wchar_t* const kArchives[] = {L"00woi.rcf", L"01woi.rcf", L"02woi.rcf", L"03woi.rcf",
                                    L"00audio.rcf", L"01audio.rcf", L"art.rcf", L"movies.rcf"};

void Flip(const CString& path, std::size_t at) {
    Bytes b = ReadFileBytes(path);
    ASSERT_GT(b.size(), at);
    b[at] ^= 0x5A;
    WriteFileBytes(path, b);
}

// Limits the size of every file this process writes (POSIX), so that a
// write past it fails as on a full disk; 0: no limit. Windows: no effect.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
#ifndef _WIN32
        if (bytes == 0) return;
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
        (void)bytes;
#endif
    }
    ~FileSizeLimit() { Restore(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    void Restore() {
#ifndef _WIN32
        if (m_set) ::setrlimit(RLIMIT_FSIZE, &m_previous);
        m_set = false;
#endif
    }

private:
#ifndef _WIN32
    rlimit m_previous{};
    bool m_set = false;
#endif
};

class RunTest : public DemoTest {
protected:
    void TearDown() override { SetPatchLibraryNamesForTesting(CString(), CString()); }
};

}  // namespace

TEST_F(RunTest, CompleteRunGivesTheExpectedArchives) {
    Installation inst;
    RecordingView view(inst.game);
    ASSERT_EQ(inst.Run(view), 1u);

    ExpectInstalled(inst, "game folder");
    EXPECT_FALSE(PathExists(inst.dir.Path() + L"\\temp")) << "the workspace is removed";
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, msg::kComplete);
    EXPECT_EQ(view.messages[0].caption, msg::kInfoCaption);
    EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconInformation);
    EXPECT_TRUE(view.messages[0].doneWhenShown);
    EXPECT_FALSE(view.messages[0].finishedWhenShown);
    EXPECT_EQ(view.finishedCount, 1);
    // The overall read-out moved forward only and shows the end with the message.
    EXPECT_EQ(view.messages[0].overallWhenShown, L"100%");
    EXPECT_TRUE(std::is_sorted(view.overallBars.begin(), view.overallBars.end()));
    EXPECT_EQ(view.overallBars.back(), 100u);
    // The status line says the run is over before the message does, not
    // the last phase's work.
    EXPECT_EQ(view.messages[0].statusWhenShown, msg::kComplete);

    const std::vector<CString> statuses = {L"正在检查游戏文件", L"正在处理00audio.rcf", L"正在处理01audio.rcf",
                                           L"正在处理movies.rcf", L"正在处理art.rcf",   L"正在处理00woi",
                                           L"正在处理01woi",     L"正在处理02woi",     L"正在处理03woi",
                                           L"正在生成恢复数据",   msg::kComplete};
    EXPECT_EQ(view.statuses, statuses);
    // Each phase's count reached its total before the next phase began.
    for (std::size_t i : {2, 3, 4, 5}) {
        EXPECT_GT(view.countersAtStatus[i].first, 0u) << i;
        EXPECT_EQ(view.countersAtStatus[i].first, view.countersAtStatus[i].second) << i;
    }
    // Each phase's share of the overall read-out, known before the run
    // began: the check (decoding: a small part of the archives), the bytes
    // of the original archive each phase rebuilds, the restore data (half of
    // those again).
    std::uint64_t all = 0;
    std::vector<std::uint64_t> shares = {0};
    for (const CString& name : kAllRewritten) {
        shares.push_back(ReadFileBytes(inst.demo + L"\\game\\" + name).size());
        all += shares.back();
    }
    shares.front() = all / 16;
    shares.push_back(all / 2);
    std::vector<std::uint64_t> planned;
    for (std::uint64_t w : view.progress.phaseWork)
        if (w != 0) planned.push_back(w);
    EXPECT_EQ(planned, shares);
}

TEST_F(RunTest, FailuresLeaveTheGameFolderAsItWas) {
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
        CString message;
    } cases[] = {
        {"wrong game version (the last delta archive)", [](Installation& i) { Flip(i.Game(L"movies.rcf"), 1000); },
         CString::Formatted(msg::kArchiveFailed, L"movies.rcf")},
        {"a changed byte of a patch's uncompressed data (to the decoder, another game version)",
         [](Installation& i) { Flip(i.dir.Path() + L"\\patch\\01audio.patch", 200); },
         CString::Formatted(msg::kArchiveFailed, L"01audio.rcf")},
        {"missing patch", [](Installation&) { CFile::Remove(L"patch\\00audio.patch"); },
         CString::Formatted(msg::kPatchSetIncomplete, L"patch\\00audio.patch")},
        {"delta patch for an entry that does not exist",
         [](Installation&) {
             // A sound patch (the first entry's copy), for no entry.
             std::vector<FolderItem> items;
             ListFolder(L"patch\\art", items);
             for (const FolderItem& item : items)
                 if (item.name.GetLength() == 17 && item.name.Mid(8) == L".compress") {
                     WriteFileBytes(L"patch\\art\\NOENTRY.compress", ReadFileBytes(L"patch\\art\\" + item.name));
                     break;
                 }
         },
         CString::Formatted(msg::kArchiveFailed, L"art.rcf")},
        {"a file of a name the run needs for its own, made by the player",
         [](Installation& i) { WriteFileBytes(i.Game(L"art.rcf.ready"), Pattern(100, 3)); },
         CString(L"")},  // filled in below: names the file
    };
    for (const auto& c : cases) {
        Installation inst;
        c.arrange(inst);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);

        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, before, c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        const CString message =
            c.message.IsEmpty() ? CString::Formatted(msg::kNameTaken, inst.Game(L"art.rcf.ready")) : c.message;
        EXPECT_EQ(view.messages[0].text, message) << c.what;
        EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
        EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconError) << c.what;
        EXPECT_EQ(view.finishedCount, 1) << c.what;
        EXPECT_FALSE(PathExists(L"temp")) << "the workspace is removed: " << c.what;
    }
}

// With the patch set's manifest an installation takes "art.rcf" of the
// original's size by its size and hashes it beside its work: the digest it
// finds decides before anything is committed. The byte changed is in the
// archive's tail, which no entry's rebuild reads. The demo's rebuilt
// "art.rcf" keeps the original's size (its tail takes what the entries
// grow): the manifest gives it another, as for a rebuild that grows, so
// that the size alone tells the original from the result.
TEST_F(RunTest, WithAManifestArtIsTakenByItsSizeAndConfirmedByItsDigest) {
    for (const bool changed : {false, true}) {
        const char* what = changed ? "a byte of the tail changed" : "the original";
        Installation inst;
        WriteArchivesManifest(inst, [](PatchManifest::Archive& a) {
            if (a.name == "art.rcf") a.result.size += 4096;
        });
        if (changed) Flip(inst.Game(L"art.rcf"), ReadFileBytes(inst.Game(L"art.rcf")).size() - 1);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        PatchLibraries libraries;
        LoadPatchLibraries(libraries);
        const GameCheck check = CheckGameFolder(inst.game, libraries, CString(), true);
        FreePatchLibraries(libraries);
        const ArchiveCheck& art = *check.Find(L"art.rcf");
        EXPECT_EQ(art.state, ArchiveState::original) << what;
        EXPECT_FALSE(art.hashed) << what << ": not hashed by the check";
        EXPECT_TRUE(art.confirm.has_value()) << what;

        RecordingView view(inst.game);
        const unsigned result = inst.Run(view);
        ASSERT_EQ(view.messages.size(), 1u) << what;
        if (!changed) {
            EXPECT_EQ(result, kRunComplete) << what;
            ExpectInstalled(inst, what);
            continue;
        }
        EXPECT_EQ(result, kRunFailed) << what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kArchiveFailed, L"art.rcf")) << what;
        ExpectSameTree(inst.game, before, what);
        EXPECT_FALSE(PathExists(L"temp")) << what << ": the workspace is removed";
    }
}

// With several builds the size takes "art.rcf" as a build's original only
// where no other build's has that size, and only when the other archives
// agree with that build; otherwise it is hashed, and its digest decides
// with theirs. The game is the first build's; the second build differs as
// each case says (its digests made up).
TEST_F(RunTest, WithSeveralBuildsArtIsTakenByItsSizeWhereTheSizeTellsTheBuild) {
    const auto other = [](FileDigest d) {
        d.sha[0] ^= 0xFF;
        return d;
    };
    // Every archive another, its art.rcf one byte longer.
    const auto artOfAnotherSize = [&](PatchManifest::Archive& a) {
        a.original = other(a.original);
        a.result = other(a.result);
        if (a.name == "art.rcf") a.original.size += 1;
    };
    struct Case {
        const char* what;
        std::function<void(PatchManifest::Archive&)> second;  // changes the second build's archive
        bool byteChanged;                                     // in the first build's art.rcf tail
        bool takenBySize;
        bool refused;
    } cases[] = {
        {"the second build's art.rcf of another size", artOfAnotherSize, false, true, false},
        {"the same, a byte of the tail changed", artOfAnotherSize, true, true, false},
        {"the second build's art.rcf of the same size, the other archives the same",
         [&](PatchManifest::Archive& a) {
             if (a.name == "art.rcf") a.original = other(a.original);
         },
         false, false, false},
        {"the other archives the second build's, art.rcf of the first's size",
         [&](PatchManifest::Archive& a) {
             if (a.name != "art.rcf") return;
             a.original = other(a.original);
             a.original.size += 1;
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        Installation inst;
        const bool swapped = c.refused;  // the game's delta archives are named the second build's
        WriteArchivesManifest(
            inst, [](PatchManifest::Archive& a) {
                if (a.name == "art.rcf") a.result.size += 4096;  // the size tells the result apart (see above)
            },
            [&](PatchManifest& m) {
                GameBuild one{"one", m.archives, {}}, two{"two", m.archives, {}};
                for (PatchManifest::Archive& a : two.archives) c.second(a);
                if (swapped)
                    for (std::size_t k = 0; k < m.archives.size(); ++k)
                        if (m.archives[k].name != "art.rcf") {
                            one.archives[k].original = other(one.archives[k].original);
                            m.archives[k].original = one.archives[k].original;
                        }
                AddBuildLines(m, {one, two});
            });
        if (c.byteChanged) Flip(inst.Game(L"art.rcf"), ReadFileBytes(inst.Game(L"art.rcf")).size() - 1);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        PatchLibraries libraries;
        LoadPatchLibraries(libraries);
        const GameCheck check = CheckGameFolder(inst.game, libraries, CString(), true);
        FreePatchLibraries(libraries);
        const ArchiveCheck& art = *check.Find(L"art.rcf");
        EXPECT_EQ(art.hashed, !c.takenBySize) << c.what;
        EXPECT_EQ(art.confirm.has_value(), c.takenBySize) << c.what;
        EXPECT_EQ(check.refusal.IsEmpty(), !c.refused) << c.what;
        if (!c.refused) {
            ASSERT_NE(check.files.Build(), nullptr) << c.what;
            EXPECT_EQ(check.files.Build()->name, "one") << c.what;
        } else {
            EXPECT_EQ(check.refusal, CString::Formatted(msg::kBuildsContradict, L"art.rcf", L"one、two")) << c.what;
        }

        RecordingView view(inst.game);
        const unsigned result = inst.Run(view);
        if (!c.refused && !c.byteChanged) {
            EXPECT_EQ(result, kRunComplete) << c.what;
            ExpectInstalled(inst, c.what);
            continue;
        }
        EXPECT_NE(result, kRunComplete) << c.what;
        ASSERT_FALSE(view.messages.empty()) << c.what;
        if (c.byteChanged) {
            EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kArchiveFailed, L"art.rcf")) << c.what;
        }
        ExpectSameTree(inst.game, before, c.what);
        EXPECT_FALSE(PathExists(L"temp")) << c.what << ": the workspace is removed";
    }
}

// What an interrupted run leaves (see the commit protocol in commit_protocol.h).
TEST_F(RunTest, InterruptedRunsAreCompleted) {
    const auto record = [](Installation& i, const char* text) {
        const std::string t = text;
        WriteFileBytes(i.Game(L"setup.record"), Bytes(t.begin(), t.end()));
    };
    const auto expected = [](Installation& i, const wchar_t* name) { return ReadFileBytes(i.Expected() + L"\\" + name); };
    const std::vector<CString> deltas = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf"};
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
        std::vector<CString> covered = kAllRewritten;  // by restore data afterwards
    } cases[] = {
        {"working, a half-written output",
         [&](Installation& i) {
             record(i, "patch-setup-record 1\nworking\n");
             const Bytes out = expected(i, L"00audio.rcf");
             WriteFileBytes(i.Game(L"00audio.rcf.new"), Bytes(out.begin(), out.begin() + out.size() / 2));
         }},
        {"working, every output complete, the art archive half-assembled and its record half-written",
         [&](Installation& i) {
             record(i, "patch-setup-record 1\nworking\n");
             for (const wchar_t* name : {L"00audio.rcf", L"01audio.rcf", L"movies.rcf"})
                 WriteFileBytes(i.Game(name) + L".new", expected(i, name));
             WriteFileBytes(i.Game(L"art.rcf.new"), Pattern(5000, 9));
             WriteFileBytes(i.Game(L"setup.record.new"), Bytes(7, 'p'));
         }},
        {"committing, the first archive replaced",
         [&](Installation& i) {
             record(i, "patch-setup-record 1\ncommit\n00audio.rcf.new > 00audio.rcf\n01audio.rcf.new > 01audio.rcf\n"
                       "movies.rcf.new > movies.rcf\nart.rcf.ready > art.rcf\n");
             WriteFileBytes(i.Game(L"00audio.rcf"), expected(i, L"00audio.rcf"));
             for (const wchar_t* name : {L"01audio.rcf", L"movies.rcf"}) WriteFileBytes(i.Game(name) + L".new", expected(i, name));
             WriteFileBytes(i.Game(L"art.rcf.ready"), expected(i, L"art.rcf"));
         },
         {}},
        {"a workspace of an interrupted run, with a file whose name holds a separator",
         [](Installation& i) {
             const Bytes art = ReadFileBytes(i.Game(L"art.rcf"));
             MakeFolder(L"temp");
             WriteFileBytes(L"temp\\setup-workspace.lock", Bytes(3, 'w'));
             WriteFileBytes(CString::Formatted(L"temp\\%08X.dds", GetU32(art, 72)), Bytes(300, 0xEE));
             WriteFileBytes(L"temp\\0badf00d", Bytes(10, 0xEE));
#ifndef _WIN32
             // A name no Windows file can have; joined to its folder it would
             // name "sentinel" beside the workspace, which must stay.
             WriteFileBytes(L"sentinel", Bytes(4, 's'));
             std::ofstream(NativePath(L"temp") / "..\\sentinel") << "stale";
#endif
         }},
        {"a game an earlier run patched completely",
         [](Installation& i) {
             RemoveTree(i.game);
             CopyTree(i.Expected(), i.game);
         },
         {}},
        {"delta archives patched, art.rcf the original (restored by hand)",
         [&](Installation& i) {
             for (const wchar_t* name : {L"00audio.rcf", L"01audio.rcf", L"movies.rcf"}) WriteFileBytes(i.Game(name), expected(i, name));
         },
         {L"art.rcf"}},
        {"art.rcf patched, the delta archives the originals",
         [&](Installation& i) { WriteFileBytes(i.Game(L"art.rcf"), expected(i, L"art.rcf")); }, deltas},
    };
    for (const auto& c : cases) {
        Installation inst;
        c.arrange(inst);
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 1u) << c.what;
        ExpectInstalled(inst, c.what, c.covered);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, msg::kComplete) << c.what;
        EXPECT_FALSE(PathExists(L"temp")) << c.what;
#ifndef _WIN32
        if (PathExists(L"sentinel")) {
            EXPECT_EQ(ReadFileBytes(L"sentinel"), Bytes(4, 's')) << c.what;
        }
#endif
    }
}

// A player's own files beside the installer and in the game folder: a
// folder "temp" of theirs, a copy of an original kept as NAME.rcf.bak.
TEST_F(RunTest, PlayerFilesSurviveEveryKindOfRun) {
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
        unsigned result;
        std::vector<CString> covered;  // by restore data after a complete run
    } cases[] = {
        {"a complete run", [](Installation&) {}, 1u, kAllRewritten},
        {"a failed run", [](Installation&) { Flip(L"patch\\01audio.patch", 200); }, 0xFFFFFFFFu, {}},
        {"a run on a game already patched",
         [](Installation& i) {
             for (const wchar_t* name : {L"00audio.rcf", L"01audio.rcf", L"art.rcf", L"movies.rcf"})
                 WriteFileBytes(i.Game(name), ReadFileBytes(i.Expected() + L"\\" + name));
         },
         1u, {}},
    };
    for (const auto& c : cases) {
        Installation inst;
        MakeFolder(L"temp\\saves");
        WriteFileBytes(L"temp\\save1.dat", Pattern(700, 1));
        WriteFileBytes(L"temp\\saves\\save2.dat", Pattern(70, 2));
        const Bytes original = ReadFileBytes(inst.Game(L"00audio.rcf"));
        WriteFileBytes(inst.Game(L"00audio.rcf.bak"), original);
        WriteFileBytes(inst.Game(L"movies.rcf.bak"), Pattern(900, 4));
        c.arrange(inst);

        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), c.result) << c.what;
        EXPECT_EQ(ReadFileBytes(L"temp\\save1.dat"), Pattern(700, 1)) << c.what;
        EXPECT_EQ(ReadFileBytes(L"temp\\saves\\save2.dat"), Pattern(70, 2)) << c.what;
        EXPECT_EQ(ReadFileBytes(inst.Game(L"00audio.rcf.bak")), original) << c.what;
        EXPECT_EQ(ReadFileBytes(inst.Game(L"movies.rcf.bak")), Pattern(900, 4)) << c.what;
        EXPECT_FALSE(PathExists(L"temp2")) << "the run's own workspace is gone: " << c.what;
        if (c.result == 1u) {
            CFile::Remove(inst.Game(L"00audio.rcf.bak"));
            CFile::Remove(inst.Game(L"movies.rcf.bak"));
            ExpectInstalled(inst, c.what, c.covered);
        }
    }
}

TEST_F(RunTest, ArchivesHeldByAnotherProgram) {
    // The game holds an archive open without sharing: for a moment (tried
    // again quietly), or until the player closes it when asked, or longer
    // than the player waits (取消: the game as it was).
    enum class Held { briefly, untilAsked, always };
    struct Case {
        const wchar_t* held;
        Held how;
        bool windowsOnly;  // POSIX locks are advisory: a rename does not see them
    } cases[] = {
        {L"art.rcf", Held::always, false},
        {L"art.rcf", Held::briefly, false},
        {L"01audio.rcf", Held::untilAsked, false},
        {L"00audio.rcf", Held::always, true},
        {L"movies.rcf", Held::always, true},  // after the first two were patched: they are put back
    };
    for (const auto& c : cases) {
#ifndef _WIN32
        if (c.windowsOnly) continue;
#endif
        const std::string what = ToUtf8(c.held) + (c.how == Held::briefly ? ", briefly" : c.how == Held::untilAsked ? ", until asked" : "");
        Installation inst;
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        CFile holder;
        ASSERT_TRUE(holder.Open(inst.Game(c.held), CFile::modeReadWrite | CFile::shareExclusive));
        RecordingView view(inst.game);
        if (c.how == Held::untilAsked) {
            view.onRetryQuestion = [&holder] { holder.Close(); };
            view.retryAnswer = kIdRetry;
        }
        std::unique_ptr<CWinThread> letGo;
        if (c.how == Held::briefly)
            letGo = std::make_unique<CWinThread>(
                [](void* h) -> unsigned {
                    SleepMilliseconds(800);
                    static_cast<CFile*>(h)->Close();
                    return 0;
                },
                &holder);
        const unsigned result = inst.Run(view);
        if (letGo) letGo->Wait();
        holder.Close();
        if (c.how != Held::always) {
            EXPECT_EQ(result, kRunComplete) << what;
            ExpectInstalled(inst, what);
            ASSERT_EQ(view.messages.size(), c.how == Held::untilAsked ? 2u : 1u) << what;
            EXPECT_EQ(view.messages.back().text, msg::kComplete) << what;
            continue;
        }
        EXPECT_EQ(result, kRunFailed) << what;
        ExpectSameTree(inst.game, before, what.c_str());
        ASSERT_EQ(view.messages.size(), 2u) << what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kAskFileHeld, inst.Game(c.held))) << what;
        EXPECT_EQ(view.messages[0].flags, kMbRetryCancel | kMbIconWarning) << what;
        EXPECT_EQ(view.messages[1].text, CString::Formatted(msg::kFileInUse, inst.Game(c.held))) << what;
    }
}

#ifdef _WIN32
// Another process (tools/wine/hold-file.cpp) holds an archive without
// sharing, as the game does: let go while the run tries again quietly, the
// run completes; held for good, the player is asked and cancels, the game as
// it was. Windows only: the sharing of a file between processes.
TEST_F(RunTest, AnArchiveHeldByAnotherProcess) {
    for (const DWORD holdMs : {DWORD{1500}, DWORD{0}}) {
        const std::string what = holdMs ? "let go after 1.5 s" : "held for good";
        Installation inst;
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);
        const CString signal = inst.dir.Path() + L"\\held.signal";
        CString command = QuoteWindowsArgument(GetProgramFolder() + L"\\hold-file.exe") + L" " +
                          QuoteWindowsArgument(inst.Game(L"art.rcf")) + CString::Formatted(L" %u ", static_cast<unsigned>(holdMs)) +
                          QuoteWindowsArgument(signal);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::wstring line(command.GetString());
        ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) << what;
        for (int i = 0; i < 500 && !PathExists(signal); ++i) SleepMilliseconds(20);
        ASSERT_TRUE(PathExists(signal)) << what << ": the helper holds the archive";
        RecordingView view(inst.game);
        const unsigned result = inst.Run(view);
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (holdMs) {
            EXPECT_EQ(result, kRunComplete) << what;
            ExpectInstalled(inst, what);
            ASSERT_EQ(view.messages.size(), 1u) << what << ": no question";
            EXPECT_EQ(view.messages[0].text, msg::kComplete) << what;
            continue;
        }
        EXPECT_EQ(result, kRunFailed) << what;
        ExpectSameTree(inst.game, before, what.c_str());
        ASSERT_EQ(view.messages.size(), 2u) << what;
        EXPECT_EQ(view.messages[0].text, CString::Formatted(msg::kAskFileHeld, inst.Game(L"art.rcf"))) << what;
        EXPECT_EQ(view.messages[1].text, CString::Formatted(msg::kFileInUse, inst.Game(L"art.rcf"))) << what;
    }
}
#endif

TEST_F(RunTest, LibraryCheckTouchesNothing) {
    const CString fakeZlib =
#ifdef _WIN32
        L"fakezlib.dll";
#else
        GetProgramFolder() + L"/libfakezlib.so";
#endif
    struct Case {
        const char* what;
        CString zlib, decoder;
    } cases[] = {
        {"zlib without compressBound", fakeZlib, CString()},
        {"missing decoder", CString(), L"no-such-decoder.dll"},
        {"missing zlib", L"no-such-zlib.dll", CString()},
    };
    for (const auto& c : cases) {
        Installation inst;
        SetPatchLibraryNamesForTesting(c.zlib, c.decoder);
        RecordingView view(inst.game);
        EXPECT_EQ(inst.Run(view), 0xFFFFFFFFu) << c.what;
        ExpectSameTree(inst.game, inst.demo + L"\\game", c.what);
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, msg::kLibraryFailure) << c.what;
        EXPECT_EQ(view.messages[0].flags, kMbOk | kMbIconWarning) << c.what;
        EXPECT_TRUE(view.statuses.empty()) << c.what;
        EXPECT_EQ(view.Updates(), 0u) << "the monitor never starts: " << c.what;
        EXPECT_EQ(view.finishedCount, 1) << c.what;
    }
}

namespace {

// A view that runs `hook` once, on the worker's thread, when the run shows
// the status `at` (or, for an empty `at`, its final message).
class HookView : public RecordingView {
public:
    HookView(CString folder, CString at, std::function<void()> hook)
        : RecordingView(std::move(folder)), m_at(std::move(at)), m_hook(std::move(hook)) {}
    void SetStatus(const CString& text) override {
        RecordingView::SetStatus(text);
        if (text == m_at) Fire();
    }
    int ShowMessage(const CString& text, const CString& caption, unsigned flags) override {
        if (m_at.IsEmpty()) Fire();
        return RecordingView::ShowMessage(text, caption, flags);
    }

private:
    void Fire() {
        if (!m_hook) return;
        auto hook = std::move(m_hook);
        m_hook = nullptr;
        hook();
    }
    CString m_at;
    std::function<void()> m_hook;
};

unsigned RunOn(RunView& view) {
    CWinThread worker(InstallThreadProc, &view);
    return worker.Wait();
}

}  // namespace

// A second run on the same game folder while the first one runs, at every
// phase of it: the second stops at once with its own message, touching
// nothing; the first completes. And runs on two game folders from one
// distribution folder at once: both complete, each in its own workspace.
TEST_F(RunTest, TwoRunsAtOnce) {
    const std::vector<CString> moments = {L"正在处理00audio.rcf", L"正在处理01audio.rcf", L"正在处理movies.rcf",
                                          L"正在处理art.rcf",     L"正在处理02woi",       CString()};
    for (const CString& at : moments) {
        Installation inst;
        RecordingView second(inst.game);
        unsigned secondResult = 0;
        HookView first(inst.game, at, [&] { secondResult = RunOn(second); });
        EXPECT_EQ(RunOn(first), 1u) << ToUtf8(at);
        EXPECT_EQ(secondResult, 0xFFFFFFFFu) << ToUtf8(at);
        ASSERT_EQ(second.messages.size(), 1u);
        EXPECT_EQ(second.messages[0].text, msg::kAnotherRun) << ToUtf8(at);
        EXPECT_TRUE(second.statuses.empty()) << "the second run began no work: " << ToUtf8(at);
        ExpectInstalled(inst, "two runs, the second during the first");
        EXPECT_FALSE(PathExists(L"temp")) << ToUtf8(at);
    }
    {
        Installation inst;  // one after the other: the second finds the game patched
        RecordingView first(inst.game), second(inst.game);
        EXPECT_EQ(RunOn(first), 1u);
        EXPECT_EQ(RunOn(second), 1u);
        ExpectInstalled(inst, "two runs, one after the other");
    }
    for (int round = 0; round < 3; ++round) {
        Installation inst;  // started together: whichever comes first does the work
        RecordingView a(inst.game), b(inst.game);
        CWinThread ta(InstallThreadProc, &a), tb(InstallThreadProc, &b);
        const unsigned ra = ta.Wait(), rb = tb.Wait();
        EXPECT_TRUE(ra == 1u || rb == 1u) << round;
        for (const RecordingView* v : {&a, &b}) {
            ASSERT_EQ(v->messages.size(), 1u);
            EXPECT_TRUE(v->messages[0].text == msg::kComplete || v->messages[0].text == msg::kAnotherRun)
                << ToUtf8(v->messages[0].text);
        }
        ExpectInstalled(inst, "two runs started together");
        EXPECT_FALSE(PathExists(L"temp")) << round;
    }
    {
        Installation inst;  // two game folders, one distribution folder
        const CString other = inst.dir.Path() + L"\\other game";
        CopyTree(inst.demo + L"\\game", other);
        RecordingView second(other);
        unsigned secondResult = 0;
        HookView first(inst.game, L"正在处理03woi", [&] { secondResult = RunOn(second); });
        EXPECT_EQ(RunOn(first), 1u);
        EXPECT_EQ(secondResult, 1u);
        ExpectInstalled(inst, "first game");
        std::string diff;
        EXPECT_TRUE(SameTree(other, inst.Expected(), diff, {"setup-restore"})) << "second game: " << diff;
        ExpectRestoreData(other, inst.demo + L"\\game", kAllRewritten, "second game");
        EXPECT_FALSE(PathExists(L"temp") || PathExists(L"temp2")) << "both workspaces are gone";
    }
}

// Every message of the run that names a failure, provoked for real where
// the platform allows, with the game folder left as it was.
TEST_F(RunTest, EveryFailureMessage) {
    struct Case {
        const char* what;
        std::function<CString(Installation&)> arrange;  // returns the expected message
        CString throwAt;                                // a status at which the view throws
        int throwKind = 0;                              // 1: bad_alloc, 2: another exception
        std::uint64_t fileSizeLimit = 0;                // POSIX: RLIMIT_FSIZE for the run
    };
    std::vector<Case> cases = {
        {"an archive the system refuses to open (a folder named art.rcf)",
         [](Installation& i) {
             RemoveTree(i.Game(L"art.rcf"));
             MakeFolder(i.Game(L"art.rcf"));
             return CString::Formatted(msg::kFileError, i.Game(L"art.rcf"));
         },
         CString(), 0, 0},
        {"out of memory", [](Installation&) { return CString(msg::kOutOfMemory); }, L"正在处理art.rcf", 1, 0},
        {"an unexpected failure", [](Installation&) { return CString(msg::kUnexpected); }, L"正在处理01audio.rcf", 2, 0},
        {"a commit that cannot replace an archive (the next run finishes it)",
         [](Installation& i) { return ArrangeAStuckCommit(i); }, CString(), 0, 0},
#ifdef _WIN32
        {"a game path the code page cannot express",
         [](Installation& i) {
             const CString thai = i.dir.Path() + L"\\\x0E01\x0E32\x0E23";
             CopyTree(i.game, thai);
             i.game = thai;
             return CString(msg::kUnconvertiblePath);
         },
         CString(), 0, 0},
#else
        {"a game path longer than the decoder takes",
         [](Installation& i) {
             const CString deep = i.dir.Path() + L"\\" + CString(std::wstring(120, L'g')) + L"\\" +
                                  CString(std::wstring(120, L'h'));
             MakeFolder(deep);
             CopyTree(i.game, deep);
             i.game = deep;
             return CString(msg::kUnconvertiblePath);
         },
         CString(), 0, 0},
        // The system's limit on a file's size stands in for a full disk
        // (EFBIG): Windows has none, so these two are POSIX only.
        {"the disk full for the run's record",
         [](Installation&) { return CString(msg::kDiskFull); }, CString(), 0, 16},
        {"the disk full for the decoder's output",
         [](Installation&) { return CString::Formatted(msg::kWriteFailed, L"00audio.rcf"); }, CString(), 0, 100000},
#endif
    };
    for (const Case& c : cases) {
        Installation inst;
        const CString message = c.arrange(inst);
        const CString before = inst.dir.Path() + L"\\before";
        CopyTree(inst.game, before);

        std::function<void()> hook;
        if (c.throwKind != 0)
            hook = [&] {
                if (c.throwKind == 1) throw std::bad_alloc();
                throw std::runtime_error("a failure of no kind the run knows");
            };
        HookView view(inst.game, c.throwAt, hook);
        FileSizeLimit limit(c.fileSizeLimit);
        const unsigned result = inst.Run(view);
        limit.Restore();
        EXPECT_EQ(result, 0xFFFFFFFFu) << c.what;
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, message) << c.what;
        EXPECT_EQ(view.messages[0].caption, msg::kErrorCaption) << c.what;
        ExpectSameTree(inst.game, before, c.what);
        EXPECT_FALSE(PathExists(L"temp")) << c.what;
    }
}
