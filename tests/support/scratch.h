#pragma once
// Test helpers: a scratch folder that becomes the current folder for one
// test, and small file utilities.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "framework/cstring.h"

using Bytes = std::vector<std::uint8_t>;

// Readable CString values in test failures.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << ToUtf8(s) << '"'; }

// Creates a fresh empty folder, makes it the current folder, and on
// destruction goes back and deletes it with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's absolute path in the framework's backslash form.
    const CString& Path() const { return m_path; }

private:
    CString m_path;
    CString m_previous;
};

// Between our backslash paths and std::filesystem's.
std::filesystem::path NativePath(const CString& path);
CString FromNativePath(const std::filesystem::path& path);

void WriteFileBytes(const CString& path, const Bytes& data);
Bytes ReadFileBytes(const CString& path);  // empty vector when missing
bool PathExists(const CString& path);
void MakeFolder(const CString& path);       // with parents
void RemoveTree(const CString& path);
void MakeReadOnly(const CString& path);

void PutU32(Bytes& b, std::size_t at, std::uint32_t v);
std::uint32_t GetU32(const Bytes& b, std::size_t at);
Bytes Pattern(std::size_t size, std::uint32_t seed);
