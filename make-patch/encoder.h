#pragma once
// The delta encoder: the standard xdelta3 program, run with an argument
// vector (never a shell):
//
//   xdelta3 -e -D [OPTIONS] -s SOURCE TARGET PATCH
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

// One way of running xdelta3 for a delta patch.
struct EncoderOptions {
    std::vector<CString> arguments;  // between -D and -s
    CString label;                   // for the summary, e.g. "-9 -N"
    bool defaults = false;           // xdelta3's defaults: the patch earlier releases made
};

// The option sets tried for one delta patch, the defaults first (so that no
// patch is ever larger than the defaults' one):
//   the defaults;
//   -9 -N    the strongest matcher, no matches inside the new file (the
//            sections' LZMA finds those repeats, and better);
//   -9 -I 0  the strongest matcher with no limit on its instruction buffer,
//            for a source or target of 1 MiB or more (an art entry's
//            content of less hardly fills the buffer, and the run of xdelta3
//            it costs is most of the time such an entry takes);
//   for a source past 64 MiB also -B alone.
// Each but the defaults has -B covering the whole source (SourceWindow),
// so that data moved further than the default 64 MiB source window is
// still found, and a smaller source costs a smaller window. They are
// written without secondary compression (-S none): their sections are
// compressed again afterwards (RecodePatch). `entry`: an art entry's
// content; its defaults too have -B cut to the whole content, as earlier
// releases ran them. `fast`: the defaults only.
std::vector<EncoderOptions> CandidateOptions(std::uint64_t sourceSize, std::uint64_t targetSize, bool entry, bool fast);

// xdelta3's source window for a source of `size` bytes: the smallest power
// of two that holds it, at least 512 KiB (xdelta3's least) and at most
// 2 GiB (its most). For an art entry's content this is less than the default
// 64 MiB that xdelta3 allocates and clears on every start: the whole source
// is still in view, so the patch is as good, and a run takes a tenth of the
// time.
std::uint64_t SourceWindow(std::uint64_t size);

class Encoder {
public:
    // `program`: a path, or a name searched on PATH. Fails with the
    // encoder's exit status when it cannot be found.
    explicit Encoder(const CString& program);

    const CString& Program() const { return m_program; }

    // Writes PATCH; `what` names the input in a failure message. Fails with
    // kExitEncoder when xdelta3 does not succeed (PATCH is then removed).
    void Encode(const CString& source, const CString& target, const CString& patch, const CString& what,
                const EncoderOptions& options = {}) const;

private:
    CString m_program;
};

// The absolute form of a path (in our backslash form).
CString AbsolutePath(const CString& path);

}  // namespace mp
