#include "framework/ansi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "framework/fs.h"
#endif

namespace {
constexpr std::size_t kMaxPathBytes = 259;  // MAX_PATH less the terminating zero
}

bool WideToAnsi(const CString& wide, std::string& ansi) {
    ansi.clear();
#ifdef _WIN32
    if (wide.IsEmpty()) return true;
    BOOL usedDefault = FALSE;
    // Code pages that take no default-character report (UTF-7/8) are never the ACP here.
    int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.GetString(), wide.GetLength(), nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault || static_cast<std::size_t>(n) > kMaxPathBytes) return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.GetString(), wide.GetLength(), &out[0], n, nullptr, &usedDefault) != n || usedDefault)
        return false;
    ansi = std::move(out);
    return true;
#else
    if (FromUtf8(ToUtf8(wide)) != wide) return false;  // unpaired surrogates do not survive
    std::string out = SystemPath(wide);
    if (out.size() > kMaxPathBytes) return false;
    ansi = std::move(out);
    return true;
#endif
}
