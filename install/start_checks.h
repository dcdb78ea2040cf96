#pragma once
// The checks of a chosen game folder before the installation starts, shared
// by the window and the command-line front end. Portable.
#include "framework/cstring.h"

enum class StartCheck {
    ok,
    failed,       // `message` says why
    notWritable,  // this process may not write the folder; `message` says so
};

// In the order the player meets them: the patch set beside the program
// (complete), the folder's paths (not too long for the system), the eight
// archives, the free space (unless `checkSpace` is false), write access.
// Nothing is changed on disk.
StartCheck CheckBeforeStart(const CString& folder, bool checkSpace, CString& message);
