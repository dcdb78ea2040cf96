#pragma once
// The checks of a chosen game folder before the installation starts, shared
// by the window and the command-line front end. Portable.
#include "framework/cstring.h"

class RunLog;

enum class StartCheck {
    ok,
    failed,       // `message` says why
    notWritable,  // this process may not write the folder; `message` says so
};

// In the order the player meets them: the patch set beside the program
// (complete), the folder's paths (not too long for the system), the eight
// archives, the free space the run needs on each drive it writes (unless
// `checkSpace` is false; `restore`: what a restore needs), write access.
// Nothing is changed on disk. `log`, when given, gets the free space found.
StartCheck CheckBeforeStart(const CString& folder, bool restore, bool checkSpace, CString& message, RunLog* log = nullptr);
