// The installer with every game folder protected, as Program Files is for a
// program started without elevation: no folder can be written and the
// program does not run elevated, until it is started again by its own
// elevated start (its command line names the folder). Wine runs every
// program elevated and writable, so this build stands in for Windows
// there. Everything else is Setup.exe.
#include "install/preflight.h"
#include "shell/elevation_query.h"
#include "shell/setup_app.h"

namespace {

bool StartedElevated() {
    CString folder;
    return ReadRelaunchFolder(folder);
}

bool MayWrite(const CString&) { return StartedElevated(); }

class CProtectedFolderApp : public CSetupApp {
public:
    BOOL InitInstance() override {
        SetFolderWriteProbe(&MayWrite);
        SetElevationQuery(&StartedElevated);
        return CSetupApp::InitInstance();
    }
};

CProtectedFolderApp theApp;

}  // namespace
