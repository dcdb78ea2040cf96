#pragma once
// Running elevated (Windows only): whether this process has an
// administrator's full rights, and starting a program again with them
// through the system's standard request, which the user confirms.
#include <windows.h>

#include "framework/cstring.h"

// True when the process token has full administrator rights.
bool IsProcessElevated();

enum class ElevatedStart {
    started,   // the user agreed and the program runs
    declined,  // the user said no
    failed,    // the request could not be made
};

// Starts `program` with `parameters` (one command-line string, already
// quoted) in `folder` through ShellExecuteEx with the verb "runas".
// `owner` is the window the request belongs to. Does not wait for it.
ElevatedStart StartElevated(const CString& program, const CString& parameters, const CString& folder, HWND owner);
