#pragma once
// Small file helpers of make-patch's own.
#include <cstdint>
#include <vector>

#include "framework/cstring.h"

namespace mp {

// The size of a file; throws CFileException when it cannot be opened.
std::uint64_t FileSize(const CString& path);

// Writes a file of this run's own, without a lock on it. On POSIX a lock
// lasts while any copy of its descriptor is open, and a program being
// started on another thread holds a copy of every descriptor until it has
// loaded: a locked write could leave the file locked for a moment after it
// was closed, and a check that reads it back at once would fail. Throws
// CFileException; nothing is left at `path` then.
void WriteBytes(const CString& path, const std::vector<std::uint8_t>& bytes);

}  // namespace mp
