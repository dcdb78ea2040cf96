#pragma once
// The encodings of one delta patch, made side by side so that the smallest
// that verifies can be kept: for each xdelta3 option set (CandidateOptions)
// its output, re-encoded (xdelta/patch_recoder.h) with the sections
// compressed again; and xdelta3's defaults as they are, the patch earlier
// releases made. Only the caller's check says which one is kept.
#include <cstdint>
#include <vector>

#include "framework/cstring.h"
#include "make-patch/encoder.h"

namespace mp {

struct Candidate {
    CString path;
    std::uint64_t size = 0;
    CString label;          // how it was made, for the summary
    bool defaults = false;  // xdelta3's defaults as they are
};

// Encodes `target` from `source` with `options` into `base` + ".K" (K: the
// option set's index), and, unless `fast`, re-encodes it into
// `base` + ".K.r"; adds what it made to `out`. xdelta3's own output is kept
// as a candidate only for the defaults (the others have no secondary
// compression). A re-encoding that fails is left out. With the defaults
// xdelta3 must succeed (else kExitEncoder, as Encoder::Encode); another
// option set that xdelta3 fails on (say, out of memory for its larger
// window) is left out with a line in `warnings`.
void MakeCandidates(const Encoder& encoder, const EncoderOptions& options, std::size_t index, bool fast,
                    const CString& source, const CString& target, const CString& base, const CString& what,
                    std::vector<Candidate>& out, std::vector<CString>& warnings);

// Smallest first; among equals the defaults, then the order made.
void SortCandidates(std::vector<Candidate>& candidates);

// Removes every candidate's file but `kept` (a path; empty: none).
void RemoveCandidates(const std::vector<Candidate>& candidates, const CString& kept);

}  // namespace mp
