// The part of the process runner that every platform compiles.
#include "framework/process.h"

CString QuoteWindowsArgument(const CString& argument) {
    const std::wstring& a = argument.str();
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    // Backslashes are literal except before a quote, where each one must be
    // doubled; the closing quote counts as such a quote.
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return CString(out);
}
