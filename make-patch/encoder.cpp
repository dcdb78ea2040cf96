#include "make-patch/encoder.h"

#include <filesystem>
#include <system_error>

#include "framework/fs.h"
#include "framework/process.h"
#include "make-patch/failure.h"

namespace mp {

CString AbsolutePath(const CString& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(SystemPath(path)), ec);
    if (ec) return path;
#ifdef _WIN32
    return CString(absolute.lexically_normal().wstring());
#else
    return FromUtf8(absolute.lexically_normal().string());
#endif
}

Encoder::Encoder(const CString& program) : m_program(FindProgram(program)) {
    if (m_program.IsEmpty()) Fail(kExitEncoder, text::kEncoderMissing);
}

void Encoder::Encode(const CString& source, const CString& target, const CString& patch, const CString& what) const {
    const std::vector<CString> args = {L"-e", L"-D", L"-s", AbsolutePath(source), AbsolutePath(target), AbsolutePath(patch)};
    const ProcessOutcome outcome = RunProgram(m_program, args, {L"XDELTA"});
    if (outcome.status == ProcessOutcome::exited && outcome.exitCode == 0 && FileExists(patch)) return;
    DeleteFileQuietly(patch);
    switch (outcome.status) {
    case ProcessOutcome::notFound: Fail(kExitEncoder, text::kEncoderMissing);
    case ProcessOutcome::exited: Fail(kExitEncoder, CString::Formatted(text::kEncoderFailed, what, outcome.exitCode));
    default: Fail(kExitEncoder, CString::Formatted(text::kEncoderKilled, what));
    }
}

}  // namespace mp
