#include "shell/relaunch.h"

const wchar_t* const kGameFolderSwitch = L"--game-folder";

namespace {

constexpr int kMaxFolderLength = 259;  // MAX_PATH less the terminating zero

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Characters no Windows file name holds, and the colon outside "D:".
bool HasForbiddenCharacter(const std::wstring& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (c < 0x20 || c == L'"' || c == L'<' || c == L'>' || c == L'|' || c == L'?' || c == L'*' || c == L'/') return true;
        if (c == L':' && i != 1) return true;
    }
    return false;
}

// The parts between backslashes: none empty, none "." or "..".
bool PartsAreNames(const std::wstring& rest) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find(L'\\', start);
        const std::wstring part = rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"." || part == L"..") return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

bool IsFullFolderPath(const CString& folder) {
    const std::wstring& path = folder.str();
    if (path.empty() || path.size() > static_cast<std::size_t>(kMaxFolderLength) || HasForbiddenCharacter(path)) return false;
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return path.size() == 3 || PartsAreNames(path.substr(3));  // "D:\" is a drive root
    // "\\server\share...": the server and the share at least. "\\?\" and
    // "\\.\" fail here, as "?" and "." are no names.
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
        const std::wstring rest = path.substr(2);
        return rest.find(L'\\') != std::wstring::npos && PartsAreNames(rest);
    }
    return false;
}

}  // namespace

CString QuoteArgument(const CString& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument.str()) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        out += c;
        backslashes = 0;
    }
    out.append(2 * backslashes, L'\\');  // before the closing quote
    out += L'"';
    return out;
}

CString RelaunchParameters(const CString& folder) { return CString(kGameFolderSwitch) + L" " + QuoteArgument(folder); }

bool ParseRelaunchArguments(const std::vector<CString>& arguments, CString& folder) {
    if (arguments.size() != 2 || arguments[0] != kGameFolderSwitch || !IsFullFolderPath(arguments[1])) return false;
    folder = arguments[1];
    return true;
}
