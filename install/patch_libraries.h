#pragma once
// Loading the two run-time libraries into a PatchLibraries record.
#include "archive/patch_libraries.h"
#include "framework/cstring.h"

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
