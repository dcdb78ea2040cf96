// The second half of Start: the chosen folder's checks, the elevated start
// for a protected folder, and the installation in the progress dialog.
#include "framework/elevation.h"
#include "framework/fs.h"
#include "text/messages.h"
#include "shell/state_dlg.h"
#include "shell/elevation_query.h"
#include "shell/relaunch.h"
#include "shell/setup_dlg.h"
#include "install/run_log.h"
#include "install/start_checks.h"

namespace {
ElevationQuery g_elevationQuery = nullptr;  // the system's
}  // namespace

void SetElevationQuery(ElevationQuery query) { g_elevationQuery = query; }

bool RunsElevated() { return g_elevationQuery ? g_elevationQuery() : IsProcessElevated(); }

void CSetupDlg::InstallInto(const CString& folder, bool relaunched) {
    // Every run is logged beside the program (or in the temporary folder).
    RunLog log;
    log.Open(GetProgramFolder());
    log.BeginRun(L"Setup.exe", msg::kLogInstall, folder);
    log.Line(FolderOrigin(folder));
    const auto fail = [&](CString message) {
        message += log.Pointer();
        log.EndRun(msg::kLogFailed, message);
        MessageBox(message, msg::kErrorCaption, MB_ICONERROR);
    };
    CString message;
    switch (CheckBeforeStart(folder, false, true, message, &log)) {
    case StartCheck::ok:
        break;
    case StartCheck::failed:
        fail(message);
        return;
    case StartCheck::notWritable:
        // A program under Program Files, started without elevation. Started
        // again elevated, the program checks and installs the same folder;
        // an instance that already has the rights, or was started that way,
        // only says what to do.
        if (!relaunched && !RunsElevated()) {
            if (MessageBox(CString::Formatted(msg::kAskElevation, folder), msg::kInfoCaption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
                log.EndRun(msg::kLogDeclined, CString());
                return;
            }
            // In the folder the patch set was found in, which need not be
            // the program's own.
            if (StartElevated(GetProgramPath(), RelaunchParameters(folder), GetCurrentFolder(), m_hWnd) == ElevatedStart::started) {
                log.EndRun(msg::kLogRelaunched, CString());
                EndDialog(IDCANCEL);
                return;
            }
        }
        fail(message);
        return;
    }

    // The progress dialog has no parent: the main window becomes its owner
    // and stays disabled while it runs. When the run is over it posts the
    // quit message that ends this dialog too; a run the player declined at
    // its question leaves the main window open for another choice.
    CStateDlg progress(folder, nullptr);
    progress.log = &log;
    progress.DoModal();
}
