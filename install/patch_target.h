#pragma once
// Whether a file already is what a delta patch makes: the patch's windows
// carry each output window's length and Adler-32, so the file can be checked
// without decoding. Lets a run recognise a game that an earlier run patched
// completely.
#include <cstddef>
#include <cstdint>

#include "framework/cstring.h"

// True when `file` has exactly the length of the patch's output and every
// window's checksum matches. False when it differs, when either file cannot
// be read, or when the patch has a window without a checksum.
bool IsPatchTarget(const CString& patchPath, const CString& filePath);

// The same for bytes in memory (an entry's unpacked content).
bool IsPatchTarget(const CString& patchPath, const std::uint8_t* content, std::size_t size);
