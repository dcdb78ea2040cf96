#pragma once
// The delta encoder: the standard xdelta3 program, run with an argument
// vector (never a shell), with its default settings:
//
//   xdelta3 -e -D -s SOURCE TARGET PATCH
//
// (for an art entry's content also -B, see EncodeSmall).
//
// -D only stops xdelta3 from unpacking inputs that begin like a gzip, bzip2,
// xz or compress stream; such a patch cannot be applied by the installer's
// decoder, and for every other input -D changes no byte of the patch. The
// XDELTA variable, which could add options, is removed from its environment.
// Every path given is absolute, so none can be read as an option.
#include <cstdint>
#include <vector>

#include "framework/cstring.h"

namespace mp {

class Encoder {
public:
    // `program`: a path, or a name searched on PATH. Fails with the
    // encoder's exit status when it cannot be found.
    explicit Encoder(const CString& program);

    const CString& Program() const { return m_program; }

    // Writes PATCH; `what` names the input in a failure message. Fails with
    // kExitEncoder when xdelta3 does not succeed (PATCH is then removed).
    void Encode(const CString& source, const CString& target, const CString& patch, const CString& what) const;

    // The same for a small source (an art entry's content): with the source
    // window (-B) cut to the smallest power of two that holds the whole
    // source (at least 512 KiB), instead of the default 64 MiB that xdelta3
    // allocates and clears on every start. The whole source is still in view,
    // so the patch is as good; a run takes a tenth of the time.
    void EncodeSmall(const CString& source, std::uint64_t sourceSize, const CString& target, const CString& patch,
                     const CString& what) const;

private:
    void Run(std::vector<CString> options, const CString& source, const CString& target, const CString& patch,
             const CString& what) const;
    CString m_program;
};

// The absolute form of a path (in our backslash form).
CString AbsolutePath(const CString& path);

}  // namespace mp
