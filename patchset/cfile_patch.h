#pragma once
// A patch read through CFile, for the decoder's framing and window readers,
// and a source read at positions through CFile. A refused read throws
// CFileException, as every CFile operation does.
#include <algorithm>
#include <cstdint>

#include "framework/cfile.h"
#include "xdelta/io.h"

class CFilePatchInput final : public xdelta::PatchInput {
public:
    explicit CFilePatchInput(CFile& file) : m_file(file), m_size(file.GetLength()) {}
    std::uint64_t Size() const override { return m_size; }
    xdelta::Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) override {
        *got = m_file.Read(buffer, static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30)));
        return XDELTA_OK;
    }
    xdelta::Result Skip(std::uint64_t size) override {
        m_file.Seek(static_cast<std::int64_t>(size), CFile::current);
        return XDELTA_OK;
    }

private:
    CFile& m_file;
    std::uint64_t m_size;
};

class CFileSource final : public xdelta::SourceInput {
public:
    explicit CFileSource(CFile& file) : m_file(file), m_size(file.GetLength()) {}
    std::uint64_t Size() const override { return m_size; }
    xdelta::Result ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) override {
        m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
        while (size > 0) {
            const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
            const std::uint32_t got = m_file.Read(data, want);
            if (got == 0) return XDELTA_SOURCE_IO;  // the file is shorter than it was
            data += got;
            size -= got;
        }
        return XDELTA_OK;
    }

private:
    CFile& m_file;
    std::uint64_t m_size;
};
