#pragma once
// PatchLibraries: zlib and the delta decoder, loaded at run time, with the
// seven entry points the run needs, and their loading. The archive engine,
// the patch set's checks and the run call through the record; the run (or a
// tool) loads it.
#include <cstdint>

#include "framework/cstring.h"
#include "framework/library.h"

extern "C" {
typedef int (*ZlibCompressFn)(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen);
typedef int (*ZlibCompress2Fn)(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen, int level);
typedef unsigned long (*ZlibCompressBoundFn)(unsigned long sourceLen);
typedef int (*ZlibUncompressFn)(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen);
typedef int (*DecodeFn)(const char* source, const char* patch, const char* target);
typedef std::uint32_t (*GetTotalWindowsNumFn)(const char* patch);
typedef std::uint32_t* (*GetCurrWindowsNumFn)(void);
}

// decode()'s result when it could not write its output (XDELTA_TARGET_IO of
// the decoder's fixed result codes, xdelta/xdelta.h).
inline constexpr int kDecodeTargetNotWritten = 3;

struct PatchLibraries {
    CDynamicLibrary hZlib;
    CDynamicLibrary hXdelta;
    ZlibCompressFn compress = nullptr;
    ZlibCompress2Fn compress2 = nullptr;
    ZlibCompressBoundFn compressBound = nullptr;
    ZlibUncompressFn uncompress = nullptr;
    DecodeFn decode = nullptr;
    GetTotalWindowsNumFn GetTotalWindowsNum = nullptr;
    GetCurrWindowsNumFn GetCurrWindowsNum = nullptr;

    // All seven entry points were found.
    bool IsValid() const {
        return compress && compress2 && compressBound && uncompress && decode && GetTotalWindowsNum && GetCurrWindowsNum;
    }
};

// The library names: "zlib1.dll" and "Xdelta.dll" beside the program on
// Windows; the system zlib and our decoder beside the program elsewhere.
CString ZlibLibraryName();
CString DecoderLibraryName();

// Loads both libraries and resolves the seven entry points; never fails by
// itself: a library that did not load leaves its entry points null (see
// PatchLibraries::IsValid). Tests may pass other names.
void LoadPatchLibraries(PatchLibraries& libraries, const CString& zlibName, const CString& decoderName);
void LoadPatchLibraries(PatchLibraries& libraries);  // the default names, or the test names

// Tests point the run at other libraries (a zlib lacking an export, a
// missing decoder); empty names restore the defaults.
void SetPatchLibraryNamesForTesting(const CString& zlibName, const CString& decoderName);

// Frees "zlib1.dll", then the decoder, each only when it was loaded.
void FreePatchLibraries(PatchLibraries& libraries);
