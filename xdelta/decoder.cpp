#include "xdelta/decoder.h"

#include "xdelta/adler32.h"
#include "xdelta/instructions.h"

namespace xdelta {
namespace {

// Bounds on the decoded size of a compressed section, from what a window
// of `targetLength` bytes can need when every instruction produces at least
// one byte: one data byte per output byte; per instruction a code byte and
// a 5-byte size; per COPY a 5-byte address.
constexpr std::uint64_t kMaxDataPerByte = 1;
constexpr std::uint64_t kMaxInstPerByte = 6;
constexpr std::uint64_t kMaxAddrPerByte = 5;

}  // namespace

Result PatchDecoder::ReadHeader() {
    XD_TRY(ReadFileHeader(m_patch, &m_header));
    return CheckSupported(m_header);
}

Result PatchDecoder::DecodeWindows(TargetOutput& target, std::atomic<std::uint32_t>* windowsDone) {
    std::uint32_t done = 0;
    for (;;) {
        WindowHeader window;
        bool end = false;
        XD_TRY(ReadWindowHeader(m_patch, &window, &end));
        if (end) return XDELTA_OK;
        XD_TRY(DecodeWindow(window, target));
        ++done;
        if (windowsDone) windowsDone->store(done, std::memory_order_release);
    }
}

Result PatchDecoder::PrepareSection(SectionType type, const std::uint8_t* stored, std::uint32_t storedSize,
                                    bool compressed, std::uint64_t maxDecodedSize, ByteReader* section) {
    if (!compressed) {
        *section = ByteReader(stored, storedSize);
        return XDELTA_OK;
    }
    ByteReader framing(stored, storedSize);
    const std::uint32_t decodedSize = framing.Varint32();
    if (!framing.Ok() || decodedSize == 0 || decodedSize > maxDecodedSize) return XDELTA_CORRUPT;
    Buffer& buffer = m_decoded[type];
    XD_TRY(buffer.Reserve(decodedSize));
    XD_TRY(m_lzma.Decode(type, framing.Position(), framing.Remaining(), buffer.Data(), decodedSize));
    *section = ByteReader(buffer.Data(), decodedSize);
    return XDELTA_OK;
}

Result PatchDecoder::DecodeWindow(const WindowHeader& window, TargetOutput& target) {
    if (window.indicator & kWinTarget) return XDELTA_UNSUPPORTED;

    XD_TRY(m_delta.Reserve(window.deltaLength));
    XD_TRY(m_patch.Read(m_delta.Data(), window.deltaLength));
    ByteReader delta(m_delta.Data(), window.deltaLength);
    DeltaHeader header;
    XD_TRY(ParseDeltaHeader(delta, m_header, window, &header));

    // ParseDeltaHeader checked that the sections fill the rest exactly.
    const std::uint8_t* data = delta.Take(header.dataLength);
    const std::uint8_t* inst = delta.Take(header.instLength);
    const std::uint8_t* addr = delta.Take(header.addrLength);
    if (!delta.Ok() || !delta.AtEnd()) return XDELTA_CORRUPT;

    const std::uint64_t length = header.targetLength;
    WindowInput in;
    XD_TRY(PrepareSection(kDataSection, data, header.dataLength, header.indicator & kDeltaData,
                          kMaxDataPerByte * length, &in.data));
    XD_TRY(PrepareSection(kInstSection, inst, header.instLength, header.indicator & kDeltaInst,
                          kMaxInstPerByte * length, &in.inst));
    XD_TRY(PrepareSection(kAddrSection, addr, header.addrLength, header.indicator & kDeltaAddr,
                          kMaxAddrPerByte * length, &in.addr));

    in.source = &m_sourceReader;
    in.segmentPosition = window.segmentPosition;
    in.segmentSize = window.segmentSize;
    // A segment beyond the end of the file means the file is not the one the
    // patch was made from.
    if (window.segmentSize > 0 && (!m_source || window.segmentPosition > m_source->Size() ||
                                   window.segmentSize > m_source->Size() - window.segmentPosition))
        return XDELTA_WRONG_SOURCE;

    XD_TRY(m_output.Reserve(header.targetLength));
    XD_TRY(RunInstructions(in, m_output.Data(), header.targetLength));
    if (header.hasChecksum && Adler32(1, m_output.Data(), header.targetLength) != header.checksum)
        return XDELTA_WRONG_SOURCE;
    return target.Write(m_output.Data(), header.targetLength);
}

Result DecodePatch(PatchInput& patch, SourceInput* source, TargetOutput& target,
                   std::atomic<std::uint32_t>* windowsDone) {
    PatchDecoder decoder(patch, source);
    XD_TRY(decoder.ReadHeader());
    return decoder.DecodeWindows(target, windowsDone);
}

}  // namespace xdelta
