#pragma once
// Reading parts of a large file through one buffer, a window onto the file.
// A part inside the window costs nothing; a part that goes on in file order
// from the last one (give or take a block's padding) fills the whole window
// with one read, so a walk in file order reads each byte once in large
// reads; a part elsewhere reads only what the caller says it will go on to
// use from there, so a walk in another order reads nothing twice either.
#include <cstdint>
#include <memory>

#include "framework/cfile.h"
#include "framework/cstring.h"

namespace mp {

class WindowReader {
public:
    // Opens `path` for reading, shared with other readers; throws
    // CFileException when it cannot.
    explicit WindowReader(const CString& path, std::uint32_t window = kDefaultWindow);
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;

    // The `size` bytes at `offset` (size at most Window()), valid until the
    // next call. `ahead`: how many bytes from `offset` on the caller will
    // read in order (at least `size`). Throws CFileException (endOfFile)
    // when the file ends before offset + size.
    const std::uint8_t* Get(std::uint64_t offset, std::uint32_t size, std::uint64_t ahead);

    std::uint32_t Window() const { return m_window; }
    std::uint64_t Length() const { return m_length; }
    const CString& Path() const { return m_file.GetFilePath(); }

    static constexpr std::uint32_t kDefaultWindow = 4u << 20;

private:
    CFile m_file;
    std::uint64_t m_length = 0;
    std::uint32_t m_window;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint64_t m_start = 0;   // file offset of the buffer's first byte
    std::uint32_t m_filled = 0;  // bytes in the buffer
    std::uint64_t m_lastEnd = 0; // end of the last part asked for
};

}  // namespace mp
