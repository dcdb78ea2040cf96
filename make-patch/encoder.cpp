/*
 * Builds the option sets for xdelta3 and runs the program on one source and target.
 * CandidateOptions sizes the source window with SourceWindow and returns the sets; Encoder finds
 * the program once, at construction, and Encode turns one set into an argument list, runs it and
 * converts any failure into an mp::Failure.
 */
#include "make-patch/encoder.h"

#include <filesystem>
#include <system_error>

#include "framework/fs.h"
#include "framework/process.h"
#include "make-patch/failure.h"

namespace mp {

CString AbsolutePath(const CString& path) {
    std::error_code ec;
    // lexically_normal works on the text alone, so "a/link/../b" becomes "a/b" even if link is a
    // symbolic link.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(SystemPath(path)), ec);
    if (ec) return path;
#ifdef _WIN32
    return CString(absolute.lexically_normal().wstring());
#else
    return FromUtf8(absolute.lexically_normal().string());
#endif
}

std::uint64_t SourceWindow(std::uint64_t size) {
    // Doubles from 512 KiB: a 3 MiB source passes 1 and 2 MiB and gets 4 MiB; one of exactly 64
    // MiB gets 64 MiB.
    std::uint64_t window = 512u << 10;
    while (window < size && window < (std::uint64_t{1} << 31)) window *= 2;
    return window;
}

std::vector<EncoderOptions> CandidateOptions(std::uint64_t sourceSize, std::uint64_t targetSize, bool entry, bool fast) {
    constexpr std::uint64_t kDefaultWindow = 64u << 20;
    constexpr std::uint64_t kLargeInput = 1u << 20;
    const std::vector<CString> window = {L"-B", CString::Formatted(L"%u", static_cast<unsigned long long>(SourceWindow(sourceSize)))};
    std::vector<EncoderOptions> sets;
    sets.push_back({entry && SourceWindow(sourceSize) < kDefaultWindow ? window : std::vector<CString>{}, L"默认", true});
    if (fast) return sets;
    const auto add = [&](std::vector<CString> arguments) {
        arguments.insert(arguments.end(), window.begin(), window.end());
        CString label;
        for (const CString& a : arguments) label += (label.IsEmpty() ? L"" : L" ") + a;
        // Added after the label is built, so the summary shows "-9 -N -B 4194304" without the -S
        // none.
        arguments.insert(arguments.end(), {L"-S", L"none"});
        sets.push_back({arguments, label, false});
    };
    // A 100 MiB source gets four sets: the defaults and three with -B 134217728. A 300 KiB source
    // and target get two.
    if (sourceSize > kDefaultWindow) add({});
    add({L"-9", L"-N"});
    if (sourceSize >= kLargeInput || targetSize >= kLargeInput) add({L"-9", L"-I", L"0"});
    return sets;
}

Encoder::Encoder(const CString& program) : m_program(FindProgram(program)) {
    if (m_program.IsEmpty()) Fail(kExitEncoder, text::kEncoderMissing);
}

void Encoder::Encode(const CString& source, const CString& target, const CString& patch, const CString& what,
                     const EncoderOptions& options) const {
    std::vector<CString> args = {L"-e", L"-D"};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    for (const CString& a : {CString(L"-s"), AbsolutePath(source), AbsolutePath(target), AbsolutePath(patch)})
        args.push_back(a);
    const ProcessOutcome outcome = RunProgram(m_program, args, {L"XDELTA"});
    // An exit status of 0 is not enough; the patch file must exist too.
    if (outcome.status == ProcessOutcome::exited && outcome.exitCode == 0 && FileExists(patch)) return;
    DeleteFileQuietly(patch);
    // Fail never returns, so no case falls into the next.
    switch (outcome.status) {
    case ProcessOutcome::notFound: Fail(kExitEncoder, text::kEncoderMissing);
    case ProcessOutcome::exited: Fail(kExitEncoder, CString::Formatted(text::kEncoderFailed, what, outcome.exitCode));
    default: Fail(kExitEncoder, CString::Formatted(text::kEncoderKilled, what));
    }
}

}  // namespace mp
