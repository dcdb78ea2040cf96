#pragma once
// The run's failures and the player's texts (text/messages.h), in one place:
// a refused file operation, a failed decode, a failed step of the archive
// engine.
#include "archive/step_result.h"
#include "framework/cfile.h"
#include "framework/cstring.h"

// A refused file operation: disk full, a file another program holds open
// (named), any other cause (the file named).
CString FileErrorMessage(const CFileException& e);

// A failed decode of a delta archive, from the decoder's result
// (xdelta/xdelta.h). A patch the decoder cannot read (not VCDIFF, malformed
// or truncated, a feature it does not know, unreadable) is a damaged
// download; only output that does not match its checksum, or a source too
// short for the patch, means another game version. `archive` is the
// archive's file name ("01audio.rcf"), `patch` the patch file's path as the
// run names it ("patch\01audio.patch").
CString DecodeFailureMessage(const CString& archive, const CString& patch, int result);

// A failed decode of a restore patch (`patch`, its full path): the output
// could not be written, memory ran out, or the restore data is damaged
// (the archive it applies to was checked by its digest first).
CString RestoreFailureMessage(const CString& archive, const CString& patch, int result);

// A step of the archive engine on `archive` ("art.rcf") that did not end
// done: an archive not opened is told by its cause, one out of memory as
// such, a workspace whose paths the decoder cannot take by its folder,
// anything else (a damaged directory, a patch set that does not fit
// it) as the archive that could not be processed.
CString StepFailureMessage(const CString& archive, const PackFileOperation::StepResult& result);

// The archive that could not be processed: another game version, or a patch
// set that does not fit it.
CString ArchiveFailedMessage(const CString& archive);
