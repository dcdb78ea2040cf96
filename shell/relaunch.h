#pragma once
// The command line of the installer started again with administrator
// rights for a protected game folder: one switch and the folder, nothing
// else. Portable, so both builds test it.
#include <vector>

#include "framework/cstring.h"

extern const wchar_t* const kGameFolderSwitch;  // "--game-folder"

// The parameters of the elevated start for `folder`, quoted so that the
// system's command-line splitting gives back exactly the switch and the
// folder (a drive root's trailing backslash included).
CString RelaunchParameters(const CString& folder);

// The arguments after the program's name. The command line is outside
// input: only the exact form RelaunchParameters writes is a relaunch, and
// only a full path of a folder on a drive ("D:\Games\X", "D:\") or a
// network share ("\\server\share\X") is taken, with no "." or ".." part,
// no device or long-path prefix and no character a Windows path cannot
// hold. Anything else is not a relaunch (false): the program then starts
// as it always does. The folder still goes through every check a folder
// chosen in the browser goes through.
bool ParseRelaunchArguments(const std::vector<CString>& arguments, CString& folder);

// One argument quoted for the command-line splitting of Windows programs
// (CommandLineToArgvW and the C runtime).
CString QuoteArgument(const CString& argument);
