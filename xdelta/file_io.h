#pragma once
// The patch, the source and the target as files. Paths are narrow strings:
// the ANSI code page on Windows (converted to UTF-16 for the wide file
// functions), UTF-8 on POSIX.
#include <cstddef>
#include <cstdint>
#include <string>

#include "xdelta/buffer.h"
#include "xdelta/io.h"

namespace xdelta {

class FilePatch final : public PatchInput {
public:
    FilePatch() = default;
    ~FilePatch() override;
    FilePatch(const FilePatch&) = delete;
    FilePatch& operator=(const FilePatch&) = delete;

    Result Open(const char* path);  // XDELTA_PATCH_IO when it cannot be opened
    std::uint64_t Size() const override { return m_size; }
    Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) override;
    Result Skip(std::uint64_t size) override;

private:
    friend class FileTarget;
#ifdef _WIN32
    void* m_file = nullptr;
#else
    int m_fd = -1;
#endif
    std::uint64_t m_size = 0;
};

// The source, read at positions (see SourceReader for the caching).
class FileSource final : public SourceInput {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Result Open(const char* path);  // XDELTA_SOURCE_IO when it cannot be opened
    std::uint64_t Size() const override { return m_size; }
    Result ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override;

private:
    friend class FileTarget;
#ifdef _WIN32
    void* m_file = nullptr;
#else
    int m_fd = -1;
#endif
    std::uint64_t m_size = 0;
};

// A target written front to back through a buffer. It is removed when it
// is destroyed without a successful Commit().
class FileTarget final : public TargetOutput {
public:
    FileTarget() = default;
    ~FileTarget() override;
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    // Creates the file new, exclusively, never following a link. Refuses
    // (XDELTA_TARGET_IO, left alone) a name that anything has already: the
    // source, the patch, a file, a folder, a link, dangling or not.
    Result Create(const char* path, const FileSource* source, const FilePatch& patch);
    Result Write(const std::uint8_t* data, std::size_t size) override;
    Result Commit();  // flushes and closes

private:
    Result WriteThrough(const std::uint8_t* data, std::size_t size);
    Result Flush();
    void Discard();

#ifdef _WIN32
    void* m_file = nullptr;
    std::wstring m_path;
#else
    int m_fd = -1;
    std::string m_path;
#endif
    bool m_removeOnFailure = false;
    Buffer m_buffer;
    std::size_t m_used = 0;
};

constexpr std::size_t kTargetBufferSize = 1u << 20;
// Writes of at least this size bypass the buffer.
constexpr std::size_t kTargetWriteThrough = 64u << 10;

}  // namespace xdelta
