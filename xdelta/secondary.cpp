#include "xdelta/secondary.h"

#include <lzma.h>

#include <new>

namespace xdelta {
namespace {

// liblzma counts a stream's dictionary and its own state against this; the
// state is a few tens of KiB.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{kMaxLzmaDictionary} + (1u << 20);

Result FromLzma(lzma_ret ret) {
    switch (ret) {
    case LZMA_MEM_ERROR: return XDELTA_OUT_OF_MEMORY;
    case LZMA_MEMLIMIT_ERROR:
    case LZMA_OPTIONS_ERROR: return XDELTA_UNSUPPORTED;
    default: return XDELTA_CORRUPT;
    }
}

}  // namespace

struct LzmaSections::Stream {
    lzma_stream strm = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&strm); }
};

LzmaSections::LzmaSections() : m_streams{} {}

LzmaSections::~LzmaSections() {
    for (Stream* s : m_streams) delete s;
}

Result LzmaSections::Decode(SectionType type, const std::uint8_t* in, std::size_t inSize, std::uint8_t* out,
                            std::size_t outSize) {
    Stream*& stream = m_streams[type];
    if (!stream) {
        stream = new (std::nothrow) Stream;
        if (!stream) return XDELTA_OUT_OF_MEMORY;
        const lzma_ret ret = lzma_stream_decoder(&stream->strm, kMemoryLimit, LZMA_TELL_NO_CHECK);
        if (ret != LZMA_OK) {
            delete stream;
            stream = nullptr;
            return FromLzma(ret);
        }
    }
    lzma_stream& s = stream->strm;
    s.next_in = in;
    s.avail_in = inSize;
    s.next_out = out;
    s.avail_out = outSize;
    // liblzma answers LZMA_BUF_ERROR to a second call without progress, so
    // the loop ends on input that runs out early.
    while (s.avail_out > 0) {
        const lzma_ret ret = lzma_code(&s, LZMA_RUN);
        if (ret != LZMA_OK && ret != LZMA_NO_CHECK) return FromLzma(ret);
    }
    // The section must end where its output ends.
    if (s.avail_in != 0) return XDELTA_CORRUPT;
    return XDELTA_OK;
}

}  // namespace xdelta
