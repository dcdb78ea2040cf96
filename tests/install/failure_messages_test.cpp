// Every failure the run meets, and the text the player reads for it.
#include <gtest/gtest.h>

#include "install/failure_messages.h"
#include "tests/support/scratch.h"
#include "text/messages.h"
#include "xdelta/xdelta.h"

using PackFileOperation::Outcome;
using PackFileOperation::StepResult;

TEST(FailureMessages, EachEngineOutcomeAndFileCauseHasItsText) {
    const CString art = CString::Formatted(msg::kArchiveFailed, L"art.rcf");
    const struct {
        const char* what;
        StepResult result;
        CString expected;
    } cases[] = {
        {"held by another program", {Outcome::notOpened, CFileException(CFileException::sharingViolation, 32, L"G\\art.rcf")},
         CString::Formatted(msg::kFileInUse, L"G\\art.rcf")},
        {"disk full", {Outcome::notOpened, CFileException(CFileException::diskFull, 28, L"G\\art.rcf")}, msg::kDiskFull},
        {"missing", {Outcome::notOpened, CFileException(CFileException::fileNotFound, 2, L"G\\art.rcf")},
         CString::Formatted(msg::kFileError, L"G\\art.rcf")},
        {"access denied", {Outcome::notOpened, CFileException(CFileException::accessDenied, 5, L"G\\art.rcf")},
         CString::Formatted(msg::kFileError, L"G\\art.rcf")},
        {"damaged directory", {Outcome::directoryDamaged}, art},
        {"directory too large for memory", {Outcome::outOfMemory}, msg::kOutOfMemory},
        {"patch set does not fit", {Outcome::notMerged}, art},
    };
    for (const auto& c : cases) EXPECT_EQ(StepFailureMessage(L"art.rcf", c.result), c.expected) << c.what;
}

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
