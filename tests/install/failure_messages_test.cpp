// Every failure the run meets, and the text the player reads for it.
#include <gtest/gtest.h>

#include "install/failure_messages.h"
#include "tests/support/scratch.h"
#include "text/messages.h"
#include "xdelta/xdelta.h"

using PackFileOperation::Outcome;
using PackFileOperation::StepResult;

namespace {
// Each result carries the same full path in its error, so an expected text holding "G\art.rcf"
// shows the path came from the error, while a bare "art.rcf" shows it came from the name argument.
// The cause stays none for outcomes whose text does not depend on it.
StepResult Step(Outcome outcome, CFileException::Cause cause = CFileException::none) {
    StepResult result;
    result.outcome = outcome;
    result.error = CFileException(cause, 0, L"G\\art.rcf");
    return result;
}
}  // namespace

// The outcome selects the text first, and the file cause matters only for notOpened: a sharing
// violation and a full disk have texts of their own, while a missing file and a denied one share
// kFileError.
TEST(FailureMessages, EachEngineOutcomeAndFileCauseHasItsText) {
    const CString art = CString::Formatted(msg::kArchiveFailed, L"art.rcf");
    const struct {
        const char* what;
        StepResult result;
        CString expected;
    } cases[] = {
        {"held by another program", Step(Outcome::notOpened, CFileException::sharingViolation),
         CString::Formatted(msg::kFileInUse, L"G\\art.rcf")},
        {"disk full", Step(Outcome::notOpened, CFileException::diskFull), msg::kDiskFull},
        {"missing", Step(Outcome::notOpened, CFileException::fileNotFound), CString::Formatted(msg::kFileError, L"G\\art.rcf")},
        {"access denied", Step(Outcome::notOpened, CFileException::accessDenied), CString::Formatted(msg::kFileError, L"G\\art.rcf")},
        {"damaged directory", Step(Outcome::directoryDamaged), art},
        {"directory too large for memory", Step(Outcome::outOfMemory), msg::kOutOfMemory},
        {"patch set does not fit", Step(Outcome::notMerged), art},
        {"an entry's content not written (a full disk)", Step(Outcome::notWritten),
         CString::Formatted(msg::kWriteFailed, L"art.rcf")},
        {"a workspace the decoder cannot be given paths in", Step(Outcome::workspaceUnconvertible),
         CString::Formatted(msg::kWorkspacePathUnconvertible, L"G\\art.rcf")},
    };
    for (const auto& c : cases) EXPECT_EQ(StepFailureMessage(L"art.rcf", c.result), c.expected) << c.what;
}

// The text follows the side that failed. Four results blame the patch and name it by its path, an
// unreadable or wrong source blames the archive, a failed target write names the archive being
// written, and running out of memory names no file.
TEST(FailureMessages, EachDecoderResultHasItsText) {
    const CString patch = L"patch\\01audio.patch";
    const CString damaged = CString::Formatted(msg::kPatchDamaged, patch);
    const CString version = CString::Formatted(msg::kArchiveFailed, L"01audio.rcf");
    const struct {
        int result;
        CString expected;
    } cases[] = {
        {XDELTA_SOURCE_IO, version},   {XDELTA_PATCH_IO, damaged},       {XDELTA_TARGET_IO, CString::Formatted(msg::kWriteFailed, L"01audio.rcf")},
        {XDELTA_NOT_VCDIFF, damaged},  {XDELTA_CORRUPT, damaged},        {XDELTA_WRONG_SOURCE, version},
        {XDELTA_UNSUPPORTED, damaged}, {XDELTA_OUT_OF_MEMORY, msg::kOutOfMemory},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeFailureMessage(L"01audio.rcf", patch, c.result), c.expected) << c.result;
}
