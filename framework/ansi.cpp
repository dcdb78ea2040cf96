#include "framework/ansi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "framework/fs.h"
#endif

namespace {
constexpr std::size_t kMaxPathBytes = 259;  // MAX_PATH less the terminating zero

#ifdef _WIN32
// The conversion into the ANSI code page, refusing what it cannot carry
// exactly. UTF-8 is the ANSI code page where the system option "use Unicode
// UTF-8 for worldwide language support" is on (or a manifest asks for it);
// its conversion refuses WC_NO_BEST_FIT_CHARS and a default-character report
// outright, and has no default character to report: every character but an
// unpaired surrogate can be written, and WC_ERR_INVALID_CHARS refuses those.
int ToAnsiCodePage(const CString& wide, char* out, int size) {
    if (::GetACP() == CP_UTF8)
        return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.GetString(), wide.GetLength(), out, size,
                                     nullptr, nullptr);
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.GetString(), wide.GetLength(), out, size,
                                        nullptr, &usedDefault);
    return usedDefault ? 0 : n;
}
#endif
}  // namespace

bool WideToAnsi(const CString& wide, std::string& ansi) {
    ansi.clear();
#ifdef _WIN32
    if (wide.IsEmpty()) return true;
    const int n = ToAnsiCodePage(wide, nullptr, 0);
    if (n <= 0 || static_cast<std::size_t>(n) > kMaxPathBytes) return false;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (ToAnsiCodePage(wide, &out[0], n) != n) return false;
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
