/*
 * Parses the framing of a patch front to back, leaving the sections undecoded. PatchStream
 * supplies the bytes through one buffer and counts those consumed, so that a length can be checked
 * against what is left before it is used. ReadFileHeader has to run first, then ReadWindowHeader
 * once per window; between two windows the caller must consume exactly deltaLength bytes, as
 * ForEachWindow does.
 */
#include "xdelta/vcdiff_reader.h"

#include <cstring>

#include "xdelta/varint.h"

namespace xdelta {

// ---- PatchStream -----------------------------------------------------------

Result PatchStream::Fill() {
    // Overwrites the buffer, so it may run only when m_pos has reached m_end. A read that yields
    // nothing leaves both at 0, which AtEnd takes as the end of the patch.
    std::size_t got = 0;
    XD_TRY(m_input.Read(m_buffer, sizeof m_buffer, &got));
    m_pos = 0;
    m_end = got;
    return XDELTA_OK;
}

Result PatchStream::AtEnd(bool* end) {
    if (m_pos == m_end) XD_TRY(Fill());
    *end = m_pos == m_end;
    return XDELTA_OK;
}

Result PatchStream::Byte(std::uint8_t* value) {
    bool end = false;
    XD_TRY(AtEnd(&end));
    if (end) return XDELTA_CORRUPT;
    *value = m_buffer[m_pos++];
    ++m_consumed;
    return XDELTA_OK;
}

template <typename T>
Result PatchStream::Varint(T* value) {
    Result read = XDELTA_OK;  // why the last byte could not be had
    // ReadVarint learns only that no byte came; `read` keeps the cause, so an input error is
    // passed on as itself and not as a corrupt patch.
    const auto next = [this, &read](std::uint8_t* b) { return (read = Byte(b)) == XDELTA_OK; };
    switch (ReadVarint(next, value)) {
    case VarintStatus::ok: return XDELTA_OK;
    case VarintStatus::noByte: return read;
    case VarintStatus::tooLarge: break;
    }
    return XDELTA_CORRUPT;
}

Result PatchStream::Varint32(std::uint32_t* value) { return Varint(value); }
Result PatchStream::Varint64(std::uint64_t* value) { return Varint(value); }

Result PatchStream::Read(std::uint8_t* data, std::size_t size) {
    if (size > Remaining()) return XDELTA_CORRUPT;
    const std::size_t buffered = m_end - m_pos;
    const std::size_t first = size < buffered ? size : buffered;
    std::memcpy(data, m_buffer + m_pos, first);
    m_pos += first;
    std::size_t done = first;
    while (done < size) {
        std::size_t got = 0;
        const std::size_t want = size - done;
        // The buffer is used up by now, so reading around it keeps the bytes in order. With 1,000
        // bytes buffered and 40,000 wanted, 39,000 are asked for directly; if only 30,000 arrive,
        // the other 9,000 go through Fill.
        if (want >= sizeof m_buffer) {
            XD_TRY(m_input.Read(data + done, want, &got));
            if (got == 0) return XDELTA_CORRUPT;
            done += got;
        } else {
            XD_TRY(Fill());
            if (m_end == 0) return XDELTA_CORRUPT;
            const std::size_t n = want < m_end ? want : m_end;
            std::memcpy(data + done, m_buffer, n);
            // What the refill brought beyond this request stays buffered for the next call.
            m_pos = n;
            done += n;
        }
    }
    m_consumed += size;
    return XDELTA_OK;
}

Result PatchStream::Skip(std::uint64_t size) {
    if (size > Remaining()) return XDELTA_CORRUPT;
    const std::size_t buffered = m_end - m_pos;
    if (size <= buffered) {
        m_pos += static_cast<std::size_t>(size);
    } else {
        // The input already stands behind the buffered bytes, so only the excess is skipped there:
        // with 100 buffered, skipping 5,000 moves it by 4,900. The buffer must then be emptied, or
        // its old bytes would be read next.
        XD_TRY(m_input.Skip(size - buffered));
        m_pos = m_end = 0;
    }
    m_consumed += size;
    return XDELTA_OK;
}

// ---- File header -----------------------------------------------------------

namespace {

constexpr std::uint8_t kMagic[3] = {0xD6, 0xC3, 0xC4};
constexpr std::size_t kLongestNameHeader = 4096;

bool IsCompressorLetter(const char* begin, const char* end) {
    return end - begin == 1 && (*begin == 'B' || *begin == 'G' || *begin == 'Z' || *begin == 'Y');
}

// "tgt/comp" or "tgt/comp/src/comp": true when a comp field names an
// external compressor.
bool NamesExternalCompression(const char* text, std::size_t size) {
    const char* fields[5];
    const char* ends[5];
    int count = 0;
    const char* start = text;
    // Goes one step past the text to close the last field, which may be empty: "a/G/b/" gives four
    // fields, the second naming a compressor. A sixth field ends the scan early, and five fail the
    // count test below.
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '/') {
            if (count == 5) return false;
            fields[count] = start;
            ends[count] = text + i;
            ++count;
            start = text + i + 1;
        }
    }
    if (count != 2 && count != 4) return false;
    if (IsCompressorLetter(fields[1], ends[1])) return true;
    return count == 4 && IsCompressorLetter(fields[3], ends[3]);
}

Result ReadAppHeader(PatchStream& patch, FileHeader* header) {
    std::uint32_t size = 0;
    XD_TRY(patch.Varint32(&size));
    if (size > patch.Remaining()) return XDELTA_CORRUPT;
    // Longer headers are free text given with -A=..., never file names.
    if (size > kLongestNameHeader) return patch.Skip(size);
    char text[kLongestNameHeader];
    XD_TRY(patch.Read(reinterpret_cast<std::uint8_t*>(text), size));
    header->externalCompression = NamesExternalCompression(text, size);
    return XDELTA_OK;
}

}  // namespace

Result ReadFileHeader(PatchStream& patch, FileHeader* header) {
    *header = FileHeader();
    std::uint8_t magic[4];
    // Checked first because Read would call a file this short corrupt, when it is simply no patch.
    if (patch.Remaining() < sizeof magic) return XDELTA_NOT_VCDIFF;
    XD_TRY(patch.Read(magic, sizeof magic));
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) return XDELTA_NOT_VCDIFF;
    // Another version of the format may be laid out differently.
    if (magic[3] != 0) return XDELTA_UNSUPPORTED;

    XD_TRY(patch.Byte(&header->indicator));
    // An unknown bit could announce a field of unknown length, and nothing after it could be
    // located.
    if (header->indicator & ~(kHdrSecondary | kHdrCodeTable | kHdrAppHeader)) return XDELTA_CORRUPT;
    if (header->indicator & kHdrSecondary) XD_TRY(patch.Byte(&header->secondaryId));
    if (header->indicator & kHdrCodeTable) {
        std::uint32_t size = 0;
        XD_TRY(patch.Varint32(&size));
        // Skipped, not refused, so that the windows behind it can still be reached; CheckSupported
        // does the refusing.
        XD_TRY(patch.Skip(size));
    }
    if (header->indicator & kHdrAppHeader) XD_TRY(ReadAppHeader(patch, header));
    return XDELTA_OK;
}

Result CheckSupported(const FileHeader& header) {
    if (header.indicator & kHdrCodeTable) return XDELTA_UNSUPPORTED;
    if ((header.indicator & kHdrSecondary) && header.secondaryId != kSecondaryLzma) return XDELTA_UNSUPPORTED;
    if (header.externalCompression) return XDELTA_UNSUPPORTED;
    return XDELTA_OK;
}

// ---- Windows ---------------------------------------------------------------

Result ReadWindowHeader(PatchStream& patch, WindowHeader* window, bool* end) {
    // Only here, between windows, may the patch end. Once the indicator has been read, running out
    // of bytes is XDELTA_CORRUPT.
    XD_TRY(patch.AtEnd(end));
    if (*end) return XDELTA_OK;
    *window = WindowHeader();
    XD_TRY(patch.Byte(&window->indicator));
    if (window->indicator & ~(kWinSource | kWinTarget | kWinAdler32)) return XDELTA_CORRUPT;
    const std::uint8_t segment = window->indicator & (kWinSource | kWinTarget);
    if (segment == (kWinSource | kWinTarget)) return XDELTA_CORRUPT;
    if (segment) {
        XD_TRY(patch.Varint32(&window->segmentSize));
        XD_TRY(patch.Varint64(&window->segmentPosition));
        // Guarantees that position + size, the end of the segment, fits in 64 bits.
        if (window->segmentPosition > UINT64_MAX - window->segmentSize) return XDELTA_CORRUPT;
    }
    XD_TRY(patch.Varint32(&window->deltaLength));
    if (window->deltaLength > patch.Remaining()) return XDELTA_CORRUPT;
    return XDELTA_OK;
}

Result ParseDeltaHeader(ByteReader& delta, const FileHeader& file, const WindowHeader& window,
                        DeltaHeader* header) {
    const std::size_t start = delta.Remaining();
    header->targetLength = delta.Varint32();
    header->indicator = delta.Byte();
    header->dataLength = delta.Varint32();
    header->instLength = delta.Varint32();
    header->addrLength = delta.Varint32();
    header->hasChecksum = (window.indicator & kWinAdler32) != 0;
    if (header->hasChecksum) header->checksum = delta.BigEndian32();
    // One check covers all the reads above, so no field may be relied on before it.
    if (!delta.Ok()) return XDELTA_CORRUPT;

    if (header->targetLength > kMaxTargetWindow) return XDELTA_CORRUPT;
    if (header->indicator & ~(kDeltaData | kDeltaInst | kDeltaAddr)) return XDELTA_CORRUPT;
    if (header->indicator != 0 && !(file.indicator & kHdrSecondary)) return XDELTA_CORRUPT;
    // Added in 64 bits because three 32-bit lengths can overflow 32. For target length 1000,
    // sections of 200, 10 and 5 bytes and a checksum, the header takes 2 + 1 + 2 + 1 + 1 + 4 = 11
    // bytes, so deltaLength must be 11 + 215 = 226.
    const std::uint64_t sections =
        std::uint64_t{header->dataLength} + header->instLength + header->addrLength;
    const std::uint64_t headerSize = start - delta.Remaining();
    if (headerSize + sections != window.deltaLength) return XDELTA_CORRUPT;
    return XDELTA_OK;
}

Result ForEachWindow(PatchInput& input, const std::function<Result(const DeltaHeader&)>& visit) {
    PatchStream patch(input);
    FileHeader file;
    XD_TRY(ReadFileHeader(patch, &file));
    for (;;) {
        WindowHeader window;
        bool end = false;
        XD_TRY(ReadWindowHeader(patch, &window, &end));
        if (end) return XDELTA_OK;
        std::uint8_t prefix[kMaxDeltaHeader];
        // The header's size is unknown until parsed, so the longest possible is read, or the whole
        // delta if that is shorter. The prefix may run into the sections, which does no harm: for
        // a delta of 226 bytes, 25 are read and 201 skipped below.
        const std::size_t prefixSize = window.deltaLength < sizeof prefix ? window.deltaLength : sizeof prefix;
        XD_TRY(patch.Read(prefix, prefixSize));
        ByteReader delta(prefix, prefixSize);
        DeltaHeader deltaHeader;
        XD_TRY(ParseDeltaHeader(delta, file, window, &deltaHeader));
        XD_TRY(patch.Skip(window.deltaLength - prefixSize));
        XD_TRY(visit(deltaHeader));
    }
}

Result CountWindows(PatchInput& input, std::uint32_t* count) {
    std::uint32_t windows = 0;
    XD_TRY(ForEachWindow(input, [&windows](const DeltaHeader&) {
        // Fails before the counter would wrap to 0.
        if (windows == UINT32_MAX) return XDELTA_CORRUPT;
        ++windows;
        return XDELTA_OK;
    }));
    *count = windows;
    return XDELTA_OK;
}

}  // namespace xdelta
