#pragma once
// Reading an archive's entry count and directory, with the checks that keep
// a damaged or hostile archive from being read past its end or rebuilt over
// its own directory.
#include <cstdint>
#include <vector>

#include "archive/file_header.h"
#include "framework/cfile.h"

namespace PackFileOperation {

constexpr std::uint32_t kCountOffset = 56;
constexpr std::uint32_t kDirectoryOffset = 60;
constexpr std::uint32_t kRecordSize = 12;

// The count at byte 56; 0 when the file is too short to hold it (a file of
// 56 bytes or less is an archive without entries).
std::uint32_t ReadEntryCount(CFile& archive);

enum class DirectoryStatus { ok, doesNotFit, pointsOutside, outOfMemory };

// Reads count and directory. The directory must fit in the file, and every
// record's data must lie in the file behind the directory.
DirectoryStatus ReadDirectory(CFile& archive, std::vector<FileHeader>& records);

// The block a file of `length` bytes takes: length with its low 8 bits
// cleared, plus 256 (always 1 to 256 bytes of zero fill).
inline std::uint64_t BlockLength(std::uint64_t length) { return (length & ~std::uint64_t{0xFF}) + 256; }

}  // namespace PackFileOperation
