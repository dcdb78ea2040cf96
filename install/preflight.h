#pragma once
// What is checked before a run touches anything: where the patch set is,
// that it is complete and readable, that the game folder's paths can be
// handed to the decoder, that this process may write the game folder, and
// that the archives the run replaces are not marked read-only (the mark is
// cleared, as installers do). Each check gives the text to show when it
// fails; none of them changes a game file except for that mark.
#include <functional>
#include <vector>

#include "archive/patch_libraries.h"
#include "framework/cstring.h"
#include "install/held_files.h"

// The folder to take the patch set ("patch") from: the program's own folder
// when it holds one, so that a shortcut or a command line that starts the
// program elsewhere still finds it; otherwise the current folder.
CString LocatePatchSet(const CString& programFolder, const CString& currentFolder);

// Makes the folder LocatePatchSet chooses for this process its current
// folder. The run reads "patch\..." and keeps its workspace there.
void EnterPatchSetFolder();

// The patch set in the current folder holds the three delta patches and the
// folder "patch\art". On failure `message` names the first item missing.
bool CheckPatchSet(CString& message);

// Every delta patch, and every delta patch of "patch\art", can be walked to
// its end by the decoder (its window count is not 0): a truncated or
// garbled download is found before the first archive, not halfway. A patch
// of "patch\art" that would make more than an entry holds (4 GiB) is damaged.
bool CheckPatchesReadable(const PatchLibraries& libraries, CString& message);

// Every file the run makes in the game folder has a path the decoder can
// be given (at most 259 bytes in the system code page, every character
// representable), which also keeps it within the system's path limit. The
// longest is the restore data's marker ("setup-restore\setup-restore.marker",
// 34 characters after the folder's backslash).
bool CheckGamePaths(const CString& folder, CString& message);

// The paths the decoder is given for each archive the run replaces, its new
// file and its restore patch convert exactly to the system code page.
bool CheckDecoderPaths(const CString& folder, CString& message);

// A patch set that carries a manifest names each of its files with size and
// SHA-256: a damaged or incomplete download is told as such before anything
// is touched, instead of as another game version halfway through. A patch
// set without one (older, hand-made) is checked by decoding, as before, and
// passes here. `beforeHashing` is called once the manifest was read, before
// the first file is hashed.
bool CheckPatchSetFiles(const std::function<void()>& beforeHashing, CString& message);

// No item of the game folder has one of `names` (relative to it): a file of
// a scratch name that no record of ours covers is the player's. On failure
// `message` names the first one found.
bool CheckNamesFree(const CString& folder, const std::vector<CString>& names, CString& message);

// Each archive the run replaces opens for writing without sharing: one that
// another program (the game) holds open could not be replaced at the end.
// A held archive is tried again as `held` says (held_files.h). Throws
// CFileException naming an archive that cannot be opened, RunFailure for
// one that stays held.
void CheckArchivesFree(const CString& folder, const HeldFiles& held = HeldFiles());
// The path of every file a run may make in the game folder: the archives'
// new, ready and backup names, the restore data (its folder's marker, its
// manifest and patches and their .new names), the run's record and lock.
std::vector<CString> GameFolderRunPaths(const CString& folder);

// This process may create files in the game folder.
bool CheckFolderWritable(const CString& folder, CString& message);

// Clears the read-only mark of the archives the run replaces (00audio,
// 01audio, movies, art); the four it only reads keep theirs. On failure
// `message` names the archive whose mark stays.
bool ClearReadOnlyArchives(const CString& folder, CString& message);

// The worker's checks, in this order: the patch set and its patches (when
// `installing`: a restore takes its patches from the game folder), write
// access, read-only archives.
bool CheckBeforeRun(const CString& folder, const PatchLibraries& libraries, bool installing, CString& message);

// How CheckFolderWritable asks the system (MayCreateFilesIn); tests put a
// file layer that refuses in its place. nullptr restores the system's.
// Returns the previous one.
using FolderWriteProbe = bool (*)(const CString& folder);
FolderWriteProbe SetFolderWriteProbe(FolderWriteProbe probe);
