#pragma once
// Writes the data region of a rebuilt archive: blocks back to back, each the
// bytes of one source range followed by its zero fill (BlockLength).
//
// Small blocks are gathered in one fixed buffer and written together, so an
// archive of many small entries costs one read per entry and one write per
// buffer; a large block goes file to file through CFile::CopyTo (a kernel
// copy where the system has one) once what is gathered has been written.
// Memory: the buffer, whatever the archive holds.
#include <cstdint>
#include <vector>

#include "framework/cfile.h"

namespace PackFileOperation {

class BlockWriter {
public:
    // `out` stands where the first block goes, at offset `position`.
    BlockWriter(CFile& out, std::uint64_t position);
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Appends the block of `length` bytes of `from` at `offset`. False when
    // `from` ends before them; what was appended until then stays.
    bool Append(CFile& from, std::uint64_t offset, std::uint64_t length);
    // Writes what is gathered; `out` then stands at Position().
    void Finish();
    // Where the next block starts.
    std::uint64_t Position() const { return m_position; }

    static constexpr std::size_t kGatherBytes = 1u << 20;
    // Blocks from this length on are copied file to file.
    static constexpr std::uint64_t kDirectCopyBytes = 128u << 10;

private:
    void WriteGathered();

    CFile& m_out;
    std::uint64_t m_position;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace PackFileOperation
