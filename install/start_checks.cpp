/*
 * Chains the checks that must pass before a run starts and stops at the first failure, so
 * `message` is about that one check.
 */
#include "install/start_checks.h"

#include "install/game_folder.h"
#include "install/preflight.h"
#include "install/run_log.h"
#include "install/space_check.h"
#include "text/messages.h"

namespace {

bool CheckSpace(const CString& folder, bool restore, CString& message, RunLog* log) {
    CString report;
    // A restore passes no workspace folder, because ComputeSpaceNeed leaves its workspace need at
    // zero.
    const bool enough =
        CheckFreeSpace(folder, restore ? CString() : LikelyWorkspaceParent(), ComputeSpaceNeed(folder, restore), message, &report);
    if (log) log->Line(CString::Formatted(msg::kLogSpace, report));
    return enough;
}

}  // namespace

StartCheck CheckBeforeStart(const CString& folder, bool restore, bool checkSpace, CString& message, RunLog* log) {
    if (!CheckPatchSet(message) || !CheckGamePaths(folder, message) || !CheckGameFolder(folder, message) ||
        (checkSpace && !CheckSpace(folder, restore, message, log)))
        return StartCheck::failed;
    // Write access is tested last, so notWritable also means that the checks made before it
    // passed.
    return CheckFolderWritable(folder, message) ? StartCheck::ok : StartCheck::notWritable;
}
