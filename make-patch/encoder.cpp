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
    Run({}, source, target, patch, what);
}

void Encoder::EncodeSmall(const CString& source, std::uint64_t sourceSize, const CString& target, const CString& patch,
                          const CString& what) const {
    constexpr std::uint64_t kDefaultWindow = 64u << 20;
    std::uint64_t window = 512u << 10;
    while (window < sourceSize && window < kDefaultWindow) window *= 2;
    std::vector<CString> options;
    if (window < kDefaultWindow) options = {L"-B", CString::Formatted(L"%u", static_cast<unsigned long long>(window))};
    Run(options, source, target, patch, what);
}

void Encoder::Run(std::vector<CString> args, const CString& source, const CString& target, const CString& patch,
                  const CString& what) const {
    for (const CString& a : {CString(L"-e"), CString(L"-D"), CString(L"-s"), AbsolutePath(source), AbsolutePath(target), AbsolutePath(patch)})
        args.push_back(a);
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
