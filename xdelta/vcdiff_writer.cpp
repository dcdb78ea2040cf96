#include "xdelta/vcdiff_writer.h"

#include <cmath>
#include <cstring>

#include "xdelta/address_cache.h"
#include "xdelta/code_table.h"
#include "xdelta/varint.h"
#include "xdelta/vcdiff_reader.h"

namespace xdelta {
namespace {

constexpr std::uint8_t kMagic[] = {0xD6, 0xC3, 0xC4, 0x00};
// Sections shorter than this are stored as they are (as xdelta3 does).
constexpr std::size_t kSmallestCompressed = 10;
// Literal stretches of one repeated byte from this length on become a RUN.
constexpr std::uint32_t kShortestRun = 4;

// Codes of the default table for one instruction alone (code_table.cpp).
std::uint8_t AddCode(std::uint32_t size) { return size >= 1 && size <= 17 ? static_cast<std::uint8_t>(1 + size) : 1; }
std::uint8_t CopyCode(int mode, std::uint32_t size) {
    const int first = 19 + 16 * mode;
    return static_cast<std::uint8_t>(size >= 4 && size <= 18 ? first + static_cast<int>(size) - 3 : first);
}
constexpr std::uint8_t kRunCode = 0;

bool OneByteRepeated(const std::uint8_t* data, std::uint32_t size) {
    return size >= kShortestRun && data[0] == data[size - 1] && std::memcmp(data, data + 1, size - 1) == 0;
}

}  // namespace

void WindowBuilder::Add(const std::uint8_t* data, std::uint32_t size) {
    if (size == 0) return;
    if (OneByteRepeated(data, size)) {
        m_ops.push_back({kRun, size, 0});
        m_data.push_back(data[0]);
    } else {
        m_ops.push_back({kAdd, size, 0});
        m_data.insert(m_data.end(), data, data + size);
    }
    m_targetLength += size;
}

void WindowBuilder::Copy(std::uint64_t position, std::uint32_t size) {
    if (size == 0) return;
    m_ops.push_back({kCopy, size, position});
    m_targetLength += size;
    if (position < m_segmentStart) m_segmentStart = position;
    if (position + size > m_segmentEnd) m_segmentEnd = position + size;
}

void WindowBuilder::Clear() {
    m_ops.clear();
    m_data.clear();
    m_targetLength = 0;
    m_segmentStart = UINT64_MAX;
    m_segmentEnd = 0;
}

PatchWriter::PatchWriter(TargetOutput& out, std::uint32_t preset) : m_out(out), m_lzma(preset) {}

Result PatchWriter::Put(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return XDELTA_OK;
    XD_TRY(m_out.Write(bytes.data(), bytes.size()));
    m_written += bytes.size();
    return XDELTA_OK;
}

Result PatchWriter::WriteHeader() {
    std::vector<std::uint8_t> header(kMagic, kMagic + sizeof kMagic);
    header.push_back(kHdrSecondary);
    header.push_back(kSecondaryLzma);
    return Put(header);
}

Result PatchWriter::WriteWindow(const WindowBuilder& w, bool compressData, const std::uint32_t* checksum) {
    const bool hasSource = w.m_segmentEnd > 0;
    const std::uint64_t segmentStart = hasSource ? w.m_segmentStart : 0;
    const std::uint64_t segmentSize = hasSource ? w.m_segmentEnd - w.m_segmentStart : 0;
    if (segmentSize > UINT32_MAX || w.m_targetLength > kMaxTargetWindow) return XDELTA_UNSUPPORTED;

    // Instructions and addresses, as the decoder will read them back.
    m_inst.clear();
    m_addr.clear();
    AddressCache cache;
    std::uint64_t produced = 0;
    for (const WindowBuilder::Op& op : w.m_ops) {
        std::uint8_t code = 0;
        if (op.type == kAdd) {
            code = AddCode(op.size);
        } else if (op.type == kRun) {
            code = kRunCode;
        } else {
            const std::uint64_t address = op.position - segmentStart;
            const AddressCache::Encoding e = cache.Choose(address, segmentSize + produced);
            cache.Update(address);
            code = CopyCode(e.mode, op.size);
            if (e.mode >= 2 + kNearSlots)
                m_addr.push_back(static_cast<std::uint8_t>(e.value));
            else
                AppendVarint(m_addr, e.value);
        }
        m_inst.push_back(code);
        if (DefaultCodeTable()[code].first.size == 0) AppendVarint(m_inst, op.size);
        produced += op.size;
    }

    // The sections as stored.
    const std::vector<std::uint8_t>* raw[kSectionTypes] = {&w.m_data, &m_inst, &m_addr};
    const bool wanted[kSectionTypes] = {compressData, true, true};
    std::uint8_t deltaIndicator = 0;
    for (int t = 0; t < kSectionTypes; ++t) {
        std::vector<std::uint8_t>& stored = m_sections[t];
        stored.clear();
        if (wanted[t] && raw[t]->size() >= kSmallestCompressed) {
            XD_TRY(m_lzma.Encode(static_cast<SectionType>(t), raw[t]->data(), raw[t]->size(), stored));
            deltaIndicator |= static_cast<std::uint8_t>(1u << t);
        } else {
            stored = *raw[t];
        }
    }

    StoredWindow stored;
    stored.indicator = static_cast<std::uint8_t>((hasSource ? kWinSource : 0) | (checksum ? kWinAdler32 : 0));
    stored.segmentSize = static_cast<std::uint32_t>(segmentSize);
    stored.segmentPosition = segmentStart;
    stored.targetLength = w.m_targetLength;
    stored.deltaIndicator = deltaIndicator;
    stored.checksum = checksum ? *checksum : 0;
    for (int t = 0; t < kSectionTypes; ++t) stored.sections[t] = &m_sections[t];
    return WriteStoredWindow(m_out, stored, &m_written);
}

Result WriteStoredWindow(TargetOutput& out, const StoredWindow& w, std::uint64_t* written) {
    // The delta: target length .. end of the address section.
    std::vector<std::uint8_t> delta;
    AppendVarint(delta, w.targetLength);
    delta.push_back(w.deltaIndicator);
    for (const std::vector<std::uint8_t>* s : w.sections) AppendVarint(delta, s->size());
    if (w.indicator & kWinAdler32)
        for (int shift = 24; shift >= 0; shift -= 8) delta.push_back(static_cast<std::uint8_t>(w.checksum >> shift));
    std::uint64_t deltaLength = delta.size();
    for (const std::vector<std::uint8_t>* s : w.sections) deltaLength += s->size();
    if (deltaLength > UINT32_MAX) return XDELTA_UNSUPPORTED;

    std::vector<std::uint8_t> head;
    head.push_back(w.indicator);
    if (w.indicator & kWinSource) {
        AppendVarint(head, w.segmentSize);
        AppendVarint(head, w.segmentPosition);
    }
    AppendVarint(head, deltaLength);
    const auto put = [&out, written](const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty()) return XDELTA_OK;
        XD_TRY(out.Write(bytes.data(), bytes.size()));
        *written += bytes.size();
        return XDELTA_OK;
    };
    XD_TRY(put(head));
    XD_TRY(put(delta));
    for (const std::vector<std::uint8_t>* s : w.sections) XD_TRY(put(*s));
    return XDELTA_OK;
}

bool LooksCompressible(const std::uint8_t* data, std::size_t size) {
    // Below this the estimate says little, and LZMA's cost does not matter.
    constexpr std::size_t kSmallest = 4096;
    // zlib and LZMA output, random bytes: 7.95 and up at 4 KiB. Text mixed
    // with a quarter of random bytes still estimates below 7.5 and packs to
    // about half.
    constexpr double kRandomBits = 7.9;
    // The estimate looks at up to 16 pieces of 4 KiB spread over the data:
    // as good as the whole for the kinds of data told apart here, and it
    // costs the same for a window of 8 MiB as for one of 64 KiB.
    constexpr std::size_t kPiece = 4096, kPieces = 16;
    if (size < kSmallest) return true;
    std::size_t counts[256] = {};
    std::size_t counted = 0;
    const std::size_t pieces = size / kPiece < kPieces ? size / kPiece : kPieces;
    for (std::size_t p = 0; p < pieces; ++p) {
        const std::uint8_t* piece = data + (size - kPiece) * p / (pieces > 1 ? pieces - 1 : 1);
        for (std::size_t i = 0; i < kPiece; ++i) ++counts[piece[i]];
        counted += kPiece;
    }
    double bits = 0;
    for (std::size_t c : counts)
        if (c) {
            const double p = static_cast<double>(c) / static_cast<double>(counted);
            bits -= p * std::log2(p);
        }
    return bits < kRandomBits;
}

}  // namespace xdelta
