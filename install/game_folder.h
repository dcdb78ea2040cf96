#pragma once
// The checks of the game folder the user chose. Portable: the window and the
// command-line front end both use them and show the message they return.
#include <cstdint>

#include "framework/cstring.h"
#include "install/space_check.h"

// True when the folder holds all eight archives of ArchiveNames (an item of
// the name counts, a folder included). The archives are tried in table
// order and the first one missing ends the check. On failure `message` is
// the text to show (msg::kWrongGameFolder).
bool CheckGameFolder(const CString& folder, CString& message);

// True when the drive of the game folder has `need.game` bytes free and the
// drive of `workspaceFolder` `need.workspace` (all free bytes of the volume,
// not only those available to this user): both together when the two are
// one volume. Without a drive letter (a network share; every POSIX path)
// the folder itself is measured. A failed measurement fails the check. On
// failure `message` is the text to show (msg::kFreeSpaceShort), which says
// per drive how much is needed and how much is free; `report` (when given)
// gets the same lines whether or not the check passes.
bool CheckFreeSpace(const CString& gameFolder, const CString& workspaceFolder, const SpaceNeed& need, CString& message,
                    CString* report = nullptr);

// A number of bytes as the player reads it: "1.2 GB", "35 MB", "512 KB".
CString SizeForPeople(std::uint64_t bytes);

// The drive designator of a path ("C:" of "C:\Games"), or an empty string
// when the path does not start with a letter and a colon.
CString GetDriveOfPath(const CString& path);


// How CheckFreeSpace measures: all free bytes of the volume holding `path`
// (a drive designator such as "D:" or a folder). False when it cannot tell.
using FreeSpaceQuery = bool (*)(const CString& path, std::uint64_t& totalFreeBytes);

// Replaces the measurement (tests); nullptr restores the system's.
// Returns the previous one.
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);
