// The anchors of framework/folder.h: which opened folder holds a path.
#include "framework/folder.h"

#include <mutex>

#include "framework/fs.h"

namespace {

struct Anchor {
    std::vector<CString> components;
    std::shared_ptr<CFolder> folder;
};

std::mutex& AnchorLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Anchor>& Anchors() {
    static std::vector<Anchor> anchors;
    return anchors;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

namespace folder_anchor {

std::vector<CString> Components(const CString& path) {
    std::vector<CString> parts;
    const std::wstring& s = path.str();
    // A path from a root (a separator, a drive) starts with a root mark, so
    // that "/a" and "a" never match each other, and an anchor of the current
    // folder (no components) holds only relative paths. "." says nothing.
    const bool drive = s.size() >= 2 && s[1] == L':';
    if ((!s.empty() && IsSeparator(s[0])) || drive) parts.push_back(CString(L"\\"));
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size() && !IsSeparator(s[j])) ++j;
        const std::wstring part = s.substr(i, j - i);
        if (!part.empty() && part != L".") parts.push_back(CString(part.c_str()));
        i = j + 1;
    }
    return parts;
}

Split Find(const CString& path, bool properly) {
    const std::vector<CString> parts = Components(path);
    Split best;
    std::size_t bestLength = 0;
    std::lock_guard<std::mutex> hold(AnchorLock());
    for (const Anchor& a : Anchors()) {
        const std::size_t n = a.components.size();
        if (n > parts.size() || (properly && n == parts.size()) || (best.anchor && n <= bestLength)) continue;
        bool holds = true;
        for (std::size_t i = 0; i < n && holds; ++i) holds = SameFileName(a.components[i], parts[i]);
        if (!holds) continue;
        best.anchor = a.folder;
        bestLength = n;
    }
    if (best.anchor) best.rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(bestLength), parts.end());
    return best;
}

}  // namespace folder_anchor

bool FolderAnchor::Open(const CString& path) {
    Close();
    auto folder = std::make_shared<CFolder>();
    if (!folder->Open(path)) return false;
    std::lock_guard<std::mutex> hold(AnchorLock());
    Anchors().push_back({folder_anchor::Components(path), folder});
    m_folder = std::move(folder);
    return true;
}

void FolderAnchor::Close() noexcept {
    if (!m_folder) return;
    {
        std::lock_guard<std::mutex> hold(AnchorLock());
        std::vector<Anchor>& anchors = Anchors();
        for (auto it = anchors.begin(); it != anchors.end(); ++it)
            if (it->folder == m_folder) {
                anchors.erase(it);
                break;
            }
    }
    m_folder.reset();  // closed when the last path resolved from it is done
}
