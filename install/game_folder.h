#pragma once
// The checks of the game folder the user chose. Portable: the window and the
// command-line front end both use them and show the message they return.
#include <cstdint>

#include "framework/cstring.h"

// True when the folder holds all eight archives of ArchiveNames (an item of
// the name counts, a folder included). The archives are tried in table
// order and the first one missing ends the check. On failure `message` is
// the text to show (msg::kWrongGameFolder).
bool CheckGameFolder(const CString& folder, CString& message);

// True when the drive of the folder has at least 10 x 2^30 bytes free (all
// free bytes of the volume, not only those available to this user). Without
// a drive letter (a network share; every POSIX path) the folder itself is
// measured. A failed measurement fails the check. On failure `message` is
// the text to show (msg::kFreeSpaceShort).
bool CheckFreeSpace(const CString& folder, CString& message);

// The drive designator of a path ("C:" of "C:\Games"), or an empty string
// when the path does not start with a letter and a colon.
CString GetDriveOfPath(const CString& path);

// Free bytes needed on the game's drive.
inline constexpr std::uint64_t RequiredFreeBytes = 10ull << 30;

// How CheckFreeSpace measures: all free bytes of the volume holding `path`
// (a drive designator such as "D:" or a folder). False when it cannot tell.
using FreeSpaceQuery = bool (*)(const CString& path, std::uint64_t& totalFreeBytes);

// Replaces the measurement (tests); nullptr restores the system's.
// Returns the previous one.
FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query);
