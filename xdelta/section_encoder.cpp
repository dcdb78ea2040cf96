/*
 * Compresses sections with liblzma, keeping one encoder per section type alive between calls so
 * that later sections can refer to earlier ones. The encoder is set up at the type's first
 * section, and a setup that fails leaves the slot null. Sections of a type must therefore be
 * encoded in the order in which they will be decoded.
 */
#include "xdelta/section_encoder.h"

#include <lzma.h>

#include <new>

#include "xdelta/varint.h"

namespace xdelta {

struct LzmaSectionEncoder::Stream {
    lzma_stream strm = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&strm); }
};

LzmaSectionEncoder::LzmaSectionEncoder(std::uint32_t preset) : m_settings{{preset, 0}, {preset, 0}, {preset, 0}}, m_streams{} {}

LzmaSectionEncoder::LzmaSectionEncoder(const LzmaStreamSettings (&settings)[kSectionTypes])
    : m_settings{settings[0], settings[1], settings[2]}, m_streams{} {}

LzmaSectionEncoder::~LzmaSectionEncoder() {
    for (Stream* s : m_streams) delete s;
}

Result LzmaSectionEncoder::Encode(SectionType type, const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    Stream*& stream = m_streams[type];
    if (!stream) {
        stream = new (std::nothrow) Stream;
        if (!stream) return XDELTA_OUT_OF_MEMORY;
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, m_settings[type].preset)) {
            delete stream;
            stream = nullptr;
            return XDELTA_UNSUPPORTED;
        }
        // Replaces only the preset's dictionary size; its match finder and other choices stay.
        if (m_settings[type].dictionary != 0) options.dict_size = m_settings[type].dictionary;
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret ret = lzma_stream_encoder(&stream->strm, filters, LZMA_CHECK_NONE);
        if (ret != LZMA_OK) {
            delete stream;
            stream = nullptr;
            return ret == LZMA_MEM_ERROR ? XDELTA_OUT_OF_MEMORY : XDELTA_UNSUPPORTED;
        }
    }
    // The uncompressed size, which the decoder needs to know how much output to expect.
    AppendVarint(out, size);
    lzma_stream& s = stream->strm;
    s.next_in = data;
    s.avail_in = size;
    // The flush runs until the encoder says the section is complete
    // (LZMA_STREAM_END); the output grows as it needs.
    for (;;) {
        const std::size_t at = out.size();
        // Room for one round: a 4000-byte section gets 65536 + 1000 bytes. If that fills up, the
        // next round adds as much again, while `s` keeps its place in the input.
        out.resize(at + 64 * 1024 + size / 4);
        s.next_out = out.data() + at;
        s.avail_out = out.size() - at;
        const lzma_ret ret = lzma_code(&s, LZMA_SYNC_FLUSH);
        // Cuts off the unused tail, so the next round or section continues directly after the last
        // byte written.
        out.resize(out.size() - s.avail_out);
        if (ret == LZMA_STREAM_END) return XDELTA_OK;
        if (ret != LZMA_OK) return ret == LZMA_MEM_ERROR ? XDELTA_OUT_OF_MEMORY : XDELTA_CORRUPT;
    }
}

}  // namespace xdelta
