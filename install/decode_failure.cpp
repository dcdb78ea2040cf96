/*
 * Maps a decoder result to the message shown: a write error names the archive, an unreadable or
 * malformed patch names the patch, and any result not listed falls to the general message about
 * the archive.
 */
#include "install/decode_failure.h"

#include "text/messages.h"
#include "xdelta/xdelta.h"

CString DecodeFailureMessage(const CString& archive, const CString& patch, int result) {
    switch (result) {
    case XDELTA_TARGET_IO: return CString::Formatted(msg::kWriteFailed, archive);
    case XDELTA_PATCH_IO:
    case XDELTA_NOT_VCDIFF:
    case XDELTA_CORRUPT:
    case XDELTA_UNSUPPORTED: return CString::Formatted(msg::kPatchDamaged, patch);
    case XDELTA_OUT_OF_MEMORY: return msg::kOutOfMemory;
    default:  // XDELTA_WRONG_SOURCE, an unreadable backup, or no output at all
        return CString::Formatted(msg::kArchiveFailed, archive);
    }
}
