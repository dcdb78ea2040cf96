#pragma once
// CFile: a file handle whose refused operations throw CFileException.
//
// Opening "exclusively" is share mode 0 on Windows and an advisory lock
// (flock) on POSIX. Paths use backslashes; the POSIX back end maps them.
#include <cstdint>
#include <memory>

#include "framework/cstring.h"

class CFileException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        accessDenied,
        sharingViolation,
        diskFull,
        endOfFile,
        tooManyOpenFiles,
    };

    CFileException(Cause cause, long osError, CString fileName)
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

    // A short Chinese description of the cause, for messages to the user.
    CString GetCauseText() const;

    Cause m_cause;
    long m_lOsError;
    CString m_strFileName;
};

// Which file an open handle is and how it stood: its volume and index, its
// size, names and change time (the kernel's ctime on POSIX, which every
// write sets and no call can set back; the change time on Windows). Two
// equal stamps of one handle, or of two handles, taken apart: the same file,
// and nothing written to it between.
struct FileStamp {
    std::uint64_t volume = 0, index = 0, size = 0, changed = 0;
    std::uint32_t links = 0;
    friend bool operator==(const FileStamp& a, const FileStamp& b) {
        return a.volume == b.volume && a.index == b.index && a.size == b.size && a.changed == b.changed && a.links == b.links;
    }
    friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,  // nobody else may open the file meanwhile
        shareDenyWrite = 0x0020,  // others may read, not write
        modeCreate = 0x1000,      // create a new file; fails when anything has the name
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns false (and fills *error when given) instead of throwing. Only
    // a regular file is opened (never blocking on anything else), a link
    // below an anchor is never followed (framework/folder.h), and with
    // modeCreate the file is made new, exclusively, without following a link.
    bool Open(const CString& path, unsigned flags, CFileException* error = nullptr);

    // Reads up to count bytes; fewer only at the end of the file.
    std::uint32_t Read(void* buffer, std::uint32_t count);
    // Writes all count bytes or throws.
    void Write(const void* buffer, std::uint32_t count);
    std::uint64_t Seek(std::int64_t offset, SeekPosition from);
    std::uint64_t GetLength() const;
    // The number of names the file has (hard links).
    std::uint32_t GetLinkCount() const;
    // Throws when the system cannot tell.
    FileStamp GetStamp() const;
    // Copies up to count bytes from this file's position to the position of
    // `to` (both advance); fewer only at the end of this file. Inside the
    // kernel where the system can (copy_file_range), through a buffer
    // otherwise. A refused read throws naming this file, a refused write
    // naming `to`.
    std::uint64_t CopyTo(CFile& to, std::uint64_t count);
    // Pushes written data to the disk (FlushFileBuffers / fsync). On Linux
    // the disk is asked to start taking a large file's data while it is
    // written (as the Windows cache does of itself), so the flush at the end
    // waits for the last part only.
    void Flush();
    // For a large file written front to back and flushed at the end: what
    // is written is also flushed beside the writes, on a thread of its own,
    // each time 64 MiB more have been written (and the last such flush has
    // ended), so that Flush has little left to do. Where the disk keeps
    // writes in a cache of its own until it is told (a virtual disk, a
    // drive's write cache), that is most of Flush's time. A failure there is
    // thrown by Flush. Linux only; elsewhere nothing.
    void FlushWhileWriting() noexcept;
    // Closes the file; a failure to close a written file throws.
    void Close();
    // Closes without reporting anything (for clean-up on a failure path).
    void Abort() noexcept;
    // A hint that this file's cached data will not be read again: on Linux
    // its clean pages are dropped now, so that replacing or deleting the file
    // later need not (the dropping is cheaper in bulk, and it can be done
    // beside other work); elsewhere nothing.
    void ForgetCachedData() noexcept;
    bool IsOpen() const;

    const CString& GetFilePath() const { return m_path; }

    // Remove, Rename and Replace act on a regular file only (a link, a
    // folder or a special file at `path` or `from` throws) and never follow
    // a link below an anchor.
    static void Remove(const CString& path);
    // Renames; never replaces an existing file. Durable when it returns
    // (MoveFileEx with write-through; on POSIX the folder is flushed).
    static void Rename(const CString& from, const CString& to);
    // Replaces `to` with `from` in one step, durable when it returns
    // (MoveFileEx with replace and write-through; rename(2), then the folder
    // flushed).
    static void Replace(const CString& from, const CString& to);

private:
    [[noreturn]] void ThrowLast() const;
    std::uint64_t CopyThroughBuffer(CFile& to, std::uint64_t count);

#ifdef _WIN32
    void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
    int m_fd = -1;
    std::uint64_t m_unsent = 0;  // bytes written since the disk was last asked to take them
    void Written(std::uint64_t bytes) noexcept;
    struct FlushesAhead;
    std::unique_ptr<FlushesAhead> m_ahead;  // FlushWhileWriting's
    void EndFlushesAhead() noexcept;
#endif
    CString m_path;
};
