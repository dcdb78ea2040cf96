// The run log: where it goes, what a run writes to it in each outcome, and
// its cap.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/run_log.h"
#include "text/messages.h"
#include "tests/install/installation.h"

namespace {

// The bytes are taken as they stand, undecoded, so the tests can see the UTF-8 mark and tell CR LF
// from a bare LF.
std::string Text(const CString& path) {
    const Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// The log is UTF-8 and the expected texts are wide strings, so the part is converted before the
// search.
bool Has(const std::string& text, const CString& part) { return text.find(ToUtf8(part)) != std::string::npos; }

// The search resumes one byte after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class RunLogTest : public DemoTest {};

}  // namespace

TEST(RunLog, AnEntryAndWhereItGoes) {
    ScratchFolder dir;
    MakeFolder(L"program");
    RunLog log;
    ASSERT_TRUE(log.Open(dir.Path() + L"\\program"));
    EXPECT_EQ(log.Path(), dir.Path() + L"\\program\\setup-log.txt");
    log.BeginRun(L"setup-cli", msg::kLogInstall, L"D:\\游戏");
    log.Phase(L"正在处理00audio.rcf");
    // A bare LF inside a line must come out as CR LF, which the checks below look for.
    log.Line(L"two\nlines");
    // The pointer opens with two line feeds, hence the blank line expected between the message and
    // the pointer's text below.
    log.EndRun(msg::kLogFailed, L"处理失败" + log.Pointer());
    const std::string text = Text(log.Path());
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "marked as UTF-8";
    EXPECT_TRUE(Has(text, L"setup-cli 1.1.0.0  安装"));
    EXPECT_TRUE(Has(text, L"补丁：无清单\r\n游戏文件夹：D:\\游戏\r\n"));
    EXPECT_TRUE(Has(text, L"阶段 正在处理00audio.rcf："));
    EXPECT_TRUE(Has(text, L"two\r\nlines\r\n"));
    EXPECT_TRUE(Has(text, L"结果：失败\r\n提示：处理失败\r\n\r\n详细信息已记录在"));
    // Every CR LF holds exactly one LF, so equal counts mean that no LF stands alone.
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n")) << "lines end with CR LF";

    // A folder that cannot take it: the system's temporary folder.
    RunLog elsewhere;
    // A plain file now has the name that is asked for as a folder, so no log can be created under
    // it. Open still succeeds, with the same file name in another folder.
    WriteFileBytes(L"not a folder", Pattern(3, 1));
    ASSERT_TRUE(elsewhere.Open(dir.Path() + L"\\not a folder"));
    EXPECT_EQ(elsewhere.Path(), GetTempFolder() + L"\\setup-log.txt");
    EXPECT_EQ(RunLog().Pointer(), CString()) << "a log that is off points nowhere";
}

TEST(RunLog, PastItsCapItKeepsItsLastRuns) {
    ScratchFolder dir;
    RunLog log;
    ASSERT_TRUE(log.Open(dir.Path()));
    for (int run = 0; run < 3000; ++run) {
        // The run's number goes into its game folder line, so that the checks below can tell which
        // runs were kept.
        log.BeginRun(L"setup-cli", msg::kLogInstall, CString::Formatted(L"game %d", run));
        // 300 characters in each of 3000 runs make at least 900,000 bytes.
        log.Line(CString(std::wstring(300, L'x').c_str()));
        log.EndRun(msg::kLogCompleted, msg::kComplete);
    }
    // The log may outgrow its cap while it is open; it is the next Open that cuts it down.
    ASSERT_GT(ReadFileBytes(log.Path()).size(), RunLog::kCapBytes);
    RunLog next;
    ASSERT_TRUE(next.Open(dir.Path()));
    const std::string text = Text(next.Path());
    // The 3 bytes are the UTF-8 mark, which comes on top of the kept runs.
    EXPECT_LE(text.size(), RunLog::kKeptBytes + 3);
    EXPECT_EQ(text.substr(0, 8), "\xEF\xBB\xBF==== ") << "whole runs, from a run's first line";
    EXPECT_TRUE(Has(text, L"游戏文件夹：game 2999\r\n")) << "the last run";
    EXPECT_FALSE(Has(text, L"游戏文件夹：game 0\r\n"));
    // Each run writes one heading and one result line, so a run that lost either end would make
    // the counts differ.
    EXPECT_EQ(Count(text, "==== "), Count(text, "结果：完成")) << "no run cut in half";
}

TEST_F(RunLogTest, EachOutcomeOfARunIsLogged) {
    struct Case {
        const char* what;
        std::function<void(Installation&)> arrange;
        unsigned result;
        // A function, because some messages name a path of the installation, which exists only
        // once the loop has made it.
        std::function<CString(Installation&)> message;  // without the log's pointer
        bool checked;  // the archives were looked at before the run ended
    } cases[] = {
        {"complete", [](Installation&) {}, kRunComplete, [](Installation&) { return CString(msg::kComplete); }, true},
        {"a wrong game version", [](Installation& i) { WriteFileBytes(i.Game(L"movies.rcf"), Pattern(5000, 7)); }, kRunFailed,
         [](Installation&) { return CString::Formatted(msg::kArchiveFailed, L"movies.rcf"); }, true},
        {"a damaged patch, found before anything is looked at",
         [](Installation&) { WriteFileBytes(L"patch\\01audio.patch", Pattern(100, 3)); }, kRunFailed,
         [](Installation&) { return CString::Formatted(msg::kPatchDamaged, L"patch\\01audio.patch"); }, false},
        {"another run holds the game folder", [](Installation&) {}, kRunFailed,
         [](Installation&) { return CString(msg::kAnotherRun); }, false},
        {"a commit that cannot replace an archive", [](Installation& i) { ArrangeAStuckCommit(i); }, kRunFailed,
         [](Installation& i) { return CString::Formatted(msg::kCommitUnfinished, i.Game(L"art.rcf")); }, false},
    };
    for (const Case& c : cases) {
        Installation inst;
        c.arrange(inst);
        RunLog log;
        ASSERT_TRUE(log.Open(inst.dir.Path()));
        log.BeginRun(L"setup-cli", msg::kLogInstall, inst.game);
        RecordingView view(inst.game);
        // Run is given only the view, so the log has to be attached to it beforehand.
        view.log = &log;
        CFolderLock held;
        // This case is known by its message and not set up in its arrange function, because the
        // lock has to be held until the run has ended.
        if (c.message(inst) == msg::kAnotherRun) held.Lock(inst.game);
        EXPECT_EQ(inst.Run(view), c.result) << c.what;
        held.Unlock();

        const std::string text = Text(log.Path());
        const CString shown = c.message(inst) + (c.result == kRunFailed ? log.Pointer() : CString());
        ASSERT_EQ(view.messages.size(), 1u) << c.what;
        EXPECT_EQ(view.messages[0].text, shown) << c.what << ": the message says where the log is";
        // Only the first 40 characters are looked for: a failed run's full message holds the
        // pointer's line feeds, which the log writes as CR LF, so the whole text would not match.
        EXPECT_TRUE(Has(text, CString::Formatted(msg::kLogMessage, shown).Left(40))) << c.what << ": the message in the log";
        EXPECT_TRUE(Has(text, CString::Formatted(msg::kLogOutcome, c.result == kRunComplete ? msg::kLogCompleted : msg::kLogFailed)))
            << c.what;
        if (c.checked) {
            // The state found for each archive, and the phases.
            EXPECT_TRUE(Has(text, L"movies.rcf：")) << c.what;
            EXPECT_TRUE(Has(text, L"恢复数据：无")) << c.what;
            EXPECT_TRUE(Has(text, L"阶段 正在检查游戏文件：")) << c.what;
        }
    }
}

// A message box wraps a long path inside its folders' and file's names:
// the pointer puts it on its own line and shortens its folder part.
TEST(RunLogPointer, ALongPathKeepsItsRootAndLastFoldersAndTheFileName) {
    // With a limit of 35, the 42 characters of the Downloads path shrink to 31; keeping "player"
    // as well would need 38. With 30, those 31 are too many and "Downloads" goes too.
    const struct {
        const wchar_t* path;
        // The limit, in characters. The root and the file name stay even when they exceed it: with
        // 10, the result still has 18.
        int most;
        const wchar_t* shown;
    } cases[] = {
        {L"D:\\补丁\\setup-log.txt", 60, L"D:\\补丁\\setup-log.txt"},
        {L"C:\\Users\\player\\Downloads\\补丁\\setup-log.txt", 35, L"C:\\…\\Downloads\\补丁\\setup-log.txt"},
        {L"C:\\Users\\player\\Downloads\\补丁\\setup-log.txt", 30, L"C:\\…\\补丁\\setup-log.txt"},
        {L"C:\\Users\\player\\Downloads\\补丁\\setup-log.txt", 10, L"C:\\…\\setup-log.txt"},
        {L"\\\\server\\share\\games\\patch\\setup-log.txt", 36, L"\\\\server\\share\\…\\patch\\setup-log.txt"},
        {L"setup-log.txt", 5, L"setup-log.txt"},
    };
    // The limit itself still fits: the network path's result is exactly 36 characters long, and
    // its root is the server together with the share.
    for (const auto& c : cases) EXPECT_EQ(ShortenedPath(c.path, c.most), c.shown) << ToUtf8(c.path) << " " << c.most;
#ifdef _WIN32
    ScratchFolder dir;
    RunLog log;
    ASSERT_TRUE(log.Open(dir.Path()));
    // The scratch folder's path can be of any length, so the expected text is built with
    // ShortenedPath, whose results the table above fixes.
    EXPECT_EQ(log.Pointer(), CString(L"\n\n详细信息已记录在：\n") + ShortenedPath(log.Path(), RunLog::kShownPathLength));
#endif
}
