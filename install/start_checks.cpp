#include "install/start_checks.h"

#include "install/preflight.h"
#include "install/game_folder.h"

StartCheck CheckBeforeStart(const CString& folder, bool checkSpace, CString& message) {
    if (!CheckPatchSet(message) || !CheckGamePaths(folder, message) || !CheckGameFolder(folder, message) ||
        (checkSpace && !CheckFreeSpace(folder, message)))
        return StartCheck::failed;
    return CheckFolderWritable(folder, message) ? StartCheck::ok : StartCheck::notWritable;
}
