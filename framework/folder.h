#pragma once
// Folders by handle: a folder the run works in (the game folder,
// "setup-restore", the workspace, the log's folder) is opened once, and
// every item inside it is reached from that handle by its bare name, never
// through a joined path the system resolves again, never following a link
// or a junction.
//
// A FolderAnchor opens a folder and, while it lives, anchors the paths
// below it: CFile and the functions of framework/fs.h, given such a path,
// start from the anchor's handle and open each folder on the way one at a
// time relative to the one before, refusing a link, a junction or anything
// that is not a folder; the item itself is never followed either, and only
// a regular file is opened as a file. The anchor's own path may pass through
// links (the folder the player chose may be a library linked back from
// another drive). A path below no anchor (the patch set) is resolved by the
// system up to its last component; what is opened there must still be a
// regular file, and what is created is made new without following a link.
#include <memory>
#include <vector>

#include "framework/cstring.h"

class CFolder {
public:
    CFolder() = default;
    ~CFolder() { Close(); }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    // Opens the folder at `path`: below an anchor as every path there, never
    // through a link; otherwise as the system finds it, links and all (the
    // folder the player chose).
    bool Open(const CString& path);
    void Close() noexcept;
    bool IsOpen() const;
    const CString& Path() const { return m_path; }

#ifdef _WIN32
    void* Handle() const { return m_handle; }
#else
    int Fd() const { return m_fd; }
#endif

private:
    CString m_path;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Anchors the paths below `path` until it is destroyed (see above). Anchors
// may nest and repeat; the longest one that holds a path is used.
class FolderAnchor {
public:
    FolderAnchor() = default;
    explicit FolderAnchor(const CString& path) { Open(path); }
    ~FolderAnchor() { Close(); }
    FolderAnchor(const FolderAnchor&) = delete;
    FolderAnchor& operator=(const FolderAnchor&) = delete;

    // False when the folder cannot be opened: paths below it then stay
    // unanchored, and the operations on them report what is wrong.
    bool Open(const CString& path);
    void Close() noexcept;
    bool IsOpen() const { return m_folder != nullptr; }

private:
    std::shared_ptr<CFolder> m_folder;
};

namespace folder_anchor {

// A path split at its anchor: `anchor` is the anchoring folder (null when
// none holds the path) and `rest` the components below it, in order.
struct Split {
    std::shared_ptr<CFolder> anchor;
    std::vector<CString> rest;
};

// The longest anchor that holds `path`; `properly` asks for one that holds
// it strictly below itself (the path is an item inside it), so that a path
// equal to an anchor is split at the anchor above, if any.
Split Find(const CString& path, bool properly);

// The path's components ('\' and '/' both separate; empty ones dropped).
std::vector<CString> Components(const CString& path);

}  // namespace folder_anchor
