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

// Passes each stretch of a window on to the target, summing it first when
// the window carries a checksum. The sum is compared when the window is
// complete; a window that fails it fails the decode, and the target, which
// already holds some of its bytes, is then removed like any failed target.
class ChecksummedTarget final : public StretchSink {
public:
    ChecksummedTarget(TargetOutput& target, bool sum) : m_target(target), m_sum(sum) {}
    std::uint32_t Checksum() const { return m_adler; }
    Result Take(const std::uint8_t* data, std::size_t size) override {
        if (m_sum) m_adler = Adler32(m_adler, data, size);
        return m_target.Write(data, size);
    }

private:
    TargetOutput& m_target;
    const bool m_sum;
    std::uint32_t m_adler = 1;
};

}  // namespace

Result PatchDecoder::ReadHeader() {
    XD_TRY(ReadFileHeader(m_patch, &m_header));
    return CheckSupported(m_header);
}

Result PatchDecoder::DecodeWindows(TargetOutput& target, std::atomic<std::uint32_t>* windowsDone,
                                   std::uint32_t limit) {
    std::uint32_t done = 0;
    while (done < limit) {
        WindowHeader window;
        bool end = false;
        XD_TRY(ReadWindowHeader(m_patch, &window, &end));
        if (end) return XDELTA_OK;
        XD_TRY(DecodeWindow(window, target));
        ++done;
        if (windowsDone) windowsDone->store(done, std::memory_order_release);
    }
    return XDELTA_OK;
}

Result PatchDecoder::SkipWindows(std::uint32_t count, std::uint64_t* produced) {
    for (std::uint32_t i = 0; i < count; ++i) {
        WindowHeader window;
        DeltaHeader header;
        WindowInput in;
        bool end = false;
        XD_TRY(ReadWindow(&window, &header, &in, &end));
        if (end) return XDELTA_CORRUPT;  // fewer windows than counted: the file changed
        *produced += header.targetLength;
    }
    return XDELTA_OK;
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

Result PatchDecoder::ReadSections(const WindowHeader& window, DeltaHeader* header, WindowInput* in) {
    XD_TRY(m_delta.Reserve(window.deltaLength));
    XD_TRY(m_patch.Read(m_delta.Data(), window.deltaLength));
    ByteReader delta(m_delta.Data(), window.deltaLength);
    XD_TRY(ParseDeltaHeader(delta, m_header, window, header));

    // ParseDeltaHeader checked that the sections fill the rest exactly.
    const std::uint8_t* data = delta.Take(header->dataLength);
    const std::uint8_t* inst = delta.Take(header->instLength);
    const std::uint8_t* addr = delta.Take(header->addrLength);
    if (!delta.Ok() || !delta.AtEnd()) return XDELTA_CORRUPT;

    const std::uint64_t length = header->targetLength;
    XD_TRY(PrepareSection(kDataSection, data, header->dataLength, header->indicator & kDeltaData,
                          kMaxDataPerByte * length, &in->data));
    XD_TRY(PrepareSection(kInstSection, inst, header->instLength, header->indicator & kDeltaInst,
                          kMaxInstPerByte * length, &in->inst));
    return PrepareSection(kAddrSection, addr, header->addrLength, header->indicator & kDeltaAddr,
                          kMaxAddrPerByte * length, &in->addr);
}

Result PatchDecoder::ReadWindow(WindowHeader* window, DeltaHeader* header, WindowInput* sections, bool* end) {
    XD_TRY(ReadWindowHeader(m_patch, window, end));
    if (*end) return XDELTA_OK;
    if (window->indicator & kWinTarget) return XDELTA_UNSUPPORTED;
    return ReadSections(*window, header, sections);
}

Result PatchDecoder::DecodeSectionsOnly() {
    for (;;) {
        WindowHeader window;
        bool end = false;
        XD_TRY(ReadWindowHeader(m_patch, &window, &end));
        if (end) return XDELTA_OK;
        DeltaHeader header;
        WindowInput in;
        XD_TRY(ReadSections(window, &header, &in));
    }
}

// A segment beyond the end of the file means the file is not the one the
// patch was made from.
Result PatchDecoder::CheckSegment(const WindowHeader& window) const {
    if (window.segmentSize > 0 && (!m_source || window.segmentPosition > m_source->Size() ||
                                   window.segmentSize > m_source->Size() - window.segmentPosition))
        return XDELTA_WRONG_SOURCE;
    return XDELTA_OK;
}

Result PatchDecoder::WalkSourceCopies(PatchCopyVisitor& visit) {
    // Positions within a window, made positions in the whole output.
    class InWindow final : public SourceCopyVisitor {
    public:
        explicit InWindow(PatchCopyVisitor& visit) : m_visit(visit) {}
        std::uint64_t start = 0;
        Result SourceCopy(std::uint32_t produced, std::uint64_t position, std::uint32_t size) override {
            return m_visit.Copy(start + produced, position, size);
        }

    private:
        PatchCopyVisitor& m_visit;
    } inWindow(visit);

    for (;;) {
        WindowHeader window;
        bool end = false;
        XD_TRY(ReadWindowHeader(m_patch, &window, &end));
        if (end) return XDELTA_OK;
        if (window.indicator & kWinTarget) return XDELTA_UNSUPPORTED;
        DeltaHeader header;
        WindowInput in;
        XD_TRY(ReadSections(window, &header, &in));
        if (m_source) XD_TRY(CheckSegment(window));
        in.source = nullptr;
        in.segmentPosition = window.segmentPosition;
        in.segmentSize = window.segmentSize;
        XD_TRY(WalkInstructions(in, header.targetLength, inWindow));
        inWindow.start += header.targetLength;
    }
}

Result PatchDecoder::DecodeWindow(const WindowHeader& window, TargetOutput& target) {
    if (window.indicator & kWinTarget) return XDELTA_UNSUPPORTED;
    DeltaHeader header;
    WindowInput in;
    XD_TRY(ReadSections(window, &header, &in));

    in.source = &m_sourceReader;
    in.segmentPosition = window.segmentPosition;
    in.segmentSize = window.segmentSize;
    XD_TRY(CheckSegment(window));

    XD_TRY(m_output.Reserve(header.targetLength));
    ChecksummedTarget sink(target, header.hasChecksum);
    XD_TRY(RunInstructions(in, m_output.Data(), header.targetLength, sink));
    if (header.hasChecksum && sink.Checksum() != header.checksum) return XDELTA_WRONG_SOURCE;
    return XDELTA_OK;
}

Result DecodePatch(PatchInput& patch, SourceInput* source, TargetOutput& target,
                   std::atomic<std::uint32_t>* windowsDone) {
    PatchDecoder decoder(patch, source);
    XD_TRY(decoder.ReadHeader());
    return decoder.DecodeWindows(target, windowsDone);
}

}  // namespace xdelta
