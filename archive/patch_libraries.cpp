/*
 * Fills and clears the table of function pointers through which the engine calls zlib and the
 * delta decoder. The one-argument load chooses the library names and passes them to the
 * two-argument load, which loads both libraries before looking up their functions by name.
 */
#include "archive/patch_libraries.h"

#include "framework/fs.h"

CString ZlibLibraryName() {
#ifdef _WIN32
    return L"zlib1.dll";
#else
    return L"libz.so.1";
#endif
}

CString DecoderLibraryName() {
#ifdef _WIN32
    return L"Xdelta.dll";  // searched only in the program's folder and the system folder
#else
    return GetProgramFolder() + L"/libXdelta.so";
#endif
}

namespace {
template <class Fn>
void Resolve(const CDynamicLibrary& library, const char* name, Fn& entry) {
    // The cast takes its type from the field, so nothing checks the signature: the field's
    // declaration must match the library's function.
    entry = reinterpret_cast<Fn>(library.Symbol(name));
}
}  // namespace

void LoadPatchLibraries(PatchLibraries& libraries, const CString& zlibName, const CString& decoderName) {
    libraries.hZlib.Load(zlibName);
    libraries.hXdelta.Load(decoderName);
    Resolve(libraries.hZlib, "compress", libraries.compress);
    Resolve(libraries.hZlib, "compress2", libraries.compress2);
    Resolve(libraries.hZlib, "compressBound", libraries.compressBound);
    Resolve(libraries.hZlib, "uncompress", libraries.uncompress);
    Resolve(libraries.hXdelta, "decode", libraries.decode);
    Resolve(libraries.hXdelta, "GetTotalWindowsNum", libraries.GetTotalWindowsNum);
    Resolve(libraries.hXdelta, "GetCurrWindowsNum", libraries.GetCurrWindowsNum);
}

namespace {
CString g_testZlibName, g_testDecoderName;
}

// Takes effect at the next one-argument load; pointers already resolved stay as they are.
void SetPatchLibraryNamesForTesting(const CString& zlibName, const CString& decoderName) {
    g_testZlibName = zlibName;
    g_testDecoderName = decoderName;
}

void LoadPatchLibraries(PatchLibraries& libraries) {
    // Each name falls back separately: with only the decoder's set, zlib still gets its platform
    // default.
    LoadPatchLibraries(libraries, g_testZlibName.IsEmpty() ? ZlibLibraryName() : g_testZlibName,
                       g_testDecoderName.IsEmpty() ? DecoderLibraryName() : g_testDecoderName);
}

void FreePatchLibraries(PatchLibraries& libraries) {
    // Cleared before the libraries are freed, so that no pointer here outlives the code it points
    // to.
    libraries.compress = nullptr;
    libraries.compress2 = nullptr;
    libraries.compressBound = nullptr;
    libraries.uncompress = nullptr;
    libraries.decode = nullptr;
    libraries.GetTotalWindowsNum = nullptr;
    libraries.GetCurrWindowsNum = nullptr;
    libraries.hZlib.Free();
    libraries.hXdelta.Free();
}
