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

std::vector<CString> SearchPathFolders(const CString& path, wchar_t separator) {
    const std::wstring& p = path.str();
    std::vector<CString> folders;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(separator, start);
        if (end == std::wstring::npos) end = p.size();
        std::wstring dir = p.substr(start, end - start);
        if (separator == L';' && dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) folders.push_back(CString(dir));
        start = end + 1;
    }
    return folders;
}
