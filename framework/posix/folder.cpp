// POSIX back end of CFolder and of the resolution of a path from its anchor.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/fs.h"
#include "framework/posix/item.h"

// Turns paths into open folder descriptors, so that later calls can work relative to a folder
// already held open. A path below an anchor is walked one part at a time and no link is entered; a
// path below none is opened as the system resolves it. An item is its parent folder's descriptor
// plus its last name, and CFolder keeps a descriptor detached from such a resolution. Failures
// return false and leave the reason in errno.
bool CFolder::Open(const CString& path) {
    Close();
    posix_fs::OpenedFolder opened;
    if (!opened.Resolve(path)) return false;
    m_fd = opened.Detach();
    if (m_fd < 0) return false;
    m_path = path;
    return true;
}

void CFolder::Close() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path = CString();
}

bool CFolder::IsOpen() const { return m_fd >= 0; }

namespace posix_fs {

OpenedFolder::~OpenedFolder() {
    if (m_owned) ::close(m_fd);
}

// Opens the first `count` of `parts` one below the other, from the anchor,
// never following a link.
bool OpenedFolder::Walk(const std::vector<CString>& parts, std::size_t count) {
    m_fd = m_anchor->Fd();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ToUtf8(parts[i]);
        if (name == ".") continue;
        if (name == "..") {  // never out of the anchor
            errno = EACCES;
            return false;
        }
        int next;
        do next = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (next < 0 && errno == EINTR);
        if (next < 0) return false;
        // The first step starts at the anchor's own descriptor, which is not ours to close; only
        // folders opened here are. If a later part fails, m_fd still holds the last one opened and
        // the destructor closes it.
        if (m_owned) ::close(m_fd);
        m_fd = next;
        m_owned = true;
    }
    return true;
}

bool OpenedFolder::Resolve(const CString& path) {
    folder_anchor::Split split = folder_anchor::Find(path, false);
    if (split.anchor) {
        m_anchor = std::move(split.anchor);
        return Walk(split.rest, split.rest.size());
    }
    const std::string sys = SystemPath(path);
    do m_fd = ::open(sys.empty() ? "." : sys.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (m_fd < 0 && errno == EINTR);
    m_owned = m_fd >= 0;
    return m_owned;
}

int OpenedFolder::Detach() {
    // A descriptor that is not owned still belongs to the anchor, so the caller gets a duplicate
    // it may close. AT_FDCWD is no real descriptor and is turned into -1, which makes fcntl fail.
    if (!m_owned) return ::fcntl(m_fd == AT_FDCWD ? -1 : m_fd, F_DUPFD_CLOEXEC, 0);
    m_owned = false;
    return m_fd;
}

bool Item::Resolve(const CString& path) {
    folder_anchor::Split split = folder_anchor::Find(path, true);
    if (split.anchor) {
        m_name = ToUtf8(split.rest.back());
        if (m_name == "." || m_name == "..") {
            errno = EACCES;
            return false;
        }
        m_folder.m_anchor = std::move(split.anchor);
        // The last part is left unopened, as it may not exist yet: for the parts a, b, c only a
        // and b are walked and c becomes the name.
        return m_folder.Walk(split.rest, split.rest.size() - 1);
    }
    // Below no anchor: the folder as the system finds it, the name as given.
    const std::string sys = SystemPath(path);
    const std::size_t slash = sys.rfind('/');
    m_name = slash == std::string::npos ? sys : sys.substr(slash + 1);
    // "/tmp/x" splits into "/tmp" and "x", "/x" into "/" and "x", and a plain "x" gets "." as its
    // folder.
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : sys.substr(0, slash);
    int fd;
    do fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    m_folder.m_fd = fd;
    m_folder.m_owned = true;
    return true;
}

int Item::StatFlags() const { return anchored() ? AT_SYMLINK_NOFOLLOW : 0; }

// Looks at the item itself, so a link to a regular file gives false, and so does a failed stat.
bool IsRegularItem(int dir, const char* name) {
    struct stat st;
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace posix_fs
