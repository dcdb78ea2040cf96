#pragma once
// PatchLibraries: zlib and the delta decoder, loaded at run time, with the
// seven entry points the run needs. Loading lives in install/; the archive
// engine only calls through the record.
#include <cstdint>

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
