#pragma once
// One record of an archive's directory, exactly as the file stores it.
#include <cstdint>

namespace PackFileOperation {

struct FileHeader {
    std::uint32_t id;
    std::uint32_t offset;
    std::uint32_t size;
};
static_assert(sizeof(FileHeader) == 12, "a directory record is 12 bytes");

}  // namespace PackFileOperation
