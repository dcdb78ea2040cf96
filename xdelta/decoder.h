#pragma once
// Decoding a whole patch: windows strictly in order, each checked, produced
// in memory and handed to the target.
#include <atomic>
#include <cstdint>

#include "xdelta/buffer.h"
#include "xdelta/instructions.h"
#include "xdelta/io.h"
#include "xdelta/result.h"
#include "xdelta/secondary.h"
#include "xdelta/source_reader.h"
#include "xdelta/vcdiff_reader.h"

namespace xdelta {

// Receives the patch's COPYs from its source while its windows are walked:
// the `size` bytes at `target` of the output are the bytes at `source` of
// the source file.
class PatchCopyVisitor {
public:
    virtual Result Copy(std::uint64_t target, std::uint64_t source, std::uint32_t size) = 0;

protected:
    ~PatchCopyVisitor() = default;
};

class PatchDecoder {
public:
    // `source` may be null for a patch whose windows never name one.
    PatchDecoder(PatchInput& patch, SourceInput* source)
        : m_patch(patch), m_source(source), m_sourceReader(source) {}
    PatchDecoder(const PatchDecoder&) = delete;
    PatchDecoder& operator=(const PatchDecoder&) = delete;

    // The file header, and whether this decoder can apply the patch. Called
    // before the target exists, so that a refused patch leaves nothing.
    Result ReadHeader();

    // Every window, written to `target`. `*windowsDone` (if not null) is
    // stored after each window: the count of windows written so far. With
    // `limit`, the decoding stops after that many windows.
    Result DecodeWindows(TargetOutput& target, std::atomic<std::uint32_t>* windowsDone,
                         std::uint32_t limit = UINT32_MAX);

    // The next `count` windows read as decoding reads them (their compressed
    // sections decompressed, which later windows' sections continue), but no
    // instruction run and no source read; `*produced` grows by what they
    // would have written. For decoding a patch's later windows on their own.
    Result SkipWindows(std::uint32_t count, std::uint64_t* produced);

    // Every window walked in order, its sections decoded and checked as for
    // decoding, but nothing produced and no source byte read: each COPY
    // from the source handed to `visit`. With a source, a window whose
    // segment lies outside it is XDELTA_WRONG_SOURCE, as in decoding.
    Result WalkSourceCopies(PatchCopyVisitor& visit);

    // The next window's header and its three sections as decoding reads
    // them (compressed ones decompressed, sizes checked), no instruction
    // run and no source read; `*end` is true after the last window. The
    // sections stay valid until the next call.
    Result ReadWindow(WindowHeader* window, DeltaHeader* header, WindowInput* sections, bool* end);

    // Every window's delta read and its compressed sections decoded, no
    // instruction run and nothing written: what the secondary compression
    // costs on its own (for benchmarks).
    Result DecodeSectionsOnly();

private:
    Result DecodeWindow(const WindowHeader& window, TargetOutput& target);
    Result CheckSegment(const WindowHeader& window) const;
    Result ReadSections(const WindowHeader& window, DeltaHeader* header, WindowInput* in);
    Result PrepareSection(SectionType type, const std::uint8_t* stored, std::uint32_t storedSize, bool compressed,
                          std::uint64_t maxDecodedSize, ByteReader* section);

    PatchStream m_patch;
    SourceInput* m_source;
    SourceReader m_sourceReader;
    FileHeader m_header;
    LzmaSections m_lzma;
    Buffer m_delta;
    Buffer m_decoded[kSectionTypes];
    Buffer m_output;
};

// ReadHeader and DecodeWindows in one call.
Result DecodePatch(PatchInput& patch, SourceInput* source, TargetOutput& target,
                   std::atomic<std::uint32_t>* windowsDone);

}  // namespace xdelta
