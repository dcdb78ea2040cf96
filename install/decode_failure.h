#pragma once
// The text for a failed decode of a delta archive, from the decoder's
// result (xdelta/xdelta.h). A patch the decoder cannot read (not VCDIFF,
// malformed or truncated, a feature it does not know, unreadable) is a
// damaged download; only output that does not match its checksum, or a
// source too short for the patch, means another game version.
#include "framework/cstring.h"

// `archive` is the archive's file name ("01audio.rcf"), `patch` the patch
// file's path as the run names it ("patch\01audio.patch").
CString DecodeFailureMessage(const CString& archive, const CString& patch, int result);
