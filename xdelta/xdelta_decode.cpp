// xdelta-decode: the decoder library from the command line, for scripts and
// benchmarks.
//   xdelta-decode SOURCE PATCH TARGET   decode; "-" as SOURCE means none
//   xdelta-decode --windows PATCH       print the number of windows
// The exit status is the library's result code.
#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--windows") == 0) {
        std::printf("%u\n", static_cast<unsigned>(GetTotalWindowsNum(argv[2])));
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: xdelta-decode SOURCE PATCH TARGET\n       xdelta-decode --windows PATCH\n");
        return 64;
    }
    const char* source = std::strcmp(argv[1], "-") == 0 ? nullptr : argv[1];
    const int result = decode(source, argv[2], argv[3]);
    std::fprintf(result == XDELTA_OK ? stdout : stderr, "%d: %s\n", result, Meaning(result));
    return result;
}
