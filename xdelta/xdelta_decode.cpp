// xdelta-decode: the decoder library from the command line, for scripts and
// benchmarks.
//   xdelta-decode SOURCE PATCH TARGET   decode; "-" as SOURCE means none
//   xdelta-decode --windows PATCH       print the number of windows
//   xdelta-decode --lzma-only PATCH     decode only the patch's compressed
//                                       sections, write nothing (benchmarks:
//                                       the time liblzma takes on its own)
// The exit status is the library's result code.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "xdelta/decoder.h"
#include "xdelta/io.h"
#include "xdelta/xdelta.h"

namespace {

const char* Meaning(int result) {
    switch (result) {
    case XDELTA_OK: return "ok";
    case XDELTA_SOURCE_IO: return "the source file cannot be opened or read";
    case XDELTA_PATCH_IO: return "the patch file cannot be opened or read";
    case XDELTA_TARGET_IO: return "the target file cannot be created or written";
    case XDELTA_NOT_VCDIFF: return "the patch is not a VCDIFF file";
    case XDELTA_CORRUPT: return "the patch is corrupt or truncated";
    case XDELTA_WRONG_SOURCE: return "checksum mismatch: the source is not the file the patch was made from";
    case XDELTA_UNSUPPORTED: return "the patch uses a feature this decoder does not support";
    case XDELTA_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown result";
    }
}

// The patch read front to back through stdio, as the library reads it.
class StdioPatch final : public xdelta::PatchInput {
public:
    explicit StdioPatch(std::FILE* file) : m_file(file) {
        if (std::fseek(file, 0, SEEK_END) == 0) m_size = static_cast<std::uint64_t>(std::ftell(file));
        std::rewind(file);
    }
    std::uint64_t Size() const override { return m_size; }
    xdelta::Result Read(std::uint8_t* buffer, std::size_t size, std::size_t* got) override {
        *got = std::fread(buffer, 1, size, m_file);
        return std::ferror(m_file) ? XDELTA_PATCH_IO : XDELTA_OK;
    }
    xdelta::Result Skip(std::uint64_t size) override {
        return std::fseek(m_file, static_cast<long>(size), SEEK_CUR) == 0 ? XDELTA_OK : XDELTA_PATCH_IO;
    }

private:
    std::FILE* m_file;
    std::uint64_t m_size = 0;
};

int DecodeSectionsOnly(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return XDELTA_PATCH_IO;
    StdioPatch patch(file);
    int result = XDELTA_OUT_OF_MEMORY;
    {
        std::unique_ptr<xdelta::PatchDecoder> decoder(new (std::nothrow) xdelta::PatchDecoder(patch, nullptr));
        if (decoder) {
            result = decoder->ReadHeader();
            if (result == XDELTA_OK) result = decoder->DecodeSectionsOnly();
        }
    }
    std::fclose(file);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--windows") == 0) {
        std::printf("%u\n", static_cast<unsigned>(GetTotalWindowsNum(argv[2])));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--lzma-only") == 0) {
        const int result = DecodeSectionsOnly(argv[2]);
        std::fprintf(result == XDELTA_OK ? stdout : stderr, "%d: %s\n", result, Meaning(result));
        return result;
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: xdelta-decode SOURCE PATCH TARGET\n       xdelta-decode --windows PATCH\n"
                     "       xdelta-decode --lzma-only PATCH\n");
        return 64;
    }
    const char* source = std::strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
    const int result = decode(source, argv[2], argv[3]);
    std::fprintf(result == XDELTA_OK ? stdout : stderr, "%d: %s\n", result, Meaning(result));
    return result;
}
