// libFuzzer target: arbitrary patch bytes against a small fixed source,
// through the whole decoder (file header, windows, LZMA sections,
// instructions, checksums) and the window walker. Built as the target
// decoder-fuzz (scripts/build.sh fuzz) and run by bench/fuzz-decoder.sh, with
// AddressSanitizer and UndefinedBehaviorSanitizer.
//
// The source is read from the file named by XDELTA_FUZZ_SOURCE (the script
// makes its seed patches against the same file).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "xdelta/decoder.h"
#include "xdelta/io.h"
#include "xdelta/vcdiff_reader.h"

namespace {

std::vector<std::uint8_t> g_source;

// Counts the output and stops a patch once it has produced 64 MiB, so that
// a few bytes of RUNs cannot make one input run for seconds.
class LimitedSink final : public xdelta::TargetOutput {
public:
    xdelta::Result Write(const std::uint8_t* data, std::size_t size) override {
        if (size > kLimit - m_total) return XDELTA_TARGET_IO;
        m_total += size;
        if (size > 0) m_last = data[size - 1];  // touch the bytes
        return XDELTA_OK;
    }

private:
    static constexpr std::size_t kLimit = 64u << 20;
    std::size_t m_total = 0;
    volatile std::uint8_t m_last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("XDELTA_FUZZ_SOURCE");
    if (!path) {
        std::fprintf(stderr, "set XDELTA_FUZZ_SOURCE to the source file\n");
        std::exit(2);
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        std::exit(2);
    }
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) g_source.insert(g_source.end(), buffer, buffer + n);
    std::fclose(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        xdelta::MemoryPatch patch(data, size);
        xdelta::MemorySource source(g_source.data(), g_source.size());
        LimitedSink sink;
        std::atomic<std::uint32_t> windows{0};
        xdelta::DecodePatch(patch, &source, sink, &windows);
    }
    {
        xdelta::MemoryPatch patch(data, size);
        std::uint32_t count = 0;
        xdelta::CountWindows(patch, &count);
    }
    return 0;
}
