/*
 * Turns failure causes and result codes into the text the player sees. Each switch ends in a
 * default, so a code it does not name still gets a message. StepFailureMessage passes an archive
 * that did not open to FileErrorMessage, while unmatched decode results and step outcomes end in
 * ArchiveFailedMessage.
 */
#include "install/failure_messages.h"

#include "text/messages.h"
#include "xdelta/xdelta.h"

CString FileErrorMessage(const CFileException& e) {
    switch (e.m_cause) {
    case CFileException::diskFull: return msg::kDiskFull;
    case CFileException::sharingViolation: return CString::Formatted(msg::kFileInUse, e.m_strFileName);
    default: return CString::Formatted(msg::kFileError, e.m_strFileName);
    }
}

CString DecodeFailureMessage(const CString& archive, const CString& patch, int result) {
    switch (result) {
    case XDELTA_TARGET_IO: return CString::Formatted(msg::kWriteFailed, archive);
    case XDELTA_PATCH_IO:
    case XDELTA_NOT_VCDIFF:
    case XDELTA_CORRUPT:
    case XDELTA_UNSUPPORTED: return CString::Formatted(msg::kPatchDamaged, patch);
    case XDELTA_OUT_OF_MEMORY: return msg::kOutOfMemory;
    default:  // XDELTA_WRONG_SOURCE, an unreadable backup, or no output at all
        return ArchiveFailedMessage(archive);
    }
}

// A source mismatch is not told apart here as it is in DecodeFailureMessage: it lands in the
// default with the patch faults, so the text names the patch and not the archive.
CString RestoreFailureMessage(const CString& archive, const CString& patch, int result) {
    switch (result) {
    case XDELTA_TARGET_IO: return CString::Formatted(msg::kWriteFailed, archive);
    case XDELTA_OUT_OF_MEMORY: return msg::kOutOfMemory;
    default: return CString::Formatted(msg::kRestoreDataDamaged, patch);
    }
}

CString StepFailureMessage(const CString& archive, const PackFileOperation::StepResult& result) {
    using PackFileOperation::Outcome;
    switch (result.outcome) {
    case Outcome::notOpened: return FileErrorMessage(result.error);
    case Outcome::outOfMemory: return msg::kOutOfMemory;
    case Outcome::notWritten: return CString::Formatted(msg::kWriteFailed, archive);
    case Outcome::workspaceUnconvertible:
        // The folder travels in the file name of result.error, which must therefore be filled in
        // for this outcome too.
        return CString::Formatted(msg::kWorkspacePathUnconvertible, result.error.m_strFileName);
    default: return ArchiveFailedMessage(archive);
    }
}

CString ArchiveFailedMessage(const CString& archive) { return CString::Formatted(msg::kArchiveFailed, archive); }
