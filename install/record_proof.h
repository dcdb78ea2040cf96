#pragma once
// Whether the record of an interrupted commit proves itself: every file it
// still has to rename or delete is the file that run made, so that recovery
// never acts on a record someone else put in the game folder.
#include "archive/patch_libraries.h"
#include "framework/cstring.h"
#include "install/run_record.h"

// True when each file `commit` names that is still there (in `gameFolder`)
// has the size and SHA-256 the record binds to it, and each new archive is
// also what a manifest says it is: for an installation the patch set's
// result (the current folder's "patch\manifest.txt") or the archive as
// installed by the new restore data's manifest (or, with neither, what the
// patch set makes, by decoding with `libraries`), for a restore (or an
// update's) the original of the restore data's manifest. A record of the
// earlier format, without digests, is held to the manifests alone: each new
// archive as above, each new restore patch by the new manifest, each restore
// patch it deletes by the manifest that names it, the manifest only when
// every archive it covers is its original, the marker only with the manifest
// gone. Reads every such file once (a gigabyte for a new "art.rcf").
bool CommitProvesItself(const CString& gameFolder, const RunRecord::Commit& commit, const PatchLibraries& libraries);
