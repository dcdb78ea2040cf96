#pragma once
// A patch read through CFile, for the decoder's framing and window readers.
// A refused read throws CFileException, as every CFile operation does.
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
