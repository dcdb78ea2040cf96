// setup-cli: the installation run on the command line, for Linux (and for
// testing and benchmarks; the Windows build runs under Wine too). The patch set ("patch/") is taken from the program's own folder
// when it holds one, otherwise from the current folder:
//
//   setup-cli [--skip-space-check] GAME_FOLDER
//   setup-cli --restore [--skip-space-check] GAME_FOLDER
//   setup-cli --check GAME_FOLDER
//   setup-cli --find
//
// Exit status: 0 when the run completed (installed, updated, restored), 1
// when a check failed or the run reported an error (the game's files are
// then as they were), 2 for a bad command line. Every run but a bad command
// line is logged in setup-log.txt beside the program (or, where that folder
// cannot be written, in the system's temporary folder). --find only prints
// the game folders it finds (exit status 0, or 1 when none).
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/check.h"
#include "cli/find.h"
#include "cli/terminal_view.h"
#include "framework/process.h"
#include "framework/thread.h"
#include "install/install_thread.h"
#include "framework/fs.h"
#include "text/messages.h"
#include "install/preflight.h"
#include "install/run_log.h"
#include "install/start_checks.h"

namespace {

int Usage() {
    std::fputs("usage: setup-cli [--skip-space-check] GAME_FOLDER\n"
               "       setup-cli --restore [--skip-space-check] GAME_FOLDER\n"
               "       setup-cli --check GAME_FOLDER\n"
               "       setup-cli --find\n"
               "  Installs the patch set (patch/ beside the program, or else in the current\n"
               "  folder) into the game folder; an earlier release of it is replaced.\n"
               "  --restore           gives the original game back, from the restore data that\n"
               "                      the installation left in the game folder\n"
               "  --skip-space-check  do not check the free space the run needs (test runs)\n"
               "  --check             only report, for each archive the run rewrites, whether it is the\n"
               "                      original, already patched, or neither; writes nothing\n"
               "  --find              prints the installed copies of the game found in the store\n"
               "                      libraries, best first, one a line; exit status 1 when none\n",
               stderr);
    return 2;
}

#ifdef _WIN32
bool IsAbsolute(const CString& path) {
    return path.Left(1) == L"\\" || path.Left(1) == L"/" || path.Mid(1, 1) == L":";
}
const wchar_t kSeparator[] = L"\\";
#else
bool IsAbsolute(const CString& path) { return path.Left(1) == L"/"; }
const wchar_t kSeparator[] = L"/";
#endif

}  // namespace

int main(int argc, char** argv) {
    bool checkSpace = true, checkOnly = false, restore = false, find = false;
    CString folder;
    for (const CString& arg : ProgramArguments(argc, argv)) {
        if (arg == L"--skip-space-check") {
            checkSpace = false;
        } else if (arg == L"--check") {
            checkOnly = true;
        } else if (arg == L"--find") {
            find = true;
        } else if (arg == L"--restore") {
            restore = true;
        } else if (arg == L"--help" || arg == L"-h") {
            Usage();
            return 0;
        } else if (arg.Left(1) == L"-" || !folder.IsEmpty()) {
            return Usage();
        } else {
            folder = arg;
        }
    }
    const bool interactive = PrepareTerminalOutput();
    if (find) {
        if (!folder.IsEmpty() || checkOnly || restore || !checkSpace) return Usage();
        // The manifest that ranks the folders is the patch set's.
        EnterPatchSetFolder();
        return RunFind(stdout);
    }
    if (folder.IsEmpty() || (checkOnly && restore)) return Usage();

    // The folder as the player named it, before the patch set's folder
    // becomes the current one.
    CString gameFolder = IsAbsolute(folder) ? folder : GetCurrentFolder() + kSeparator + folder;
    EnterPatchSetFolder();
    // Every run is logged beside the program (or in the temporary folder).
    RunLog log;
    log.Open(GetProgramFolder());
    log.BeginRun(L"setup-cli", checkOnly ? msg::kLogCheck : restore ? msg::kLogRestore : msg::kLogInstall, gameFolder);
    // The player named the folder on the command line.
    log.Line(CString::Formatted(msg::kLogFolderOrigin, msg::kLogFolderByHand));
    if (checkOnly) return RunCheck(gameFolder, stdout, &log);

    CString message;
    if (CheckBeforeStart(gameFolder, restore, checkSpace, message, &log) != StartCheck::ok) {
        message += log.Pointer();
        log.EndRun(msg::kLogFailed, message);
        std::fprintf(stdout, "[%s] %s\n", ToUtf8(msg::kErrorCaption).c_str(), ToUtf8(message).c_str());
        return 1;
    }

    RunRequest request;
    if (restore) request.kind = RunRequest::restore;
    TerminalView view(gameFolder, request, stdout, interactive);
    view.log = &log;
    std::unique_ptr<CWinThread> worker(AfxBeginThread(InstallThreadProc, &view));
    return worker->Wait() == kRunComplete ? 0 : 1;
}
