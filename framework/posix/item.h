#pragma once
// POSIX: the folder that holds an item, opened from the item's anchor one
// folder at a time (framework/folder.h), and the item's name in it.
#include <fcntl.h>

#include <memory>
#include <string>

#include "framework/cstring.h"
#include "framework/folder.h"

namespace posix_fs {

// A folder held open for one operation: the anchor's own descriptor, one
// opened below it, or (below no anchor) one the system resolved.
class OpenedFolder {
public:
    OpenedFolder() = default;
    ~OpenedFolder();
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;

    // The folder at `path` itself. False with errno set.
    bool Resolve(const CString& path);
    int fd() const { return m_fd; }
    bool anchored() const { return m_anchor != nullptr; }
    // The descriptor, now the caller's (a copy when it is an anchor's own).
    int Detach();

private:
    friend class Item;
    bool Walk(const std::vector<CString>& parts, std::size_t count);

    std::shared_ptr<CFolder> m_anchor;  // keeps the anchor's descriptor open meanwhile
    int m_fd = AT_FDCWD;
    bool m_owned = false;
};

// An item: its folder, open, and its bare name there.
class Item {
public:
    // False with errno set when its folder cannot be reached (a link or a
    // junction on the way below the anchor gives ELOOP or ENOTDIR).
    bool Resolve(const CString& path);
    int dir() const { return m_folder.fd(); }
    const char* name() const { return m_name.c_str(); }
    // Below an anchor nothing is followed, the item itself neither.
    bool anchored() const { return m_folder.anchored(); }
    int NoFollow() const { return anchored() ? O_NOFOLLOW : 0; }
    int StatFlags() const;  // for fstatat: AT_SYMLINK_NOFOLLOW below an anchor

private:
    OpenedFolder m_folder;
    std::string m_name;
};

// True when `name` in `dir` is a regular file itself (not followed).
bool IsRegularItem(int dir, const char* name);

}  // namespace posix_fs
