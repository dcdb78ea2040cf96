/*
 * Xdelta: a VCDIFF (RFC 3284) decoder for the patches that the xdelta3
 * encoder writes ("xdelta3 -e -s old new patch", with any of its options
 * except -S djw / -S fgk).
 *
 * Built as Xdelta.dll on Windows and as libXdelta.so on Linux. The library
 * exports exactly the three functions below, with plain C names.
 *
 * Paths are zero-terminated narrow strings: in the system ANSI code page
 * (CP_ACP) on Windows, UTF-8 on POSIX.
 *
 * What the decoder accepts:
 *   - the default code table and address cache, ADD, RUN and COPY,
 *     including COPYs inside the target window that overlap their output;
 *   - source segments anywhere in the source file (random access, 64-bit
 *     offsets), sources and targets larger than 4 GiB;
 *   - the xdelta3 extensions: the per-window Adler-32 checksum (verified),
 *     the application header (skipped), LZMA secondary compression.
 * What it refuses with XDELTA_UNSUPPORTED: DJW and FGK secondary
 * compression, VCD_TARGET windows, custom code tables, format versions
 * other than 0, and patches whose application header says that the encoder
 * decompressed its inputs first (gzip, bzip2, compress or xz: the letters
 * G, B, Z, Y).
 */
#ifndef XDELTA_XDELTA_H
#define XDELTA_XDELTA_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(XDELTA_BUILDING)
#    define XDELTA_API __declspec(dllexport)
#  else
#    define XDELTA_API __declspec(dllimport)
#  endif
#else
#  define XDELTA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of decode(). The values are fixed; new ones are only appended. */
enum XdeltaResult {
    XDELTA_OK = 0,               /* the target holds the complete output */
    XDELTA_SOURCE_IO = 1,        /* the source cannot be opened, mapped or read */
    XDELTA_PATCH_IO = 2,         /* the patch cannot be opened or read */
    XDELTA_TARGET_IO = 3,        /* the target cannot be created or written, or it
                                    names the source or the patch */
    XDELTA_NOT_VCDIFF = 4,       /* the patch does not start with the VCDIFF magic */
    XDELTA_CORRUPT = 5,          /* the patch is malformed or truncated */
    XDELTA_WRONG_SOURCE = 6,     /* a window's Adler-32 does not match its output, or
                                    the source is too short for a window: almost
                                    always a different source file than the one the
                                    patch was made from */
    XDELTA_UNSUPPORTED = 7,      /* a valid patch that uses a feature listed above */
    XDELTA_OUT_OF_MEMORY = 8     /* a buffer could not be allocated */
};

/*
 * Applies `patch` to `source` and writes the result to `target`, which is
 * created or truncated. Runs on the caller's thread.
 *
 * Returns XDELTA_OK or one of the error codes above. The source and the
 * patch are only read. `source` may be NULL for a patch made without a
 * source. The target is created (or truncated) only after the patch's
 * header has been read and accepted, and on any later error it is removed;
 * a path that names the source or the patch is refused and left alone.
 *
 * The window counter (GetCurrWindowsNum) is set to 0 when the call starts
 * and advanced by one after each window has been written.
 * One decode at a time per process: the counter is shared.
 */
XDELTA_API int decode(const char* source, const char* patch, const char* target);

/*
 * The number of windows in `patch`, found by walking the window headers
 * without decoding. 0 when the patch cannot be read or is malformed or
 * truncated (and for a patch without windows).
 */
XDELTA_API uint32_t GetTotalWindowsNum(const char* patch);

/*
 * The address of the window counter. The address stays valid while the
 * library is loaded. decode() stores to it atomically (a naturally aligned
 * 32-bit cell), so another thread may read it at any time while decode runs.
 */
XDELTA_API uint32_t* GetCurrWindowsNum(void);

#ifdef __cplusplus
}
#endif

#endif /* XDELTA_XDELTA_H */
