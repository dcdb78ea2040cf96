/*
 * Locates the demo folder, copies folder trees and compares two of them. CString paths pass
 * through NativePath before std::filesystem sees them. SameTree lists both trees first and reads
 * contents only when the names agree, so a missing item is reported ahead of changed bytes.
 */
#include "tests/support/demo.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "framework/fs.h"

namespace sfs = std::filesystem;


CString DemoFolder() {
    const char* dir = std::getenv("DEMO_DIR");
    if (!dir || !*dir) return CString();
    CString path = FromUtf8(dir);
#ifdef _WIN32
    // The fixture runs natively: a Unix path is drive Z: under Wine.
    if (path.GetLength() > 0 && path.GetString()[0] == L'/') {
        // For example, /tmp/demo becomes Z:\tmp\demo.
        std::wstring w = L"Z:" + path.str();
        for (wchar_t& c : w)
            if (c == L'/') c = L'\\';
        path = CString(w);
    }
#endif
    return path;
}

void CopyTree(const CString& from, const CString& to) {
    // Files found only in the target stay there.
    sfs::copy(NativePath(from), NativePath(to), sfs::copy_options::recursive | sfs::copy_options::overwrite_existing);
}

bool SameTree(const CString& a, const CString& b, std::string& diff, const std::vector<std::string>& ignore) {
    auto files = [&ignore](const sfs::path& root) {
        std::map<std::string, sfs::path> out;
        for (const auto& e : sfs::recursive_directory_iterator(root)) {
            const std::string name = sfs::relative(e.path(), root).generic_string();
            // "data/a.bin" gives "data"; without a slash, find returns npos and substr keeps the
            // whole name.
            const std::string top = name.substr(0, name.find('/'));
            if (std::find(ignore.begin(), ignore.end(), top) != ignore.end()) continue;
            // The trailing slash makes a file and a folder of the same name differ.
            out[name + (e.is_directory() ? "/" : "")] = e.path();
        }
        return out;
    };
    const auto fa = files(NativePath(a)), fb = files(NativePath(b));
    for (const auto& [name, path] : fa)
        if (!fb.count(name)) return diff = "only in " + ToUtf8(a) + ": " + name, false;
    for (const auto& [name, path] : fb)
        if (!fa.count(name)) return diff = "only in " + ToUtf8(b) + ": " + name, false;
    // Both maps hold the same keys by now, so fb.at cannot throw.
    for (const auto& [name, path] : fa) {
        if (name.back() == '/') continue;
#ifdef _WIN32
        const CString pa(path.wstring()), pb(fb.at(name).wstring());
#else
        const CString pa = FromUtf8(path.string()), pb = FromUtf8(fb.at(name).string());
#endif
        if (ReadFileBytes(pa) != ReadFileBytes(pb)) return diff = "differs: " + name, false;
    }
    return true;
}
