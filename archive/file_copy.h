#pragma once
// Small file helpers of the engine: copying byte ranges between open files,
// reading a whole file, and a new file that is deleted unless it is kept.
#include <cstdint>
#include <vector>

#include "framework/cfile.h"

namespace PackFileOperation {

// Copies `count` bytes from `from` at `offset` to the current position of
// `to`. False when the source ends early.
bool CopyRange(CFile& from, std::uint64_t offset, std::uint64_t count, CFile& to);

// Reads the whole file into `buffer` (grown when needed, never shrunk) and
// sets `length`. False when it cannot be opened, is larger than 4 GiB - 1,
// or the memory cannot be had.
bool ReadWholeFile(const CString& path, unsigned openFlags, std::vector<std::uint8_t>& buffer, std::uint32_t& length);

// A listed name that can be joined to its folder as it is: it holds no
// separator. A backslash is an ordinary character in a POSIX file name, and
// the name "..\..\x" would reach outside the folder; no Windows name has one.
inline bool IsPlainName(const CString& name) { return name.Find(L'\\') < 0 && name.Find(L'/') < 0; }

// A file created for writing that is closed and deleted on destruction
// unless Keep() was called: no failure path leaves a partial file behind.
class NewFile {
public:
    explicit NewFile(CString path) : m_path(std::move(path)) {}
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates or truncates it, exclusively, or with `share` as given.
    bool Create(unsigned share = CFile::shareExclusive);
    CFile& file() { return m_file; }
    const CString& path() const { return m_path; }
    void Keep() { m_keep = true; }

private:
    CString m_path;
    CFile m_file;
    bool m_created = false;
    bool m_keep = false;
};

}  // namespace PackFileOperation
