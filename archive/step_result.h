#pragma once
// What a step of the archive engine came to: the engine's one result type,
// as the decoder's result codes are the decoder's (xdelta/xdelta.h). The
// run turns it into the player's message in one place
// (install/failure_messages.h). A read or write refused in the middle of a
// step still throws CFileException, which carries its own cause.
#include "archive/directory.h"
#include "framework/cfile.h"

namespace PackFileOperation {

enum class Outcome {
    done,
    notOpened,         // the archive could not be opened: StepResult::error says why
    directoryDamaged,  // its entry count and directory do not fit the file
    outOfMemory,       // its directory could not be held in memory
    notMerged,         // the patch set could not be merged or the archive not rebuilt; it is unchanged
    notWritten,        // the decoder could not write an entry's content (a full disk); the archive is unchanged
    workspaceUnconvertible,  // a workspace file's path cannot be handed to the decoder (too long, or a
                             // character the code page lacks): StepResult::error names the workspace
                             // folder; the archive is unchanged
};

struct StepResult {
    Outcome outcome = Outcome::done;
    // With Outcome::notOpened: the cause and the file; with
    // Outcome::workspaceUnconvertible: the workspace folder, as a full path.
    CFileException error{CFileException::none, 0, CString()};

    bool Done() const { return outcome == Outcome::done; }
};

// The outcome of a directory that could not be read.
inline Outcome FromDirectoryStatus(DirectoryStatus status) {
    switch (status) {
    case DirectoryStatus::ok: return Outcome::done;
    case DirectoryStatus::outOfMemory: return Outcome::outOfMemory;
    default: return Outcome::directoryDamaged;
    }
}

}  // namespace PackFileOperation
