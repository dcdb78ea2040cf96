#pragma once
// Writes the data region of a rebuilt archive: blocks back to back, each the
// bytes of one source range followed by its zero fill (BlockLength).
//
// Small blocks are gathered in one fixed buffer and written together, so an
// archive of many small entries costs one read per entry and one write per
// buffer; a large block goes file to file (ArchiveOutput::Copy) once what is
// gathered has been written. Memory: the buffer, whatever the archive holds.
#include <cstdint>
#include <vector>

#include "archive/rebuilt_bytes.h"
#include "framework/cfile.h"

namespace PackFileOperation {

// The rebuilt file's writes, in order, each shown to `bytes` when one is
// given: ranges of other files then go through its buffers (read, written,
// seen) rather than through a kernel copy nothing could see.
class ArchiveOutput {
public:
    ArchiveOutput(CFile& file, RebuiltBytes* bytes) : m_file(file), m_bytes(bytes) {}
    // `count` bytes of `from` at `offset`; false when `from` ends before them.
    bool Copy(CFile& from, std::uint64_t offset, std::uint64_t count);
    void Write(const std::uint8_t* data, std::size_t size);

private:
    CFile& m_file;
    RebuiltBytes* m_bytes;
};

class BlockWriter {
public:
    // `out` stands where the first block goes, at offset `position`.
    BlockWriter(ArchiveOutput& out, std::uint64_t position);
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

    ArchiveOutput& m_out;
    std::uint64_t m_position;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace PackFileOperation
