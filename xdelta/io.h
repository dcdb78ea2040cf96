#pragma once
// What the decoder reads and writes, behind three small interfaces: the
// patch (read front to back), the source (positional reads) and the target
// (written front to back). The file versions (file_io.h) serve the
// library's exports; the in-memory patch and source below serve the
// decoder fuzzer, and the source also a check that decodes against bytes
// already in memory (patchset/decode_check.cpp).
#include <cstddef>
#include <cstdint>

#include "xdelta/result.h"

namespace xdelta {

class PatchInput {
public:
    virtual ~PatchInput() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to `size` bytes at the current position; `*got` = 0 at the end.
    virtual Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) = 0;
    virtual Result Skip(std::uint64_t size) = 0;  // never beyond Size()
};

class SourceInput {
public:
    virtual ~SourceInput() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly [offset, offset + size) into `data`. The caller checks
    // the range against Size() first.
    virtual Result ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) = 0;
};

class TargetOutput {
public:
    virtual ~TargetOutput() = default;
    virtual Result Write(const std::uint8_t* data, std::size_t size) = 0;
};

class MemoryPatch final : public PatchInput {
public:
    MemoryPatch(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) override;
    Result Skip(std::uint64_t size) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class MemorySource final : public SourceInput {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    Result ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace xdelta
