/*
 * Reads a whole patch into memory and writes it again with its sections compressed anew.
 * ReadWindows collects each window's headers and uncompressed sections; RecodePatch then sizes a
 * dictionary per section type, compresses the sections type by type in window order, compares
 * totals and writes the header and the windows. The compressed forms are all made before anything
 * is written, because the header must already say whether LZMA is used. WorthCompressing is asked
 * again at each stage and must give the same answer for the same bytes, or sizes and flags would
 * disagree.
 */
#include "xdelta/patch_recoder.h"

#include <algorithm>
#include <new>

#include "xdelta/decoder.h"
#include "xdelta/section_encoder.h"
#include "xdelta/vcdiff_reader.h"
#include "xdelta/vcdiff_writer.h"

namespace xdelta {
namespace {

// Preset 6: the bt4 match finder and the normal mode, which xz uses by
// default; presets 7 to 9 differ from it only in the dictionary, which is
// sized here. The extreme variants gained nothing on patches' sections.
constexpr std::uint32_t kPreset = 6;
constexpr std::uint32_t kSmallestDictionary = 4096;  // liblzma's least
// Sections shorter than this are never compressed (as xdelta3 does): the
// size in front of a compressed section and the chunk header outweigh it.
constexpr std::size_t kSmallestCompressed = 10;

struct Window {
    WindowHeader header;
    DeltaHeader delta;
    std::vector<std::uint8_t> raw[kSectionTypes];
};

class VectorOutput final : public TargetOutput {
public:
    explicit VectorOutput(std::vector<std::uint8_t>& out) : m_out(out) {}
    Result Write(const std::uint8_t* data, std::size_t size) override {
        m_out.insert(m_out.end(), data, data + size);
        return XDELTA_OK;
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// Appends windows until the decoder reports the end; the window begun for that last call is
// dropped. An error returns at once, with the windows read so far left in `windows`.
Result ReadWindows(PatchInput& input, std::vector<Window>& windows) {
    PatchDecoder decoder(input, nullptr);
    XD_TRY(decoder.ReadHeader());
    for (;;) {
        Window w;
        WindowInput sections;
        bool end = false;
        XD_TRY(decoder.ReadWindow(&w.header, &w.delta, &sections, &end));
        if (end) return XDELTA_OK;
        ByteReader* readers[kSectionTypes] = {&sections.data, &sections.inst, &sections.addr};
        for (int t = 0; t < kSectionTypes; ++t) {
            const std::size_t size = readers[t]->Remaining();
            // The readers only point into buffers held elsewhere, so the bytes are copied for the
            // window to own. An empty section leaves its vector empty.
            const std::uint8_t* bytes = readers[t]->Take(size);
            if (size > 0) w.raw[t].assign(bytes, bytes + size);
        }
        windows.push_back(std::move(w));
    }
}

bool WorthCompressing(SectionType type, const std::vector<std::uint8_t>& raw) {
    if (raw.size() < kSmallestCompressed) return false;
    // Only data sections are tested for looking random; instructions and addresses qualify by
    // length alone.
    return type != kDataSection || LooksCompressible(raw.data(), raw.size());
}

}  // namespace

Result RecodePatch(PatchInput& patch, std::vector<std::uint8_t>& out) {
    // The vectors report exhausted memory by throwing, also inside Encode; the handler below turns
    // that into a result code.
    try {
        std::vector<Window> windows;
        XD_TRY(ReadWindows(patch, windows));

        // Each type's sections compressed in one stream whose dictionary
        // holds them all.
        LzmaStreamSettings settings[kSectionTypes];
        for (int t = 0; t < kSectionTypes; ++t) {
            std::uint64_t total = 0;
            for (const Window& w : windows)
                if (WorthCompressing(static_cast<SectionType>(t), w.raw[t])) total += w.raw[t].size();
            const std::uint64_t dictionary = std::min<std::uint64_t>(kMaxRecodeDictionary, total);
            // The total is held between 4096 bytes and kMaxRecodeDictionary: sections adding up to
            // 100 bytes get 4096, 1,000,000 bytes get exactly that, and 20 MiB get 8 MiB.
            settings[t] = {kPreset, static_cast<std::uint32_t>(std::max<std::uint64_t>(kSmallestDictionary, dictionary))};
        }
        LzmaSectionEncoder lzma(settings);
        std::vector<std::vector<std::uint8_t>> compressed[kSectionTypes];
        std::uint64_t rawTotal[kSectionTypes] = {}, compressedTotal[kSectionTypes] = {};
        for (int t = 0; t < kSectionTypes; ++t) {
            const auto type = static_cast<SectionType>(t);
            compressed[t].resize(windows.size());
            for (std::size_t i = 0; i < windows.size(); ++i) {
                const std::vector<std::uint8_t>& raw = windows[i].raw[t];
                rawTotal[t] += raw.size();
                if (WorthCompressing(type, raw)) XD_TRY(lzma.Encode(type, raw.data(), raw.size(), compressed[t][i]));
                // Sections too short or too random count at their raw size on both sides. With
                // sections of 5 and 1000 bytes, the second encoded to 400, the totals are 405
                // against 1005. The encoded size already includes the length that Encode puts in
                // front.
                compressedTotal[t] += WorthCompressing(type, raw) ? compressed[t][i].size() : raw.size();
            }
        }
        bool useLzma[kSectionTypes];
        bool anyLzma = false;
        for (int t = 0; t < kSectionTypes; ++t) {
            // Chosen for the type as a whole, since later chunks of a stream refer back to earlier
            // ones and no single window could drop out. A tie, as when nothing was compressed,
            // stays raw.
            useLzma[t] = compressedTotal[t] < rawTotal[t];
            anyLzma = anyLzma || useLzma[t];
        }

        // The file header: LZMA only when a section uses it, no application header.
        const std::uint8_t magic[] = {0xD6, 0xC3, 0xC4, 0x00};
        // `out` is first touched here, so a patch that fails to read or compress leaves it
        // unchanged.
        out.insert(out.end(), magic, magic + sizeof magic);
        out.push_back(anyLzma ? kHdrSecondary : 0);
        if (anyLzma) out.push_back(kSecondaryLzma);

        VectorOutput sink(out);
        std::uint64_t written = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const Window& w = windows[i];
            StoredWindow stored;
            stored.indicator = w.header.indicator;
            stored.segmentSize = w.header.segmentSize;
            stored.segmentPosition = w.header.segmentPosition;
            stored.targetLength = w.delta.targetLength;
            stored.checksum = w.delta.checksum;
            for (int t = 0; t < kSectionTypes; ++t) {
                const bool packed = useLzma[t] && WorthCompressing(static_cast<SectionType>(t), w.raw[t]);
                stored.sections[t] = packed ? &compressed[t][i] : &w.raw[t];
                // One bit per section type: data 1, instructions 2, addresses 4. Packed data and
                // addresses with raw instructions give 5.
                if (packed) stored.deltaIndicator |= static_cast<std::uint8_t>(1u << t);
            }
            XD_TRY(WriteStoredWindow(sink, stored, &written));
        }
        return XDELTA_OK;
    } catch (const std::bad_alloc&) {
        return XDELTA_OUT_OF_MEMORY;
    }
}

}  // namespace xdelta
