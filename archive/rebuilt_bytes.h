#pragma once
// What sees the rebuilt "art.rcf" byte for byte, front to back, as the
// engine writes it: the run hashes the new archive there instead of reading
// it back. It lends the buffers the engine reads other files' ranges into,
// so those bytes are copied once, into the file, and seen where they lie.
#include <cstddef>
#include <cstdint>

namespace PackFileOperation {

class RebuiltBytes {
public:
    virtual ~RebuiltBytes() = default;
    // A free buffer of Chunk() bytes; waits for one.
    virtual std::uint8_t* Take(std::size_t& index) = 0;
    virtual std::uint32_t Chunk() const = 0;
    // A buffer back unused.
    virtual void Give(std::size_t index) = 0;
    // The next `size` bytes of the file, written from buffer `index`, which
    // comes back once they are seen.
    virtual void Written(const std::uint8_t* data, std::size_t size, std::size_t index) = 0;
    // The next `size` bytes, written from memory the engine reuses.
    virtual void WrittenCopy(const std::uint8_t* data, std::size_t size) = 0;
};

}  // namespace PackFileOperation
